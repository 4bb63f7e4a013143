#pragma once
// Polylines of 2 or 3 coordinates of float or double.
//
// A real parameter t names the point at vertex floor(t) plus the fraction t - floor(t) along the
// edge to the next vertex. On a closed polyline of n vertices the edges are i -> (i + 1) mod n and
// parameters wrap modulo n (domain [0, n)); on an open one the domain is [0, n - 1] and parameters
// are clamped to it. Lengths are Euclidean in the polyline's own dimension and computed in double.
//
// Walks along the polyline (ParamAtLength, DistanceAlong) pass zero-length edges without stopping
// in them: a distance that ends exactly at a vertex gives that vertex's parameter, the first one
// reached.

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "suitelibs/geomprim/polygon_interface.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

template <int D, class T>
struct CALPolyPointType;
template <class T>
struct CALPolyPointType<2, T> {
  using Type = CALVec2d<T>;
};
template <class T>
struct CALPolyPointType<3, T> {
  using Type = CALVec3d<T>;
};

// Distance helpers in double for points of either dimension.
namespace NALPolyGeom {

template <class P>
double SqDist(const P& a, const P& b) {
  const double dx = double(b.x) - double(a.x);
  const double dy = double(b.y) - double(a.y);
  double s = dx * dx + dy * dy;
  if constexpr (requires { a.z; }) {
    const double dz = double(b.z) - double(a.z);
    s += dz * dz;
  }
  return s;
}

template <class P>
double Dist(const P& a, const P& b) {
  return std::sqrt(SqDist(a, b));
}

// The fraction f in [0, 1] of the point of segment ab closest to p (0 for a degenerate segment).
template <class P>
double ClosestFraction(const P& a, const P& b, const P& p) {
  const double len2 = SqDist(a, b);
  if (len2 <= 0.0) return 0.0;
  double dot = (double(p.x) - a.x) * (double(b.x) - a.x) + (double(p.y) - a.y) * (double(b.y) - a.y);
  if constexpr (requires { p.z; }) dot += (double(p.z) - a.z) * (double(b.z) - a.z);
  return std::clamp(dot / len2, 0.0, 1.0);
}

template <class P>
P Lerp(const P& a, const P& b, double f) {
  using S = std::remove_cvref_t<decltype(a.x)>;
  P r = a;
  r.x = static_cast<S>(a.x + (double(b.x) - a.x) * f);
  r.y = static_cast<S>(a.y + (double(b.y) - a.y) * f);
  if constexpr (requires { r.z; }) r.z = static_cast<S>(a.z + (double(b.z) - a.z) * f);
  return r;
}

}  // namespace NALPolyGeom

template <int D, class T>
class CALPolygon : public CALPolygonInterface {
 public:
  using Point = typename CALPolyPointType<D, T>::Type;
  using Scalar = T;
  static constexpr int kDim = D;

  CALPolygon() = default;
  explicit CALPolygon(int capacity) { mPoints.Reserve(capacity); }
  CALPolygon(const CALPolygon&) = default;
  CALPolygon& operator=(const CALPolygon&) = default;
  ~CALPolygon() override = default;

  // --- the interface
  int NumOfVertices() const override { return mPoints.Count(); }
  bool Closed() const override { return mClosed; }
  double GetX(int i) const override { return mPoints[i].x; }
  double GetY(int i) const override { return mPoints[i].y; }
  double GetZ(int i) const override {
    if constexpr (D == 3) {
      return mPoints[i].z;
    } else {
      (void)i;
      return 0.0;
    }
  }

  // --- building
  virtual void AddPoint(const Point& p) { mPoints.PushBack(p); }
  // Skips a point exactly equal to the last one; true when added.
  bool AddPointIfNew(const Point& p) {
    if (!mPoints.IsEmpty() && mPoints.Back() == p) return false;
    AddPoint(p);
    return true;
  }
  // Skips a point closer than distance to the last one; true when added.
  bool AddPointIfNotTooCloseToLast(const Point& p, double distance) {
    if (!mPoints.IsEmpty() && NALPolyGeom::Dist(mPoints.Back(), p) < distance) return false;
    AddPoint(p);
    return true;
  }
  void RemoveLastPoint() override {
    if (!mPoints.IsEmpty()) mPoints.PopBack();
  }
  // Forgets the vertices (the closed state stays until the next FinishInput).
  void Clear() override {
    mPoints.Clear();
    mFinished = false;
  }
  void Reserve(int n) { mPoints.Reserve(n); }
  void Swap(CALPolygon& other) {
    mPoints.Swap(other.mPoints);
    std::swap(mClosed, other.mClosed);
    std::swap(mFinished, other.mFinished);
  }
  // Reverses the order of the vertices.
  virtual void InvertVertices() { std::reverse(mPoints.begin(), mPoints.end()); }
  // Ends the input with the closed state.
  void FinishInput(bool closed) override {
    mClosed = closed;
    mFinished = true;
  }
  void ReOpen() override { mFinished = false; }
  bool IsFinished() const { return mFinished; }
  // Replaces the vertices and finishes the input; false (nothing changed) for fewer than 2
  // points, or 3 for a closed polyline.
  bool SetByVertices(const Point* points, int count, bool closed) {
    if (count < (closed ? 3 : 2)) return false;
    Clear();
    Reserve(count);
    for (int i = 0; i < count; ++i) AddPoint(points[i]);
    FinishInput(closed);
    return true;
  }
  bool SetByVertices(const CALVector<Point>& points, bool closed) {
    return SetByVertices(points.Data(), points.Count(), closed);
  }
  bool SetByVertices(const std::vector<Point>& points, bool closed) {
    return SetByVertices(points.data(), static_cast<int>(points.size()), closed);
  }
  // Maps every vertex through the callback's operation for this point type.
  void ApplyTransformation(const CXForm& xform) override {
    for (Point& p : mPoints) {
      if constexpr (D == 3 && std::is_same_v<T, float>) {
        xform.Xform3f(p);
      } else if constexpr (D == 3) {
        xform.Xform3d(p);
      } else if constexpr (std::is_same_v<T, float>) {
        xform.Xform2f(p);
      } else {
        xform.Xform2d(p);
      }
    }
  }
  // Moves every vertex by v.
  virtual void Shift(const Point& v) {
    for (Point& p : mPoints) p += v;
  }

