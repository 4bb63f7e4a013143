#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/notify/global_notifier.h"
#include "foundation/notify/kor_object.h"
#include "foundation/notify/notify_functionality.h"

namespace {

constexpr auto k503 = KorObjectNotifivation{503};
constexpr auto k702 = CKorNotification::eAnyNotification;

using Log = std::vector<std::string>;

// A receiver that writes "<name>:<type>" for each call and may run an action while called.
struct Receiver : CKorNotifyFunctionality {
  Receiver(std::string n, Log& l) : name(std::move(n)), log(l) {}
  void OnNotify(CKorNotification* notification, CKorNotifyFunctionality* from) override {
    log.push_back(name + ":" + (notification ? std::to_string(notification->mType) : "null"));
    sender = from;
    if (action) action();
  }
  std::string name;
  Log& log;
  CKorNotifyFunctionality* sender = nullptr;
  std::function<void()> action;
};

// A sender that counts the records it makes and lets tests see its receiver lists.
struct Sender : CKorNotifyFunctionality {
  CKorNotification* GetNotifyData(KorObjectNotifivation type) override {
    ++made;
    return CKorNotifyFunctionality::GetNotifyData(type);
  }
  size_t Count(KorObjectNotifivation type) const {
    auto it = mReceivers.find(type);
    return it == mReceivers.end() ? 0 : it->second.mRecords.size();
  }
  int made = 0;
};

}  // namespace

TEST(Notifications, DeliveryFollowsRegistrationOrderOncePerRegistration) {
  Log log;
  Sender sender;
  Receiver a("a", log), b("b", log), c("c", log), all("all", log);
  for (Receiver* r : {&c, &a, &b, &a}) sender.Register(k503, r);
  sender.Register(k702, &all);
  sender.Register(k702, &a);

  EXPECT_FALSE(sender.Notify(k503));
  EXPECT_EQ(log, (Log{"c:503", "a:503", "b:503"}));
  EXPECT_EQ(sender.made, 3);
  EXPECT_EQ(c.sender, &sender);

  // A record goes to the receivers of its type, then to those of 702: "a" is called twice.
  log.clear();
  CKorNotification record(k503);
  EXPECT_FALSE(sender.Notify(&record));
  EXPECT_EQ(log, (Log{"c:503", "a:503", "b:503", "all:503", "a:503"}));
  EXPECT_EQ(sender.made, 3);

  // A record of type 702 goes through the 702 list in both passes.
  log.clear();
  CKorNotification any(k702);
  EXPECT_FALSE(sender.Notify(&any));
  EXPECT_EQ(log, (Log{"all:702", "a:702", "all:702", "a:702"}));
}

TEST(Notifications, SenderWithoutReceiversMakesNoRecord) {
  Sender sender;
  EXPECT_FALSE(sender.Notify(k503));
  CKorNotification record(k503);
  EXPECT_FALSE(sender.Notify(&record));
  EXPECT_FALSE(sender.Notify(static_cast<CKorNotification*>(nullptr)));
  EXPECT_EQ(sender.made, 0);
}

TEST(Notifications, DestroyedReceiverIsSkippedAndDropped) {
  Log log;
  Sender sender;
  Receiver a("a", log), c("c", log);
  auto dead = std::make_unique<Receiver>("dead", log);
  sender.Register(k503, &a);
  sender.Register(k503, dead.get());
  sender.Register(k503, &c);
  sender.Register(k702, dead.get());
  dead.reset();

  sender.Notify(k503);
  EXPECT_EQ(log, (Log{"a:503", "c:503"}));
  EXPECT_EQ(sender.Count(k503), 2u);
  EXPECT_EQ(sender.Count(k702), 1u);  // dropped only from the list where it was found

  CKorNotification record(k503);
  sender.Notify(&record);
  EXPECT_EQ(sender.Count(k702), 0u);
}

TEST(Notifications, ChangesDuringDeliveryFollowTheSnapshot) {
  Log log;
  Sender sender;
  Receiver a("a", log), b("b", log), c("c", log), late("late", log);
  for (Receiver* r : {&a, &b, &c}) sender.Register(k503, r);
  // "a" leaves and removes "c", then registers "late"; "b" leaves, and registers itself again.
  a.action = [&] {
    sender.UnRegister(k503, &a);
    sender.UnRegister(k503, &c);
    sender.Register(k503, &late);
  };
  b.action = [&] {
    sender.UnRegister(k503, &b);
    sender.Register(k503, &b);
  };
  sender.Notify(k503);
  EXPECT_EQ(log, (Log{"a:503", "b:503"}));

  log.clear();
  a.action = b.action = nullptr;
  sender.Notify(k503);
  EXPECT_EQ(log, (Log{"late:503", "b:503"}));
}

TEST(Notifications, ThrownStringDropsTheReceiverOtherErrorsLeaveNotify) {
  Log log;
  Sender sender;
  Receiver a("a", log), b("b", log), c("c", log);
  for (Receiver* r : {&a, &b, &c}) sender.Register(k503, r);

  a.action = [] { throw CKorStringError(u"stop"); };
  sender.Notify(k503);
  EXPECT_EQ(log, (Log{"a:503", "b:503", "c:503"}));
  EXPECT_EQ(sender.Count(k503), 2u);

  log.clear();
  b.action = [] { throw std::runtime_error("failed"); };
  EXPECT_THROW(sender.Notify(k503), std::runtime_error);
  EXPECT_EQ(log, (Log{"b:503"}));
  EXPECT_EQ(sender.Count(k503), 2u);
}

