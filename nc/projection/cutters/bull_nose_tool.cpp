#include "nc/projection/cutters/bull_nose_tool.h"

#include <cmath>

#include "nc/projection/cutters/move_bull_tool.h"
#include "suitelibs/geomprim/dbg_draw.h"

using V3 = CALVec3d<double>;

namespace {

// The smallest corner an offset leaves: 0.001 as a single-precision constant.
constexpr double kMinCorner = static_cast<double>(0.001f);

}  // namespace

CALBullNoseTool::CALBullNoseTool(double diameter, double cornerRadius, double height, bool cylinder)
    : CALTool(diameter, height, cylinder),
      mUndecidedBand(-0.0003 * (diameter / 2)),
      mRejectBand(5 * -0.0003 * (diameter / 2)),
      mCornerRadius(cornerRadius),
      mOffsetCornerRadius(cornerRadius),
      mFlatRadius(diameter / 2 - cornerRadius) {
  CALBullNoseTool::SetOffsetData(0);
}

CALBullNoseTool::CALBullNoseTool(const CALBullNoseTool& other)
    : CALTool(other.mDiameter, other.mHeight, other.mCylinder),
      mUndecidedBand(-0.0003 * (other.mDiameter / 2)),
      mRejectBand(5 * -0.0003 * (other.mDiameter / 2)),
      mCornerRadius(other.mCornerRadius),
      mOffsetCornerRadius(other.mOffsetCornerRadius),
      mFlatRadius(other.mFlatRadius) {
  CALBullNoseTool::SetOffsetData(other.mOffset);
  mSilhouetteTol = other.mSilhouetteTol;
}

CALBullNoseTool& CALBullNoseTool::operator=(const CALBullNoseTool& other) {
  CALTool::operator=(other);
  mShape = other.mShape;
  mUndecidedBand = other.mUndecidedBand;
  mRejectBand = other.mRejectBand;
  mCornerRadius = other.mCornerRadius;
  mOffsetCornerRadius = other.mOffsetCornerRadius;
  mFlatRadius = other.mFlatRadius;
  return *this;
}

CALTool* CALBullNoseTool::NewCopy() const { return new CALBullNoseTool(*this); }

CALTool* CALBullNoseTool::NewEnlargedTool(double x) const {
  double corner = mCornerRadius + x;
  if (corner < 1e-6) corner = 0.001;
  double height = 0;
  if (std::fabs(mHeight) >= 1e-5) {
    height = mHeight - x;
    if (height < 1e-5) height = 0;
  }
  return new CALBullNoseTool(mDiameter + 2 * x, corner, height, mCylinder);
}

CALTool* CALBullNoseTool::NewOffset(double offset) const {
  CALBullNoseTool* stage = new CALBullNoseTool(mDiameter, mCornerRadius, mHeight, mCylinder);
  stage->SetOffsetData(offset);
  return stage;
}

bool CALBullNoseTool::IsEqualStage(const CALTool& other) const {
  return other.IsBullNoseTool() && std::fabs(mCornerRadius - other.CornerRadius()) < 1e-6 &&
         CALTool::IsEqualStage(other);
}

void CALBullNoseTool::SetOffsetData(double x) {
  mOffsetDiameter = mDiameter + 2 * x;
  mOffsetRadius = mRadius + x;
  mOffset = x;
  mOffsetCornerRadius = mCornerRadius + x;
  if (mCornerRadius + x < kMinCorner) {
    mOffsetCornerRadius = kMinCorner;
    mCornerRadius = kMinCorner - x;
    mFlatRadius = mRadius - (kMinCorner - x);
  }
  mShape.Set(mDiameter / 2 + x, mCornerRadius + x);
}

// Shape queries.

double CALBullNoseTool::ZValue(double x, double y) const {
  const double q = std::sqrt(x * x + y * y) - mFlatRadius;
  if (q < 0) return mHeight;
  if (q > mCornerRadius) return kMissingHeight;
  return mCornerRadius - std::sqrt(mCornerRadius * mCornerRadius - q * q) + mHeight;
}

