#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "suitelibs/lattice/grid_calc_size.h"
#include "suitelibs/lattice/grid_resampling.h"
#include "suitelibs/lattice/grid_triangulation.h"
#include "suitelibs/lattice/triangle_scans.h"

namespace {

constexpr int kMinusInf = static_cast<int>(0x80000001);
using P3 = CALVec3d<double>;

// A plane at height 1 over [0.1, 19.9]^2 with a sphere of radius 5 standing on it at (10, 10):
// the upper half of the sphere in 12 rings of 24 faces.
CALSimpleTriangulation SphereOnPlane(const P3& move) {
  CALSimpleTriangulation mesh;
  const auto add = [&](double x, double y, double z) {
    return mesh.AddVertex(CALVec3d<float>(CALVec3d<double>(x + move.x, y + move.y, z + move.z)));
  };
  const int a = add(0.1, 0.1, 1), b = add(19.9, 0.1, 1), c = add(19.9, 19.9, 1), d = add(0.1, 19.9, 1);
  mesh.AddTriangle(a, b, c);
  mesh.AddTriangle(a, c, d);
  const int rings = 12, sectors = 24;
  std::vector<std::vector<int>> ids(rings + 1);
  for (int r = 0; r <= rings; ++r) {
    const double polar = 0.5 * std::numbers::pi * r / rings;  // 0 at the top
    for (int s = 0; s < (r == 0 ? 1 : sectors); ++s) {
      const double az = 2 * std::numbers::pi * s / sectors;
      ids[r].push_back(add(10 + 5 * std::sin(polar) * std::cos(az), 10 + 5 * std::sin(polar) * std::sin(az), 6 - 5 * (1 - std::cos(polar)) - 0));
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < sectors; ++s) {
      const int s1 = (s + 1) % sectors;
      if (r == 0) {
        mesh.AddTriangle(ids[0][0], ids[1][s], ids[1][s1]);
      } else {
        mesh.AddTriangle(ids[r][s], ids[r + 1][s], ids[r + 1][s1]);
        mesh.AddTriangle(ids[r][s], ids[r + 1][s1], ids[r][s1]);
      }
    }
  return mesh;
}

CALGrid<int> EmptyGrid() {
  CALGrid<int> grid(96, 88, {-4, -2}, 0.25f, 0.01f);
  grid.Fill(kMinusInf);
  return grid;
}

// Where a point lies against a triangle seen from above: inside, outside, or too close to an edge
// to tell in floating point.
enum class EWhere { eInside, eOutside, eEdge };
EWhere Locate(const P3& a, const P3& b, const P3& c, double x, double y, double* z) {
  const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (std::abs(det) < 1e-12) return EWhere::eOutside;
  const double l1 = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
  const double l2 = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
  const double l0 = 1 - l1 - l2;
  *z = l0 * a.z + l1 * b.z + l2 * c.z;
  const double m = std::min({l0, l1, l2});
  return m > 1e-6 ? EWhere::eInside : m < -1e-6 ? EWhere::eOutside : EWhere::eEdge;
}

void CheckInside(bool cellPoints) {
  const CALSimpleTriangulation mesh = SphereOnPlane({0, 0, 0});
  CALGrid<int> grid = EmptyGrid();
  CALScanInsideTriangle2Grid scan(cellPoints, grid);
  scan.ScanTriangulation(mesh);
  const double half = cellPoints ? 0.0 : 0.5;
  int under = 0;
  for (int i = 0; i < grid.Rows(); ++i)
    for (int j = 0; j < grid.Columns(); ++j) {
      const double x = (grid.Origin().x + i + half) * 0.25, y = (grid.Origin().y + j + half) * 0.25;
      bool inside = false, edge = false;
      double best = -HUGE_VAL;
      for (int t = 0; t < mesh.NumOfTriangles(); ++t) {
        CALVec3d<float> a, b, c;
        mesh.Corners(t, a, b, c);
        double z;
        const EWhere w = Locate(P3(a), P3(b), P3(c), x, y, &z);
        if (w == EWhere::eInside) {
          inside = true;
          best = std::max(best, z);
        }
        edge = edge || w == EWhere::eEdge;
      }
      if (edge) continue;
      if (!inside) {
        ASSERT_EQ(grid(i, j), kMinusInf) << i << " " << j;
        continue;
      }
      ++under;
      ASSERT_NEAR(grid(i, j), best / 0.01, 1.0) << i << " " << j;
    }
  EXPECT_GT(under, 5000);
}

TEST(TriangleScanTest, InsideGivesThePlaneHeightAtTheCellPoint) {
  CheckInside(true);
  CheckInside(false);
}

// Every cell whose square an edge crosses holds at least the edge's height there; cells far from
// every edge keep their value.
TEST(TriangleScanTest, EdgesRaiseTheCellsTheyCross) {
  const CALSimpleTriangulation mesh = SphereOnPlane({0, 0, 0});
  for (bool cellPoints : {true, false}) {
    CALGrid<int> grid = EmptyGrid();
    CALScanTriangleEdges2Grid scan(cellPoints, grid);
    scan.ScanTriangulation(mesh);
    std::vector<char> touched(static_cast<size_t>(grid.Rows()) * grid.Columns(), 0);
    const double half = cellPoints ? 0.5 : 0.0;
    for (int t = 0; t < mesh.NumOfTriangles(); ++t)
      for (int k = 0; k < 3; ++k) {
        const CALVec3d<float> a = mesh.Vertex(mesh.Triangle(t).v[k]), b = mesh.Vertex(mesh.Triangle(t).v[(k + 1) % 3]);
        for (int s = 0; s <= 200; ++s) {
          const double f = s / 200.0;
          const double x = a.x + f * (b.x - a.x), y = a.y + f * (b.y - a.y), z = a.z + f * (b.z - a.z);
          const int i = static_cast<int>(std::floor(x / 0.25 - grid.Origin().x + half));
          const int j = static_cast<int>(std::floor(y / 0.25 - grid.Origin().y + half));
          ASSERT_GE(grid(i, j), static_cast<int>(std::trunc(z / 0.01)) - 1) << i << " " << j;
          for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) touched[static_cast<size_t>(i + di) * grid.Columns() + j + dj] = 1;
        }
      }
    for (int i = 0; i < grid.Rows(); ++i)
      for (int j = 0; j < grid.Columns(); ++j)
        if (!touched[static_cast<size_t>(i) * grid.Columns() + j]) {
          ASSERT_EQ(grid(i, j), kMinusInf) << i << " " << j;
        }
  }
}

// A mesh kept relative to another corner scans into the same cells when the shift names it.
TEST(TriangleScanTest, ShiftMovesTheMeshIntoTheGrid) {
  const P3 shift(3.0, -2.0, 0.5);
  const CALSimpleTriangulation plain = SphereOnPlane({0, 0, 0});
  const CALSimpleTriangulation moved = SphereOnPlane(shift);
  CALGrid<int> a = EmptyGrid(), b = EmptyGrid();
  CALScanInsideTriangle2Grid(true, a).ScanTriangulation(plain);
  CALScanInsideTriangle2Grid(true, CALVec3d<float>(shift), b).ScanTriangulation(moved);
  CALScanTriangleEdges2Grid(true, a).ScanTriangulation(plain);
  CALScanTriangleEdges2Grid(true, CALVec3d<float>(shift), b).ScanTriangulation(moved);
  // The moved corners are rounded to float: a few cells on edges and borders may differ.
  int differ = 0;
  for (int i = 0; i < a.Rows(); ++i)
    for (int j = 0; j < a.Columns(); ++j) differ += std::abs(static_cast<long long>(a(i, j)) - b(i, j)) > 1;
  EXPECT_LT(differ, 20);
}

CALMatrix<int> RandomHeights(int rows, int cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> h(-1000, 1000);
  CALMatrix<int> m(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m(i, j) = (i * 31 + j * 17) % 23 == 0 ? kMinusInf : h(rng);
  return m;
}

TEST(GridResamplingTest, IdentityCopiesAndScalesPickTheNearestCell) {
  const CALMatrix<int> source = RandomHeights(37, 41, 1);
  CALMatrix<int> copy;
  CALGrid2Grid<int>(source, -5).CalcGrid(CALTransformation<2>(), {37, 41}, copy);
  ASSERT_EQ(copy.Rows(), 37);
  for (int i = 0; i < 37; ++i)
    for (int j = 0; j < 41; ++j) ASSERT_EQ(copy(i, j), source(i, j));

  // Target cells twice as large, the target starting one source cell further on: target (i, j)
  // is source (2i + 1, 2j + 1); beyond the source the outside value.
  CALGrid<int> target(25, 25, {7, 7}, 2.0f, 0.01f);
  using CScale = CALTransformation<2>::CUniScaleWithTrans;
  CALGrid2Grid<int>(source, -5).CalcGrid(CALTransformation<2>(new CScale(2.0, {1.0, 1.0})), {25, 25}, target);
  EXPECT_EQ(target.Origin(), CALVec2d<int>(7, 7));
  EXPECT_EQ(target.CellSize(), 2.0f);
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j < 25; ++j)
      ASSERT_EQ(target(i, j), 2 * i + 1 < 37 && 2 * j + 1 < 41 ? source(2 * i + 1, 2 * j + 1) : -5);
  // Halfway between two cells the later one is taken.
  CALMatrix<int> half;
  CALGrid2Grid<int>(source, -5).CalcGrid(CALTransformation<2>(new CScale(1.0, {0.5, -0.5})), {2, 2}, half);
  EXPECT_EQ(half(0, 0), source(1, 0));
  EXPECT_EQ(half(1, 1), source(2, 1));
}

// The set share of each target cell's box, cell by cell, from the source bits.
bool Covered(const CALBoolMat& source, double x0, double y0, double x1, double y1, double threshold) {
  double covered = 0;
  for (int k = 0; k < source.Rows(); ++k)
    for (int l = 0; l < source.Columns(); ++l) {
      const double wx = std::max(0.0, std::min(x1, k + 1.0) - std::max(x0, double(k)));
      const double wy = std::max(0.0, std::min(y1, l + 1.0) - std::max(y0, double(l)));
      if (source.Get(k, l)) covered += wx * wy;
    }
  return covered > threshold * (x1 - x0) * (y1 - y0);
}

// The boolean grid's resampling to another cell size: a new grid with the same counts and origin
// whose cell (i, j) maps to old indices by scale f = new / old and translation origin * (f - 1).
TEST(GridResamplingTest, BoolGridToAnotherCellSizeKeepsCountsAndOrigin) {
  std::mt19937 rng(4);
  CALBoolGrid old(30, 34, false, {3, -2}, 1.0f);
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 34; ++j) old.Set(i, j, (i / 3 + j / 4) % 3 != 0 && rng() % 7 != 0);

