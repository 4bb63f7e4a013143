#include "foundation/notify/global_notifier.h"

CKorGlobalNotifier* CKorGlobalNotifier::s_pNotifier = nullptr;

CKorGlobalNotifier* CKorGlobalNotifier::instance() {
  if (s_pNotifier == nullptr) s_pNotifier = new CKorGlobalNotifier;
  return s_pNotifier;
}

bool CKorGlobalNotifier::Notify(NotifyInfo* info) {
  return CKorNotifyFunctionality::Notify(static_cast<CKorNotification*>(info));
}
