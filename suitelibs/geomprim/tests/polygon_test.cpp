#include "suitelibs/geomprim/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "suitelibs/geomprim/attributed_poly.h"
#include "suitelibs/geomprim/closed_poly2d.h"

namespace {

using P2 = CALVec2d<double>;
using Poly2 = CALPolygon<2, double>;

Poly2 Make(std::initializer_list<P2> points, bool closed) {
  Poly2 p;
  for (const P2& q : points) p.AddPoint(q);
  p.FinishInput(closed);
  return p;
}

void ExpectNear(const P2& a, const P2& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
}

TEST(PolygonTest, ParameterArithmeticOnOpenAndClosedPolylines) {
  // A closed 2 x 2 square: edges of length 2, total 8, parameters wrap modulo 4.
  const Poly2 square = Make({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
  // An open polyline with a zero-length edge (1): lengths 1, 0, 2.
  const Poly2 open = Make({{0, 0}, {1, 0}, {1, 0}, {1, 2}}, false);

  struct SPointCase {
    const Poly2* poly;
    double t;
    P2 point;
  };
  for (const SPointCase& c : {SPointCase{&square, 0.5, {1, 0}}, SPointCase{&square, 3.5, {0, 1}},
                              SPointCase{&square, 4.25, {0.5, 0}}, SPointCase{&square, -0.5, {0, 1}},
                              SPointCase{&open, 1.5, {1, 0}}, SPointCase{&open, 2.5, {1, 1}},
                              SPointCase{&open, 7.0, {1, 2}}, SPointCase{&open, -1.0, {0, 0}}}) {
    SCOPED_TRACE(c.t);
    ExpectNear((*c.poly)(c.t), c.point);
  }

  struct SLengthCase {
    const Poly2* poly;
    double t0;
    double length;
    double param;
  };
  for (const SLengthCase& c :
       {SLengthCase{&square, 3.5, 1.5, 0.25},   // across vertex 0
        SLengthCase{&square, 1.0, 8.0, 1.0},    // a full turn
        SLengthCase{&square, 0.25, 17.0, 0.75}, // two turns and a half edge
        SLengthCase{&square, 0.5, -2.0, 3.5},   // backward across vertex 0
        SLengthCase{&open, 0.0, 1.0, 1.0},      // the first vertex reached, not the one after the empty edge
        SLengthCase{&open, 0.0, 1.5, 2.25},
        SLengthCase{&open, 0.5, 10.0, 3.0},     // stops at the end
        SLengthCase{&open, 2.5, -2.0, 0.0},
        SLengthCase{&open, 2.5, -5.0, 0.0}}) {
    SCOPED_TRACE(c.t0 * 100 + c.length);
    EXPECT_NEAR(c.poly->ParamAtLength(c.t0, c.length), c.param, 1e-12);
  }

  struct SSpanCase {
    const Poly2* poly;
    double t0;
    double t1;
    double length;
  };
  for (const SSpanCase& c : {SSpanCase{&square, 3.5, 0.25, 1.5}, SSpanCase{&square, 0.25, 3.5, 6.5},
                             SSpanCase{&square, 1.0, 1.0, 0.0}, SSpanCase{&open, 0.5, 2.5, 1.5},
                             SSpanCase{&open, 2.5, 0.5, -1.5}, SSpanCase{&open, 1.0, 2.0, 0.0}}) {
    EXPECT_NEAR(c.poly->Length(c.t0, c.t1), c.length, 1e-12) << c.t0 << " " << c.t1;
  }
  EXPECT_DOUBLE_EQ(square.Length(), 8.0);
  EXPECT_DOUBLE_EQ(open.Length(), 3.0);

  // DistanceAlong stops at a limit vertex.
  EXPECT_DOUBLE_EQ(square.DistanceAlong(3.5, 3.0, false, 0), 0.0);
  EXPECT_DOUBLE_EQ(square.DistanceAlong(3.5, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(square.DistanceAlong(1.5, 3.0, true, 0), 0.0);
  EXPECT_DOUBLE_EQ(open.DistanceAlong(0.25, 2.0, false, 2), 2.0);

  // Next vertices.
  EXPECT_EQ(square.NextVertex(3.5, true), 0);
  EXPECT_EQ(square.NextVertex(0.0, false), 3);
  EXPECT_EQ(square.NextVertex(2.0, true), 3);
  EXPECT_EQ(square.NextVertex(2.5, false), 2);
  EXPECT_EQ(open.NextVertex(3.0, true), -1);
  EXPECT_EQ(open.NextVertex(0.0, false), -1);
  EXPECT_EQ(open.NextVertex(0.5, false), 0);
}

TEST(PolygonTest, NearestPointsAndPointsOnThePolyline) {
  const Poly2 square = Make({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
  double d2 = -1;
  EXPECT_NEAR(square.ClosestPoint({-1, 1}, &d2), 3.5, 1e-12);
  EXPECT_NEAR(d2, 1.0, 1e-12);
  EXPECT_NEAR(square.ClosestPoint({1.5, 0.1}), 0.75, 1e-12);
  EXPECT_NEAR(square.ParamAtPoint({2, 1.5}, 1e-9), 1.75, 1e-12);
  EXPECT_EQ(square.ParamAtPoint({1, 1}, 0.5), -1.0);
  EXPECT_NEAR(square.ParamAtPoint({0, 0}, 1e-9), 0.0, 1e-12);  // the first edge that passes
  EXPECT_EQ(Poly2().ClosestPoint({0, 0}), -1.0);
}

TEST(PolygonTest, SpacingAndEqualSpacing) {
  const Poly2 open = Make({{0, 0}, {3, 0}, {3, 0.5}, {3, 4}}, false);
  Poly2 spaced;
  open.GetSpacedVersion(1.0, spaced);
  EXPECT_FALSE(spaced.Closed());
  for (int i = 0; i + 1 < spaced.NumOfVertices(); ++i) EXPECT_LE(spaced.EdgeLength(i), 1.0 + 1e-12);
  EXPECT_EQ(spaced.NumOfVertices(), 1 + 3 + 1 + 4);  // every old vertex stays
  EXPECT_NEAR(spaced.Length(), open.Length(), 1e-12);

  const Poly2 square = Make({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
  square.GetSpacedVersion(0.75, spaced);
  EXPECT_TRUE(spaced.Closed());
  EXPECT_EQ(spaced.NumOfVertices(), 12);
  for (int i = 0; i < spaced.NumOfEdges(); ++i) EXPECT_LE(spaced.EdgeLength(i), 0.75);

  Poly2 equal;
  open.GetEquallySpacedVersion(0.7, equal);
  ASSERT_GE(equal.NumOfVertices(), 2);
  ExpectNear(equal[0], {0, 0});
  ExpectNear(equal.LastPoint(), {3, 4});
  // Consecutive points lie 0.7 apart along the polyline (the last piece may be shorter).
  double t = 0;
  for (int i = 1; i < equal.NumOfVertices(); ++i) {
    const double next = open.ClosestPoint(equal[i]);
    const double along = open.Length(t, next);
    if (i + 1 < equal.NumOfVertices()) {
      EXPECT_NEAR(along, 0.7, 1e-9);
    } else {
      EXPECT_LE(along, 0.7 + 1e-9);
    }
    t = next;
  }
}

struct SShiftXForm : CALPolygonInterface::CXForm {
  void Xform3f(CALVec3d<float>& p) const override { p += CALVec3d<float>(1, 2, 3); }
};

TEST(PolygonTest, BuildingEditingAndTransforming) {
  CALPolygon<3, float> p;
  EXPECT_TRUE(p.AddPointIfNew({0, 0, 0}));
  EXPECT_FALSE(p.AddPointIfNew({0, 0, 0}));
  EXPECT_TRUE(p.AddPointIfNew({0, 0, 1e-6f}));
  EXPECT_FALSE(p.AddPointIfNotTooCloseToLast({0, 0, 0.5f}, 1.0));
  EXPECT_TRUE(p.AddPointIfNotTooCloseToLast({0, 0, 1.5f}, 1.0));
  EXPECT_EQ(p.NumOfVertices(), 3);
  p.FinishInput(false);
  p.ApplyTransformation(SShiftXForm());
  EXPECT_EQ(p[0], CALVec3d<float>(1, 2, 3));
  EXPECT_EQ(p.LastPoint(), CALVec3d<float>(1, 2, 4.5f));
  p.ReOpen();
  EXPECT_FALSE(p.IsFinished());
  p.AddPoint({9, 9, 9});
  p.FinishInput(false);
  EXPECT_EQ(p.NumOfVertices(), 4);
  p.RemoveLastPoint();
  p.InvertVertices();
  EXPECT_EQ(p[0], CALVec3d<float>(1, 2, 4.5f));
  p.Shift({-1, -2, -3});
  EXPECT_EQ(p.LastPoint(), CALVec3d<float>(0, 0, 0));
  EXPECT_DOUBLE_EQ(p.GetZ(0), 1.5);

  CALPolygon<3, float> other;
  other.AddPoint({5, 5, 5});
  other.Swap(p);
  EXPECT_EQ(p.NumOfVertices(), 1);
  EXPECT_EQ(other.NumOfVertices(), 3);

  std::vector<CALVec3d<float>> two = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_TRUE(p.SetByVertices(two, false));
  EXPECT_FALSE(p.SetByVertices(two, true));  // a closed polyline needs 3
  EXPECT_EQ(p.NumOfVertices(), 2);
  p.Clear();
  EXPECT_TRUE(p.IsEmpty());
}

// --- closed polygons

// Even-odd by a ray to +y: a different ray than the polygon's own test.
template <class Poly>
bool EvenOddUp(const Poly& poly, double x, double y) {
  const int n = poly.NumOfVertices();
  int crossings = 0;
  for (int i = 0; i < n; ++i) {
    const double ax = poly[i].x;
    const double ay = poly[i].y;
    const double bx = poly[(i + 1) % n].x;
    const double by = poly[(i + 1) % n].y;
    if ((ax > x) == (bx > x)) continue;
    const double yc = ay + (x - ax) * (by - ay) / (bx - ax);
    if (yc > y) ++crossings;
  }
  return crossings % 2 == 1;
}

TEST(ClosedPolyTest, AreaIsNeverNegativeAndCcwTellsTheOrientation) {
  CALClosedPoly2D outer;
  for (CALVec2d<float> p : {CALVec2d<float>(0, 0), {4, 0}, {4, 4}, {0, 4}}) outer.AddPoint(p);
  outer.FinishInput();
  CALClosedPoly2D hole;
  for (CALVec2d<float> p : {CALVec2d<float>(1, 1), {1, 3}, {3, 3}, {3, 1}}) hole.AddPoint(p);
  hole.FinishInput();
  EXPECT_DOUBLE_EQ(outer.Area(), 16.0);
  EXPECT_TRUE(outer.Ccw());
  EXPECT_DOUBLE_EQ(hole.Area(), 4.0);
  EXPECT_FALSE(hole.Ccw());
  EXPECT_EQ(outer.OrientationMark(), 1);
  EXPECT_EQ(hole.OrientationMark(), 0xFF);
  // The square with its hole as one polygon joined by a slit along x = 0 .. 1 at y = 1.
  CALClosedPoly2DTemplate<double> keyhole;
  for (CALVec2d<double> p : {CALVec2d<double>(0, 1), {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 1}, {1, 1}, {1, 3}, {3, 3},
                             {3, 1}, {1, 1}})
    keyhole.AddPoint(p);
  keyhole.FinishInput();
  EXPECT_DOUBLE_EQ(keyhole.Area(), 12.0);
  EXPECT_TRUE(keyhole.Ccw());
  keyhole.InvertVertices();
  EXPECT_DOUBLE_EQ(keyhole.Area(), 12.0);
  EXPECT_FALSE(keyhole.Ccw());
  EXPECT_EQ(keyhole.OrientationMark(), 0xFF);
  EXPECT_FALSE(keyhole.InPoly({2, 2}));
  EXPECT_TRUE(keyhole.InPoly({0.5, 2}));
  EXPECT_EQ(outer.Box(), CALBox2d<float>(0, 0, 4, 4));
}

TEST(ClosedPolyTest, InPolyAgreesWithAnIndependentEvenOddCount) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  for (int round = 0; round < 4; ++round) {
    CALClosedPoly2DTemplate<double> poly;  // random, crossing itself
    for (int i = 0; i < 40; ++i) poly.AddPoint({coord(rng), coord(rng)});
    poly.FinishInput();
    CALClosedPoly2D single;
    for (int i = 0; i < poly.NumOfVertices(); ++i) single.AddPoint(CALVec2d<float>(poly[i]));
    single.FinishInput();
    int disagreements = 0;
    for (int k = 0; k < 25000; ++k) {
      const CALVec2d<double> p(coord(rng) * 1.1, coord(rng) * 1.1);
      if (poly.InPoly(p) != EvenOddUp(poly, p.x, p.y)) ++disagreements;
      const CALVec2d<float> q(p);
      if (single.InPoly(q) != EvenOddUp(single, q.x, q.y)) ++disagreements;
    }
    EXPECT_EQ(disagreements, 0);
  }
}

CALClosedPoly2D Square(float x0, float y0, float size) {
  CALClosedPoly2D p;
  for (CALVec2d<float> q : {CALVec2d<float>(x0, y0), {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}})
    p.AddPoint(q);
  p.FinishInput();
  return p;
}

TEST(ClosedPolyTest, ContainmentNearnessAndDirections) {
  const CALClosedPoly2D big = Square(0, 0, 10);
  EXPECT_TRUE(big.StrictlyContains(Square(1, 1, 2)));
  EXPECT_FALSE(big.StrictlyContains(Square(0, 1, 2)));   // touches the left side
  EXPECT_FALSE(big.StrictlyContains(Square(9, 9, 2)));   // overlaps
  EXPECT_FALSE(big.StrictlyContains(Square(20, 20, 1)));  // outside
  EXPECT_FALSE(Square(1, 1, 2).StrictlyContains(big));
  EXPECT_TRUE(big.NearBoundary({5, 0.4f}, 0.5));
  EXPECT_FALSE(big.NearBoundary({5, 0.6f}, 0.5));

  EXPECT_EQ(big.DirectionIntoPoint(0.5), CALVec2d<float>(0, 1));
  CALClosedPoly2D clockwise = big;
  clockwise.InvertVertices();  // (0, 10), (10, 10), (10, 0), (0, 0)
  EXPECT_EQ(clockwise.DirectionIntoPoint(0.5), CALVec2d<float>(0, -1));
  const CALVec2d<float> corner = big.DirectionIntoPoint(1.0);  // at (10, 0)
  EXPECT_NEAR(corner.x, -std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(corner.y, std::sqrt(0.5f), 1e-6);

  CALVec2d<float> closest;
  EXPECT_NEAR(big.ClosestPointExpected({12, 5}, 3.0, 0, 0, &closest), 1.5, 1e-6);
  EXPECT_EQ(closest, CALVec2d<float>(10, 5));
  EXPECT_EQ(big.ClosestPointExpected({12, 5}, 1.0, 0, 0), -1.0);  // farther than expected
  EXPECT_NEAR(big.ClosestPointExpected({12, 5}, 20.0, 2, 0), 2.0, 1e-6);  // edges 2 and 3 only
}

TEST(ClosedPolyTest, SubPathsHeightsAndState) {
  CALClosedPoly2DWithZ lane;
  lane.AddPoint({0, 0}, 1.0f);
  lane.AddPoint({2, 0}, 2.0f);
  lane.AddPoint({2, 2}, 3.0f);
  lane.AddPoint({0, 2}, 4.0f);
  lane.FinishInput();
  CALPolygon<2, float> path;
  ASSERT_TRUE(lane.GetSubPolygon(3.5, 0.5, path));
  ASSERT_EQ(path.NumOfVertices(), 3);
  EXPECT_EQ(path[0], CALVec2d<float>(0, 1));
  EXPECT_EQ(path[1], CALVec2d<float>(0, 0));
  EXPECT_EQ(path[2], CALVec2d<float>(1, 0));
  EXPECT_FALSE(path.Closed());
  CALVector<float> heights;
  ASSERT_TRUE(lane.GetZValues(3.5, 0.5, heights));
  ASSERT_EQ(heights.Count(), 3);
  EXPECT_FLOAT_EQ(heights[0], 2.5f);
  EXPECT_FLOAT_EQ(heights[1], 1.0f);
  EXPECT_FLOAT_EQ(heights[2], 1.5f);
  ASSERT_TRUE(lane.GetSubPolygon(1.0, 1.0, path));  // the whole way round
  EXPECT_EQ(path.NumOfVertices(), 5);
  EXPECT_EQ(path[0], path[4]);
  EXPECT_FALSE(lane.GetSubPolygon(std::nan(""), 1.0, path));

  lane.SetFactor(10.0f);
  EXPECT_DOUBLE_EQ(lane.GetZ(2), 30.0);
  lane.DisableZ();
  EXPECT_DOUBLE_EQ(lane.GetZ(2), 0.0);
  lane.EnableZ();
  lane.InvertVertices();
  EXPECT_FLOAT_EQ(lane.Z(0), 4.0f);
  lane.RemoveLastPoint();
  EXPECT_EQ(lane.NumOfVertices(), 3);

  CALClosedPoly2D a = Square(0, 0, 1);
  a.SetUserFlag(7);
  a.SetUserValue(-123456789012345LL);
  CALClosedPoly2D b;
  b.SetState(a.State());
  EXPECT_EQ(b.UserFlag(), 7);
  EXPECT_EQ(b.UserValue(), -123456789012345LL);
  EXPECT_EQ(b.OrientationMark(), 1);
  CALClosedPoly2D c;
  c.Swap(a);
  EXPECT_EQ(c.NumOfVertices(), 4);
  EXPECT_EQ(c.UserFlag(), 7);
  EXPECT_EQ(a.UserFlag(), 0);
}

TEST(AttributedPolyTest, AttributesFollowTheVertices) {
  CALAttributedPoly<2, float, int> a;
  a.AddPoint({0, 0}, 10);
  a.AddPoint({1, 0}, 11);
  a.AddPointIfNew({1, 0});  // skipped with its default attribute
  a.AddPoint({2, 0});       // default attribute
  ASSERT_EQ(a.Attributes().Count(), 3);
  EXPECT_EQ(a.Attribute(2), 0);
  a.InvertVertices();
  EXPECT_EQ(a.Attribute(0), 0);
  EXPECT_EQ(a.Attribute(2), 10);
  a.RemoveLastPoint();
  EXPECT_EQ(a.Attributes().Count(), 2);
  CALAttributedPoly<2, float, int> b;
  b.AddPoint({5, 5}, 55);
  a.Swap(b);
  EXPECT_EQ(a.NumOfVertices(), 1);
  EXPECT_EQ(a.Attribute(0), 55);
  EXPECT_EQ(b.Attribute(1), 11);
  b.Clear();
  EXPECT_EQ(b.Attributes().Count(), 0);
}

}  // namespace
