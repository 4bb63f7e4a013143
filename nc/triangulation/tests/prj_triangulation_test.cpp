#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "nc/triangulation/projection/prj_triangulation.h"

namespace {

using P3 = CALVec3d<double>;
using CVertex = CALVertManager::CVertex;

// Adds a triangle by corner positions through the triangulation's vertex manager.
CALTriangle* Add(CALPrjTriangulation& trg, const P3& a, const P3& b, const P3& c) {
  CALVertManager* v = trg.GetVertManager();
  return trg.AddTriangle(v->AddVertex(a), v->AddVertex(b), v->AddVertex(c));
}

// A fan of n triangles around the origin at height z, the last one closing it when closed.
void Fan(CALPrjTriangulation& trg, int n, bool closed, double z = 0) {
  trg.GetVertManager()->SetSortBox(CALBox2d<double>(-2, -2, 2, 2), 1e-9);
  trg.AddFaceInfo(1, 0);
  const int count = closed ? n : n - 1;
  for (int k = 0; k < count; ++k) {
    const double a0 = 2 * std::numbers::pi * k / n;
    const double a1 = 2 * std::numbers::pi * ((k + 1) % n) / n;
    Add(trg, {0, 0, z}, {std::cos(a0), std::sin(a0), z}, {std::cos(a1), std::sin(a1), z});
  }
  trg.FinishInput();
}

TEST(PrjTriangulation, FreshAndFinished) {
  CALPrjTriangulation trg;
  EXPECT_EQ(trg.SpecialTrigsNum(), 0);
  EXPECT_EQ(trg.NumUsedVertices(), 0);
  EXPECT_EQ(trg.GetSrfTypeTable(), nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(trg.IsTriangleMarkedAsInTPR(i));
    EXPECT_FALSE(trg.IsTriangleMarkedAsOutOfTPR(i));
  }
  trg.GetVertManager()->SetSortBox(CALBox2d<double>(0, 0, 1, 1), 1e-9);
  trg.AddFaceInfo(7, 12);
  Add(trg, {0, 0, 0}, {1, 0, 0}, {1, 1, 1});
  Add(trg, {0, 0, 0}, {1, 1, 1}, {0, 1, 0});
  trg.FinishInput();
  EXPECT_EQ(trg.GetTriangle(0).mMark, 0);
  EXPECT_EQ(trg.GetTriangle(1).mMark, 1);
  EXPECT_EQ(trg.NumUsedVertices(), 4);
  EXPECT_EQ(trg.GetBox(), CALBox2d<double>(0, 0, 1, 1));
  EXPECT_EQ(trg.GetBox3d(), CALBox3d<double>(0, 0, 0, 1, 1, 1));
  EXPECT_TRUE(trg.IsBox3dValid());
  // The used flags are cleared again.
  for (const CALTriangle* t : trg.GetTriangles())
    for (const CVertex* v : t->mVertex) EXPECT_EQ(v->mFlags & CVertex::kUsed, 0);
  // Five edges, the shared one once, from triangle 0 (its edge 0 runs (1,1,1) -> (0,0,0); in
  // triangle 1 it is edge 1).
  std::vector<int32_t> edges;
  for (auto e = trg.BeginEdges(); e != trg.EndEdges(); ++e) edges.push_back((*e).Value());
  EXPECT_EQ(edges, (std::vector<int32_t>{1, 5, 9, 16 + 1, 16 + 9}));
  EXPECT_EQ((*trg.EndEdges()).Value(), 2 * 16 + 1);
  EXPECT_EQ(trg.NeighborId(0, 0), 1);
  EXPECT_EQ(trg.NeighborId(1, 1), 0);
  EXPECT_EQ(trg.NeighborId(0, 1), -1);
  const CALTrgElemEx ex = trg.ExpandElement(CALTrgElem(1, 2, CALTrgElem::eVertex));
  EXPECT_EQ(ex.mElem.Value(), 16 + 8 + 2);
  EXPECT_EQ(ex.mTriangle, trg.GetPTriangle(1));
  EXPECT_EQ(ex.mSrfType, 12);
  EXPECT_EQ(ex.mSrfID, 7);
  // Each vertex once, by its first use.
  const CALPrjTriangulation::CSetVertices set(trg);
  std::vector<int32_t> vertices;
  const auto end = set.End();
  for (auto v = set.Begin(); v != end; ++v) vertices.push_back((*v).Value());
  EXPECT_EQ(set.Size(), 4);
  EXPECT_EQ(vertices, (std::vector<int32_t>{2, 6, 10, 16 + 8 + 2}));
}

TEST(PrjTriangulation, TprMarks) {
  CALPrjTriangulation trg;
  trg.SetBlockMarks(1, 3, 4, 6);
  EXPECT_EQ(trg.SpecialTrigsNum(), 4);
  const bool in[] = {true, true, false, false, true, false, false, false, false};
  const bool out[] = {false, false, true, true, false, true, true, false, false};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(trg.IsTriangleMarkedAsInTPR(i), in[i]) << i;
    EXPECT_EQ(trg.IsTriangleMarkedAsOutOfTPR(i), out[i]) << i;
  }
}

