#include "foundation/notify/app_notification_bus.h"

namespace {
// Sets the announcement under way and puts back the one before on the way out, exception or
// not, so a server announced from inside another announcement does not cut the outer one short.
class CAnnouncement {
 public:
  CAnnouncement(CKorNotifyFunctionality*& server, std::list<KorObjectNotifivation>*& types,
                CKorNotifyFunctionality* newServer, std::list<KorObjectNotifivation>* newTypes)
      : mServer(server), mTypes(types), mOldServer(server), mOldTypes(types) {
    mServer = newServer;
    mTypes = newTypes;
  }
  ~CAnnouncement() {
    mServer = mOldServer;
    mTypes = mOldTypes;
  }
  CAnnouncement(const CAnnouncement&) = delete;
  CAnnouncement& operator=(const CAnnouncement&) = delete;

 private:
  CKorNotifyFunctionality*& mServer;
  std::list<KorObjectNotifivation>*& mTypes;
  CKorNotifyFunctionality* mOldServer;
  std::list<KorObjectNotifivation>* mOldTypes;
};
}  // namespace

CKorAppNotificationBus& CKorAppNotificationBus::GetAppNotificationBus() {
  struct CBus : CKorAppNotificationBus {};
  static CBus bus;
  return bus;
}

void CKorAppNotificationBus::RegisterServer(CKorNotifyFunctionality* server, std::list<KorObjectNotifivation>* types) {
  CAnnouncement announcement(mCurrentServer, mCurrentTypes, server, types);
  Notify(CKorNotification::eServerRegistered);
}

void CKorAppNotificationBus::UnregisterServer(CKorNotifyFunctionality* server) {
  CAnnouncement announcement(mCurrentServer, mCurrentTypes, server, nullptr);
  Notify(CKorNotification::eServerUnregistered);
}

CKorNotification* CKorAppNotificationBus::GetNotifyData(KorObjectNotifivation type) {
  if (type != CKorNotification::eServerRegistered && type != CKorNotification::eServerUnregistered) return nullptr;
  return new CRegSrvNotification(type, mCurrentTypes, mCurrentServer);
}

bool CKorAppNotificationClient::RegisterToServer(CKorNotification* notification) {
  auto* announcement = dynamic_cast<CKorAppNotificationBus::CRegSrvNotification*>(notification);
  if (announcement == nullptr || announcement->mServer == nullptr || announcement->mTypes == nullptr ||
      announcement->mTypes->empty())
    return false;
  for (KorObjectNotifivation type : *announcement->mTypes) {
    if (announcement->mType == CKorNotification::eServerRegistered)
      announcement->mServer->Register(type, this);
    else
      announcement->mServer->UnRegister(type, this);
  }
  return true;
}
