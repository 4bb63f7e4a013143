#include "nc/projection/cutters/conic_tool.h"

#include <cmath>

#include "suitelibs/geomprim/dbg_draw.h"

using V3 = CALVec3d<double>;

CALConicTool::CALConicTool(double lowerDiameter, double coneHeight, double angle, double cornerRadius, double height,
                           bool cylinder)
    : CALTool(0, height, cylinder),
      mTriangleTolerance(0),
      mConeHeight(coneHeight),
      mCornerRadius(cornerRadius),
      mLowerDiameter(lowerDiameter),
      mLowerRadius(lowerDiameter / 2),
      mOffsetLowerDiameter(0),
      mOffsetLowerRadius(0),
      mOffsetCornerRadius(cornerRadius),
      mFlatRadius(0),
      mLowerCutLength(0),
      mCutLength(0),
      mOffsetFlankBottom(0),
      mOffsetFlankTop(0),
      mBottomKind(1),
      mFlatTip(0),
      mTopRoundingRadius(0),
      mTopRoundingBase(0),
      mTopRoundingLowLimit(0),
      mTopRoundingCentre(0) {
  SetAngle(angle);
  CalcAdditionalData();
  mFlatTip = std::fabs(height) < 1e-5 ? 1 : 0;
  mFlatRadius = mLowerRadius - mCosAngle * mCornerRadius;
  if (mFlatRadius < 1e-7) mFlatRadius = 0;
  mLowerCutLength = (1 - mSinAngle) * mCornerRadius + mHeight;
  mCutLength = mLowerCutLength + mConeHeight;
  CALConicTool::SetOffsetData(0);
  if (!mFlatTip) {
    mBottomKind = 1;
  } else if (std::fabs(mCornerRadius) < 1e-5) {
    mBottomKind = 2;
    mCornerRadius = 0;
  } else if (mCornerRadius > mLowerRadius && std::fabs(mCornerRadius - mLowerRadius) > 1e-5) {
    mBottomKind = 0;
  } else {
    mBottomKind = 1;
  }
  mTriangleTolerance = (mCornerRadius + mFlatRadius) * -3e-4;
}

CALConicTool::CALConicTool(const CALConicTool& other)
    : CALTool(other.mDiameter, other.mHeight, other.mCylinder),
      mTriangleTolerance(other.mTriangleTolerance),
      mAngle(other.mAngle),
      mConeHeight(other.mConeHeight),
      mCornerRadius(other.mCornerRadius),
      mLowerDiameter(other.mLowerDiameter),
      mLowerRadius(other.mLowerRadius),
      mOffsetLowerDiameter(other.mOffsetLowerDiameter),
      mOffsetLowerRadius(other.mOffsetLowerRadius),
      mSinAngle(other.mSinAngle),
      mCosAngle(other.mCosAngle),
      mTanAngle(other.mTanAngle),
      mCotanAngle(other.mCotanAngle),
      mTanHalfAngle(other.mTanHalfAngle),
      mOffsetCornerRadius(other.mOffsetCornerRadius),
      mFlatRadius(other.mFlatRadius),
      mLowerCutLength(other.mLowerCutLength),
      mCutLength(other.mCutLength),
      mOffsetFlankBottom(other.mOffsetFlankBottom),
      mOffsetFlankTop(other.mOffsetFlankTop),
      mBottomKind(other.mBottomKind),
      mFlatTip(other.mFlatTip),
      mTopRoundingRadius(other.mTopRoundingRadius),
      mTopRoundingBase(other.mTopRoundingBase),
      mTopRoundingLowLimit(other.mTopRoundingLowLimit),
      mTopRoundingCentre(other.mTopRoundingCentre) {
  CALConicTool::SetOffsetData(other.mOffset);
  mSilhouetteTol = other.mSilhouetteTol;
}