TEST(Notifications, SenderDestroyedDuringItsOwnDeliveryEndsIt) {
  Log log;
  auto sender = std::make_unique<Sender>();
  Receiver a("a", log), b("b", log);
  sender->Register(k503, &a);
  sender->Register(k503, &b);
  sender->Register(k702, &b);
  a.action = [&] { sender.reset(); };
  CKorNotification record(k503);
  Sender* raw = sender.get();
  EXPECT_FALSE(raw->Notify(&record));
  EXPECT_EQ(log, (Log{"a:503"}));

  // A sender destroyed with registrations frees the receivers' ids.
  auto other = std::make_unique<Sender>();
  other->Register(k503, &a);
  EXPECT_EQ(CKorSmartPointerManager::GetInstance()->GetAttrib(a.GetSmartID())->mUseCount, 1);
  other.reset();
  EXPECT_EQ(CKorSmartPointerManager::GetInstance()->GetAttrib(a.GetSmartID())->mUseCount, 0);
}

TEST(Notifications, CopiedSenderHasItsOwnRecordsForTheSameReceivers) {
  Log log;
  Sender original;
  Receiver a("a", log), b("b", log);
  original.Register(k503, &b);
  original.Register(k503, &a);

  Sender copy(original);
  copy.UnRegister(k503, &b);
  copy.Notify(k503);
  original.Notify(k503);
  EXPECT_EQ(log, (Log{"a:503", "b:503", "a:503"}));

  log.clear();
  Sender assigned;
  assigned.Register(k702, &b);
  assigned = copy;
  EXPECT_EQ(assigned.Count(k702), 0u);
  assigned.Notify(k503);
  EXPECT_EQ(log, (Log{"a:503"}));
  EXPECT_EQ(CKorSmartPointerManager::GetInstance()->GetAttrib(a.GetSmartID())->mUseCount, 3);
}

TEST(Notifications, GlobalNotifierDeliversInfoRecords) {
  Log log;
  CKorGlobalNotifier* notifier = CKorGlobalNotifier::instance();
  EXPECT_EQ(notifier, CKorGlobalNotifier::instance());
  struct InfoReceiver : CKorNotifyFunctionality {
    void OnNotify(CKorNotification* n, CKorNotifyFunctionality*) override {
      auto* info = dynamic_cast<CKorGlobalNotifier::NotifyInfo*>(n);
      ASSERT_NE(info, nullptr);
      seen.push_back(info->mValue);
      data = info->mData;
    }
    std::vector<int32_t> seen;
    void* data = nullptr;
  } receiver;
  notifier->Register(KorObjectNotifivation{11}, &receiver);
  notifier->Register(k702, &receiver);
  int model = 0;
  CKorGlobalNotifier::NotifyInfo info(KorObjectNotifivation{11}, 4, &model);
  EXPECT_FALSE(notifier->Notify(&info));
  EXPECT_EQ(receiver.seen, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(receiver.data, &model);
  notifier->UnRegister(KorObjectNotifivation{11}, &receiver);
  notifier->UnRegister(k702, &receiver);
}

TEST(Notifications, ObjectWithoutClassName) {
  CKorObject object;
  EXPECT_STREQ(object.getClassName(), "No Class Information");
}

TEST(NotificationManager, GroupsAndKeysAreNumberedInOrderOfCreation) {
  CKorNotificationManager& manager = CKorNotifyFunctionality::sNotificationManager;
  EXPECT_EQ(manager.NewGroup(u"A"), 0);
  EXPECT_EQ(manager.NewGroup(u"B"), 1);
  EXPECT_EQ(manager.NewGroup(u"A"), 0);
  EXPECT_EQ(manager.NewGroup(u"a"), 2);  // names compare exactly
  EXPECT_EQ(manager.NewNotification(u"B", u"x"), 0);
  EXPECT_EQ(manager.NewNotification(u"B", u"y"), 1);
  EXPECT_EQ(manager.NewNotification(u"B", u"x"), 0);
  EXPECT_EQ(manager.NewNotification(u"C", u"z"), 0);

  struct Case { std::u16string group, name; int key; } keys[] = {
      {u"B", u"y", 1}, {u"B", u"z", -1}, {u"D", u"x", -1}, {u"C", u"z", 0}};
  for (const auto& c : keys) EXPECT_EQ(manager.GetKey(c.group, c.name), c.key);

  EXPECT_EQ(manager.GetGroupID(u"C"), 3);
  EXPECT_EQ(manager.GetGroupID(u"D"), -1);
  EXPECT_EQ(manager.GetGroupName(1), u"B");
  EXPECT_EQ(manager.GetGroupName(5), u"");
  ASSERT_NE(manager.GetGroup(u"B"), nullptr);
  EXPECT_EQ(manager.GetGroup(u"B")->mId, 1);
  EXPECT_EQ(manager.GetGroup(u"D"), nullptr);
  EXPECT_EQ(manager.GetGroupKeys(u"B").size(), 2u);
  EXPECT_TRUE(manager.GetGroupKeys(u"D").empty());
}
