#include "suitelibs/docsignals/doc_notification_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Notice = CKorDocNotificationManager::SNotice;

struct Listener : IKorDocNotificationListener {
  explicit Listener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void OnDocSaved(int rti) override {
    log.push_back(name + " saved " + std::to_string(rti));
    if (onNotice) onNotice();
  }
  void OnDocClosed(int rti) override {
    log.push_back(name + " closed " + std::to_string(rti));
    if (onNotice) onNotice();
  }
  std::vector<std::string>& log;
  std::string name;
  std::function<void()> onNotice;
};

TEST(DocNotificationManagerTest, CreateManagerMakesARecordingManager) {
  EXPECT_FALSE(IKorDocNotificationManager::CreateManager(nullptr));
  IKorDocNotificationManager* raw = nullptr;
  ASSERT_TRUE(IKorDocNotificationManager::CreateManager(&raw));
  std::unique_ptr<IKorDocNotificationManager> manager(raw);
  manager->NotifyDocSaved(4);
  manager->NotifyDocClosed(4);
  manager->NotifyDocClosed(-1);
  auto* recording = dynamic_cast<CKorDocNotificationManager*>(manager.get());
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->GetNotices(), (std::vector<Notice>{{CKorDocNotificationManager::eDocSaved, 4},
                                                          {CKorDocNotificationManager::eDocClosed, 4},
                                                          {CKorDocNotificationManager::eDocClosed, -1}}));
}

TEST(DocNotificationManagerTest, ListenersHearEachNoticeOnceInTheOrderAdded) {
  CKorDocNotificationManager manager;
  std::vector<std::string> log;
  Listener a(log, "a"), b(log, "b"), c(log, "c");
  manager.AddListener(&a);
  manager.AddListener(&b);
  manager.AddListener(&a);  // already there
  manager.AddListener(nullptr);
  manager.AddListener(&c);
  a.onNotice = [&] { manager.RemoveListener(&b); };  // b leaves before its turn
  manager.NotifyDocSaved(7);
  a.onNotice = nullptr;
  manager.RemoveListener(&c);
  manager.NotifyDocClosed(7);
  EXPECT_EQ(log, (std::vector<std::string>{"a saved 7", "c saved 7", "a closed 7"}));
}

}  // namespace
