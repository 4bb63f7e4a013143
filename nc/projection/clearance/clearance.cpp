#include "nc/projection/clearance/clearance.h"

#include <cmath>

#include "suitelibs/geomprim/arc2poly.h"

namespace {

using Vec = CALClearance::Vec;

constexpr float kZeroSqr = 1e-8f;          // squared lengths below count as zero
constexpr float kOnSurface = 1e-4f;        // points this close to the surface are on it
constexpr float kSameDirection = 0.99996f;  // unit directions with this dot product are equal

CALVec3d<double> Widen(const Vec& v) { return CALVec3d<double>(v.x, v.y, v.z); }

// The roots of a t^2 + b t + c = 0 as the line intersections use them: the discriminant in
// double, snapped to 0 near it; false without a root.
bool Roots(float a, float b, float c, float& t1, float& t2, bool& two) {
  double d = double(b) * b - 4.0 * double(a) * c;
  if (std::abs(d) < 1e-8) d = 0;
  if (d < 0) return false;
  if (a == 0) {
    if (b == 0) return false;
    t1 = t2 = -c / b;
    two = false;
    return true;
  }
  const double s = std::sqrt(d);
  t1 = static_cast<float>((-s - b) * (0.5 / a));
  t2 = static_cast<float>((s - b) * (0.5 / a));
  two = s > 0;
  return true;
}

// Both outputs take the point of t1; with two roots the point of t2 replaces the one farther
// from the start when t2 lies farther than t1, the first otherwise.
void OrderRoots(const Vec& point, const Vec& direction, float t1, float t2, bool two, Vec& first, Vec& second) {
  first = second = point + direction * t1;
  if (!two) return;
  const Vec other = point + direction * t2;
  if (std::abs(t2) > std::abs(t1)) {
    second = other;
  } else {
    first = other;
  }
}

}  // namespace

// --- CALClearance

bool CALClearance::SolveQuadraticOneSolution(float a, float b, float c, float& t) const {
  double d = double(b) * b - 4.0 * double(a) * c;
  if (std::abs(d) < 1e-8) d = 0;
  if (d < 0) return false;
  if (a == 0) {
    if (b == 0) return false;
    const float root = -c / b;
    if (root < 0) return false;
    t = root;
    return true;
  }
  const double s = std::sqrt(d);
  const float t1 = static_cast<float>((-s - b) * (0.5 / a));
  if (t1 >= 0) {
    t = t1;
    return true;
  }
  if (s > 0) {
    const float t2 = static_cast<float>((s - b) * (0.5 / a));
    if (t2 >= 0) {
      t = t2;
      return true;
    }
  }
  return false;
}

void CALClearance::ApproxArc2Poly(const Vec& centre, const Vec& axis, const Vec& start, const Vec& end,
                                  float chordTolerance, bool ccw, Path& path) const {
  const double r = (start - centre).Length();
  const double step = 2.0 * std::acos(1.0 - chordTolerance / r);
  CALArc2Poly::Add3dArc(Widen(start), Widen(end), Widen(centre), Widen(axis), step, ccw, path);
  path.FinishInput(false);
}

float CALClearance::PathChordTolerance(float tolerance, const Vec& from, const Vec& to, bool scale) {
  const float distance = (to - from).Length();
  if (scale && distance < 100) tolerance /= 100 / distance;
  return tolerance;
}

bool CALClearance::DeltaGo(const Vec& start, const Vec& displacement, Vec& out) const {
  out = start + displacement;
  const float length = displacement.Length();
  if (PointClearanceRelation(out, kOnSurface) != eOut || length <= kOnSurface ||
      PointClearanceRelation(start, kOnSurface) != eIn) {
    return false;
  }
  RayIntersect(start, displacement / length, out);
  return true;
}

void CALClearance::AddOrientationsNormal(const Path& path, const Vec& startDirection, const Vec& endDirection,
                                         float stepDegrees, Orientations& out) const {
  const int n = path.NumOfVertices();
  if (n == 0 || stepDegrees < 1e-6f) return;
  out.clear();
  out.reserve(static_cast<size_t>(n));
  Vec first(0, 0, 0);
  DirFromPivot(path[0], first);
  if (startDirection.Dot(first) >= kSameDirection) {
    out.push_back({path[0], startDirection});
  } else {
    CALPolyOrientation::InterpolateAtPoint(path[0], startDirection, first, stepDegrees, out);
  }
  Vec last(0, 0, 0);
  DirFromPivot(path.LastPoint(), last);
  Path spaced;
  AddVertices2Poly(path, first.Dot(last), stepDegrees, spaced);
  out.pop_back();
  AddNormals(spaced, out);
  if (last.Dot(endDirection) < kSameDirection) {
    out.pop_back();
    CALPolyOrientation::InterpolateAtPoint(path.LastPoint(), last, endDirection, stepDegrees, out);
  }
}

