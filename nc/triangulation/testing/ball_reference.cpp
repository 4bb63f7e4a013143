#include "nc/triangulation/testing/ball_reference.h"

#include <algorithm>
#include <cmath>

namespace meshtest {

namespace {

using P3 = CALVec3d<double>;

// Whether q, a point of the triangle's plane, lies in the closed triangle.
bool InTriangle(const STriangle& t, const P3& q) {
  const P3 n = (t.p[1] - t.p[0]).Cross(t.p[2] - t.p[0]);
  for (int k = 0; k < 3; ++k) {
    const P3& a = t.p[k];
    const P3& b = t.p[(k + 1) % 3];
    if ((b - a).Cross(q - a).Dot(n) < 0) return false;
  }
  return true;
}

void Keep(std::optional<double>& best, const std::optional<double>& candidate, bool larger) {
  if (!candidate) return;
  if (!best || (larger ? *candidate > *best : *candidate < *best)) best = candidate;
}

// The entry of the path start + s * d into the sphere of the radius around v.
std::optional<double> PushOnVertex(const P3& v, const P3& start, const P3& d, double radius) {
  const P3 f = start - v;
  const double c = f.SqLength() - radius * radius;
  if (c <= 0) return 0.0;
  const double a = d.SqLength();
  const double b = 2 * d.Dot(f);
  const double disc = b * b - 4 * a * c;
  if (a <= 0 || disc < 0) return std::nullopt;
  const double s = (-b - std::sqrt(disc)) / (2 * a);
  if (s < 0 || s > 1) return std::nullopt;
  return s;
}

// The entry into the cylinder of the radius around the segment a-b, where the contact lies on it.
std::optional<double> PushOnEdge(const P3& a, const P3& b, const P3& start, const P3& d, double radius) {
  P3 u = b - a;
  const double length = u.Normalize();
  if (length <= 0) return std::nullopt;
  const P3 f = start - a;
  const P3 fp = f - u * f.Dot(u);
  const P3 dp = d - u * d.Dot(u);
  const double c = fp.SqLength() - radius * radius;
  if (c <= 0) {
    const double t = f.Dot(u);
    if (t >= 0 && t <= length) return 0.0;
    return std::nullopt;
  }
  const double qa = dp.SqLength();
  const double qb = 2 * fp.Dot(dp);
  const double disc = qb * qb - 4 * qa * c;
  if (qa <= 0 || disc < 0) return std::nullopt;
  const double s = (-qb - std::sqrt(disc)) / (2 * qa);
  if (s < 0 || s > 1) return std::nullopt;
  const double t = (f + d * s).Dot(u);
  if (t < 0 || t > length) return std::nullopt;
  return s;
}

// The arrival at the plane offset by the radius on the start's side, where the contact lies in
// the triangle.
std::optional<double> PushOnFace(const STriangle& t, const P3& start, const P3& d, double radius) {
  P3 n = (t.p[1] - t.p[0]).Cross(t.p[2] - t.p[0]);
  if (n.Normalize() <= 0) return std::nullopt;
  const double sd = n.Dot(start - t.p[0]);
  const double side = sd < 0 ? -1.0 : 1.0;
  if (std::abs(sd) <= radius) {
    if (InTriangle(t, start - n * sd)) return 0.0;
    return std::nullopt;
  }
  const double nd = n.Dot(d);
  if (nd * side >= 0) return std::nullopt;
  const double s = (side * radius - sd) / nd;
  if (s < 0 || s > 1) return std::nullopt;
  const P3 centre = start + d * s;
  if (!InTriangle(t, centre - n * (side * radius))) return std::nullopt;
  return s;
}

}  // namespace

CTriangleSoup SoupOf(const CKorStlData& stl) {
  CTriangleSoup soup;
  for (const CKorTriangle* t = stl.GetFirstTriangle(); t; t = stl.GetNextTriangle(t)) {
    STriangle s;
    for (int k = 0; k < 3; ++k) s.p[k] = P3(t->GetPos(k).x(), t->GetPos(k).y(), t->GetPos(k).z());
    soup.push_back(s);
  }
  return soup;
}

CTriangleSoup SoupOf(const CALTriangulation& triangulation) {
  CTriangleSoup soup;
  for (const CALTriangle* t : triangulation.GetTriangles()) soup.push_back({{t->Pos(0), t->Pos(1), t->Pos(2)}});
  return soup;
}

std::optional<double> DropOnVertex(const P3& v, double x, double y, double radius) {
  const double d2 = (x - v.x) * (x - v.x) + (y - v.y) * (y - v.y);
  if (d2 > radius * radius) return std::nullopt;
  return v.z + std::sqrt(radius * radius - d2);
}

std::optional<double> DropOnEdge(const P3& a, const P3& b, double x, double y, double radius) {
  P3 u = b - a;
  const double length = u.Normalize();
  if (length <= 0) return std::nullopt;
  const double qa = 1 - u.z * u.z;
  // An upright edge is met first at its upper end, which its vertex gives.
  if (qa < 1e-12) return std::nullopt;
  const double wx = x - a.x;
  const double wy = y - a.y;
  const double p = wx * u.x + wy * u.y;
  // |w|^2 - (w.u)^2 = R^2 with w = (wx, wy, h): qa h^2 - 2 p uz h + (wx^2 + wy^2 - p^2 - R^2) = 0.
  const double c = wx * wx + wy * wy - p * p - radius * radius;
  const double disc = p * p * u.z * u.z - qa * c;
  if (disc < 0) return std::nullopt;
  const double h = (p * u.z + std::sqrt(disc)) / qa;
  const double t = p + h * u.z;
  if (t < 0 || t > length) return std::nullopt;
  return a.z + h;
}

std::optional<double> DropOnFace(const STriangle& t, double x, double y, double radius) {
  P3 n = (t.p[1] - t.p[0]).Cross(t.p[2] - t.p[0]);
  if (n.Normalize() <= 0) return std::nullopt;
  if (n.z < 0) n = -n;
  // An upright face is met first at its edges.
  if (n.z < 1e-12) return std::nullopt;
  const P3& a = t.p[0];
  P3 q(x - radius * n.x, y - radius * n.y, 0);
  q.z = a.z - (n.x * (q.x - a.x) + n.y * (q.y - a.y)) / n.z;
  if (!InTriangle(t, q)) return std::nullopt;
  return q.z + radius * n.z;
}

std::optional<double> BallDropCentre(const CTriangleSoup& soup, double x, double y, double radius) {
  std::optional<double> best;
  for (const STriangle& t : soup) {
    Keep(best, DropOnFace(t, x, y, radius), true);
    for (int k = 0; k < 3; ++k) {
      Keep(best, DropOnVertex(t.p[k], x, y, radius), true);
      Keep(best, DropOnEdge(t.p[k], t.p[(k + 1) % 3], x, y, radius), true);
    }
  }
  return best;
}

std::optional<double> BallPushContact(const CTriangleSoup& soup, const P3& start, const P3& end, double radius) {
  const P3 d = end - start;
  std::optional<double> best;
  for (const STriangle& t : soup) {
    Keep(best, PushOnFace(t, start, d, radius), false);
    for (int k = 0; k < 3; ++k) {
      Keep(best, PushOnVertex(t.p[k], start, d, radius), false);
      Keep(best, PushOnEdge(t.p[k], t.p[(k + 1) % 3], start, d, radius), false);
    }
  }
  return best;
}

}  // namespace meshtest