  CALBoolGrid same(30, 34, true, {3, -2}, 1.0f);
  CALBoolGrid2Grid(old, false).CalcGrid(CALTransformation<2>(), {30, 34}, 0.5f, same);
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 34; ++j) ASSERT_EQ(same.Get(i, j), old.Get(i, j));

  for (const double cell : {2.0, 3.0, 0.5, 1.5}) {
    const double f = cell / old.Unit();
    CALBoolGrid fresh(old.Rows(), old.Columns(), false, old.Origin(), static_cast<float>(cell));
    using CScale = CALTransformation<2>::CUniScaleWithTrans;
    const CALTransformation<2> toOld(new CScale(f, {old.Origin().x * f - old.Origin().x, old.Origin().y * f - old.Origin().y}));
    CALBoolGrid2Grid(old, false).CalcGrid(toOld, {old.Rows(), old.Columns()}, 0.5f, fresh);
    EXPECT_EQ(fresh.Rows(), 30);
    EXPECT_EQ(fresh.Columns(), 34);
    EXPECT_EQ(fresh.Origin(), CALVec2d<int>(3, -2));
    EXPECT_EQ(fresh.Unit(), static_cast<float>(cell));
    int set = 0;
    for (int i = 0; i < 30; ++i)
      for (int j = 0; j < 34; ++j) {
        const CALVec2d<double> a = toOld(CALVec2d<double>(i, j)), b = toOld(CALVec2d<double>(i + 1, j + 1));
        ASSERT_EQ(fresh.Get(i, j), Covered(old, a.x, a.y, b.x, b.y, 0.5)) << cell << ": " << i << " " << j;
        set += fresh.Get(i, j);
      }
    EXPECT_GT(set, 0) << cell;
  }
}

