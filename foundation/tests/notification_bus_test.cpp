#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/notify/app_notification_bus.h"

namespace {

using Types = std::list<KorObjectNotifivation>;
using CRegSrv = CKorAppNotificationBus::CRegSrvNotification;

constexpr auto k401 = CKorNotification::eServerRegistered;
constexpr auto k402 = CKorNotification::eServerUnregistered;

CKorAppNotificationBus& Bus() { return CKorAppNotificationBus::GetAppNotificationBus(); }

// What one announcement looked like to a client.
struct Seen {
  KorObjectNotifivation type;
  CKorNotifyFunctionality* server;
  Types* types;
  bool registered;
};

// A client as the modeler's are: it follows servers on 401 and 402 and counts other calls.
struct Client : CKorAppNotificationClient {
  Client() {
    Bus().Register(k401, this);
    Bus().Register(k402, this);
  }
  ~Client() override {
    Bus().UnRegister(k401, this);
    Bus().UnRegister(k402, this);
  }
  void OnNotify(CKorNotification* n, CKorNotifyFunctionality*) override {
    if (n != nullptr && (n->mType == k401 || n->mType == k402)) {
      auto* record = dynamic_cast<CRegSrv*>(n);
      seen.push_back({n->mType, record ? record->mServer : nullptr, record ? record->mTypes : nullptr,
                      RegisterToServer(n)});
      if (onAnnouncement) onAnnouncement();
    } else {
      ++others;
    }
  }
  using CKorAppNotificationClient::RegisterToServer;
  std::vector<Seen> seen;
  int others = 0;
  std::function<void()> onAnnouncement;
};

// Whether no announcement is under way, read through the record the bus would make now.
bool Idle() {
  std::unique_ptr<CKorNotification> record(Bus().GetNotifyData(k401));
  auto* announcement = dynamic_cast<CRegSrv*>(record.get());
  return announcement != nullptr && announcement->mServer == nullptr && announcement->mTypes == nullptr;
}

}  // namespace

TEST(NotificationBus, AnnouncedServerGainsTheClientsForItsTypes) {
  Client client;
  CKorNotifyFunctionality server;
  Types types{KorObjectNotifivation{500}, KorObjectNotifivation{503}};
  Bus().RegisterServer(&server, &types);

  ASSERT_EQ(client.seen.size(), 1u);
  EXPECT_EQ(client.seen[0].server, &server);
  EXPECT_EQ(client.seen[0].types, &types);
  EXPECT_TRUE(client.seen[0].registered);
  EXPECT_TRUE(Idle());

  server.Notify(KorObjectNotifivation{503});
  server.Notify(KorObjectNotifivation{500});
  server.Notify(KorObjectNotifivation{501});
  EXPECT_EQ(client.others, 2);
}

TEST(NotificationBus, AnnouncementsWithoutTypesRegisterNothing) {
  Client client;
  CKorNotifyFunctionality server;
  Types empty;
  Bus().RegisterServer(&server, &empty);
  Bus().RegisterServer(&server, nullptr);
  Bus().UnregisterServer(&server);

  ASSERT_EQ(client.seen.size(), 3u);
  for (const Seen& s : client.seen) {
    EXPECT_EQ(s.server, &server);
    EXPECT_FALSE(s.registered);
  }
  EXPECT_EQ(client.seen[2].type, k402);
  EXPECT_EQ(client.seen[2].types, nullptr);
  server.Notify(KorObjectNotifivation{500});
  EXPECT_EQ(client.others, 0);
}

TEST(NotificationBus, RegisterToServerRefusesOtherRecords) {
  Client client;
  CKorNotifyFunctionality server;
  Types types{KorObjectNotifivation{500}};
  CKorNotification plain(k401);
  CRegSrv withoutServer(k401, &types, nullptr);
  for (CKorNotification* n : {&plain, static_cast<CKorNotification*>(&withoutServer), static_cast<CKorNotification*>(nullptr)})
    EXPECT_FALSE(client.RegisterToServer(n));

  // A 402 record that does carry types unregisters the client from them.
  CRegSrv registration(k401, &types, &server);
  CRegSrv unregistration(k402, &types, &server);
  EXPECT_TRUE(client.RegisterToServer(&registration));
  EXPECT_TRUE(client.RegisterToServer(&unregistration));
  server.Notify(KorObjectNotifivation{500});
  EXPECT_EQ(client.others, 0);
}

TEST(NotificationBus, RecordsOnlyForServerTypes) {
  struct Case { int32_t type; bool record; } cases[] = {{400, false}, {401, true}, {402, true}, {403, false}, {201, false}};
  for (const auto& c : cases) {
    std::unique_ptr<CKorNotification> record(Bus().GetNotifyData(KorObjectNotifivation{c.type}));
    EXPECT_EQ(record != nullptr, c.record) << c.type;
    if (record) {
      EXPECT_EQ(record->mType, c.type);
    }
  }

  // A receiver of another type on the bus is called with a null record.
  Client client;
  Bus().Register(KorObjectNotifivation{201}, &client);
  Bus().Notify(KorObjectNotifivation{201});
  EXPECT_EQ(client.others, 1);
  Bus().UnRegister(KorObjectNotifivation{201}, &client);
}

TEST(NotificationBus, AnnouncementStateIsRestoredOnEveryWayOut) {
  CKorNotifyFunctionality outer, inner;
  Types outerTypes{KorObjectNotifivation{500}}, innerTypes{KorObjectNotifivation{600}};
  auto first = std::make_unique<Client>();
  // The first client makes another server announce itself while the outer announcement runs.
  bool nested = false;
  first->onAnnouncement = [&] {
    if (!std::exchange(nested, true)) Bus().RegisterServer(&inner, &innerTypes);
  };
  Client second;
  Bus().RegisterServer(&outer, &outerTypes);
  ASSERT_EQ(second.seen.size(), 2u);
  EXPECT_EQ(second.seen[0].server, &inner);
  EXPECT_EQ(second.seen[1].server, &outer);
  EXPECT_EQ(second.seen[1].types, &outerTypes);
  EXPECT_TRUE(Idle());

  first.reset();
  second.onAnnouncement = [] { throw std::runtime_error("client failed"); };
  EXPECT_THROW(Bus().RegisterServer(&outer, &outerTypes), std::runtime_error);
  EXPECT_TRUE(Idle());
  EXPECT_THROW(Bus().UnregisterServer(&outer), std::runtime_error);
  EXPECT_TRUE(Idle());
}

TEST(NotificationBus, ServerDestroyedWhileClientsAreRegistered) {
  Client client;
  auto server = std::make_unique<CKorNotifyFunctionality>();
  Types types{KorObjectNotifivation{503}};
  Bus().RegisterServer(server.get(), &types);
  Bus().UnregisterServer(server.get());
  const int32_t id = client.GetSmartID();
  server.reset();
  // Only the bus's records for 401 and 402 still hold the client's id.
  EXPECT_EQ(CKorSmartPointerManager::GetInstance()->GetAttrib(id)->mUseCount, 2);
}
