// The polygon tilting on foundry's working threads: the same results on any number of threads, and
// a cancel that leaves no job running.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "nc/projection/tests/tilt_fixture.h"
#include "nc/projection/tilt/tilt_polygon.h"
#include "platform/win/process.h"
#include "suitelibs/geomprim/execution_environment.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/geomprim/progress.h"

namespace {

using namespace tilttest;
using Output = CALVector<CALTiltPolygon::CTiltOutput>;

// A progress monitor: counts the reports that may cancel, and asks for cancelling when told to.
class CMonitor : public IALExecutionEnvironment {
 public:
  explicit CMonitor(bool cancel) : mCancel(cancel) {}
  std::atomic<int> polls{0};
  int NotifyProgress(int kind, int, int) override {
    if (kind != 2) return 1;
    ++polls;
    return mCancel ? 0 : 1;
  }
  int GetParamInt(int) override { return 0; }
  float GetParamFloat(int) override { return 0; }
  double GetParamDouble(int) override { return 0; }
  bool GetParamBool(int) override { return false; }
  std::u16string GetParamString(int) override { return {}; }
  CALVec3d<float> GetParamPoint(int) override { return {}; }
  std::vector<int> GetParamVecI(int) override { return {}; }
  int GetTrajectory() override { return 0; }
  void XformPt(CALVec3d<float>&, NALGNotifications::ETransfType) override {}
  float XformVal(float v, NALGNotifications::ETransfType) override { return v; }
  bool GetTransf(SPAtransf&, NALGNotifications::ETransfType) override { return false; }
  WCS* GetWCS() override { return nullptr; }
  float ScaleFactor() override { return 1; }
  CALVec3d<float> AlgOrigin() override { return {}; }
  void SetAlgOrigin(const CALVec3d<float>&) override {}
  int GetDocId() override { return 0; }
  CNcFolderNode* GetNcProcess() override { return nullptr; }
  int ProcUId() override { return 0; }
  int GetOutputDataHandle(uint32_t) override { return 0; }
  int GetGeomReferences(int, std::vector<CNcPidAccessHelper>&, bool, int) override { return 1; }
  int GetGeomReferences(int, std::vector<CNcRefAccessHelper>&, bool, int) override { return 1; }
  int GetGeomReferences(int, ENTITY_LIST&, bool, int) override { return 1; }
  int GetInputData(uint32_t, CALStdVector<CNcOutputObject>&) override { return 1; }
  NcDm::INcExecutionContext* GetContext() override { return nullptr; }
  int GetMode(int) override { return 0; }
  bool Notify(CALNotification*) override { return false; }
  int SendTextMessage(int, int, const std::vector<CALMessageArg>&) override { return 0; }
  IALExecutionEnvironment* CreateClone(INcTreeNode*) override { return nullptr; }
  void DeleteClone(IALExecutionEnvironment*) override {}

 private:
  bool mCancel;
};

bool SameOutput(const CALTiltPolygon::CTiltOutput& a, const CALTiltPolygon::CTiltOutput& b) {
  return a.mPosition == b.mPosition && a.mAxis == b.mAxis && a.mContact == b.mContact &&
         a.mVertexIndex == b.mVertexIndex && a.mTilted == b.mTilted && a.mProblem == b.mProblem &&
         a.mShadow == b.mShadow;
}

// The process's pool is sized by the command line before its first use (each test runs in a
// process of its own): no worker, one, or fifteen. Switched off, the tilting runs on the calling
// thread.
class TiltThreadsTest : public ::testing::TestWithParam<const char16_t*> {
 protected:
  void SetUp() override { win::SetCommandLineForTest(std::u16string(u"cutterproj_tests ") + GetParam()); }
  void TearDown() override { NALMultiThreadingContext::SetNcEnabled(true); }
};

TEST_P(TiltThreadsTest, SameResultsAsOneThread) {
  const SWallPath scene(2000);
  Output results[2];
  CALVector<CALTiltPolygon::CTiltPointInfo> points[2];
  for (int run = 0; run < 2; ++run) {
    NALMultiThreadingContext::SetNcEnabled(run == 1);
    CMonitor monitor(false);
    CALProgress progress(&monitor);
    progress.SetPosition(100);
    auto polygon = scene.Polygon(scene.Parameters());
    polygon->CalculateIJK(scene.path, scene.values, &progress, results[run]);
    points[run] = polygon->Points();
    EXPECT_EQ(polygon->RunningJobs(), 0);
  }
  ASSERT_EQ(results[0].Count(), results[1].Count());
  for (int k = 0; k < results[0].Count(); ++k) ASSERT_TRUE(SameOutput(results[0][k], results[1][k])) << k;
  ASSERT_EQ(points[0].Count(), points[1].Count());
  for (int k = 0; k < points[0].Count(); ++k) {
    const auto& a = points[0][k];
    const auto& b = points[1][k];
    ASSERT_TRUE(a.mAngle == b.mAngle && a.mMinAngle == b.mMinAngle && a.mMaxAngle == b.mMaxAngle &&
                a.mDirAngle == b.mDirAngle && a.mProblem == b.mProblem && a.mTilt == b.mTilt)
        << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Pools, TiltThreadsTest, ::testing::Values(u"-MTLimit 0", u"-MTLimit 1", u"-MTLimit 15"),
                         [](const auto& info) { return std::string("Limit") + std::to_string(info.index); });

// Cancelled at the first poll, a second into the angle step on fifteen threads: the jobs stop at
// their next point and the step waits for all of them, so no job runs once the calculation has
// returned. Every point is then either tilted or flagged as a problem point.
TEST(TiltCancelTest, CancelLeavesNoJobRunning) {
  win::SetCommandLineForTest(u"cutterproj_tests -MTLimit 15");
  // A constant lean direction away from the wall: one angle query a point, and no retry of the
  // points the cancel leaves. Uncancelled, the angle step takes several seconds.
  const int count = 100000;
  const SWallPath scene(count, 0.0f, 0.0005f);
  CALTiltPolygon::CTiltParameters params = scene.Parameters();
  params.mMode = 1;
  params.mConstDirection = 3.1415927f;
  auto polygon = scene.Polygon(params);
  CMonitor monitor(true);
  CALProgress progress(&monitor);
  progress.SetPosition(100);
  Output out;
  polygon->CalculateIJK(scene.path, scene.values, &progress, out);
  EXPECT_EQ(polygon->RunningJobs(), 0);
  EXPECT_EQ(monitor.polls.load(), 2);  // the poll that cancels, and the report after it
  int problems = 0;
  for (const auto& o : out) {
    ASSERT_TRUE(o.mTilted || o.mProblem);
    problems += o.mProblem;
  }
  EXPECT_GT(problems, 0);
  EXPECT_LT(problems, out.Count());
}

}  // namespace
