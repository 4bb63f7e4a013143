#pragma once
// Thinning of polylines within a tolerance, and the removal of thorns.
//
// CALDilutePoly<D, T> keeps the vertices that the Douglas-Peucker rule needs: the two ends of a
// stretch stay; the interior vertex farthest from the chord between them (the first of equal
// ones) stays when it lies farther than the tolerance, and both halves are treated alike. So
// every dropped vertex lies within the tolerance of the chord that replaced it, and a straight run
// thins to its two ends. A closed polyline keeps vertex 0 and the vertex farthest from it (the
// first of equal ones), and each of the two arcs between them is thinned as a stretch. Distances
// are Euclidean in the polyline's own dimension.
//
// CALRepairPolygon::RemoveThorns removes, in place, the vertices at which a polyline runs back on
// itself: a vertex v between its neighbours a and b is a thorn when it lies within the tolerance
// of a, or when the edges a->v and v->b point against each other (negative dot product) at an
// angle whose sine is below the given sine. The scan goes from the first vertex onward and looks
// at the vertex before a removed one again; it repeats until nothing changes. Open polylines keep
// their ends; a closed one keeps at least 3 vertices, an open one at least 2.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "suitelibs/geomprim/polygon.h"

namespace NALPolyGeom {

template <class P>
double SegmentDistance(const P& a, const P& b, const P& p) {
  return Dist(Lerp(a, b, ClosestFraction(a, b, p)), p);
}

}  // namespace NALPolyGeom

template <int D, class T>
class CALDilutePoly {
 public:
  using Poly = CALPolygon<D, T>;
  using Point = typename Poly::Point;

  // The thinned polyline into out (emptied first), with in's closed state, finished.
  void Dilute(const Poly& in, double tolerance, Poly& out) {
    if (&in == &out) {
      const Poly copy = in;
      Dilute(copy, tolerance, out);
      return;
    }
    out.Clear();
    const int n = in.NumOfVertices();
    mRemoved = 0;
    if (!in.Closed()) {
      if (n > 0) DiluteNoClear(in, 0, n - 1, tolerance, out);
    } else if (n <= 3) {
      for (int i = 0; i < n; ++i) out.AddPoint(in[i]);
    } else {
      int far = 1;
      double best = -1.0;
      for (int i = 1; i < n; ++i) {
        const double d = NALPolyGeom::SqDist(in[0], in[i]);
        if (d > best) {
          best = d;
          far = i;
        }
      }
      std::vector<Point> loop(in.Points().begin(), in.Points().end());
      loop.push_back(in[0]);  // the arc from far back to vertex 0
      std::vector<char> keep(loop.size(), 0);
      Mark(loop, 0, far, tolerance, keep);
      Mark(loop, far, n, tolerance, keep);
      for (int i = 0; i < n; ++i) {
        if (keep[static_cast<size_t>(i)]) {
          out.AddPoint(in[i]);
        } else {
          ++mRemoved;
        }
      }
    }
    out.FinishInput(in.Closed());
  }
  // Thins the vertices from .. to of in (from <= to) and appends them to out, the first one only
  // when it differs from out's last point.
  void DiluteNoClear(const Poly& in, int from, int to, double tolerance, Poly& out) {
    if (from > to) return;
    std::vector<Point> run(in.Points().begin() + from, in.Points().begin() + to + 1);
    std::vector<char> keep(run.size(), 0);
    Mark(run, 0, static_cast<int>(run.size()) - 1, tolerance, keep);
    for (size_t k = 0; k < run.size(); ++k) {
      if (!keep[k]) {
        ++mRemoved;
      } else if (k == 0) {
        out.AddPointIfNew(run[k]);
      } else {
        out.AddPoint(run[k]);
      }
    }
  }
  // Dilute for in and out that may be one object; a closed polyline of at least 3 vertices keeps 3
  // (the farthest vertex from the line of the other two is added back).
  void SafeDilute(const Poly& in, double tolerance, Poly& out) {
    const Poly copy = in;
    Dilute(copy, tolerance, out);
    if (!copy.Closed() || copy.NumOfVertices() < 3 || out.NumOfVertices() >= 3) return;
    // Dilute of a closed polyline keeps vertex 0 and its farthest vertex: add the vertex farthest
    // from the line through them.
    const Point a = out[0];
    const Point b = out.NumOfVertices() > 1 ? out[1] : out[0];
    int best = -1;
    double bestDist = -1.0;
    int bIndex = -1;
    for (int i = 1; i < copy.NumOfVertices(); ++i) {
      if (bIndex < 0 && copy[i] == b) bIndex = i;
      const double d = NALPolyGeom::SegmentDistance(a, b, copy[i]);
      if (d > bestDist && !(copy[i] == a) && !(copy[i] == b)) {
        bestDist = d;
        best = i;
      }
    }
    if (best < 0) return;
    out.Clear();
    for (int i = 0; i < copy.NumOfVertices(); ++i)
      if (i == 0 || i == best || i == bIndex) out.AddPoint(copy[i]);
    out.FinishInput(true);
  }
  // Drops a last vertex that equals the first exactly; true when it did.
  static bool CheckAndRemoveLast(Poly& poly) {
    const int n = poly.NumOfVertices();
    if (n < 2 || !(poly[n - 1] == poly[0])) return false;
    poly.RemoveLastPoint();
    return true;
  }
  // Vertices dropped by the last call.
  int Removed() const { return mRemoved; }

