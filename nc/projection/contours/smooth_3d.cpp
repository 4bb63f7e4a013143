#include "nc/projection/contours/smooth_3d.h"

#include <algorithm>

#include "nc/projection/contours/shorten_poly.h"
#include "suitelibs/geomprim/polygon.h"

namespace {

// No bound: the markers of an unconstrained height.
constexpr float kNoLowerBound = -1e18f;
constexpr float kNoUpperBound = 1e18f;

}  // namespace

CAL3dsSmooth::CAL3dsSmooth(const CALMatrix<float>& heights, float cellSize, const CALVec3d<float>& origin)
    : mHeights(&heights), mCellSize(cellSize), mOrigin(origin) {}

void CAL3dsSmooth::SmoothPolygon(bool closed, CALVector<CALVec3d<float>>& polygon) {
  mPath = &polygon;
  mClosed = closed;
  mWindow = 3 * mCellSize;
  ShortenXY();
  CalcMinMaxZ();
  for (int pass = 0; pass < 8; ++pass) {
    SmoothZ();
    ClipZ();
  }
  mWindow = 2 * mCellSize;
  SmoothZ();
  ClipZ();
  mWindow = mCellSize;
  SmoothZ();
  ClipZ();
  SmoothZ();
}

void CAL3dsSmooth::ShortenXY() {
  CALVector<CALVec3d<float>>& path = *mPath;
  CALPolygon<2, float> xy(path.Count());
  for (const CALVec3d<float>& p : path) xy.AddPoint(p.XY());
  xy.FinishInput(mClosed);
  CALShortenPoly<2, float> shortener(false);
  shortener.mMaxIterations = 50;
  shortener.mStopFactor = 0.001f;
  CALPolygon<2, float> straight;
  if (!shortener.ShortenPolygon(xy, mCellSize, straight)) return;
  for (int i = 0; i < path.Count(); ++i) {
    path[i].x = straight[i].x;
    path[i].y = straight[i].y;
  }
}

void CAL3dsSmooth::CalcMinMaxZ() {
  const CALVector<CALVec3d<float>>& path = *mPath;
  const int n = path.Count();
  mLowZ.Resize(n);
  mHighZ.Resize(n);
  const int rows = mHeights->Rows();
  const int columns = mHeights->Columns();
  for (int i = 0; i < n; ++i) {
    const int row = static_cast<int>((path[i].x - mOrigin.x) / mCellSize);
    const int column = static_cast<int>((path[i].y - mOrigin.y) / mCellSize);
    float low = kNoLowerBound;
    float high = kNoUpperBound;
    if (row >= 1 && column >= 1 && row < rows - 2 && column < columns - 2) {
      low = high = (*mHeights)(row - 1, column - 1);
      for (int r = row - 1; r <= row + 2; ++r) {
        for (int c = column - 1; c <= column + 2; ++c) {
          low = std::min(low, (*mHeights)(r, c));
          high = std::max(high, (*mHeights)(r, c));
        }
      }
    }
    mLowZ[i] = low;
    mHighZ[i] = high;
  }
}

void CAL3dsSmooth::SmoothZ() {
  CALVector<CALVec3d<float>>& path = *mPath;
  const int n = path.Count();
  if (n == 0) return;
  mArcLength.Resize(n);
  mArcLength[0] = 0;
  for (int i = 1; i < n; ++i) mArcLength[i] = mArcLength[i - 1] + (path[i] - path[i - 1]).Length();
  mNewZ.Resize(n);
  for (int i = 0; i < n; ++i) mNewZ[i] = SmoothOneZValue(i);
  for (int i = 0; i < n; ++i) path[i].z = mNewZ[i];
}

float CAL3dsSmooth::SmoothOneZValue(int vertex) const {
  const int last = mPath->Count() - 1;
  float h = mWindow;
  // The window stays on an open path, and goes at most twice round a closed one.
  if (!mClosed) h = std::min({h, mArcLength[vertex], mArcLength[last] - mArcLength[vertex]});
  h = std::min(h, 2 * mArcLength[last]);
  h *= 0.999f;
  if (h < 1e-4f) return (*mPath)[vertex].z;
  return static_cast<float>((IntegrateZValue(vertex, 1, h) + IntegrateZValue(vertex, -1, h)) / (2.0 * h));
}

double CAL3dsSmooth::IntegrateZValue(int start, int direction, double length) const {
  const CALVector<CALVec3d<float>>& path = *mPath;
  const int n = path.Count();
  double sum = 0;
  double left = length;
  int at = start;
  // A window never goes more than twice round; the step limit only guards rounding.
  for (int steps = 0; left > 0 && steps < 4 * n + 4; ++steps) {
    int next = at + direction;
    double step;
    if (next == n || next < 0) {
      if (!mClosed) break;
      next = next == n ? 0 : n - 1;
      step = (path[n - 1] - path[0]).Length();
    } else {
      step = std::abs(double(mArcLength[next]) - mArcLength[at]);
    }
    const double zFrom = path[at].z;
    const double zTo = path[next].z;
    if (step >= left) {
      // The exact integral of the linear height over the covered part p of the step.
      const double p = left;
      sum += zFrom * (p - p * p / (2 * step)) + zTo * p * p / (2 * step);
      break;
    }
    sum += (zFrom + zTo) * step / 2;
    left -= step;
    at = next;
  }
  return sum;
}

void CAL3dsSmooth::ClipZ() {
  CALVector<CALVec3d<float>>& path = *mPath;
  for (int i = 0; i < path.Count(); ++i) {
    const float relative = path[i].z - mOrigin.z;
    if (relative < mLowZ[i]) {
      path[i].z = mLowZ[i] + mOrigin.z;
    } else if (relative > mHighZ[i]) {
      path[i].z = mHighZ[i] + mOrigin.z;
    }
  }
}
