#include "suitelibs/geomprim/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "suitelibs/geomprim/tests/recording_environment.h"

namespace {

using P = CRecordingEnvironment::SProgress;

TEST(ProgressTest, NestedStagesMapOntoTheMonitorAndOnlyTheOutermostEnds) {
  CRecordingEnvironment env;
  {
    CALProgress top(&env, 100, 0, 10000);
    top.Step(40);  // reports 0, the first stage ends at 40
    {
      CALProgress child(100, top);  // covers 0 .. 4000
      EXPECT_EQ(child.Depth(), 1u);
      EXPECT_EQ(child.Offset(), 0);
      EXPECT_EQ(child.Range(), 4000u);
      child.Step(50);  // reports 0
      {
        CALProgress grandchild(3, child);  // covers 0 .. 2000
        grandchild.Step(1);                // reports 0
        grandchild.Step(2);                // reports 666 (1 * 2000 / 3)
        grandchild.Finish();               // reports 1333
        EXPECT_EQ(grandchild.Position(), 3u);
        EXPECT_EQ(grandchild.PreviousPosition(), 2u);
      }
      child.Step(100);  // reports 2000
      child.Report();   // 4000
    }
    top.Step(41);  // reports 4000
    top.SetPosition(73);
    top.Report();  // 7300
  }
  const std::vector<P> expected = {{1, 0, 1},    {1, 0, 1},    {1, 0, 0},    {1, 666, 0}, {1, 1333, 0},
                                   {1, 2000, 1}, {1, 4000, 1}, {1, 4000, 1}, {1, 7300, 1}, {4, 10000, 1}};
  EXPECT_EQ(env.progress, expected);
}

TEST(ProgressTest, PositionsClipAtTheMaximumAndMayMoveBack) {
  CRecordingEnvironment env;
  CALProgress top(&env, 100, 5, 200);
  top.SetPosition(150);
  EXPECT_EQ(top.Position(), 100u);
  EXPECT_EQ(top.MonitorPosition(), 205);
  top.SetPosition(30);
  EXPECT_EQ(top.PreviousPosition(), 100u);
  EXPECT_EQ(top.Position(), 30u);
  EXPECT_EQ(top.MonitorPosition(), 65);
  // A child of a step that moved back covers nothing.
  CALProgress child(10, top);
  EXPECT_EQ(child.Offset(), 205);
  EXPECT_EQ(child.Range(), 0u);
}

TEST(ProgressTest, AChildOfAnEmptyStepReportsOnePosition) {
  CRecordingEnvironment env;
  CALProgress top(&env, 100, 0, 1000);
  top.SetPosition(20);
  top.SetPosition(20);
  {
    CALProgress child(100, top);
    EXPECT_EQ(child.Range(), 0u);
    for (unsigned p : {0u, 50u, 100u}) child.Step(p);
    child.Finish();
  }
  EXPECT_EQ(env.progress, (std::vector<P>{{1, 200, 1}, {1, 200, 1}, {1, 200, 1}, {1, 200, 1}}));
}

TEST(ProgressTest, TheOutermostReportsItsEndWhateverItsPosition) {
  CRecordingEnvironment env;
  { CALProgress top(&env, 100, 250, 500); }
  EXPECT_EQ(env.progress, (std::vector<P>{{4, 750, 1}}));
  CALProgress detached(nullptr);  // no monitor: nothing to report to
  detached.Step(10);
}

struct SScaledCase {
  unsigned items;
  int factor;
  bool multiply;
  unsigned maximum;
  unsigned item;      // an item set after construction
  unsigned position;  // the step it lands on
};

class ScaledProgressTest : public testing::TestWithParam<SScaledCase> {};

TEST_P(ScaledProgressTest, ItemsLandOnAboutAHundredSteps) {
  const SScaledCase& c = GetParam();
  CRecordingEnvironment env;
  CALProgress top(&env, 100, 0, 100);
  top.SetPosition(100);
  CALScaledProgress scaled(c.items, top);
  EXPECT_EQ(scaled.Factor(), c.factor);
  EXPECT_EQ(scaled.Multiplies(), c.multiply);
  EXPECT_EQ(scaled.Maximum(), c.maximum);
  EXPECT_EQ(scaled.Depth(), 1u);
  // Through the base reference, as the algorithms call it.
  static_cast<CALProgress&>(scaled).SetPosition(c.item);
  EXPECT_EQ(scaled.Position(), c.position);
  scaled.Report();
  ASSERT_EQ(env.progress.size(), 1u);
  EXPECT_EQ(env.progress[0], (P{1, scaled.MonitorPosition(), 1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaledProgressTest,
                         testing::Values(SScaledCase{0, 100, true, 0, 5, 0},  // every position clips to 0
                                         SScaledCase{3, 33, true, 99, 2, 66},
                                         SScaledCase{3, 33, true, 99, 7, 99},
                                         SScaledCase{100, 1, true, 100, 42, 42},
                                         SScaledCase{250, 2, false, 125, 101, 50},
                                         SScaledCase{250, 2, false, 125, 9999, 125}));

TEST(ProgressTest, AScaledProgressOfNoItemsReportsItsOffset) {
  CRecordingEnvironment env;
  CALProgress top(&env, 10, 0, 1000);
  top.SetPosition(3);
  top.SetPosition(6);
  CALScaledProgress scaled(0, top);
  scaled.SetPosition(1);
  scaled.Report();
  EXPECT_EQ(env.progress, (std::vector<P>{{1, 300, 1}}));
}

}  // namespace
