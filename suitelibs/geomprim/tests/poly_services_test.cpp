#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "suitelibs/geomprim/bool_mat.h"
#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/dilute_poly.h"
#include "suitelibs/geomprim/point_hash.h"
#include "suitelibs/geomprim/poly_from_mat.h"
#include "suitelibs/geomprim/poly_intersection.h"

namespace {

using D2 = CALVec2d<double>;
using Poly2 = CALPolygon<2, double>;

TEST(PointHashTest, NeighboursAreEveryPointWithinTheBoxSizeInPlan) {
  std::mt19937 rng(51);
  std::uniform_real_distribution<double> coord(0.0, 100.0);
  CALPointHash<double> hash;
  hash.SetBoxSize(3.7, 2, 10);
  std::vector<CALVec3d<double>> points(3000);
  for (CALVec3d<double>& p : points) {
    p = {coord(rng), coord(rng), coord(rng)};
    hash.AddPoint(p, &p);
  }
  EXPECT_EQ(hash.Count(), 3000);
  CALVector<void*> found;
  for (int q = 0; q < 500; ++q) {
    const CALVec3d<double> p(coord(rng), coord(rng), -50.0);  // z does not count in plan
    hash.GetNeighboringPoints(p, found);
    std::vector<size_t> got;
    for (void* d : found) got.push_back(static_cast<size_t>(static_cast<CALVec3d<double>*>(d) - points.data()));
    std::sort(got.begin(), got.end());
    std::vector<size_t> expected;
    for (size_t k = 0; k < points.size(); ++k)
      if (std::abs(points[k].x - p.x) <= 3.7 && std::abs(points[k].y - p.y) <= 3.7) expected.push_back(k);
    ASSERT_EQ(got, expected);
  }
}

// --- thinning

template <class Poly>
void ExpectThinningContract(const Poly& in, const Poly& out, double tol) {
  // The result is a subsequence of the input that keeps the first vertex (and the last of an open
  // polyline); every dropped vertex lies within the tolerance of the edge that replaced it.
  const int n = in.NumOfVertices();
  std::vector<int> kept;
  int k = 0;
  for (int i = 0; i < out.NumOfVertices(); ++i) {
    while (k < n && !(in[k] == out[i])) ++k;
    ASSERT_LT(k, n) << "not a subsequence";
    kept.push_back(k++);
  }
  ASSERT_FALSE(kept.empty());
  ASSERT_EQ(kept.front(), 0);
  if (!in.Closed()) {
    ASSERT_EQ(kept.back(), n - 1);
  }
  EXPECT_EQ(out.Closed(), in.Closed());
  if (in.Closed()) kept.push_back(n);  // the edge back to vertex 0
  for (size_t s = 0; s + 1 < kept.size(); ++s) {
    const auto& a = in[kept[s]];
    const auto& b = in[kept[s + 1] % n];
    for (int i = kept[s] + 1; i < kept[s + 1]; ++i)
      ASSERT_LE(NALPolyGeom::SegmentDistance(a, b, in[i]), tol + 1e-12) << "vertex " << i;
  }
}

TEST(DilutePolyTest, DroppedVerticesStayWithinTheToleranceOnRandomPolylines) {
  std::mt19937 rng(53);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::uniform_real_distribution<double> turn(-0.6, 0.6);
  for (int round = 0; round < 60; ++round) {
    const bool closed = round % 3 == 0;
    CALPolygon<3, double> in;
    CALPolygon<2, float> in2;
    double heading = 0.0;
    CALVec3d<double> p(0, 0, 0);
    for (int i = 0; i < 300; ++i) {
      if (i % 25 == 0) heading += turn(rng) * 3;
      p += CALVec3d<double>(std::cos(heading) * 0.2 + noise(rng), std::sin(heading) * 0.2 + noise(rng), noise(rng));
      in.AddPoint(p);
      in2.AddPointIfNew(CALVec2d<float>(static_cast<float>(p.x), static_cast<float>(p.y)));
    }
    in.FinishInput(closed);
    in2.FinishInput(closed);
    for (double tol : {0.01, 0.1, 0.5}) {
      CALDilutePoly<3, double> thin;
      CALPolygon<3, double> out;
      thin.Dilute(in, tol, out);
      EXPECT_LT(out.NumOfVertices(), in.NumOfVertices());
      EXPECT_EQ(thin.Removed(), in.NumOfVertices() - out.NumOfVertices());
      ExpectThinningContract(in, out, tol);
      CALDilutePoly<2, float> thin2;
      CALPolygon<2, float> out2;
      thin2.Dilute(in2, tol, out2);
      ExpectThinningContract(in2, out2, tol);
    }
  }
}

TEST(DilutePolyTest, ACollinearRunThinsToItsEnds) {
  std::mt19937 rng(55);
  std::uniform_real_distribution<double> step(0.01, 1.0);
  CALPolygon<2, double> run;
  double s = 0;
  for (int i = 0; i < 50; ++i) {
    run.AddPoint(D2(1.0, 2.0) + D2(3.0, -1.0) * s);
    s += step(rng);
  }
  run.FinishInput(false);
  CALDilutePoly<2, double> thin;
  CALPolygon<2, double> out;
  thin.Dilute(run, 1e-9, out);
  ASSERT_EQ(out.NumOfVertices(), 2);
  EXPECT_EQ(out[0], run[0]);
  EXPECT_EQ(out[1], run[49]);

  // In place, and a closed polyline keeps three vertices with SafeDilute.
  CALPolygon<2, double> flat;
  for (D2 p : {D2(0, 0), D2(5, 0.001), D2(10, 0), D2(5, -0.001)}) flat.AddPoint(p);
  flat.FinishInput(true);
  thin.Dilute(flat, 0.01, out);
  EXPECT_EQ(out.NumOfVertices(), 2);
  thin.SafeDilute(flat, 0.01, flat);
  EXPECT_EQ(flat.NumOfVertices(), 3);
  EXPECT_TRUE(flat.Closed());

  // A stretch appended to a polyline that already ends at its first vertex.
  CALPolygon<2, double> joined;
  joined.AddPoint(run[0]);
  thin.DiluteNoClear(run, 0, 20, 1e-9, joined);
  EXPECT_EQ(joined.NumOfVertices(), 2);
  EXPECT_EQ(joined[1], run[20]);
  joined.AddPoint(run[0]);
  EXPECT_TRUE((CALDilutePoly<2, double>::CheckAndRemoveLast(joined)));
  EXPECT_FALSE((CALDilutePoly<2, double>::CheckAndRemoveLast(joined)));
}

// The thorn rule, written out again for the check.
bool HasThorn(const Poly2& p, double sine, double tol) {
  const int n = p.NumOfVertices();
  for (int k = 0; k < n; ++k) {
    if (!p.Closed() && (k == 0 || k == n - 1)) continue;
    const D2 a = p[(k + n - 1) % n];
    const D2 v = p[k];
    const D2 b = p[(k + 1) % n];
    const D2 u = v - a;
    const D2 w = b - v;
    if (u.Length() <= tol) return true;
    if (w.Length() <= tol) continue;
    if (u.Dot(w) < 0 && std::abs(u.Cross(w)) < sine * u.Length() * w.Length()) return true;
  }
  return false;
}

TEST(RepairPolygonTest, ThornsGoAndTheRestStays) {
  std::mt19937 rng(57);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double sine = 0.0174524;  // one degree
  for (int round = 0; round < 100; ++round) {
    // A star-shaped polygon has no thorns.
    Poly2 star;
    std::vector<double> angles;
    for (int i = 0; i < 12; ++i) angles.push_back(unit(rng) * 2 * std::numbers::pi);
    std::sort(angles.begin(), angles.end());
    for (double a : angles) star.AddPoint(D2(std::cos(a), std::sin(a)) * (5 + 5 * unit(rng)));
    star.FinishInput(round % 2 == 0);
    ASSERT_FALSE(HasThorn(star, sine, 1e-10));
    Poly2 same = star;
    EXPECT_FALSE(CALRepairPolygon::RemoveThorns(same, sine, 1e-10));
    EXPECT_EQ(same.NumOfVertices(), star.NumOfVertices());

    // Spikes: out from vertex k and straight back, or a vertex repeated.
    Poly2 spiked;
    std::vector<D2> kept;
    for (int i = 0; i < star.NumOfVertices(); ++i) {
      spiked.AddPoint(star[i]);
      kept.push_back(star[i]);
      if (i > 0 && i + 2 < star.NumOfVertices() && i % 4 == 1) {
        // Out across the path (so that no star vertex turns into a thorn) and back.
        D2 across = star[i + 1] - star[i - 1];
        across.Normalize();
        const D2 tip = star[i] + D2(-across.y, across.x) * ((5 + 10 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1));
        spiked.AddPoint(tip);
        spiked.AddPoint(star[i] + (tip - star[i]) * 1e-3);
        spiked.AddPoint(star[i + 1]);  // a repeat of the next vertex follows
      }
    }
    spiked.FinishInput(star.Closed());
    ASSERT_TRUE(HasThorn(spiked, sine, 1e-10));
    EXPECT_TRUE(CALRepairPolygon::RemoveThorns(spiked, sine, 1e-10));
    EXPECT_FALSE(HasThorn(spiked, sine, 1e-10));
    // Every star vertex is still there, in order.
    int k = 0;
    for (int i = 0; i < spiked.NumOfVertices() && k < static_cast<int>(kept.size()); ++i)
      if (spiked[i] == kept[static_cast<size_t>(k)]) ++k;
    EXPECT_EQ(k, static_cast<int>(kept.size()));
  }
}

// --- crossings

// The closest distance of two segments (clamped least squares), independent of the library.
double SegmentSegmentDistance(const D2& p1, const D2& q1, const D2& p2, const D2& q2) {
  const D2 d1 = q1 - p1;
  const D2 d2 = q2 - p2;
  const D2 r = p1 - p2;
  const double a = d1.Dot(d1);
  const double e = d2.Dot(d2);
  const double f = d2.Dot(r);
  double s = 0;
  double t = 0;
  const double c = d1.Dot(r);
  const double b = d1.Dot(d2);
  const double denom = a * e - b * b;
  s = denom > 1e-18 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
  t = (b * s + f) / e;
  if (t < 0) {
    t = 0;
    s = std::clamp(-c / a, 0.0, 1.0);
  } else if (t > 1) {
    t = 1;
    s = std::clamp((b - c) / a, 0.0, 1.0);
  }
  double best = ((p1 + d1 * s) - (p2 + d2 * t)).Length();
  // Parallel segments: the endpoint distances cover every case.
  auto pointSeg = [](const D2& p, const D2& a0, const D2& b0) {
    const D2 ab = b0 - a0;
    const double l = ab.Dot(ab);
    const double u = l > 0 ? std::clamp((p - a0).Dot(ab) / l, 0.0, 1.0) : 0.0;
    return (a0 + ab * u - p).Length();
  };
  best = std::min({best, pointSeg(p1, p2, q2), pointSeg(q1, p2, q2), pointSeg(p2, p1, q1), pointSeg(q2, p1, q1)});
  // Proper crossings have distance 0.
  auto orient = [](const D2& o, const D2& u, const D2& v) { return (u - o).Cross(v - o); };
  const double o1 = orient(p1, q1, p2), o2 = orient(p1, q1, q2), o3 = orient(p2, q2, p1), o4 = orient(p2, q2, q1);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) best = 0;
  return best;
}

