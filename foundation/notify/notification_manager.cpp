#include "foundation/notify/notification_manager.h"

int CKorNotificationManager::NewGroup(std::u16string name) {
  std::unique_ptr<CKorGroupAttrib>& group = mGroups[name];
  if (!group) group = std::make_unique<CKorGroupAttrib>(static_cast<int32_t>(mGroups.size() - 1));
  return group->mId;
}

int CKorNotificationManager::NewNotification(std::u16string group, std::u16string name) {
  NewGroup(group);
  std::map<std::u16string, int32_t>& keys = mGroups[group]->mKeys;
  auto it = keys.find(name);
  if (it == keys.end()) it = keys.emplace(name, static_cast<int32_t>(keys.size())).first;
  return it->second;
}

CKorGroupAttrib* CKorNotificationManager::GetGroup(std::u16string name) {
  auto it = mGroups.find(name);
  return it == mGroups.end() ? nullptr : it->second.get();
}

const std::map<std::u16string, int32_t>& CKorNotificationManager::GetGroupKeys(std::u16string name) {
  static const std::map<std::u16string, int32_t> kNoKeys;
  CKorGroupAttrib* group = GetGroup(name);
  return group != nullptr ? group->mKeys : kNoKeys;
}

std::u16string CKorNotificationManager::GetGroupName(int id) {
  for (const auto& [name, group] : mGroups)
    if (group->mId == id) return name;
  return {};
}

int CKorNotificationManager::GetKey(std::u16string group, std::u16string name) {
  CKorGroupAttrib* attrib = GetGroup(group);
  if (attrib == nullptr) return -1;
  auto it = attrib->mKeys.find(name);
  return it == attrib->mKeys.end() ? -1 : it->second;
}

int CKorNotificationManager::GetGroupID(std::u16string name) {
  CKorGroupAttrib* group = GetGroup(name);
  return group != nullptr ? group->mId : -1;
}
