// The polygon tilting: construction, gouge tests, points and their lean directions.

#include "nc/projection/tilt/tilt_polygon.h"

#include <algorithm>
#include <cmath>

using namespace NALTilt;

CALTiltPolygon::CALTiltPolygon(const CALTiltOnePoint& finePoint, const CALTiltOnePoint& coarsePoint,
                               const CALGrid<float>& realGougeGrid, const CALGrid<float>& gougeGrid,
                               const CTiltParameters& params)
    : mFinePoint(&finePoint),
      mCoarsePoint(&coarsePoint),
      mRealGougeGrid(&realGougeGrid),
      mGougeGrid(&gougeGrid),
      mParams(params),
      mDefaultAngles(1000),
      mTiltEverywhere(!params.mTiltBackIfNoNeed) {
  if (mParams.mNoGougeCheck) return;
  // The candidate default angles: the preferred angle first (half the maximum when there is none
  // in 0 .. maximum), then downward and upward in steps of a 2000th of the maximum.
  const float h = finePoint.GetMaxAngle() / 2.0f;
  mHalfMaxAngle = h;
  CALTiltAngleRange range;
  range.Set(h, h);
  if (mParams.mPreferredAngle > 0.0f) range.SetDirection(mParams.mPreferredAngle);
  CALVector<CALVec2d<float>> directions;
  range.EnumerateDirections(h * 0.001f, false, directions, mDefaultAngles);
}

CALTiltPolygon::~CALTiltPolygon() = default;

bool CALTiltPolygon::GougeOnGrid(const CALGrid<float>& grid, const CALVec3d<float>& point) const {
  const float cell = grid.CellSize();
  const CALVec2d<int> origin = grid.Origin();
  const int row = static_cast<int>(std::floor(point.x / cell - static_cast<float>(origin.x) + 0.5f));
  const int column = static_cast<int>(std::floor(point.y / cell - static_cast<float>(origin.y) + 0.5f));
  const int rows = grid.Rows(), cols = grid.Columns();
  if (row < 0 || column < 0 || row >= rows || column >= cols) return true;
  const int r = mParams.mMode == 1 ? 0 : 1;
  for (int i = std::max(row - r, 0); i <= std::min(row + r, rows - 1); ++i)
    for (int j = std::max(column - r, 0); j <= std::min(column + r, cols - 1); ++j)
      if (grid(i, j) + 0.1f > point.z) return true;
  return false;
}

bool CALTiltPolygon::IsGouge(const CALVec3d<float>& point) const { return GougeOnGrid(*mGougeGrid, point); }

bool CALTiltPolygon::IsRealGouge(const CALVec3d<float>& point) const { return GougeOnGrid(*mRealGougeGrid, point); }

bool CALTiltPolygon::StartPoint(const CALVec3d<float>& point) const {
  bool gouge = IsGouge(point);
  if (!gouge && mTiltEverywhere) {
    CALTiltAngleRange scratch;
    gouge = mFinePoint->GetTiltDirection(point, true, scratch);
  }
  return !gouge;
}

void CALTiltPolygon::AddPoint(const CALVec3d<float>& position, bool added, int vertex, bool obstacleCheck) {
  CTiltPointInfo p(position, added, vertex, obstacleCheck);
  if (mParams.mMode == 1) {
    p.mRange.Set(mParams.mConstDirection, 0.05f);
    p.mDirAngle = p.mRange.CurrentAngle();
    p.mDirX = std::cos(mParams.mConstDirection);
    p.mDirY = std::sin(mParams.mConstDirection);
    p.mTilt = true;
    p.mNoGouge = !IsGouge(position);
  } else if (mTiltEverywhere) {
    p.mTilt = mFinePoint->GetTiltDirection(position, true, p.mRange);
    if (p.mTilt) {
      p.mNoGouge = !IsGouge(position);
      if (p.mNoGouge) p.mRange.mHalfWidth = std::max(p.mRange.mHalfWidth, kHalfPi);
      p.mRealGouge = IsRealGouge(position);
    }
  } else if (IsGouge(position)) {
    if (mFinePoint->GetTiltDirection(position, false, p.mRange)) {
      p.mTilt = true;
      p.mRealGouge = IsRealGouge(position);
    }
  }
  mPoints.PushBack(p);
}

