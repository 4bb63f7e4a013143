#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "suitelibs/geomprim/poly_region.h"

namespace {

using F2 = CALVec2d<float>;
using Poly = CALClosedPoly2D;

Poly MakePoly(const std::vector<F2>& pts) {
  Poly p;
  for (const F2& q : pts) p.AddPoint(q);
  p.FinishInput();
  return p;
}

Poly Rect(float x0, float y0, float x1, float y1) { return MakePoly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

// --- brute force: on-segment (exact, or within the tolerance) and even-odd by a horizontal ray

bool OnSegment(const F2& a, const F2& b, const F2& p, double tol) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, px = p.x, py = p.y;
  if (tol > 0) {
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double f = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = ax + f * dx - px, ey = ay + f * dy - py;
    return ex * ex + ey * ey <= tol * tol;
  }
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax) == 0 && std::min(ax, bx) <= px && px <= std::max(ax, bx) &&
         std::min(ay, by) <= py && py <= std::max(ay, by);
}

// 0 inside, 1 boundary, 2 outside, before inversion.
int Brute(const std::vector<Poly>& polys, const F2& p, double tol) {
  bool in = false;
  for (const Poly& poly : polys) {
    const int n = poly.NumOfVertices();
    for (int i = 0, j = n - 1; i < n; j = i++) {
      if (OnSegment(poly[j], poly[i], p, tol)) return 1;
      const double ax = poly[i].x, ay = poly[i].y, bx = poly[j].x, by = poly[j].y;
      if ((ay > p.y) != (by > p.y) && p.x < ax + (p.y - ay) * (bx - ax) / (by - ay)) in = !in;
    }
  }
  return in ? 0 : 2;
}

int BruteRegion(const std::vector<Poly>& polys, bool inverted, const F2& p, double tol) {
  const int raw = Brute(polys, p, tol);
  return raw == 1 ? 1 : ((raw == 0) != inverted ? 0 : 2);
}

// A star polygon on the integer lattice (its rounding may make it cross itself: even-odd still
// holds).
Poly LatticeStar(std::mt19937& rng, float cx, float cy, float r0, float r1, int n) {
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(r0, r1);
  std::vector<double> a;
  for (int i = 0; i < n; ++i) a.push_back(angle(rng));
  std::sort(a.begin(), a.end());
  std::vector<F2> pts;
  for (double t : a) {
    const double r = radius(rng);
    const F2 p(std::round(cx + r * std::cos(t)), std::round(cy + r * std::sin(t)));
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  }
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  return MakePoly(pts);
}

std::vector<Poly> LatticeSet(std::mt19937& rng, int stars, int vertices) {
  std::uniform_real_distribution<double> centre(15, 85);
  std::vector<Poly> polys;
  for (int k = 0; k < stars; ++k) {
    const float cx = std::round(centre(rng)), cy = std::round(centre(rng));
    polys.push_back(LatticeStar(rng, cx, cy, 8, 20, vertices));
    polys.push_back(LatticeStar(rng, cx, cy, 2, 5, 6));  // a hole
  }
  polys.push_back(Rect(10, 10, 40, 30));  // overlaps a star now and then: even-odd
  return polys;
}

// Query points: uniform, and 1 % placed exactly on vertices and on edges (edge points at quarters
// of the edge, which are exact in float on the lattice).
std::vector<F2> QueryPoints(std::mt19937& rng, const std::vector<Poly>& polys, int count) {
  std::uniform_real_distribution<float> coord(-5, 105);
  std::uniform_int_distribution<int> pick(0, 1 << 30);
  std::vector<F2> pts;
  for (int k = 0; k < count; ++k) {
    if (k % 100 == 0 || k % 100 == 50) {
      const Poly& poly = polys[static_cast<size_t>(pick(rng)) % polys.size()];
      const int i = pick(rng) % poly.NumOfVertices();
      if (k % 100 == 0) {
        pts.push_back(poly[i]);
      } else {
        const F2 a = poly[i], b = poly[poly.EdgeEnd(i)];
        const float f = 0.25f * static_cast<float>(1 + pick(rng) % 3);
        pts.push_back(F2(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f));
      }
    } else {
      pts.push_back(F2(coord(rng), coord(rng)));
    }
  }
  return pts;
}

