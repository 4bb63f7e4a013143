#pragma once
// A registry of named notification groups, each with its named keys. Ids and keys are handed
// out in order of creation (0, 1, 2, ...); names compare exactly.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CKorGroupAttrib {
 public:
  explicit CKorGroupAttrib(int32_t id) : mId(id) {}
  virtual ~CKorGroupAttrib() = default;

  std::map<std::u16string, int32_t> mKeys;
  int32_t mId;
};

class CKorNotificationManager {
 public:
  CKorNotificationManager() = default;
  CKorNotificationManager(const CKorNotificationManager&) = delete;
  CKorNotificationManager& operator=(const CKorNotificationManager&) = delete;
  virtual ~CKorNotificationManager() = default;

  // The id of the group, made when missing.
  int NewGroup(std::u16string name);
  // The key of the name in the group, making the group and the key when missing.
  int NewNotification(std::u16string group, std::u16string name);
  CKorGroupAttrib* GetGroup(std::u16string name);
  // The keys of a group; an empty map for a group that does not exist.
  const std::map<std::u16string, int32_t>& GetGroupKeys(std::u16string name);
  // Empty when no group has the id.
  std::u16string GetGroupName(int id);
  // -1 when the group or the name is missing.
  int GetKey(std::u16string group, std::u16string name);
  // -1 when the group is missing.
  int GetGroupID(std::u16string name);

 private:
  std::map<std::u16string, std::unique_ptr<CKorGroupAttrib>> mGroups;
};