struct SRefEdge {
  D2 a, b;
  int poly, seq, last, group;
};

bool BruteMeets(const std::vector<Poly2>& polys, const std::vector<int>& groups, double tol, bool across) {
  std::vector<SRefEdge> edges;
  for (size_t p = 0; p < polys.size(); ++p) {
    const Poly2& poly = polys[p];
    const int n = poly.NumOfVertices();
    int seq = 0;
    const size_t first = edges.size();
    for (int k = 0; k < poly.NumOfEdges(); ++k) {
      if (poly[k] == poly[(k + 1) % n]) continue;
      edges.push_back({poly[k], poly[(k + 1) % n], static_cast<int>(p), seq++, -1, groups[p]});
    }
    if (poly.Closed())
      for (size_t e = first; e < edges.size(); ++e) edges[e].last = seq - 1;
  }
  auto pointSeg = [](const D2& p, const D2& a0, const D2& b0) { return SegmentSegmentDistance(p, p, a0, b0); };
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const SRefEdge& e = edges[i];
      const SRefEdge& f = edges[j];
      if (across && e.group == f.group) continue;
      const bool adjacent = e.poly == f.poly && (std::abs(e.seq - f.seq) == 1 || (e.last > 0 && std::abs(e.seq - f.seq) == e.last));
      if (!adjacent) {
        if (SegmentSegmentDistance(e.a, e.b, f.a, f.b) <= tol) return true;
        continue;
      }
      // Neighbours meet when one folds back onto the other.
      const D2 shared = (e.b == f.a || e.b == f.b) ? e.b : e.a;
      const D2 farE = e.a == shared ? e.b : e.a;
      const D2 farF = f.a == shared ? f.b : f.a;
      if (pointSeg(farF, e.a, e.b) <= tol || pointSeg(farE, f.a, f.b) <= tol) return true;
    }
  return false;
}

