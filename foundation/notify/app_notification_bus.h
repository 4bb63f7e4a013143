#pragma once
// The application notification bus: a sender announces itself with the notification types it
// sends (401), or its end (402); clients listening on the bus for 401 and 402 then register
// with it, or leave it, by themselves. Announcements are delivered synchronously.

#include <list>

#include "foundation/notify/notify_functionality.h"

class CKorAppNotificationBus : public CKorNotifyFunctionality {
 public:
  // The record of one announcement: the server and the types it sends (no types for 402).
  class CRegSrvNotification : public CKorNotification {
   public:
    CRegSrvNotification(KorObjectNotifivation type, std::list<KorObjectNotifivation>* types,
                        CKorNotifyFunctionality* server)
        : CKorNotification(type), mTypes(types), mServer(server) {}

    std::list<KorObjectNotifivation>* mTypes;  // the server's, not owned; may be null
    CKorNotifyFunctionality* mServer;          // not owned
  };

  // Made on first use, destroyed at process exit.
  static CKorAppNotificationBus& GetAppNotificationBus();

  // Tells the clients of 401 that `server` sends the notifications of `types` (the server keeps
  // the list).
  void RegisterServer(CKorNotifyFunctionality* server, std::list<KorObjectNotifivation>* types);
  // Tells the clients of 402 that `server` ends; the record carries no type list.
  void UnregisterServer(CKorNotifyFunctionality* server);

  // A CRegSrvNotification of the announcement under way for 401 and 402; null for other types.
  CKorNotification* GetNotifyData(KorObjectNotifivation type) override;

 protected:
  CKorAppNotificationBus() = default;

 private:
  // Set only while an announcement is delivered.
  CKorNotifyFunctionality* mCurrentServer = nullptr;
  std::list<KorObjectNotifivation>* mCurrentTypes = nullptr;
};

// Base of the receivers that follow servers announced on the bus.
class CKorAppNotificationClient : public CKorNotifyFunctionality {
 protected:
  // Called by a client's OnNotify for 401 and 402: registers this client with the announced
  // server for each announced type (401), or unregisters it (402). False, changing nothing, for
  // a record of another kind, one without server, or one without types.
  virtual bool RegisterToServer(CKorNotification* notification);
};
