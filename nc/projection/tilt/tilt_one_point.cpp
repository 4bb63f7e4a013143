#include "nc/projection/tilt/tilt_one_point.h"

#include <algorithm>
#include <cmath>

using namespace NALTilt;

namespace {

constexpr float kNoMaterial = 2147483648.0f;

// The nearest cell of a coordinate; floor keeps points left of or below the origin off the
// border cells.
int NearestCell(float coordinate, float cell, int origin) {
  return static_cast<int>(std::floor(coordinate / cell - static_cast<float>(origin) + 0.5f));
}

}  // namespace

CALTiltOnePoint::CALTiltOnePoint(const CALGrid<float>& cutterGrid, const CALGrid<float>& obstacleGrid,
                                 const CALMatrix<float>& cutterProfile, const CALMatrix<float>& holderProfile,
                                 const CALMatrix<float>& directionProfile,
                                 const CALMatrix<float>& strictDirectionProfile, float toolRadius, float heightSpan,
                                 float maxAngle)
    : mObstacleGrid(&obstacleGrid),
      mCutterGrid(&cutterGrid),
      mCutterProfile(&cutterProfile),
      mHolderProfile(&holderProfile),
      mDirectionProfile(&directionProfile),
      mStrictDirectionProfile(&strictDirectionProfile),
      mToolRadius(toolRadius),
      mMaxAngle(maxAngle),
      mHeightSpan(heightSpan) {
  const int rows = std::max(directionProfile.Rows(), strictDirectionProfile.Rows());
  const int cols = std::max(directionProfile.Columns(), strictDirectionProfile.Columns());
  mDirectionTable.SetSize(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const int degrees = static_cast<int>(
          std::atan2(static_cast<float>(j), static_cast<float>(i)) * 57.2957764f + 0.5f);
      mDirectionTable(i, j) = std::min(std::max(degrees, 0), kDirections - 1);
    }

  const float c = cutterGrid.CellSize();
  mInvCellSize = 1.0f / c;
  const float r = toolRadius;
  const float reach = std::tan(maxAngle) * (static_cast<float>(holderProfile.Rows()) * c) +
                      heightSpan / std::cos(maxAngle) + 2.0f * c + r;
  mHolderTester = std::make_unique<CALTiltCylindricTester>(obstacleGrid, c, holderProfile, r, maxAngle, reach,
                                                           heightSpan, c, 0.0f, true, 0);
  // The cutter counts up to the holder's bottom.
  const float holderBottom = holderProfile.Rows() > 0 && holderProfile.Columns() > 0 ? holderProfile(0, 0) : heightSpan;
  mCutterTester = std::make_unique<CALTiltCylindricTester>(cutterGrid, c, cutterProfile, r, maxAngle, holderBottom - r,
                                                           heightSpan, c, 0.0f, false, 2);
  mObstacleCutterTester = std::make_unique<CALTiltCylindricTester>(obstacleGrid, c, cutterProfile, r, maxAngle,
                                                                   holderBottom - r, heightSpan, c, 0.0f, false, 2);
}

CALTiltOnePoint::~CALTiltOnePoint() = default;

bool CALTiltOnePoint::GetTiltDirection(const CALVec3d<float>& point, bool strict, CALTiltAngleRange& range) const {
  const CALMatrix<float>& profile = strict ? *mStrictDirectionProfile : *mDirectionProfile;
  const CALGrid<float>& grid = *mObstacleGrid;
  const float cell = grid.CellSize();
  const CALVec2d<int> origin = grid.Origin();
  const int row = NearestCell(point.x, cell, origin.x);
  const int column = NearestCell(point.y, cell, origin.y);
  const int rows = grid.Rows(), cols = grid.Columns();
  const auto higher = [&](int i, int j, float top) {
    return i >= 0 && j >= 0 && i < rows && j < cols && grid(i, j) > top;
  };

  bool blocked[kDirections] = {};
  for (int i = 0; i < profile.Rows(); ++i) {
    for (int j = 0; j < profile.Columns(); ++j) {
      const float entry = profile(i, j);
      if (entry == kNoMaterial) continue;
      const float top = point.z + entry;
      const int a = mDirectionTable(i, j);
      if (!blocked[a] && higher(row + i, column + j, top)) blocked[a] = true;
      if (i > 0) {
        const int b = 180 - a;
        if (!blocked[b] && higher(row - i, column + j, top)) blocked[b] = true;
      }
      if (j > 0) {
        const int b = (360 - a) % kDirections;
        if (!blocked[b] && higher(row + i, column - j, top)) blocked[b] = true;
      }
      if (i > 0 || j > 0) {
        const int b = (180 + a) % kDirections;
        if (!blocked[b] && higher(row - i, column - j, top)) blocked[b] = true;
      }
    }
  }
  return SetDirectionByMap(blocked, range);
}

bool CALTiltOnePoint::SetDirectionByMap(const bool* blocked, CALTiltAngleRange& range) const {
  const int n = kDirections;
  int s = -1;
  for (int k = 0; k < n && s < 0; ++k)
    if (blocked[k]) s = k;
  if (s < 0) return false;

  // Once round the circle from the first blocked direction: free runs start after a blocked
  // direction and end at the next one; the first longest run wins.
  int best = 0, bestStart = 0, start = 0;
  for (int step = 1; step <= n; ++step) {
    const int k = (s + step) % n;
    const int before = (k + n - 1) % n;
    if (!blocked[k] && blocked[before]) {
      start = k;
    } else if (blocked[k] && !blocked[before]) {
      int length = k - start;
      if (k < start) length += n;
      if (length > best) {
        best = length;
        bestStart = start;
      }
    }
  }
  const int half = best / 2;
  range.Set(static_cast<float>(half + bestStart) * kTwoPi / static_cast<float>(n),
            static_cast<float>(half) * kTwoPi / static_cast<float>(n));
  return true;
}

bool CALTiltOnePoint::GetAngles(const CALVec3d<float>& point, const CALVec2d<float>& direction, bool onObstacles,
                                float& minAngle, float& maxAngle) const {
  CALTiltAngleHistogram histogram(mMaxAngle + kTwoDegrees, 500);
  if (mHolderTester->GetBlockedAngles(point, direction, histogram)) {
    const CALTiltCylindricTester& cutter = onObstacles ? *mObstacleCutterTester : *mCutterTester;
    cutter.GetBlockedAngles(point, direction, histogram);
  }
  float low = 0.0f, high = 0.0f;
  if (!histogram.LongestFreeRun(low, high)) {
    minAngle = low;
    maxAngle = high;
    return false;
  }
  minAngle = std::min(low, mMaxAngle);
  maxAngle = std::min(high, mMaxAngle);
  return maxAngle > minAngle + 0.00001f;
}

bool CALTiltOnePoint::GougeInPoint(int row, int column, float z) const {
  const CALGrid<float>& grid = *mObstacleGrid;
  return row >= 0 && column >= 0 && row < grid.Rows() && column < grid.Columns() && z < grid(row, column);
}
