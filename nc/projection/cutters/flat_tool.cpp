#include "nc/projection/cutters/flat_tool.h"

#include <cmath>

#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/silhouette_gen.h"
#include "suitelibs/geomprim/dbg_draw.h"

using V3 = CALVec3d<double>;

namespace {

using Gen = CALSilhouetteGen<200, 1001>;

// The single-precision constants of the flat stage, widened.
constexpr double kWallLambdaLow = -static_cast<double>(1e-8f);
constexpr double kHorizontalMotion = static_cast<double>(1e-6f);

}  // namespace

CALFlatTool::CALFlatTool(double diameter, double height, bool cylinder)
    : CALTool(diameter, height, cylinder), mDrawInset(0) {}

CALFlatTool::CALFlatTool(const CALFlatTool& other) : CALFlatTool(other.mDiameter, other.mHeight, other.mCylinder) {
  CALTool::SetOffsetData(other.mOffset);
  mSilhouetteTol = other.mSilhouetteTol;
}

CALFlatTool& CALFlatTool::operator=(const CALFlatTool& other) {
  CALTool::operator=(other);
  mDrawInset = other.mDrawInset;
  return *this;
}

CALTool* CALFlatTool::NewCopy() const { return new CALFlatTool(*this); }

CALTool* CALFlatTool::NewEnlargedTool(double x) const {
  if (x < 0) return new CALFlatTool(mDiameter + 2 * x, mHeight, mCylinder);
  return new CALBullNoseTool(mDiameter + 2 * x, x, mHeight, mCylinder);
}

CALTool* CALFlatTool::NewOffset(double offset) const {
  CALBullNoseTool* stage = new CALBullNoseTool(mDiameter, 0, mHeight, mCylinder);
  stage->SetOffsetData(offset);
  return stage;
}

// Profile queries.

double CALFlatTool::ZValue(double x, double y) const {
  if (x * x + y * y > mRadius * mRadius) return kMissingHeight;
  return mHeight;
}

double CALFlatTool::ToolRadiusOnHeight(double z) const { return z < mHeight ? 0 : mRadius; }

V3 CALFlatTool::Normal(const V3& p) const {
  const double k = 1 / mRadius;
  const double px = p.x * k;
  const double py = p.y * k;
  if (std::fabs(px * px + py * py - 1) <= 1e-5) return {-px, -py, 0};
  return {0, 0, 1};
}

V3 CALFlatTool::PointByNormal(const V3& n) const {
  const double s = std::sqrt(n.x * n.x + n.y * n.y);
  const double ro = mOffsetRadius;
  if (s == 0) return {ro * n.x, ro * n.y, mOffset - mHeight};
  return {ro * n.x / s, ro * n.y / s, mOffset - mHeight};
}

double CALFlatTool::Scallop(const V3& v) const {
  const double q = v.x * v.x + v.y * v.y;
  const double d = mDiameter;
  if (q > d * d) return mRadius;
  if (q < 1e-6) return 0;
  const double c1 = q < 0.1 * d * d ? q / (4 * d) : (d - std::sqrt(d * d - q)) / 2;
  const double c2 = std::fabs(std::sqrt(q) * v.z) / std::sqrt(q + v.z * v.z);
  return c1 > c2 ? c1 : c2;
}

// Contacts.

bool CALFlatTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& d, double& dist,
                                   V3& contact) const {
  const V3& v0 = *tri[0];
  const V3 e1 = *tri[1] - v0;
  const V3 e2 = *tri[2] - v0;
  const V3 m = e1.Cross(e2);
  V3 n = m;
  n.Normalize();
  if (n.z < 0) n = -n;
  if (d.Dot(n) > -1e-4) return false;  // not approaching the plane

  V3 candidates[2];
  int count = 0;
  candidates[count++] = pos - PointByNormal(n);
  // A nearly (not exactly) horizontal face may be missed by the rim point although the centre of
  // the bottom disc lies over it.
  if (std::fabs(n.z - 1) + std::fabs(n.x) + std::fabs(n.y) < 1e-4 && std::fabs(n.x) + std::fabs(n.y) > 0) {
    candidates[count++] = V3(pos.x, pos.y, pos.z + mHeight - mOffset);
  }
  double den = d.Dot(m);
  if (den == 0) den = 1e-10;
  const double band = -1e-4 * mRadius;
  for (int i = 0; i < count; ++i) {
    const V3& s = candidates[i];
    const V3 w = s - v0;
    const double u = d.Dot(w.Cross(e2)) / den;
    const double v = d.Dot(e1.Cross(w)) / den;
    if (u < 0 && u * e1.AbsSum() < band) continue;
    if (v < 0 && v * e2.AbsSum() < band) continue;
    if (u + v > 1 && (1 - u - v) * (e1 - e2).AbsSum() < band) continue;
    const V3 h = v0 + e1 * u + e2 * v;
    dist = d.Dot(h - s);
    contact = h + V3(0, 0, mOffset);
    return true;
  }
  return false;
}

