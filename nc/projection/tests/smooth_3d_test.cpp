// 3D polygon smoothing: ends, constant heights, the clipping bounds near the matrix border, short
// closed paths and the XY band.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nc/projection/contours/smooth_3d.h"

namespace {

using P3 = CALVec3d<float>;

CALMatrix<float> Heights(int rows, int columns, float value) {
  CALMatrix<float> m(rows, columns);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) m(i, j) = value;
  return m;
}

TEST(Smooth3dTest, OpenPathKeepsItsEndHeights) {
  const CALMatrix<float> heights = Heights(30, 30, 0);
  CAL3dsSmooth smooth(heights, 1.0f, P3(0, 0, 0));
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> z(-3, 3);
  CALVector<P3> path;
  for (int i = 0; i < 40; ++i) path.PushBack(P3(50.0f + 0.5f * i, 50, z(rng)));  // off the matrix: no bounds
  const CALVector<P3> before = path;
  smooth.SmoothPolygon(false, path);
  ASSERT_EQ(path.Count(), 40);
  EXPECT_EQ(path[0].z, before[0].z);
  EXPECT_EQ(path[39].z, before[39].z);
  // The heights are averaged: the largest jump between neighbours shrinks.
  double jumpBefore = 0, jumpAfter = 0;
  for (int i = 0; i + 1 < 40; ++i) {
    jumpBefore = std::max(jumpBefore, double(std::abs(before[i + 1].z - before[i].z)));
    jumpAfter = std::max(jumpAfter, double(std::abs(path[i + 1].z - path[i].z)));
  }
  EXPECT_LT(jumpAfter, jumpBefore / 2);
}

TEST(Smooth3dTest, ConstantHeightStays) {
  const CALMatrix<float> heights = Heights(30, 30, 2);
  CAL3dsSmooth smooth(heights, 1.0f, P3(0, 0, 1));
  for (bool closed : {false, true}) {
    CALVector<P3> path;
    for (int i = 0; i < 20; ++i) {
      const double a = 2 * 3.14159265358979 * i / 20;
      path.PushBack(P3(static_cast<float>(15 + 8 * std::cos(a)), static_cast<float>(15 + 8 * std::sin(a)), 3.0f));
    }
    smooth.SmoothPolygon(closed, path);
    for (const P3& p : path) EXPECT_NEAR(p.z, 3.0f, 1e-5) << closed;
  }
}

TEST(Smooth3dTest, ClippingOnlyAwayFromTheMatrixBorder) {
  // Heights 0 everywhere, origin z 0: an inner vertex is clipped into [0, 0] (then the last pass
  // smooths once more); vertices over the first row or column, the last two, or outside the
  // matrix keep the averaged value.
  const CALMatrix<float> heights = Heights(10, 10, 0);
  CAL3dsSmooth smooth(heights, 1.0f, P3(0, 0, 0));
  struct SCase {
    const char* name;
    float x, y;
    bool bounded;
  };
  const SCase cases[] = {
      {"inner", 5.5f, 5.5f, true},         {"first row", 0.5f, 5.5f, false}, {"first column", 5.5f, 0.5f, false},
      {"last two rows", 8.5f, 5.5f, false}, {"next-to-last", 7.5f, 5.5f, true}, {"outside", -3.0f, 5.5f, false},
  };
  for (const SCase& c : cases) {
    // A short open path through the point along y with a bump of height 4 at the middle vertex.
    CALVector<P3> path;
    for (int i = -4; i <= 4; ++i) path.PushBack(P3(c.x, c.y + 0.1f * i, i == 0 ? 4.0f : 2.0f));
    smooth.SmoothPolygon(false, path);
    const float middle = path[4].z;
    if (c.bounded) {
      EXPECT_LT(middle, 0.5f) << c.name;
    } else {
      EXPECT_GT(middle, 1.5f) << c.name;
    }
  }
}

TEST(Smooth3dTest, ShortClosedPathAveragesRoundItsLength) {
  // A closed triangle of perimeter 3 under a window of 3 cells (h = min(3, 2 * 2) * 0.999 from
  // the arc lengths): heights move toward the mean of the loop.
  const CALMatrix<float> heights = Heights(4, 4, 0);
  CAL3dsSmooth smooth(heights, 1.0f, P3(0, 0, 0));
  CALVector<P3> path;
  path.PushBack(P3(100, 100, 0));
  path.PushBack(P3(101, 100, 3));
  path.PushBack(P3(100.5f, 100.8660254f, 0));
  smooth.SmoothPolygon(true, path);
  for (const P3& p : path) {
    EXPECT_GT(p.z, 0.4f);
    EXPECT_LT(p.z, 2.0f);
  }
}

TEST(Smooth3dTest, StraightensWithinOneCell) {
  const CALMatrix<float> heights = Heights(60, 60, 0);
  const float cell = 0.5f;
  CAL3dsSmooth smooth(heights, cell, P3(0, 0, 0));
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> jitter(-0.4f, 0.4f);
  CALVector<P3> path;
  for (int i = 0; i < 50; ++i) path.PushBack(P3(2.0f + 0.4f * i, 10.0f + jitter(rng), 0));
  const CALVector<P3> before = path;
  smooth.SmoothPolygon(false, path);
  double wiggleBefore = 0, wiggleAfter = 0;
  for (int i = 0; i < 50; ++i) {
    const float dx = path[i].x - before[i].x, dy = path[i].y - before[i].y;
    EXPECT_LE(std::sqrt(dx * dx + dy * dy), cell * (1 + 1e-5f));
    wiggleBefore += std::abs(before[i].y - 10.0f);
    wiggleAfter += std::abs(path[i].y - 10.0f);
  }
  EXPECT_LT(wiggleAfter, wiggleBefore);
}

}  // namespace
