#include "nc/projection/tests/contact_reference.h"

#include <algorithm>
#include <limits>

namespace cutter_ref {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHuge = 1e6;    // added to miss distances, above every travel
constexpr double kRange = 200;  // travels searched: [-kRange, kRange]

double PieceDistance(const SPiece& p, double q, double z) {
  switch (p.kind) {
    case SPiece::eSegment: {
      const double dq = p.q1 - p.q0;
      const double dz = p.z1 - p.z0;
      const double l2 = dq * dq + dz * dz;
      double t = l2 > 0 ? ((q - p.q0) * dq + (z - p.z0) * dz) / l2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      return std::hypot(q - (p.q0 + t * dq), z - (p.z0 + t * dz));
    }
    case SPiece::eRay: {
      const double t = std::max(0.0, z - p.z0);
      return std::hypot(q - p.q0, z - (p.z0 + t));
    }
    case SPiece::eArc: {
      const double a = std::atan2(z - p.zc, q - p.qc);
      if (a >= p.a0 && a <= p.a1) return std::fabs(std::hypot(q - p.qc, z - p.zc) - p.rho);
      const double e0 = std::hypot(q - (p.qc + p.rho * std::cos(p.a0)), z - (p.zc + p.rho * std::sin(p.a0)));
      const double e1 = std::hypot(q - (p.qc + p.rho * std::cos(p.a1)), z - (p.zc + p.rho * std::sin(p.a1)));
      return std::min(e0, e1);
    }
  }
  return 0;
}

// Golden-section minimum of a unimodal function over [lo, hi]; stops early once stop(value).
template <class F, class Stop>
double GoldenMin(const F& f, double lo, double hi, int iterations, const Stop& stop, double& best) {
  const double g = 0.6180339887498949;
  double x1 = hi - g * (hi - lo);
  double x2 = lo + g * (hi - lo);
  double f1 = f(x1);
  double f2 = f(x2);
  for (int i = 0; i < iterations; ++i) {
    if (stop(std::min(f1, f2))) break;
    if (f1 <= f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = f(x2);
    }
  }
  // The ends take part, so that a minimum on the boundary is found exactly there.
  double x = f1 <= f2 ? x1 : x2;
  best = std::min(f1, f2);
  return x;
}

template <class F>
double GoldenMin(const F& f, double lo, double hi, int iterations, double& best) {
  double x = GoldenMin(f, lo, hi, iterations, [](double) { return false; }, best);
  const double flo = f(lo);
  const double fhi = f(hi);
  if (flo <= best) {
    best = flo;
    x = lo;
  }
  if (fhi < best) {
    best = fhi;
    x = hi;
  }
  return x;
}

}  // namespace

CProfileSolid CProfileSolid::Disc(double radius, double z) {
  CProfileSolid s;
  s.mDisc = true;
  s.mBottom = z;
  s.mDiscRadius = radius;
  return s;
}

bool CProfileSolid::Inside(double q, double z) const {
  if (z < mBottom) return false;
  for (const SBand& b : mBands) {
    if (z < b.zLow || z > b.zHigh) continue;
    double r;
    if (b.kind == SBand::eArc) {
      r = b.qc + std::sqrt(std::max(0.0, b.rho * b.rho - (z - b.zc) * (z - b.zc)));
    } else {
      r = b.q0 + (z - b.z0) * b.k;
    }
    return q <= r;
  }
  return false;
}

double CProfileSolid::Support(const V3& u) const {
  const double a = std::sqrt(u.x * u.x + u.y * u.y);  // the radius counts along u's horizontal part
  if (mDisc) return a * mDiscRadius + u.z * mBottom;
  double best = -std::numeric_limits<double>::max();
  for (const SPiece& p : mPieces) {
    switch (p.kind) {
      case SPiece::eSegment:
        best = std::max({best, a * p.q0 + u.z * p.z0, a * p.q1 + u.z * p.z1});
        break;
      case SPiece::eRay:
        if (u.z > 0) return std::numeric_limits<double>::infinity();
        best = std::max(best, a * p.q0 + u.z * p.z0);
        break;
      case SPiece::eArc: {
        const double phi = std::atan2(u.z, a);
        for (double t : {p.a0, p.a1}) {
          best = std::max(best, a * (p.qc + p.rho * std::cos(t)) + u.z * (p.zc + p.rho * std::sin(t)));
        }
        if (phi >= p.a0 && phi <= p.a1) best = std::max(best, a * p.qc + u.z * p.zc + p.rho * std::hypot(a, u.z));
        break;
      }
    }
  }
  return best;
}

