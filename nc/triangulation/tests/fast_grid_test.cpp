#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "nc/triangulation/tests/mesh_fixture.h"
#include "suitelibs/geomprim/polygon.h"

namespace {

using meshtest::CMesh;
using P3 = CALVec3d<double>;
using CResult = CALTriangulationFastGrid::CResult;

std::vector<CALTriangle*> Sorted(const CResult& result) {
  std::vector<CALTriangle*> v;
  for (CALTriangle* t : result) v.push_back(t);
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FastGrid, CellSizeAndCounts) {
  struct SCase {
    CALBox2d<double> box;
    double cell;
    double cellAfter;
    int nx;
    int ny;
  };
  const SCase cases[] = {
      {{0, 0, 2000, 2000}, 1.0, 2.002, 1001, 1001},
      {{0, 0, 100, 50}, 0.1, 0.1, 1002, 503},
  };
  for (const SCase& c : cases) {
    CALTriangulationFastGrid grid;
    grid.Init(c.box, c.cell);
    EXPECT_NEAR(grid.GridBase().mCellSize, c.cellAfter, 1e-12);
    EXPECT_EQ(grid.GridBase().mNx, c.nx);
    EXPECT_EQ(grid.GridBase().mNy, c.ny);
    EXPECT_EQ(grid.GridBase().mBox.mMin.x, c.box.mMin.x - c.cell);
  }
  // Before any Init, and after Free, queries find nothing.
  CALTriangulationFastGrid grid;
  EXPECT_TRUE(grid.GetTrianglesInBox(CALBox2d<double>(-1e9, -1e9, 1e9, 1e9)).IsEmpty());
}

// A triangle over nine cells, another one beside it, its neighbour, and one far away.
class FastGridQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    m.SortOver(CALBox2d<double>(0, 0, 10, 10));
    big = m.Add({1.1, 1.1, 0}, {3.9, 1.1, 0}, {1.1, 3.9, 0});  // cells 1 to 3 in x and y
    neighbour = m.Add({3.9, 1.1, 0}, {3.9, 3.9, 0}, {1.1, 3.9, 0});
    beside = m.Add({2.5, 2.5, 1}, {3.5, 2.5, 1}, {2.5, 3.5, 1});
    far = m.Add({8, 8, 0}, {9, 8, 0}, {8, 9, 0});
    m.trg.SetNeighbours();
    m.trg.SetBox(CALBox2d<double>(0, 0, 10, 10));
    m.trg.BuildFastGrid(1.0);
  }

  CMesh m;
  CALTriangle* big = nullptr;
  CALTriangle* neighbour = nullptr;
  CALTriangle* beside = nullptr;
  CALTriangle* far = nullptr;
};

TEST_F(FastGridQueries, EachTriangleOncePerQuery) {
  CALTriangulationFastGrid& grid = m.trg.GetFastGrid();
  // The grid starts one cell before the box: cells 2 to 4 hold the big triangle.
  int cells = 0;
  for (int i = 0; i < grid.GridBase().mNx; ++i)
    for (int j = 0; j < grid.GridBase().mNy; ++j)
      if (grid.CellCount(i, j) > 0 && i <= 4 && j <= 4) ++cells;
  EXPECT_EQ(cells, 9);
  std::vector<CALTriangle*> near = {big, neighbour, beside};
  std::sort(near.begin(), near.end());
  EXPECT_EQ(Sorted(grid.GetTrianglesInBox(CALBox2d<double>(0, 0, 5, 5))), near);
  EXPECT_EQ(grid.GetTrianglesInBox(CALBox2d<double>(-1e6, -1e6, 1e6, 1e6)).Count(), 4);
  // Left of and below the grid: nothing.
  EXPECT_TRUE(grid.GetTrianglesInBox(CALBox2d<double>(-50, 2, -20, 3)).IsEmpty());
  EXPECT_TRUE(grid.GetTrianglesInBox(CALBox2d<double>(2, -50, 3, -20)).IsEmpty());
  // The neighbour's box meets this small box too, but the neighbour touches none of its cells.
  const CResult& only = grid.GetTrianglesInBox(CALBox2d<double>(1.15, 1.15, 1.2, 1.2));
  ASSERT_EQ(only.Count(), 1);
  EXPECT_EQ(only[0], big);
  // Two queries give independent answers.
  const std::vector<CALTriangle*> first = Sorted(grid.GetTrianglesInBox(CALBox2d<double>(8.5, 8.5, 8.6, 8.6)));
  EXPECT_EQ(first, std::vector<CALTriangle*>{far});
  EXPECT_TRUE(grid.GetTrianglesInBox(CALBox2d<double>(6, 6, 7, 7)).IsEmpty());
}

TEST_F(FastGridQueries, AroundATriangleLeavesOutItselfAndItsNeighbours) {
  CALTriangulationFastGrid& grid = m.trg.GetFastGrid();
  const std::vector<CALTriangle*> around = Sorted(grid.GetTrianglesAroundTriangle(big, CALBox2d<double>(0, 0, 10, 10)));
  EXPECT_EQ(around, std::vector<CALTriangle*>{beside});
  EXPECT_TRUE(grid.GetTrianglesAroundTriangle(big, CALBox2d<double>(0, 0, 2, 2)).IsEmpty());
}

TEST_F(FastGridQueries, NearContoursAndAfterFree) {
  CALTriangulationFastGrid& grid = m.trg.GetFastGrid();
  CALPolygon<2, double> line;
  line.AddPoint(CALVec2d<double>(6.5, 6.5));
  line.AddPoint(CALVec2d<double>(6.6, 6.5));
  line.FinishInput(false);
  CALVector<CALPolygonInterface*> contours;
  contours.PushBack(&line);
  // Distance 0 still marks one ring of cells around the cells the edge touches: the cell of
  // (6.5, 6.5) is 7 (grid from -1); its ring reaches cell 8, where the far triangle begins.
  EXPECT_EQ(Sorted(grid.GetTrianglesNearContours(contours, 0.0)), std::vector<CALTriangle*>{far});
  EXPECT_TRUE(grid.GetTrianglesNearContours(contours, 0.0).Count() == 1);
  const std::vector<CALTriangle*> wide = Sorted(grid.GetTrianglesNearContours(contours, 3.0));
  EXPECT_EQ(wide.size(), 4u);
  grid.Free();
  EXPECT_TRUE(grid.GetTrianglesInBox(CALBox2d<double>(0, 0, 10, 10)).IsEmpty());
  grid.Init(CALBox2d<double>(0, 0, 10, 10), 1.0);
  EXPECT_TRUE(grid.GetTrianglesInBox(CALBox2d<double>(0, 0, 10, 10)).IsEmpty());
}

}  // namespace
