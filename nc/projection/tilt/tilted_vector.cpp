#include "nc/projection/tilt/tilted_vector.h"

#include <algorithm>
#include <cmath>

namespace NSALTiltedVector {

namespace {

using V3 = CALVec3d<double>;

V3 Widen(const CALVec3d<float>& v) { return V3(v); }

double AcosDegrees(double c) { return std::acos(std::clamp(c, -1.0, 1.0)) * double(kRadToDeg); }

}  // namespace

void CalculateVectorFromAngles(const float& a, const float& b, const CALVec3d<float>& n, const CALVec3d<float>& d,
                               const bool& flip, CALVec3d<float>& axis) {
  // The axis's components along S, D and N.
  double s = std::cos(double(a) * double(kDegToRad));
  double along = std::cos((90.0 - double(b)) * double(kDegToRad));
  const double r = 1.0 - along * along - s * s;
  double up = r >= 0.0 ? std::sqrt(r) : 0.0;
  if (a < 0) up = -up;
  const double len = std::sqrt(up * up + along * along + s * s);
  if (len > 0.0) {
    up /= len;
    along /= len;
    s /= len;
  }

  const V3 base = Widen(n);
  const V3 dir = Widen(d);
  V3 side = base.Cross(dir);
  side.Normalize();
  if (flip) side = -side;

  V3 result = dir * along + side * s + base * up;
  result.Normalize();
  axis = CALVec3d<float>(result);
}

bool CalcAnglesFromVector(const CALVec3d<float>& n, const CALVec3d<float>& d, const bool& flip,
                          const CALVec3d<float>& axis, float& a, float& b) {
  const V3 dir = Widen(d);
  // A single-precision unit vector is unit only to about 1e-7, which arccos near 1 would turn into
  // hundredths of a degree: the axis and N are made unit vectors again in double.
  V3 t = Widen(axis);
  t.Normalize();
  const double dd = dir.Dot(dir);
  if (dd <= 0.0) return false;
  // The axis projected into the plane perpendicular to D.
  V3 w = t - dir * (dir.Dot(t) / dd);
  if (w.Length() < 1e-10) return false;
  w.Normalize();

  double lead = AcosDegrees(t.Dot(w));
  if (dir.Cross(w).Dot(w.Cross(t)) > 0.0) lead = -lead;

  V3 base = Widen(n);
  base.Normalize();
  double side = AcosDegrees(base.Dot(w));
  if (w.Cross(base).Dot(dir) > 0.0) side = -side;
  if (!flip) side = -side;

  a = static_cast<float>(90.0 - side);
  b = static_cast<float>(lead);
  return true;
}

}  // namespace NSALTiltedVector
