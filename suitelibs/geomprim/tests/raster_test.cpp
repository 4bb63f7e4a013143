#include "suitelibs/geomprim/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;
using D2 = CALVec2d<double>;

double Orient(const D2& a, const D2& b, const D2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Separating axes: the segment's box against the square, then the segment's line against the
// square's corners.
bool SegmentMeetsSquare(const D2& a, const D2& b, double x0, double y0, double x1, double y1) {
  if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 || std::min(a.y, b.y) > y1)
    return false;
  const double s[4] = {Orient(a, b, {x0, y0}), Orient(a, b, {x1, y0}), Orient(a, b, {x1, y1}), Orient(a, b, {x0, y1})};
  const bool allPos = s[0] > 0 && s[1] > 0 && s[2] > 0 && s[3] > 0;
  const bool allNeg = s[0] < 0 && s[1] < 0 && s[2] < 0 && s[3] < 0;
  return !allPos && !allNeg;
}

std::set<Cell> BruteCover(const D2& a, const D2& b, double margin) {
  std::set<Cell> cells;
  for (int i = static_cast<int>(std::floor(std::min(a.x, b.x))) - 2; i <= static_cast<int>(std::floor(std::max(a.x, b.x))) + 2; ++i)
    for (int j = static_cast<int>(std::floor(std::min(a.y, b.y))) - 2; j <= static_cast<int>(std::floor(std::max(a.y, b.y))) + 2; ++j)
      if (SegmentMeetsSquare(a, b, i - margin, j - margin, i + 1 + margin, j + 1 + margin)) cells.insert({i, j});
  return cells;
}

std::vector<Cell> ToList(const CALVector<CALVec2d<int>>& cells) {
  std::vector<Cell> out;
  for (const auto& c : cells) out.push_back({c.x, c.y});
  return out;
}

void ExpectWalk(const std::vector<Cell>& cells) {
  for (size_t k = 1; k < cells.size(); ++k) {
    EXPECT_LE(std::abs(cells[k].first - cells[k - 1].first), 1);
    EXPECT_LE(std::abs(cells[k].second - cells[k - 1].second), 1);
  }
}

TEST(RasterLineTest, RasterizeIsTheSupercoverOfRandomSegments) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
  std::uniform_real_distribution<float> shortStep(-3.0f, 3.0f);
  CALVector<CALVec2d<int>> cells;
  for (int k = 0; k < 10000; ++k) {
    const CALVec2d<float> a(coord(rng), coord(rng));
    const CALVec2d<float> b = k % 2 ? CALVec2d<float>(coord(rng), coord(rng)) : a + CALVec2d<float>(shortStep(rng), shortStep(rng));
    CALRasterLine::Rasterize(a, b, cells);
    const std::vector<Cell> got = ToList(cells);
    const std::set<Cell> expected = BruteCover(D2(a), D2(b), 0.0);
    ASSERT_EQ(std::set<Cell>(got.begin(), got.end()), expected) << k;
    ASSERT_EQ(got.size(), expected.size()) << "a cell twice";
    // In walk order, from a cell holding a to one holding b.
    ExpectWalk(got);
    ASSERT_EQ(got.front(), Cell(static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y))));
    ASSERT_EQ(got.back(), Cell(static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y))));
  }
}

TEST(RasterLineTest, SegmentsAlongGridLinesAndThroughCorners) {
  CALVector<CALVec2d<int>> cells;
  // Along the line y = 2: both rows of cells beside it.
  CALRasterLine::Rasterize(CALVec2d<float>(0.5f, 2.0f), CALVec2d<float>(2.5f, 2.0f), cells);
  EXPECT_EQ(ToList(cells), (std::vector<Cell>{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}));
  // Integer ends: between cell centres, through the corners (1, 1) and (2, 2).
  CALRasterLine::Rasterize(CALVec2d<int>(0, 0), CALVec2d<int>(2, 2), cells);
  EXPECT_EQ(ToList(cells), (std::vector<Cell>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}));
  CALRasterLine::Rasterize(CALVec2d<int>(3, 1), CALVec2d<int>(0, 0), cells);  // order from a to b
  EXPECT_EQ(cells[0], CALVec2d<int>(3, 1));
  EXPECT_EQ(cells[cells.Count() - 1], CALVec2d<int>(0, 0));
  ExpectWalk(ToList(cells));
  CALRasterLine::Rasterize(CALVec2d<int>(4, 4), CALVec2d<int>(4, 4), cells);
  EXPECT_EQ(ToList(cells), (std::vector<Cell>{{4, 4}}));
  // A point on a corner lies in four closed squares.
  CALRasterLine::Rasterize(CALVec2d<float>(1, 1), CALVec2d<float>(1, 1), cells);
  EXPECT_EQ(cells.Count(), 4);
  CALRasterLine::Rasterize(CALVec2d<float>(1e30f, 0), CALVec2d<float>(1, 1), cells);
  EXPECT_EQ(cells.Count(), 0);
}

TEST(RasterLineTest, ThickLinesCoverCellsWithinHalfACell) {
  std::mt19937 rng(37);
  std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
  CALVector<CALVec2d<int>> thin;
  CALVector<CALVec2d<int>> thick;
  for (int k = 0; k < 2000; ++k) {
    const CALVec2d<float> a(coord(rng), coord(rng));
    const CALVec2d<float> b(coord(rng), coord(rng));
    CALRasterLine::RasterizeThick(a, b, thick);
    const std::vector<Cell> got = ToList(thick);
    ASSERT_EQ(std::set<Cell>(got.begin(), got.end()), BruteCover(D2(a), D2(b), 0.5));
    CALRasterLine::Rasterize(a, b, thin);
    for (const auto& c : thin) ASSERT_NE(std::find(got.begin(), got.end(), Cell(c.x, c.y)), got.end());
  }
}

