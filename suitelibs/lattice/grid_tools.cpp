#include "suitelibs/lattice/grid_tools.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>

namespace {

// Below this a corner radius counts as none.
constexpr float kNoCorner = 1e-5f;

float CornerOrNone(float r) { return r < kNoCorner ? 0.0f : r; }

// Half the cone angle, kept inside (0, 90) degrees.
double HalfAngle(float coneAngle) { return std::clamp(0.5 * coneAngle, 1e-9, 0.5 * std::numbers::pi - 1e-9); }

// The radius of a tapered stage's flank in its bottom plane exceeds the corner's centre circle by
// r * tan(45 degrees - half angle).
double CornerInset(float coneAngle) { return std::tan(0.25 * std::numbers::pi - 0.5 * HalfAngle(coneAngle)); }

}  // namespace

template <class T>
void CALTvxCompoundTool<T>::AddToolStage(float lowerDiameter, float cornerRadius, float beginHeight, float coneAngle,
                                         float upperDiameter, float conicBeginHeight) {
  mStages.push_back({lowerDiameter, cornerRadius, beginHeight, coneAngle, upperDiameter, conicBeginHeight});
  Tabulate();
}

template <class T>
void CALTvxCompoundTool<T>::EnlargeTool(float a) {
  for (SStage& s : mStages) {
    s.mCornerRadius = CornerOrNone(s.mCornerRadius + a);
    if (s.IsTapered()) {
      s.mLowerDiameter = static_cast<float>(s.mLowerDiameter + 2.0 * a * CornerInset(s.mConeAngle));
      s.mUpperDiameter += 2 * a;
    } else {
      s.mLowerDiameter += 2 * a;
      s.mUpperDiameter = s.mLowerDiameter;
    }
    s.mLowerDiameter = std::max(0.0f, s.mLowerDiameter);
    s.mUpperDiameter = std::max(0.0f, s.mUpperDiameter);
  }
  Tabulate();
}

template <class T>
void CALTvxCompoundTool<T>::EnlargeToolFlat(float f) {
  for (SStage& s : mStages) {
    const float before = s.mCornerRadius;
    s.mCornerRadius = CornerOrNone(std::max(0.0f, s.mCornerRadius - f));
    // A tapered flank keeps its place when the corner shrinks by d and the bottom widens by d.
    const double d = static_cast<double>(before) - s.mCornerRadius;
    if (s.IsTapered())
      s.mLowerDiameter = static_cast<float>(s.mLowerDiameter + 2.0 * d * (1.0 - CornerInset(s.mConeAngle)));
  }
  Tabulate();
}

template <class T>
void CALTvxCompoundTool<T>::SetUnitSize(float cellSize, float heightUnit) {
  mCellSize = cellSize;
  mHeightUnit = heightUnit;
  Tabulate();
}

template <class T>
void CALTvxCompoundTool<T>::Tabulate() {
  if (!(mCellSize > 0) || !(mHeightUnit > 0)) {
    mTable.Clear();
    return;
  }
  std::vector<std::unique_ptr<CALCutterTable::IProfile>> pieces;
  for (const SStage& s : mStages) {
    const double h0 = s.mBeginHeight;
    const double d = std::max(0.0f, s.mLowerDiameter);
    const double r = std::max(0.0f, s.mCornerRadius);
    if (!s.IsTapered()) {
      const double radius = 0.5 * d;
      if (radius <= 0) continue;
      const double corner = std::min(r, radius);
      pieces.push_back(std::make_unique<CALStageProfile>(h0, radius - corner, corner, radius, 0.0, radius));
      continue;
    }
    const double beta = HalfAngle(s.mConeAngle);
    const double e = std::max(0.0, 0.5 * d - r * CornerInset(s.mConeAngle));
    const double rhoTangent = e + r * std::cos(beta);
    const double slope = 1.0 / std::tan(beta);
    const double reach = std::max(rhoTangent, 0.5 * std::max(0.0f, s.mUpperDiameter));
    const double lift = std::max(0.0f, s.mConicBeginHeight);
    if (lift == 0) {
      pieces.push_back(std::make_unique<CALStageProfile>(h0, e, r, rhoTangent, slope, reach));
    } else {
      // A lifted flank makes a step: the corner and the flank are two convex pieces.
      pieces.push_back(std::make_unique<CALStageProfile>(h0, e, r, rhoTangent, 0.0, rhoTangent));
      if (reach > rhoTangent) {
        const double flankZ = h0 + r * (1.0 - std::sin(beta)) + lift;
        pieces.push_back(std::make_unique<CALStageProfile>(flankZ, rhoTangent, 0.0, rhoTangent, slope, reach));
      }
    }
  }
  const int shift = std::is_same_v<T, int> ? CALCutterTable::kIntShift : CALCutterTable::kFloatShift;
  mTable.Build(pieces, mCellSize, mHeightUnit, shift);
}

