// Angle arithmetic, lean-direction ranges and the blocked-angle histogram, bit for bit in float.

#include <gtest/gtest.h>

#include <cmath>

#include "nc/projection/tilt/tilt_angles.h"

namespace {

using namespace NALTilt;

CALTiltAngleRange Range(float centre, float halfWidth, float offset = 0.0f) {
  CALTiltAngleRange r;
  r.Set(centre, halfWidth, offset, 0.0f);
  return r;
}

TEST(TiltAnglesTest, Arithmetic) {
  EXPECT_EQ(NormalizeAngle(-0.5f), 5.7831855f);
  EXPECT_EQ(NormalizeAngle(6.2831855f), 0.0f);
  EXPECT_EQ(NormalizeAngle(1.25f), 1.25f);
  EXPECT_EQ(AngleDifference(0.1f, 6.2f), 0.18318558f);  // about 0.18, not -6.1
  EXPECT_EQ(AngleDifference(6.2f, 0.1f), -0.18318558f);
  EXPECT_EQ(FastRound(2.5f), 2);  // ties to even
  EXPECT_EQ(FastRound(3.5f), 4);
  EXPECT_EQ(FastRound(183.49f), 183);
  EXPECT_EQ(FastRound(0.0f), 0);
  EXPECT_EQ(FastMax(-0.3f, 0.0f), 0.0f);
  EXPECT_EQ(FastMax(0.25f, 0.0f), 0.25f);
}

TEST(TiltAnglesTest, SetKeepsCentreInOneTurnAndSetDirectionHasATolerance) {
  CALTiltAngleRange r;
  r.Set(-0.5f, 0.2f);
  EXPECT_EQ(r.mCentre, 5.7831855f);
  EXPECT_EQ(r.mOffset, 0.0f);

  struct Case {
    float beyond;
    bool taken;
  };
  for (const Case& c : {Case{0.000005f, true}, Case{0.00002f, false}}) {
    CALTiltAngleRange s = Range(1.0f, 0.2f, 0.05f);
    s.SetDirection(1.0f + 0.2f + c.beyond);
    EXPECT_EQ(s.mOffset != 0.05f, c.taken) << c.beyond;
  }
  CALTiltAngleRange t = Range(1.0f, 0.2f);
  EXPECT_FALSE(t.TrySetDirection(1.25f, 1.0f));  // outside
  EXPECT_FALSE(t.TrySetDirection(1.15f, 0.1f));  // too far from the current direction
  EXPECT_TRUE(t.TrySetDirection(1.05f, 0.1f));
  EXPECT_NEAR(t.mOffset, 0.05f, 1e-6f);
}

TEST(TiltAnglesTest, BlendAndWeightedMeanAcrossZero) {
  // From 6.2 towards 0.1 halfway: about 0.0084, the offset from the centre.
  CALTiltAngleRange r = Range(0.0f, 0.5f, -0.0831855f);  // current angle 6.2
  ASSERT_NEAR(r.CurrentAngle(), 6.2f, 1e-6f);
  r.BlendTowards(0.1f, 0.5f);
  EXPECT_NEAR(r.mOffset, 0.0084073f, 2e-6f);
  // Most of the way stays the short way round, between the two.
  CALTiltAngleRange s = Range(0.0f, 0.5f, -0.0831855f);
  s.BlendTowards(0.1f, 0.95f);
  EXPECT_NEAR(s.mOffset, 0.0908407f, 2e-6f);
  // Clamped into the range.
  CALTiltAngleRange c = Range(1.0f, 0.1f);
  c.BlendTowards(2.0f, 0.5f);
  EXPECT_EQ(c.mOffset, 0.1f);

  const CALTiltAngleRange a = Range(6.2f, 0.1f), b = Range(0.2f, 0.1f);
  CALTiltAngleRange m = Range(0.0f, 0.5f, 0.3f);
  const float change = m.SetNextAsWeightedMean(a, b, 1.0f, 1.0f);
  EXPECT_NEAR(m.mNextOffset, 0.0584073f, 2e-6f);
  EXPECT_NEAR(change, 0.3f - 0.0584073f, 2e-6f);
  EXPECT_EQ(m.mOffset, 0.3f);  // only the next offset changes
  // The range itself as one of the two.
  CALTiltAngleRange self = Range(1.0f, 1.0f, 0.4f);
  self.SetNextAsWeightedMean(self, Range(1.0f, 0.0f), 4.0f, 1.0f);
  EXPECT_NEAR(self.mNextOffset, 0.32f, 1e-6f);
}

TEST(TiltAnglesTest, EnumerateDirections) {
  const float c = 1.0f;
  CALVector<CALVec2d<float>> dirs;
  CALVector<float> angles;
  Range(c, 0.1f).EnumerateDirections(0.04f, true, dirs, angles);
  ASSERT_EQ(angles.Count(), 5);
  const float want[5] = {c, c - 0.04f, c + 0.04f, c - 2 * 0.04f, c + 2 * 0.04f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(angles[i], want[i]) << i;
    EXPECT_EQ(dirs[i].x, std::cos(angles[i]));
    EXPECT_EQ(dirs[i].y, std::sin(angles[i]));
  }
  // Without interleave: the whole lower side first; one side may run longer than the other.
  dirs.Clear();
  angles.Clear();
  Range(0.05f, 0.1f, 0.05f).EnumerateDirections(0.04f, false, dirs, angles);
  ASSERT_EQ(angles.Count(), 5);
  EXPECT_FLOAT_EQ(angles[0], 0.1f);
  EXPECT_FLOAT_EQ(angles[3], 0.1f - 3 * 0.04f);  // not normalised
  EXPECT_FLOAT_EQ(angles[4], 0.14f);
  dirs.Clear();
  angles.Clear();
  Range(c, 0.1f).EnumerateDirections(0.000009f, true, dirs, angles);
  EXPECT_EQ(angles.Count(), 0);
}

TEST(TiltAnglesTest, AlignWithTurnsTowardsTheVector) {
  CALTiltAngleRange r = Range(0.0f, 1.0f);
  EXPECT_TRUE(r.AlignWith(std::cos(0.03f), std::sin(0.03f)));
  EXPECT_NEAR(r.mOffset, 0.03f, 1e-6f);
  // A vector across the range: no quarter turn lies near the current direction, so the range turns
  // 0.1 towards it.
  CALTiltAngleRange s = Range(0.0f, 1.0f);
  EXPECT_TRUE(s.AlignWith(0.0f, 1.0f));
  EXPECT_NEAR(s.mOffset, 0.1f, 1e-6f);
}

TEST(TiltAnglesTest, HistogramSetUpAndMarks) {
  CALTiltAngleHistogram h(0.7330383f, 500);
  EXPECT_EQ(h.Entries(), 366);
  EXPECT_EQ(h.mLastBin, 365);
  EXPECT_EQ(h.mBinWidth, 0.002f);

  // Empty: one free run over the whole range.
  float low = -1, high = -1;
  EXPECT_TRUE(h.LongestFreeRun(low, high));
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, h.mRange);
  EXPECT_TRUE(h.HasFreeBins());