bool CALFlatTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& d, double& dist,
                               V3& contact) const {
  const V3& a = *edge[0];
  const V3 e = *edge[1] - a;
  if (std::fabs(e.x) + std::fabs(e.y) < 1e-4 * std::fabs(e.z)) return false;  // vertical edge
  const double len = e.AbsSum();
  if (len < 1e-4) return false;
  const V3 m = d.Cross(e);
  if (m.AbsSum() < 1e-4) return false;  // edge parallel to the motion
  const double ro = mOffsetRadius;
  const double zb = pos.z + mHeight - mOffset;
  const V3 q(pos.x, pos.y, zb);

  if (mCylinder && std::fabs(d.x) + std::fabs(d.y) > 1e-4) {
    // The wall line facing the edge.
    double wx = e.y;
    double wy = -e.x;
    if (wx * d.x + wy * d.y < 0) {
      wx = -wx;
      wy = -wy;
    }
    const double wl = std::sqrt(wx * wx + wy * wy);
    const V3 s = q + V3(ro * wx / wl, ro * wy / wl, 0);
    const V3 r = a - s;
    const V3 qv(-d.y, d.x, 0);
    const double den = qv.Dot(e);
    if (den != 0) {
      const double lambda = -qv.Dot(r) / den;
      const double mu = r.Cross(d).Dot(e) / den;
      if (mu >= 0) {
        // The wall's leading line meets the edge's line above the rim: that is the line's first
        // touch. Beyond the edge's ends the edge's first touch is at an end point, which the
        // vertex query answers; the bottom disc would only find a later touch.
        if (lambda < kWallLambdaLow || lambda > 1) return false;
        contact = a + e * lambda + V3(0, 0, mOffset);
        dist = (r.x * e.y - r.y * e.x) / den;
        return true;
      }
    }
  }

  // The bottom disc: the plane swept by the edge cuts the disc's plane in a line, and the disc
  // in a chord of it.
  if (std::fabs(m.x) + std::fabs(m.y) <= 1e-4) return false;
  const V3 h1(m.y, -m.x, 0);
  const V3 g(h1.y, -h1.x, 0);
  const double h1l2 = h1.SqLength();
  const double gm = g.Dot(m);
  if (h1l2 == 0 || gm == 0) return false;
  const V3 f = q + g * ((a - q).Dot(m) / gm);
  const double k = ro * ro - (f - q).SqLength();
  if (k <= -1e-5 * ro * ro) return false;
  V3 x1 = f;
  V3 x2 = f;
  if (k > 0) {
    const V3 half = h1 * std::sqrt(k / h1l2);
    x1 = f + half;
    x2 = f - half;
  }
  if (std::fabs(e.z) < 1e-7 * len) return MoveToolHorEdge(pos, edge, d, x1, x2, dist, contact);

  // The sliding chord first meets the edge's line at one of its ends.
  const double aa = e.SqLength();
  const double b = d.Dot(e);
  const double c = d.SqLength();
  const double det = c * aa - b * b;
  if (std::fabs(det) >= 1e-8) {
    auto closest = [&](const V3& x, double& lambda, double& s) {
      const double p = (x - a).Dot(e);
      const double t = d.Dot(x - a);
      lambda = (p * c - t * b) / det;
      s = (p * b - t * aa) / det;
    };
    double l1, s1, l2, s2;
    closest(x1, l1, s1);
    closest(x2, l2, s2);
    const double lambda = s2 <= s1 ? l2 : l1;
    const double s = s2 <= s1 ? s2 : s1;
    if (lambda >= -1e-5 && lambda <= 1.00001) {
      contact = a + e * lambda + V3(0, 0, mOffset);
      dist = s;
      return true;
    }
  } else {
    return false;
  }

  // A nearly horizontal edge whose chord meets it beyond its ends touches with an end point.
  if (std::fabs(e.z) >= 0.001 * len) return false;
  double distA, distB;
  V3 contactA, contactB;
  const bool hitA = MoveToolVertex(pos, *edge[0], d, distA, contactA);
  const bool hitB = MoveToolVertex(pos, *edge[1], d, distB, contactB);
  if (hitA && (!hitB || distA < distB)) {
    dist = distA;
    contact = contactA;
    return true;
  }
  if (hitB) {
    dist = distB;
    contact = contactB;
    return true;
  }
  return false;
}

