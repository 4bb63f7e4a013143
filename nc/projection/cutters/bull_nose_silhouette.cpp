// Silhouettes of the bull-nose stage.

#include <cmath>
#include <utility>

#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/silhouette_gen.h"

using V3 = CALVec3d<double>;

namespace {

using Gen = CALSilhouetteGen<1001, 1001>;

V3 Unit(V3 v) {
  v.Normalize();
  return v;
}

// A normal pointing below the plane of up is replaced by w or -w, whichever it leans to.
V3 ClampToSide(const V3& n, const V3& up, const V3& w) {
  if (n.Dot(up) >= 0) return n;
  return n.Dot(w) >= 0 ? w : -w;
}

}  // namespace

void CALBullNoseTool::GenSilhouetteByArc(const V3& centre, const V3& va, const V3& vb, CSilhouette& s) const {
  Gen::Arc(mSilhouetteTol, centre, va, vb, s);
}

void CALBullNoseTool::GenSilhouetteByLine(const V3& p1, const V3& p2, CSilhouette& s) const {
  Gen::Line(mSilhouetteTol, p1, p2, s);
}

void CALBullNoseTool::GenSilhouetteByNormals(const V3& na, const V3& nb, CSilhouette& s) const {
  Gen::Normals(mSilhouetteTol, na, nb, [this](const V3& a, const V3& b) { return GetBoxByNormals(a, b); }, s);
}

CALBox3d<float> CALBullNoseTool::GetBoxByNormals(const V3& na, const V3& nb) const {
  const V3 p1 = PointByNormal(na);
  const V3 p2 = PointByNormal(nb);
  const double g = std::fmax(std::sqrt(p1.x * p1.x + p1.y * p1.y), 1e-6);
  const double k = std::fmax(std::sqrt(p2.x * p2.x + p2.y * p2.y), 1e-6);
  const double rm = std::fmax(g, k);
  V3 extra = p1;
  if (p1.y > 0 && p2.y < 0) {
    extra = V3(p1.x > 0 ? rm : -rm, 0, p1.z);
  } else if (p1.x > 0 && p2.x < 0) {
    extra = V3(0, p1.y > 0 ? rm : -rm, p1.z);
  }
  const V3 points[5] = {p1, p2, p1 * (k / g), p2 * (g / k), extra};
  CALBox3d<float> box = CALBox3d<float>::Empty();
  for (const V3& p : points) box.Extend(CALVec3d<float>(p));
  return box;
}

void CALBullNoseTool::GetVerSilhouette(const V3&, const V3& from, const V3& to, CSilhouette& s) const {
  GenSilhouetteByArc(V3(0, 0, -(mHeight + mCornerRadius)), from * mOffsetRadius, to * mOffsetRadius, s);
  s.CloseGroup();
}

void CALBullNoseTool::GetComSilhouette(const V3& axis, const V3& from, const V3& to, CSilhouette& s) const {
  const V3 w = Unit(V3(axis.y, -axis.x, 0));
  V3 t = Unit(axis.Cross(w));
  if (t.z < 0) t = -t;  // the most upward normal perpendicular to the axis
  V3 na = ClampToSide(from, t, w);
  V3 nb = ClampToSide(to, t, w);
  if (na.Dot(w) > nb.Dot(w)) std::swap(na, nb);
  const double ca = na.Dot(w);
  const double cb = nb.Dot(w);
  if (ca < 0 && 0 <= cb) {
    GenSilhouetteByNormals(na, t, s);
    GenSilhouetteByNormals(t, nb, s);
  } else if (ca == 0 && cb == 0) {
    GenSilhouetteByNormals(nb, t, s);
    GenSilhouetteByNormals(t, na, s);
  } else {
    GenSilhouetteByNormals(na, nb, s);
  }
  s.CloseGroup();
}

void CALBullNoseTool::GetHorSilhouette(const V3& axis, const V3& from, const V3& to, CSilhouette& s) const {
  const V3 w = Unit(V3(axis.y, -axis.x, 0));
  const double ro = mOffsetCornerRadius;
  const double f = mFlatRadius;
  const double zc = -(mCornerRadius + mHeight);
  const V3 cMinus(-f * w.x, -f * w.y, zc);
  const V3 cPlus(f * w.x, f * w.y, zc);
  const V3 flatMinus(-f * w.x, -f * w.y, mOffset - mHeight);
  const V3 flatPlus(f * w.x, f * w.y, mOffset - mHeight);
  const V3 up(0, 0, ro);

  V3 na = ClampToSide(from, V3(0, 0, 1), w);
  V3 nb = ClampToSide(to, V3(0, 0, 1), w);
  if (na.Dot(w) > nb.Dot(w)) std::swap(na, nb);
  const double c = na.Dot(w);
  const double d = nb.Dot(w);
  const bool nearVertical = (from.z > static_cast<double>(0.999f) || to.z > static_cast<double>(0.999f)) &&
                            c < static_cast<double>(1e-5f) && d > -static_cast<double>(1e-5f) && from != to;
  na *= ro;
  nb *= ro;
  if ((c <= 0 && 0 <= d) || nearVertical) {
    GenSilhouetteByArc(cMinus, na, up, s);
    GenSilhouetteByLine(flatMinus, flatPlus, s);
    GenSilhouetteByArc(cPlus, up, nb, s);
  } else if (c == 0) {
    GenSilhouetteByLine(flatMinus, flatPlus, s);
    GenSilhouetteByArc(cPlus, up, nb, s);
  } else if (d != 0) {
    GenSilhouetteByArc(d > 0 ? cPlus : cMinus, na, nb, s);
  } else {
    GenSilhouetteByArc(cMinus, na, up, s);
    GenSilhouetteByLine(flatMinus, flatPlus, s);
  }
  s.CloseGroup();
}

void CALBullNoseTool::GetSilhouette(const V3& axis, const V3& from, const V3& to, CSilhouette& s) const {
  if (std::fabs(axis.z) < 1e-7) {
    GetHorSilhouette(axis, from, to, s);
    return;
  }
  if (std::fabs(axis.x) + std::fabs(axis.y) < 1e-6) {
    if (from.Dot(to) < -0.99999) return;
    GetVerSilhouette(axis, from, to, s);
    return;
  }
  if (from.Dot(to) < 0) {
    V3 m = Unit(axis.Cross(from));
    if (m.z < 0) m = -m;
    GetComSilhouette(axis, from, m, s);
    GetComSilhouette(axis, m, to, s);
  } else {
    GetComSilhouette(axis, from, to, s);
  }
  if (std::fabs(axis.z) < static_cast<double>(0.001f)) GetHorSilhouette(axis, from, to, s);
}
