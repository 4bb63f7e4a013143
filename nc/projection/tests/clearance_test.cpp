// Clearance bodies: in, out and on; closest points and pivot directions; rays and lines; paths
// on the surface; retracts; and tool orientations along a path.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nc/projection/clearance/clearance.h"

namespace {

using V = CALVec3d<float>;
using Path = CALPolygon<3, float>;

void ExpectNear(const V& a, const V& b, float tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

const CALCylinderClearance kCylinder(V(0, 0, 0), V(0, 0, 1), 10);
const CALPlaneClearance kPlane(V(0, 0, 0), V(0, 0, 1));
const CALSphereClearance kSphere(V(1, 2, 3), 5);

TEST(ClearanceTest, InOutOn) {
  struct SCase {
    const char* name;
    const CALClearance* body;
    V point;
    float tolerance;
    CALClearance::EInOutOn expected;
  };
  const SCase cases[] = {
      {"plane above", &kPlane, V(0, 0, 0.5f), 1e-4f, CALClearance::eOut},
      {"plane below", &kPlane, V(0, 0, -0.5f), 1e-4f, CALClearance::eIn},
      {"plane on", &kPlane, V(0, 0, 0.00005f), 1e-4f, CALClearance::eOn},
      {"cylinder axis", &kCylinder, V(0, 0, 50), 1e-4f, CALClearance::eIn},
      {"cylinder outside", &kCylinder, V(8, 7, -3), 1e-4f, CALClearance::eOut},
      {"cylinder on", &kCylinder, V(6, 8, 2), 1e-4f, CALClearance::eOn},
      {"cylinder band", &kCylinder, V(10.4f, 0, 0), 0.5f, CALClearance::eOn},
      {"sphere centre", &kSphere, V(1, 2, 3), 1e-4f, CALClearance::eIn},
      {"sphere out", &kSphere, V(1, 2, 8.01f), 1e-4f, CALClearance::eOut},
      {"sphere on", &kSphere, V(1, 2, 8), 1e-4f, CALClearance::eOn},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.body->PointClearanceRelation(c.point, c.tolerance), c.expected) << c.name;
}

TEST(ClearanceTest, ClosestPointAndPivotDirection) {
  V out;
  EXPECT_TRUE(kCylinder.ClosestPoint(V(3, 4, 7), out));
  ExpectNear(out, V(6, 8, 7), 1e-5f);
  // On the axis the point is not unique: the vertical axis takes (1, 0, 0).
  EXPECT_FALSE(kCylinder.ClosestPoint(V(0, 0, 7), out));
  ExpectNear(out, V(10, 0, 7), 1e-5f);
  // A horizontal axis takes the plane's z axis.
  const CALCylinderClearance lying(V(0, 0, 0), V(1, 0, 0), 2);
  EXPECT_FALSE(lying.ClosestPoint(V(4, 0, 0), out));
  ExpectNear(out, V(4, 0, 2), 1e-5f);
  EXPECT_TRUE(kPlane.ClosestPoint(V(3, 4, 7), out));
  ExpectNear(out, V(3, 4, 0), 0);
  EXPECT_TRUE(kSphere.ClosestPoint(V(1, 2, 13), out));
  ExpectNear(out, V(1, 2, 8), 1e-5f);
  EXPECT_FALSE(kSphere.ClosestPoint(V(1, 2, 3), out));
  ExpectNear(out, V(1, 2, 8), 0);

  EXPECT_TRUE(kCylinder.DirFromPivot(V(0, -3, 9), out));
  ExpectNear(out, V(0, -1, 0), 1e-6f);
  EXPECT_FALSE(kCylinder.DirFromPivot(V(0, 0, 9), out));
  EXPECT_TRUE(kPlane.DirFromPivot(V(5, 5, -5), out));
  ExpectNear(out, V(0, 0, 1), 0);
  EXPECT_TRUE(kSphere.DirFromPivot(V(1, 2, 0), out));
  ExpectNear(out, V(0, 0, -1), 1e-6f);
  EXPECT_FALSE(kSphere.DirFromPivot(V(1, 2, 3), out));
}

TEST(ClearanceTest, Rays) {
  struct SCase {
    const char* name;
    const CALClearance* body;
    V start, direction;
    bool hit;
    V expected;
  };
  const SCase cases[] = {
      {"cylinder from the axis", &kCylinder, V(0, 0, 3), V(1, 0, 0), true, V(10, 0, 3)},
      {"cylinder from inside", &kCylinder, V(-5, 0, 0), V(0, 1, 0), true, V(-5, 8.660254f, 0)},
      {"cylinder from outside", &kCylinder, V(-20, 0, 1), V(1, 0, 0), true, V(-10, 0, 1)},
      {"cylinder away", &kCylinder, V(20, 0, 1), V(1, 0, 0), false, V()},
      {"cylinder along the axis", &kCylinder, V(0, 0, 3), V(0, 0, 1), false, V()},
      {"cylinder on the surface", &kCylinder, V(0, 10, 3), V(1, 0, 0), true, V(0, 10, 3)},
      {"plane from below", &kPlane, V(1, 1, -4), V(0, 0, 1), true, V(1, 1, 0)},
      {"plane slanted", &kPlane, V(0, 0, -1), V(0.6f, 0, 0.8f), true, V(0.75f, 0, 0)},
      {"plane parallel", &kPlane, V(0, 0, -1), V(1, 0, 0.005f), false, V()},
      {"plane behind", &kPlane, V(0, 0, -1), V(0, 0, -1), false, V()},
      {"sphere from the centre", &kSphere, V(1, 2, 3), V(0, 1, 0), true, V(1, 7, 3)},
      {"sphere from inside", &kSphere, V(1, 2, 0), V(0, 0, -1), true, V(1, 2, -2)},
      {"sphere from outside", &kSphere, V(1, 2, 20), V(0, 0, -1), true, V(1, 2, 8)},
      {"sphere missed", &kSphere, V(20, 2, 3), V(0, 1, 0), false, V()},
  };
  for (const SCase& c : cases) {
    V out;
    EXPECT_EQ(c.body->RayIntersect(c.start, c.direction, out), c.hit) << c.name;
    if (c.hit) ExpectNear(out, c.expected, 1e-4f, c.name);
  }
}

TEST(ClearanceTest, Lines) {
  V first, second;
  // Cylinder: both crossings, the farther from the point second.
  EXPECT_TRUE(kCylinder.LineIntersect(V(-3, 0, 1), V(1, 0, 0), first, second));
  ExpectNear(first, V(-10, 0, 1), 1e-4f);
  ExpectNear(second, V(10, 0, 1), 1e-4f);
  EXPECT_TRUE(kCylinder.LineIntersect(V(3, 0, 1), V(1, 0, 0), first, second));
  ExpectNear(first, V(10, 0, 1), 1e-4f);
  ExpectNear(second, V(-10, 0, 1), 1e-4f);
  EXPECT_FALSE(kCylinder.LineIntersect(V(3, 0, 1), V(0, 0, -1), first, second));
  EXPECT_FALSE(kCylinder.LineIntersect(V(3, 20, 1), V(1, 0, 0), first, second));
  // Plane: one crossing, also behind the point; the second output is left alone.
  const V untouched(7, 7, 7);
  second = untouched;
  EXPECT_TRUE(kPlane.LineIntersect(V(2, 2, 3), V(0, 0, 1), first, second));
  ExpectNear(first, V(2, 2, 0), 1e-6f);
  EXPECT_EQ(second, untouched);
  EXPECT_FALSE(kPlane.LineIntersect(V(2, 2, 3), V(1, 0, 0), first, second));
  // Sphere: through the centre, and off it.
  EXPECT_TRUE(kSphere.LineIntersect(V(1, 2, 3), V(1, 0, 0), first, second));
  ExpectNear(first, V(6, 2, 3), 1e-5f);
  ExpectNear(second, V(-4, 2, 3), 1e-5f);
  EXPECT_TRUE(kSphere.LineIntersect(V(1, -10, 6), V(0, 1, 0), first, second));
  ExpectNear(first, V(1, -2, 6), 1e-4f);
  ExpectNear(second, V(1, 6, 6), 1e-4f);
  EXPECT_FALSE(kSphere.LineIntersect(V(1, -10, 9), V(0, 1, 0), first, second));
}

TEST(ClearanceTest, PathsOnTheSurface) {
  // Plane: exactly two vertices; points closer than 1e-4 append none.
  Path path;
  kPlane.CalcPathBetween2Points(V(0, 0, 0), V(3, 4, 0), false, false, path);
  ASSERT_EQ(path.NumOfVertices(), 2);
  EXPECT_FALSE(path.Closed());
  Path none;
  kPlane.CalcPathBetween2Points(V(0, 0, 0), V(0.00005f, 0, 0), false, false, none);
  EXPECT_EQ(none.NumOfVertices(), 0);
  kCylinder.CalcPathBetween2Points(V(10, 0, 0), V(10, 0, 0.00005f), false, false, none);
  EXPECT_EQ(none.NumOfVertices(), 0);

  // Cylinder, same height: an arc about the axis within the chord tolerance.
  Path arc;
  kCylinder.CalcPathBetween2Points(V(10, 0, 2), V(0, 10, 2), true, false, arc);
  ASSERT_GE(arc.NumOfVertices(), 3);
  ExpectNear(arc[0], V(10, 0, 2), 1e-5f);
  ExpectNear(arc.LastPoint(), V(0, 10, 2), 1e-5f);
  for (int i = 0; i < arc.NumOfVertices(); ++i) {
    EXPECT_NEAR(std::hypot(arc[i].x, arc[i].y), 10, 1e-4);
    EXPECT_NEAR(arc[i].z, 2, 1e-6);
  }
  for (int i = 0; i + 1 < arc.NumOfVertices(); ++i) {
    const V mid = (arc[i] + arc[i + 1]) * 0.5f;
    EXPECT_LE(10 - std::hypot(mid.x, mid.y), 0.05f + 1e-4f);
  }

  // Different heights: the same arc stretched into a helix, the first vertex unmoved and the last
  // moved by the whole axial shift.
  Path helix;
  kCylinder.CalcPathBetween2Points(V(10, 0, 2), V(0, 10, 6), true, false, helix);
  ASSERT_EQ(helix.NumOfVertices(), arc.NumOfVertices());
  ExpectNear(helix[0], V(10, 0, 2), 1e-5f);
  ExpectNear(helix.LastPoint(), V(0, 10, 6), 1e-5f);
  const int n = helix.NumOfVertices();
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(helix[i].x, arc[i].x, 1e-5);
    EXPECT_NEAR(helix[i].y, arc[i].y, 1e-5);
    EXPECT_NEAR(helix[i].z, 2 + 4.0f * i / (n - 1), 1e-5);
  }

  // Along the axis: a straight segment.
  Path straight;
  kCylinder.CalcPathBetween2Points(V(10, 0, 2), V(10, 0, 9), true, false, straight);
  EXPECT_EQ(straight.NumOfVertices(), 2);

  // Sphere: an arc about the centre in the plane of both points and the centre; scaling the
  // tolerance for close points makes more vertices.
  Path sphereArc, scaled;
  kSphere.CalcPathBetween2Points(V(6, 2, 3), V(1, 7, 3), false, false, sphereArc);
  kSphere.CalcPathBetween2Points(V(6, 2, 3), V(1, 7, 3), false, true, scaled);
  ASSERT_GE(sphereArc.NumOfVertices(), 3);
  EXPECT_GT(scaled.NumOfVertices(), sphereArc.NumOfVertices());
  for (int i = 0; i < sphereArc.NumOfVertices(); ++i) {
    EXPECT_NEAR((sphereArc[i] - V(1, 2, 3)).Length(), 5, 1e-4);
    EXPECT_NEAR(sphereArc[i].z, 3, 1e-5);
  }
  // The short way round, from the first point toward the second.
  EXPECT_GT(sphereArc[1].y, 2.0f);
  EXPECT_GT(sphereArc[1].x, 1.0f);
}

TEST(ClearanceTest, DeltaGo) {
  const CALSphereClearance sphere(V(0, 0, 0), 5);
  V out;
  EXPECT_TRUE(sphere.DeltaGo(V(0, 0, 0), V(10, 0, 0), out));
  ExpectNear(out, V(5, 0, 0), 1e-5f);
  EXPECT_FALSE(sphere.DeltaGo(V(0, 0, 0), V(1, 0, 0), out));
  ExpectNear(out, V(1, 0, 0), 0);  // written even when false
  EXPECT_FALSE(sphere.DeltaGo(V(0, 0, 6), V(0, 0, 10), out));  // start outside
  EXPECT_FALSE(sphere.DeltaGo(V(0, 0, 1), V(0, 0, 4.0f), out));  // ends on the surface
  EXPECT_TRUE(kCylinder.DeltaGo(V(0, 0, 1), V(0, 30, 5), out));
  EXPECT_NEAR(std::hypot(out.x, out.y), 10, 1e-4);
  EXPECT_TRUE(kPlane.DeltaGo(V(0, 0, -2), V(0, 0, 3), out));
  ExpectNear(out, V(0, 0, 0), 1e-6f);
}

TEST(ClearanceTest, OrientationsAlongAPath) {
  Path arc;
  kCylinder.CalcPathBetween2Points(V(10, 0, 2), V(-10, 0.001f, 2), true, false, arc);
  ASSERT_GT(arc.NumOfVertices(), 3);
  std::vector<CALPolyOrientation::SPointOrientation> out;
  // Start and end directions equal to the pivot directions: one entry at each end vertex, the
  // directions along the path those of the pivot.
  kCylinder.AddOrientationsNormal(arc, V(1, 0, 0), V(-1, 0, 0), 5.0f, out);
  ASSERT_GE(out.size(), 3u);
  ExpectNear(out.front().mPoint, arc[0], 0);
  ExpectNear(out.front().mDirection, V(1, 0, 0), 1e-6f);
  EXPECT_NE(out[1].mPoint, arc[0]);
  ExpectNear(out.back().mPoint, arc.LastPoint(), 1e-5f);
  for (const auto& o : out) {
    V pivot;
    ASSERT_TRUE(kCylinder.DirFromPivot(o.mPoint, pivot));
    ExpectNear(o.mDirection, pivot, 1e-5f);
  }
  // The re-spacing turns the direction about the step between entries.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const float turn = std::acos(std::min(1.0f, out[i].mDirection.Dot(out[i + 1].mDirection))) * 57.29578f;
    EXPECT_LE(turn, 5.0f + 0.01f);
  }