double CProfileSolid::Distance(double q, double z) const {
  double d = std::numeric_limits<double>::max();
  for (const SPiece& p : mPieces) d = std::min(d, PieceDistance(p, q, z));
  return d;
}

double CProfileSolid::Signed(double q, double z) const {
  const double d = Distance(q, z);
  return Inside(q, z) ? -d : d;
}

SPointHit PointHit(const CProfileSolid& solid, const SMotion& m, const V3& x, SHint* hint) {
  SPointHit r;
  const V3 rel = x - m.pos;
  if (solid.IsDisc()) {
    // The disc is met where the line crosses its plane.
    if (m.dir.z == 0) {
      r.depth = std::fabs(rel.z - solid.DiscHeight()) + 1;
      return r;
    }
    const double t = (rel.z - solid.DiscHeight()) / m.dir.z;
    const V3 y = rel - m.dir * t;
    r.depth = std::sqrt(y.x * y.x + y.y * y.y) - solid.DiscRadius();
    r.hit = r.depth <= 0;
    r.travel = t;
    r.touch = V3(y.x, y.y, solid.DiscHeight());
    return r;
  }
  auto at = [&](double t) { return rel - m.dir * t; };
  auto g = [&](double t) { return solid.Signed(at(t)); };
  double best;
  double tm;
  // A neighbouring point's travels (the searches over elements pass them on) often serve: its
  // inside travel as the inside point, its first touch to bracket this one closely.
  if (hint && hint->valid && (best = g(hint->inside)) < -1e-3) {
    tm = hint->inside;
  } else {
    tm = GoldenMin(g, -kRange, kRange, 50, [](double v) { return v < -1e-3; }, best);
  }
  r.depth = best;
  if (best > 0) return r;
  double lo = -kRange;
  double hi = tm;
  if (hint && hint->valid) {
    for (double w : {1e-7, 1e-5, 1e-3, 1e-1}) {
      const double a = hint->entry - w;
      const double b = std::min(hint->entry + w, tm);
      if (a < b && !solid.Inside(at(a)) && solid.Inside(at(b))) {
        lo = a;
        hi = b;
        break;
      }
    }
  }
  // The first touch lies between lo (outside) and hi (inside).
  for (int i = 0; i < 60 && hi - lo > 1e-14 * (1 + std::fabs(hi)); ++i) {
    const double mid = (lo + hi) / 2;
    if (solid.Inside(at(mid))) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (hint) *hint = {tm, hi, true};
  r.hit = true;
  r.travel = hi;
  r.touch = at(hi);
  return r;
}

namespace {

double Extended(const SPointHit& h) { return h.hit ? h.travel : kHuge + h.depth; }

}  // namespace

// A bare disc moving in its own plane: a point of that plane meets it when its horizontal path
// enters the disc's circle.
SPointHit DiscSideways(const CProfileSolid& solid, const SMotion& m, const V3& x) {
  CProfileSolid cylinder;
  cylinder.SetBottom(-1e9);
  cylinder.AddBand({SBand::eLine, -1e9, 1e9, 0, 0, 0, solid.DiscRadius(), 0, 0});
  cylinder.AddPiece({SPiece::eRay, solid.DiscRadius(), -1e9, 0, 0, 0, 0, 0, 0, 0});
  SPointHit h = PointHit(cylinder, m, V3(x.x, x.y, m.pos.z));
  h.touch.z = solid.DiscHeight();
  return h;
}

SElementHit EdgeHit(const CProfileSolid& solid, const SMotion& m, const V3& a, const V3& b) {
  SElementHit r;
  const V3 e = b - a;
  if (solid.IsDisc() && m.dir.z == 0) {
    // Only the edge's point in the disc's plane can be met.
    const double zp = m.pos.z + solid.DiscHeight();
    if (e.z == 0 || (a.z - zp) * (b.z - zp) > 0) {
      r.hit.depth = 1;
      return r;
    }
    r.lambda = std::clamp((zp - a.z) / e.z, 0.0, 1.0);
    r.point = a + e * r.lambda;
    r.hit = DiscSideways(solid, m, r.point);
    return r;
  }
  SHint hint;
  auto f = [&](double l) { return Extended(PointHit(solid, m, a + e * l, &hint)); };
  double best;
  r.lambda = GoldenMin(f, 0, 1, 52, best);
  r.point = a + e * r.lambda;
  r.hit = PointHit(solid, m, r.point);
  if (solid.IsDisc() || std::fabs(r.hit.depth) < 1e-3) {
    // The first touch is often at a rim, whose line only grazes the solid: how deep the element
    // goes is measured by its deepest line (a few samples usually show it).
    double deepest = 0;
    for (double l : {0.0, 0.25, 0.5, 0.75, 1.0}) deepest = std::min(deepest, PointHit(solid, m, a + e * l).depth);
    if (deepest > -1e-3) GoldenMin([&](double l) { return PointHit(solid, m, a + e * l).depth; }, 0, 1, 60, deepest);
    r.hit.depth = deepest;
  }
  return r;
}

double PlaneTouch(const CProfileSolid& solid, const SMotion& m, const V3& p, const V3& n) {
  const V3 u = n.Dot(m.dir) > 0 ? n : -n;  // from the solid towards the plane
  return (u.Dot(p) - u.Dot(m.pos) - solid.Support(u)) / u.Dot(m.dir);
}

SElementHit TriangleHit(const CProfileSolid& solid, const SMotion& m, const V3& p0, const V3& p1, const V3& p2) {
  SElementHit r;
  const V3 e1 = p1 - p0;
  const V3 e2 = p2 - p0;
  if (solid.IsDisc() && m.dir.z == 0) {
    // Only the triangle's section by the disc's plane can be met.
    const double zp = m.pos.z + solid.DiscHeight();
    const V3 v[3] = {p0, p1, p2};
    V3 ends[2];
    int n = 0;
    for (int i = 0; i < 3 && n < 2; ++i) {
      const V3& a = v[i];
      const V3& b = v[(i + 1) % 3];
      if ((a.z - zp) * (b.z - zp) < 0) ends[n++] = a + (b - a) * ((zp - a.z) / (b.z - a.z));
    }
    if (n < 2) {
      r.hit.depth = 1;
      return r;
    }
    const V3 s = ends[1] - ends[0];
    double best;
    const double l = GoldenMin([&](double t) { return Extended(DiscSideways(solid, m, ends[0] + s * t)); }, 0, 1, 60,
                               best);
    r.point = ends[0] + s * l;
    r.hit = DiscSideways(solid, m, r.point);
    double deepest;
    GoldenMin([&](double t) { return DiscSideways(solid, m, ends[0] + s * t).depth; }, 0, 1, 60, deepest);
    r.hit.depth = deepest;
    return r;
  }
  auto point = [&](double u, double v) { return p0 + e1 * u + e2 * v; };
  // The search finds where the minimum lies; where it lies inside, its value is the plane's first
  // touch (PlaneTouch), which the caller takes.
  const int iterations = 40;
  SHint hint;
  auto inner = [&](double u, double& v) {
    double best;
    v = GoldenMin([&](double vv) { return Extended(PointHit(solid, m, point(u, vv), &hint)); }, 0, 1 - u, iterations, best);
    return best;
  };
  double best;
  const double u = GoldenMin(
      [&](double uu) {
        double v;
        return inner(uu, v);
      },
      0, 1, iterations, best);
  double v;
  inner(u, v);
  r.point = point(u, v);
  r.hit = PointHit(solid, m, r.point);
  if (solid.IsDisc() || std::fabs(r.hit.depth) < 1e-3) {
    double deepest = 0;
    for (double uu : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}) {
      for (double vv = 0; uu + vv <= 1; vv += 0.2) deepest = std::min(deepest, PointHit(solid, m, point(uu, vv)).depth);
    }
    if (deepest > -1e-3) {
      auto depth = [&](double uu) {
        double d;
        GoldenMin([&](double vv) { return PointHit(solid, m, point(uu, vv)).depth; }, 0, 1 - uu, 44, d);
        return d;
      };
      GoldenMin(depth, 0, 1, 44, deepest);
    }
    r.hit.depth = deepest;
  }
  return r;
}