void CALClearance::AddNormals(const Path& path, Orientations& out) const {
  const int n = path.NumOfVertices();
  const int end = path.Closed() ? n : n - 1;
  for (int i = 0; i <= end; ++i) {
    const Vec& p = path[i == n ? 0 : i];
    Vec direction(0, 0, 0);
    DirFromPivot(p, direction);
    out.push_back({p, direction});
  }
}

void CALClearance::AddVertices2Poly(const Path& path, float cosine, float stepDegrees, Path& out) const {
  if (cosine > kSameDirection) {
    out = path;
    return;
  }
  const double spacing = path.Length() * 0.0174533 / std::acos(double(cosine)) * stepDegrees;
  path.GetSpacedVersion(spacing, out);
}

// --- cylinder

CALClearance::EInOutOn CALCylinderClearance::PointClearanceRelation(const Vec& point, float tolerance) const {
  const float d = mAxis.Cross(point - mBase).Length();
  if (d < mRadius - tolerance) return eIn;
  if (d > mRadius + tolerance) return eOut;
  return eOn;
}

bool CALCylinderClearance::ClosestPoint(const Vec& point, Vec& out) const {
  const Vec foot = Foot(point);
  const float d = (point - foot).Length();
  if (d >= kOnSurface) {
    out = foot + (point - foot) / d * mRadius;
    return true;
  }
  // On the axis every direction is as near: take the plane's z axis without its axial part.
  const float xy = std::sqrt(mAxis.x * mAxis.x + mAxis.y * mAxis.y);
  Vec u(1, 0, 0);
  if (xy >= 1e-4f) u = Vec(-mAxis.z * mAxis.x, -mAxis.z * mAxis.y, mAxis.x * mAxis.x + mAxis.y * mAxis.y) / xy;
  out = foot + u * mRadius;
  return false;
}

bool CALCylinderClearance::DirFromPivot(const Vec& point, Vec& out) const {
  out = point - Foot(point);
  if (out.SqLength() < kZeroSqr) return false;
  out.Normalize();
  return true;
}

void CALCylinderClearance::Quadratic(const Vec& start, const Vec& direction, float& a, float& b, float& c) const {
  const Vec ad = mAxis.Cross(direction);
  const Vec as = mAxis.Cross(start - mBase);
  a = ad.SqLength();
  b = 2 * ad.Dot(as);
  c = as.SqLength() - mRadius * mRadius;
}

bool CALCylinderClearance::RayIntersect(const Vec& start, const Vec& direction, Vec& out) const {
  if (std::abs(mAxis.Dot(direction)) > kSameDirection) return false;
  const float d = mAxis.Cross(start - mBase).Length();
  if (std::abs(d - mRadius) <= kOnSurface) {
    out = start;
    return true;
  }
  float a, b, c, t;
  Quadratic(start, direction, a, b, c);
  if (!SolveQuadraticOneSolution(a, b, c, t)) return false;
  out = start + direction * t;
  return true;
}

bool CALCylinderClearance::LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec& second) const {
  if (std::abs(mAxis.Dot(direction)) > kSameDirection) return false;
  float a, b, c, t1, t2;
  bool two;
  Quadratic(point, direction, a, b, c);
  if (!Roots(a, b, c, t1, t2, two)) return false;
  OrderRoots(point, direction, t1, t2, two, first, second);
  return true;
}

CALClearance::Vec CALCylinderClearance::Normal2Axis() const {
  if (std::abs(mAxis.z - 1) < 1e-4f || std::abs(mAxis.z + 1) < 1e-4f) return Vec(1, 0, 0);
  Vec n(mAxis.y, -mAxis.x, 0);
  n.Normalize();
  return n;
}

void CALCylinderClearance::StretchInDirection(const Path& path, const Vec& shift, Path& out) const {
  const int n = path.NumOfVertices();
  if (n <= 1) {
    out = path;
    return;
  }
  out.Clear();
  out.Reserve(n);
  const float factor = 1.0f / static_cast<float>(n - 1);
  for (int i = 0; i + 1 < n; ++i) out.AddPoint(path[i] + shift * (static_cast<float>(i) * factor));
  out.AddPoint(path[n - 1] + shift);
  out.FinishInput(path.Closed());
}

void CALCylinderClearance::CalcPathBetween2Points(const Vec& from, const Vec& to, bool flag, bool scale,
                                                  Path& path) const {
  if ((to - from).SqLength() < kZeroSqr) return;
  const float tolerance = PathChordTolerance(mChordTolerance, from, to, scale);
  if (mAxis.Cross(to - from).SqLength() < kZeroSqr) {
    path.Reserve(2);
    path.AddPoint(from);
    path.AddPoint(to);
    path.FinishInput(false);
    return;
  }
  const Vec f = Foot(from);
  const Vec shift = Foot(to) - f;
  if (shift.SqLength() < kZeroSqr) {
    ApproxArc2Poly(f, mAxis, from, to, tolerance, flag, path);
    return;
  }
  // The arc at the start's height, stretched along the axis into a helix.
  Path arc;
  ApproxArc2Poly(f, mAxis, from, to - shift, tolerance, flag, arc);
  Path helix;
  StretchInDirection(arc, shift, helix);
  for (int i = 0; i < helix.NumOfVertices(); ++i) path.AddPointIfNew(helix[i]);
  path.FinishInput(false);
}