// Separating axes for a closed triangle (possibly degenerate) and a closed square.
bool TriangleMeetsSquare(const D2 t[3], double x0, double y0, double x1, double y1) {
  const D2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  auto separated = [&](const D2& axis) {
    double tmin = 1e300, tmax = -1e300, smin = 1e300, smax = -1e300;
    for (int k = 0; k < 3; ++k) {
      const double v = t[k].Dot(axis);
      tmin = std::min(tmin, v);
      tmax = std::max(tmax, v);
    }
    for (const D2& c : corners) {
      const double v = c.Dot(axis);
      smin = std::min(smin, v);
      smax = std::max(smax, v);
    }
    return tmax < smin || smax < tmin;
  };
  if (separated({1, 0}) || separated({0, 1})) return false;
  for (int k = 0; k < 3; ++k) {
    const D2 e = t[(k + 1) % 3] - t[k];
    if (e.x == 0 && e.y == 0) continue;
    if (separated({-e.y, e.x})) return false;
  }
  return true;
}

struct SCollect : CALRasterTriangle2Cells::CInserter {
  void Insert(int i, int j) override { cells.push_back({i, j}); }
  std::vector<Cell> cells;
};

TEST(RasterTriangleTest, EveryCellTheClosedTriangleMeetsIsReportedOnce) {
  CALGridBase<double> grid;
  grid.SetGrid({-3.5, 1.75, 10.5, 12.25}, 0.7, 20, 15);
  const CALRasterTriangle2Cells raster(grid);
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> x(-6.0, 13.0);
  std::uniform_real_distribution<double> y(0.0, 14.0);
  for (int k = 0; k < 3000; ++k) {
    D2 t[3] = {{x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}};
    if (k % 5 == 0) t[2] = t[0];  // an edge as the degenerate triangle (p, q, p)
    if (k % 7 == 0) t[1] = t[0] + D2(0.3, 0.2);  // small ones
    SCollect collect;
    raster.Raster(t[0], t[1], t[2], collect);
    std::set<Cell> got(collect.cells.begin(), collect.cells.end());
    ASSERT_EQ(got.size(), collect.cells.size()) << "a cell twice";
    std::set<Cell> expected;
    for (int i = 0; i < grid.mNx; ++i)
      for (int j = 0; j < grid.mNy; ++j) {
        const D2 c = grid.CellCorner(i, j);
        if (TriangleMeetsSquare(t, c.x, c.y, c.x + 0.7, c.y + 0.7)) expected.insert({i, j});
      }
    ASSERT_EQ(got, expected) << k;
  }
  // Exact touches: a triangle with a vertex on a cell corner and an edge along a grid line.
  CALGridBase<double> unit;
  unit.SetGrid({0, 0, 4, 4}, 1.0, 4, 4);
  SCollect collect;
  CALRasterTriangle2Cells(unit).Raster({1, 1}, {3, 1}, {1, 2}, collect);
  std::set<Cell> got(collect.cells.begin(), collect.cells.end());
  EXPECT_EQ(got, (std::set<Cell>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}}));
}

struct SHeights : CALRasterTriangle {
  void Cell(int i, int j, float h) override { seen[{i, j}].push_back(h); }
  std::map<std::pair<int, int>, std::vector<float>> seen;
};

TEST(RasterTriangleTest, ScanlinesCoverTheTriangleWithLinearHeights) {
  std::mt19937 rng(43);
  std::uniform_int_distribution<int> coord(-15, 15);
  auto plane = [](double x, double y) { return 2.0 * x - 3.0 * y + 1.0; };
  for (int k = 0; k < 300; ++k) {
    const CALVec2d<int> v[3] = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
    SHeights raster;
    raster.Raster(v[0], float(plane(v[0].x, v[0].y)), v[1], float(plane(v[1].x, v[1].y)), v[2],
                  float(plane(v[2].x, v[2].y)));
    for (const auto& c : v) ASSERT_TRUE(raster.seen.count({c.x, c.y})) << "a corner's cell";
    const D2 t[3] = {D2(v[0]), D2(v[1]), D2(v[2])};
    for (const auto& [cell, heights] : raster.seen) {
      ASSERT_EQ(heights.size(), 1u) << "one visit per cell";
      // The cell stands for its integer point; it lies within half a cell of the triangle.
      ASSERT_TRUE(TriangleMeetsSquare(t, cell.first - 0.5, cell.second - 0.5, cell.first + 0.5, cell.second + 0.5));
      ASSERT_NEAR(heights[0], plane(cell.first, cell.second), 2.5 + 1e-4);
    }
    // Every integer point strictly inside is covered.
    const double area = Orient(t[0], t[1], t[2]);
    if (area == 0) continue;
    for (int i = -15; i <= 15; ++i)
      for (int j = -15; j <= 15; ++j) {
        const D2 p(i, j);
        const double s0 = Orient(t[0], t[1], p) * area;
        const double s1 = Orient(t[1], t[2], p) * area;
        const double s2 = Orient(t[2], t[0], p) * area;
        if (s0 > 0 && s1 > 0 && s2 > 0) {
          ASSERT_TRUE(raster.seen.count({i, j}));
        }
      }
  }
}

}  // namespace
