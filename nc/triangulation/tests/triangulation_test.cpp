#include <gtest/gtest.h>

#include "nc/triangulation/mesh/srf_type_match.h"
#include "nc/triangulation/tests/mesh_fixture.h"

namespace {

using meshtest::CMesh;
using P3 = CALVec3d<double>;
using P3f = CALVec3d<float>;

TEST(Triangulation, EmptyTriangulation) {
  CMesh m;
  m.trg.SetBox(CALBox2d<double>(1, 2, 3, 4));
  m.trg.CalcBox();
  EXPECT_EQ(m.trg.GetBox(), CALBox2d<double>(0, 0, 0, 0));
  EXPECT_TRUE(m.trg.IsEmpty());
  EXPECT_TRUE(m.trg.BeginTriangles() == m.trg.EndTriangles());
  CALVector<CALVec3d<double>> points;
  points.PushBack(P3(1, 1, 1));
  m.trg.GetTrianglesPoints(points);
  EXPECT_TRUE(points.IsEmpty());
  CALBox3d<float> boxF(1, 1, 1, 2, 2, 2);
  m.trg.CalcBoundingBox(boxF, NALSrfType::kAllTypes);
  EXPECT_EQ(boxF, CALBox3d<float>(0, 0, 0, 0, 0, 0));
  CALBox3d<double> boxD(1, 1, 1, 2, 2, 2);
  m.trg.CalcBoundingBox(boxD, NALSrfType::kAllTypes);
  EXPECT_EQ(boxD, CALBox3d<double>(1, 1, 1, 2, 2, 2));
}

TEST(Triangulation, FaceInfosAndTypeFilters) {
  CMesh m;
  m.Add({-1, -1, -5}, {0, -1, -5}, {-1, 0, -5});  // before any face info: type -1
  m.trg.AddFaceInfo(3, 300);
  m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 1});
  m.trg.AddFaceInfo(7, 12);
  m.Add({2, 2, 2}, {3, 2, 2}, {2, 3, 3});
  EXPECT_EQ(m.trg.SrfID(1), 3);
  EXPECT_EQ(m.trg.SrfType(1), 44);  // 300 as a char
  EXPECT_EQ(m.trg.SrfType(0), -1);
  EXPECT_EQ(m.trg.GetTriangle(0).mFaceInfo, nullptr);
  EXPECT_EQ(m.trg.SrfType(2), 12);
  struct SCase {
    int type;
    CALBox3d<double> box;
  };
  const SCase cases[] = {
      {NALSrfType::kAllTypes, {-1, -1, -5, 3, 3, 3}},
      {-1, {-1, -1, -5, 0, 0, -5}},
      {44, {0, 0, 0, 1, 1, 1}},
      {NALSrfType::kPartTypes, {2, 2, 2, 3, 3, 3}},
  };
  for (const SCase& c : cases) {
    CALBox3d<double> box(9, 9, 9, 9, 9, 9);
    m.trg.CalcBoundingBox(box, c.type);
    EXPECT_EQ(box, c.box) << c.type;
  }
  CALBox3d<double> untouched(9, 9, 9, 9, 9, 9);
  m.trg.CalcBoundingBox(untouched, NALSrfType::kCheckTypes);
  EXPECT_EQ(untouched, CALBox3d<double>(9, 9, 9, 9, 9, 9));
  m.trg.Calc3DBox();
  EXPECT_TRUE(m.trg.IsBox3dValid());
  EXPECT_EQ(m.trg.GetBox3d(), CALBox3d<double>(-1, -1, -5, 3, 3, 3));
  // The corners of every triangle in list and corner order.
  CALVector<CALVec3d<double>> points;
  m.trg.GetTrianglesPoints(points);
  ASSERT_EQ(points.Count(), 9);
  EXPECT_EQ(points[3], P3(0, 0, 0));
  EXPECT_EQ(points[8], P3(2, 3, 3));
}

