#include "suitelibs/lattice/grid_simulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>

#include "platform/win/process.h"
#include "suitelibs/geomprim/multithreading_context.h"

namespace {

constexpr int kNoSurface = static_cast<int>(0x80000001);

using Tool = CALTvxCompoundTool<int>;

// Stamps the cutter at every path cell: stock = min(stock, tip + P) over the footprint.
void Stamp(const CALCutterTable& table, const CALMatrix<int>& path, CALMatrix<int>& stock) {
  const int r = table.Radius(), rows = path.Rows(), cols = path.Columns();
  for (int y = 0; y < rows; ++y)
    for (int z = 0; z < cols; ++z) {
      const int tip = path(y, z);
      if (tip <= static_cast<int>(0x80000002) || tip == INT_MAX) continue;
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
          if (!table.InFootprint(i, j) || y + i < 0 || z + j < 0 || y + i >= rows || z + j >= cols) continue;
          const int64_t surface = static_cast<int64_t>(tip) + table.Steps(i, j);
          int& s = stock(y + i, z + j);
          if (surface < s) s = static_cast<int>(surface);
        }
    }
}

Tool MakeTool(float diameter, float corner) {
  Tool tool;
  tool.AddToolStage(diameter, corner, 0, 0, 0, 0);
  tool.SetUnitSize(0.5f, 0.01f);
  return tool;
}

// Random heights with reserved and extreme values among them; `share` of the cells hold a height.
CALMatrix<int> RandomGrid(int rows, int cols, double share, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pick(0, 1);
  std::uniform_int_distribution<int> height(lo, hi);
  const int odd[] = {kNoSurface, INT_MAX, static_cast<int>(0x80000002), INT_MIN, 2147483646, -2147483645};
  CALMatrix<int> g(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double p = pick(rng);
      g(i, j) = p < share ? height(rng) : odd[rng() % 2];
      if (pick(rng) < 0.01) g(i, j) = odd[rng() % 6];
    }
  return g;
}

struct SCase {
  const char* name;
  float diameter, corner;
  double pathShare;  // cells of the path holding a tip
};

class SimulateCaseTest : public ::testing::TestWithParam<SCase> {};

// The simulation equals the stamping cell for cell, on random stock and paths with reserved and
// extreme values, from an almost empty path to a full one.
TEST_P(SimulateCaseTest, EqualsStamping) {
  const SCase& c = GetParam();
  const Tool tool = MakeTool(c.diameter, c.corner);
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const CALMatrix<int> path = RandomGrid(67, 59, c.pathShare, -3000, 1500, seed);
    CALMatrix<int> stock = RandomGrid(67, 59, 0.95, -1500, 3000, seed + 100);
    const CALMatrix<int> before = stock;
    CALMatrix<int> expected = stock;
    Stamp(tool.Table(), path, expected);
    CALGridSimulate<Tool> simulation;
    ASSERT_TRUE(simulation.Simulate(nullptr, tool, path, stock));
    int lowered = 0;
    for (int i = 0; i < stock.Rows(); ++i)
      for (int j = 0; j < stock.Columns(); ++j) {
        ASSERT_EQ(stock(i, j), expected(i, j)) << c.name << " seed " << seed << " at " << i << ", " << j;
        lowered += stock(i, j) != before(i, j);
      }
    if (c.pathShare > 0) {
      EXPECT_GT(lowered, 0) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cutters, SimulateCaseTest,
                         ::testing::Values(SCase{"flat", 6, 0, 0.3}, SCase{"ball", 6, 3, 0.3},
                                           SCase{"bull-nose", 8, 2, 0.3}, SCase{"ball, path almost empty", 6, 3, 0.002},
                                           SCase{"bull-nose, path full", 8, 2, 1.0},
                                           SCase{"flat, no path", 6, 0, 0.0}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A path lower than the stock only far from a block of it, and a path higher than everything:
// nothing to lower is found by the quadtree and the stock stays as it was.
TEST(SimulateTest, PathAboveTheStockRemovesNothing) {
  const Tool tool = MakeTool(6, 3);
  CALMatrix<int> path(40, 40), stock(40, 40);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      path(i, j) = (i + j) % 3 == 0 ? 500 + i : kNoSurface;
      stock(i, j) = 400 - j;
    }
  const CALMatrix<int> before = stock;
  CALMatrix<int> expected = stock;
  Stamp(tool.Table(), path, expected);
  CALGridSimulate<Tool> simulation;
  ASSERT_TRUE(simulation.Simulate(nullptr, tool, path, stock));
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) ASSERT_EQ(stock(i, j), before(i, j));
}

// Stock high on the left and low on the right of a path in between: path cells over the low side
// remove nothing there, but those within reach of the high side still cut it.
TEST(SimulateTest, PathCellsReachingHighStockStay) {
  const Tool tool = MakeTool(8, 2);
  const CALMatrix<int> path = RandomGrid(100, 100, 0.3, -1000, 1000, 5);
  CALMatrix<int> stock(100, 100);
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) stock(i, j) = j < 60 ? 3000 : -2000;
  CALMatrix<int> expected = stock;
  Stamp(tool.Table(), path, expected);
  CALGridSimulate<Tool> simulation;
  ASSERT_TRUE(simulation.Simulate(nullptr, tool, path, stock));
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) ASSERT_EQ(stock(i, j), expected(i, j)) << i << ", " << j;
  EXPECT_LT(stock(50, 59), 3000);
}