TEST(PolyRegionTest, PointLocationAgreesWithBruteForceForPlainAndInvertedRegions) {
  std::mt19937 rng(61);
  const std::vector<Poly> polys = LatticeSet(rng, 4, 40);
  const std::vector<F2> pts = QueryPoints(rng, polys, 100000);
  for (int inverted = 0; inverted < 2; ++inverted) {
    CALPolyRegion region(inverted == 1, 100);
    for (const Poly& p : polys) region.AddPolygon(p);
    region.Preprocess();
    ASSERT_TRUE(region.Preprocessed());
    int boundary = 0;
    for (const F2& p : pts) {
      const int expected = BruteRegion(polys, inverted == 1, p, 0.0);
      boundary += expected == 1;
      ASSERT_EQ(region.PointLocation(p), expected) << p.x << ", " << p.y;
    }
    EXPECT_GE(boundary, 1000);  // the placed points are all on the boundary
    // Within a tolerance: every point within it of an edge is on the boundary.
    for (size_t k = 0; k < pts.size(); k += 7) {
      ASSERT_EQ(region.PointLocationWithTol(pts[k], 0.25f), BruteRegion(polys, inverted == 1, pts[k], 0.25))
          << pts[k].x << ", " << pts[k].y;
    }
  }
}

TEST(PolyRegionTest, AnUnpreparedRegionAnswersLikeAPreparedOne) {
  std::mt19937 rng(62);
  const std::vector<Poly> polys = LatticeSet(rng, 2, 25);
  CALPolyRegion prepared, unprepared;
  for (const Poly& p : polys) {
    prepared.AddSavePolygon(p);
    unprepared.AddSavePolygon(p);
  }
  prepared.Preprocess();
  EXPECT_FALSE(unprepared.Preprocessed());
  for (const F2& p : QueryPoints(rng, polys, 3000)) {
    ASSERT_EQ(unprepared.PointLocation(p), prepared.PointLocation(p));
    ASSERT_EQ(unprepared.IsPointCloserThan(p, 1.5f), prepared.IsPointCloserThan(p, 1.5f));
  }
}

// Kleene rule of a combined region, from the operands' brute-force answers: 2 inside, 1 undecided
// (boundary), 0 outside.
int Member(int location) { return location == 0 ? 2 : location == 1 ? 1 : 0; }

TEST(PolyRegionTest, PointLocationOfAMultiOperandRegionAgreesWithBruteForce) {
  std::mt19937 rng(63);
  struct SOp {
    std::vector<Poly> polys;
    bool inverted;
    int operation;
  };
  std::vector<SOp> ops;
  ops.push_back({LatticeSet(rng, 2, 30), false, 0});
  ops.push_back({LatticeSet(rng, 1, 30), false, 0});
  ops.push_back({LatticeSet(rng, 2, 20), false, 2});
  ops.push_back({{Rect(0, 0, 70, 100)}, false, 1});
  ops.push_back({LatticeSet(rng, 1, 12), false, 3});
  ops.push_back({{Rect(90, 90, 95, 95)}, true, 2});  // subtracting an inverted region keeps its inside
  std::vector<CALPolyRegion> regions(ops.size());
  CALMultiPolyRegion multi;
  for (size_t k = 0; k < ops.size(); ++k) {
    regions[k].mInverted = ops[k].inverted;
    for (const Poly& p : ops[k].polys) regions[k].AddSavePolygon(p);
    regions[k].Preprocess();
    multi.AddPolyRegion(&regions[k], ops[k].operation);
  }
  multi.AddPolyRegion(nullptr, 0);  // ignored
  ASSERT_EQ(multi.NumOfPolyRegions(), 6);
  EXPECT_EQ(multi.GetOperationType(2), 2);
  EXPECT_EQ(multi.GetPolyRegion(3), &regions[3]);
  multi.Preprocess();
  EXPECT_TRUE(multi.Preprocessed());

  std::vector<Poly> all;
  for (const SOp& op : ops) all.insert(all.end(), op.polys.begin(), op.polys.end());
  for (const F2& p : QueryPoints(rng, all, 100000)) {
    int running = 0;  // the multi-region has no polygons of its own: it starts empty
    for (const SOp& op : ops) {
      const int v = Member(BruteRegion(op.polys, op.inverted, p, 0.0));
      switch (op.operation) {
        case 0: running = std::max(running, v); break;
        case 1: running = std::min(running, v); break;
        case 2: running = std::min(running, 2 - v); break;
        case 3: running = running == 1 || v == 1 ? 1 : (running == v ? 0 : 2); break;
      }
    }
    const int expected = running == 2 ? 0 : running == 0 ? 2 : 1;
    ASSERT_EQ(multi.PointLocation(p), expected) << p.x << ", " << p.y;
  }
}