  int first = 0, end = 0;
  // Above the range: nothing marked, both ends the last bin.
  EXPECT_EQ(h.MarkInterval(1.0f, 0.1f, false, first, end), 365);
  EXPECT_EQ(first, 365);
  EXPECT_EQ(end, 365);
  // Into the last bin: rounded there, not marked.
  EXPECT_EQ(h.MarkInterval(0.73f, 0.0f, false, first, end), 365);
  // 0.1 +- 0.02: bins 40 .. 60.
  EXPECT_EQ(h.MarkInterval(0.1f, 0.02f, false, first, end), 40);
  EXPECT_EQ(first, 40);
  EXPECT_EQ(end, 61);
  EXPECT_EQ(h.MarksOn(39), 0);
  EXPECT_EQ(h.MarksOn(40), 1);
  EXPECT_EQ(h.MarksOn(60), 1);
  EXPECT_EQ(h.MarksOn(61), 0);
  // Below zero: clamped to bin 0.
  EXPECT_EQ(h.MarkInterval(-0.01f, 0.02f, false, first, end), 0);
  EXPECT_EQ(end, 6);
  EXPECT_TRUE(h.LongestFreeRun(low, high));
  EXPECT_FLOAT_EQ(low, 61 * 0.002f);
  EXPECT_EQ(high, h.mRange);  // the run reaches the last bin
  // To the end: the last bin stays free, so one free bin is not enough.
  EXPECT_EQ(h.MarkInterval(0.0f, 0.0f, true, first, end), 0);
  EXPECT_FALSE(h.HasFreeBins());
  EXPECT_FALSE(h.LongestFreeRun(low, high));
  h.Clear();
  EXPECT_TRUE(h.HasFreeBins());
}

TEST(TiltAnglesTest, LongestFreeRunTakesTheFirstOfEqualRuns) {
  CALTiltAngleHistogram h(0.1f, 500);  // 50 bins
  ASSERT_EQ(h.mLastBin, 49);
  h.MarkBins(0, 5);    // free 5 .. 14
  h.MarkBins(15, 20);  // free 20 .. 29
  h.MarkBins(30, 49);
  float low = 0, high = 0;
  EXPECT_TRUE(h.LongestFreeRun(low, high));
  EXPECT_FLOAT_EQ(low, 5 * 0.002f);
  EXPECT_FLOAT_EQ(high, 15 * 0.002f);
  // A single free bin is no interval.
  CALTiltAngleHistogram g(0.1f, 500);
  g.MarkBins(0, 20);
  g.MarkBins(21, 49);
  EXPECT_FALSE(g.LongestFreeRun(low, high));
  EXPECT_FALSE(g.HasFreeBins());
  // Bin 0 alone counts as free for HasFreeBins.
  CALTiltAngleHistogram z(0.1f, 500);
  z.MarkBins(1, 49);
  EXPECT_TRUE(z.HasFreeBins());
}

}  // namespace