TEST(GridCalcSizeTest, CellCountsStayWithinTheBounds) {
  CALGridCalcSize sizer;
  sizer.CalcUnitXY({1000, 1000}, 0.1, 0, 0);
  EXPECT_TRUE(sizer.AboveMaximum());
  EXPECT_NEAR(sizer.UnitXY(), 0.50005, 1e-5);
  EXPECT_EQ(sizer.Nx(), 2000);
  EXPECT_EQ(sizer.Ny(), 2000);

  sizer.CalcUnitXY({100, 100}, 1.0, 0, 0);
  EXPECT_TRUE(sizer.BelowMinimum());
  EXPECT_FALSE(sizer.AboveMaximum());
  EXPECT_NEAR(sizer.UnitXY(), 0.3194, 1e-4);
  EXPECT_EQ(sizer.Nx(), 314);

  // Within 5 % above the maximum the unit stays.
  sizer.CalcUnitXY({2040, 2040}, 1.0, 0, 4000000);  // 2041^2 = 4 165 681 cells
  EXPECT_FALSE(sizer.AboveMaximum());
  EXPECT_EQ(sizer.UnitXY(), 1.0);

  // The stock's call: 0.25 within 100 000 and 8 000 000 cells, into a grid description.
  CALGridDummy grid;
  grid.SetOrigin({5, 6});
  grid.SetZUnit(0.001f);
  sizer.CalcUnitXY({300, 200}, 0.25f, 100000, 8000000, grid);
  EXPECT_EQ(grid.Rows(), 1201);
  EXPECT_EQ(grid.Columns(), 801);
  EXPECT_EQ(grid.CellSize(), 0.25f);
  EXPECT_EQ(grid.Origin(), CALVec2d<int>(5, 6));
  EXPECT_EQ(grid.ZUnit(), 0.001f);
  sizer.CalcUnitXY({1000, 1000}, 0.25f, 100000, 8000000, grid);
  EXPECT_LE(static_cast<double>(grid.Rows()) * grid.Columns(), 8000000 * 1.05);
  EXPECT_GE(static_cast<double>(grid.Rows()) * grid.Columns(), 8000000 * 0.95);
}

