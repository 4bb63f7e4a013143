#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "nc/triangulation/mesh/triangulation_topology.h"
#include "nc/triangulation/tests/mesh_fixture.h"

namespace {

using meshtest::CMesh;
using P3 = CALVec3d<double>;
using CCorners = std::vector<P3>;

CCorners Corners(const CALTriangle& t) { return {t.Pos(0), t.Pos(1), t.Pos(2)}; }

std::vector<CCorners> AllCorners(const CALTriangulation& trg) {
  std::vector<CCorners> all;
  for (const CALTriangle* t : trg.GetTriangles()) all.push_back(Corners(*t));
  return all;
}

double SignedArea(const CALTriangle& t) { return t.Cross().z / 2; }

TEST(Topology, SetNeighboursPairsOppositeEdgesOnly) {
  CMesh m;
  m.SortOver(CALBox2d<double>(0, 0, 2, 2));
  CALTriangle* a = m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  a->mNeighbour[0] = a;  // stale links are cleared
  EXPECT_EQ(m.trg.SetNeighbours(), 0);
  EXPECT_EQ(a->mNeighbour[0], nullptr);
  // The same edge (0,0)-(1,0) in the same direction: not linked.
  m.Add({0, 0, 0}, {1, 0, 0}, {0, -1, 0});
  EXPECT_EQ(m.trg.SetNeighbours(), 0);
  // The edge (1,0)-(0,1) in the opposite direction: linked across edge 2 of a and edge 1 of b.
  CALTriangle* b = m.Add({0, 1, 0}, {1, 0, 0}, {1, 1, 0});
  EXPECT_EQ(m.trg.SetNeighbours(), 1);
  EXPECT_EQ(a->mNeighbour[2], b);
  EXPECT_EQ(b->mNeighbour[1], a);
  // A closed tetrahedron: six pairs, three neighbours each.
  CMesh t;
  t.SortOver(CALBox2d<double>(0, 0, 1, 1));
  const P3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1);
  t.Add(p0, p2, p1);
  t.Add(p0, p1, p3);
  t.Add(p1, p2, p3);
  t.Add(p2, p0, p3);
  EXPECT_EQ(t.trg.SetNeighbours(), 6);
  for (const CALTriangle* tri : t.trg.GetTriangles())
    for (const CALTriangle* n : tri->mNeighbour) EXPECT_NE(n, nullptr);
}

