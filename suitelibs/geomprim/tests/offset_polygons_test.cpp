#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "suitelibs/geomprim/offset_polygons.h"

namespace {

using DPoly = CALClosedPoly2DTemplate<double>;
using P2 = CALVec2d<double>;

DPoly MakePoly(const std::vector<P2>& pts) {
  DPoly p;
  for (const P2& q : pts) p.AddPoint(q);
  p.FinishInput();
  return p;
}

DPoly Square(double x0, double y0, double x1, double y1, bool ccw = true) {
  return ccw ? MakePoly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) : MakePoly({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

double SignedArea(const CALVector<DPoly>& polys) {
  double sum = 0;
  for (const DPoly& p : polys) sum += p.SignedArea();
  return sum;
}

double EvenOddArea(const CALVector<DPoly>& polys) {
  // The output follows the rule "area on the left"; flip it back for the complement types.
  double sum = 0;
  for (const DPoly& p : polys) sum += p.SignedArea();
  return std::fabs(sum);
}

double BoundaryDistance(const std::vector<DPoly>& polys, const P2& p) {
  double best = 1e300;
  for (const DPoly& poly : polys) {
    for (int i = 0; i < poly.NumOfVertices(); ++i) {
      const P2 a = poly[i], b = poly[poly.EdgeEnd(i)];
      best = std::min(best, NALPolyGeom::Dist(NALPolyGeom::Lerp(a, b, NALPolyGeom::ClosestFraction(a, b, p)), p));
    }
  }
  return best;
}

DPoly Star(std::mt19937& rng, double cx, double cy, double r0, double r1, int n) {
  std::uniform_real_distribution<double> radius(r0, r1);
  std::vector<P2> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.5 * std::uniform_real_distribution<double>(0, 1)(rng)) / n;
    const double r = radius(rng);
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return MakePoly(pts);
}

TEST(OffsetPolygonsTest, ConvexGrowthFollowsSteinersFormulaWithinTheChordTolerance) {
  std::mt19937 rng(61);
  for (int c = 0; c < 40; ++c) {
    // A convex polygon: points on a circle at sorted random angles.
    std::vector<double> angles;
    const int n = 3 + c % 9;
    for (int i = 0; i < n; ++i) angles.push_back(std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng));
    std::sort(angles.begin(), angles.end());
    std::vector<P2> pts;
    for (double a : angles) pts.push_back({5 + 10 * std::cos(a), -3 + 10 * std::sin(a)});
    const DPoly poly = MakePoly(pts);
    const double tol = c % 2 ? 0.001 : 0.01;
    const double d = 0.25 + 0.5 * (c % 7);
    CALOffsetPolygons offset(tol, false);
    offset.AddPolygon(poly);
    CALVector<DPoly> out;
    ASSERT_TRUE(offset.GetOffset(d, 0, out));
    ASSERT_EQ(out.Count(), 1);
    EXPECT_TRUE(out[0].Ccw());
    const double perimeter = poly.Length();
    const double steiner = poly.Area() + perimeter * d + std::numbers::pi * d * d;
    const double area = out[0].Area();
    EXPECT_LE(area, steiner + 1e-7);  // the chords cut inside the arcs
    EXPECT_NEAR(area, steiner, (perimeter + 2 * std::numbers::pi * d) * tol) << c;
  }
}

TEST(OffsetPolygonsTest, EveryOutputVertexLiesAtTheDistanceFromTheInput) {
  std::mt19937 rng(62);
  for (int c = 0; c < 30; ++c) {
    std::vector<DPoly> input = {Star(rng, 0, 0, 6, 14, 7 + c % 11)};
    if (c % 3 == 0) input.push_back(Star(rng, 0, 0, 1, 2.5, 6));  // a hole
    const double tol = 0.005;
    const double d = (c % 2 ? 1 : -1) * (0.3 + 0.2 * (c % 5));
    CALOffsetPolygons offset(tol, false);
    for (const DPoly& p : input) offset.AddPolygon(p);
    CALVector<DPoly> out;
    ASSERT_TRUE(offset.GetOffset(d, 0, out));
    ASSERT_GE(out.Count(), 1);
    for (const DPoly& p : out) {
      for (int i = 0; i < p.NumOfVertices(); ++i) {
        const double dist = BoundaryDistance(input, p[i]);
        ASSERT_NEAR(dist, std::fabs(d), tol + 1e-8) << c << " vertex " << i;
      }
    }
  }
}

TEST(OffsetPolygonsTest, RepeatedOffsetsKeepTheirVertexCount) {
  // Round joins give every corner two vertices at least; offsets of offsets must not double.
  CALVector<DPoly> current;
  std::vector<P2> pts;
  for (int i = 0; i < 400; ++i) {
    const double a = 2 * std::numbers::pi * i / 400;
    pts.push_back({(20 + std::sin(5 * a)) * std::cos(a), (20 + std::sin(5 * a)) * std::sin(a)});
  }
  current.PushBack(MakePoly(pts));
  for (int loop = 0; loop < 30; ++loop) {
    CALOffsetPolygons offset(0.01, false);
    for (const DPoly& p : current) offset.AddPolygon(p);
    CALVector<DPoly> next;
    ASSERT_TRUE(offset.GetOffset(0.25, 0, next));
    ASSERT_EQ(next.Count(), 1);
    ASSERT_LT(next[0].NumOfVertices(), 2000) << "loop " << loop;
    current.Swap(next);
  }
}

TEST(OffsetPolygonsTest, AShrunkSquareVanishes) {
  CALOffsetPolygons offset(0.001, false);
  offset.AddPolygon(Square(0, 0, 10, 10));
  CALVector<DPoly> out;
  EXPECT_TRUE(offset.GetOffset(-5.01, 0, out));
  EXPECT_EQ(out.Count(), 0);
  EXPECT_TRUE(offset.GetOffset(-4.9, 0, out));
  ASSERT_EQ(out.Count(), 1);
  EXPECT_NEAR(out[0].Area(), 0.2 * 0.2, 1e-9);
  // An offset of nothing is nothing; a distance that is not a number or an unknown type fails.
  CALOffsetPolygons none;
  EXPECT_TRUE(none.GetOffset(1, 0, out));
  EXPECT_EQ(out.Count(), 0);
  EXPECT_FALSE(offset.GetOffset(std::nan(""), 0, out));
  EXPECT_EQ(out.Count(), 0);
  EXPECT_FALSE(offset.GetOffset(1, 3, out));
}

TEST(OffsetPolygonsTest, AreaTypesAsTheCallSitesUseThem) {
  const double tol = 0.001;
  CALVector<DPoly> out;
  // An inverted body offsets its polygons with type 1: a positive distance grows the outside,
  // so the square shrinks; the output keeps the outside on its left (clockwise).
  {
    CALOffsetPolygons offset(tol * 0.5, tol, false);
    offset.AddPolygonSafe(Square(0, 0, 10, 10));
    ASSERT_TRUE(offset.GetOffset(1, 1, out));
    ASSERT_EQ(out.Count(), 1);
    EXPECT_NEAR(out[0].SignedArea(), -64, 1e-9);
    EXPECT_EQ(out[0].Box(), CALBox2d<double>(1, 1, 9, 9));
  }
  // Pocket lanes: +s with type 1 gives the next lane inside the outline and around the island,
  // whatever their orientation; -s with type 2 does the same for a counter-clockwise outline with
  // a clockwise island.
  const DPoly outline = Square(0, 0, 20, 20), island = Square(8, 8, 12, 12, false);
  const double ring = 18 * 18 - (16 + 16 + std::numbers::pi);
  {
    CALOffsetPolygons offset(0.01);
    offset.AddPolygon(outline);
    offset.AddPolygon(Square(8, 8, 12, 12, true));
    ASSERT_TRUE(offset.GetOffset(1, 1, out));
    ASSERT_EQ(out.Count(), 2);
    EXPECT_NEAR(EvenOddArea(out), ring, 2 * std::numbers::pi * 0.01);
    EXPECT_NEAR(SignedArea(out), -ring, 2 * std::numbers::pi * 0.01);  // area on the left: outline clockwise
  }
  {
    CALOffsetPolygons offset(0.01);
    offset.AddPolygon(outline);
    offset.AddPolygon(island);
    ASSERT_TRUE(offset.GetOffset(-1, 2, out));
    ASSERT_EQ(out.Count(), 2);
    EXPECT_NEAR(SignedArea(out), ring, 2 * std::numbers::pi * 0.01);
  }
  // Narrow-region tests: -w with type 0 for a counter-clockwise outline and +w with type 1 for a
  // clockwise one both shrink it.
  for (int ccw = 0; ccw < 2; ++ccw) {
    CALOffsetPolygons offset(tol, false);
    offset.AddPolygon(Square(0, 0, 10, 4, ccw == 1));
    ASSERT_TRUE(offset.GetOffset(ccw ? -1.5 : 1.5, ccw ? 0 : 1, out));
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0].Box(), CALBox2d<double>(1.5, 1.5, 8.5, 2.5));
    EXPECT_NEAR(std::fabs(out[0].SignedArea()), 7.0, 1e-9);
    // More than half the width: nothing left.
    ASSERT_TRUE(offset.GetOffset(ccw ? -2.1 : 2.1, ccw ? 0 : 1, out));
    EXPECT_EQ(out.Count(), 0);
  }
  // Type 0 is even-odd: a clockwise polygon alone encloses its inside and grows. Type 2 takes it
  // for a hole in nothing.
  {
    CALOffsetPolygons offset(tol, false);
    offset.AddPolygon(Square(0, 0, 4, 4, false));
    ASSERT_TRUE(offset.GetOffset(1, 0, out));
    ASSERT_EQ(out.Count(), 1);
    EXPECT_NEAR(out[0].SignedArea(), 16 + 16 + std::numbers::pi, 2 * std::numbers::pi * tol);
    ASSERT_TRUE(offset.GetOffset(1, 2, out));
    EXPECT_EQ(out.Count(), 0);
  }
}

