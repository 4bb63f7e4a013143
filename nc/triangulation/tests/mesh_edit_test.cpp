#include <gtest/gtest.h>

#include <vector>

#include "nc/triangulation/mesh/srf_type_match.h"
#include "nc/triangulation/tests/mesh_fixture.h"

namespace {

using meshtest::CMesh;
using P3 = CALVec3d<double>;

TEST(MeshEdit, RemoveIdenticalVerticesMergesWithinTypes) {
  struct SCase {
    int firstType;
    int secondType;
    int vertices;
  };
  for (const SCase& c : {SCase{3, 3, 4}, SCase{3, 5, 6}}) {
    CMesh m;  // unsorted: every corner is a vertex of its own
    m.trg.AddFaceInfo(1, c.firstType);
    CALTriangle* a = m.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    m.trg.AddFaceInfo(2, c.secondType);
    CALTriangle* b = m.Add({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_EQ(m.vertices.NumOfVertices(), 6);
    CALBox3d<double> box(0, 0, 0, 1, 1, 0);
    m.trg.RemoveIdenticalVertices(box, 1e-6);
    EXPECT_EQ(box, CALBox3d<double>(0, 0, 0, 1, 1, 0));
    EXPECT_EQ(m.vertices.NumOfVertices(), c.vertices);
    EXPECT_EQ(a->mVertex[0] == b->mVertex[0], c.firstType == c.secondType);
    EXPECT_EQ(a->mVertex[0]->mType, c.firstType);
    EXPECT_EQ(a->mVertex[0]->mUseCount, c.firstType == c.secondType ? 2 : 1);
    EXPECT_EQ(m.trg.NumberOfTriangles(), 2);
  }
  // A triangle whose first two corners lie within the tolerance collapses and is released.
  CMesh m;
  m.trg.AddFaceInfo(1, 0);
  m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  m.Add({2, 0, 0}, {2 + 1e-7, 0, 0}, {2, 1, 0});
  CALBox3d<double> box(0, 0, 0, 3, 1, 0);
  m.trg.RemoveIdenticalVertices(box, 1e-6);
  EXPECT_EQ(m.trg.NumberOfTriangles(), 1);
  EXPECT_EQ(m.store.NumOfTriangles(), 1);
  EXPECT_EQ(m.vertices.NumOfVertices(), 3);
}

TEST(MeshEdit, RemoveIdenticalTrianglesKeepsOnePerTypeWhateverTheOrientation) {
  struct SCase {
    int types[3];
    int left;
  };
  for (const SCase& c : {SCase{{0, 0, 0}, 1}, SCase{{0, 0, 4}, 2}}) {
    CMesh m;
    CALVertManager::CVertex* p[3] = {m.vertices.AddVertex({0, 0, 0}), m.vertices.AddVertex({1, 0, 0}),
                                     m.vertices.AddVertex({0, 1, 0})};
    const int order[3][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (int k = 0; k < 3; ++k) {
      m.trg.AddFaceInfo(k, c.types[k]);
      m.trg.AddTriangle(p[order[k][0]], p[order[k][1]], p[order[k][2]]);
    }
    m.trg.RemoveIdenticalTriangles();
    EXPECT_EQ(m.trg.NumberOfTriangles(), c.left);
    EXPECT_EQ(m.store.NumOfTriangles(), c.left);
    EXPECT_EQ(p[0]->mUseCount, c.left);
    if (c.left == 2) {
      EXPECT_NE(m.trg.SrfType(0), m.trg.SrfType(1));
    }
  }
}

TEST(MeshEdit, DeleteAllSurfacesOfType) {
  const int types[] = {0, 1, 3, 10, 11, 12, 13, 14, 15, 18};
  struct SCase {
    int selector;
    std::vector<int> after;
  };
  const SCase cases[] = {
      {NALSrfType::kAllTypes, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
      {12, {0, 1, 3, 10, 11, 9, 13, 14, 15, 18}},
      {NALSrfType::kPartTypes, {9, 1, 3, 9, 9, 9, 9, 9, 15, 9}},
      {NALSrfType::kCheckTypes, {0, 9, 3, 10, 11, 12, 13, 14, 9, 18}},
      {5, {0, 1, 3, 10, 11, 12, 13, 14, 15, 18}},
  };
  for (const SCase& c : cases) {
    CMesh m;
    for (int k = 0; k < 10; ++k) {
      m.trg.AddFaceInfo(k, types[k]);
      m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    }
    m.trg.DeleteAllSurfacesOfType(c.selector);
    std::vector<int> after;
    for (int k = 0; k < 10; ++k) after.push_back(m.trg.SrfType(k));
    EXPECT_EQ(after, c.after) << c.selector;
    EXPECT_EQ(m.trg.NumberOfTriangles(), 10);
  }
}

TEST(MeshEdit, MoveAsideAndRestore) {
  CMesh m;
  std::vector<CALTriangle*> made;
  for (int k = 0; k < 4; ++k) made.push_back(m.Add({2.0 * k, 0, 0}, {2.0 * k + 1, 0, 0}, {2.0 * k, 1, 0}));
  CALTriangulation::CTriangleList scratch;
  m.trg.MoveAside(CALBox2d<double>(100, 100, 101, 101), scratch);
  EXPECT_TRUE(m.trg.IsEmpty());
  EXPECT_EQ(m.trg.GetBox(), CALBox2d<double>(0, 0, 0, 0));
  EXPECT_EQ(m.trg.GetAside().Count(), 4);
  EXPECT_TRUE(scratch.IsEmpty());
  m.trg.RestoreAside();
  ASSERT_EQ(m.trg.NumberOfTriangles(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.trg.GetPTriangle(k), made[k]);
  EXPECT_EQ(m.trg.GetBox(), CALBox2d<double>(0, 0, 7, 1));
  // A box that ends less than 1e-5 short of triangle 1 (x from 2) keeps it; the others go.
  m.trg.MoveAside(CALBox2d<double>(1.5, 0.2, 2 - 0.99e-5, 0.3), scratch);
  ASSERT_EQ(m.trg.NumberOfTriangles(), 1);
  EXPECT_EQ(m.trg.GetPTriangle(0), made[1]);
  m.trg.MoveAside(CALBox2d<double>(1.5, 0.2, 2 - 1.01e-5, 0.3), scratch);
  EXPECT_EQ(m.trg.NumberOfTriangles(), 0);
  // A second call looks at the aside triangles again.
  m.trg.MoveAside(CALBox2d<double>(6.5, 0, 6.6, 0.1), scratch);
  ASSERT_EQ(m.trg.NumberOfTriangles(), 1);
  EXPECT_EQ(m.trg.GetPTriangle(0), made[3]);
  EXPECT_EQ(m.trg.GetAside().Count(), 3);
}

TEST(MeshEdit, TranslateMovesVerticesAndValidBoxes) {
  CMesh m;
  m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 2});
  m.trg.CalcBox();
  m.trg.Translate({1, 2, 3});
  EXPECT_EQ(m.trg.GetBox(), CALBox2d<double>(1, 2, 2, 3));
  EXPECT_FALSE(m.trg.IsBox3dValid());
  EXPECT_EQ(m.trg.GetBox3d(), CALBox3d<double>(0, 0, 0, 0, 0, 0));
  m.trg.Calc3DBox();
  EXPECT_EQ(m.trg.GetBox3d(), CALBox3d<double>(1, 2, 3, 2, 3, 5));
  m.trg.Translate({-1, -2, -3});
  EXPECT_EQ(m.trg.GetBox3d(), CALBox3d<double>(0, 0, 0, 1, 1, 2));
  EXPECT_EQ(m.trg.GetTriangle(0).Pos(2), P3(0, 1, 2));
}

}  // namespace
