#pragma once
// Points with a tool direction, and the turn of a direction at one point.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "suitelibs/geomprim/vec.h"

class CALPolyOrientation {
 public:
  struct SPointOrientation {
    CALVec3d<float> mPoint;
    CALVec3d<float> mDirection;
  };

  // Appends the orientations at point that turn from the direction from to the direction to in
  // equal angles of at most stepDegrees, both ends included: the last entry is (point, unit to).
  // Opposite directions turn about an axis normal to from.
  static void InterpolateAtPoint(const CALVec3d<float>& point, const CALVec3d<float>& from, const CALVec3d<float>& to,
                                 float stepDegrees, std::vector<SPointOrientation>& out) {
    CALVec3d<double> a(from);
    CALVec3d<double> b(to);
    a.Normalize();
    b.Normalize();
    const double angle = std::acos(std::clamp(a.Dot(b), -1.0, 1.0));
    double step = double(stepDegrees) * std::numbers::pi / 180.0;
    if (!(step > 0)) step = std::numbers::pi / 180.0;
    const int n = std::max(1, static_cast<int>(std::ceil(angle / step)));
    // The turn axis; for opposite directions any normal of a.
    CALVec3d<double> axis = a.Cross(b);
    if (axis.Normalize() == 0.0) {
      axis = a.Cross(std::abs(a.x) < 0.9 ? CALVec3d<double>(1, 0, 0) : CALVec3d<double>(0, 1, 0));
      axis.Normalize();
    }
    const CALVec3d<double> side = axis.Cross(a);
    for (int k = 0; k <= n; ++k) {
      CALVec3d<double> d = k == n ? b : a * std::cos(angle * k / n) + side * std::sin(angle * k / n);
      if (angle == 0.0) d = b;
      out.push_back({point, CALVec3d<float>(d)});
    }
  }
};