  // --- access
  Point& operator[](int i) { return mPoints[i]; }
  const Point& operator[](int i) const { return mPoints[i]; }
  const Point& LastPoint() const { return mPoints.Back(); }
  const CALVector<Point>& Points() const { return mPoints; }
  bool IsEmpty() const { return mPoints.IsEmpty(); }
  // Edges: n for a closed polyline (with the closing edge), n - 1 for an open one.
  int NumOfEdges() const {
    const int n = mPoints.Count();
    if (n < 2) return 0;
    return mClosed ? n : n - 1;
  }
  // The end vertex of edge i.
  int EdgeEnd(int i) const { return i + 1 == mPoints.Count() ? 0 : i + 1; }
  double EdgeLength(int i) const { return NALPolyGeom::Dist(mPoints[i], mPoints[EdgeEnd(i)]); }

  // --- parameters
  // t within the domain: wrapped on a closed polyline, clamped on an open one.
  double NormalizeParam(double t) const {
    const int n = mPoints.Count();
    if (n <= 1) return 0.0;
    if (mClosed) {
      double r = std::fmod(t, static_cast<double>(n));
      if (r < 0) r += n;
      return r >= n ? 0.0 : r;
    }
    return std::clamp(t, 0.0, static_cast<double>(n - 1));
  }
  // The point at parameter t.
  Point operator()(double t) const {
    const int n = mPoints.Count();
    if (n == 0) return Point();
    if (n == 1) return mPoints[0];
    t = NormalizeParam(t);
    const int i = static_cast<int>(std::floor(t));
    if (i >= n - 1 && !mClosed) return mPoints[n - 1];
    return NALPolyGeom::Lerp(mPoints[i], mPoints[EdgeEnd(i)], t - i);
  }
  // The next vertex after t going forward, or before it going backward (the vertex itself does not
  // count for an integer t); wraps on a closed polyline, -1 past the end of an open one.
  int NextVertex(double t, bool forward) const {
    const int n = mPoints.Count();
    if (n == 0) return -1;
    t = NormalizeParam(t);
    const double f = std::floor(t);
    int k = forward ? static_cast<int>(f) + 1 : (f == t ? static_cast<int>(f) - 1 : static_cast<int>(f));
    if (mClosed) return ((k % n) + n) % n;
    return k < 0 || k > n - 1 ? -1 : k;
  }

