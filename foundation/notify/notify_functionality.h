#pragma once
// Object notifications. A sender keeps, per notification type, the receivers registered with it;
// each receiver is held by a smart pointer to its id, so a receiver destroyed without
// unregistering is found out and dropped at the next delivery instead of being called.
//
// Delivery walks a snapshot of the type's receivers in the order they registered:
// - a receiver registered during the walk is not called by it;
// - a receiver unregistered during the walk (by any receiver's OnNotify) is not called after
//   its removal;
// - a receiver whose smart pointer reads as gone, or whose OnNotify throws CKorStringError, is
//   unregistered from that type and the walk goes on; any other exception leaves Notify;
// - a sender destroyed during its own delivery ends the walk; Notify then touches nothing of it.
// Not locked: senders and receivers belong to one thread.

#include <cstdint>
#include <map>
#include <memory>

#include "foundation/notify/notification.h"
#include "foundation/notify/notification_manager.h"
#include "foundation/notify/smart_pointer.h"

class CKorNotifyFunctionality : public CKorSmartPointerFunctionality {
 public:
  // A registration record: a smart pointer to the receiver, owned by the sender.
  using CRegistration = CKorSmartPointerTyped<CKorNotifyFunctionality>;

  CKorNotifyFunctionality() = default;
  // A copy is a sender of its own with its own id (see CKorSmartPointerFunctionality) and its
  // own registration records for the same receivers, in the same order.
  CKorNotifyFunctionality(const CKorNotifyFunctionality& other);
  CKorNotifyFunctionality& operator=(const CKorNotifyFunctionality& other);
  // Deletes every registration record; the receivers are not told.
  ~CKorNotifyFunctionality() override;

  // A new record for one receiver of Notify(type); the caller owns it. Null is allowed.
  virtual CKorNotification* GetNotifyData(KorObjectNotifivation type);
  virtual void OnNotify(CKorNotification* notification, CKorNotifyFunctionality* sender);

  // A receiver is registered at most once per type; a null receiver is ignored.
  void Register(KorObjectNotifivation type, CKorNotifyFunctionality* receiver);
  void UnRegister(KorObjectNotifivation type, CKorNotifyFunctionality* receiver);

  // Delivers a fresh record from GetNotifyData(type) to each receiver of the type, deleting it
  // after the receiver's call. Receivers of 702 are not called. Always false.
  bool Notify(KorObjectNotifivation type);
  // Delivers the caller's record to the receivers of its type, then to those of 702 (a receiver
  // of both is called twice, and so is a receiver of 702 for a record of type 702). Always false.
  bool Notify(CKorNotification* notification);

  static CKorNotificationManager sNotificationManager;

 protected:
  // The receivers of one type: records in registration order, and the order number of each
  // receiver's record by its smart-pointer id.
  struct CReceiverList {
    std::map<uint64_t, std::shared_ptr<CRegistration>> mRecords;
    std::map<int32_t, uint64_t> mOrderById;
  };

  std::map<KorObjectNotifivation, CReceiverList> mReceivers;

 private:
  void UnRegister(KorObjectNotifivation type, int32_t smartId);
  // One delivery pass over the receivers of `listType`. `notification` null: each receiver gets
  // a fresh record of GetNotifyData(listType). False when the sender was destroyed meanwhile.
  bool Deliver(KorObjectNotifivation listType, CKorNotification* notification);
  bool IsRegistered(KorObjectNotifivation type, uint64_t order, const CRegistration* record) const;
  void CopyReceivers(const CKorNotifyFunctionality& other);

  uint64_t mLastOrder = 0;
  // Set to false by the destructor, so a delivery under way learns that its sender is gone.
  std::shared_ptr<bool> mAlive;
};
