// The cylindric tester: its fast arc tangent, the step counts of its grid, its polar table and
// where it stops.

#include <gtest/gtest.h>

#include <cmath>

#include "nc/projection/tests/tilt_fixture.h"
#include "nc/projection/tilt/tilt_cylindric_tester.h"

namespace {

using namespace tilttest;
using V3 = CALVec3d<float>;
using V2 = CALVec2d<float>;

constexpr float kCell = 0.05f;

TEST(TiltCylindricTesterTest, FastAtan2) {
  struct Case {
    float y, x, want;
  };
  for (const Case& c : {Case{1, 0, 1.5707964f}, Case{-1, 0, -1.5707964f}, Case{0, 0, 0.0f},
                        Case{1, 2, 0.5f / 1.07f}, Case{1, -2, 3.1415927f - 0.5f / 1.07f},
                        Case{-1, -2, 0.5f / 1.07f - 3.1415927f}, Case{1, 1, 1.5707964f - 1.0f / 1.28f},
                        Case{-1, 1, 1.5707964f + 1.0f / 1.28f - 3.1415927f}, Case{2, -1, 1.5707964f + 2.0f / 4.28f},
                        Case{-2, -1, 1.5707964f - 2.0f / 4.28f - 3.1415927f}}) {
    EXPECT_FLOAT_EQ(CALTiltCylindricTester::FastAtan2(c.y, c.x), c.want) << c.y << ", " << c.x;
  }
  EXPECT_NEAR(CALTiltCylindricTester::FastAtan2(1, 2), 0.46729f, 1e-5f);
  EXPECT_NEAR(CALTiltCylindricTester::FastAtan2(1, -2), 2.67430f, 1e-5f);
  EXPECT_NEAR(CALTiltCylindricTester::FastAtan2(1, 1), 0.78955f, 1e-5f);
  // Within 0.005 of the arc tangent everywhere.
  for (int k = -180; k < 180; ++k) {
    const float a = static_cast<float>(k) * kDeg;
    EXPECT_NEAR(CALTiltCylindricTester::FastAtan2(std::sin(a), std::cos(a)), std::atan2(std::sin(a), std::cos(a)),
                0.005f)
        << k;
  }
}

// 1 + the whole steps down to the lowest neighbour: 0.25 below at a step of 0.1 is 3; a cell with
// no neighbour a step lower keeps 1. Neighbours outside count as the highest height less the drop.
TEST(TiltCylindricTesterTest, StepsToTheLowestNeighbour) {
  CALGrid<float> grid(4, 4, {0, 0}, kCell, 1.0f);
  grid.Fill(0.95f);
  grid(1, 1) = 1.0f;
  grid(2, 2) = 0.75f;
  grid(3, 0) = kNoHeight;
  const CALMatrix<float> profile = STool().CutterProfile(kCell);
  const CALTiltCylindricTester tester(grid, 0.1f, profile, 0.5f, 0.5f, 2.5f, 0.0f, kCell, 0.0f, false, 2);
  const CALMatrix<short>& steps = tester.Steps();
  EXPECT_EQ(tester.MaxHeight(), 1.0f);
  EXPECT_EQ(steps(1, 1), 3);
  EXPECT_EQ(steps(0, 0), 1);  // 0.05 above its lowest neighbour
  EXPECT_EQ(steps(2, 2), 1);  // the lowest cell
  EXPECT_EQ(steps(3, 0), 1);  // no height
  // With a drop, the border cells see a step down to what lies outside.
  const CALTiltCylindricTester dropped(grid, 0.1f, profile, 0.5f, 0.5f, 2.5f, 0.5f, kCell, 0.0f, false, 2);
  EXPECT_EQ(dropped.Steps()(0, 3), static_cast<short>((0.95f - 0.5f) / 0.1f + 1.0f));
}

// The shank of radius R as a polar table: at a distance d beyond R from the centre it fills the
// half angle asin(R' / d) about the axis, R' the radius moved out by the radial shift.
TEST(TiltCylindricTesterTest, ShankTable) {
  const CALGrid<float> grid = MakeGrid(kCell, {0, 0}, 10, 10, [](float, float) { return 0.0f; });
  const STool tool;
  const CALMatrix<float> profile = tool.CutterProfile(kCell);
  const CALTiltCylindricTester tester(grid, kCell, profile, tool.radius, 0.7f, 2.5f, 5.0f, kCell, 0.0f, false, 2);
  const auto& cells = tester.Cells();
  ASSERT_EQ(cells.Rows(), profile.Rows());
  ASSERT_EQ(cells.Columns(), static_cast<int>(std::sqrt(2.5f * 2.5f + std::pow(profile.Rows() * kCell, 2.0f)) / kCell) + 2);
  for (int k : {20, 30, 40}) {
    const float d = static_cast<float>(k) * kCell;
    EXPECT_NEAR(cells(0, k).mAngle, std::asin(0.55f / d), 0.03f) << k;
  }
  // The shank's bottom at the centre's height: a quarter turn, from the first cell out.
  EXPECT_EQ(cells(0, 0).mAngle, 0.0f);
  EXPECT_FLOAT_EQ(cells(0, 5).mAngle, 1.5707964f);
  int corners = 0;
  for (int j = 0; j < cells.Columns(); ++j) corners += cells(0, j).mCorner;
  EXPECT_GE(corners, 1);
}

// A histogram that is full after the first column ends the test there: the sweeps that follow,
// which would mark much more, do not run.
TEST(TiltCylindricTesterTest, FullHistogramEndsTheTest) {
  // A ridge of height 3 ahead (x < 0.5) of a point at x = 2 leaning towards -X.
  const CALGrid<float> grid = MakeGrid(kCell, {-20, -60}, 140, 120, [](float x, float) { return x < 0.5f ? 3.0f : 0.0f; });
  const STool tool;
  const CALMatrix<float> holder = tool.HolderProfile(kCell);
  const CALTiltCylindricTester tester(grid, kCell, holder, tool.radius, 0.7f, 9.0f, 5.0f, kCell, 0.0f, false, 0);
  const auto weight = [](const CALTiltAngleHistogram& h) {
    int sum = 0;
    for (int c : h.mCounts) sum += std::abs(c);
    return sum;
  };
  const V3 p(2.0f, 0.0f, 0.0f);
  CALTiltAngleHistogram open(0.7f + 0.0349f, 500);
  EXPECT_TRUE(tester.GetBlockedAngles(p, V2(-1, 0), open));
  EXPECT_GT(weight(open), 40);
  EXPECT_EQ(open.MarksOn(0), 0);  // the vertical holder is free

  CALTiltAngleHistogram full(0.7f + 0.0349f, 500);
  full.MarkBins(0, full.mLastBin);
  EXPECT_FALSE(tester.GetBlockedAngles(p, V2(-1, 0), full));
  EXPECT_LE(weight(full) - 2, 6);  // at most the marks of one cell
}

// The tests behind the centre run a column index of row 0 up to the number of rows; a profile
// with fewer columns than rows is read only as far as its row 0 goes. Here only the cells behind
// the third column would find material (a ridge 0.15 to 0.5 behind the point), so nothing is
// marked.
TEST(TiltCylindricTesterTest, NarrowProfileIsReadWithinItsRow) {
  const float px = 2.0f;
  const CALGrid<float> grid = MakeGrid(kCell, {0, 0}, 80, 80, [px](float x, float) {
    return x <= px - 0.15f && x >= px - 0.5f ? 0.2f : kNoHeight;
  });
  CALMatrix<float> profile(12, 3);  // a flat bottom at the tip's height
  profile.Fill(0.0f);
  const CALTiltCylindricTester tester(grid, kCell, profile, 0.5f, 0.6f, 4.0f, 3.0f, kCell, 0.0f, true, 0);
  CALTiltAngleHistogram h(0.6f + 0.0349f, 500);
  EXPECT_TRUE(tester.GetBlockedAngles(V3(px, 2.0f, 0.0f), V2(1, 0), h));
  int marks = 0;
  for (int c : h.mCounts) marks += std::abs(c);
  EXPECT_EQ(marks, 0);
}

}  // namespace
