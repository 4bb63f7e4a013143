// Tilt at one point: lean-direction ranges from the direction map and tilt-angle intervals from
// the cylindric testers, on a step with a fillet.

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "nc/projection/tests/tilt_fixture.h"
#include "nc/projection/tilt/tilt_one_point.h"

namespace {

using namespace tilttest;
using V3 = CALVec3d<float>;
using V2 = CALVec2d<float>;

constexpr float kCell = 0.05f;
constexpr float kMaxAngle = 40 * kDeg;

// A tool over a height grid; the grid starts at x = -1, y = -3 and is 7 by 6 units.
struct SPointScene {
  STool tool;
  CALGrid<float> grid;
  CALMatrix<float> cutter, holder, direction, strict;

  explicit SPointScene(const std::function<float(float, float)>& height, int rows = 140, int columns = 120,
                       CALVec2d<int> origin = {-20, -60})
      : grid(MakeGrid(kCell, origin, rows, columns, height)),
        cutter(tool.CutterProfile(kCell)),
        holder(tool.HolderProfile(kCell)),
        direction(tool.BodyProfile(kCell, 0.0f)),
        strict(tool.BodyProfile(kCell, 0.1f)) {}
  CALTiltOnePoint Point(float maxAngle = kMaxAngle, float span = 5.0f) const {
    return CALTiltOnePoint(grid, grid, cutter, holder, direction, strict, tool.radius, span, maxAngle);
  }
};

float Degrees(float radians) { return radians / kDeg; }

TEST(TiltOnePointTest, NothingHigherLeavesTheRangeAlone) {
  const SPointScene scene([](float, float) { return -1.0f; });
  const CALTiltOnePoint point = scene.Point();
  CALTiltAngleRange range;
  range.Set(1.0f, 0.5f);
  EXPECT_FALSE(point.GetTiltDirection(V3(2, 0, 0), false, range));
  EXPECT_FALSE(point.GetTiltDirection(V3(2, 0, 0), true, range));
  EXPECT_EQ(range.mCentre, 1.0f);
  EXPECT_EQ(range.mHalfWidth, 0.5f);
}

// A wall on the +X side, 20 cells from the axis, under a holder of 30 cells: the directions within
// acos(20 / 30), about 48 degrees, of +X are blocked, and the range is centred opposite.
TEST(TiltOnePointTest, WallOnOneSideCentresTheRangeOpposite) {
  const SStep step;
  const SPointScene scene([step](float x, float y) { return step.Height(x, y); });
  const CALTiltOnePoint point = scene.Point();
  CALTiltAngleRange range;
  ASSERT_TRUE(point.GetTiltDirection(V3(2, 0, 0), false, range));
  EXPECT_FLOAT_EQ(range.mCentre, 3.1415927f);
  const float half = Degrees(range.mHalfWidth);
  EXPECT_NEAR(half, std::round(half), 1e-3f);  // whole degrees
  EXPECT_NEAR(half, 180 - 48.2f - 0.5f, 1.0f);
  EXPECT_EQ(range.mOffset, 0.0f);
  // The strict profile, lower by 0.1, sees the same wall here.
  CALTiltAngleRange strict;
  ASSERT_TRUE(point.GetTiltDirection(V3(2, 0, 0), true, strict));
  EXPECT_LE(strict.mHalfWidth, range.mHalfWidth);
}

// Walls at +X and -X: two free runs of equal length, around +Y and -Y. Walking up from the first
// blocked direction (0) the one around +Y comes first.
TEST(TiltOnePointTest, EqualFreeRunsTakeTheFirstFromTheFirstBlockedDirection) {
  const SPointScene scene([](float x, float) { return std::fabs(x - 2.0f) >= 1.0f ? 5.0f : 0.0f; });
  CALTiltAngleRange range;
  ASSERT_TRUE(scene.Point().GetTiltDirection(V3(2, 0, 0), false, range));
  EXPECT_FLOAT_EQ(range.mCentre, 90 * 6.2831855f / 360);
}

// Grid cells outside the grid never block: a point beyond the grid's edge is free unless cells
// inside within its reach are higher.
TEST(TiltOnePointTest, CellsOutsideTheGridNeverBlock) {
  const SPointScene scene([](float, float) { return 5.0f; });  // x from -1 to 6, y from -3 to 3
  const CALTiltOnePoint point = scene.Point();
  CALTiltAngleRange range;
  EXPECT_FALSE(point.GetTiltDirection(V3(20, 0, 0), false, range));
  // 1 unit beyond the +X edge (5.95): the cells behind (-X) block, within the holder's reach.
  ASSERT_TRUE(point.GetTiltDirection(V3(6.95f, 0, 0), false, range));
  EXPECT_FLOAT_EQ(range.mCentre, 0.0f);
  EXPECT_GT(Degrees(range.mHalfWidth), 100.0f);
  // Inside the block: every direction the profile's offsets can name is blocked, and what is left
  // are single whole degrees that no offset rounds to (such as 1): width 0.
  ASSERT_TRUE(point.GetTiltDirection(V3(2, 0, 0), false, range));
  EXPECT_EQ(range.mHalfWidth, 0.0f);
}

// Leaning away from the wall the holder clears it beyond a smallest angle: the holder's corner,
// 1.5 out and 2.5 above the ball centre, has to come within the wall's distance of 1 (about 11
// degrees; the testers keep about a cell of margin). Leaning towards the wall nothing is free.
TEST(TiltOnePointTest, AnglesAwayFromAWall) {
  const SStep step;
  const SPointScene scene([step](float x, float y) { return step.Height(x, y); });
  const CALTiltOnePoint point = scene.Point();
  const V3 p(2.0f, 0.0f, step.BallTip(2.0f, 0.0f, 0.5f));
  float low = 0, high = 0;
  ASSERT_TRUE(point.GetAngles(p, V2(-1, 0), false, low, high));
  EXPECT_GT(Degrees(low), 10.9f);
  EXPECT_LT(Degrees(low), 14.0f);
  // The free run reaches the histogram's last bin: the end is the span, clamped to the maximum.
  EXPECT_EQ(high, kMaxAngle);
  EXPECT_TRUE(point.GetAngles(p, V2(-1, 0), true, low, high));
  EXPECT_FALSE(point.GetAngles(p, V2(1, 0), false, low, high));
}

// The wall needs about 13 degrees. With a largest angle of 12 the free interval starts above it,
// within the histogram's 2 degrees of margin: both ends are clamped to the maximum and the answer
// is false. With 8 nothing of the histogram is free.
TEST(TiltOnePointTest, IntervalAboveTheMaximumIsRefused) {
  const SStep step;
  const SPointScene scene([step](float x, float y) { return step.Height(x, y); });
  float low = 0, high = 0;
  EXPECT_FALSE(scene.Point(12 * kDeg).GetAngles(V3(2.0f, 0.0f, 0.0f), V2(-1, 0), false, low, high));
  EXPECT_EQ(low, 12 * kDeg);
  EXPECT_EQ(high, 12 * kDeg);
  EXPECT_FALSE(scene.Point(8 * kDeg).GetAngles(V3(2.0f, 0.0f, 0.0f), V2(-1, 0), false, low, high));
  EXPECT_EQ(low, 0.0f);  // the empty run before bin 0
  EXPECT_EQ(high, 0.0f);
}

// The objects own their testers (and the polygon borrows its tool points): no copies.
static_assert(!std::is_copy_constructible_v<CALTiltOnePoint> && !std::is_copy_assignable_v<CALTiltOnePoint>);
static_assert(!std::is_copy_constructible_v<CALTiltCylindricTester> &&
              !std::is_copy_assignable_v<CALTiltCylindricTester>);
static_assert(!std::is_copy_constructible_v<CALTiltPolygon> && !std::is_copy_assignable_v<CALTiltPolygon>);

TEST(TiltOnePointTest, GougeInPoint) {
  const SPointScene scene([](float x, float) { return x; });
  const CALTiltOnePoint point = scene.Point();
  EXPECT_EQ(point.ToolRadius(), 0.5f);
  EXPECT_EQ(point.GetMaxAngle(), kMaxAngle);
  EXPECT_TRUE(point.GougeInPoint(40, 10, 0.9f));  // x = 1
  EXPECT_FALSE(point.GougeInPoint(40, 10, 1.1f));
  EXPECT_FALSE(point.GougeInPoint(-1, 10, -100.0f));
  EXPECT_FALSE(point.GougeInPoint(40, 120, -100.0f));
}

}  // namespace
