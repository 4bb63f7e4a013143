// Silhouettes of the conic stage. The curve of PointByNormal values over normals perpendicular to
// an axis is made of three kinds of pieces: points of the offset corner (normals steeper than the
// flank's), the flank generators (for the flank's own normal), and points of the top rim (flatter
// normals, downward ones included).

#include <algorithm>
#include <cmath>
#include <utility>

#include "nc/projection/cutters/conic_tool.h"
#include "nc/projection/cutters/silhouette_gen.h"

using V3 = CALVec3d<double>;

namespace {

// 5001 points of 24 bytes: about 120 KiB of the calling thread's stack per generator call.
using Gen = CALSilhouetteGen<5001, 5001>;

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

V3 Unit(V3 v) {
  v.Normalize();
  return v;
}

}  // namespace

void CALConicTool::GenSilhouetteByLine(const V3& a, const V3& b, CSilhouette& s) const {
  Gen::Line(mSilhouetteTol, a, b, s);
}

void CALConicTool::GenSilhouetteByArc(const V3& centre, const V3& a, const V3& b, CSilhouette& s) const {
  if (std::fabs(a.Length() - b.Length()) > static_cast<double>(1e-5f)) return;
  Gen::Arc(mSilhouetteTol, centre, a, b, s);
}

void CALConicTool::GenSilhouetteByNormals(const V3& nf, const V3& nt, CSilhouette& s) const {
  Gen::Normals(
      mSilhouetteTol, nf, nt,
      [this](const V3& a, const V3& b) {
        CALBox3d<float> box;
        GetBoxByNormals(a, b, box);
        return box;
      },
      s);
}

void CALConicTool::GetBoxByNormals(const V3& nf, const V3& nt, CALBox3d<float>& box) const {
  const V3 p1 = PointByNormal(nf);
  const V3 p2 = PointByNormal(nt);
  const double k1 = std::fmax(std::sqrt(p1.x * p1.x + p1.y * p1.y), 1e-6);
  const double k2 = std::fmax(std::sqrt(p2.x * p2.x + p2.y * p2.y), 1e-6);
  const double kk = std::fmax(k1, k2);
  V3 extra(p1.x, p1.y, p1.z);
  if (p1.y > 0 && p2.y < 0) {
    extra = V3(p1.x > 0 ? kk : -kk, 0, p1.z);
  } else if (p1.x > 0 && p2.x < 0) {
    extra = V3(0, p1.y > 0 ? kk : -kk, p1.z);
  }
  const V3 points[5] = {p1, p2, p1 * (k2 / k1), p2 * (k1 / k2), extra};
  box = CALBox3d<float>::Empty();
  for (const V3& p : points) box.Extend(CALVec3d<float>(p));
}

void CALConicTool::GetVerSilhouette(const V3&, const V3& from, const V3& to, CSilhouette& s) const {
  GenSilhouetteByArc(V3(0, 0, -mHeight), from * mOffsetRadius, to * mOffsetRadius, s);
  s.CloseGroup();
}

