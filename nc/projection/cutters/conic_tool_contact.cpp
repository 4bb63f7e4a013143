// Contacts of the conic stage.

#include <cmath>

#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/conic_tool.h"

using V3 = CALVec3d<double>;

namespace {

// The temporary stages of a query, built on the caller's stack when they are asked: the top
// rounding, a bull-nose stage of radius g, and the corner, a ball (bottom kind 0) or a bull-nose
// (kinds 1 and 2) stage.
template <class Move>
bool WithRounding(const CALConicTool& c, const Move& move) {
  const double g = c.TopRoundingRadius();
  CALBullNoseTool rounding(c.Diameter(), g, c.TopRoundingCentre() - g, false);
  rounding.SetOffsetData(c.Offset());
  return move(static_cast<const CALTool&>(rounding));
}

template <class Move>
bool WithCorner(const CALConicTool& c, const Move& move) {
  const double r = c.CornerRadius();
  if (c.BottomKind() == 0) {
    CALBallTool ball(2 * r, c.Height(), false);
    ball.CALTool::SetOffsetData(c.Offset());
    return move(static_cast<const CALTool&>(ball));
  }
  CALBullNoseTool bull(2 * (c.FlatRadius() + r), r, c.Height(), false);
  bull.SetOffsetData(c.Offset());
  return move(static_cast<const CALTool&>(bull));
}

}  // namespace

bool CALConicTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& d, double& dist,
                                    V3& contact) const {
  const V3& v0 = *tri[0];
  const V3 e1 = *tri[1] - v0;
  const V3 e2 = *tri[2] - v0;
  const V3 m = e1.Cross(e2);
  V3 n = m;
  n.Normalize();
  if (n.z < 0) n = -n;
  if (d.Dot(n) > -1e-7) return false;
  const V3 s = pos - PointByNormalDbl(n);
  const V3 w = s - v0;
  double den = d.Dot(m);
  if (den == 0) den = 1e-10;
  const double u = d.Dot(w.Cross(e2)) / den;
  const double v = d.Dot(e1.Cross(w)) / den;
  const double tol = mTriangleTolerance;
  if (u < 0 && e1.AbsSum() * u < tol) return false;
  if (v < 0 && e2.AbsSum() * v < tol) return false;
  if (u + v > 1 && (e1 - e2).AbsSum() * (1 - u - v) < tol) return false;
  const V3 h = v0 + e1 * u + e2 * v;
  dist = d.Dot(h - s);
  contact = h + n * mOffset;
  return true;
}

CALConicTool::EHitCone CALConicTool::GetLineConeHitting(double zLow, const V3* const edge[2], const V3& d,
                                                        double zApex, const V3& low, const V3&, V3& hit) const {
  const V3& a = *edge[0];
  const V3 e = *edge[1] - a;
  const double w = std::sqrt(e.x * e.x + e.y * e.y);
  if (std::fabs(e.z) * mSinAngle >= mCosAngle * w) return eNoTangent;  // steeper than the generators
  double c0 = mTanAngle * e.z / w;
  if (c0 < -1) c0 = -1;
  if (c0 > 1) c0 = 1;
  double rad = 1 - c0 * c0;
  if (rad < 0) rad = 0;
  if (rad > 1) rad = 1;
  const double c1 = std::sqrt(rad);
  const double uex = e.x / w;
  const double uey = e.y / w;
  const double upx = uey;
  const double upy = -uex;
  // The horizontal directions of the two generators whose tangent planes hold the edge direction.
  const double gx[2] = {c0 * uex + c1 * upx, c0 * uex - c1 * upx};
  const double gy[2] = {c0 * uey + c1 * upy, c0 * uey - c1 * upy};
  const V3 k = e.Cross(d);
  V3 x[2];
  double f[2];
  for (int i = 0; i < 2; ++i) {
    const V3 gen(gx[i], gy[i], mCotanAngle);
    const double fi = k.Dot(gen);
    if (std::fabs(fi) < 1e-9) return eNoTangent;
    const V3 q(low.x + mOffsetLowerRadius * gx[i], low.y + mOffsetLowerRadius * gy[i], zLow);
    x[i] = q + gen * ((k.Dot(a) - k.Dot(q)) / fi);
    f[i] = d.z - mCotanAngle * (d.x * gx[i] + d.y * gy[i]);
  }
  if (f[0] >= 0 && f[1] >= 0) return eNoTangent;
  const double zm = zApex - 1e-8;
  for (int i = 0; i < 2; ++i) {
    if (f[i] < 0 && x[i].z > zm) {
      hit = x[i];
      return eHit;
    }
  }
  return eNoHit;
}