// Profiles.

CProfileSolid BallSolid(double diameter, double height, double offset, bool cylinder) {
  const double a = diameter / 2 + offset;
  const double c = height + diameter / 2;
  CProfileSolid s;
  s.SetBottom(c - a);
  if (cylinder) {
    s.AddBand({SBand::eArc, c - a, c, 0, c, a, 0, 0, 0});
    s.AddBand({SBand::eLine, c, 1e9, 0, 0, 0, a, c, 0});
    s.AddPiece({SPiece::eArc, 0, 0, 0, 0, 0, c, a, -kPi / 2, 0});
    s.AddPiece({SPiece::eRay, a, c, 0, 0, 0, 0, 0, 0, 0});
  } else {
    s.AddBand({SBand::eArc, c - a, c + a, 0, c, a, 0, 0, 0});
    s.AddPiece({SPiece::eArc, 0, 0, 0, 0, 0, c, a, -kPi / 2, kPi / 2});
  }
  return s;
}

CProfileSolid BullNoseSolid(double outer, double ring, double tube, double bottom) {
  const double zc = bottom + tube;
  CProfileSolid s;
  s.SetBottom(bottom);
  s.AddBand({SBand::eArc, bottom, zc, ring, zc, tube, 0, 0, 0});
  s.AddBand({SBand::eLine, zc, 1e9, 0, 0, 0, outer, zc, 0});
  if (ring > 0) s.AddPiece({SPiece::eSegment, 0, bottom, ring, bottom, 0, 0, 0, 0, 0});
  s.AddPiece({SPiece::eArc, 0, 0, 0, 0, ring, zc, tube, -kPi / 2, 0});
  s.AddPiece({SPiece::eRay, outer, zc, 0, 0, 0, 0, 0, 0, 0});
  return s;
}

