#include "nc/projection/cutters/move_bull_tool.h"

#include <cmath>

using V3 = CALVec3d<double>;

namespace {

V3 Unit(V3 v) {
  v.Normalize();
  return v;
}

double HorizontalLength(const V3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// Function objects.

double CALMoveBullTool::CFun1::operator()(double x) const {
  solver->mPoint = solver->TubePoint(solver->PairNormal(x));
  return solver->mLevel - solver->mPlane.Dot(solver->mPoint);
}

double CALMoveBullTool::CFun2::operator()(double x) const {
  solver->mPoint = solver->TubePoint(solver->PairNormal(x));
  return solver->mLevel - solver->mPairU.Dot(solver->mPoint);
}

double CALMoveBullTool::CFun3::operator()(double x) const {
  const CALBullShape& shape = *solver->mShape;
  const V3 q = solver->mBase + solver->mD * x;
  solver->mPoint = q;
  const double dx = q.x - solver->mS.x;
  const double dy = q.y - solver->mS.y;
  const double r = std::sqrt(dx * dx + dy * dy);
  if (r <= shape.ringRadius) return q.z - (solver->mZc - shape.tubeRadius);
  const double k = r - shape.ringRadius;
  return q.z - solver->mZc + std::sqrt(std::fmax(0.0, shape.tubeRadius2 - k * k));
}

// Solver.

CALMoveBullTool::CALMoveBullTool(const CALBullShape& shape, double fine)
    : mShape(&shape),
      mFine(fine),
      mRoot1(CFun1{this}, 1e-11),
      mRoot2(CFun2{this}, 1e-11),
      mRoot3(CFun3{this}, 1e-11) {}

bool CALMoveBullTool::SetUp(const V3& start, const V3& dir) {
  mS = start;
  mZc = start.z + mShape->tubeRadius;
  mD = dir;
  if (std::fabs(dir.z) < 1e-8) {
    mMode = eHorizontal;
    mD = Unit(V3(dir.x, dir.y, 0));
    return true;
  }
  mMode = eGeneral;
  mUp = dir.z > 0;
  const double horizontal = std::fabs(dir.x) + std::fabs(dir.y);
  // A motion (nearly) straight up cannot touch anything that the stage owns. The vertical mode
  // below replaces the direction by straight down, so it is only for motions going down.
  if (mUp && horizontal < 1e-8) return false;
  if (horizontal < 1e-8) {
    mMode = eVertical;
    mD = V3(0, 0, -1);
  }
  return true;
}

V3 CALMoveBullTool::PairNormal(double x) const {
  return mPairU * x + mPairV * std::sqrt(std::fmax(0.0, 1 - x * x));
}

V3 CALMoveBullTool::TubePoint(const V3& m) const {
  const double mxy = HorizontalLength(m);
  const double k = (mxy > 0 ? mShape->ringRadius / mxy : 0.0) + mShape->tubeRadius;
  return {mS.x + k * m.x, mS.y + k * m.y, mZc + mShape->tubeRadius * m.z};
}

void CALMoveBullTool::CalcNormal() {
  const CALBullShape& shape = *mShape;
  const V3 axisPoint(mS.x, mS.y, mZc);
  const V3 radial(mT.x - mS.x, mT.y - mS.y, 0);
  const double q = HorizontalLength(radial);
  switch (shape.kind) {
    case CALBullShape::eSphere:
      mN = mT - axisPoint;
      if (mT.z >= mZc) mN.z = 0;
      break;
    case CALBullShape::eFlat:
      if (q < shape.outerRadius - 1e-9 && std::fabs(mT.z - mZc) < 1e-9) {
        mN = V3(0, 0, -1);
      } else {
        mN = radial;
        if (mT.z < mZc + 1e-8) mN.Normalize();
      }
      break;
    default:
      if (q < shape.ringRadius) {
        mN = V3(0, 0, -1);
      } else if (mT.z >= mZc) {
        mN = radial;
      } else {
        const V3 ring = axisPoint + radial * (shape.ringRadius / q);
        mN = mT - ring;
      }
      break;
  }
}

bool CALMoveBullTool::SurfaceSearch(const V3& base, double g, double h) {
  mBase = base;
  if (std::fabs(h - g) < 1e-11) {
    mRoot3.Function()(g);
  } else {
    const double x = mRoot3.FindRoot(g, h);
    mRoot3.Function()(x);
  }
  mT = mPoint;
  return true;
}

bool CALMoveBullTool::VertexTouch(const V3& v) {
  const CALBullShape& shape = *mShape;
  const double a = shape.outerRadius;
  const double c = shape.ringRadius;
  const V3& d = mD;

  if (mMode == eVertical) {
    const double dx = v.x - mS.x;
    const double dy = v.y - mS.y;
    const double q2 = dx * dx + dy * dy;
    if (q2 >= shape.outerRadius2) return false;
    const double q = std::sqrt(q2);
    if (q <= c) {
      mT = V3(v.x, v.y, mS.z);
    } else {
      const double k = q - c;
      mT = V3(v.x, v.y, mZc - std::sqrt(std::fmax(0.0, shape.tubeRadius2 - k * k)));
    }
    return true;
  }

  if (mMode == eHorizontal) {
    if (v.z <= mS.z) return false;
    const V3 side(d.y, -d.x, 0);
    const double b = (v - mS).Dot(side);
    if (std::fabs(b) >= a) return false;
    double rz = a;
    if (v.z < mZc) {
      const double k = mZc - v.z;
      rz = c + std::sqrt(std::fmax(0.0, shape.tubeRadius2 - k * k));
      if (std::fabs(b) >= rz) return false;
    }
    const double along = std::sqrt(rz * rz - b * b);
    mT = V3(mS.x + b * side.x + along * d.x, mS.y + b * side.y + along * d.y, v.z);
    return true;
  }

  const double dxy = HorizontalLength(d);
  const V3 u(-d.y / dxy, d.x / dxy, 0);
  const V3 h(d.x / dxy, d.y / dxy, 0);
  const double b = u.Dot(v - mS);
  const V3 w = Unit(u.Cross(d));
  if (std::fabs(b) > a) return false;

  // The cylinder's front line.
  const double front = std::sqrt(std::fmax(0.0, shape.outerRadius2 - b * b));
  const double fx = mS.x + b * u.x + front * h.x;
  const double fy = mS.y + b * u.y + front * h.y;
  const double k = std::fabs(d.x) > mFine ? (fx - v.x) / d.x : (fy - v.y) / d.y;
  const double fz = v.z + k * d.z;
  if (fz >= mZc - 1e-11) {
    mT = V3(fx, fy, fz);
    return true;
  }

  const V3 centre(mS.x, mS.y, mZc);
  auto sphereTouch = [&](bool tangentTouches) {
    const double kk = (centre - v).Dot(d) / d.SqLength();
    const V3 m = v + d * kk;
    const double m2 = (m - centre).SqLength();
    if (m2 > shape.outerRadius2 || (!tangentTouches && m2 == shape.outerRadius2)) return false;
    mT = m + d * std::sqrt(shape.outerRadius2 - m2);
    return true;
  };
  // The tube point whose normal is perpendicular to d in the vertical plane of d through v, then
  // the lower surface between the cylinder's front and that point.
  const double g = (h.Dot(mS) + front - h.Dot(v)) / dxy;
  auto silhouetteSearch = [&]() {
    mPairU = u;
    mPairV = w;
    mLevel = u.Dot(v);
    const V3 p = TubePoint(PairNormal(mRoot2.FindRoot(-1, 1)));
    if (w.Dot(p) <= w.Dot(v)) return false;
    return SurfaceSearch(v, g, (h.Dot(p) - h.Dot(v)) / dxy);
  };

  if (mUp) {
    if (shape.kind == CALBullShape::eFlat) return false;
    if (shape.kind == CALBullShape::eSphere) return sphereTouch(false);
    return silhouetteSearch();
  }
  if (shape.kind == CALBullShape::eSphere) return sphereTouch(true);
  const V3 vb = v + d * ((mS.z - v.z) / d.z);
  const double bx = vb.x - mS.x;
  const double by = vb.y - mS.y;
  if (std::sqrt(bx * bx + by * by) <= c + 1e-11) {
    mT = vb;
    return true;
  }
  if (shape.kind == CALBullShape::eFlat) return false;
  if (h.Dot(vb - mS) <= -a) return false;
  const V3 vm = v + d * ((mZc - v.z) / d.z);
  if ((vm - centre).Length() < a - 1e-11) return SurfaceSearch(v, g, (h.Dot(vm) - h.Dot(v)) / dxy);
  return silhouetteSearch();
}

bool CALMoveBullTool::MoveVertex(const V3& start, const V3& vertex, const V3& dir, double& travel) {
  if (!SetUp(start, dir)) return false;
  if (!VertexTouch(vertex)) return false;
  CalcNormal();
  mX = vertex;
  travel = mD.Dot(vertex - mT);
  return true;
}

// Closed forms of the edge query.

bool CALMoveBullTool::CylinderLineCandidate(const V3& e, V3& point) const {
  V3 wh = Unit(V3(e.y, -e.x, 0));
  if (wh.Dot(mD) < 0) wh = -wh;
  const double x = mS.x + mShape->outerRadius * wh.x;
  const double y = mS.y + mShape->outerRadius * wh.y;
  point = V3(x, y, (mLevel - mPlane.x * x - mPlane.y * y) / mPlane.z);
  return true;
}

V3 CALMoveBullTool::SphereTouch(const V3& e) const {
  const V3 centre(mS.x, mS.y, mZc);
  const double w = mLevel - mPlane.Dot(centre);
  V3 ks = Unit(mPlane.Cross(e));
  if (ks.Dot(mD) < 0) ks = -ks;
  return centre + mPlane * w + ks * std::sqrt(std::fmax(0.0, mShape->outerRadius2 - w * w));
}

V3 CALMoveBullTool::FlatRimTouch(const V3& e, const V3& ub) const {
  const V3 centre(mS.x, mS.y, mZc);
  const double l = (mLevel - mPlane.Dot(centre)) / mPlane.Dot(ub);
  const V3 f = centre + ub * l;
  const V3 vb(ub.y, -ub.x, 0);
  const double ee = e.SqLength();
  const double de = mD.Dot(e);
  const double side = (mD.Dot(vb) * ee - e.Dot(vb) * de) * (mD.SqLength() * ee - de * de);
  const double sg = side > 0 ? 1.0 : -1.0;
  return f + vb * (sg * std::sqrt(std::fmax(0.0, mShape->outerRadius2 - l * l)));
}

V3 CALMoveBullTool::TubeSectionTouch(const V3& ringDir) const {
  const V3 rp(mS.x + mShape->ringRadius * ringDir.x, mS.y + mShape->ringRadius * ringDir.y, mZc);
  const double o = mLevel - mPlane.Dot(rp);
  const double u = std::sqrt(std::fmax(0.0, mShape->tubeRadius2 - o * o));
  const V3& n = mPlane;
  const V3 kd = Unit(V3(n.z * n.x, n.z * n.y, -(n.x * n.x + n.y * n.y)));
  return rp + n * o + kd * u;
}

double CALMoveBullTool::SolveEdgeParameter(const V3& p1, const V3& e) const {
  // T + s d = p1 + a E in the coordinate plane with the largest determinant.
  const V3& d = mD;
  const V3 r = p1 - mT;
  const int planes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  double dets[3];
  for (int k = 0; k < 3; ++k) {
    const int i = planes[k][0];
    const int j = planes[k][1];
    dets[k] = d[j] * e[i] - d[i] * e[j];
  }
  int pick = -1;
  for (int k = 0; k < 3 && pick < 0; ++k) {
    if (std::fabs(dets[k]) > mFine) pick = k;
  }
  if (pick < 0) {
    pick = 0;
    for (int k = 1; k < 3; ++k) {
      if (std::fabs(dets[k]) > std::fabs(dets[pick])) pick = k;
    }
  }
  const int i = planes[pick][0];
  const int j = planes[pick][1];
  return (d[i] * r[j] - d[j] * r[i]) / dets[pick];
}

bool CALMoveBullTool::EdgeTouch(const V3& p0, const V3& p1, double& a, bool& paramGiven) {
  const CALBullShape& shape = *mShape;
  const double outer = shape.outerRadius;
  const double ring = shape.ringRadius;
  const V3& d = mD;
  const V3 e = p0 - p1;
  paramGiven = false;

  V3 n = d.Cross(e);
  if (n.z > 0) n = -n;
  if (n.Length() < 1e-11) return false;
  n.Normalize();
  mPlane = n;
  mLevel = n.Dot(p0);
  const V3 centre(mS.x, mS.y, mZc);
  const double exy = HorizontalLength(e);

  auto leastSquares = [&]() {
    const V3 r = mT - p1;
    const double ee = e.SqLength();
    const double dd = d.SqLength();
    const double de = e.Dot(d);
    const double den = ee * dd - de * de;
    if (den == 0) return false;
    a = (r.Dot(e) * dd - r.Dot(d) * de) / den;
    paramGiven = true;
    return true;
  };
  // The tube point of normal m(x) = x wh + sqrt(1 - x^2) y on the sweep plane, with y the
  // downward normal perpendicular to wh and the edge.
  auto planeSearch = [&](const V3& wh) {
    V3 y = Unit(wh.Cross(e));
    if (y.z > 0) y = -y;
    mPairU = wh;
    mPairV = y;
    mT = TubePoint(PairNormal(mRoot1.FindRoot(wh.Dot(n), 1)));
  };

  if (mMode == eGeneral && mUp) {
    if (std::fabs(e.x) + std::fabs(e.y) < mFine) {
      // A vertical edge meets the cylinder.
      const double dxy = HorizontalLength(d);
      const V3 u(-d.y / dxy, d.x / dxy, 0);
      const V3 h(d.x / dxy, d.y / dxy, 0);
      const double b = u.Dot(p0 - centre);
      const double k = shape.outerRadius2 - b * b;
      if (k < 0) return false;
      mT = centre + u * b + h * std::sqrt(k);
      // T + s d = p1 + a E from the z component and the component along h.
      const double rz = p1.z - mT.z;
      const double rh = h.Dot(p1 - mT);
      const double hd = h.Dot(d);
      const double he = h.Dot(e);
      const double det = d.z * (-he) - (-e.z) * hd;
      if (det == 0) return false;
      a = (d.z * rh - hd * rz) / det;
      paramGiven = true;
      return true;
    }
    const V3 ue(e.y / exy, -e.x / exy, 0);
    if (std::fabs(ue.Dot(d)) < mFine) {
      const double b = ue.Dot(p0) - ue.Dot(centre);
      const double k = shape.outerRadius2 - b * b;
      if (k < 0) return false;
      if (shape.kind == CALBullShape::eFlat) {
        const V3 eo = e.z >= 0 ? e : -e;
        if (eo.x * d.x + eo.y * d.y <= 0) return false;
        mT = centre + ue * b + V3(eo.x, eo.y, 0) * (std::sqrt(k) / exy);
        return true;
      }
      if (shape.kind == CALBullShape::eTorus) {
        if (std::fabs(e.z) < e.AbsSum() * mFine) return false;
        V3 y = Unit(ue.Cross(e));
        if (y.z > 0) y = -y;
        mPairU = ue;
        mPairV = y;
        mLevel = ue.Dot(p0);
        mT = TubePoint(PairNormal(mRoot2.FindRoot(-1, 1)));
        mLevel = n.Dot(p0);
        return leastSquares();
      }
      if (std::fabs(n.Dot(centre) - mLevel) > outer) return false;
      mT = SphereTouch(e);
      return mT.z <= mZc;
    }
    V3 candidate;
    CylinderLineCandidate(e, candidate);
    if (candidate.z >= mZc) {
      mT = candidate;
      return true;
    }
    if (shape.kind == CALBullShape::eSphere) {
      mT = SphereTouch(e);
      return mT.z <= mZc + 1e-8;
    }
    const V3 pn = TubePoint(n);
    if (n.Dot(pn) - 1e-11 <= mLevel) return false;
    V3 wh = Unit(V3(e.y, -e.x, 0));
    if (wh.Dot(d) < 0) wh = -wh;
    planeSearch(wh);
    return leastSquares();
  }

  // Moving down, horizontally or vertically.
  if (std::fabs(n.z) < mFine) {
    // A vertical sweep plane.
    const double b = mLevel - n.Dot(centre);
    if (std::fabs(b) >= outer) return false;
    if (std::fabs(e.z) < (std::fabs(e.x) + std::fabs(e.y) + 1) * 1e-6) {
      if (std::fabs(b) > ring) {
        const double k = std::fabs(b) - ring;
        mT = centre + n * b - V3(0, 0, std::sqrt(std::fmax(0.0, shape.tubeRadius2 - k * k)));
        return true;
      }
      // The sweep plane cuts the flat bottom in a chord; the edge, brought down to the bottom
      // height, first meets the chord at its end of smaller parameter.
      double travel;
      if (d.z != 0) {
        travel = (mS.z - p0.z) / d.z;
      } else {
        travel = p0.z == mS.z ? 0.0 : 1000000.0;
      }
      const V3 eu = Unit(e);
      const double half = std::sqrt(std::fmax(0.0, ring * ring - b * b));
      const V3 mid = mS + n * b;
      const V3 base = p1 + d * travel;
      const double ee = e.SqLength();
      const double a1 = (mid - eu * half - base).Dot(e) / ee;
      const double a2 = (mid + eu * half - base).Dot(e) / ee;
      const double lo = std::fmin(a1, a2);
      const double hi = std::fmax(a1, a2);
      // A chord that lies wholly before the edge's start does not meet the edge.
      if (hi < 0) return false;
      a = lo < 0 ? 0.0 : lo;
      paramGiven = true;
      mT = p1 + e * a + d * travel;
      return true;
    }
    switch (shape.kind) {
      case CALBullShape::eTorus: {
        V3 y = Unit(n.Cross(e));
        if (y.Dot(d) < 0) y = -y;
        if (y.z > 0) y = -y;
        mPairU = n;
        mPairV = y;
        mT = TubePoint(PairNormal(mRoot2.FindRoot(-1, 1)));
        return true;
      }
      case CALBullShape::eSphere: {
        V3 y = Unit(n.Cross(e));
        if (y.Dot(d) < 0) y = -y;
        if (y.z > 0) y = -y;
        mT = centre + n * b + y * std::sqrt(shape.outerRadius2 - b * b);
        return true;
      }
      default:
        if (std::fabs(e.x) + std::fabs(e.y) < mFine) return false;
        mT = FlatRimTouch(e, V3(-e.y / exy, e.x / exy, 0));
        return true;
    }
  }

  if (std::fabs(n.x) + std::fabs(n.y) >= mFine) {
    const double nxy = HorizontalLength(n);
    const V3 wn(-n.x / nxy, -n.y / nxy, 0);
    const V3 zcPoint(mS.x + outer * wn.x, mS.y + outer * wn.y, mZc);
    if (mLevel <= n.Dot(zcPoint)) {
      V3 candidate;
      CylinderLineCandidate(e, candidate);
      if (candidate.z >= mZc) {
        mT = candidate;
        return true;
      }
    }
    const V3 pn = TubePoint(n);
    if (mLevel >= n.Dot(pn)) return false;
    if (std::fabs(e.z) < mFine) {
      if (shape.kind == CALBullShape::eSphere) {
        mT = SphereTouch(e);
        return true;
      }
      const V3 qPlus(mS.x + ring * wn.x, mS.y + ring * wn.y, mS.z);
      const V3 qMinus(mS.x - ring * wn.x, mS.y - ring * wn.y, mS.z);
      if (shape.kind == CALBullShape::eTorus && mLevel <= n.Dot(qPlus)) {
        mT = TubeSectionTouch(wn);
      } else if (mLevel > n.Dot(qMinus)) {
        if (shape.kind == CALBullShape::eFlat) return false;
        mT = TubeSectionTouch(-wn);
      } else {
        mT = qMinus + wn * ((mLevel - n.Dot(qMinus)) / n.Dot(wn));
      }
      return true;
    }
    V3 candidate;
    CylinderLineCandidate(e, candidate);
    if (candidate.z > mZc) {
      mT = candidate;
      return true;
    }
    if (shape.kind == CALBullShape::eSphere) {
      mT = SphereTouch(e);
    } else if (shape.kind == CALBullShape::eFlat) {
      mT = FlatRimTouch(e, wn);
    } else {
      V3 wh = Unit(V3(e.y, -e.x, 0));
      if (wh.Dot(d) < 0) wh = -wh;
      planeSearch(wh);
    }
    return true;
  }

  // A horizontal sweep plane: a horizontal edge met at its own height.
  if (p0.z < mS.z - 1e-8) return false;
  V3 wn = Unit(V3(e.y, -e.x, 0));
  if (wn.Dot(d) < 0) wn = -wn;
  double rz = outer;
  if (p0.z < mZc && shape.kind != CALBullShape::eFlat) {
    const double k = mZc - p0.z;
    rz = shape.kind == CALBullShape::eSphere ? std::sqrt(std::fmax(0.0, shape.outerRadius2 - k * k))
                                             : ring + std::sqrt(std::fmax(0.0, shape.tubeRadius2 - k * k));
  }
  mT = V3(mS.x + rz * wn.x, mS.y + rz * wn.y, p0.z);
  return true;
}

bool CALMoveBullTool::MoveEdge(const V3& start, const V3& p0, const V3& p1, const V3& dir, double& travel) {
  if (!SetUp(start, dir)) return false;
  double a = 0;
  bool paramGiven = false;
  if (!EdgeTouch(p0, p1, a, paramGiven)) return false;
  const V3 e = p0 - p1;
  if (!paramGiven) a = SolveEdgeParameter(p1, e);
  if (!(a >= -1e-10 && a <= 1.000000001)) return false;
  CalcNormal();
  mX = p1 + e * a;
  travel = mD.Dot(mX - mT);
  return true;
}