TEST(PrjTriangulation, VertexNeighboursInFanOrder) {
  CALPrjTriangulation closed;
  Fan(closed, 6, true);
  std::vector<P3> around;
  closed.GetVertexNeighbors(CALTrgElem(0, 0, CALTrgElem::eVertex), around);
  ASSERT_EQ(around.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(around[k].x, std::cos(2 * std::numbers::pi * k / 6), 1e-12);
    EXPECT_NEAR(around[k].y, std::sin(2 * std::numbers::pi * k / 6), 1e-12);
  }
  // An open fan of three triangles, asked from the middle one: its two corners, then beyond
  // corner 2, then beyond corner 1; appended to what the list held.
  CALPrjTriangulation open;
  Fan(open, 4, false);
  std::vector<P3> border = {P3(9, 9, 9)};
  open.GetVertexNeighbors(CALTrgElem(1, 0, CALTrgElem::eVertex), border);
  ASSERT_EQ(border.size(), 5u);
  const P3 expected[] = {{9, 9, 9}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(border[k].x, expected[k].x, 1e-12);
    EXPECT_NEAR(border[k].y, expected[k].y, 1e-12);
  }
  // A corner of the fan's rim: its triangle's corners, then the fan side.
  std::vector<P3> rim;
  open.GetVertexNeighbors(CALTrgElem(0, 2, CALTrgElem::eVertex), rim);
  EXPECT_EQ(rim.size(), 3u);
}

TEST(PrjTriangulation, ShiftByZMovesEachVertexOnce) {
  CALPrjTriangulation trg;
  Fan(trg, 6, true, 1.0);
  trg.AddFaceInfo(2, 1);
  Add(trg, {5, 5, 1}, {6, 5, 1}, {5, 6, 1});
  trg.ShiftByZ(-9999, 0.5);
  for (const CALTriangle* t : trg.GetTriangles())
    for (const CVertex* v : t->mVertex) {
      EXPECT_EQ(v->mPos.z, 1.5);
      EXPECT_EQ(v->mFlags & CVertex::kUsed, 0);
    }
  trg.ShiftByZ(-9990, 1.0);
  EXPECT_EQ(trg.GetTriangle(6).Pos(0).z, 2.5);
  EXPECT_EQ(trg.GetTriangle(0).Pos(0).z, 1.5);
}

