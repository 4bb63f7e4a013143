#pragma once
// The process-wide sender of notifications that concern no particular object.

#include <cstdint>

#include "foundation/notify/notify_functionality.h"

class CKorGlobalNotifier : public CKorNotifyFunctionality {
 public:
  // A global notification: a number and a pointer whose meaning the sender chooses.
  class NotifyInfo : public CKorNotification {
   public:
    NotifyInfo(KorObjectNotifivation type, int32_t value, void* data)
        : CKorNotification(type), mValue(value), mData(data) {}

    int32_t mValue;
    void* mData;  // not owned
  };

  // Made on first use and never destroyed.
  static CKorGlobalNotifier* instance();

  using CKorNotifyFunctionality::Notify;
  // Delivers the caller's record like Notify(record). Always false.
  bool Notify(NotifyInfo* info);

 private:
  CKorGlobalNotifier() = default;

  static CKorGlobalNotifier* s_pNotifier;
};