// --- plane

CALClearance::EInOutOn CALPlaneClearance::PointClearanceRelation(const Vec& point, float tolerance) const {
  const float s = mNormal.Dot(point - mPoint);
  if (s > tolerance) return eOut;
  if (s < -tolerance) return eIn;
  return eOn;
}

bool CALPlaneClearance::ClosestPoint(const Vec& point, Vec& out) const {
  out = point - mNormal * mNormal.Dot(point - mPoint);
  return true;
}

bool CALPlaneClearance::DirFromPivot(const Vec&, Vec& out) const {
  out = mNormal;
  return true;
}

bool CALPlaneClearance::RayIntersect(const Vec& start, const Vec& direction, Vec& out) const {
  if (PointClearanceRelation(start, kOnSurface) == eOn) {
    out = start;
    return true;
  }
  const float d = mNormal.Dot(direction);
  if (std::abs(d) < mParallelTolerance) return false;
  const float t = mNormal.Dot(mPoint - start) / d;
  if (t < 0) return false;
  out = start + direction * t;
  return true;
}

bool CALPlaneClearance::LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec&) const {
  if (PointClearanceRelation(point, kOnSurface) == eOn) {
    first = point;
    return true;
  }
  const float d = mNormal.Dot(direction);
  if (std::abs(d) < mParallelTolerance) return false;
  first = point + direction * (mNormal.Dot(mPoint - point) / d);
  return true;
}

void CALPlaneClearance::CalcPathBetween2Points(const Vec& from, const Vec& to, bool, bool, Path& path) const {
  if ((to - from).SqLength() < kZeroSqr) return;
  path.Reserve(2);
  path.AddPoint(from);
  path.AddPoint(to);
  path.FinishInput(false);
}

// --- sphere

CALClearance::EInOutOn CALSphereClearance::PointClearanceRelation(const Vec& point, float tolerance) const {
  const float d = (point - mCenter).Length();
  if (d < mRadius - tolerance) return eIn;
  if (d > mRadius + tolerance) return eOut;
  return eOn;
}

bool CALSphereClearance::ClosestPoint(const Vec& point, Vec& out) const {
  const float d = (point - mCenter).Length();
  if (d >= kOnSurface) {
    out = mCenter + (point - mCenter) / d * mRadius;
    return true;
  }
  out = mCenter + Vec(0, 0, mRadius);
  return false;
}

bool CALSphereClearance::DirFromPivot(const Vec& point, Vec& out) const {
  out = point - mCenter;
  if (out.SqLength() < kZeroSqr) return false;
  out.Normalize();
  return true;
}

bool CALSphereClearance::RayIntersect(const Vec& start, const Vec& direction, Vec& out) const {
  const float d = (start - mCenter).Length();
  if (d <= kOnSurface) {
    out = mCenter + direction * mRadius;
    return true;
  }
  if (std::abs(d - mRadius) <= kOnSurface) {
    out = start;
    return true;
  }
  float t;
  if (!SolveQuadraticOneSolution(1, 2 * (start - mCenter).Dot(direction), d * d - mRadius * mRadius, t)) return false;
  out = start + direction * t;
  return true;
}

bool CALSphereClearance::LineIntersect(const Vec& point, const Vec& direction, Vec& first, Vec& second) const {
  const float d = (point - mCenter).Length();
  if (d <= kOnSurface) {
    first = mCenter + direction * mRadius;
    second = mCenter - direction * mRadius;
    return true;
  }
  const float g = 2 * (point - mCenter).Dot(direction);
  double disc = double(g) * g - 4.0 * (double(d) * d - double(mRadius) * mRadius);
  if (std::abs(disc) < 1e-8) disc = 0;
  if (disc < 0) return false;
  const double s = std::sqrt(disc);
  const float v = static_cast<float>((-s - g) * 0.5);
  const float w = static_cast<float>((s - g) * 0.5);
  OrderRoots(point, direction, v, w, s > 0, first, second);
  return true;
}

void CALSphereClearance::CalcPathBetween2Points(const Vec& from, const Vec& to, bool flag, bool scale,
                                                Path& path) const {
  if ((to - from).SqLength() < kZeroSqr) return;
  const float tolerance = PathChordTolerance(mChordTolerance, from, to, scale);
  Vec n = (from - mCenter).Cross(to - mCenter);
  if (n.SqLength() < kZeroSqr) {
    // Opposite or nearly equal points: a plane through them and the centre.
    if (std::abs(to.x - from.x) < 1e-4f && std::abs(to.y - from.y) < 1e-4f) {
      n = Vec(1, 0, 0);
    } else {
      n = Vec(to.y - from.y, from.x - to.x, 0);
    }
  }
  n.Normalize();
  ApproxArc2Poly(mCenter, n, from, to, tolerance, !flag, path);
}
