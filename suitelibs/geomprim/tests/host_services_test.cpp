#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "suitelibs/geomprim/dbg_draw.h"
#include "suitelibs/geomprim/execution_environment.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/geomprim/notification.h"
#include "suitelibs/geomprim/tests/recording_environment.h"

namespace {

TEST(HostServicesTest, NotificationsTransformPointsThroughTheEnvironment) {
  CRecordingEnvironment env;
  env.shift = {1.0f, 2.0f, 3.0f};
  CALNotification notification(13, &env);
  EXPECT_EQ(notification.Kind(), 13);
  CALVec3d<float> p(1, 1, 1);
  notification.XformPt(p, NALGNotifications::eTransfToModel);
  EXPECT_EQ(p, CALVec3d<float>(2, 3, 4));
  EXPECT_EQ(notification.XformPt(CALVec3d<float>(0, 0, 0)), CALVec3d<float>(1, 2, 3));
  EXPECT_EQ(env.transforms, (std::vector<NALGNotifications::ETransfType>{NALGNotifications::eTransfToModel,
                                                                          NALGNotifications::eTransfPreviewOutput}));
  EXPECT_TRUE(env.Notify(&notification));
  EXPECT_EQ(env.notifications, std::vector<int>{13});

  env.scale = 25.4f;
  IALExecutionEnvironment& host = env;
  EXPECT_EQ(host.Transf(2.0f, NALGNotifications::eTransfDisplayZ), 50.8f);  // Transf is XformVal
  EXPECT_EQ(env.transforms.back(), NALGNotifications::eTransfDisplayZ);
  host.SendTextMessage(2, 61, {CALMessageArg(50.8), CALMessageArg(std::u16string(u"pocket")), CALMessageArg(3)});
  ASSERT_EQ(env.messages.size(), 1u);
  EXPECT_EQ(std::get<std::u16string>(env.messages[0].args[1]), u"pocket");
  EXPECT_EQ(NALGNotifications::eTransfToModel, 385);
  EXPECT_EQ(NALGNotifications::eTransfToProcUCS, 65);
}

TEST(HostServicesTest, MultithreadingModeWithAPerThreadOverride) {
  EXPECT_TRUE(NALMultiThreadingContext::IsNcEnabled());
  NALMultiThreadingContext::SetNcEnabled(false);
  EXPECT_FALSE(NALMultiThreadingContext::IsNcEnabled());
  NALMultiThreadingContext::SetNcEnabled(true);

  EXPECT_EQ(NALMultiThreadingContext::NcMtMode(), 1);
  NALMultiThreadingContext::SetNcMtMode(2);
  {
    NALMultiThreadingContext::CScopedMode oneJob(0);
    EXPECT_EQ(NALMultiThreadingContext::NcMtMode(), 0);
    {
      NALMultiThreadingContext::CScopedMode inner(1);
      EXPECT_EQ(NALMultiThreadingContext::NcMtMode(), 1);
    }
    EXPECT_EQ(NALMultiThreadingContext::NcMtMode(), 0);
    int elsewhere = -1;
    std::thread other([&] { elsewhere = NALMultiThreadingContext::NcMtMode(); });
    other.join();
    EXPECT_EQ(elsewhere, 2);  // the override is this thread's only
  }
  EXPECT_EQ(NALMultiThreadingContext::NcMtMode(), 2);
  NALMultiThreadingContext::SetNcMtMode(1);
}

TEST(HostServicesTest, DebugDrawingCreatesNoFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("geomprim_draw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "MoveTool.grf").string();
  CALDbgDraw::SetChannel(3, file.c_str());
  CALDbgDraw::Clear(3);
  CALDbgDraw::Color(3, 255, 170, 0);
  CALDbgDraw::Point(3, 1.0f, 2.0f, 3.0f, 3.0f);
  CALDbgDraw::Point(3, 1.0, 2.0, 3.0, 3.0);
  CALDbgDraw::MoveTo(3, 0.0f, 0.0f, 0.0f);
  CALDbgDraw::LineTo(3, 1.0, 1.0, 1.0);
  CALDbgDraw::Flush();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
