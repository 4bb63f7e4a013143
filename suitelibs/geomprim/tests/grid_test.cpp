#include "suitelibs/geomprim/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

namespace {

// The largest value of the 3 x 3 block around each cell, counting only cells that exist.
CALGrid<int> BruteDilation(const CALGrid<int>& g) {
  CALGrid<int> out(g);
  for (int i = 0; i < g.Rows(); ++i) {
    for (int j = 0; j < g.Columns(); ++j) {
      int best = INT_MIN;
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int a = i + di;
          const int b = j + dj;
          if (a >= 0 && b >= 0 && a < g.Rows() && b < g.Columns()) best = std::max(best, g(a, b));
        }
      out(i, j) = best;
    }
  }
  return out;
}

TEST(GridTest, DilationEqualsTheBruteForceMaximumOfEachThreeByThreeBlock) {
  std::mt19937 rng(11);
  const int sizes[][2] = {{1, 1}, {1, 17}, {23, 1}, {2, 2}, {7, 5}, {40, 33}, {64, 3}};
  for (const auto& size : sizes) {
    for (int round = 0; round < 5; ++round) {
      CALGrid<int> grid(size[0], size[1], {3, -2}, 0.5f, 0.01f);
      for (int i = 0; i < grid.Rows(); ++i)
        for (int j = 0; j < grid.Columns(); ++j) grid(i, j) = static_cast<int>(rng() % 2001) - 1000 - (rng() % 7 == 0 ? 2147480000 : 0);
      const CALGrid<int> expected = BruteDilation(grid);
      grid.Dilate();
      for (int i = 0; i < grid.Rows(); ++i)
        for (int j = 0; j < grid.Columns(); ++j) ASSERT_EQ(grid(i, j), expected(i, j)) << size[0] << "x" << size[1];
      EXPECT_TRUE(grid.SameGeometry(expected));
    }
  }
}

TEST(GridTest, GeometryIsComparedCopiedAndAdopted) {
  CALGrid<int> a(4, 6, {10, -3}, 0.25f, 0.001f);
  a(3, 5) = 42;
  EXPECT_FLOAT_EQ(a.CellX(2), 3.0f);    // (10 + 2) * 0.25
  EXPECT_FLOAT_EQ(a.CellY(1), -0.5f);   // (-3 + 1) * 0.25
  CALGrid<int> copy(a);
  EXPECT_TRUE(copy.SameGeometry(a));
  EXPECT_EQ(copy(3, 5), 42);

  // Each of rows, columns, cell size, origin and height unit takes part.
  CALGrid<int> other(4, 6, {10, -3}, 0.25f, 0.001f);
  EXPECT_TRUE(other.SameGeometry(a));
  other.SetZUnit(0.002f);
  EXPECT_FALSE(other.SameGeometry(a));
  other.SetZUnit(0.001f);
  other.SetOrigin({10, -2});
  EXPECT_FALSE(other.SameGeometry(a));
  other.SetOrigin({10, -3});
  other.SetCellSize(0.5f);
  EXPECT_FALSE(other.SameGeometry(a));
  other.SetCellSize(0.25f);
  other.SetSize(4, 7);
  EXPECT_FALSE(other.SameGeometry(a));

  // A grid of another type built from this one's layout, without its values.
  CALGrid<char> layout;
  layout.AdoptGeometry(a);
  EXPECT_TRUE(layout.SameGeometry(a));
  EXPECT_EQ(layout(3, 5), 0);

  CALGridDummy dummy;
  EXPECT_EQ(dummy.Rows(), -1);
  EXPECT_EQ(dummy.Columns(), -1);
  EXPECT_EQ(dummy.CellSize(), -1.0f);
  EXPECT_EQ(dummy.ZUnit(), -1.0f);
  EXPECT_EQ(dummy.Origin(), CALVec2d<int>(0, 0));
  dummy.AdoptGeometry(a);
  EXPECT_TRUE(dummy.SameGeometry(a));
  CALGrid<float> fromDummy;
  fromDummy.AdoptGeometry(dummy);
  EXPECT_EQ(fromDummy.Rows(), 4);
  EXPECT_EQ(fromDummy.Origin(), CALVec2d<int>(10, -3));
}

TEST(GridTest, SubGridSwapAndFill) {
  CALGrid<int> g(5, 4, {1, 2}, 1.0f, 0.1f);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) g(i, j) = i * 10 + j;
  CALGrid<int> part;
  part.SubGrid(g, {1, 2, 9, 9});  // clipped to rows 1..4, columns 2..3
  EXPECT_EQ(part.Rows(), 4);
  EXPECT_EQ(part.Columns(), 2);
  EXPECT_EQ(part.Origin(), CALVec2d<int>(2, 4));
  EXPECT_EQ(part(0, 0), 12);
  EXPECT_EQ(part(3, 1), 43);
  EXPECT_EQ(part.ZUnit(), 0.1f);
  part.SubGrid(g, {7, 0, 9, 3});
  EXPECT_EQ(part.Rows(), 0);

  CALGrid<int> other(2, 2, {0, 0}, 2.0f, 1.0f);
  other.Fill(-7);
  g.Swap(other);
  EXPECT_EQ(g.Rows(), 2);
  EXPECT_EQ(g(1, 1), -7);
  EXPECT_EQ(g.CellSize(), 2.0f);
  EXPECT_EQ(other(4, 3), 43);
  EXPECT_EQ(other.Origin(), CALVec2d<int>(1, 2));

  CALGrid<CALVec2d<int>> ranges(3, 3);  // a grid of cell pairs
  ranges.Fill({-5, 5});
  EXPECT_EQ(ranges(2, 2), CALVec2d<int>(-5, 5));
}

TEST(GridBaseTest, CellsOfPoints) {
  CALGridBase<double> base;
  EXPECT_EQ(base.mCellSize, 1.0);
  EXPECT_EQ(base.mNx, 0);
  base.SetGrid({-1.0, 2.0, 9.0, 7.0}, 0.5, 21, 11);
  EXPECT_EQ(base.mInvCellSize, 2.0);
  EXPECT_EQ(base.Cell({-1.0, 2.0}), CALVec2d<int>(0, 0));
  EXPECT_EQ(base.Cell({0.26, 2.49}), CALVec2d<int>(2, 0));
  EXPECT_EQ(base.CellX(-1.1), -1);
  EXPECT_TRUE(base.IsInside(20, 10));
  EXPECT_FALSE(base.IsInside(21, 0));
  EXPECT_EQ(base.CellCorner(2, 1), CALVec2d<double>(0.0, 2.5));
}

}  // namespace