TEST(Topology, RemoveTJunctionsOfTwoSquares) {
  CMesh m;
  m.SortOver(CALBox2d<double>(0, 0, 2, 1));
  m.trg.AddFaceInfo(1, 0);
  m.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  m.Add({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  m.Add({1, 0, 0}, {2, 0, 0}, {1, 0.5, 0});
  m.Add({2, 0, 0}, {2, 1, 0}, {1, 0.5, 0});
  m.Add({2, 1, 0}, {1, 1, 0}, {1, 0.5, 0});
  m.trg.SetNeighbours();
  m.trg.CalcBox();
  m.trg.RemoveTJunctions(1e-8, 0.1);
  // Every triangle is a boundary triangle here: the list keeps their order, the split triangle
  // replaced by its fan.
  const std::vector<CCorners> expected = {
      {{1, 0, 0}, {1, 0.5, 0}, {0, 0, 0}},
      {{1, 0.5, 0}, {1, 1, 0}, {0, 0, 0}},
      {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
      {{1, 0, 0}, {2, 0, 0}, {1, 0.5, 0}},
      {{2, 0, 0}, {2, 1, 0}, {1, 0.5, 0}},
      {{2, 1, 0}, {1, 1, 0}, {1, 0.5, 0}},
  };
  EXPECT_EQ(AllCorners(m.trg), expected);
  // Every edge inside the rectangle has a neighbour on both sides.
  for (const CALTriangle* t : m.trg.GetTriangles()) {
    for (int k = 0; k < 3; ++k) {
      const P3& a = t->Pos((k + 2) % 3);
      const P3& b = t->Pos(k);
      const bool border = (a.y == 0 && b.y == 0) || (a.y == 1 && b.y == 1) || (a.x == 0 && b.x == 0) ||
                          (a.x == 2 && b.x == 2);
      EXPECT_EQ(t->mNeighbour[k] != nullptr, !border);
    }
  }
  EXPECT_EQ(m.store.NumOfTriangles(), 6);
  for (const CALTriangle* t : m.trg.GetTriangles()) EXPECT_EQ(t->mFaceInfo, m.trg.GetCurFaceInfo());
  // A closed mesh passes unchanged (apart from the links, made again).
  CMesh closed;
  closed.SortOver(CALBox2d<double>(0, 0, 1, 1));
  closed.Add({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  closed.Add({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  closed.Add({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  closed.Add({0, 1, 0}, {0, 0, 0}, {0, 0, 1});
  closed.trg.SetNeighbours();
  closed.trg.CalcBox();
  const std::vector<CCorners> before = AllCorners(closed.trg);
  closed.trg.RemoveTJunctions(1e-8, 0.1);
  EXPECT_EQ(AllCorners(closed.trg), before);
}

TEST(Topology, RemoveTJunctionsRefansTwoSplitEdges) {
  CMesh m;
  m.SortOver(CALBox2d<double>(0, -1, 2, 2));
  m.Add({0, 0, 0}, {2, 0, 0}, {0, 2, 0});   // open on all three sides
  m.Add({0, 0, 0}, {1, -1, 0}, {1, 0, 0});  // below: a vertex at (1, 0)
  m.Add({1, 0, 0}, {1, -1, 0}, {2, 0, 0});
  m.Add({0, 2, 0}, {1, 1, 0}, {2, 2, 0});   // beyond the diagonal: a vertex at (1, 1)
  m.Add({1, 1, 0}, {2, 0, 0}, {2, 2, 0});
  m.trg.SetNeighbours();
  m.trg.CalcBox();
  m.trg.RemoveTJunctions(1e-8, 0.25);
  std::vector<CCorners> fan;
  for (const CALTriangle* t : m.trg.GetTriangles()) {
    EXPECT_GT(SignedArea(*t), 0) << "degenerate or turned triangle";
    const CCorners c = Corners(*t);
    if (std::all_of(c.begin(), c.end(), [](const P3& p) { return p.x >= 0 && p.y >= 0 && p.x + p.y <= 2; }))
      fan.push_back(c);
  }
  const std::vector<CCorners> expected = {
      {{1, 1, 0}, {0, 2, 0}, {0, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
      {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}},
  };
  EXPECT_EQ(fan, expected);
  EXPECT_EQ(m.trg.NumberOfTriangles(), 7);
}

TEST(Topology, RemoveTJunctionsLeavesVerticesBeyondTheEdge) {
  // A boundary vertex within the tolerance of the edge's line but beyond its end, and one beside
  // the edge farther than the tolerance: neither splits it.
  CMesh m;
  m.SortOver(CALBox2d<double>(-1, -1, 4, 2));
  m.Add({0, 0, 0}, {2, 0, 0}, {1, 1, 0});
  m.Add({2.5, 1e-9, 0}, {2.5, -1, 0}, {3.5, 0, 0});
  m.Add({1, -1e-3, 0}, {1, -1, 0}, {1.5, -1e-3, 0});
  m.trg.SetNeighbours();
  m.trg.CalcBox();
  const std::vector<CCorners> before = AllCorners(m.trg);
  m.trg.RemoveTJunctions(1e-6, 0.25);
  std::vector<CCorners> after = AllCorners(m.trg);
  EXPECT_EQ(after, before);
}

// Counts the skirt triangles of a mesh (added to the mesh itself) and checks that every new corner
// lies at the bottom height.
int SkirtTriangles(CMesh& m, double width, double bottom) {
  const int before = m.trg.NumberOfTriangles();
  std::set<const CALVertManager::CVertex*> old;
  for (const CALTriangle* t : m.trg.GetTriangles())
    for (const CALVertManager::CVertex* v : t->mVertex) old.insert(v);
  m.trg.AddSkirts(width, bottom, &m.trg);
  for (int i = before; i < m.trg.NumberOfTriangles(); ++i)
    for (const CALVertManager::CVertex* v : m.trg.GetTriangle(i).mVertex)
      if (!old.count(v)) {
        EXPECT_EQ(v->mPos.z, bottom);
      }
  return m.trg.NumberOfTriangles() - before;
}

TEST(Topology, SkirtsAtConvexConcaveAndStraightCorners) {
  // An L of three unit squares: five convex corners of 90 degrees (two triangles each), one
  // concave corner and two straight ones (none), eight edges (two triangles each).
  CMesh l;
  l.SortOver(CALBox2d<double>(-1, -1, 3, 3));
  const auto square = [&](double x, double y) {
    l.Add({x, y, 1}, {x + 1, y, 1}, {x + 1, y + 1, 1});
    l.Add({x, y, 1}, {x + 1, y + 1, 1}, {x, y + 1, 1});
  };
  square(0, 0);
  square(1, 0);
  square(0, 1);
  l.trg.SetNeighbours();
  EXPECT_EQ(SkirtTriangles(l, 0.1, 0), 8 * 2 + 5 * 2);
  // A regular octagon: its corners turn by 45 degrees, so the offset points of two edges lie
  // within the width of each other and one triangle fills each corner.
  CMesh octagon;
  octagon.SortOver(CALBox2d<double>(-2, -2, 2, 2));
  for (int k = 0; k < 8; ++k) {
    const double a0 = k * std::numbers::pi / 4;
    const double a1 = (k + 1) * std::numbers::pi / 4;
    octagon.Add({0, 0, 1}, {std::cos(a0), std::sin(a0), 1}, {std::cos(a1), std::sin(a1), 1});
  }
  octagon.trg.SetNeighbours();
  EXPECT_EQ(SkirtTriangles(octagon, 0.1, 0), 8 * 2 + 8 * 1);
  // Edges with an end at or below the bottom height + 0.001 get no skirt.
  CMesh low;
  low.SortOver(CALBox2d<double>(-1, -1, 2, 2));
  low.Add({0, 0, 1}, {1, 0, 1}, {0, 1, 0.001});
  low.trg.SetNeighbours();
  EXPECT_EQ(SkirtTriangles(low, 0.1, 0), 2 + 2);
}

TEST(Topology, NextOpenEdgeTurnsAroundTheVertex) {
  CMesh m;
  m.SortOver(CALBox2d<double>(-2, -2, 2, 2));
  // A half fan around the origin: three triangles, open on both outer sides.
  CALTriangle* first = m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  m.Add({0, 0, 0}, {0, 1, 0}, {-1, 0, 0});
  CALTriangle* last = m.Add({0, 0, 0}, {-1, 0, 0}, {0, -1, 0});
  m.trg.SetNeighbours();
  // Edge 0 of the last triangle runs (0,-1) -> (0,0) and ends at the origin; the next open edge
  // leaving the origin is (0,0) -> (1,0), edge 1 of the first.
  const CALTriangulationTopology::CEdge next = CALTriangulationTopology::NextOpenEdge(last, 0);
  EXPECT_EQ(next.mTriangle, first);
  EXPECT_EQ(next.mEdge, 1);
}

}  // namespace
