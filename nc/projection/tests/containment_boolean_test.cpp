// Booleans of containments in every representation against a reference written here: random
// polygon areas, each operand as a polygon region, a two-dimensional region, a boolean grid and an
// expression; membership by even-odd tests on the input polygons, and the area identity of the
// exact representations. Boolean grids against a bit-by-bit reference across word boundaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "nc/projection/containment/general_containment.h"

namespace {

using NALContainment::eInside;
using NALContainment::eOutside;
using GC = CALGeneralContainment;
using P2 = CALVec2d<float>;

constexpr int kPairs = 200;
constexpr int kPoints = 2000;
constexpr float kCell = 0.1f;  // the fine cell of the grid representation

// A random area: a star-shaped outline around a centre, sometimes with a star-shaped hole well
// inside it. Vertices are floats of at least 0.5, which the boolean engine's integer scale holds
// exactly.
struct SArea {
  std::vector<CALClosedPoly2D> polygons;  // outline counter-clockwise, hole clockwise

  bool Inside(const P2& p) const {
    bool inside = false;
    for (const CALClosedPoly2D& polygon : polygons) {
      const int n = polygon.NumOfVertices();
      for (int i = 0, j = n - 1; i < n; j = i++) {
        const P2& a = polygon[i];
        const P2& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y)) {
          const double x = a.x + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
          if (p.x < x) inside = !inside;
        }
      }
    }
    return inside;
  }
  double Distance(const P2& p) const {
    double best = 1e30;
    for (const CALClosedPoly2D& polygon : polygons) {
      const int n = polygon.NumOfVertices();
      for (int i = 0; i < n; ++i) {
        const P2& a = polygon[i];
        const P2& b = polygon[(i + 1) % n];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0, 1.0);
        const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        best = std::min(best, ex * ex + ey * ey);
      }
    }
    return std::sqrt(best);
  }
};

CALClosedPoly2D Star(std::mt19937& rng, P2 centre, float r0, float r1, bool ccw) {
  std::uniform_int_distribution<int> count(5, 9);
  std::uniform_real_distribution<double> unit(0, 1);
  const int k = count(rng);
  CALClosedPoly2D polygon;
  for (int i = 0; i < k; ++i) {
    // Angles spread round the centre, so every chord passes well away from it.
    const double a = 2 * 3.14159265358979 * (i + 0.6 * unit(rng)) / k;
    const double r = r0 + (r1 - r0) * unit(rng);
    polygon.AddPoint(P2(static_cast<float>(centre.x + r * std::cos(a)), static_cast<float>(centre.y + r * std::sin(a))));
  }
  if (!ccw) polygon.InvertVertices();
  polygon.FinishInput();
  return polygon;
}

SArea RandomArea(std::mt19937& rng) {
  std::uniform_real_distribution<float> centre(4, 6);
  std::uniform_real_distribution<float> radius(1.5f, 3.5f);
  const P2 c(centre(rng), centre(rng));
  const float r = radius(rng);
  SArea area;
  area.polygons.push_back(Star(rng, c, 0.55f * r, r, true));
  if (std::uniform_int_distribution<int>(0, 1)(rng)) area.polygons.push_back(Star(rng, c, 0.1f * r, 0.25f * r, false));
  return area;
}

enum ERep { ePolygonRegion, eTwoD, eGrid, eExpression };
const char* const kRepNames[] = {"PolygonRegion", "TwoD", "Grid", "Expression"};

GC Make(const SArea& area, ERep rep) {
  auto plain = [](NALContainment::ERegionType type, const std::vector<CALClosedPoly2D>& polygons) {
    GC h(type, false);
    for (const CALClosedPoly2D& p : polygons) h.AddPolygon(p, 0.001);
    return h;
  };
  switch (rep) {
    case ePolygonRegion:
      return plain(NALContainment::ePolyRegion, area.polygons);
    case eTwoD:
      return plain(NALContainment::eRegion2D, area.polygons);
    case eGrid:
      return plain(NALContainment::ePolyRegion, area.polygons).BoolGrid(kCell);
    case eExpression: {
      GC h(NALContainment::eMultiRegion);
      h.AddRegion(plain(NALContainment::ePolyRegion, {area.polygons[0]}), CALPolyRegion::eUnion);
      if (area.polygons.size() > 1) {
        h.AddRegion(plain(NALContainment::eRegion2D, {area.polygons[1]}), CALPolyRegion::eSubtraction);
      }
      return h;
    }
  }
  return GC();
}

