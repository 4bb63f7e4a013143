#pragma once
// The base of every notification record. The type is an open set of numbers agreed between the
// senders and receivers of each library; this library gives meaning only to the three named here.

#include <cstdint>

class CKorNotification {
 public:
  enum KorObjectNotifivation : int32_t {
    eServerRegistered = 401,    // application notification bus: a server registered
    eServerUnregistered = 402,  // application notification bus: a server unregistered
    eAnyNotification = 702,     // receivers of 702 also get every record sent with Notify(record)
  };

  explicit CKorNotification(KorObjectNotifivation type) : mType(type) {}
  CKorNotification(const CKorNotification&) = default;
  CKorNotification& operator=(const CKorNotification&) = default;
  virtual ~CKorNotification() = default;

  KorObjectNotifivation mType;
};

using KorObjectNotifivation = CKorNotification::KorObjectNotifivation;