TEST(PolyRegionTest, UnknownAnswersAndEmptyRegions) {
  CALPolyRegion empty;
  EXPECT_EQ(empty.PointLocation({1, 1}), CALPolyRegion::eUnknown);  // no polygons, never prepared
  EXPECT_TRUE(empty.Empty());
  empty.Preprocess();
  EXPECT_EQ(empty.PointLocation({1, 1}), CALPolyRegion::eOutside);
  empty.mInverted = true;
  EXPECT_EQ(empty.PointLocation({1, 1}), CALPolyRegion::eInside);

  CALPolyRegion square;
  square.AddSavePolygon(Rect(0, 0, 10, 10));
  square.Preprocess();
  EXPECT_EQ(square.PointLocation({std::nanf(""), 1}), CALPolyRegion::eUnknown);
  EXPECT_EQ(square.PointLocation({5, 5}), CALPolyRegion::eInside);

  // A multi-region whose only operand is an inverted region without polygons that nobody
  // prepared covers everything: an unknown answer counts as the operand's inversion.
  CALPolyRegion fallback(true, 100);
  CALMultiPolyRegion multi;
  EXPECT_TRUE(multi.Empty());
  EXPECT_EQ(multi.GetOperationType(0), CALPolyRegion::ePlainSet);
  multi.AddPolyRegion(&fallback, 0);
  EXPECT_FALSE(multi.Empty());
  EXPECT_EQ(multi.PointLocation({123, -4}), CALPolyRegion::eInside);
  EXPECT_EQ(multi.PointLocation({std::nanf(""), 0}), CALPolyRegion::eUnknown);
  multi.Clear(false);
  EXPECT_EQ(multi.NumOfPolyRegions(), 0);
}

TEST(PolyRegionTest, AddedPolygonsAreReferencedAndSavedOnesCopied) {
  const Poly a = Rect(0, 0, 10, 10);
  const Poly b = Rect(20, 0, 30, 5);
  CALPolyRegion region;
  region.AddPolygon(a);
  region.AddSavePolygon(b);
  EXPECT_EQ(region.NumberOfPolygons(), 2);
  EXPECT_EQ(region.NumberOfSavedPolygons(), 1);
  EXPECT_EQ(region.Polygon(0), &a);
  EXPECT_NE(region.SavedPolygon(0), &b);
  EXPECT_EQ(region.SavedPolygon(0)->Points()[2], F2(30, 5));
  EXPECT_EQ(region.Polygon(1), region.SavedPolygon(0));
  EXPECT_EQ(region.SavedPolygon(1), nullptr);
  CALVector<Poly> saved;
  region.SavedPolygons(saved);
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_EQ(saved[0].NumOfVertices(), 4);
  EXPECT_EQ(region.Box(), CALBox2d<float>(0, 0, 30, 10));

  // A copy has its own saved polygons and answers the same.
  region.Preprocess();
  const CALPolyRegion copy(region);
  EXPECT_NE(copy.SavedPolygon(0), region.SavedPolygon(0));
  EXPECT_TRUE(copy.Preprocessed());
  EXPECT_EQ(copy.PointLocation({25, 2}), CALPolyRegion::eInside);

  region.AddSavePolygon(Rect(40, 0, 41, 1));
  EXPECT_FALSE(region.Preprocessed());  // a change needs a new Preprocess
  region.Clear(true);
  EXPECT_EQ(region.NumberOfPolygons(), 0);
  EXPECT_EQ(region.Box(), CALBox2d<float>());
  EXPECT_EQ(region.PointLocation({5, 5}), CALPolyRegion::eUnknown);
}

// --- segments

struct SBruteCrossing {
  const Poly* poly;
  int edge;
  double t;
};