enum EOp { eUnion, eDifference, eIntersection };

GC Apply(const GC& a, const GC& b, EOp op) {
  switch (op) {
    case eUnion:
      return a + b;
    case eDifference:
      return a - b;
    case eIntersection:
      return a * b;
  }
  return GC();
}

bool Expected(bool a, bool b, EOp op) {
  return op == eUnion ? (a || b) : op == eDifference ? (a && !b) : (a && b);
}

// One test per pair of representations (left operand, right operand).
class ContainmentBooleanTest : public ::testing::TestWithParam<std::tuple<ERep, ERep>> {};

TEST_P(ContainmentBooleanTest, AgreesWithTheReference) {
  const ERep left = std::get<0>(GetParam());
  const ERep right = std::get<1>(GetParam());
  for (int pair = 0; pair < kPairs; ++pair) {
    std::mt19937 rng(1000 + pair);
    const SArea areaA = RandomArea(rng);
    const SArea areaB = RandomArea(rng);
    std::uniform_real_distribution<float> coord(-0.5f, 10.5f);
    std::vector<P2> points(kPoints);
    for (P2& p : points) p = P2(coord(rng), coord(rng));

    // The reference: membership and distance to the boundaries, point by point.
    std::vector<char> inA(kPoints), inB(kPoints);
    std::vector<double> nearest(kPoints), nearestA(kPoints);
    for (int k = 0; k < kPoints; ++k) {
      inA[k] = areaA.Inside(points[k]);
      inB[k] = areaB.Inside(points[k]);
      nearestA[k] = areaA.Distance(points[k]);
      nearest[k] = std::min(nearestA[k], areaB.Distance(points[k]));
    }

    // Each operand in its representation answers as its polygons do.
    const GC a = Make(areaA, left);
    const bool leftGrid = left == eGrid;
    for (int k = 0; k < kPoints; ++k) {
      if (nearestA[k] < (leftGrid ? 1.5 * kCell : 1e-3)) continue;
      ASSERT_EQ(a.PointLocation(points[k]), inA[k] ? eInside : eOutside) << "pair " << pair;
    }

    const bool grid = leftGrid || right == eGrid;
    // A grid cell answers for its lower-left corner, at most a cell diagonal away.
    const double margin = grid ? 1.5 * kCell : 1e-3;
    double areas[3] = {};
    for (EOp op : {eUnion, eDifference, eIntersection}) {
      // Fresh operands, so that an expression is evaluated by the operation itself.
      const GC result = Apply(Make(areaA, left), Make(areaB, right), op);
      if (grid) {
        EXPECT_EQ(result.RegionType(), leftGrid ? NALContainment::eBoolGrid : NALContainment::eRegion2D);
      }
      int checked = 0;
      for (int k = 0; k < kPoints; ++k) {
        if (nearest[k] < margin) continue;
        const bool expected = Expected(inA[k], inB[k], op);
        ASSERT_EQ(result.PointLocation(points[k]), expected ? eInside : eOutside)
            << "pair " << pair << " " << kRepNames[left] << " op " << op << " " << kRepNames[right] << " at "
            << points[k].x << "," << points[k].y;
        ++checked;
      }
      EXPECT_GT(checked, kPoints / 2);
      areas[op] = result.Area();
    }
    // The exact representations: area(A + B) + area(A * B) = area(A) + area(B), and the
    // difference is what the union adds to B.
    if (!grid) {
      const double areaOfA = Make(areaA, left).Area();
      const double areaOfB = Make(areaB, right).Area();
      const double sum = areaOfA + areaOfB;
      EXPECT_NEAR(areas[eUnion] + areas[eIntersection], sum, 1e-9 * sum) << "pair " << pair;
      EXPECT_NEAR(areas[eDifference], areas[eUnion] - areaOfB, 1e-9 * sum) << "pair " << pair;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Representations, ContainmentBooleanTest,
                         ::testing::Combine(::testing::Values(ePolygonRegion, eTwoD, eGrid, eExpression),
                                            ::testing::Values(ePolygonRegion, eTwoD, eGrid, eExpression)),
                         [](const ::testing::TestParamInfo<std::tuple<ERep, ERep>>& info) {
                           return std::string(kRepNames[std::get<0>(info.param)]) + "_" +
                                  kRepNames[std::get<1>(info.param)];
                         });

// --- boolean grids cell by cell

struct SGrid {
  CALBoolMat cells;
  CALVec2d<int> origin;
  float unit;
  bool Get(int i, int j) const { return i >= 0 && j >= 0 && i < cells.Rows() && j < cells.Columns() && cells.Get(i, j); }
};

SGrid RandomGrid(std::mt19937& rng, float unit) {
  static const int kColumns[] = {1, 5, 31, 32, 33, 63, 64, 65, 96, 100};
  std::uniform_int_distribution<int> rows(1, 24);
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_int_distribution<int> origin(-70, 70);
  std::uniform_int_distribution<int> bit(0, 2);
  SGrid g{CALBoolMat(rows(rng), kColumns[pick(rng)], false), {origin(rng), origin(rng)}, unit};
  for (int i = 0; i < g.cells.Rows(); ++i)
    for (int j = 0; j < g.cells.Columns(); ++j) g.cells.Set(i, j, bit(rng) != 0);
  g.cells.Set(g.cells.Rows() - 1, g.cells.Columns() - 1, true);  // the last cell of a row set, and never empty
  return g;
}

TEST(BoolGridBooleanTest, CellByCellAcrossWords) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 300; ++trial) {
    // Units within 0.001 of each other combine index by index at the left operand's unit.
    const SGrid a = RandomGrid(rng, 1.0f);
    const SGrid b = RandomGrid(rng, trial % 3 == 0 ? 1.0005f : 1.0f);
    const GC ga(NALContainment::eBoolGrid, a.cells, a.origin, a.unit);
    const GC gb(NALContainment::eBoolGrid, b.cells, b.origin, b.unit);
    // The result's extent as the combination fixes it, in single precision.
    const CALVec2d<int> o(std::min(a.origin.x, b.origin.x), std::min(a.origin.y, b.origin.y));
    const float topX = std::max(float(a.cells.Rows() + a.origin.x) * a.unit, float(b.cells.Rows() + b.origin.x) * b.unit);
    const float topY =
        std::max(float(a.cells.Columns() + a.origin.y) * a.unit, float(b.cells.Columns() + b.origin.y) * b.unit);
    const int rows = static_cast<int>((1.0f / a.unit) * topX) - o.x + 1;
    const int columns = static_cast<int>((1.0f / a.unit) * topY) - o.y + 1;
    for (EOp op : {eUnion, eDifference, eIntersection}) {
      const GC result = Apply(ga, gb, op);
      const CALBoolGrid* g = result.GetBoolGrid();
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(g->Origin(), o) << trial;
      ASSERT_EQ(g->Rows(), rows) << trial;
      ASSERT_EQ(g->Columns(), columns) << trial;
      ASSERT_EQ(g->Unit(), a.unit);
      int count = 0;
      for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
          const bool x = a.Get(i + o.x - a.origin.x, j + o.y - a.origin.y);
          const bool y = b.Get(i + o.x - b.origin.x, j + o.y - b.origin.y);
          const bool expected = Expected(x, y, op);
          ASSERT_EQ(g->Get(i, j), expected) << "trial " << trial << " op " << op << " cell " << i << "," << j;
          count += expected;
        }
      }
      // Whole-word counting sees no stray bits past the last column.
      EXPECT_EQ(g->Count(), count) << trial;
    }
  }
}

}  // namespace