TEST(PrjTriangulation, FastGridByTypeAndPointQuery) {
  CALPrjTriangulation trg;
  trg.GetVertManager()->SetSortBox(CALBox2d<double>(0, 0, 10, 10), 1e-9);
  trg.AddFaceInfo(1, 0);
  Add(trg, {0, 0, 0}, {1, 0, 0}, {0, 1, 0.5});
  trg.AddFaceInfo(2, 1);
  Add(trg, {5, 5, 2}, {6, 5, 2}, {5, 6, 2});
  trg.FinishInput();
  CALSrfTypeTable table;
  table.AddSurfaceType(0, 0.3f, true);
  table.AddSurfaceType(1, -2.0f, true);
  trg.BuildFastGridByType(&table, 0.1, false, -1, -1);
  EXPECT_EQ(trg.GetSrfTypeTable(), &table);
  // The grid box: both triangles, the first grown by its offset, the second (negative) not.
  EXPECT_NEAR(trg.GetFastGrid().GridBase().mBox.mMin.x, -0.3 - 0.1, 1e-6);
  EXPECT_NEAR(trg.GetFastGrid().GridBase().mBox.mMax.x, 6 + 0.1, 1e-12);
  // Just outside the hypotenuse (x + y = 1) within the tolerance, at a height within it.
  EXPECT_TRUE(trg.IsPointInTreeTriangles({0.5 + 0.005, 0.5 + 0.005}, 0.01, 0.5 + 0.009));
  EXPECT_FALSE(trg.IsPointInTreeTriangles({0.5 + 0.005, 0.5 + 0.005}, 0.01, 0.5 + 0.011));
  EXPECT_FALSE(trg.IsPointInTreeTriangles({0.52, 0.52}, 0.01, 0.2));
  EXPECT_TRUE(trg.IsPointInTreeTriangles({5.2, 5.2}, 0.01, 2.0));
  // Check types excluded: the second triangle is no longer in the grid.
  trg.BuildFastGridByType(nullptr, 0.1, false, -9990, -1);
  EXPECT_EQ(trg.GetSrfTypeTable(), nullptr);
  EXPECT_FALSE(trg.IsPointInTreeTriangles({5.2, 5.2}, 0.01, 2.0));
  EXPECT_TRUE(trg.IsPointInTreeTriangles({0.2, 0.2}, 0.01, 0.1));
  // Special triangles only, none special: an empty grid.
  trg.BuildFastGridByType(nullptr, 0.1, true, -1, -1);
  EXPECT_FALSE(trg.IsPointInTreeTriangles({0.2, 0.2}, 0.01, 0.1));
  trg.SetBlockMarks(-1, 0, 0, 0);
  trg.BuildFastGridByType(nullptr, 0.1, true, -1, 0);
  EXPECT_TRUE(trg.IsPointInTreeTriangles({0.2, 0.2}, 0.01, 0.1));
}

TEST(PrjTriangulation, SwapExchangesContents) {
  CALPrjTriangulation a;
  CALPrjTriangulation b;
  Fan(a, 6, true);
  CALVertManager* managerA = a.GetVertManager();
  CALSrfTypeTable table;
  b.SetSrfTypeTable(&table);
  a.Swap(b);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetCurFaceInfo(), nullptr);
  EXPECT_EQ(a.NumUsedVertices(), 0);
  EXPECT_EQ(b.NumberOfTriangles(), 6);
  EXPECT_EQ(b.NumUsedVertices(), 7);
  EXPECT_EQ(b.GetVertManager(), managerA);
  EXPECT_EQ(b.GetCurFaceInfo(), &b.GetFaceInfos().Back());
  EXPECT_EQ(b.GetSrfTypeTable(), &table);
  EXPECT_EQ(b.GetBox().mMax.x, 1.0);
  EXPECT_NEAR(b.GetBox().mMin.x, -1.0, 1e-12);
}

// The point query from eight threads at once on one triangulation gives the answers of one thread.
TEST(PrjPointQueryThreads, EightThreadsOnOneTriangulation) {
  CALPrjTriangulation trg;
  trg.GetVertManager()->SetSortBox(CALBox2d<double>(0, 0, 20, 20), 1e-9);
  trg.AddFaceInfo(1, 0);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      if ((i * 7 + j * 3) % 5 == 0) continue;  // holes
      const double z = 0.1 * ((i + j) % 4);
      Add(trg, {double(i), double(j), z}, {i + 1.0, double(j), z}, {i + 1.0, j + 1.0, z});
      Add(trg, {double(i), double(j), z}, {i + 1.0, j + 1.0, z}, {double(i), j + 1.0, z});
    }
  trg.FinishInput();
  trg.BuildFastGridByType(nullptr, 0.5, false, -1, -1);
  std::vector<std::pair<CALVec2d<double>, double>> queries;
  for (int k = 0; k < 4000; ++k) queries.push_back({{(k * 37 % 2000) / 100.0, (k * 91 % 2000) / 100.0}, 0.1 * (k % 4)});
  std::vector<char> expected;
  for (const auto& [p, z] : queries) expected.push_back(trg.IsPointInTreeTriangles(p, 0.01, z));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (size_t k = t; k < queries.size() * 2; k += 3) {
        const size_t q = k % queries.size();
        if (trg.IsPointInTreeTriangles(queries[q].first, 0.01, queries[q].second) != bool(expected[q])) ++mismatches;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  int trues = 0;
  for (char e : expected) trues += e;
  EXPECT_GT(trues, 100);
  EXPECT_LT(trues, 3900);
}

}  // namespace
