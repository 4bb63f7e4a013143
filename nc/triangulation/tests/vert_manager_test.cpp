#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "nc/triangulation/mesh/triangles_store.h"
#include "nc/triangulation/mesh/vert_manager.h"

namespace {

using P3 = CALVec3d<double>;
using CVertex = CALVertManager::CVertex;

TEST(VertManager, LargeBoxCellsAreEnlargedToTheCap) {
  CALVertManager m;
  m.SetBoxParam(CALBox2d<double>(0, 0, 100, 100), 1e-6);
  EXPECT_EQ(m.GetGrid().mNx, 2001);
  EXPECT_EQ(m.GetGrid().mNy, 2001);
  EXPECT_NEAR(m.GetGrid().mCellSize, 0.05001, 1e-15);
  // A small box keeps cells of 0.01 over the box grown by 0.01.
  m.SetBoxParam(CALBox2d<double>(0, 0, 1, 1), 1e-6);
  EXPECT_EQ(m.GetGrid().mCellSize, 0.01);
  EXPECT_EQ(m.GetGrid().mNx, 103);
  EXPECT_EQ(m.GetGrid().mNy, 103);
  // Boxes that are not finite, or far taller than wide, still give a bounded grid.
  m.SetBoxParam(CALBox2d<double>(0, 0, 0, 1e12), 1e-6);
  EXPECT_LE(double(m.GetGrid().mNx) * m.GetGrid().mNy, 4.1e6);
  m.SetBoxParam(CALBox2d<double>(0, 0, std::numeric_limits<double>::infinity(), 1), 1e-6);
  EXPECT_NE(m.AddVertex({1, 1, 1}), m.AddVertex({1, 1, 1}));
}

TEST(VertManager, MergesWithinTheToleranceBoxOnly) {
  const double tol = 1.0 / 1024;  // exact in binary, so that "exactly the tolerance" is exact
  struct SCase {
    P3 offset;
    bool merged;
  };
  const SCase cases[] = {
      {{0.5 * tol, 0.5 * tol, 0.5 * tol}, true},  {{-0.5 * tol, 0.5 * tol, -0.5 * tol}, true},
      {{tol, 0, 0}, false},                       {{0, tol, 0}, false},
      {{0, 0, tol}, false},                       {{0, 0, -tol}, false},
      {{0.99 * tol, -0.99 * tol, 0.99 * tol}, true},  // a box test, not a distance
  };
  for (const SCase& c : cases) {
    CALVertManager m;
    m.SetBoxParam(CALBox2d<double>(0, 0, 10, 10), tol);
    const P3 p(5.25, 5.5, 1);
    CVertex* v = m.AddVertex(p);
    CVertex* w = m.AddVertex(p + c.offset);
    EXPECT_EQ(v == w, c.merged) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    EXPECT_EQ(m.NumOfVertices(), c.merged ? 1 : 2);
  }
}

TEST(VertManager, MergesAcrossCellBordersWhileTheToleranceFitsTheCell) {
  CALVertManager m;
  m.SetBoxParam(CALBox2d<double>(0, 0, 1, 1), 0.009);
  // The cell border x = 0.49 (grid from -0.01 in steps of 0.01).
  CVertex* a = m.AddVertex({0.49 - 0.004, 0.3, 0});
  EXPECT_EQ(m.AddVertex({0.49 + 0.004, 0.3, 0}), a);
  CVertex* b = m.AddVertex({0.7, 0.49 + 0.004, 0});
  EXPECT_EQ(m.AddVertex({0.7, 0.49 - 0.004, 0}), b);
  // A tolerance of 2.5 cells: points two cells apart are within it but their cells are not
  // neighbours, so they stay apart.
  CALVertManager wide;
  wide.SetBoxParam(CALBox2d<double>(0, 0, 1, 1), 0.025);
  CVertex* c = wide.AddVertex({0.4895, 0.3, 0});
  EXPECT_NE(wide.AddVertex({0.5095, 0.3, 0}), c);
  EXPECT_EQ(wide.AddVertex({0.4995, 0.3, 0}), c);
}

TEST(VertManager, PointsOutsideTheBoxAndTypes) {
  CALVertManager m;
  m.SetBoxParam(CALBox2d<double>(0, 0, 1, 1), 1e-6);
  EXPECT_NE(m.AddVertex({5, 5, 0}), m.AddVertex({5, 5, 0}));
  // The bounds of the grid box count as inside.
  EXPECT_EQ(m.AddVertex({1.01, -0.01, 0}), m.AddVertex({1.01, -0.01, 0}));
  CVertex* t3 = m.AddVertexWithType({0.5, 0.5, 0}, 3);
  CVertex* t5 = m.AddVertexWithType({0.5, 0.5, 0}, 5);
  EXPECT_NE(t3, t5);
  EXPECT_EQ(t3->mType, 3);
  EXPECT_EQ(t5->mType, 5);
  EXPECT_EQ(m.AddVertexWithType({0.5, 0.5, 0}, 3), t3);
  EXPECT_EQ(m.AddVertex({0.2, 0.2, 0})->mType, 0);
  // Without a box every point is a vertex of its own, typed or not.
  CALVertManager unsorted;
  EXPECT_NE(unsorted.AddVertexWithType({1, 1, 1}, 2), unsorted.AddVertexWithType({1, 1, 1}, 2));
  EXPECT_EQ(unsorted.GetSortMode(), CALVertManager::eNoSort);
}

TEST(VertManager, TranslateUnsortsUntilSortBox) {
  CALVertManager m;
  m.SetBoxParam(CALBox2d<double>(0, 0, 10, 10), 1e-6);
  CVertex* v = m.AddVertex({1, 1, 1});
  v->AddUse();
  m.TranslateAll({1, 2, 3});
  EXPECT_EQ(v->mPos, P3(2, 3, 4));
  EXPECT_EQ(m.GetSortMode(), CALVertManager::eNoSort);
  CVertex* fresh = m.AddVertex({2, 3, 4});
  EXPECT_NE(fresh, v);
  // SetSortBox sorts the used vertex again and releases the unused one.
  m.SetSortBox(CALBox2d<double>(0, 0, 10, 10), 1e-6);
  EXPECT_EQ(m.NumOfVertices(), 1);
  EXPECT_EQ(m.AddVertex({2, 3, 4}), v);
}

TEST(VertManager, RemoveGarbageKeepsUsedVerticesInAndOutOfCells) {
  CALVertManager m;
  m.SetBoxParam(CALBox2d<double>(0, 0, 10, 10), 1e-6);
  std::vector<CVertex*> kept;
  for (int k = 0; k < 20; ++k) {
    CVertex* v = m.AddVertex({k % 2 ? 50.0 + k : 0.5 * k, 1, 0});  // odd ones lie outside the box
    if (k % 3 == 0) {
      v->AddUse();
      kept.push_back(v);
    }
  }
  EXPECT_EQ(m.NumOfVertices(), 20);
  m.RemoveGarbage();
  EXPECT_EQ(m.NumOfVertices(), static_cast<int>(kept.size()));
  std::set<CVertex*> live;
  m.ForEachVertex([&](CVertex& v) { live.insert(&v); });
  EXPECT_EQ(live, std::set<CVertex*>(kept.begin(), kept.end()));
  // The chains hold no released vertex: merging finds the kept ones and nothing else.
  EXPECT_EQ(m.AddVertex({0, 1, 0}), kept[0]);
  EXPECT_EQ(m.NumOfVertices(), static_cast<int>(kept.size()));
  m.Clear();
  EXPECT_EQ(m.NumOfVertices(), 0);
  EXPECT_NE(m.AddVertex({0, 1, 0}), m.AddVertex({0, 1, 0}));
}

TEST(VertManager, UseCountIsThirtyTwoBit) {
  CALVertManager m;
  CALTrianglesStore store;
  CVertex* hub = m.AddVertex({0, 0, 0});
  std::vector<CALTriangle*> fan;
  for (int k = 0; k < 40000; ++k)
    fan.push_back(store.NewTriangle(hub, m.AddVertex({1.0 * k, 1, 0}), m.AddVertex({1.0 * k, 2, 0})));
  EXPECT_EQ(hub->mUseCount, 40000);
  for (CALTriangle* t : fan) store.RemoveTriangle(t);
  EXPECT_EQ(hub->mUseCount, 0);
}

// The automatic garbage removal runs when the count has grown by a million; it must not release
// vertices that were handed out for a triangle still being made.
TEST(VertManager, AutomaticGarbageRemovalKeepsVerticesNotUsedYet) {
  CALVertManager m;
  CVertex* dropped = m.AddVertex({-1, -1, -1});
  dropped->AddUse();
  dropped->RemoveUse();
  CVertex* pending = nullptr;
  for (int k = 0; k < 1000000; ++k) pending = m.AddVertex({double(k), 0, 0});
  EXPECT_EQ(m.NumOfVertices(), 1000001);
  // The count passed the mark: garbage removal runs first and releases only the dropped vertex.
  m.AddVertex({7, 7, 7});
  EXPECT_EQ(m.NumOfVertices(), 1000001);
  EXPECT_EQ(pending->mPos, P3(999999, 0, 0));
  m.RemoveGarbage();
  EXPECT_EQ(m.NumOfVertices(), 0);
}

}  // namespace
