#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "suitelibs/geomprim/r2d_region.h"

namespace {

using Poly = CALR2dRegion::Poly;
using P2 = CALVec2d<double>;

Poly MakePoly(const std::vector<P2>& pts) {
  Poly p;
  for (const P2& q : pts) p.AddPoint(q);
  p.FinishInput();
  return p;
}

Poly Rect(double x0, double y0, double x1, double y1, bool ccw = true) {
  return ccw ? MakePoly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) : MakePoly({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

// --- the independent reference: even-odd over the input polygons, brute-force distances

bool EvenOdd(const std::vector<Poly>& polys, const P2& p) {
  bool in = false;
  for (const Poly& poly : polys) {
    const int n = poly.NumOfVertices();
    for (int i = 0, j = n - 1; i < n; j = i++) {
      const P2& a = poly[i];
      const P2& b = poly[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
  }
  return in;
}

double BoundaryDistance(const std::vector<Poly>& polys, const P2& p) {
  double best = 1e300;
  for (const Poly& poly : polys) {
    const int n = poly.NumOfVertices();
    for (int i = 0; i < n; ++i) {
      const P2& a = poly[i];
      const P2& b = poly[(i + 1) % n];
      best = std::min(best, NALPolyGeom::Dist(NALPolyGeom::Lerp(a, b, NALPolyGeom::ClosestFraction(a, b, p)), p));
    }
  }
  return best;
}

std::vector<Poly> PolysOf(const CALR2dRegion& r) {
  std::vector<Poly> out;
  for (int i = 0; i < r.NumOfPolygons(); ++i) out.push_back(r[i]);
  return out;
}

// The area with the sign of orientation; for a region that follows the orientation rule it is
// the area it covers (negative for an inverted one: minus what it leaves out).
double SignedArea(const CALR2dRegion& r) {
  double sum = 0;
  for (int i = 0; i < r.NumOfPolygons(); ++i) sum += r[i].SignedArea();
  return sum;
}

// Every polygon follows the rule: a polygon inside an even number of others (an outer boundary)
// is counter-clockwise, one inside an odd number (a hole) clockwise; the other way round when
// the region is inverted.
void ExpectOrientationRule(const CALR2dRegion& r) {
  const std::vector<Poly> polys = PolysOf(r);
  for (size_t i = 0; i < polys.size(); ++i) {
    ASSERT_GE(polys[i].NumOfVertices(), 3);
    ASSERT_TRUE(polys[i].Closed());
    int depth = 0;
    for (size_t j = 0; j < polys.size(); ++j) {
      if (j == i) continue;
      for (int k = 0; k < polys[i].NumOfVertices(); ++k) {
        const P2 v = polys[i][k];
        if (BoundaryDistance({polys[j]}, v) < 1e-12) continue;  // on j: another vertex decides
        depth += EvenOdd({polys[j]}, v) ? 1 : 0;
        break;
      }
    }
    EXPECT_EQ(polys[i].Ccw(), (depth % 2 == 0) != r.IsInverted()) << "polygon " << i << " at depth " << depth;
  }
}

// --- random polygon sets on a coarse lattice (touching edges and shared vertices are common),
// with holes, and general star polygons

struct SCaseMaker {
  std::mt19937 rng;
  explicit SCaseMaker(unsigned seed) : rng(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

  Poly Star(double cx, double cy, double r0, double r1, int n, bool lattice) {
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(Real(0, 2 * std::numbers::pi));
    std::sort(angles.begin(), angles.end());
    std::vector<P2> pts;
    for (double a : angles) {
      const double r = Real(r0, r1);
      P2 p(cx + r * std::cos(a), cy + r * std::sin(a));
      if (lattice) p = P2(std::round(p.x), std::round(p.y));
      if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
    }
    if (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
    return MakePoly(pts);
  }

  std::vector<Poly> Set() {
    std::vector<Poly> polys;
    const int kind = Int(0, 3);
    const int count = Int(1, 3);
    for (int k = 0; k < count; ++k) {
      if (kind == 0 || (kind == 3 && k == 0)) {
        // Lattice rectangles, often sharing edges and corners; sometimes with a hole.
        const int x0 = Int(0, 14), y0 = Int(0, 14);
        const int x1 = x0 + Int(2, 6), y1 = y0 + Int(2, 6);
        polys.push_back(Rect(x0, y0, x1, y1, Int(0, 1) == 1));
        if (Int(0, 2) == 0) polys.push_back(Rect(x0 + 1, y0 + 1, x1 - (x1 - x0 > 2 ? 1 : 0), y1 - 1, Int(0, 1) == 1));
      } else if (kind == 1) {
        polys.push_back(Star(Int(4, 16), Int(4, 16), 1.5, 6, Int(3, 9), true));
      } else {
        const double cx = Real(4, 16), cy = Real(4, 16);
        polys.push_back(Star(cx, cy, 2, 6, Int(3, 12), false));
        if (Int(0, 1) == 0) polys.push_back(Star(cx, cy, 0.3, 1.5, Int(3, 8), false));  // a hole
      }
    }
    return polys;
  }
};

CALR2dRegion RegionOf(const std::vector<Poly>& polys, bool inverted = false) {
  CALR2dRegion r(inverted);
  for (const Poly& p : polys) r.AddPolygon(p, -1.0);
  return r;
}

TEST(R2dRegionBooleanTest, RandomPairsAgreeWithEvenOddMembershipAndAreaIdentities) {
  SCaseMaker maker(61);
  std::uniform_real_distribution<double> coord(-1.0, 23.0);
  for (int c = 0; c < 200; ++c) {
    SCOPED_TRACE(c);
    const std::vector<Poly> a = maker.Set();
    const std::vector<Poly> b = maker.Set();
    const CALR2dRegion ra = RegionOf(a), rb = RegionOf(b);
    const CALR2dRegion u = ra + rb, i = ra * rb, d = ra - rb;
    EXPECT_FALSE(u.IsInverted());
    EXPECT_FALSE(i.IsInverted());
    EXPECT_FALSE(d.IsInverted());
    const std::vector<Poly> pu = PolysOf(u), pi = PolysOf(i), pd = PolysOf(d);

    for (int k = 0; k < 2000; ++k) {
      const P2 p(coord(maker.rng), coord(maker.rng));
      if (BoundaryDistance(a, p) < 1e-5 || BoundaryDistance(b, p) < 1e-5) continue;
      const bool inA = EvenOdd(a, p), inB = EvenOdd(b, p);
      ASSERT_EQ(EvenOdd(pu, p), inA || inB) << p.x << " " << p.y;
      ASSERT_EQ(EvenOdd(pi, p), inA && inB) << p.x << " " << p.y;
      ASSERT_EQ(EvenOdd(pd, p), inA && !inB) << p.x << " " << p.y;
      ASSERT_EQ(u.Location(p, 0.0), inA || inB ? 0 : 2);
    }

    // The inputs' own areas, normalised by a union with nothing.
    const double areaA = SignedArea(ra + CALR2dRegion()), areaB = SignedArea(rb + CALR2dRegion());
    const double scale = std::max({areaA + areaB, 1.0});
    EXPECT_NEAR(SignedArea(u) + SignedArea(i), areaA + areaB, 1e-9 * scale);
    EXPECT_NEAR(SignedArea(d), areaA - SignedArea(i), 1e-9 * scale);
    ExpectOrientationRule(u);
    ExpectOrientationRule(i);
    ExpectOrientationRule(d);
  }
}

TEST(R2dRegionBooleanTest, InvertedOperandsFollowTheComplement) {
  // Every combination of inversions on two overlapping squares, checked point by point.
  const std::vector<Poly> a = {Rect(0, 0, 4, 4)}, b = {Rect(2, 2, 6, 6)};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-2.0, 8.0);
  for (int ia = 0; ia < 2; ++ia) {
    for (int ib = 0; ib < 2; ++ib) {
      const CALR2dRegion ra = RegionOf(a, ia), rb = RegionOf(b, ib);
      const CALR2dRegion u = ra + rb, i = ra * rb, d = ra - rb;
      for (const CALR2dRegion* r : {&u, &i, &d}) ExpectOrientationRule(*r);
      for (int k = 0; k < 400; ++k) {
        const P2 p(coord(rng), coord(rng));
        if (BoundaryDistance(a, p) < 1e-6 || BoundaryDistance(b, p) < 1e-6) continue;
        const bool inA = EvenOdd(a, p) != (ia == 1), inB = EvenOdd(b, p) != (ib == 1);
        ASSERT_EQ(u.Location(p, 0.0), inA || inB ? 0 : 2);
        ASSERT_EQ(i.Location(p, 0.0), inA && inB ? 0 : 2);
        ASSERT_EQ(d.Location(p, 0.0), inA && !inB ? 0 : 2);
      }
    }
  }
  // The whole plane minus nothing is the whole plane; nothing minus anything is nothing.
  const CALR2dRegion all(true);
  EXPECT_EQ((all - CALR2dRegion()).Location({1e9, 1e9}, 0.0), 0);
  EXPECT_TRUE((CALR2dRegion() - RegionOf(a)).Empty());
  EXPECT_EQ((CALR2dRegion() - RegionOf(a)).Location({1, 1}, 0.0), 2);
}

TEST(R2dRegionTest, LocationBoundaryToleranceAndNotANumber) {
  CALR2dRegion r;
  r.AddPolygon(Rect(0, 0, 10, 10), 0.001);
  r.AddPolygon(Rect(4, 4, 6, 6, false), 0.001);
  struct SCase {
    P2 p;
    double tol;
    int expected;
  } cases[] = {
      {{1, 1}, 0.0, 0},   {{5, 5}, 0.0, 2},      {{11, 5}, 0.0, 2},     {{10, 5}, 0.0, 1},   {{4, 5}, 0.0, 1},
      {{0, 0}, 0.0, 1},   {{10.05, 5}, 0.1, 1},  {{10.05, 5}, 0.01, 2}, {{9.95, 5}, 0.1, 1}, {{9.95, 5}, 0.0, 0},
      {{std::nan(""), 1}, 0.0, 3},
  };
  for (const SCase& c : cases) EXPECT_EQ(r.Location(c.p, c.tol), c.expected) << c.p.x << "," << c.p.y;
  r.Invert();
  EXPECT_TRUE(r.IsInverted());
  EXPECT_EQ(r.Location({1, 1}, 0.0), 2);
  EXPECT_EQ(r.Location({5, 5}, 0.0), 0);
  EXPECT_EQ(r.Location({10, 5}, 0.0), 1);
  // Inverting reverses the polygons, so the area stays on their left.
  EXPECT_FALSE(r[0].Ccw());
  EXPECT_TRUE(r[1].Ccw());
  const CALR2dRegion c = r.Complement();
  EXPECT_FALSE(c.IsInverted());
  EXPECT_TRUE(c[0].Ccw());
  EXPECT_TRUE(r.IsInverted());  // the complement is a new region
}

TEST(R2dRegionTest, AddingPolygonsAndBoxes) {
  CALR2dRegion r;
  // Vertices within the tolerance of the one kept before them are dropped, and the last one
  // within it of the first.
  r.AddPolygon(MakePoly({{0, 0}, {0.0005, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0.0005}}), 0.001);
  ASSERT_EQ(r.NumOfPolygons(), 1);
  EXPECT_EQ(r[0].NumOfVertices(), 4);
  r.AddPolygon(MakePoly({{0, 0}, {0.0005, 0}, {0.0005, 0.0005}}), 0.001);  // collapses: not added
  EXPECT_EQ(r.NumOfPolygons(), 1);
  r.AddPolygon(MakePoly({{0, 0}, {0.0005, 0}, {0.0005, 0.0005}}), -1.0);   // as it is
  EXPECT_EQ(r.NumOfPolygons(), 2);
  EXPECT_EQ(r[1].NumOfVertices(), 3);

  CALClosedPoly2D f;
  for (const CALVec2d<float>& q : {CALVec2d<float>(5, 5), CALVec2d<float>(6, 5), CALVec2d<float>(6, 6)}) f.AddPoint(q);
  f.FinishInput();
  f.SetUserValue(77);
  r.AddPolygon(f, 0.001);
  ASSERT_EQ(r.NumOfPolygons(), 3);
  EXPECT_EQ(r[2][1], P2(6, 5));
  EXPECT_EQ(r[2].UserValue(), 77);
  EXPECT_NE(r.GetPolyInterface(2), nullptr);
  EXPECT_EQ(r.GetPolyInterface(3), nullptr);

  CALR2dRegion boxes;
  boxes.AddPolygon(CALBox2d<double>(1, 2, 3, 4), true);
  boxes.AddPolygon(CALBox2d<double>(1, 2, 3, 4), false);
  EXPECT_EQ(boxes[0][1], P2(3, 2));
  EXPECT_TRUE(boxes[0].Ccw());
  EXPECT_EQ(boxes[1][1], P2(1, 4));
  EXPECT_FALSE(boxes[1].Ccw());
  EXPECT_EQ(boxes.Box(), CALBox2d<double>(1, 2, 3, 4));
  EXPECT_EQ(CALR2dRegion().Box(), CALBox2d<double>());
  boxes.Free();
  EXPECT_TRUE(boxes.Empty());
}

TEST(R2dRegionTest, OrientationByTopologyAndConnectedPieces) {
  // Two outlines, one with a hole that holds an island, all given clockwise.
  CALR2dRegion r;
  r.AddPolygon(Rect(0, 0, 10, 10, false), -1);
  r.AddPolygon(Rect(2, 2, 8, 8, false), -1);
  r.AddPolygon(Rect(4, 4, 6, 6, false), -1);
  r.AddPolygon(Rect(20, 0, 25, 5, false), -1);
  ASSERT_TRUE(r.SetOrientationByTopology());
  EXPECT_TRUE(r[0].Ccw());
  EXPECT_FALSE(r[1].Ccw());
  EXPECT_TRUE(r[2].Ccw());
  EXPECT_TRUE(r[3].Ccw());
  EXPECT_DOUBLE_EQ(SignedArea(r), 100 - 36 + 4 + 25);

  CALVector<CALR2dRegion> pieces;
  EXPECT_TRUE(r.Divide2ConnectedRegions(pieces));
  ASSERT_EQ(pieces.Count(), 3);
  EXPECT_EQ(pieces[0].NumOfPolygons(), 2);  // the ring
  EXPECT_EQ(pieces[1].NumOfPolygons(), 1);  // the island
  EXPECT_EQ(pieces[2].NumOfPolygons(), 1);
  EXPECT_DOUBLE_EQ(SignedArea(pieces[0]), 64);
  for (const CALR2dRegion& piece : pieces) ExpectOrientationRule(piece);

  // Inverted: the unbounded piece first (outside both outlines), then the inside of the hole
  // around the island.
  CALR2dRegion inv = r.Complement();
  EXPECT_TRUE(inv.Divide2ConnectedRegions(pieces));
  ASSERT_EQ(pieces.Count(), 2);
  EXPECT_TRUE(pieces[0].IsInverted());
  EXPECT_EQ(pieces[0].NumOfPolygons(), 2);
  EXPECT_EQ(pieces[0].Location({15, 5}, 0), 0);
  EXPECT_FALSE(pieces[1].IsInverted());
  EXPECT_EQ(pieces[1].Location({3, 3}, 0), 0);
  EXPECT_EQ(pieces[1].Location({5, 5}, 0), 2);
  for (const CALR2dRegion& piece : pieces) ExpectOrientationRule(piece);

  // One piece: false, and the piece is there.
  CALR2dRegion one;
  one.AddPolygon(Rect(0, 0, 1, 1), -1);
  EXPECT_FALSE(one.Divide2ConnectedRegions(pieces));
  EXPECT_EQ(pieces.Count(), 1);

  // Crossing outlines have no nesting: nothing changes.
  CALR2dRegion crossing;
  crossing.AddPolygon(Rect(0, 0, 4, 4, false), -1);
  crossing.AddPolygon(Rect(2, 2, 6, 6, false), -1);
  EXPECT_FALSE(crossing.SetOrientationByTopology());
  EXPECT_FALSE(crossing[0].Ccw());
  EXPECT_FALSE(crossing.Divide2ConnectedRegions(pieces));
  ASSERT_EQ(pieces.Count(), 1);
  EXPECT_EQ(pieces[0].NumOfPolygons(), 2);

  // Touching at a corner or along an edge is fine.
  CALR2dRegion touching;
  touching.AddPolygon(Rect(0, 0, 4, 4, false), -1);
  touching.AddPolygon(Rect(0, 0, 2, 2, true), -1);
  EXPECT_TRUE(touching.SetOrientationByTopology());
  EXPECT_TRUE(touching[0].Ccw());
  EXPECT_FALSE(touching[1].Ccw());
}

TEST(R2dRegionTest, CutPolygonGivesThePairsOfTheInsideStretches) {
  CALR2dRegion r;
  r.AddPolygon(Rect(0, 0, 10, 10), 0.001);
  auto cut = [&](const std::vector<P2>& pts, bool closed) {
    CALPolygon<2, double> p;
    for (const P2& q : pts) p.AddPoint(q);
    p.FinishInput(closed);
    CALVector<P2> out;
    EXPECT_TRUE(r.CutPolygon(p, out));
    return std::vector<P2>(out.begin(), out.end());
  };
  // An open line through the square.
  EXPECT_EQ(cut({{-5, 5}, {15, 5}}, false), (std::vector<P2>{{0, 5}, {10, 5}}));
  // Starting inside: the start opens the first pair.
  EXPECT_EQ(cut({{5, 5}, {15, 5}, {15, 7}, {5, 7}}, false), (std::vector<P2>{{5, 5}, {10, 5}, {10, 7}, {5, 7}}));
  // A closed loop that starts inside: the stretch through the start comes last.
  EXPECT_EQ(cut({{5, 5}, {15, 5}, {15, 7}, {5, 7}}, true), (std::vector<P2>{{10, 7}, {10, 5}}));
  // Wholly inside: the first vertex twice; wholly outside: nothing.
  EXPECT_EQ(cut({{1, 1}, {2, 1}, {2, 2}}, true), (std::vector<P2>{{1, 1}, {1, 1}}));
  EXPECT_TRUE(cut({{20, 1}, {22, 1}, {22, 2}}, true).empty());
  // A vertex on the boundary between an outside and an inside edge is the crossing.
  EXPECT_EQ(cut({{-2, 5}, {0, 5}, {3, 6}, {3, 12}}, false), (std::vector<P2>{{0, 5}, {3, 10}}));

  CALPolygon<2, double> outside;
  outside.AddPoint({20, 20});
  outside.AddPoint({30, 20});
  outside.FinishInput(false);
  EXPECT_FALSE(r.HasCutPolygon(outside));
  CALPolygon<2, double> through;
  through.AddPoint({-1, 1});
  through.AddPoint({1, 1});
  through.FinishInput(false);
  EXPECT_TRUE(r.HasCutPolygon(through));
  CALPolygon<2, double> single;
  single.AddPoint({1, 1});
  CALVector<P2> out;
  EXPECT_FALSE(r.CutPolygon(single, out));
}

TEST(R2dRegionTest, PermanentOperandMatchesThePlainBooleans) {
  SCaseMaker maker(62);
  CALR2dRegion operand;
  for (int k = 0; k < 12; ++k) operand.AddPolygon(maker.Star(maker.Real(0, 40), maker.Real(0, 40), 1, 4, 7, false), -1);
  for (int inverted = 0; inverted < 2; ++inverted) {
    CALR2dRegion op = inverted ? operand.Complement() : operand;
    CALR2dPermanentOperand prepared(op, CALBox2d<double>(0, 0, 40, 40));
    prepared.Init();
    for (int k = 0; k < 30; ++k) {
      // Small triangles, as a triangulation would give.
      const double x = maker.Real(0, 38), y = maker.Real(0, 38);
      CALR2dRegion tri;
      tri.AddPolygon(MakePoly({{x, y}, {x + maker.Real(0.5, 2), y}, {x, y + maker.Real(0.5, 2)}}), 0.001);
      const CALR2dRegion in = prepared.Intersection(tri), out = prepared.OppositeSub(tri);
      const CALR2dRegion in2 = op * tri, out2 = tri - op;
      EXPECT_NEAR(SignedArea(in), SignedArea(in2), 1e-9);
      EXPECT_NEAR(SignedArea(out), SignedArea(out2), 1e-9);
      EXPECT_NEAR(SignedArea(in) + SignedArea(out), SignedArea(tri + CALR2dRegion()), 1e-9);
    }
  }
}

}  // namespace