void CALTiltPolygon::CalcTiltDirections(const CALPolygon<3, float>& polygon, const CALVector<float>& values) {
  const int n = polygon.NumOfVertices();
  for (int i = 0; i < n; ++i) {
    if (mProgress) {
      if (i + 1 < n)
        mProgress->Step(static_cast<unsigned>(i + 1));
      else
        mProgress->Finish();
    }
    const float value = i < values.Count() ? values[i] : 0.0f;
    const bool obstacleCheck = value == 0.0f || value == -1.0f;
    const CALVec3d<float>& v = polygon[i];
    if (i > 0) {
      // Segments longer than one unit get equally spaced points between their ends.
      const CALVec3d<float>& u = polygon[i - 1];
      const CALVec3d<float> delta = v - u;
      if (delta.SqLength() > 1.0f) {
        const float length = static_cast<float>(delta.Length());
        const int parts = static_cast<int>(length) + 1;
        CALVec3d<float> unit = delta;
        unit.Normalize();
        const float spacing = length / static_cast<float>(parts);
        for (int k = 1; k < parts; ++k) AddPoint(u + unit * (static_cast<float>(k) * spacing), true, i, obstacleCheck);
      }
    }
    AddPoint(v, false, i, obstacleCheck);
  }

  if (mTiltEverywhere && mParams.mMode != 1) {
    // A polygon that nowhere needs tilting stays vertical.
    bool anyGouging = false;
    for (const CTiltPointInfo& p : mPoints)
      if (p.mTilt && !p.mNoGouge) anyGouging = true;
    if (!anyGouging) {
      for (CTiltPointInfo& p : mPoints) {
        p.mNoGouge = p.mTilt = false;
        p.mAngle = p.mMinAngle = p.mMaxAngle = 0.0f;
      }
    }
  }
}

float CALTiltPolygon::SmoothTiltDirectionsIteration() {
  const int count = mPoints.Count();
  float largest = 0.0f;
  std::vector<char> treated(static_cast<size_t>(std::max(count, 0)), 0);
  for (int k = 1; k + 1 < count; ++k) {
    CTiltPointInfo& p = mPoints[k];
    const CTiltPointInfo& prev = mPoints[k - 1];
    const CTiltPointInfo& next = mPoints[k + 1];
    if (!p.mTilt || (!prev.mTilt && !next.mTilt)) continue;
    const CTiltPointInfo& a = prev.mTilt ? prev : p;
    const CTiltPointInfo& b = next.mTilt ? next : p;
    const float da = static_cast<float>((a.mPoint - p.mPoint).Length());
    const float db = static_cast<float>((b.mPoint - p.mPoint).Length());
    if (da <= 1e-5f && db <= 1e-5f) continue;
    // The neighbours' mean, the nearer one weighing more, then a fifth of the way towards it.
    CALTiltAngleRange neighbours = p.mRange;
    neighbours.SetNextAsWeightedMean(a.mRange, b.mRange, db, da);
    neighbours.mOffset = neighbours.mNextOffset;
    largest = std::max(largest, p.mRange.SetNextAsWeightedMean(p.mRange, neighbours, 4.0f, 1.0f));
    treated[static_cast<size_t>(k)] = 1;
  }
  for (int k = 0; k < count; ++k)
    if (treated[static_cast<size_t>(k)]) mPoints[k].mRange.mOffset = mPoints[k].mRange.mNextOffset;
  return largest;
}

void CALTiltPolygon::SmoothTiltDirections() {
  for (int i = 0; i < 50; ++i)
    if (SmoothTiltDirectionsIteration() < 1e-4f) break;
}
