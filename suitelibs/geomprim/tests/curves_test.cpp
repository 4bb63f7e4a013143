#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>
#include <vector>

#include "suitelibs/geomprim/arc2poly.h"
#include "suitelibs/geomprim/nubs_curve.h"
#include "suitelibs/geomprim/poly_orientation.h"
#include "suitelibs/geomprim/polygon.h"

namespace {

using V3 = CALVec3d<double>;

CALNubsCrv<float> Curve(int ord, const std::vector<float>& knots, const std::vector<V3>& points) {
  CALNubsCrv<float> c;
  c.StartDefiningCurve(3, ord, static_cast<int>(points.size()));
  for (float k : knots) c.AddKnot(k);
  for (const V3& p : points) c.AddControlPoint(CALVec3d<float>(p));
  return c;
}

V3 Eval(const CALNubsCrv<float>& c, double t) {
  CALVec3d<float> p;
  EXPECT_TRUE(c.Eval(static_cast<float>(t), p));
  return V3(p);
}

double SegmentDistance(const V3& a, const V3& b, const V3& p) {
  const V3 ab = b - a;
  const double len2 = ab.SqLength();
  const double f = len2 > 0 ? std::clamp((p - a).Dot(ab) / len2, 0.0, 1.0) : 0.0;
  return (a + ab * f - p).Length();
}

TEST(NubsTest, EvalOfACubicEqualsTheBezierFormula) {
  const std::vector<V3> cp = {{0, 0, 0}, {1, 3, 1}, {4, -1, 2}, {5, 2, -1}};
  const CALNubsCrv<float> c = Curve(4, {0, 0, 0, 0, 1, 1, 1, 1}, cp);
  EXPECT_TRUE(c.IsComplete());
  for (int k = 0; k <= 50; ++k) {
    const double t = k / 50.0;
    const double u = 1 - t;
    const V3 expected = cp[0] * (u * u * u) + cp[1] * (3 * u * u * t) + cp[2] * (3 * u * t * t) + cp[3] * (t * t * t);
    const V3 got = Eval(c, t);
    EXPECT_NEAR(got.x, expected.x, 1e-5);
    EXPECT_NEAR(got.y, expected.y, 1e-5);
    EXPECT_NEAR(got.z, expected.z, 1e-5);
  }
  // A uniform cubic B-spline at an inner knot is (P0 + 4 P1 + P2) / 6.
  const std::vector<V3> more = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 6}, {-6, 6, 0}};
  const CALNubsCrv<float> spline = Curve(4, {0, 1, 2, 3, 4, 5, 6, 7, 8}, more);
  const V3 atKnot = Eval(spline, 4.0);
  const V3 expected = (more[1] + more[2] * 4.0 + more[3]) / 6.0;
  EXPECT_NEAR(atKnot.x, expected.x, 1e-5);
  EXPECT_NEAR(atKnot.y, expected.y, 1e-5);
  EXPECT_NEAR(atKnot.z, expected.z, 1e-5);
  CALNubsCrv<float> incomplete;
  incomplete.StartDefiningCurve(3, 4, 4);
  float out[3];
  EXPECT_FALSE(incomplete.Eval(0.5f, out));
}

TEST(NubsTest, SamplingChordsStayWithinTheTolerance) {
  struct SCase {
    const char* name;
    CALNubsCrv<float> curve;
  };
  const double r = 10.0;
  std::vector<SCase> cases;
  cases.push_back({"straight", Curve(4, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}})});
  {
    // Circle-like: a cubic B-spline over control points on a circle, once round and a bit.
    std::vector<V3> cp;
    for (int k = 0; k < 11; ++k) {
      const double a = k * std::numbers::pi / 4;
      cp.push_back({r * std::cos(a), r * std::sin(a), 0.0});
    }
    std::vector<float> knots;
    for (int k = 0; k < 15; ++k) knots.push_back(static_cast<float>(k) * 0.5f);
    cases.push_back({"circle-like", Curve(4, knots, cp)});
  }
  cases.push_back({"S-shaped", Curve(4, {0, 0, 0, 0, 0.3f, 0.6f, 1, 1, 1, 1},
                                      {{0, 0, 0}, {5, 8, 0}, {10, -8, 1}, {15, 8, 2}, {20, -8, 1}, {25, 0, 0}})});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (float tol : {0.1f, 0.01f}) {
      CALVector<float> params;
      ASSERT_TRUE(c.curve.CalcSamplingParameters(tol, params));
      ASSERT_GE(params.Count(), 2);
      EXPECT_EQ(params[0], c.curve.StartParam());
      EXPECT_EQ(params[params.Count() - 1], c.curve.EndParam());
      for (int k = 1; k < params.Count(); ++k) ASSERT_LT(params[k - 1], params[k]);
      if (std::string(c.name) == "straight") {
        EXPECT_EQ(params.Count(), 2);
      }
      // 1000 evaluations per knot span, each against the chord over it.
      const CALVector<float>& knots = c.curve.Knots();
      int chord = 1;
      double worst = 0.0;
      for (int span = c.curve.Ord() - 1; span < c.curve.Ncp(); ++span) {
        const double a = knots[span];
        const double b = knots[span + 1];
        if (!(b > a)) continue;
        for (int k = 0; k <= 1000; ++k) {
          const double t = a + (b - a) * k / 1000.0;
          while (chord + 1 < params.Count() && t > params[chord]) ++chord;
          const V3 p0 = Eval(c.curve, params[chord - 1]);
          const V3 p1 = Eval(c.curve, params[chord]);
          worst = std::max(worst, SegmentDistance(p0, p1, Eval(c.curve, t)));
        }
      }
      EXPECT_LE(worst, tol + 1e-5) << "tolerance " << tol;
    }
  }
}