// The normals perpendicular to a horizontal axis turn in the vertical plane of w and +Z: phi is
// their angle from +w towards +Z (0: +w, pi/2: up, pi: -w). The curve, from phi = 0 on: the top
// rim point on the +w side for phi below the flank angle, the +w flank generator at it, the +w
// corner arc up to pi/2, the bottom segment at pi/2 (none for the ball corner), and the same
// mirrored on the -w side.
void CALConicTool::GenHorizontalRange(const V3& w, double phi1, double phi2, CSilhouette& s) const {
  const double alpha = mAngle;
  const double ro = mOffsetCornerRadius;
  const double cz = -(mCornerRadius + mHeight);
  auto side = [&](double sign) { return V3(sign * w.x, sign * w.y, 0); };
  auto normalAt = [&](double phi) { return V3(std::cos(phi) * w.x, std::cos(phi) * w.y, std::sin(phi)); };
  auto topRim = [&](double sign) { return side(sign) * mOffsetRadius + V3(0, 0, -mOffsetFlankTop); };
  auto flankFoot = [&](double sign) { return side(sign) * mOffsetLowerRadius + V3(0, 0, -mOffsetFlankBottom); };
  auto cornerCentre = [&](double sign) { return side(sign) * mFlatRadius + V3(0, 0, cz); };

  // +w side.
  if (phi1 < alpha) GenSilhouetteByLine(topRim(1), topRim(1), s);
  if (phi1 <= alpha && alpha <= phi2) GenSilhouetteByLine(topRim(1), flankFoot(1), s);
  double a0 = std::max(phi1, alpha);
  double a1 = std::min(phi2, kHalfPi);
  if (a0 < a1) GenSilhouetteByArc(cornerCentre(1), normalAt(a0) * ro, normalAt(a1) * ro, s);
  if (phi1 <= kHalfPi && kHalfPi <= phi2 && mFlatRadius > 0) {
    GenSilhouetteByLine(cornerCentre(1) + V3(0, 0, ro), cornerCentre(-1) + V3(0, 0, ro), s);
  }
  // -w side.
  a0 = std::max(phi1, kHalfPi);
  a1 = std::min(phi2, kPi - alpha);
  if (a0 < a1) GenSilhouetteByArc(cornerCentre(-1), normalAt(a0) * ro, normalAt(a1) * ro, s);
  if (phi1 <= kPi - alpha && kPi - alpha <= phi2) GenSilhouetteByLine(flankFoot(-1), topRim(-1), s);
  if (phi2 > kPi - alpha) GenSilhouetteByLine(topRim(-1), topRim(-1), s);
  s.CloseGroup();
}

void CALConicTool::GetHorSilhouetteBall(const V3& w, const V3& lo, const V3& hi, double tlo, double thi,
                                        CSilhouette& s) const {
  GetHorSilhouetteBN(w, lo, hi, tlo, thi, s);
}

void CALConicTool::GetHorSilhouetteBN(const V3& w, const V3& lo, const V3& hi, double tlo, double thi,
                                      CSilhouette& s) const {
  // A downward normal counts as the horizontal one on its side.
  auto angle = [](const V3& n, double t) {
    if (n.z <= 0) return t >= 0 ? 0.0 : kPi;
    return std::atan2(n.z, t);
  };
  double phi1 = angle(hi, thi);
  double phi2 = angle(lo, tlo);
  if (phi1 > phi2) std::swap(phi1, phi2);
  // A nearly vertical range counts as holding the upward normal.
  if ((lo.z > static_cast<double>(0.999f) || hi.z > static_cast<double>(0.999f)) &&
      tlo < static_cast<double>(1e-5f) && thi > -static_cast<double>(1e-5f) && lo != hi) {
    phi1 = std::min(phi1, kHalfPi);
    phi2 = std::max(phi2, kHalfPi);
  }
  GenHorizontalRange(w, phi1, phi2, s);
}

void CALConicTool::GetHorSilhouette(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  const double axy = std::sqrt(a.x * a.x + a.y * a.y);
  const V3 w(a.y / axy, -a.x / axy, 0);
  const double t1 = w.Dot(nf);
  const double t2 = w.Dot(nt);
  const bool nfLow = t1 <= t2;
  const V3& lo = nfLow ? nf : nt;
  const V3& hi = nfLow ? nt : nf;
  if (mBottomKind == 0) {
    GetHorSilhouetteBall(w, lo, hi, std::fmin(t1, t2), std::fmax(t1, t2), s);
  } else {
    GetHorSilhouetteBN(w, lo, hi, std::fmin(t1, t2), std::fmax(t1, t2), s);
  }
}

void CALConicTool::GetComSilhouetteArcs(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  const V3 w = Unit(V3(a.y, -a.x, 0));
  const V3 u1 = Unit(V3(nf.x, nf.y, 0));
  const V3 u2 = Unit(V3(nt.x, nt.y, 0));
  const V3 p1 = PointByNormal(u1);
  const V3 p2 = PointByNormal(u2);
  const V3 centre(0, 0, -mOffsetFlankTop);
  const V3 lift(0, 0, mOffsetFlankTop);
  if (nf.Dot(w) < 0 || nt.Dot(w) > 0) {
    GenSilhouetteByArc(centre, p1 + lift, p2 + lift, s);
  } else {
    GenSilhouetteByArc(centre, p2 + lift, p1 + lift, s);
  }
  s.CloseGroup();
}