// Every proper crossing of the segment with an edge, sorted along the segment.
std::vector<SBruteCrossing> BruteCrossings(const std::vector<Poly>& polys, const F2& a, const F2& b) {
  std::vector<SBruteCrossing> out;
  for (const Poly& poly : polys) {
    const int n = poly.NumOfVertices();
    for (int i = 0; i < n; ++i) {
      const F2 u = poly[i], v = poly[(i + 1) % n];
      const double rx = double(b.x) - a.x, ry = double(b.y) - a.y, sx = double(v.x) - u.x, sy = double(v.y) - u.y;
      const double den = rx * sy - ry * sx;
      if (den == 0) continue;
      const double t = ((double(u.x) - a.x) * sy - (double(u.y) - a.y) * sx) / den;
      const double s = ((double(u.x) - a.x) * ry - (double(u.y) - a.y) * rx) / den;
      if (t > 0 && t <= 1 && s >= 0 && s <= 1) out.push_back({&poly, i, t});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const SBruteCrossing& x, const SBruteCrossing& y) { return x.t < y.t; });
  return out;
}

TEST(PolyRegionTest, IntersectSegmentGivesTheBruteForceCrossingsInOrder) {
  std::mt19937 rng(64);
  const std::vector<Poly> polys = LatticeSet(rng, 4, 40);
  CALPolyRegion region;
  for (const Poly& p : polys) region.AddPolygon(p);
  region.Preprocess();
  std::uniform_real_distribution<float> coord(-5, 105);
  CALVector<CALPolyRegion::CIntersection> got;
  for (int k = 0; k < 3000; ++k) {
    const F2 a(coord(rng), coord(rng));
    const F2 b = k % 3 == 0 ? F2(a.x + coord(rng) * 0.05f, a.y - coord(rng) * 0.05f) : F2(coord(rng), coord(rng));
    bool startInside = false;
    const int n = region.IntersectSegment(a, b, startInside, got);
    const std::vector<SBruteCrossing> expected = BruteCrossings(polys, a, b);
    ASSERT_EQ(n, static_cast<int>(expected.size())) << k;
    ASSERT_EQ(got.Count(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(got[i].mPolygon, expected[static_cast<size_t>(i)].poly);
      EXPECT_EQ(got[i].mEdge, expected[static_cast<size_t>(i)].edge);
      EXPECT_NEAR(got[i].mSegmentParam, expected[static_cast<size_t>(i)].t, 1e-9);
      // The point on the polygon is the point on the segment.
      const F2 onPoly = got[i].GetPoint();
      const double t = expected[static_cast<size_t>(i)].t;
      EXPECT_NEAR(onPoly.x, a.x + (b.x - a.x) * t, 1e-3);
      EXPECT_NEAR(onPoly.y, a.y + (b.y - a.y) * t, 1e-3);
    }
    const int start = Brute(polys, a, 0.0);
    if (start != 1) {
      ASSERT_EQ(startInside, start == 0) << k;
    }
  }
}

// The property callers rely on: starting from the start flag and switching at every crossing
// gives the location everywhere along the segment, even through vertices and along edges.
template <class Region>
void ExpectCrossingsSwitchTheArea(const Region& region, const F2& a, const F2& b) {
  bool inside = false;
  CALVector<CALPolyRegion::CIntersection> got;
  region.IntersectSegment(a, b, inside, got);
  std::vector<double> t = {0.0};
  for (const auto& x : got) {
    ASSERT_GE(x.mSegmentParam, t.back());
    t.push_back(x.mSegmentParam);
  }
  t.push_back(1.0);
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (i > 0) inside = !inside;
    if (t[i + 1] - t[i] < 1e-9) continue;
    const double m = 0.5 * (t[i] + t[i + 1]);
    const F2 p(static_cast<float>(a.x + (b.x - a.x) * m), static_cast<float>(a.y + (b.y - a.y) * m));
    // A stretch along an edge has its midpoint on the boundary, rounded to either side.
    if (region.PointLocationWithTol(p, 1e-3f) == CALPolyRegion::eOnBoundary) continue;
    const auto loc = region.PointLocation(p);
    ASSERT_EQ(loc == CALPolyRegion::eInside, inside)
        << "(" << a.x << "," << a.y << ")->(" << b.x << "," << b.y << ") stretch " << i;
  }
}

TEST(PolyRegionTest, CrossingsSwitchTheAreaOnLatticeSegmentsThroughVerticesAndAlongEdges) {
  std::mt19937 rng(65);
  const std::vector<Poly> polys = LatticeSet(rng, 3, 30);
  CALPolyRegion region;
  for (const Poly& p : polys) region.AddSavePolygon(p);
  region.Preprocess();
  std::uniform_int_distribution<int> coord(0, 100);
  std::uniform_int_distribution<int> pick(0, 1 << 30);
  for (int k = 0; k < 4000; ++k) {
    F2 a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
    if (k % 2 == 0) {  // along an edge, or from a vertex
      const Poly& poly = polys[static_cast<size_t>(pick(rng)) % polys.size()];
      const int i = pick(rng) % poly.NumOfVertices();
      a = poly[i];
      if (k % 4 == 0) b = poly[poly.EdgeEnd(i)] + (poly[poly.EdgeEnd(i)] - poly[i]);
    }
    if (a == b) continue;
    ExpectCrossingsSwitchTheArea(region, a, b);
  }
}