Poly2 Star(std::mt19937& rng, D2 centre, double radius, int n, bool closed) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * std::numbers::pi);
  std::sort(angles.begin(), angles.end());
  Poly2 p;
  for (double a : angles) p.AddPoint(centre + D2(std::cos(a), std::sin(a)) * radius * (0.4 + 0.6 * unit(rng)));
  p.FinishInput(closed);
  return p;
}

TEST(PolyIntersectionTest, AgreesWithABruteForceSegmentPairTest) {
  std::mt19937 rng(59);
  std::uniform_real_distribution<double> place(0.0, 30.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double tol = 1e-3;
  int found = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<Poly2> polys;
    std::vector<int> groups;
    switch (round % 4) {
      case 0:  // simple polygons that may overlap
        for (int k = 0; k < 3; ++k) {
          polys.push_back(Star(rng, {place(rng), place(rng)}, 6, 8 + k * 5, true));
          groups.push_back(k % 2);
        }
        break;
      case 1: {  // a polygon that may cross itself and an open polyline
        Poly2 p;
        for (int i = 0; i < 6; ++i) p.AddPoint({place(rng), place(rng)});
        p.FinishInput(unit(rng) < 0.5);
        polys.push_back(p);
        polys.push_back(Star(rng, {place(rng), place(rng)}, 5, 9, false));
        groups = {0, 1};
        break;
      }
      case 2: {  // touching at one vertex exactly, or not at all
        Poly2 a = Star(rng, {10, 10}, 5, 10, true);
        Poly2 b = Star(rng, {0, 0}, 5, 10, true);
        const D2 shift = a[0] - b[3] + (unit(rng) < 0.5 ? D2(0, 0) : D2(20, 20));
        b.Shift(shift);
        polys = {a, b};
        groups = {0, 1};
        break;
      }
      default: {  // two squares a gap apart, the gap around the tolerance
        const double gap = tol * (unit(rng) < 0.5 ? 0.5 : 2.0);
        Poly2 a;
        Poly2 b;
        for (D2 q : {D2(0, 0), D2(4, 0), D2(4, 4), D2(0, 4)}) {
          a.AddPoint(q);
          b.AddPoint(q + D2(4 + gap, 1));
        }
        a.FinishInput(true);
        b.FinishInput(true);
        polys = {a, b};
        groups = {0, 1};
        break;
      }
    }
    CALPolyIntersection finder(tol);
    for (size_t k = 0; k < polys.size(); ++k) finder.AddPolygon(polys[k], groups[k]);
    const bool any = BruteMeets(polys, groups, tol, false);
    CALPolyIntersection::SHit hit;
    ASSERT_EQ(finder.FindIntersection(&hit), any) << round;
    ASSERT_EQ(finder.Is2GroupIntersected(), BruteMeets(polys, groups, tol, true)) << round;
    found += any;
    if (any) {
      ASSERT_GE(hit.polygonA, 0);
      ASSERT_GE(hit.edgeB, 0);
    }
  }
  // Both answers occur.
  EXPECT_GT(found, 20);
  EXPECT_LT(found, 180);
}

