// Tool axes from side and lead angles and back.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nc/projection/tilt/tilted_vector.h"

namespace {

using V3 = CALVec3d<float>;
using namespace NSALTiltedVector;

V3 FromAngles(float a, float b, const V3& n, const V3& d, bool flip) {
  V3 axis;
  CalculateVectorFromAngles(a, b, n, d, flip, axis);
  return axis;
}

void ExpectNear(const V3& got, const V3& want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(TiltedVectorTest, FrameCases) {
  const V3 n(0, 0, 2);  // need not be a unit vector
  const V3 d(3, 0, 0);
  ExpectNear(FromAngles(90, 0, n, d, false), V3(0, 0, 1));
  ExpectNear(FromAngles(90, 90, n, d, false), V3(1, 0, 0));
  // -90 is +90 with the N component negative.
  ExpectNear(FromAngles(-90, 0, n, d, false), V3(0, 0, -1));
  const V3 plus = FromAngles(90, 30, n, d, false), minus = FromAngles(-90, 30, n, d, false);
  ExpectNear(minus, V3(plus.x, plus.y, -plus.z));
  // The flip mirrors across the plane of N and D (here y = 0).
  const V3 a = FromAngles(60, 20, n, d, false), b = FromAngles(60, 20, n, d, true);
  ExpectNear(b, V3(a.x, -a.y, a.z));
  EXPECT_GT(std::fabs(a.y), 0.1f);
}

TEST(TiltedVectorTest, AxisParallelToDirectionIsRefused) {
  float a = 12, b = 34;
  EXPECT_FALSE(CalcAnglesFromVector(V3(0, 0, 1), V3(1, 0, 0), false, V3(-2, 0, 0), a, b));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  EXPECT_FALSE(CalcAnglesFromVector(V3(0, 0, 1), V3(0, 0, 0), false, V3(0, 0, 1), a, b));
  EXPECT_EQ(a, 12);
}

TEST(TiltedVectorTest, SideAngleReadsBackLowerUnderALead) {
  const V3 n(0, 0, 1), d(0, 1, 0);
  float a = 0, b = 0;
  ASSERT_TRUE(CalcAnglesFromVector(n, d, false, FromAngles(80, 10, n, d, false), a, b));
  EXPECT_NEAR(a, 79.84f, 0.01f);
  EXPECT_NEAR(b, 10.0f, 1e-3f);
}

// Random unit frames and angles: the lead angle always reads back, the side angle when there is no
// lead; with either flag.
TEST(TiltedVectorTest, RandomAnglesReadBack) {
  std::mt19937 rng(81);
  std::uniform_real_distribution<float> unit(-1, 1), side(-89.5f, 179.5f), lead(-89.5f, 89.5f);
  float worstLead = 0, worstSide = 0;
  for (int i = 0; i < 10000; ++i) {
    V3 n(unit(rng), unit(rng), unit(rng));
    n.Normalize();
    V3 d(unit(rng), unit(rng), unit(rng));
    d = d - n * d.Dot(n);
    if (d.Length() < 0.1) continue;
    d.Normalize();
    const bool flip = i % 2 == 1;
    // The lead angle is kept as built while the axis's components along S and D fit in a unit
    // vector: |sin b| <= |sin a|.
    const float a = side(rng);
    const float reach = a < 0 ? -a : (a <= 90 ? a : 180 - a);
    const float b = lead(rng) * reach / 90.0f;
    float ra = 0, rb = 0;
    ASSERT_TRUE(CalcAnglesFromVector(n, d, flip, FromAngles(a, b, n, d, flip), ra, rb));
    worstLead = std::max(worstLead, std::fabs(rb - b));
    const float zeroLead = 0;
    ASSERT_TRUE(CalcAnglesFromVector(n, d, flip, FromAngles(a, zeroLead, n, d, flip), ra, rb));
    worstSide = std::max(worstSide, std::fabs(ra - a));
    EXPECT_NEAR(rb, 0.0f, 1e-3f);
  }
  EXPECT_LT(worstLead, 1e-3f);
  EXPECT_LT(worstSide, 1e-3f);
}

}  // namespace