 private:
  // Marks the vertices of pts[lo .. hi] that stay.
  static void Mark(const std::vector<Point>& pts, int lo, int hi, double tolerance, std::vector<char>& keep) {
    keep[static_cast<size_t>(lo)] = 1;
    keep[static_cast<size_t>(hi)] = 1;
    std::vector<std::pair<int, int>> stack{{lo, hi}};
    while (!stack.empty()) {
      const auto [a, b] = stack.back();
      stack.pop_back();
      int far = -1;
      double best = tolerance;
      for (int k = a + 1; k < b; ++k) {
        const double d = NALPolyGeom::SegmentDistance(pts[static_cast<size_t>(a)], pts[static_cast<size_t>(b)],
                                                      pts[static_cast<size_t>(k)]);
        if (d > best) {
          best = d;
          far = k;
        }
      }
      if (far < 0) continue;
      keep[static_cast<size_t>(far)] = 1;
      stack.push_back({far, b});
      stack.push_back({a, far});
    }
  }

  int mRemoved = 0;
};

class CALRepairPolygon {
 public:
  // True when a vertex was removed.
  template <int D, class T>
  static bool RemoveThorns(CALPolygon<D, T>& poly, double angleSine, double tolerance) {
    using Point = typename CALPolygon<D, T>::Point;
    std::vector<Point> pts(poly.Points().begin(), poly.Points().end());
    const bool closed = poly.Closed();
    const size_t minCount = closed ? 3 : 2;
    auto isThorn = [&](size_t k) {
      const size_t m = pts.size();
      if (!closed && (k == 0 || k + 1 == m)) return false;
      const Point& a = pts[(k + m - 1) % m];
      const Point& v = pts[k];
      const Point& b = pts[(k + 1) % m];
      const double la = NALPolyGeom::Dist(a, v);
      if (la <= tolerance) return true;
      const double lb = NALPolyGeom::Dist(v, b);
      if (lb <= tolerance) return false;  // that edge is the next vertex's to remove
      const CALVec3d<double> u = Vec3(v) - Vec3(a);
      const CALVec3d<double> w = Vec3(b) - Vec3(v);
      return u.Dot(w) < 0 && u.Cross(w).Length() < angleSine * la * lb;
    };
    bool changed = false;
    for (bool again = true; again;) {
      again = false;
      for (size_t k = 0; k < pts.size() && pts.size() > minCount;) {
        if (isThorn(k)) {
          pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(k));
          again = changed = true;
          if (k > 0) --k;
        } else {
          ++k;
        }
      }
    }
    if (!changed) return false;
    const bool finished = poly.IsFinished();
    poly.Clear();
    for (const Point& p : pts) poly.AddPoint(p);
    if (finished) poly.FinishInput(closed);
    return true;
  }

 private:
  template <class P>
  static CALVec3d<double> Vec3(const P& p) {
    if constexpr (requires { p.z; }) {
      return {double(p.x), double(p.y), double(p.z)};
    } else {
      return {double(p.x), double(p.y), 0.0};
    }
  }
};