TEST(OffsetPolygonsTest, SafePolygonsAreCleanedAndMergedByTheEvenOddRule) {
  CALVector<DPoly> out;
  // A bow tie: two triangles of area 1.
  CALOffsetPolygons bowTie(0.001, false);
  bowTie.AddPolygonSafe(MakePoly({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
  ASSERT_TRUE(bowTie.GetOffset(0, 0, out));
  EXPECT_EQ(out.Count(), 2);
  EXPECT_NEAR(SignedArea(out), 2, 1e-9);
  // Two overlapping squares: their overlap is outside.
  CALOffsetPolygons overlap(0.001, false);
  overlap.AddPolygonSafe(Square(0, 0, 2, 2));
  overlap.AddPolygonSafe(Square(1, 1, 3, 3));
  ASSERT_TRUE(overlap.GetOffset(0, 0, out));
  EXPECT_NEAR(SignedArea(out), 6, 1e-9);
  // Points along a straight edge within the accuracy are thinned away.
  std::vector<P2> pts = {{0, 0}};
  for (int i = 1; i < 50; ++i) pts.push_back({0.2 * i, (i % 2) * 0.0004});
  pts.push_back({10, 0});
  pts.push_back({10, 10});
  pts.push_back({0, 10});
  CALOffsetPolygons thin(0.001, false);
  thin.AddPolygonSafe(MakePoly(pts));
  ASSERT_TRUE(thin.GetOffset(0, 0, out));
  ASSERT_EQ(out.Count(), 1);
  EXPECT_EQ(out[0].NumOfVertices(), 4);
  EXPECT_EQ(thin.NumOfPolygons(), 1);
  thin.Clear();
  EXPECT_EQ(thin.NumOfPolygons(), 0);
}

TEST(OffsetPolygonsTest, InequableOffsetsMoveEachPolygonByItsOwnDistance) {
  CALOffsetPolygons offset(1e-4, false);
  offset.AddPolygon(Square(0, 0, 2, 2));
  offset.AddPolygon(Square(10, 0, 12, 2, false));  // an island grows its own inside too
  offset.AddPolygon(Square(20, 0, 22, 2));
  CALVector<double> distances;
  distances.PushBack(1.0);
  distances.PushBack(0.5);
  distances.PushBack(-0.5);
  CALVector<CALClosedPoly2D> out;
  ASSERT_TRUE(offset.GetInequableOffset(distances, out));
  ASSERT_EQ(out.Count(), 3);
  std::vector<double> areas;
  for (const CALClosedPoly2D& p : out) {
    EXPECT_TRUE(p.Ccw());
    areas.push_back(p.Area());
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 1.0, 1e-5);
  EXPECT_NEAR(areas[1], 4 + 4 + std::numbers::pi / 4, 1e-3);
  EXPECT_NEAR(areas[2], 4 + 8 + std::numbers::pi, 2e-3);
  // Grown far enough, neighbours merge into one.
  distances[0] = 4.5;
  distances[1] = 4.5;
  CALVector<DPoly> merged;
  ASSERT_TRUE(offset.GetInequableOffset(distances, merged));
  EXPECT_EQ(merged.Count(), 2);
}

TEST(OffsetPolygonsTest, FloatOutputMatchesDoubleOutput) {
  CALOffsetPolygons offset(0.01);
  CALClosedPoly2D f;
  for (const CALVec2d<float>& q : {CALVec2d<float>(0, 0), CALVec2d<float>(6, 0), CALVec2d<float>(3, 5)}) f.AddPoint(q);
  f.FinishInput();
  offset.AddPolygon(f);
  CALVector<CALClosedPoly2D> fo;
  CALVector<DPoly> dout;
  ASSERT_TRUE(offset.GetOffset(0.5, 0, fo));
  ASSERT_TRUE(offset.GetOffset(0.5, 0, dout));
  ASSERT_EQ(fo.Count(), 1);
  ASSERT_EQ(fo[0].NumOfVertices(), dout[0].NumOfVertices());
  for (int i = 0; i < fo[0].NumOfVertices(); ++i) EXPECT_NEAR(fo[0][i].x, dout[0][i].x, 1e-5);
  EXPECT_EQ(offset.ChordAccuracy(), 0.01);
  EXPECT_FALSE(offset.Flag());
  EXPECT_EQ(CALOffsetPolygons(0.0, true).ChordAccuracy(), 0.001);
}

}  // namespace