// Closed and consistently oriented: every directed edge once, and its reverse once; and the
// volume is positive (normals out).
void ExpectClosed(const CALSimpleTriangulation& mesh) {
  std::map<std::pair<int, int>, int> edges;
  double volume = 0;
  for (int t = 0; t < mesh.NumOfTriangles(); ++t) {
    const auto& tri = mesh.Triangle(t);
    for (int k = 0; k < 3; ++k) ++edges[{tri.v[k], tri.v[(k + 1) % 3]}];
    CALVec3d<float> a, b, c;
    mesh.Corners(t, a, b, c);
    volume += P3(a).Dot(P3(b).Cross(P3(c))) / 6;
  }
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1) << edge.first << " -> " << edge.second;
    const auto back = edges.find({edge.second, edge.first});
    ASSERT_TRUE(back != edges.end()) << edge.first << " -> " << edge.second << " has no partner";
  }
  EXPECT_GT(volume, 0);
}

// Every node of a square with four heights lies within the tolerance of the top surface above it.
void ExpectTopWithin(const CALGrid<int>& grid, const CALSimpleTriangulation& mesh, double tolerance) {
  const auto has = [&](int i, int j) {
    return i >= 0 && j >= 0 && i < grid.Rows() && j < grid.Columns() && grid(i, j) > static_cast<int>(0x80000002) &&
           grid(i, j) != INT_MAX;
  };
  std::vector<char> seen(static_cast<size_t>(grid.Rows()) * grid.Columns(), 0);
  const double c = grid.CellSize();
  for (int t = 0; t < mesh.NumOfTriangles(); ++t) {
    CALVec3d<float> a, b, d;
    mesh.Corners(t, a, b, d);
    // Walls stand upright and the floor faces down.
    const double up = (double(b.x) - a.x) * (double(d.y) - a.y) - (double(d.x) - a.x) * (double(b.y) - a.y);
    if (up <= 1e-9) continue;
    for (int i = 0; i < grid.Rows(); ++i)
      for (int j = 0; j < grid.Columns(); ++j) {
        double z;
        const double x = (grid.Origin().x + i) * c, y = (grid.Origin().y + j) * c;
        if (Locate(P3(a), P3(b), P3(d), x, y, &z) == EWhere::eOutside) continue;
        ASSERT_TRUE(has(i, j)) << i << " " << j;
        ASSERT_NEAR(z, grid(i, j) * grid.ZUnit(), tolerance + 1e-4) << i << " " << j;
        seen[static_cast<size_t>(i) * grid.Columns() + j] = 1;
      }
  }
  for (int i = 0; i + 1 < grid.Rows(); ++i)
    for (int j = 0; j + 1 < grid.Columns(); ++j)
      if (has(i, j) && has(i + 1, j) && has(i, j + 1) && has(i + 1, j + 1)) {
        for (const auto& [ni, nj] : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}})
          ASSERT_TRUE(seen[static_cast<size_t>(ni) * grid.Columns() + nj]) << ni << " " << nj;
      }
}

