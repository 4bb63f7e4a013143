#include "foundation/notify/notify_functionality.h"

#include <utility>
#include <vector>

CKorNotificationManager CKorNotifyFunctionality::sNotificationManager;

CKorNotifyFunctionality::CKorNotifyFunctionality(const CKorNotifyFunctionality& other)
    : CKorSmartPointerFunctionality(other) {
  CopyReceivers(other);
}

CKorNotifyFunctionality& CKorNotifyFunctionality::operator=(const CKorNotifyFunctionality& other) {
  if (this != &other) {
    CKorSmartPointerFunctionality::operator=(other);
    CopyReceivers(other);
  }
  return *this;
}

void CKorNotifyFunctionality::CopyReceivers(const CKorNotifyFunctionality& other) {
  std::map<KorObjectNotifivation, CReceiverList> copy;
  for (const auto& [type, list] : other.mReceivers) {
    CReceiverList& target = copy[type];
    for (const auto& [order, record] : list.mRecords)
      target.mRecords.emplace(order, std::make_shared<CRegistration>(*record));
    target.mOrderById = list.mOrderById;
  }
  mReceivers = std::move(copy);
  mLastOrder = other.mLastOrder;
}

CKorNotifyFunctionality::~CKorNotifyFunctionality() {
  if (mAlive) *mAlive = false;
}

CKorNotification* CKorNotifyFunctionality::GetNotifyData(KorObjectNotifivation type) {
  return new CKorNotification(type);
}

void CKorNotifyFunctionality::OnNotify(CKorNotification*, CKorNotifyFunctionality*) {}

void CKorNotifyFunctionality::Register(KorObjectNotifivation type, CKorNotifyFunctionality* receiver) {
  if (receiver == nullptr) return;
  CReceiverList& list = mReceivers[type];
  if (list.mOrderById.count(receiver->GetSmartID()) != 0) return;
  auto record = std::make_shared<CRegistration>();
  receiver->GetSmartPointer(*record);
  if (!list.mOrderById.emplace(record->GetSmartID(), mLastOrder + 1).second) return;
  list.mRecords.emplace(++mLastOrder, std::move(record));
}

void CKorNotifyFunctionality::UnRegister(KorObjectNotifivation type, CKorNotifyFunctionality* receiver) {
  if (receiver != nullptr) UnRegister(type, receiver->GetSmartID());
}

void CKorNotifyFunctionality::UnRegister(KorObjectNotifivation type, int32_t smartId) {
  auto list = mReceivers.find(type);
  if (list == mReceivers.end()) return;
  auto order = list->second.mOrderById.find(smartId);
  if (order == list->second.mOrderById.end()) return;
  list->second.mRecords.erase(order->second);
  list->second.mOrderById.erase(order);
  if (list->second.mRecords.empty()) mReceivers.erase(list);
}

bool CKorNotifyFunctionality::IsRegistered(KorObjectNotifivation type, uint64_t order,
                                           const CRegistration* record) const {
  auto list = mReceivers.find(type);
  if (list == mReceivers.end()) return false;
  auto it = list->second.mRecords.find(order);
  return it != list->second.mRecords.end() && it->second.get() == record;
}

bool CKorNotifyFunctionality::Deliver(KorObjectNotifivation listType, CKorNotification* notification) {
  auto list = mReceivers.find(listType);
  if (list == mReceivers.end()) return true;
  // The snapshot keeps the records alive, so a record removed during the walk is never
  // confused with one made later at the same address.
  std::vector<std::pair<uint64_t, std::shared_ptr<CRegistration>>> snapshot(list->second.mRecords.begin(),
                                                                            list->second.mRecords.end());
  if (!mAlive) mAlive = std::make_shared<bool>(true);
  std::shared_ptr<bool> alive = mAlive;
  for (const auto& [order, record] : snapshot) {
    if (!*alive) return false;
    if (!IsRegistered(listType, order, record.get())) continue;
    std::unique_ptr<CKorNotification> data;
    CKorNotification* delivered = notification;
    if (delivered == nullptr) {
      data.reset(GetNotifyData(listType));
      delivered = data.get();
    }
    try {
      CKorNotifyFunctionality* receiver = record->GetPtr();
      if (receiver == nullptr) throw CKorStringError(u"Null pointer");
      receiver->OnNotify(delivered, this);
    } catch (const CKorStringError&) {
      if (!*alive) return false;
      // Only this record: the receiver may have left and registered anew meanwhile.
      if (IsRegistered(listType, order, record.get())) UnRegister(listType, record->GetSmartID());
    }
  }
  return *alive;
}

bool CKorNotifyFunctionality::Notify(KorObjectNotifivation type) {
  Deliver(type, nullptr);
  return false;
}

bool CKorNotifyFunctionality::Notify(CKorNotification* notification) {
  if (notification == nullptr) return false;
  KorObjectNotifivation type = notification->mType;
  // A record of type 702 itself goes through the 702 list in both passes.
  if (Deliver(type, notification)) Deliver(CKorNotification::eAnyNotification, notification);
  return false;
}