  // A vertical start direction turns to the pivot direction at the first vertex, and the path
  // ends by turning to the vertical end direction.
  out.clear();
  kCylinder.AddOrientationsNormal(arc, V(0, 0, 1), V(0, 0, 1), 10.0f, out);
  ExpectNear(out.front().mDirection, V(0, 0, 1), 1e-6f);
  EXPECT_EQ(out.front().mPoint, arc[0]);
  ExpectNear(out.back().mDirection, V(0, 0, 1), 1e-6f);
  EXPECT_EQ(out.back().mPoint, arc.LastPoint());
  int atStart = 0;
  for (const auto& o : out) atStart += o.mPoint == arc[0];
  EXPECT_EQ(atStart, 10);  // 0 to 90 degrees in steps of 10: ten entries, the last the pivot's

  // Nothing for an empty path or a step below 1e-6.
  out.clear();
  kCylinder.AddOrientationsNormal(Path(), V(0, 0, 1), V(0, 0, 1), 10.0f, out);
  kCylinder.AddOrientationsNormal(arc, V(0, 0, 1), V(0, 0, 1), 0.0f, out);
  EXPECT_TRUE(out.empty());
}

TEST(ClearanceTest, CopiesKeepEveryField) {
  CALSphereClearance a(V(1, 1, 1), 2);
  const CALSphereClearance b(V(5, 5, 5), 1);
  a = b;
  EXPECT_EQ(a.PointClearanceRelation(V(5, 5, 5.5f), 1e-4f), CALClearance::eIn);
  const CALCylinderClearance c(kCylinder);
  EXPECT_EQ(c.PointClearanceRelation(V(6, 8, 0), 1e-4f), CALClearance::eOn);
}

}  // namespace