CALConicTool::EHitCone CALConicTool::GetLineConeIntersection(const V3& pos, const V3& q, const V3& d, double zMin,
                                                             V3& out) const {
  const double ro1 = (q.z - (mOffsetFlankTop + pos.z)) * mTanAngle + mOffsetRadius;
  const V3 qv = q - pos;
  double m = qv.x * qv.x + qv.y * qv.y - ro1 * ro1;
  double b = d.x * qv.x + d.y * qv.y - ro1 * d.z * mTanAngle;
  double a = d.x * d.x + d.y * d.y - d.z * d.z * mTanAngle * mTanAngle;
  const double norm = std::fabs(m) + std::fabs(b) + std::fabs(a);
  if (norm < 1e-9) return eNoHit;
  m /= norm;
  b /= norm;
  a /= norm;
  if (std::fabs(m) + std::fabs(a) < 1e-9) {
    out = q;
    return eHit;
  }
  const double disc = b * b - m * a;
  if (disc <= 0) return eNoHit;
  double s;
  if (a != 0) {
    s = (std::sqrt(disc) - b) / a;
  } else if (b > 0) {
    s = -m / (2 * b);
  } else {
    return eNoHit;
  }
  if (q.z + s * d.z < zMin) return eNoHit;
  out = q + d * s;
  return eHit;
}

bool CALConicTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist,
                                V3& contact) const {
  V3 d = dir;
  d.Normalize();
  const V3& a = *edge[0];
  const V3 e = *edge[1] - a;
  if (std::fabs(e.x) + std::fabs(e.y) < 1e-4 * std::fabs(e.z)) return false;  // vertical edge
  const double len = e.AbsSum();
  if (len < 1e-4) return false;
  if (d.Cross(e).AbsSum() < 1e-4) return false;  // edge parallel to the motion

  V3 low;
  V3 high;
  double apex;
  CalcTooltipDependentData(pos, low, high, apex);
  V3 hn(e.y, -e.x, 0);
  if (hn.Length() > 1e-7) hn.Normalize();
  if (hn.Dot(d) < 0) hn = -hn;
  const double bandLow = pos.z + mOffsetFlankBottom;
  const double bandHigh = pos.z + mOffsetFlankTop;

  // Flank.
  bool flankHit = false;
  V3 x;
  if (!(d.z > 0 && d.z >= mCosAngle) && GetLineConeHitting(bandLow, edge, d, apex, low, high, x) == eHit) {
    flankHit = true;
    if (x.z >= bandLow && x.z <= bandHigh) {
      const double aa = e.SqLength();
      const double b = d.Dot(e);
      const double cc = d.SqLength();
      const double p = (x - a).Dot(e);
      const double q = d.Dot(x - a);
      const double det = cc * aa - b * b;
      if (std::fabs(det) >= 1e-8) {
        const double lambda = (p * cc - q * b) / det;
        const double s = (p * b - q * aa) / det;
        if (lambda >= 0 && lambda <= 1) {
          contact = a + e * lambda + OffsetToolNormal(x - pos) * mOffset;
          dist = s;
          return true;
        }
      }
    }
  }
  // A touch of a temporary stage is taken when its tool point lies in [low, high].
  double roundDist;
  V3 toolPoint;
  V3 roundContact;
  auto takeTouch = [&](bool hit, double low, double high) {
    if (!hit || toolPoint.z < low || toolPoint.z > high) return false;
    dist = roundDist;
    contact = roundContact;
    return true;
  };
  const bool belowBand = flankHit && x.z < bandLow;
  if (!belowBand) {
    // Wall.
    if (mCylinder && std::fabs(d.x) + std::fabs(d.y) > 1e-4 &&
        std::fabs(hn.x * d.x + hn.y * d.y) > hn.AbsSum() * len * 1e-7) {
      const V3 s = high + hn * mOffsetRadius;
      const V3 r1 = a - s;
      const V3 qv(-d.y, d.x, 0);
      const double den = qv.Dot(e);
      if (den != 0) {
        const double lambda = -qv.Dot(r1) / den;
        const double mu = r1.Cross(d).Dot(e) / den;
        if (mu >= 0 && lambda >= 0 && lambda <= 1) {
          contact = a + e * lambda - hn * mOffset;
          dist = (r1.x * e.y - r1.y * e.x) / den;
          return true;
        }
      }
    }
    // Top rounding, in its own height band.
    if (WithRounding(*this, [&](const CALTool& rounding) {
          return takeTouch(rounding.MoveToolEdge(pos, edge, d, roundDist, toolPoint, roundContact),
                           pos.z + mTopRoundingLowLimit, pos.z + mTopRoundingCentre);
        })) {
      return true;
    }
    if (flankHit && x.z >= bandHigh) return false;
  }
  // Corner, below the flank's band.
  return WithCorner(*this, [&](const CALTool& corner) {
    return takeTouch(corner.MoveToolEdge(pos, edge, d, roundDist, toolPoint, roundContact), -1e300, bandLow);
  });
}