bool CALFlatTool::MoveToolHorEdge(const V3& pos, const V3* const edge[2], const V3& d, const V3& x1, const V3& x2,
                                  double& dist, V3& contact) const {
  if (std::fabs(d.z) < kHorizontalMotion) return false;
  const V3& a = *edge[0];
  const double zb = pos.z + mHeight - mOffset;
  const double s0 = (zb - a.z) / d.z;
  const V3 aBottom = a + d * s0;
  const V3 e = *edge[1] - a;
  const double g1 = (x1 - aBottom).Dot(e);
  const double g2 = (x2 - aBottom).Dot(e);
  const double q = e.SqLength();
  if (std::fmin(g1, g2) < 0 && std::fmax(g1, g2) > q) {
    // The chord spans the whole edge.
    contact = a;
    dist = -s0;
  } else {
    double lambda;
    V3 x;
    if (g1 >= 0 && g1 <= q) {
      lambda = g1 / q;
      x = x1;
    } else if (g2 >= 0 && g2 <= q) {
      lambda = g2 / q;
      x = x2;
    } else {
      return false;
    }
    contact = a + e * lambda;
    dist = d.Dot(contact - x);
  }
  contact.z += mOffset;
  return true;
}

bool CALFlatTool::MoveToolVertex(const V3& pos, const V3& v, const V3& d, double& dist, V3& contact) const {
  const double zc = pos.z + mHeight;
  const double ro = mOffsetRadius;
  const double reach = 1.00001 * ro * ro;
  if (std::fabs(d.x) + std::fabs(d.y) < 1e-4) {
    const double dx = pos.x - v.x;
    const double dy = pos.y - v.y;
    if (d.z <= 0 && dx * dx + dy * dy <= reach) {
      contact = v + V3(0, 0, mOffset);
      dist = zc - v.z - mOffset;
      return true;
    }
    return false;
  }
  const double zb = zc - mOffset;
  const V3 q(pos.x, pos.y, zb);
  if (d.z < 0) {
    const double s = (zb - v.z) / d.z;
    if ((v + d * s - q).SqLength() <= reach) {
      contact = v + V3(0, 0, mOffset);
      dist = -s;
      return true;
    }
  }
  if (mCylinder) {
    const V3 c = v - pos;
    const double a = d.x * d.x + d.y * d.y;
    const double b = -2 * (c.x * d.x + c.y * d.y);
    const double k = c.x * c.x + c.y * c.y - ro * ro;
    double disc = b * b - 4 * a * k;
    if (std::fabs(disc) < 1e-8) disc = 0;
    if (disc < 0 || a == 0) return false;
    const double root = std::sqrt(disc);
    if (root == 0) return false;  // a grazing touch is not reported
    const double t = (-b - root) / (2 * a);
    if (v.z - t * d.z >= zb - 1e-7) {
      contact = v + V3(0, 0, mOffset);
      dist = t;
      return true;
    }
  }
  return false;
}

// Silhouettes.

void CALFlatTool::GenSilhouetteByArc(const V3& centre, const V3& a, const V3& b, CSilhouette& s) const {
  Gen::Arc(mSilhouetteTol, centre, a, b, s);
}

void CALFlatTool::GenSilhouetteByLine(const V3& a, const V3& b, CSilhouette& s) const {
  Gen::Line(mSilhouetteTol, a, b, s);
}

void CALFlatTool::GenSilhouetteByNormals(const V3& nf, const V3& nt, CSilhouette& s) const {
  // The rim arc between the horizontal parts of the two normals.
  auto rim = [this](const V3& n) {
    const double l = std::sqrt(n.x * n.x + n.y * n.y);
    const double k = l > 0 ? mOffsetRadius / l : mOffsetRadius;
    return V3(n.x * k, n.y * k, 0);
  };
  GenSilhouetteByArc(V3(0, 0, 0), rim(nf), rim(nt), s);
}

