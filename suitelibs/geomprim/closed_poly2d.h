#pragma once
// Closed plane polygons.
//
// CALClosedPoly2DTemplate<T>: a closed CALPolygon<2, T>. Area is never negative; Ccw tells the
// orientation. InPoly is the even-odd rule with half-open edges (a point on a left or bottom edge
// counts as inside, on a right or top edge as outside). Besides its vertices a polygon carries
// state of its own that stores keep with it: the orientation mark (1 counter-clockwise, 0xFF
// clockwise, 0 unknown; set by FinishInput, turned by InvertVertices), a user flag byte and an
// 8-byte user value.
//
// CALClosedPoly2D: the float polygon. CALClosedPoly2DWithZ: a float polygon with a height per
// vertex; GetZ gives the height times the Z factor, or 0 while heights are switched off.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/small_vector.h"

namespace NALPolyGeom {

// Twice the signed area of triangle abc (positive when counter-clockwise).
template <class P>
double Orient(const P& a, const P& b, const P& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Whether the closed segments ab and cd have a point in common.
template <class P>
bool SegmentsMeet(const P& a, const P& b, const P& c, const P& d) {
  const double d1 = Orient(c, d, a);
  const double d2 = Orient(c, d, b);
  const double d3 = Orient(a, b, c);
  const double d4 = Orient(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  auto onSegment = [](const P& p, const P& q, const P& r) {  // r on pq, given collinear
    return std::min(double(p.x), double(q.x)) <= r.x && r.x <= std::max(double(p.x), double(q.x)) &&
           std::min(double(p.y), double(q.y)) <= r.y && r.y <= std::max(double(p.y), double(q.y));
  };
  return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
         (d4 == 0 && onSegment(a, b, d));
}

}  // namespace NALPolyGeom

template <class T>
class CALClosedPoly2DTemplate : public CALPolygon<2, T> {
  using Base = CALPolygon<2, T>;

 public:
  using Point = CALVec2d<T>;

  // The state a store keeps beside the vertices.
  struct SState {
    uint8_t orientation = 0;
    uint8_t flag = 0;
    int64_t value = 0;
  };

  CALClosedPoly2DTemplate() { this->mClosed = true; }
  explicit CALClosedPoly2DTemplate(int capacity) : Base(capacity) { this->mClosed = true; }

  // Ends the input; the polygon stays closed whatever the argument.
  void FinishInput(bool) override {
    Base::FinishInput(true);
    const double a = SignedArea();
    mState.orientation = a > 0 ? 1 : a < 0 ? 0xFF : 0;
  }
  void FinishInput() { FinishInput(true); }
  void InvertVertices() override {
    Base::InvertVertices();
    if (mState.orientation == 1) {
      mState.orientation = 0xFF;
    } else if (mState.orientation == 0xFF) {
      mState.orientation = 1;
    }
  }
  void Swap(CALClosedPoly2DTemplate& other) {
    Base::Swap(other);
    std::swap(mState, other.mState);
  }

  const SState& State() const { return mState; }
  void SetState(const SState& state) { mState = state; }
  uint8_t OrientationMark() const { return mState.orientation; }
  uint8_t UserFlag() const { return mState.flag; }
  void SetUserFlag(uint8_t flag) { mState.flag = flag; }
  int64_t UserValue() const { return mState.value; }
  void SetUserValue(int64_t value) { mState.value = value; }

  // Positive for a counter-clockwise polygon.
  double SignedArea() const {
    const int n = this->NumOfVertices();
    double twice = 0.0;
    for (int i = 0; i < n; ++i) {
      const Point& a = this->mPoints[i];
      const Point& b = this->mPoints[i + 1 == n ? 0 : i + 1];
      twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return twice / 2;
  }
  double Area() const { return std::abs(SignedArea()); }
  bool Ccw() const { return SignedArea() > 0; }
  CALBox2d<T> Box() const {
    CALBox2d<T> box = CALBox2d<T>::Empty();
    for (const Point& p : this->mPoints) box.Extend(p);
    return box;
  }

  bool InPoly(const Point& p) const {
    const int n = this->NumOfVertices();
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
      const Point& a = this->mPoints[i];
      const Point& b = this->mPoints[j];
      if ((a.y > p.y) != (b.y > p.y)) {
        const double x = double(a.x) + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
        if (p.x < x) inside = !inside;
      }
    }
    return inside;
  }
  // Every point of other lies inside this polygon and no edge of either touches the other.
  template <class U>
  bool StrictlyContains(const CALClosedPoly2DTemplate<U>& other) const {
    const int n = this->NumOfVertices();
    const int m = other.NumOfVertices();
    if (n < 3 || m == 0) return false;
    const CALBox2d<T> box = Box();
    for (int k = 0; k < m; ++k) {
      const Point q(static_cast<T>(other[k].x), static_cast<T>(other[k].y));
      if (!box.Contains(q)) return false;
    }
    for (int k = 0; k < m; ++k) {
      const CALVec2d<double> c(other[k].x, other[k].y);
      const CALVec2d<double> d(other[k + 1 == m ? 0 : k + 1].x, other[k + 1 == m ? 0 : k + 1].y);
      for (int i = 0; i < n; ++i) {
        const CALVec2d<double> a(this->mPoints[i].x, this->mPoints[i].y);
        const CALVec2d<double> b(this->mPoints[i + 1 == n ? 0 : i + 1].x, this->mPoints[i + 1 == n ? 0 : i + 1].y);
        if (NALPolyGeom::SegmentsMeet(a, b, c, d)) return false;
      }
    }
    return InPoly(Point(static_cast<T>(other[0].x), static_cast<T>(other[0].y)));
  }
  // Whether some edge passes within distance of p.
  bool NearBoundary(const Point& p, double distance) const {
    double d2 = 0.0;
    if (this->ClosestPoint(p, &d2) < 0) return false;
    return d2 <= distance * distance;
  }
  // The unit direction pointing into the polygon at the boundary point of parameter t: the normal
  // of its edge, at a vertex the mean of the normals of the two edges; zero where undefined.
  CALVec2d<T> DirectionIntoPoint(double t) const {
    const int n = this->NumOfVertices();
    if (n < 2) return {};
    const double sign = SignedArea() >= 0 ? 1.0 : -1.0;  // interior on the left when counter-clockwise
    auto inward = [&](int edge) {
      const Point& a = this->mPoints[edge];
      const Point& b = this->mPoints[edge + 1 == n ? 0 : edge + 1];
      CALVec2d<double> v(-(double(b.y) - a.y) * sign, (double(b.x) - a.x) * sign);
      v.Normalize();
      return v;
    };
    t = this->NormalizeParam(t);
    const int i = static_cast<int>(std::floor(t));
    CALVec2d<double> dir = inward(i);
    if (t == i) dir += inward(i == 0 ? n - 1 : i - 1);
    dir.Normalize();
    return CALVec2d<T>(dir);
  }
  // The parameter of the point closest to p on the edges from vertex first up to vertex last
  // (forward, wrapping; every edge when first equals last), or -1 when that point lies farther
  // than expected. The point itself goes to closest when given.
  double ClosestPointExpected(const Point& p, double expected, int first, int last, Point* closest = nullptr) const {
    const int n = this->NumOfVertices();
    if (n == 0 || first < 0 || last < 0 || first >= n || last >= n) return -1.0;
    if (n == 1) {
      if (NALPolyGeom::Dist(this->mPoints[0], p) > expected) return -1.0;
      if (closest) *closest = this->mPoints[0];
      return 0.0;
    }
    const int edges = first == last ? n : (last - first + n) % n;
    double best = -1.0;
    double bestParam = -1.0;
    for (int k = 0; k < edges; ++k) {
      const int i = (first + k) % n;
      const Point& a = this->mPoints[i];
      const Point& b = this->mPoints[i + 1 == n ? 0 : i + 1];
      const double f = NALPolyGeom::ClosestFraction(a, b, p);
      const double d = NALPolyGeom::SqDist(NALPolyGeom::Lerp(a, b, f), p);
      if (best < 0 || d < best) {
        best = d;
        bestParam = this->NormalizeParam(i + f);
      }
    }
    if (best > expected * expected) return -1.0;
    if (closest) *closest = (*this)(bestParam);
    return bestParam;
  }
  // The parameters of the open path along the polygon from start forward to end (the whole way
  // round when they are equal): start, the vertices passed, end; a point equal to the one before
  // it is left out. False when the polygon has fewer than 2 vertices or a parameter is not a
  // number.
  bool SubPathParams(double start, double end, std::vector<double>& params) const {
    params.clear();
    const int n = this->NumOfVertices();
    if (n < 2 || std::isnan(start) || std::isnan(end)) return false;
    const double s = this->NormalizeParam(start);
    const double e = this->NormalizeParam(end);
    auto ahead = [&](double x) { return x > s ? x - s : x - s + n; };  // in (0, n]
    const double stop = ahead(e);
    Point last = (*this)(s);
    params.push_back(s);
    auto add = [&](double t) {
      const Point p = (*this)(t);
      if (p == last) return;
      params.push_back(t);
      last = p;
    };
    for (int k = this->NextVertex(s, true), steps = 0; steps < n && ahead(k) < stop; k = (k + 1) % n, ++steps) add(k);
    add(e);
    return true;
  }
  // That open path itself, finished as open, into out.
  bool GetSubPolygon(double start, double end, CALPolygon<2, T>& out) const {
    std::vector<double> params;
    if (!SubPathParams(start, end, params)) return false;
    out.Clear();
    for (double t : params) out.AddPoint((*this)(t));
    out.FinishInput(false);
    return true;
  }

 protected:
  SState mState;
};

class CALClosedPoly2D : public CALClosedPoly2DTemplate<float> {
 public:
  using CALClosedPoly2DTemplate<float>::CALClosedPoly2DTemplate;
};

class CALClosedPoly2DWithZ : public CALClosedPoly2D {
 public:
  using CALClosedPoly2D::AddPoint;

  void AddPoint(const CALVec2d<float>& p) override { AddPoint(p, 0.0f); }
  void AddPoint(const CALVec2d<float>& p, float z) {
    CALClosedPoly2D::AddPoint(p);
    mZ.PushBack(z);
  }
  // Skips a point whose plane position equals the last one.
  bool AddPointIfNew(const CALVec2d<float>& p, float z) {
    if (!IsEmpty() && LastPoint() == p) return false;
    AddPoint(p, z);
    return true;
  }
  void RemoveLastPoint() override {
    if (IsEmpty()) return;
    CALClosedPoly2D::RemoveLastPoint();
    mZ.PopBack();
  }
  void Clear() override {
    CALClosedPoly2D::Clear();
    mZ.Clear();
  }
  void InvertVertices() override {
    CALClosedPoly2D::InvertVertices();
    std::reverse(mZ.begin(), mZ.end());
  }
  void Swap(CALClosedPoly2DWithZ& other) {
    CALClosedPoly2D::Swap(other);
    mZ.Swap(other.mZ);
    std::swap(mFactor, other.mFactor);
    std::swap(mZEnabled, other.mZEnabled);
  }

  // The stored height of vertex i.
  float Z(int i) const { return mZ[i]; }
  void SetZ(int i, float z) { mZ[i] = z; }
  double GetZ(int i) const override { return mZEnabled ? double(mZ[i]) * mFactor : 0.0; }
  void DisableZ() override { mZEnabled = false; }
  void EnableZ() override { mZEnabled = true; }
  void SetFactor(float factor) override { mFactor = factor; }
  float GetFactor() const override { return mFactor; }
  // The height at a parameter, linear along the edge.
  float ZAt(double t) const {
    const int n = NumOfVertices();
    if (n == 0) return 0.0f;
    t = NormalizeParam(t);
    const int i = static_cast<int>(std::floor(t));
    const int j = i + 1 == n ? 0 : i + 1;
    return static_cast<float>(mZ[i] + (double(mZ[j]) - mZ[i]) * (t - i));
  }
  // The heights of the vertices of GetSubPolygon (start, end), in the same order.
  bool GetZValues(double start, double end, CALVector<float>& out) const {
    out.Clear();
    std::vector<double> params;
    if (!SubPathParams(start, end, params)) return false;
    for (double t : params) out.PushBack(ZAt(t));
    return true;
  }

 private:
  CALVector<float> mZ;
  float mFactor = 1.0f;
  bool mZEnabled = true;
};