CProfileSolid FlatSolid(double diameter, double height, double offset, bool cylinder) {
  const double ro = diameter / 2 + offset;
  const double zb = height - offset;
  if (!cylinder) return CProfileSolid::Disc(ro, zb);
  CProfileSolid s;
  s.SetBottom(zb);
  s.AddBand({SBand::eLine, zb, 1e9, 0, 0, 0, ro, zb, 0});
  s.AddPiece({SPiece::eSegment, 0, zb, ro, zb, 0, 0, 0, 0, 0});
  s.AddPiece({SPiece::eRay, ro, zb, 0, 0, 0, 0, 0, 0, 0});
  return s;
}

SConicMeasures ConicMeasures(double lowerDiameter, double coneHeight, double alpha, double cornerRadius,
                             double height, double offset) {
  SConicMeasures c;
  c.alpha = alpha;
  c.r = cornerRadius;
  c.h = height;
  c.o = offset;
  c.rl = lowerDiameter / 2;
  c.rt = c.rl + coneHeight * std::tan(alpha);
  c.rf = std::max(0.0, c.rl - cornerRadius * std::cos(alpha));
  c.ro = cornerRadius + offset;
  // The offset corner circle meets the offset flank where its normal is the flank's.
  c.rlo = c.rf + c.ro * std::cos(alpha);
  c.zf0 = height + cornerRadius - c.ro * std::sin(alpha);
  c.zf1 = c.zf0 + (c.rt + offset - c.rlo) / std::tan(alpha);
  return c;
}

CProfileSolid ConicSolid(const SConicMeasures& c) {
  const double zb = c.h - c.o;
  const double zc = c.h + c.r;
  const double top = c.rt + c.o;
  CProfileSolid s;
  s.SetBottom(zb);
  s.AddBand({SBand::eArc, zb, c.zf0, c.rf, zc, c.ro, 0, 0, 0});
  s.AddBand({SBand::eLine, c.zf0, c.zf1, 0, 0, 0, c.rlo, c.zf0, std::tan(c.alpha)});
  s.AddBand({SBand::eLine, c.zf1, 1e9, 0, 0, 0, top, c.zf1, 0});
  if (c.rf > 0) s.AddPiece({SPiece::eSegment, 0, zb, c.rf, zb, 0, 0, 0, 0, 0});
  s.AddPiece({SPiece::eArc, 0, 0, 0, 0, c.rf, zc, c.ro, -kPi / 2, -c.alpha});
  s.AddPiece({SPiece::eSegment, c.rlo, c.zf0, top, c.zf1, 0, 0, 0, 0, 0});
  s.AddPiece({SPiece::eRay, top, c.zf1, 0, 0, 0, 0, 0, 0, 0});
  return s;
}

}  // namespace cutter_ref
