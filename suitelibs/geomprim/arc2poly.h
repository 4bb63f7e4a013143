#pragma once
// Arcs turned into polyline points, appended to a polygon: the first point is added only when it
// differs from the polygon's last point, the last point is the arc's end exactly, and the points
// between lie on the circle at equal angles no larger than the step. An arc whose start equals
// its end is a full circle.
//   AddArc: a plane arc about a centre, counter-clockwise or clockwise, with an angular step.
//   AddArcD: the same with the step whose chord deviates from the arc by the chord tolerance,
//     2 acos(1 - min(tolerance / radius, 1)).
//   Add3dArc: an arc about an axis through a centre (positive turn about the axis when ccw); the
//     height along the axis and the radius go linearly from the start's to the end's.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/vec.h"

class CALArc2Poly {
 public:
  template <class T>
  static void AddArc(const CALVec2d<double>& start, const CALVec2d<double>& end, const CALVec2d<double>& centre,
                     bool ccw, double step, CALPolygon<2, T>& out) {
    const CALVec2d<double> u = start - centre;
    const CALVec2d<double> v = end - centre;
    const double r0 = u.Length();
    const double r1 = v.Length();
    const double a0 = std::atan2(u.y, u.x);
    const double sweep = Sweep(a0, std::atan2(v.y, v.x), ccw, start == end);
    const int n = Steps(sweep, step);
    out.AddPointIfNew(Cast<T>(start));
    for (int k = 1; k < n; ++k) {
      const double f = static_cast<double>(k) / n;
      const double a = a0 + sweep * f;
      const double r = r0 + (r1 - r0) * f;
      out.AddPoint(Cast<T>(CALVec2d<double>(centre.x + r * std::cos(a), centre.y + r * std::sin(a))));
    }
    out.AddPoint(Cast<T>(end));
  }
  template <class T>
  static void AddArcD(const CALVec2d<double>& start, const CALVec2d<double>& end, const CALVec2d<double>& centre,
                      bool ccw, double chordTolerance, CALPolygon<2, T>& out) {
    AddArc(start, end, centre, ccw, ChordStep((start - centre).Length(), chordTolerance), out);
  }
  template <class T>
  static void Add3dArc(const CALVec3d<double>& start, const CALVec3d<double>& end, const CALVec3d<double>& centre,
                       const CALVec3d<double>& axis, double step, bool ccw, CALPolygon<3, T>& out) {
    CALVec3d<double> a = axis;
    a.Normalize();
    const CALVec3d<double> s = start - centre;
    const CALVec3d<double> e = end - centre;
    const double h0 = s.Dot(a);
    const double h1 = e.Dot(a);
    CALVec3d<double> u = s - a * h0;  // radial parts
    const CALVec3d<double> w = e - a * h1;
    const double r0 = u.Normalize();
    const double r1 = w.Length();
    const CALVec3d<double> v = a.Cross(u);  // u, v: a frame of the arc's plane
    const double sweep = Sweep(0.0, std::atan2(w.Dot(v), w.Dot(u)), ccw, start == end);
    const int n = Steps(sweep, step);
    out.AddPointIfNew(Cast<T>(start));
    for (int k = 1; k < n; ++k) {
      const double f = static_cast<double>(k) / n;
      const double ang = sweep * f;
      const double r = r0 + (r1 - r0) * f;
      const CALVec3d<double> p = centre + a * (h0 + (h1 - h0) * f) + (u * std::cos(ang) + v * std::sin(ang)) * r;
      out.AddPoint(Cast<T>(p));
    }
    out.AddPoint(Cast<T>(end));
  }
  // The angular step whose chord deviates from a circle of the radius by the tolerance.
  static double ChordStep(double radius, double tolerance) {
    if (!(radius > 0) || !(tolerance > 0)) return kDefaultStep;
    return 2.0 * std::acos(1.0 - std::min(tolerance / radius, 1.0));
  }

 private:
  static constexpr double kDefaultStep = std::numbers::pi / 18;  // for a step that is not usable
  static constexpr int kMaxSteps = 1000000;

  // The signed turn from angle a0 to angle a1 in the given sense, in (0, 2 pi] (a full turn for a
  // closed arc).
  static double Sweep(double a0, double a1, bool ccw, bool full) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    if (full) return ccw ? kTwoPi : -kTwoPi;
    double d = std::fmod(ccw ? a1 - a0 : a0 - a1, kTwoPi);
    if (d <= 0) d += kTwoPi;
    return ccw ? d : -d;
  }
  static int Steps(double sweep, double step) {
    if (!(step > 0)) step = kDefaultStep;
    const double n = std::ceil(std::abs(sweep) / step);
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxSteps)));
  }
  template <class T, class P>
  static auto Cast(const P& p) {
    if constexpr (requires { p.z; }) {
      return CALVec3d<T>(static_cast<T>(p.x), static_cast<T>(p.y), static_cast<T>(p.z));
    } else {
      return CALVec2d<T>(static_cast<T>(p.x), static_cast<T>(p.y));
    }
  }
};