CALConicTool& CALConicTool::operator=(const CALConicTool& other) {
  CALTool::operator=(other);
  mTriangleTolerance = other.mTriangleTolerance;
  mAngle = other.mAngle;
  mConeHeight = other.mConeHeight;
  mCornerRadius = other.mCornerRadius;
  mLowerDiameter = other.mLowerDiameter;
  mLowerRadius = other.mLowerRadius;
  mOffsetLowerDiameter = other.mOffsetLowerDiameter;
  mOffsetLowerRadius = other.mOffsetLowerRadius;
  mSinAngle = other.mSinAngle;
  mCosAngle = other.mCosAngle;
  mTanAngle = other.mTanAngle;
  mCotanAngle = other.mCotanAngle;
  mTanHalfAngle = other.mTanHalfAngle;
  mOffsetCornerRadius = other.mOffsetCornerRadius;
  mFlatRadius = other.mFlatRadius;
  mLowerCutLength = other.mLowerCutLength;
  mCutLength = other.mCutLength;
  mOffsetFlankBottom = other.mOffsetFlankBottom;
  mOffsetFlankTop = other.mOffsetFlankTop;
  mBottomKind = other.mBottomKind;
  mFlatTip = other.mFlatTip;
  mTopRoundingRadius = other.mTopRoundingRadius;
  mTopRoundingBase = other.mTopRoundingBase;
  mTopRoundingLowLimit = other.mTopRoundingLowLimit;
  mTopRoundingCentre = other.mTopRoundingCentre;
  return *this;
}

void CALConicTool::SetAngle(double angle) {
  mAngle = angle;
  mCosAngle = std::cos(angle);
  mSinAngle = std::sin(angle);
  mTanAngle = std::tan(angle);
  mCotanAngle = 1 / mTanAngle;
  mTanHalfAngle = std::tan(angle / 2);
}

void CALConicTool::CalcAdditionalData() {
  const double top = mTanAngle * mConeHeight + mLowerDiameter / 2;
  mDiameter = 2 * top;
  mRadius = top;
  mLowerRadius = mLowerDiameter / 2;
}

void CALConicTool::SetOffsetData(double x) {
  mOffsetLowerRadius = mCosAngle * x + mLowerRadius;
  mOffsetLowerDiameter = 2 * mOffsetLowerRadius;
  mOffsetRadius = mRadius + x;
  mOffsetDiameter = 2 * (mRadius + x);
  mOffset = x;
  mOffsetCornerRadius = mCornerRadius + x;
  if (mCornerRadius + x < 0.001) {
    CalcAdditionalData();
    mOffsetCornerRadius = 0.001;
    mCornerRadius = 0.001 - x;
    mFlatRadius = mLowerRadius - mCornerRadius * mCosAngle;
    if (mFlatRadius < 1e-7) mFlatRadius = 0;
    mLowerCutLength = (1 - mSinAngle) * mCornerRadius + mHeight;
    mCutLength = mLowerCutLength + mConeHeight;
  }
  mOffsetFlankBottom = mHeight + mCornerRadius - mOffsetCornerRadius * mSinAngle;
  mOffsetFlankTop = (mOffsetRadius - mOffsetLowerRadius) / mTanAngle + mOffsetFlankBottom;
  mTopRoundingRadius = std::fmin(0.4 * mDiameter, 0.001);
  mTopRoundingCentre = mTanHalfAngle * mTopRoundingRadius + mCutLength;
  mTopRoundingBase = mTopRoundingCentre - mTopRoundingRadius;
  mTopRoundingLowLimit = mTopRoundingCentre - (mTopRoundingRadius + x) * mSinAngle;
}

CALTool* CALConicTool::NewCopy() const { return new CALConicTool(*this); }

CALTool* CALConicTool::NewOffset(double offset) const {
  CALConicTool* stage = new CALConicTool(*this);
  stage->SetOffsetData(std::fabs(offset) < 1e-5 ? 0.0 : offset);
  return stage;
}