// The unit triangle seen from p = (0.25, 0.25, 1), counter-clockwise and clockwise.
TEST(Triangulation, NormalsAndProjectionsOfTheUnitTriangle) {
  struct SCase {
    bool clockwise;
    double radius;
    bool found;
    P3 point;
    double squared;
    P3 normal;
  };
  const SCase cases[] = {
      {false, 1.0, false, {9, 9, 9}, 1.0, {0, 0, 1}},
      {false, 1.5, true, {0.25, 0.25, 0}, 1.0, {0, 0, 1}},
      {true, 1.5, true, {0, 0.25, 0}, 1.0625, {0, 0, -1}},
      {true, 1.0, false, {9, 9, 9}, 1.0, {0, 0, 0}},
  };
  for (const SCase& c : cases) {
    CMesh m;
    if (c.clockwise) {
      m.Add({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    } else {
      m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    }
    m.trg.CalcBox();
    m.trg.BuildFastGrid(0.1);
    P3 q(9, 9, 9);
    double squared = 0;
    EXPECT_EQ(m.trg.Project(P3(0.25, 0.25, 1), c.radius, q, squared), c.found);
    EXPECT_EQ(q, c.point);
    EXPECT_DOUBLE_EQ(squared, c.squared);
    P3 n(7, 7, 7);
    EXPECT_EQ(m.trg.GetNormal(P3(0.25, 0.25, 1), c.radius, n), c.found);
    EXPECT_EQ(n, c.found ? c.normal : P3(0, 0, 0));
    // The float forms write what they found, or zero.
    P3f qf(5, 5, 5);
    m.trg.Project(P3f(0.25f, 0.25f, 1.0f), c.radius, qf, squared);
    EXPECT_EQ(qf, c.found ? P3f(c.point) : P3f(0, 0, 0));
    P3f nf(5, 5, 5);
    EXPECT_EQ(m.trg.GetNormal(P3f(0.25f, 0.25f, 1.0f), c.radius, nf), c.found);
    EXPECT_EQ(nf, c.found ? P3f(c.normal) : P3f(0, 0, 0));
  }
  // The nearest point of the triangle itself.
  CMesh m;
  const CALTriangle* ccw = m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const CALTriangle* cw = m.Add({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  P3 q;
  EXPECT_DOUBLE_EQ(CALTriangulation::NearestPoint(*ccw, {0.25, 0.25, 1}, q), 1.0);
  EXPECT_EQ(q, P3(0.25, 0.25, 0));
  EXPECT_DOUBLE_EQ(CALTriangulation::NearestPoint(*cw, {0.25, 0.25, 1}, q), 1.0625);
  EXPECT_EQ(q, P3(0, 0.25, 0));
  // Beyond a corner, the corner.
  EXPECT_DOUBLE_EQ(CALTriangulation::NearestPoint(*ccw, {2, -1, 0}, q), 2.0);
  EXPECT_EQ(q, P3(1, 0, 0));
}

TEST(Triangulation, QueriesWithoutAGridFindNothing) {
  CMesh m;
  m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  m.trg.CalcBox();
  P3 q;
  double squared = 0;
  EXPECT_FALSE(m.trg.Project(P3(0.2, 0.2, 0), 1, q, squared));
  m.trg.BuildFastGrid(0.5);
  EXPECT_TRUE(m.trg.Project(P3(0.2, 0.2, 0), 1, q, squared));
  m.trg.Translate({1, 0, 0});  // frees the grid
  EXPECT_FALSE(m.trg.Project(P3(1.2, 0.2, 0), 1, q, squared));
}

TEST(Triangulation, ProjectOnBoundaryEdges) {
  CMesh m;
  m.SortOver(CALBox2d<double>(0, 0, 2, 1));
  m.trg.AddFaceInfo(1, 0);
  m.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  m.Add({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  m.trg.AddFaceInfo(2, 0);
  m.Add({1, 0, 0}, {2, 0, 0}, {1, 1, 0});
  m.trg.SetNeighbours();
  m.trg.CalcBox();
  m.trg.BuildFastGrid(0.25);
  P3 q;
  double squared = 0;
  // Near the diagonal inside face 1: the diagonal is no boundary, the border x = 0 is nearer than y = 0.
  ASSERT_TRUE(m.trg.ProjectOnBoundaryEdges(P3(0.45, 0.55, 0.1), 2, q, squared));
  EXPECT_TRUE(meshtest::Near(q, P3(0.45, 1, 0), 1e-15));
  EXPECT_NEAR(squared, 0.45 * 0.45 + 0.1 * 0.1, 1e-12);
  // The edge x = 1 between faces 1 and 2 is a boundary.
  ASSERT_TRUE(m.trg.ProjectOnBoundaryEdges(P3(1.02, 0.5, 0), 0.5, q, squared));
  EXPECT_NEAR(q.x, 1.0, 1e-12);
  EXPECT_NEAR(squared, 0.0004, 1e-12);
  EXPECT_FALSE(m.trg.ProjectOnBoundaryEdges(P3(1.02, 0.5, 0), 0.01, q, squared));
}

TEST(Triangulation, ClearForgetsAndFreeReleases) {
  CMesh m;
  m.SortOver(CALBox2d<double>(0, 0, 3, 3));
  m.trg.AddFaceInfo(1, 0);
  m.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  m.Add({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  m.trg.Clear();
  EXPECT_TRUE(m.trg.IsEmpty());
  EXPECT_EQ(m.trg.GetFaceInfos().Count(), 0);
  EXPECT_EQ(m.trg.GetCurFaceInfo(), nullptr);
  m.trg.Free();
  // The forgotten triangles stay live in the store with their vertices.
  EXPECT_EQ(m.store.NumOfTriangles(), 2);
  EXPECT_EQ(m.vertices.NumOfVertices(), 4);

  // Free releases the triangles of both lists, unlinks neighbours in another triangulation of the
  // same store, and removes the vertices nothing uses.
  CALTriangulation other(&m.store, &m.vertices);
  CALTriangle* outside = other.AddTriangle(m.vertices.AddVertex({2, 2, 0}), m.vertices.AddVertex({3, 2, 0}),
                                           m.vertices.AddVertex({2, 3, 0}));
  CALTriangle* a = m.Add({2, 2, 0}, {2, 3, 0}, {1, 2, 0});
  a->mNeighbour[2] = outside;
  outside->mNeighbour[0] = a;
  m.Add({0, 2, 0}, {1, 2, 0}, {0, 3, 0});
  CALTriangulation::CTriangleList scratch;
  m.trg.MoveAside(CALBox2d<double>(1.9, 1.9, 2.1, 2.1), scratch);
  EXPECT_EQ(m.trg.NumberOfTriangles(), 1);
  EXPECT_EQ(m.trg.GetAside().Count(), 1);
  m.trg.Free();
  EXPECT_EQ(outside->mNeighbour[0], nullptr);
  EXPECT_EQ(m.store.NumOfTriangles(), 3);
  EXPECT_EQ(m.trg.GetAside().Count(), 0);
  // Left: the two forgotten triangles' four vertices and the other triangulation's three.
  EXPECT_EQ(m.vertices.NumOfVertices(), 7);
  EXPECT_EQ(outside->mVertex[0]->mUseCount, 1);
}

}  // namespace