double CALBullNoseTool::ToolRadiusOnHeight(double z) const {
  if (z < mHeight) return 0;
  if (std::fabs(z - mHeight) < 1e-7) return mFlatRadius;
  if (z >= mHeight + mCornerRadius) return mRadius;
  const double k = mCornerRadius - (z - mHeight);
  return std::sqrt(mCornerRadius * mCornerRadius - k * k) + mFlatRadius;
}

V3 CALBullNoseTool::Normal(const V3& p) const {
  const double s2 = p.x * p.x + p.y * p.y;
  if (mFlatRadius * mFlatRadius > s2) return {0, 0, 1};
  const double k = mFlatRadius / std::sqrt(s2) - 1;
  double e = mCornerRadius + mHeight - p.z;
  if (e < 0) e = 0;
  V3 n(p.x * k, p.y * k, e);
  n.Normalize();
  return n;
}

V3 CALBullNoseTool::PointByNormalDbl(const V3& n) const {
  if (std::fabs(n.x) + std::fabs(n.y) < 1e-10) return {0, 0, mOffset - mHeight};
  const double l = std::sqrt(n.x * n.x + n.y * n.y);
  const double ro = mOffsetCornerRadius;
  return {ro * n.x + mFlatRadius * n.x / l, ro * n.y + mFlatRadius * n.y / l, ro * n.z - mCornerRadius - mHeight};
}

V3 CALBullNoseTool::PointByNormal(const V3& n) const { return PointByNormalDbl(n); }

double CALBullNoseTool::Scallop(const V3& v) const {
  const double r = mCornerRadius;
  const double s2 = v.x * v.x + v.y * v.y;
  const double s = std::sqrt(s2);
  const double c = std::fabs(v.z);
  if (s2 > mRadius * mRadius) return mRadius;
  if (c * c + s2 < 1e-8) return 0;
  const double len = std::sqrt(c * c + s2);
  const double cs = s / len;
  const double sn = c / len;
  double k = s - r;
  double t;
  if (r < s) {
    if (c <= r) k = s - std::sqrt(2 * r * c - c * c);
    t = -r * cs + k * sn + r;
  } else if (c > r) {
    t = -std::sqrt(2 * r * s - s2) * cs + k * sn + r;
  } else {
    t = r - std::sqrt(r * r - (c * c + s2) / 4);
  }
  const double d = mDiameter;
  const double m = (d - std::sqrt(d * d - s2)) / 2;
  return (t + m + std::fabs(t - m)) / 2;
}

// Contacts.

CALBullNoseTool::EMoveTriangleResult CALBullNoseTool::MoveToolTriangleInGivenBasis(
    const V3& pos, const V3& origin, const V3& d, const V3& e1, const V3& e2, double& dist, V3& toolPoint,
    V3& contact) const {
  const V3 m = e1.Cross(e2);
  V3 n = m;
  n.Normalize();
  if (n.z < 0) n = -n;
  if (d.Dot(n) > -1e-7) return eNoTouch;  // not moving against the face
  const V3 s = pos - PointByNormalDbl(n);
  double den = d.Dot(m);
  if (den == 0) den = 1e-10;
  const V3 w = s - origin;
  const double alpha = d.Dot(w.Cross(e2)) / den;
  const double beta = d.Dot(e1.Cross(w)) / den;
  // Just outside an edge counts as inside; a little farther out is left to another basis.
  auto band = [&](double y) {
    if (y < mRejectBand) return eNoTouch;
    if (y < mUndecidedBand) return eUndecided;
    return eTouch;
  };
  if (alpha < 0) {
    const EMoveTriangleResult r = band(e1.AbsSum() * alpha);
    if (r != eTouch) return r;
  }
  if (beta < 0) {
    const EMoveTriangleResult r = band(e2.AbsSum() * beta);
    if (r != eTouch) return r;
  }
  if (alpha + beta > 1) {
    const EMoveTriangleResult r = band((e1 - e2).AbsSum() * (1 - alpha - beta));
    if (r != eTouch) return r;
  }
  const V3 h = origin + e1 * alpha + e2 * beta;
  toolPoint = s;
  contact = h + n * mOffset;
  dist = (h - s).Dot(d);
  return eTouch;
}

