#include "nc/projection/core/move_general_tool.h"

#include <cmath>

using V3 = CALVec3d<double>;

// The base only keeps the address of the solid, which is filled by SetMeasures.
CALMoveGeneralTool::CALMoveGeneralTool() : CALMoveBullTool(mSolid, 1e-10) {}

CALMoveGeneralTool::CALMoveGeneralTool(double diameter, double cornerRadius, double coneAngle, double coneHeight,
                                       double offset)
    : CALMoveGeneralTool() {
  SetMeasures(diameter, cornerRadius, coneAngle, coneHeight, offset);
}

void CALMoveGeneralTool::SetMeasures(double diameter, double cornerRadius, double coneAngle, double coneHeight,
                                     double offset) {
  mDiameter = diameter;
  mCornerRadius = cornerRadius;
  mConeAngle = coneAngle;
  mConeHeight = coneHeight;
  mOffset = offset;
  mSupported = coneAngle < 1e-4;
  mSolid.Set(diameter * 0.5 + offset, cornerRadius + offset);
}

bool CALMoveGeneralTool::MoveToolVertex(const V3& start, const V3& vertex, const V3& dir, double& travel,
                                        V3& contact) {
  if (!mSupported || !MoveVertex(start, vertex, dir, travel)) return false;
  contact = ElementPoint();
  return true;
}

bool CALMoveGeneralTool::MoveToolEdge(const V3& start, const V3 edge[2], const V3& dir, double& travel,
                                      V3& contact) {
  if (!mSupported || !MoveEdge(start, edge[0], edge[1], dir, travel)) return false;
  contact = ElementPoint();
  return true;
}

bool CALMoveGeneralTool::MoveToolTriangle(const V3& start, const V3 tri[3], const V3& dir, double& travel,
                                          V3& contact) {
  if (!mSupported || !SetUp(start, dir)) return false;
  const CALBullShape& solid = mSolid;
  const V3 e1 = tri[1] - tri[0];
  const V3 e2 = tri[2] - tri[0];
  V3 n = e1.Cross(e2);
  if (n.Normalize() < 1e-10) return false;
  const V3 centre(mS.x, mS.y, mZc);
  if (n.Dot(centre) > n.Dot(tri[0])) n = -n;  // from the centre's side towards the plane

  // The solid's point facing the plane.
  const double nxy = std::sqrt(n.x * n.x + n.y * n.y);
  const V3 down = n.z > 0 ? -n : n;
  if (nxy < 1e-10) {
    mT = V3(mS.x, mS.y, mZc - solid.tubeRadius);
  } else if (std::fabs(n.z) < 1e-8) {
    mT = V3(mS.x + solid.outerRadius * n.x, mS.y + solid.outerRadius * n.y, mZc + 10);
  } else {
    const double h = solid.tubeRadius * down.z;
    const double k = solid.ringRadius + std::sqrt(std::fmax(0.0, solid.tubeRadius2 - h * h));
    const double dxy = std::sqrt(down.x * down.x + down.y * down.y);
    mT = V3(mS.x + k * down.x / dxy, mS.y + k * down.y / dxy, mZc + h);
  }
  const V3& d = mD;
  if (d.Dot(down) < 0 || std::fabs(d.Dot(n)) < 1e-10) return false;

  // Where the line T + s d meets the triangle's plane.
  const V3 w = mT - tri[0];
  double den = d.Dot(e1.Cross(e2));
  if (den == 0) return false;
  const double u = d.Dot(w.Cross(e2)) / den;
  const double v = d.Dot(e1.Cross(w)) / den;
  const double lo = -1e-11;
  const double hi = 1.00000000001;
  if (u < lo || u > hi || v < lo || v > hi || u + v < lo || u + v > hi) return false;
  mX = tri[0] + e1 * u + e2 * v;
  travel = d.Dot(mX - mT);
  contact = mX;
  return true;
}