TEST(PolyIntersectionTest, NearMissesAreFoundWhereverTheBucketsFall) {
  // Two parallel edges a little less than the tolerance apart, at random places beside a random
  // polyline that sets the buckets (it reaches below and left of them): wherever a bucket border
  // falls between the two, they meet.
  std::mt19937 rng(63);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double tol = 0.2;
  for (int round = 0; round < 200; ++round) {
    Poly2 far;
    D2 p(-10 - unit(rng) * 5, -10 - unit(rng) * 5);
    for (int i = 0; i < 30; ++i) {
      far.AddPoint(p);
      p += D2(unit(rng) + 0.5, unit(rng) - 0.5);
    }
    far.FinishInput(false);
    const D2 start(unit(rng) * 40, unit(rng) * 40);
    const bool vertical = round % 2 == 1;
    const D2 along = vertical ? D2(0, 1) : D2(1, 0);
    const D2 across = vertical ? D2(tol * 0.9, 0) : D2(0, tol * 0.9);
    Poly2 a;
    a.AddPoint(start);
    a.AddPoint(start + along);
    a.FinishInput(false);
    Poly2 b;
    b.AddPoint(start + across);
    b.AddPoint(start + across + along);
    b.FinishInput(false);
    CALPolyIntersection finder(tol);
    finder.AddPolygon(far, 0);
    finder.AddPolygon(a, 0);
    finder.AddPolygon(b, 1);
    ASSERT_TRUE(finder.Is2GroupIntersected()) << round;
  }
}

