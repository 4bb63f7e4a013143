#include "suitelibs/geomprim/bool_mat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Cells = std::vector<std::vector<bool>>;

Cells RandomCells(std::mt19937& rng, int rows, int columns, int percent) {
  Cells cells(static_cast<size_t>(rows), std::vector<bool>(static_cast<size_t>(columns)));
  for (auto& row : cells)
    for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<int>(rng() % 100) < percent;
  return cells;
}

CALBoolMat ToMat(const Cells& cells) {
  CALBoolMat m(static_cast<int>(cells.size()), static_cast<int>(cells[0].size()));
  for (int i = 0; i < m.Rows(); ++i)
    for (int j = 0; j < m.Columns(); ++j) m.Set(i, j, cells[static_cast<size_t>(i)][static_cast<size_t>(j)]);
  return m;
}

// n rounds of growth (or erosion) over the 8-neighbourhood; outside cells count as clear.
Cells BruteMorph(Cells cells, int n, bool grow) {
  const int rows = static_cast<int>(cells.size());
  const int columns = static_cast<int>(cells[0].size());
  for (int round = 0; round < n; ++round) {
    Cells next = cells;
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) {
        bool any = false;
        bool all = true;
        for (int di = -1; di <= 1; ++di)
          for (int dj = -1; dj <= 1; ++dj) {
            const int a = i + di;
            const int b = j + dj;
            const bool v = a >= 0 && b >= 0 && a < rows && b < columns && cells[static_cast<size_t>(a)][static_cast<size_t>(b)];
            any = any || v;
            all = all && v;
          }
        next[static_cast<size_t>(i)][static_cast<size_t>(j)] = grow ? any : all;
      }
    cells = next;
  }
  return cells;
}

void ExpectCells(const CALBoolMat& m, const Cells& cells, const char* what) {
  for (int i = 0; i < m.Rows(); ++i)
    for (int j = 0; j < m.Columns(); ++j)
      ASSERT_EQ(m.Get(i, j), cells[static_cast<size_t>(i)][static_cast<size_t>(j)]) << what << " at " << i << "," << j;
}

// Every bit still at the place the layout fixes, and nothing past the last column.
void ExpectLayout(const CALBoolMat& m) {
  ASSERT_EQ(m.WordsPerRow(), (m.Columns() >> 5) + 1);
  for (int i = 0; i < m.Rows(); ++i) {
    const uint32_t* words = m.RowWords(i);
    for (int c = 0; c < m.WordsPerRow() * 32; ++c) {
      const bool bit = (words[c >> 5] & (0x80000000u >> (c & 31))) != 0;
      if (c < m.Columns()) {
        ASSERT_EQ(bit, m.Get(i, c));
      } else {
        ASSERT_FALSE(bit) << "padding bit " << c << " of row " << i;
      }
    }
  }
}

TEST(BoolMatTest, WordLayoutBitByBit) {
  CALBoolMat m(3, 70);
  EXPECT_EQ(m.WordsPerRow(), 3);
  m.Set(0, 0, true);
  m.Set(0, 31, true);
  m.Set(1, 32, true);
  m.Set(2, 69, true);
  EXPECT_EQ(m.RowWords(0)[0], 0x80000001u);
  EXPECT_EQ(m.RowWords(1)[1], 0x80000000u);
  EXPECT_EQ(m.RowWords(2)[2], 0x04000000u);  // column 69 = word 2, bit 31 - 5
  EXPECT_EQ(m.RowWords(1), m.RowWords(0) + 3);
  for (int columns : {1, 31, 32, 33, 64, 95}) EXPECT_EQ(CALBoolMat(2, columns).WordsPerRow(), columns / 32 + 1);

  std::mt19937 rng(3);
  CALBoolMat r = ToMat(RandomCells(rng, 9, 64, 50));
  ExpectLayout(r);
  r.SetEntireMatrix(true);
  ExpectLayout(r);
  EXPECT_EQ(r.Count(), 9 * 64);
  EXPECT_EQ(r.RowWords(4)[2], 0u);  // the whole third word of a 64-column row is padding
}

TEST(BoolMatTest, ExpandAndShrinkEqualBruteForceGrowthOnRandomMasks) {
  std::mt19937 rng(5);
  const int sizes[][2] = {{1, 1}, {1, 40}, {30, 1}, {13, 31}, {17, 32}, {20, 33}, {25, 97}, {64, 64}};
  for (const auto& size : sizes) {
    for (int n : {1, 2, 3, 5, 8, 37}) {
      const Cells cells = RandomCells(rng, size[0], size[1], n > 3 ? 3 : 20);
      CALBoolMat grown = ToMat(cells);
      grown.Expand(n);
      ExpectCells(grown, BruteMorph(cells, n, true), "Expand");
      ExpectLayout(grown);

      const Cells dense = RandomCells(rng, size[0], size[1], 90);
      CALBoolMat shrunk = ToMat(dense);
      shrunk.Shrink(n);
      ExpectCells(shrunk, BruteMorph(dense, n, false), "Shrink");
      ExpectLayout(shrunk);
    }
  }
  CALBoolMat m(4, 4);
  m.Set(1, 1, true);
  m.Expand(0);
  m.Shrink(-2);
  EXPECT_EQ(m.Count(), 1);
  m.Expand();
  EXPECT_EQ(m.Count(), 9);
}