TEST(ArcTest, ThreeDimensionalArcPointsLieOnTheArc) {
  const V3 centre(1, 2, 3);
  V3 axis(1, 1, 1);
  axis.Normalize();
  // A start at radius 4 in the plane normal to the axis, an end 130 degrees on.
  V3 u = axis.Cross(V3(0, 0, 1));
  u.Normalize();
  const V3 v = axis.Cross(u);
  const double angle = 130.0 * std::numbers::pi / 180.0;
  const V3 start = centre + u * 4.0;
  const V3 end = centre + (u * std::cos(angle) + v * std::sin(angle)) * 4.0;
  for (bool ccw : {true, false}) {
    CALPolygon<3, double> path;
    CALArc2Poly::Add3dArc(start, end, centre, axis, 0.05, ccw, path);
    ASSERT_GE(path.NumOfVertices(), 3);
    EXPECT_EQ(path[0], start);
    EXPECT_EQ(path.LastPoint(), end);
    double turned = 0.0;
    for (int i = 0; i < path.NumOfVertices(); ++i) {
      const V3 d = path[i] - centre;
      EXPECT_NEAR(d.Length(), 4.0, 1e-6);
      EXPECT_NEAR(d.Dot(axis), 0.0, 1e-6);
      if (i > 0) {
        const V3 prev = path[i - 1] - centre;
        const double step = std::atan2(prev.Cross(d).Dot(axis), prev.Dot(d));
        EXPECT_LE(std::abs(step), 0.05 + 1e-9);
        turned += step;
      }
    }
    EXPECT_NEAR(turned, ccw ? angle : angle - 2 * std::numbers::pi, 1e-9);
  }
}

TEST(ArcTest, ChordsOfAnArcStayWithinTheTolerance) {
  const CALVec2d<double> c(5, -2);
  for (double tol : {0.1, 0.001}) {
    CALPolygon<2, double> path;
    path.AddPoint({8, -2});  // the arc's start is not repeated
    CALArc2Poly::AddArcD({8, -2}, {5, 1}, c, true, tol, path);
    EXPECT_EQ(path[1] == path[0], false);
    for (int i = 0; i + 1 < path.NumOfVertices(); ++i) {
      const CALVec2d<double> mid = (path[i] + path[i + 1]) / 2.0;
      EXPECT_LE(3.0 - (mid - c).Length(), tol + 1e-12);
      EXPECT_NEAR((path[i] - c).Length(), 3.0, 1e-12);
      // Counter-clockwise: every step turns left about the centre.
      EXPECT_GT((path[i] - c).Cross(path[i + 1] - c), 0.0);
    }
    EXPECT_EQ(path.LastPoint(), CALVec2d<double>(5, 1));
  }
  // A full circle from a point back to itself, clockwise, in 10-degree steps.
  CALPolygon<2, float> circle;
  CALArc2Poly::AddArc({1, 0}, {1, 0}, {0, 0}, false, 0.1746, circle);
  EXPECT_EQ(circle.NumOfVertices(), 37);
  EXPECT_EQ(circle[0], circle.LastPoint());
  EXPECT_LT(circle[1].y, 0.0f);
}

TEST(OrientationTest, TurnsInStepsAndEndsAtTheTargetDirection) {
  std::vector<CALPolyOrientation::SPointOrientation> out;
  CALPolyOrientation::InterpolateAtPoint({1, 2, 3}, {0, 0, 2}, {1, 0, 0}, 10.0f, out);
  ASSERT_EQ(out.size(), 10u);  // 90 degrees in 9 steps, both ends
  EXPECT_EQ(out.back().mDirection, CALVec3d<float>(1, 0, 0));
  EXPECT_EQ(out.front().mDirection, CALVec3d<float>(0, 0, 1));
  for (size_t k = 1; k < out.size(); ++k) {
    EXPECT_EQ(out[k].mPoint, CALVec3d<float>(1, 2, 3));
    const double c = CALVec3d<double>(out[k - 1].mDirection).Dot(CALVec3d<double>(out[k].mDirection));
    EXPECT_GE(c, std::cos(10.0 * std::numbers::pi / 180.0) - 1e-6);
    EXPECT_NEAR(out[k].mDirection.Length(), 1.0f, 1e-6f);
  }
  out.clear();
  CALPolyOrientation::InterpolateAtPoint({0, 0, 0}, {0, 0, 1}, {0, 0, -1}, 45.0f, out);  // opposite
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(out.back().mDirection, CALVec3d<float>(0, 0, -1));
}

}  // namespace