bool CALConicTool::MoveToolVertex(const V3& pos, const V3& v, const V3& dir, double& dist, V3& contact) const {
  if (std::fabs(dir.x) + std::fabs(dir.y) < 1e-4 && dir.z > 0) return false;  // straight up
  if (std::fabs(dir.z) < 1e-4 && v.z < mHeight + pos.z - mOffset) return false;
  V3 d = dir;
  d.Normalize();
  const V3 t(pos.x, pos.y, pos.z + mOffsetFlankTop);
  const double bandLow = pos.z + mOffsetFlankBottom;
  const double bandHigh = pos.z + mOffsetFlankTop;

  // Flank.
  bool flankHit = false;
  V3 f;
  if (!(d.z > 0 && d.z >= mCosAngle) &&
      GetLineConeIntersection(pos, v, d, bandLow - mCotanAngle * mOffsetLowerRadius, f) == eHit) {
    flankHit = true;
    if (f.z >= bandLow && f.z <= bandHigh) {
      dist = (v - f).Dot(d);
      contact = v + OffsetToolNormal(f - pos) * mOffset;
      return true;
    }
  }
  double roundDist;
  V3 toolPoint;
  V3 roundContact;
  auto takeTouch = [&](bool hit, double low, double high) {
    if (!hit || toolPoint.z < low || toolPoint.z > high) return false;
    dist = roundDist;
    contact = roundContact;
    return true;
  };
  const bool belowBand = flankHit && f.z < bandLow;
  if (!belowBand) {
    // Wall.
    if (mCylinder && (std::fabs(d.x) + std::fabs(d.y) >= 1e-4 || d.z <= 0)) {
      const V3 w = -d;
      const V3 c = v - t;
      const double k = 2 * (c.x * w.x + c.y * w.y);
      const double a = w.x * w.x + w.y * w.y;
      double disc = k * k - 4 * a * (c.x * c.x + c.y * c.y - mOffsetRadius * mOffsetRadius);
      if (std::fabs(disc) < 1e-8) disc = 0;
      if (disc >= 0 && a != 0 && std::sqrt(disc) > 0) {
        const double s = (-std::sqrt(disc) - k) / (2 * a);
        if (t.z <= v.z + w.z * s) {
          V3 u = v + w * s - t;
          u.Normalize();
          dist = s;
          contact = v - u * mOffset;
          return true;
        }
      }
    }
    // Top rounding, in its own height band.
    if (WithRounding(*this, [&](const CALTool& rounding) {
          return takeTouch(rounding.MoveToolVertex(pos, v, d, roundDist, toolPoint, roundContact),
                           pos.z + mTopRoundingLowLimit, pos.z + mTopRoundingCentre);
        })) {
      return true;
    }
    if (flankHit && f.z >= bandHigh) return false;
  }
  // Corner, below the flank's band.
  return WithCorner(*this, [&](const CALTool& corner) {
    return takeTouch(corner.MoveToolVertex(pos, v, d, roundDist, toolPoint, roundContact), -1e300, bandLow);
  });
}
