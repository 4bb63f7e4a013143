#include "nc/projection/cutters/ball_tool.h"

#include <cassert>
#include <cmath>

#include "suitelibs/geomprim/dbg_draw.h"

using V3 = CALVec3d<double>;

CALBallTool::CALBallTool(double diameter, double height, bool cylinder)
    : CALTool(diameter, height, cylinder), mInverseRadius(2 / diameter) {}

CALBallTool::CALBallTool(const CALBallTool& other) : CALBallTool(other.Diameter(), other.Height(), other.IfCylinder()) {
  CALTool::SetOffsetData(other.mOffset);
  mSilhouetteTol = other.mSilhouetteTol;
}

CALBallTool& CALBallTool::operator=(const CALBallTool& other) {
  CALTool::operator=(other);
  mInverseRadius = other.mInverseRadius;
  return *this;
}

CALTool* CALBallTool::NewCopy() const { return new CALBallTool(*this); }

CALTool* CALBallTool::NewEnlargedTool(double amount) const {
  return new CALBallTool(mDiameter + 2 * amount, mHeight, mCylinder);
}

CALTool* CALBallTool::NewOffset(double offset) const {
  CALBallTool* stage = new CALBallTool(mDiameter, mHeight, mCylinder);
  stage->SetOffsetData(offset);
  return stage;
}

bool CALBallTool::IsEqualStage(const CALTool& other) const {
  return other.IsBallTool() && CALTool::IsEqualStage(other);
}

// Shape queries.

double CALBallTool::ZValue(double x, double y) const {
  const double a = mRadius * mRadius - x * x - y * y;
  if (a < 0) return kMissingHeight;
  return mRadius - std::sqrt(a) + mHeight;
}

double CALBallTool::ToolRadiusOnHeight(double z) const {
  if (z <= mHeight) return 0;
  if (z >= mHeight + mRadius) return mRadius;
  const double k = mRadius - (z - mHeight);
  return std::sqrt(mRadius * mRadius - k * k);
}

V3 CALBallTool::Normal(const V3& p) const {
  const V3 c(0, 0, mHeight + mRadius);
  V3 n = (c - p) * mInverseRadius;
  if (n.z < 0) n.z = 0;
  return n;
}

V3 CALBallTool::PointByNormal(const V3& n) const {
  const double a = mOffsetRadius;
  return {a * n.x, a * n.y, a * n.z - mRadius - mHeight};
}

double CALBallTool::Scallop(const V3& step) const {
  const double s2 = step.SqLength();
  const double d = mDiameter;
  if (s2 > d * d) return mRadius;
  if (s2 < 0.1 * d * d) return s2 / (4 * d);
  return (d - std::sqrt(d * d - s2)) / 2;
}

// Contacts.

bool CALBallTool::MoveTriangle(const V3& pos, const V3* const tri[3], const V3& d, double& dist, V3& toolPoint,
                               V3& contact) const {
  const V3& t0 = *tri[0];
  const V3 e1 = *tri[1] - t0;
  const V3 e2 = *tri[2] - t0;
  const V3 nn = e1.Cross(e2);
  V3 n = nn;
  n.Normalize();
  const double w = n.Dot(d);
  if (std::fabs(w) < 1e-7) return false;  // moving parallel to the plane
  if (w < 0) n = -n;                       // n points along the motion
  if (n.z > 0) return false;               // the sphere would reach the plane above its centre
  const V3 c(pos.x, pos.y, pos.z + mHeight + mRadius);
  const V3 q = c + n * mOffsetRadius;
  const V3 g = q - t0;
  double e = d.Dot(nn);
  if (e == 0) e = 1e-10;
  const double alpha = g.Cross(e2).Dot(d) / e;
  const double beta = e1.Cross(g).Dot(d) / e;
  if (alpha < 0 || beta < 0 || alpha + beta > 1) return false;
  const V3 h = t0 + e1 * alpha + e2 * beta;
  dist = (h - q).Dot(d);
  toolPoint = q;
  contact = h - n * mOffset;
  return true;
}

bool CALBallTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& dir, double& dist,
                                   V3& toolPoint, V3& contact) const {
  return MoveTriangle(pos, tri, dir, dist, toolPoint, contact);
}

bool CALBallTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& dir, double& dist,
                                   V3& contact) const {
  V3 toolPoint;
  return MoveTriangle(pos, tri, dir, dist, toolPoint, contact);
}