template class CALTvxCompoundTool<int>;
template class CALTvxCompoundTool<float>;

CALTvxFlatTool<int>::CALTvxFlatTool(float diameter, float cellSize)
    : mDiameter(diameter), mCellSize(cellSize), mWindow(0), mSqRadius(-1) {
  if (!(cellSize > 0) || !(diameter >= 0)) return;
  mWindow = static_cast<int>(diameter / (2 * cellSize)) + 1;
  const double q = static_cast<double>(diameter) / cellSize / 2;
  mSqRadius = q * q;
  std::vector<std::unique_ptr<CALCutterTable::IProfile>> pieces;
  const double radius = 0.5 * static_cast<double>(diameter);
  pieces.push_back(std::make_unique<CALStageProfile>(0.0, radius, 0.0, radius, 0.0, radius));
  mTable.Build(pieces, cellSize, 1.0, CALCutterTable::kIntShift);
}

void CALTvxHolder<int>::SetHolderProfile(const CALVector<CALVec2d<float>>& profile, float offset) {
  mProfile.assign(profile.begin(), profile.end());
  mOffset = offset;
  Tabulate();
}

void CALTvxHolder<int>::SetUnitSize(float cellSize, float heightUnit, float lengthBound) {
  mCellSize = cellSize;
  mHeightUnit = heightUnit;
  mLengthBound = lengthBound;
  Tabulate();
}

// The lower surface of the holder is the polyline of (radius, height) where the profile first
// reaches each radius; it is cut into convex chains, each grown by the offset into one piece.
void CALTvxHolder<int>::Tabulate() {
  mTable.Clear();
  if (mProfile.empty() || !(mCellSize > 0) || !(mHeightUnit > 0)) return;
  using Point = std::pair<double, double>;  // (rho, z)
  std::vector<Point> lower;
  double z = mProfile[0].x;
  double widest = std::max(0.0, 0.5 * mProfile[0].y);
  lower.push_back({0.0, z});
  if (widest > 0) lower.push_back({widest, z});
  for (size_t k = 0; k + 1 < mProfile.size(); ++k) {
    const double h0 = mProfile[k].x, r0 = std::max(0.0, 0.5 * mProfile[k].y);
    const double h1 = mProfile[k + 1].x, r1 = std::max(0.0, 0.5 * mProfile[k + 1].y);
    if (r1 <= widest) continue;
    const double from = r0 >= widest ? h0 : h0 + (widest - r0) / (r1 - r0) * (h1 - h0);
    if (from > lower.back().second) lower.push_back({widest, from});
    lower.push_back({r1, std::max(h1, lower.back().second)});
    widest = r1;
  }
  const auto slope = [](const Point& a, const Point& b) {
    const double dr = b.first - a.first;
    return dr > 0 ? (b.second - a.second) / dr : HUGE_VAL;
  };
  std::vector<std::unique_ptr<CALCutterTable::IProfile>> pieces;
  std::vector<Point> chain = {lower[0]};
  double last = -HUGE_VAL;
  for (size_t k = 1; k < lower.size(); ++k) {
    const double s = slope(lower[k - 1], lower[k]);
    if (s < last) {
      pieces.push_back(std::make_unique<CALChainProfile>(chain, mOffset));
      chain = {lower[k - 1]};
    }
    chain.push_back(lower[k]);
    last = s;
  }
  pieces.push_back(std::make_unique<CALChainProfile>(chain, mOffset));
  mTable.Build(pieces, mCellSize, mHeightUnit, CALCutterTable::kIntShift, mLengthBound);
}