TEST(BoolMatTest, WholeMatrixOperationsMatchCellByCell) {
  std::mt19937 rng(9);
  const Cells a = RandomCells(rng, 11, 45, 40);
  const Cells b = RandomCells(rng, 11, 45, 40);
  CALBoolMat inverted = ToMat(a);
  inverted.Invert();
  CALBoolMat anded = ToMat(a);
  anded &= ToMat(b);
  CALBoolMat ored = ToMat(a);
  ored.OrWith(ToMat(b));
  CALBoolMat orNot = ToMat(a);
  orNot.OrWithNot(ToMat(b));
  int count = 0;
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 45; ++j) {
      const bool x = a[static_cast<size_t>(i)][static_cast<size_t>(j)];
      const bool y = b[static_cast<size_t>(i)][static_cast<size_t>(j)];
      count += x;
      ASSERT_EQ(inverted.Get(i, j), !x);
      ASSERT_EQ(anded.Get(i, j), x && y);
      ASSERT_EQ(ored.Get(i, j), x || y);
      ASSERT_EQ(orNot.Get(i, j), x || !y);
    }
  for (const CALBoolMat* m : {&inverted, &anded, &ored, &orNot}) ExpectLayout(*m);
  EXPECT_EQ(ToMat(a).Count(), count);
  EXPECT_EQ(inverted.Count(), 11 * 45 - count);
  EXPECT_TRUE(ToMat(a).TrueIsPresent());
  CALBoolMat none(3, 3);
  EXPECT_FALSE(none.TrueIsPresent());
  EXPECT_FALSE(CALBoolMat().TrueIsPresent());
}

TEST(BoolMatTest, AccessIterationAndSampling) {
  CALBoolMat m(3, 40);
  m.Set({2, 39}, true);
  EXPECT_TRUE(m({2, 39}));
  EXPECT_TRUE(m.GetFlat(2 * 40 + 39));
  m.SetFlat(41, true);
  EXPECT_TRUE(m.Get(1, 1));

  // The row-major iterator visits every cell once, in order, and writes through.
  int visited = 0;
  for (auto it = m.Begin(); it != m.End(); ++it) {
    ASSERT_EQ(it.Row(), visited / 40);
    ASSERT_EQ(it.Column(), visited % 40);
    it.Set(visited % 3 == 0);
    ++visited;
  }
  EXPECT_EQ(visited, 120);
  for (int k = 0; k < 120; ++k) ASSERT_EQ(m.GetFlat(k), k % 3 == 0);
  ExpectLayout(m);

  CALBoolMat s(3, 3);
  s.Set(1, 1, true);
  EXPECT_DOUBLE_EQ(s.Sample(1.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(s.Sample(0.5, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(s.Sample(0.5, 0.5), 0.25);
  EXPECT_DOUBLE_EQ(s.Sample(1.5, 1.75), 0.5 * 0.25);
  EXPECT_DOUBLE_EQ(s.Sample(2.0, 1.0), 0.0);  // the node after it would be outside
  EXPECT_DOUBLE_EQ(s.Sample(-0.1, 1.0), 0.0);

  CALBoolMat copy = s;
  s.Clear();
  EXPECT_EQ(s.Rows(), 0);
  EXPECT_EQ(copy.Count(), 1);
  CALBoolMat shaped;
  shaped.AdoptGeometry(copy);
  EXPECT_TRUE(shaped.SameGeometry(copy));
  EXPECT_EQ(shaped.Count(), 0);
  EXPECT_EQ(shaped.UnitZ(), 0.00001f);
}

TEST(BoolGridTest, GeometryAndCellsOfPoints) {
  CALBoolGrid g(3, 4, false, {2, -1}, 0.5f);
  EXPECT_EQ(g.CellOf(1.0, -0.5), CALVec2d<int>(0, 0));
  EXPECT_FLOAT_EQ(g.CellX(2), 2.0f);
  EXPECT_FLOAT_EQ(g.CellY(3), 1.0f);
  EXPECT_DOUBLE_EQ(g.CellX(0.5), 1.25);
  EXPECT_EQ(g.UnitZ(), 0.00001f);
  g.SetUnitZ(3.0f);  // no height unit of its own
  EXPECT_EQ(g.ZUnit(), 0.00001f);

  // Truncation toward zero: x = -0.25 with unit 1 and origin 0 is row 0.
  CALBoolGrid unit(2, 2, true, {0, 0}, 1.0f);
  EXPECT_EQ(unit.CellOf(-0.25, 0.5), CALVec2d<int>(0, 0));

  CALBoolGrid same(3, 4, true, {2, -1}, 0.5f);
  EXPECT_TRUE(g.IsSameGrid(same));
  same.SetOrigin({2, 0});
  EXPECT_FALSE(g.IsSameGrid(same));

  CALBoolGrid like;
  like.ResetLike(same);
  EXPECT_TRUE(like.IsSameGrid(same));
  EXPECT_EQ(like.Count(), 0);
  const CALMatBase& base = like;
  EXPECT_EQ(base.CellSize(), 0.5f);

  like.Reset(5, 6, 2.0f, {1, 1}, true);
  EXPECT_EQ(like.Count(), 30);
  like.Swap(g);
  EXPECT_EQ(like.Rows(), 3);
  EXPECT_EQ(like.Unit(), 0.5f);
  EXPECT_EQ(g.Origin(), CALVec2d<int>(1, 1));
  EXPECT_EQ(g.Count(), 30);

  CALBoolMat cells(2, 2, true);
  CALBoolGrid fromMat(cells, {4, 4}, 0.25f);
  EXPECT_EQ(fromMat.Count(), 4);
  EXPECT_EQ(fromMat.Origin(), CALVec2d<int>(4, 4));
}

}  // namespace