bool CALBallTool::MoveEdge(const V3& pos, const V3* const edge[2], const V3& d, bool withCylinder, double& dist,
                           V3& toolPoint, V3& contact) const {
  const V3& e0 = *edge[0];
  const V3 ev = *edge[1] - e0;
  const double exy = std::fabs(ev.x) + std::fabs(ev.y);
  if (std::fabs(ev.z) * 1e-7 > exy) return false;   // vertical edge: its ends are vertices
  if (exy + std::fabs(ev.z) < 1e-7) return false;    // degenerate edge
  const V3 m = d.Cross(ev);
  if (m.AbsSum() < 1e-7) return false;               // moving along the edge
  const double a = mOffsetRadius;
  const V3 c(pos.x, pos.y, pos.z + mHeight + mRadius);

  if (withCylinder && mCylinder && std::fabs(d.x) + std::fabs(d.y) > 1e-7) {
    const double l1 = ev.AbsSum();
    if (std::fabs(ev.y * d.x - ev.x * d.y) > exy * l1 * 1e-7) {
      // The leading vertical line of the cylinder against the edge's line.
      V3 h(ev.y, -ev.x, 0);
      h.Normalize();
      if (h.Dot(d) < 0) h = -h;
      const V3 q = c + h * a;
      const V3 v = e0 - q;
      const V3 k(0, 0, 1);
      const double j = k.Cross(d).Dot(ev);
      const double s = k.Cross(v).Dot(ev) / j;
      const double up = v.Cross(d).Dot(ev) / j;
      const double at = (d.y * v.x - d.x * v.y) / j;
      if (up >= 0) {
        if (at < 0 || at > 1) return false;
        dist = s;
        toolPoint = q + k * up;
        contact = e0 + ev * at - h * mOffset;
        return true;
      }
    }
  }

  // The sphere's section by the plane swept by the edge's line.
  const double m2 = m.SqLength();
  const double u = (e0 - c).Dot(m) / m2;
  double w = a * a - m2 * u * u;
  if (w < -1e-5) return false;
  if (w < 0) w = 0;
  const V3 f = c + m * u;
  const V3 kv = ev.Cross(m);
  double q = std::sqrt(w / kv.SqLength());
  if (kv.Dot(d) < 0) q = -q;
  const V3 s = f + kv * q;
  if (s.z > c.z + 1e-4) return false;  // above the centre: the cylinder's or the next stage's
  const V3 r = s - e0;
  const double dd = d.SqLength();
  const double ee = ev.SqLength();
  const double de = d.Dot(ev);
  const double den = dd * ee - de * de;
  if (std::fabs(den) < 1e-8) return false;
  const double re = r.Dot(ev);
  const double rd = r.Dot(d);
  const double at = (re * dd - rd * de) / den;
  const double st = (re * de - rd * ee) / den;
  if (at < 0 || at > 1) return false;
  V3 mn = s - c;
  mn.Normalize();
  dist = st;
  toolPoint = s;
  contact = e0 + ev * at - mn * mOffset;
  return true;
}

bool CALBallTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist, V3& toolPoint,
                               V3& contact) const {
  return MoveEdge(pos, edge, dir, false, dist, toolPoint, contact);
}

bool CALBallTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist,
                               V3& contact) const {
  V3 toolPoint;
  return MoveEdge(pos, edge, dir, true, dist, toolPoint, contact);
}

namespace {

// The smaller root of a t^2 + b t + c = 0; false for no root, a double root (a grazing touch)
// or a = 0. A discriminant within 1e-8 of zero counts as zero.
bool SmallerRoot(double a, double b, double c, double& t) {
  double disc = b * b - 4 * a * c;
  if (std::fabs(disc) < 1e-8) disc = 0;
  if (disc < 0 || a == 0 || disc == 0) return false;
  t = (-std::sqrt(disc) - b) / (2 * a);
  return true;
}

}  // namespace

bool CALBallTool::MoveVertex(const V3& pos, const V3& v, const V3& d, bool withCylinder, double& dist,
                             V3& toolPoint, V3& contact) const {
  const double a = mOffsetRadius;
  const V3 c(pos.x, pos.y, pos.z + mHeight + mRadius);
  const bool cylinder = withCylinder && mCylinder;

  auto sphere = [&](double& t) {
    const V3 vc = v - c;
    return SmallerRoot(d.SqLength(), -2 * vc.Dot(d), vc.SqLength() - a * a, t);
  };
  auto takeSphere = [&](double t) {
    const V3 s = v - d * t;
    dist = t;
    toolPoint = s;
    contact = v + (c - s) * (mOffset / a);
    return true;
  };
  auto cylinderTest = [&]() {
    const double vx = v.x - c.x;
    const double vy = v.y - c.y;
    double t;
    if (!SmallerRoot(d.x * d.x + d.y * d.y, -2 * (vx * d.x + vy * d.y), vx * vx + vy * vy - a * a, t)) return false;
    if (v.z - t * d.z < c.z) return false;
    dist = t;
    toolPoint = v - d * t;
    contact = V3(v.x + mOffset * (c.x + t * d.x - v.x) / a, v.y + mOffset * (c.y + t * d.y - v.y) / a, v.z);
    return true;
  };

  if (d.z == 0) {
    if (v.z < pos.z + mHeight - mOffset) return false;  // below the offset sphere
    if (v.z <= c.z) {
      double t;
      return sphere(t) && takeSphere(t);
    }
    return cylinder && cylinderTest();
  }
  if (std::fabs(d.x) + std::fabs(d.y) < 1e-7 && d.z > 0) return false;  // straight up
  double t;
  if (sphere(t) && v.z - t * d.z <= c.z) return takeSphere(t);
  return cylinder && cylinderTest();
}