  // --- lengths
  double Length() const {
    double sum = 0.0;
    for (int i = 0; i < NumOfEdges(); ++i) sum += EdgeLength(i);
    return sum;
  }
  // Length from the start (vertex 0) up to parameter t.
  double LengthTo(double t) const {
    if (mPoints.Count() < 2) return 0.0;
    t = NormalizeParam(t);
    const int i = static_cast<int>(std::floor(t));
    double sum = 0.0;
    for (int k = 0; k < i && k < NumOfEdges(); ++k) sum += EdgeLength(k);
    if (i < NumOfEdges()) sum += (t - i) * EdgeLength(i);
    return sum;
  }
  // The length walked forward from t0 to t1: on a closed polyline across vertex 0 when t1 lies
  // before t0 (0 for equal parameters); on an open one L(t1) - L(t0), negative when t1 < t0.
  double Length(double t0, double t1) const {
    const double a = LengthTo(t0);
    const double b = LengthTo(t1);
    if (mClosed && b < a) return Length() - a + b;
    return b - a;
  }
  // The parameter reached after walking length from t0 (backward for a negative length); wraps on
  // a closed polyline, stops at the ends of an open one.
  double ParamAtLength(double t0, double length) const {
    return length >= 0 ? DistanceAlong(t0, length, false, -1) : DistanceAlong(t0, -length, true, -1);
  }
  // The parameter distance (>= 0) away from t, forward or backward. The walk stops at vertex
  // limitVertex when it reaches it (-1: no such vertex), and at the ends of an open polyline.
  double DistanceAlong(double t, double distance, bool backward = false, int limitVertex = -1) const {
    const int n = mPoints.Count();
    if (n < 2) return 0.0;
    t = NormalizeParam(t);
    double remaining = std::max(0.0, distance);
    if (mClosed && limitVertex < 0) {
      const double total = Length();
      if (total <= 0.0) return t;
      if (remaining > total) remaining = std::fmod(remaining, total);
    }
    double pos = t;
    // Every step ends at a vertex, so n + 2 steps cover more than one full pass.
    for (int guard = 0; guard <= n + 1; ++guard) {
      if (remaining <= 0.0) return pos;
      int edge = static_cast<int>(std::floor(pos));
      double f = pos - edge;
      int next = 0;  // the vertex the step ends at
      if (!backward) {
        if (!mClosed && edge >= n - 1) return pos;  // the end of an open polyline
        next = EdgeEnd(edge);
      } else {
        if (f == 0.0) {  // at a vertex: the edge before it
          if (!mClosed && edge == 0) return pos;
          edge = edge == 0 ? n - 1 : edge - 1;
          f = 1.0;
        }
        next = edge;
      }
      const double len = EdgeLength(edge);
      const double along = len * (backward ? f : 1.0 - f);
      if (len > 0.0 && remaining <= along) {
        return backward ? edge + (f * len - remaining) / len : NormalizeParam(edge + (f * len + remaining) / len);
      }
      remaining -= along;
      pos = next;
      if (next == limitVertex) return pos;
    }
    return pos;
  }

  // --- nearest points
  // The parameter of the point closest to p (the first one among equals); -1 when empty.
  double ClosestPoint(const Point& p, double* sqDistance = nullptr) const {
    const int n = mPoints.Count();
    if (n == 0) return -1.0;
    double best = NALPolyGeom::SqDist(mPoints[0], p);
    double bestParam = 0.0;
    for (int i = 0; i < NumOfEdges(); ++i) {
      const Point& a = mPoints[i];
      const Point& b = mPoints[EdgeEnd(i)];
      const double f = NALPolyGeom::ClosestFraction(a, b, p);
      const double d = NALPolyGeom::SqDist(NALPolyGeom::Lerp(a, b, f), p);
      if (d < best) {
        best = d;
        bestParam = NormalizeParam(i + f);
      }
    }
    if (sqDistance) *sqDistance = best;
    return bestParam;
  }
  // The parameter of p on the first edge that passes within tolerance of it; -1 when none does.
  double ParamAtPoint(const Point& p, double tolerance) const {
    const int n = mPoints.Count();
    if (n == 1) return NALPolyGeom::Dist(mPoints[0], p) <= tolerance ? 0.0 : -1.0;
    const double tol2 = tolerance * tolerance;
    for (int i = 0; i < NumOfEdges(); ++i) {
      const Point& a = mPoints[i];
      const Point& b = mPoints[EdgeEnd(i)];
      const double f = NALPolyGeom::ClosestFraction(a, b, p);
      if (NALPolyGeom::SqDist(NALPolyGeom::Lerp(a, b, f), p) <= tol2) return NormalizeParam(i + f);
    }
    return -1.0;
  }

  // --- resampling
  // The same polyline with every edge longer than step cut into equal parts no longer than step
  // (the vertices stay).
  void GetSpacedVersion(double step, CALPolygon& out) const {
    out.Clear();
    const int n = mPoints.Count();
    for (int i = 0; i < n; ++i) {
      out.AddPoint(mPoints[i]);
      if (i == n - 1 && !mClosed) break;
      if (n < 2) break;
      const Point& a = mPoints[i];
      const Point& b = mPoints[EdgeEnd(i)];
      const double len = NALPolyGeom::Dist(a, b);
      if (step > 0 && len > step) {
        const int parts = static_cast<int>(std::ceil(len / step));
        for (int k = 1; k < parts; ++k) out.AddPoint(NALPolyGeom::Lerp(a, b, static_cast<double>(k) / parts));
      }
    }
    out.FinishInput(mClosed);
  }
  // Points every step along the polyline from its start, and its end (an open polyline's last
  // vertex; a closed one is not walked back to its start).
  void GetEquallySpacedVersion(double step, CALPolygon& out) const {
    out.Clear();
    const int n = mPoints.Count();
    if (n == 0 || step <= 0) {
      out = *this;
      return;
    }
    const double total = Length();
    double t = 0.0;
    out.AddPoint(mPoints[0]);
    for (double s = step; s < total - step * 1e-9; s += step) {
      t = DistanceAlong(t, step);
      out.AddPoint((*this)(t));
    }
    if (!mClosed && n > 1) out.AddPointIfNew(mPoints[n - 1]);
    out.FinishInput(mClosed);
  }

 protected:
  CALVector<Point> mPoints;
  bool mClosed = false;
  bool mFinished = false;
};