TEST(PolyRegionTest, SegmentsOnTheBoundaryOfASquare) {
  CALPolyRegion region;
  region.AddSavePolygon(Rect(0, 0, 10, 10));
  region.Preprocess();
  struct SCase {
    F2 a, b;
    bool startInside;
    std::vector<double> t;
  } cases[] = {
      {{-5, 5}, {15, 5}, false, {0.25, 0.75}},
      {{0, 5}, {5, 5}, true, {}},      // from the boundary inward: starts inside, no crossing at the start
      {{0, 5}, {-5, 5}, false, {}},    // from the boundary outward
      {{5, 5}, {10, 5}, true, {1.0}},  // ends on the boundary: the crossing at the end is given
      {{-5, -5}, {15, 15}, false, {0.25, 0.75}},  // through two corners
      {{-5, 0}, {15, 0}, false, {}},  // along the bottom edge, the area on the left
      {{15, 10}, {-5, 10}, false, {}},  // along the top edge, the area on the left
  };
  for (const SCase& c : cases) {
    bool inside = !c.startInside;
    CALVector<CALPolyRegion::CIntersection> got;
    region.IntersectSegment(c.a, c.b, inside, got);
    EXPECT_EQ(inside, c.startInside) << c.a.x << "," << c.a.y;
    ASSERT_EQ(got.Count(), static_cast<int>(c.t.size())) << c.a.x << "," << c.a.y;
    for (size_t i = 0; i < c.t.size(); ++i) EXPECT_DOUBLE_EQ(got[static_cast<int>(i)].mSegmentParam, c.t[i]);
    ExpectCrossingsSwitchTheArea(region, c.a, c.b);
  }
  // The normal is on the right of the crossed edge: outward on a counter-clockwise polygon.
  bool inside = false;
  CALVector<CALPolyRegion::CIntersection> got;
  region.IntersectSegment({-5, 5}, {15, 5}, inside, got);
  EXPECT_EQ(got[0].Normal(), F2(-1, 0));
  EXPECT_EQ(got[1].Normal(), F2(1, 0));
  EXPECT_EQ(got[0].GetPoint(), F2(0, 5));

  F2 first(99, 99);
  EXPECT_EQ(region.FindFirstPtIntersectSegment({5, 5}, {5, 20}, inside, first), 1);
  EXPECT_TRUE(inside);
  EXPECT_EQ(first, F2(5, 10));
  EXPECT_EQ(region.FindFirstPtIntersectSegment({1, 1}, {2, 2}, inside, first), 0);
  EXPECT_EQ(first, F2(5, 10));  // untouched

  region.mInverted = true;
  region.IntersectSegment({5, 5}, {15, 5}, inside, got);
  EXPECT_FALSE(inside);
  EXPECT_EQ(got.Count(), 1);
}

TEST(PolyRegionTest, CrossingsOfAMultiOperandRegionAreWhereTheCombinedAreaChanges) {
  CALPolyRegion a, b, c;
  a.AddSavePolygon(Rect(0, 0, 10, 10));
  b.AddSavePolygon(Rect(5, 2, 15, 8));
  c.AddSavePolygon(Rect(2, 4, 12, 6));
  for (CALPolyRegion* r : {&a, &b, &c}) r->Preprocess();
  CALMultiPolyRegion multi;
  multi.AddPolyRegion(&a, 0);
  multi.AddPolyRegion(&b, 0);
  multi.AddPolyRegion(&c, 2);
  bool inside = true;
  CALVector<CALPolyRegion::CIntersection> got;
  // Along y = 5: a from 0, c cut away from 2 to 12, b up to 15; a ending at 10 and b starting at
  // 5 change nothing.
  multi.IntersectSegment({-1, 5}, {20, 5}, inside, got);
  EXPECT_FALSE(inside);
  ASSERT_EQ(got.Count(), 4);
  EXPECT_EQ(got[0].GetPoint(), F2(0, 5));
  EXPECT_EQ(got[1].GetPoint(), F2(2, 5));
  EXPECT_EQ(got[2].GetPoint(), F2(12, 5));
  EXPECT_EQ(got[3].GetPoint(), F2(15, 5));
  // Along y = 3: a and b overlap from 5 to 10, so only 0 and 15 count.
  multi.IntersectSegment({-1, 3}, {20, 3}, inside, got);
  ASSERT_EQ(got.Count(), 2);
  EXPECT_EQ(got[0].GetPoint(), F2(0, 3));
  EXPECT_EQ(got[1].GetPoint(), F2(15, 3));
  std::mt19937 rng(66);
  std::uniform_int_distribution<int> coord(-2, 17);
  for (int k = 0; k < 2000; ++k) {
    const F2 p(coord(rng), coord(rng)), q(coord(rng), coord(rng));
    if (!(p == q)) ExpectCrossingsSwitchTheArea(multi, p, q);
  }
  EXPECT_EQ(multi.Box(), CALBox2d<float>(0, 0, 15, 10));
}