void CALFlatTool::GetHorSilhouette(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  const double axy = std::sqrt(a.x * a.x + a.y * a.y);
  const V3 w(a.y / axy, -a.x / axy, 0);
  const double u1 = w.Dot(nf);
  const double u2 = w.Dot(nt);
  const double lo = std::fmin(u1, u2);
  const double hi = std::fmax(u1, u2);
  const bool upward = (nf.z > 0.999 || nt.z > 0.999) && lo < 1e-5 && hi > -1e-5 && nf != nt;
  const double ro = mOffsetRadius;
  if ((lo <= 0 && 0 <= hi) || upward) {
    GenSilhouetteByLine(V3(-ro * w.x, -ro * w.y, mOffset), V3(ro * w.x, ro * w.y, mOffset), s);
  } else {
    // Normals on one side of the vertical all touch with the same rim point, which the
    // silhouette must still hold.
    const double side = lo > 0 ? 1.0 : -1.0;
    const V3 rim(side * ro * w.x, side * ro * w.y, mOffset);
    GenSilhouetteByLine(rim, rim, s);
  }
  s.CloseGroup();
}

void CALFlatTool::GetVerSilhouette(const V3&, const V3& nf, const V3& nt, CSilhouette& s) const {
  GenSilhouetteByArc(V3(0, 0, 0), nf * mOffsetRadius, nt * mOffsetRadius, s);
  s.CloseGroup();
}

void CALFlatTool::GetComSilhouette(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  const double axy = std::sqrt(a.x * a.x + a.y * a.y);
  const V3 w(a.y / axy, -a.x / axy, 0);
  V3 vu = a.Cross(w);
  if (vu.z < 0) vu = -vu;
  vu.Normalize();
  const double cf = nf.Dot(w);
  const double ct = nt.Dot(w);
  if (cf < 0 && ct >= 0) {
    GenSilhouetteByNormals(nf, vu, s);
    GenSilhouetteByNormals(vu, nt, s);
  } else if (cf >= 0 && ct <= 0) {
    GenSilhouetteByNormals(nt, vu, s);
    GenSilhouetteByNormals(vu, nf, s);
  } else {
    GenSilhouetteByNormals(nf, nt, s);
  }
  s.CloseGroup();
}

void CALFlatTool::GetSilhouette(const V3& a, const V3& nf, const V3& nt, CSilhouette& s) const {
  if (std::fabs(a.z) < 1e-6) {
    GetHorSilhouette(a, nf, nt, s);
    return;
  }
  if (std::fabs(a.x) + std::fabs(a.y) < 1e-6) {
    if (nf.Dot(nt) < -0.99999) return;
    GetVerSilhouette(a, nf, nt, s);
    return;
  }
  if (nf.Dot(nt) < 0) {
    V3 m = a.Cross(nf);
    if (m.z < 0) m = -m;
    m.Normalize();
    GetComSilhouette(a, nf, m, s);
    GetComSilhouette(a, m, nt, s);
  } else {
    GetComSilhouette(a, nf, nt, s);
  }
}

// Debug drawing.

void CALFlatTool::InitDrawTool(int channel, const V3& pos) const {
  CALDbgDraw::SetChannel(channel, kDrawFile);
  CALDbgDraw::Clear(channel);
  DrawPoint(channel, pos, 0, 0, 0, 3);
  CALDbgDraw::Color(channel, 255, 0, 0);
  const double inner = mRadius - mDrawInset;
  DrawCircle(channel, pos, V3(inner, 0, 0), V3(0, inner, 0));
  const V3 top = pos + V3(0, 0, mDrawInset);
  DrawCircle(channel, top, V3(mRadius, 0, 0), V3(0, mRadius, 0));
  DrawPoint(channel, top, 255, 0, 0, 1);
  CALDbgDraw::Color(channel, 0, 0, 255);
  const V3 bottom = pos - V3(0, 0, mOffset);
  DrawCircle(channel, bottom, V3(mOffsetRadius, 0, 0), V3(0, mOffsetRadius, 0));
  DrawPoint(channel, bottom, 0, 0, 255, 1);
  DrawEdge(channel, pos, pos + V3(0, 0, 2), 0, 0, 255);
  CALDbgDraw::Flush();
}

void CALFlatTool::DrawSolution(int channel, const V3&, const V3& dir, const V3& contact, double dist) const {
  const V3 start = contact - dir * dist;
  DrawPoint(channel, start, 0, 0, 255, 1);
  DrawPoint(channel, contact, 0, 0, 255, 1);
  DrawEdge(channel, start, contact, 0, 0, 255);
}