TEST(GridTriangulationTest, RandomHeightsGiveAClosedSolid) {
  CALGrid<int> grid(23, 31, {-5, 2}, 0.5f, 0.01f);
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> h(-300, 300);
  for (int i = 0; i < 23; ++i)
    for (int j = 0; j < 31; ++j) grid(i, j) = h(rng);
  CALSimpleTriangulation mesh;
  ASSERT_TRUE(CALgtGridTriangulation1(grid, 0).CreateTriangulation(0.01, mesh));
  ExpectClosed(mesh);
  ExpectTopWithin(grid, mesh, 0.01);
}

// Holes, a lone diagonal pair of squares and a tilted plane that merges into large blocks.
TEST(GridTriangulationTest, HolesPinchesAndMergedBlocks) {
  CALGrid<int> grid(40, 37, {0, 0}, 0.25f, 0.01f);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 37; ++j) grid(i, j) = 200 + 3 * i - 2 * j + (i > 30 ? (i * j) % 5 : 0);
  for (int i = 10; i < 14; ++i)
    for (int j = 5; j < 9; ++j) grid(i, j) = kMinusInf;
  grid(20, 20) = INT_MAX;
  // Squares (25, 25) and (26, 26) touch at node (26, 26) only.
  for (int i = 24; i <= 28; ++i)
    for (int j = 24; j <= 28; ++j) grid(i, j) = kMinusInf;
  for (const auto& [i, j] : {std::pair{25, 25}, std::pair{26, 25}, std::pair{25, 26}, std::pair{26, 26},
                            std::pair{27, 26}, std::pair{26, 27}, std::pair{27, 27}})
    grid(i, j) = 250;
  CALSimpleTriangulation mesh;
  mesh.AddVertex({0, 0, 0});  // appended after what is there
  ASSERT_TRUE(CALgtGridTriangulation1(grid, 100).CreateTriangulation(0.01, mesh));
  CALSimpleTriangulation solid;
  for (int v = 1; v < mesh.NumOfVertices(); ++v) solid.AddVertex(mesh.Vertex(v));
  for (int t = 0; t < mesh.NumOfTriangles(); ++t) {
    const auto& tri = mesh.Triangle(t);
    ASSERT_GE(std::min({tri.v[0], tri.v[1], tri.v[2]}), 1);
    solid.AddTriangle(tri.v[0] - 1, tri.v[1] - 1, tri.v[2] - 1);
  }
  ExpectClosed(solid);
  ExpectTopWithin(grid, solid, 0.01);
  // The tilted plane merges: far fewer top triangles than squares.
  int top = 0;
  for (int t = 0; t < solid.NumOfTriangles(); ++t) top += solid.Normal(t).z > 0.5f;
  EXPECT_LT(top, 39 * 36);
  // The floor is at 1 (100 units), below every height; a floor above the lowest height drops to it.
  EXPECT_FLOAT_EQ(solid.CalcBoundingBox().mMin.z, 1.0f);
  CALSimpleTriangulation high;
  ASSERT_TRUE(CALgtGridTriangulation1(grid, 150).CreateTriangulation(0.01, high));
  EXPECT_FLOAT_EQ(high.CalcBoundingBox().mMin.z, 1.28f);

  // Nothing to triangulate: false and nothing added.
  CALGrid<int> none(5, 5, {0, 0}, 1.0f, 0.01f);
  none.Fill(kMinusInf);
  CALSimpleTriangulation empty;
  EXPECT_FALSE(CALgtGridTriangulation1(none, 0).CreateTriangulation(0.01, empty));
  EXPECT_EQ(empty.NumOfVertices(), 0);
}

}  // namespace