TEST(PolyRegionTest, IsPointCloserThanFindsTheNearestEdge) {
  std::mt19937 rng(67);
  const std::vector<Poly> polys = LatticeSet(rng, 3, 30);
  CALPolyRegion region;
  for (const Poly& p : polys) region.AddPolygon(p);
  region.Preprocess();
  std::uniform_real_distribution<float> coord(-5, 105), dist(0.1f, 30.0f);
  for (int k = 0; k < 3000; ++k) {
    const F2 p(coord(rng), coord(rng));
    const float d = dist(rng);
    double best = 1e300;
    const Poly* bestPoly = nullptr;
    int bestEdge = -1;
    for (const Poly& poly : polys) {
      for (int i = 0; i < poly.NumOfVertices(); ++i) {
        const F2 a = poly[i], b = poly[poly.EdgeEnd(i)];
        const double e = NALPolyGeom::Dist(NALPolyGeom::Lerp(a, b, NALPolyGeom::ClosestFraction(a, b, p)), p);
        if (e < best) {
          best = e;
          bestPoly = &poly;
          bestEdge = i;
        }
      }
    }
    const Poly* poly = nullptr;
    int edge = -1;
    const bool closer = region.IsPointCloserThan(p, d, poly, edge);
    ASSERT_EQ(closer, best < d) << k;
    ASSERT_EQ(region.IsPointCloserThan(p, d), closer);
    if (closer && std::fabs(best - d) > 1e-4) {
      const F2 a = (*poly)[edge], b = (*poly)[poly->EdgeEnd(edge)];
      EXPECT_NEAR(NALPolyGeom::Dist(NALPolyGeom::Lerp(a, b, NALPolyGeom::ClosestFraction(a, b, p)), p), best, 1e-5);
      (void)bestPoly;
      (void)bestEdge;
    }
  }
}

TEST(PolyRegionTest, DoublePrecisionRegion) {
  CALPolyRegionDouble region;
  EXPECT_EQ(region.GridLimit(), 1000);
  CALClosedPoly2DTemplate<double> ring;
  for (int i = 0; i < 720; ++i) {
    const double a = 2 * std::numbers::pi * i / 720;
    ring.AddPoint({1e5 + 50 * std::cos(a), 1e5 + 50 * std::sin(a)});
  }
  ring.FinishInput();
  region.AddSavePolygon(ring);
  region.Preprocess();
  EXPECT_EQ(region.PointLocation({1e5, 1e5}), CALPolyRegionDouble::eInside);
  EXPECT_EQ(region.PointLocation({1e5 + 49.9, 1e5}), CALPolyRegionDouble::eInside);
  EXPECT_EQ(region.PointLocation({1e5 + 50.1, 1e5}), CALPolyRegionDouble::eOutside);
  EXPECT_EQ(region.PointLocation(ring[17]), CALPolyRegionDouble::eOnBoundary);
  EXPECT_EQ(region.PointLocationWithTol({1e5 + 50.05, 1e5}, 0.1), CALPolyRegionDouble::eOnBoundary);
  bool inside = false;
  CALVector<CALPolyRegionDouble::CIntersection> got;
  EXPECT_EQ(region.IntersectSegment({1e5, 1e5}, {1e5 + 100, 1e5 + 1}, inside, got), 1);
  EXPECT_TRUE(inside);
}

}  // namespace