TEST(PolyIntersectionTest, FoldsBackAndDuplicatePoints) {
  CALPolyIntersection finder(1e-5);
  Poly2 zigzag;
  for (D2 q : {D2(0, 0), D2(1, 0), D2(1, 0), D2(1, 1), D2(2, 1)}) zigzag.AddPoint(q);  // a repeated point is no meeting
  zigzag.FinishInput(false);
  finder.AddPolygon(zigzag);
  EXPECT_FALSE(finder.FindIntersection());
  Poly2 back;
  for (D2 q : {D2(0, 0), D2(2, 0), D2(1, 0)}) back.AddPoint(q);  // runs back along itself
  back.FinishInput(false);
  finder.Clear();
  finder.AddPolygon(back);
  EXPECT_TRUE(finder.FindIntersection());
  finder.Clear();
  EXPECT_FALSE(finder.FindIntersection());
}

// --- outlines of cells

int EvenOdd(const CALVector<CALClosedPoly2D>& polys, double x, double y) {
  int inside = 0;
  for (const CALClosedPoly2D& p : polys) inside ^= p.InPoly(CALVec2d<float>(static_cast<float>(x), static_cast<float>(y))) ? 1 : 0;
  return inside;
}

TEST(PolyFromMatTest, OutlinesReproduceTheCellsOnRandomMasks) {
  std::mt19937 rng(61);
  const int sizes[][2] = {{1, 1}, {1, 9}, {7, 1}, {6, 6}, {13, 40}};
  for (const auto& size : sizes) {
    for (int round = 0; round < 6; ++round) {
      CALBoolMat mask(size[0], size[1]);
      for (int i = 0; i < size[0]; ++i)
        for (int j = 0; j < size[1]; ++j) mask.Set(i, j, rng() % 100 < 45);
      for (const bool b : {false, true}) {
        const CALPolyFromMatBoolPredicate predicate(mask, false, b);
        CALVector<CALClosedPoly2D> polys;
        CALPolyFromMat(predicate).ExtractPolys(polys);
        auto holds = [&](int i, int j) {
          if (i < 0 || j < 0 || i >= size[0] || j >= size[1]) return b;  // the outside value: false XOR b
          return mask.Get(i, j) != b;
        };
        double area = 0.0;
        int holding = 0;
        for (const CALClosedPoly2D& p : polys) {
          area += p.SignedArea();
          for (int k = 0; k < p.NumOfVertices(); ++k) {
            const CALVec2d<float> u = p[k];
            const CALVec2d<float> v = p[(k + 1) % p.NumOfVertices()];
            const CALVec2d<float> w = p[(k + 2) % p.NumOfVertices()];
            ASSERT_EQ(u.x, std::floor(u.x));
            ASSERT_TRUE(u.x == v.x || u.y == v.y) << "edges run along cell sides";
            ASSERT_NE((v - u).Cross(w - v), 0.0f) << "vertices only at corners";
          }
        }
        for (int i = -1; i <= size[0]; ++i)
          for (int j = -1; j <= size[1]; ++j) {
            holding += holds(i, j);
            ASSERT_EQ(EvenOdd(polys, i + 0.5, j + 0.5), holds(i, j) ? 1 : 0) << i << "," << j;
          }
        // Holding cells on the left of every outline: the signed areas add up to their number.
        EXPECT_DOUBLE_EQ(area, holding);
      }
    }
  }
  // Cells that touch only at a corner make two outlines.
  CALBoolMat diagonal(2, 2);
  diagonal.Set(0, 0, true);
  diagonal.Set(1, 1, true);
  CALVector<CALClosedPoly2D> polys;
  EXPECT_EQ(CALPolyFromMat(CALPolyFromMatBoolPredicate(diagonal, false, false)).ExtractPolys(polys), 2);
  EXPECT_EQ(polys[0].NumOfVertices(), 4);
  EXPECT_TRUE(polys[0].Ccw());
  EXPECT_DOUBLE_EQ(polys[1].Area(), 1.0);
}

}  // namespace