// The quadtree: level 0 the tips (INT_MAX where nothing is removed), each next level the minima of
// 2 x 2 cells with ceil halving down to one cell; MinOver agrees with a scan of the box.
TEST(SimulateTest, QuadtreeOfMinima) {
  const Tool tool = MakeTool(2, 1);
  const CALMatrix<int> path = RandomGrid(11, 5, 0.4, -50, 50, 7);
  CALMatrix<int> stock(11, 5);
  CALGridSimulate<Tool> simulation;
  ASSERT_TRUE(simulation.Simulate(nullptr, tool, path, stock));
  const int sizes[][2] = {{11, 5}, {6, 3}, {3, 2}, {2, 1}, {1, 1}};
  ASSERT_EQ(simulation.NumOfLevels(), 5);
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(simulation.Level(k).Rows(), sizes[k][0]);
    ASSERT_EQ(simulation.Level(k).Columns(), sizes[k][1]);
  }
  const auto tip = [&](int i, int j) {
    const int t = path(i, j);
    return t <= static_cast<int>(0x80000002) || t == INT_MAX ? INT_MAX : t;
  };
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < sizes[k][0]; ++i)
      for (int j = 0; j < sizes[k][1]; ++j) {
        int m = INT_MAX;
        for (int a = i << k; a < std::min(11, (i + 1) << k); ++a)
          for (int b = j << k; b < std::min(5, (j + 1) << k); ++b) m = std::min(m, tip(a, b));
        EXPECT_EQ(simulation.Level(k)(i, j), m) << "level " << k;
      }
  for (int r0 = -1; r0 < 11; r0 += 2)
    for (int r1 = r0; r1 < 13; r1 += 3)
      for (int c0 = -1; c0 < 5; ++c0)
        for (int c1 = c0; c1 < 6; c1 += 2) {
          int m = INT_MAX;
          for (int a = std::max(r0, 0); a <= std::min(r1, 10); ++a)
            for (int b = std::max(c0, 0); b <= std::min(c1, 4); ++b) m = std::min(m, tip(a, b));
          EXPECT_EQ(simulation.MinOver({r0, c0, r1, c1}), m);
        }
}

// Grids of different sizes, or a cutter without a table, are refused and the stock stays.
TEST(SimulateTest, RefusesMismatchedGridsAndToolsWithoutTable) {
  const Tool tool = MakeTool(4, 1);
  CALMatrix<int> path(10, 10), stock(10, 11);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 11; ++j) stock(i, j) = 100;
  CALGridSimulate<Tool> simulation;
  EXPECT_FALSE(simulation.Simulate(nullptr, tool, path, stock));
  Tool untabled;
  untabled.AddToolStage(4, 1, 0, 0, 0, 0);
  CALMatrix<int> square(10, 10);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) square(i, j) = 100;
  EXPECT_FALSE(simulation.Simulate(nullptr, untabled, path, square));
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_EQ(square(i, j), 100);
  EXPECT_EQ(stock(3, 10), 100);
}

// The same stock on any number of threads: the process's pool is sized by the command line before
// its first use, and the result is compared with NC multithreading switched off.
class SweepThreadsTest : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(SweepThreadsTest, SameStockAsOneThread) {
  win::SetCommandLineForTest(std::u16string(u"lattice_tests ") + GetParam());
  const Tool tool = MakeTool(12, 3);  // reaches farther than a band of a small grid is high
  const CALMatrix<int> path = RandomGrid(97, 83, 0.2, -3000, 1500, 11);
  const CALMatrix<int> start = RandomGrid(97, 83, 0.95, -1500, 3000, 12);
  CALMatrix<int> one = start, many = start;
  CALGridSimulate<Tool> simulation;
  NALMultiThreadingContext::SetNcEnabled(false);
  ASSERT_TRUE(simulation.Simulate(nullptr, tool, path, one));
  NALMultiThreadingContext::SetNcEnabled(true);
  ASSERT_TRUE(simulation.Simulate(nullptr, tool, path, many));
  for (int i = 0; i < 97; ++i)
    for (int j = 0; j < 83; ++j) ASSERT_EQ(many(i, j), one(i, j)) << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(SweepPools, SweepThreadsTest,
                         ::testing::Values(u"-MTLimit 2", u"-MTLimit 3", u"-MTLimit 16", u"-MTMode None"),
                         [](const auto& info) { return "Pool" + std::to_string(info.index); });

}  // namespace