bool CALBullNoseTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& dir, double& dist,
                                       V3& toolPoint, V3& contact) const {
  for (int k = 0; k < 3; ++k) {
    const V3& o = *tri[k];
    const V3 e1 = *tri[(k + 1) % 3] - o;
    const V3 e2 = *tri[(k + 2) % 3] - o;
    switch (MoveToolTriangleInGivenBasis(pos, o, dir, e1, e2, dist, toolPoint, contact)) {
      case eTouch:
        return true;
      case eNoTouch:
        return false;
      case eUndecided:
        break;
    }
  }
  return false;
}

bool CALBullNoseTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& dir, double& dist,
                                       V3& contact) const {
  V3 toolPoint;
  return MoveToolTriangle(pos, tri, dir, dist, toolPoint, contact);
}

bool CALBullNoseTool::MoveEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist, V3& toolPoint,
                               V3& contact) const {
  CALMoveBullTool solver(mShape);
  double travel;
  const V3 start(pos.x, pos.y, pos.z + mHeight - mOffset);
  if (!solver.MoveEdge(start, *edge[0], *edge[1], dir, travel)) return false;
  V3 n = solver.OutwardNormal();
  n.Normalize();
  if (n.Dot(dir) <= 1e-8) return false;
  dist = travel;
  contact = solver.ElementPoint() - n * mOffset;
  toolPoint = solver.ElementPoint() - dir * travel;
  return true;
}

bool CALBullNoseTool::MoveVertex(const V3& pos, const V3& vertex, const V3& dir, double& dist, V3& toolPoint,
                                 V3& contact) const {
  CALMoveBullTool solver(mShape);
  double travel;
  const V3 start(pos.x, pos.y, pos.z + mHeight - mOffset);
  if (!solver.MoveVertex(start, vertex, dir, travel)) return false;
  V3 n = solver.OutwardNormal();
  n.Normalize();
  dist = travel;
  contact = vertex - n * mOffset;
  toolPoint = vertex - dir * travel;
  return true;
}

bool CALBullNoseTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist,
                                   V3& toolPoint, V3& contact) const {
  return MoveEdge(pos, edge, dir, dist, toolPoint, contact);
}

bool CALBullNoseTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist,
                                   V3& contact) const {
  V3 toolPoint;
  return MoveEdge(pos, edge, dir, dist, toolPoint, contact);
}

bool CALBullNoseTool::MoveToolVertex(const V3& pos, const V3& vertex, const V3& dir, double& dist, V3& toolPoint,
                                     V3& contact) const {
  return MoveVertex(pos, vertex, dir, dist, toolPoint, contact);
}

bool CALBullNoseTool::MoveToolVertex(const V3& pos, const V3& vertex, const V3& dir, double& dist,
                                     V3& contact) const {
  V3 toolPoint;
  return MoveVertex(pos, vertex, dir, dist, toolPoint, contact);
}

// Debug drawing.

void CALBullNoseTool::DrawStage(int channel, const V3& pos, double sense) const {
  CALDbgDraw::SetChannel(channel, kDrawFile);
  CALDbgDraw::Clear(channel);
  DrawPoint(channel, pos, 0, 0, 0, 3);
  auto at = [&](double height) { return V3(pos.x, pos.y, pos.z + sense * height); };
  auto circle = [&](double height, double radius) {
    DrawCircle(channel, at(height), V3(radius, 0, 0), V3(0, radius, 0));
  };
  CALDbgDraw::Color(channel, 255, 0, 0);
  circle(mHeight, mFlatRadius);
  circle(mHeight + mCornerRadius, mRadius);
  DrawPoint(channel, at(mHeight + mCornerRadius), 255, 0, 0, 1);
  CALDbgDraw::Color(channel, 0, 0, 255);
  circle(mHeight - mOffset, mFlatRadius);
  circle(mHeight + mCornerRadius, mOffsetRadius);
  DrawPoint(channel, at(mHeight - mOffset), 0, 0, 255, 1);
  CALDbgDraw::Flush();
}

void CALBullNoseTool::InitDrawTool(int channel, const V3& pos) const { DrawStage(channel, pos, 1); }

void CALBullNoseTool::InitDrawFlippedTool(int channel, const V3& pos) const { DrawStage(channel, pos, -1); }