// The normals from nf to nt turn about the tilted axis; where their elevation equals the flank
// angle, PointByNormal runs along a flank generator; above it over the corner, below it along
// the top rim. The range is cut at those normals and each part generated by its own generator.
void CALConicTool::GetComSilhouetteLineArc(const V3& a, const V3& from, const V3& to, double, CSilhouette& s) const {
  const V3 axis = Unit(a);
  V3 nf = from;
  V3 nt = to;
  if (axis.Dot(nf.Cross(nt)) < 0) std::swap(nf, nt);
  const V3 e1 = nf;
  const V3 e2 = Unit(axis.Cross(nf));
  const double end = std::atan2(e2.Dot(nt), e1.Dot(nt));
  auto normalAt = [&](double psi) { return e1 * std::cos(psi) + e2 * std::sin(psi); };

  // The angles at which the elevation is the flank angle: e1.z cos + e2.z sin = sin(alpha).
  double cuts[4];
  int count = 0;
  cuts[count++] = 0;
  const double ra = std::sqrt(e1.z * e1.z + e2.z * e2.z);
  if (ra > mSinAngle) {
    const double beta = std::atan2(e2.z, e1.z);
    const double delta = std::acos(mSinAngle / ra);
    for (double psi : {beta - delta, beta + delta}) {
      for (double k = -2; k <= 2; ++k) {
        const double p = psi + k * 2 * kPi;
        // The range is less than a half turn: at most one angle of each family lies in it.
        if (p > 0 && p < end && count < 3) cuts[count++] = p;
      }
    }
  }
  if (count == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
  cuts[count++] = end;

  const V3 rimCentre(0, 0, -mOffsetFlankTop);
  auto rimPoint = [&](const V3& n) {
    const V3 u = Unit(V3(n.x, n.y, 0));
    return V3(u.x * mOffsetRadius, u.y * mOffsetRadius, 0);
  };
  for (int i = 0; i + 1 < count; ++i) {
    const double p0 = cuts[i];
    const double p1 = cuts[i + 1];
    if (i > 0) {
      // The flank generator of the normal at a cut.
      const V3 u = Unit(V3(normalAt(p0).x, normalAt(p0).y, 0));
      GenSilhouetteByLine(V3(u.x * mOffsetLowerRadius, u.y * mOffsetLowerRadius, -mOffsetFlankBottom),
                          V3(u.x * mOffsetRadius, u.y * mOffsetRadius, -mOffsetFlankTop), s);
    }
    if (p1 <= p0) continue;
    if (normalAt((p0 + p1) / 2).z > mSinAngle) {
      // Over the corner; the ends are nudged off the flank normals, whose PointByNormal may fall
      // on either end of the generator.
      const double eps = (p1 - p0) * 1e-9;
      GenSilhouetteByNormals(normalAt(i > 0 ? p0 + eps : p0), normalAt(i + 2 < count ? p1 - eps : p1), s);
    } else {
      GenSilhouetteByArc(rimCentre, rimPoint(normalAt(p0)), rimPoint(normalAt(p1)), s);
    }
  }
  s.CloseGroup();
}

void CALConicTool::GetComSilhouette(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  const double axy = std::sqrt(a.x * a.x + a.y * a.y);
  const double x = -mTanAngle * a.z / axy;
  if (std::fabs(x) >= 1) {
    GetComSilhouetteArcs(a, nf, nt, s);
  } else {
    GetComSilhouetteLineArc(a, nf, nt, x, s);
  }
}

void CALConicTool::GetSilhouette(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  if (std::fabs(a.z) < 1e-7) {
    GetHorSilhouette(a, nf, nt, s);
    return;
  }
  if (std::fabs(a.x) + std::fabs(a.y) < 1e-6) {
    if (nf.Dot(nt) < -0.99999) return;
    GetVerSilhouette(a, nf, nt, s);
    return;
  }
  if (nf.Dot(nt) <= -1e-7) {
    V3 m = a.Cross(nf);
    if (m.z < 0) m = -m;
    m.Normalize();
    GetComSilhouette(a, nf, m, s);
    GetComSilhouette(a, m, nt, s);
  } else {
    GetComSilhouette(a, nf, nt, s);
  }
  if (std::fabs(a.z) < 0.001) GetHorSilhouette(a, nf, nt, s);
}