CALTool* CALConicTool::NewEnlargedTool(double x) const {
  const double lower = mCosAngle * x + mLowerRadius;
  const double coneHeight = (mRadius + x - lower) * mCotanAngle;
  double corner = mCornerRadius + x;
  if (corner < 1e-6) corner = 0;
  double height = 0;
  if (std::fabs(mHeight) >= 1e-5) {
    height = mHeight - mSinAngle * x;
    if (height < 1e-5) height = 0;
  }
  return new CALConicTool(2 * lower, coneHeight, mAngle, corner, height, mCylinder);
}

bool CALConicTool::IsEqualStage(const CALTool& other) const {
  if (!other.IsConicTool()) return false;
  const CALConicTool& conic = static_cast<const CALConicTool&>(other);
  return std::fabs(mCornerRadius - conic.mCornerRadius) < 1e-6 && std::fabs(mAngle - conic.mAngle) < 1e-6 &&
         std::fabs(mConeHeight - conic.mConeHeight) < 1e-6 &&
         std::fabs(mLowerDiameter - conic.mLowerDiameter) < 1e-6 && CALTool::IsEqualStage(other);
}

// Profile queries.

double CALConicTool::ZValue(double x, double y) const {
  const double q = std::sqrt(x * x + y * y);
  if (mRadius < q) return kMissingHeight;
  if (q < mFlatRadius) return mHeight;
  const double r = mCornerRadius;
  if (q > mLowerRadius) return r + mHeight - r * mSinAngle + mCotanAngle * (q - mLowerRadius);
  const double k = r * r - (q - mFlatRadius) * (q - mFlatRadius);
  return k > 0 ? mHeight + r - std::sqrt(k) : mHeight + r;
}

double CALConicTool::ToolRadiusOnHeight(double z) const {
  const double e = z - mHeight;
  if (e < -1e-4) return 0;
  if (std::fabs(e) < 1e-4) return mFlatRadius;
  if (z >= mCutLength) return mRadius;
  if (z >= mLowerCutLength) return (z - mLowerCutLength) * mTanAngle + mLowerRadius;
  const double r = mCornerRadius;
  return std::sqrt(r * r - (r - e) * (r - e)) + mFlatRadius;
}

V3 CALConicTool::NormalInBand(const V3& p, double bandLow, double bandHigh) const {
  const double q = p.x * p.x + p.y * p.y;
  const double rf2 = mFlatRadius * mFlatRadius;
  if (rf2 > q || (q == rf2 && mBottomKind != 2)) return {0, 0, 1};
  const double sq = std::sqrt(q);
  if (p.z >= bandLow && p.z < bandHigh) {
    V3 n = q > 0 ? V3(-p.x / sq, -p.y / sq, mTanAngle) : V3(-p.x, -p.y, mTanAngle);
    n.Normalize();
    return n;
  }
  V3 n(-p.x, -p.y, 0);
  if (p.z < bandLow) {
    if (mBottomKind == 2) return {0, 0, 1};
    n.z = mCornerRadius + mHeight - p.z;
    if (mBottomKind != 0) {
      const double k = mFlatRadius / sq - 1;
      n.x = k * p.x;
      n.y = k * p.y;
    }
  }
  if (n.z < 0) n.z = 0;
  n.Normalize();
  return n;
}

V3 CALConicTool::Normal(const V3& p) const { return NormalInBand(p, mLowerCutLength, mCutLength); }

V3 CALConicTool::OffsetToolNormal(const V3& p) const { return NormalInBand(p, mOffsetFlankBottom, mOffsetFlankTop); }