bool CALBallTool::MoveToolVertex(const V3& pos, const V3& vertex, const V3& dir, double& dist, V3& toolPoint,
                                 V3& contact) const {
  return MoveVertex(pos, vertex, dir, false, dist, toolPoint, contact);
}

bool CALBallTool::MoveToolVertex(const V3& pos, const V3& vertex, const V3& dir, double& dist, V3& contact) const {
  V3 toolPoint;
  return MoveVertex(pos, vertex, dir, true, dist, toolPoint, contact);
}

// Silhouette.

int CALBallTool::CalcExtremeNormals(const V3& a, V3 normals[2]) const {
  const V3 candidates[2] = {V3(1 - a.x * a.x, -a.x * a.y, -a.x * a.z), V3(-a.y * a.x, 1 - a.y * a.y, -a.y * a.z)};
  int count = 0;
  for (V3 n : candidates) {
    if (n.z < 0) n = -n;
    if (n.z > 0 && n.Length() > 1e-6) {
      n.Normalize();
      normals[count++] = n;
    }
  }
  return count;
}

void CALBallTool::AppendSilhouette(const V3& axis, const V3& na, const V3& nb, CALVector<V3>& polyline) const {
  const double tol2 = mSilhouetteTol * mSilhouetteTol;
  CALVector<SNormalPoint> stack(4);
  stack.PushBack({nb, PointByNormal(nb)});
  if (na.Dot(nb) < -0.99999) {
    V3 mid = axis.Cross(na);
    mid.Normalize();
    if (mid.z < 0) mid = -mid;
    stack.PushBack({mid, PointByNormal(mid)});
  }
  V3 last = polyline.Back();
  V3 cur = na;
  while (!stack.IsEmpty()) {
    const SNormalPoint top = stack.Back();
    if ((top.point - last).SqLength() < tol2) {
      stack.PopBack();
      polyline.PushBack(top.point);
      last = top.point;
      cur = top.normal;
    } else {
      V3 m = top.normal + cur;
      m.Normalize();
      stack.PushBack({m, PointByNormal(m)});
    }
  }
}

void CALBallTool::GetSilhouette(const V3& axis, const V3& from, const V3& to, CSilhouette& silhouette) const {
  // The subdivision ends only when chords fall below the tolerance.
  assert(mSilhouetteTol > 0 && "a ball silhouette needs a positive silhouette tolerance");
  if (!(mSilhouetteTol > 0)) return;

  CALVector<V3> polyline(64);
  polyline.PushBack(PointByNormal(from));
  V3 extremes[2];
  const int count = CalcExtremeNormals(axis, extremes);
  V3 cur = from;
  for (;;) {
    int best = -1;
    double bestDot = 0;
    for (int i = 0; i < count; ++i) {
      const V3& p = extremes[i];
      if (p == cur || p == to) continue;
      if (!(p.Dot(cur) > cur.Dot(to) && to.Dot(p) > to.Dot(cur))) continue;
      const double dot = p.Dot(from);
      if (best < 0 || dot > bestDot) {
        best = i;
        bestDot = dot;
      }
    }
    if (best < 0) break;
    AppendSilhouette(axis, cur, extremes[best], polyline);
    cur = extremes[best];
  }
  AppendSilhouette(axis, cur, to, polyline);

  for (int i = 1; i < polyline.Count(); ++i) silhouette.AddBox(polyline[i - 1], polyline[i]);
  silhouette.CloseGroup();
}

// Debug drawing.

void CALBallTool::InitDrawTool(int channel, const V3& pos) const {
  CALDbgDraw::SetChannel(channel, kDrawFile);
  if (mCylinder) CALDbgDraw::Clear(channel);
  DrawPoint(channel, pos, 0, 0, 0, 3);
  const V3 centre(pos.x, pos.y, pos.z + mHeight + mRadius);
  CALDbgDraw::Color(channel, 255, 0, 0);
  DrawCircle(channel, centre, V3(mRadius, 0, 0), V3(0, mRadius, 0));
  DrawPoint(channel, centre, 255, 0, 0, 1);
  CALDbgDraw::Color(channel, 0, 0, 255);
  DrawCircle(channel, centre, V3(mOffsetRadius, 0, 0), V3(0, mOffsetRadius, 0));
  DrawPoint(channel, V3(pos.x, pos.y, pos.z + mHeight - mOffset), 0, 0, 255, 1);
  CALDbgDraw::Flush();
}