V3 CALConicTool::PointByNormalDbl(const V3& n) const {
  const double w = std::sqrt(n.x * n.x + n.y * n.y);
  if (w < 1e-7) return {0, 0, mOffset - mHeight};
  const double ux = n.x / w;
  const double uy = n.y / w;
  const V3 top(mOffsetRadius * ux, mOffsetRadius * uy, -mOffsetFlankTop);
  if (std::fabs(n.z) < 1e-7) return top;
  const double zc = mOffsetCornerRadius * n.z - mCornerRadius - mHeight;
  if (-mOffsetFlankBottom > zc) {
    // Beyond the corner's upper end the contact lies on the offset flank: its lower end for the
    // flank's own normal, its upper end for flatter normals.
    const V3 bottom(mOffsetLowerRadius * ux, mOffsetLowerRadius * uy, -mOffsetFlankBottom);
    const V3 along = top - bottom;
    return n.Dot(along) / along.Length() < 1e-7 ? bottom : top;
  }
  return {mFlatRadius * ux + mOffsetCornerRadius * n.x, mFlatRadius * uy + mOffsetCornerRadius * n.y, zc};
}

V3 CALConicTool::PointByNormal(const V3& n) const { return PointByNormalDbl(n); }

double CALConicTool::Scallop(const V3& v) const {
  const double q = v.x * v.x + v.y * v.y;
  const double f = std::fabs(v.z);
  if (q > mDiameter * mDiameter || q >= mLowerRadius * mLowerRadius) return mLowerCutLength + mConeHeight + mHeight;
  const double g = f * f + q;
  if (g < 1e-4) return 0;
  const double p = std::sqrt(q);
  const double r = mCornerRadius;
  double c1;
  if (p <= r && f <= r) {
    c1 = r - std::sqrt(std::fmax(0.0, r * r - g / 4));
  } else {
    double a;
    double b;
    if (p <= r) {
      a = std::sqrt(std::fmax(0.0, 2 * r * p - p * p));
      b = r;
    } else if (f > r) {
      a = r;
      b = r;
    } else {
      a = r;
      b = std::sqrt(std::fmax(0.0, 2 * r * f - f * f));
    }
    const double sg = std::sqrt(g);
    c1 = -a * p / sg + (p - b) * f / sg + r;
  }
  const double o2 = 2 * (mFlatRadius + r);
  const double c2 = (o2 - std::sqrt(std::fmax(0.0, o2 * o2 - q))) / 2;
  return c1 > c2 ? c1 : c2;
}

void CALConicTool::CalcTooltipDependentData(const V3& pos, V3& low, V3& high, double& apex) const {
  low = pos + V3(0, 0, mOffsetFlankBottom);
  high = pos + V3(0, 0, mOffsetFlankTop);
  apex = low.z - mCotanAngle * mOffsetLowerRadius;
}

// Debug drawing.

void CALConicTool::DrawStage(int channel, const V3& pos, double sense) const {
  CALDbgDraw::SetChannel(channel, kDrawFile);
  CALDbgDraw::Clear(channel);
  auto at = [&](double height) { return V3(pos.x, pos.y, pos.z + sense * height); };
  auto circle = [&](double height, double radius, int red, int blue) {
    CALDbgDraw::Color(channel, red, 0, blue);
    DrawCircle(channel, at(height), V3(radius, 0, 0), V3(0, radius, 0));
    DrawPoint(channel, at(height), red, 0, blue, 1);
  };
  DrawPoint(channel, pos, 255, 0, 0, 3);
  circle(mLowerCutLength, mLowerRadius, 255, 0);
  circle(mCutLength, mRadius, 255, 0);
  DrawPoint(channel, at(-mOffset), 0, 0, 255, 3);
  circle(mOffsetFlankBottom, mOffsetLowerRadius, 0, 255);
  circle(mOffsetFlankTop, mOffsetRadius, 0, 255);
  if (mBottomKind == 1) {
    circle(mHeight, mFlatRadius, 255, 0);
    circle(mHeight - mOffset, mFlatRadius, 0, 255);
  }
  CALDbgDraw::Flush();
}

void CALConicTool::InitDrawTool(int channel, const V3& pos) const { DrawStage(channel, pos, 1); }

void CALConicTool::InitDrawFlippedTool(int channel, const V3& pos) const { DrawStage(channel, pos, -1); }
