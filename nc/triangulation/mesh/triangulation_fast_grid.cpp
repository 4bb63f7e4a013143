#include "nc/triangulation/mesh/triangulation_fast_grid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxCells = 1000000.0;

// Rounded down and held inside what an int can take, so that far-off boxes only clamp.
double FloorClamped(double v) {
  if (!(v > -1e9)) return -1e9;
  if (!(v < 1e9)) return 1e9;
  return std::floor(v);
}

// The x/y box of a triangle's corners.
CALBox2d<double> TriangleBox(const CALTriangle& t) {
  CALBox2d<double> box(t.Pos(0).XY(), t.Pos(0).XY());
  box.Extend(t.Pos(1).XY());
  box.Extend(t.Pos(2).XY());
  return box;
}

}  // namespace

void CALTriangulationFastGrid::Init(const CALBox2d<double>& box, double cellSize) {
  Free();
  const CALBox2d<double> grown(box.mMin.x - cellSize, box.mMin.y - cellSize, box.mMax.x + cellSize,
                               box.mMax.y + cellSize);
  mGridBase.mBox = grown;
  mGridBase.SetCellSize(cellSize);
  double nx = FloorClamped(grown.Width() * mGridBase.mInvCellSize) + 1;
  double ny = FloorClamped(grown.Height() * mGridBase.mInvCellSize) + 1;
  if (nx * ny > kMaxCells) {
    const double k = std::trunc(nx * std::sqrt(kMaxCells / (nx * ny)));
    mGridBase.SetCellSize(grown.Width() / std::max(1.0, k));
    nx = FloorClamped(grown.Width() * mGridBase.mInvCellSize) + 1;
    ny = FloorClamped(grown.Height() * mGridBase.mInvCellSize) + 1;
  }
  // A box far taller than wide (or one that is not finite) would still ask for too many cells:
  // the cells are then sized from the longer side.
  if (!(nx >= 1 && ny >= 1 && nx * ny <= 4 * kMaxCells)) {
    const double side = std::max(grown.Width(), grown.Height());
    if (std::isfinite(side) && side > 0) {
      mGridBase.SetCellSize(side / 1000.0);
      nx = FloorClamped(grown.Width() * mGridBase.mInvCellSize) + 1;
      ny = FloorClamped(grown.Height() * mGridBase.mInvCellSize) + 1;
    }
    if (!(nx >= 1 && ny >= 1 && nx * ny <= 4 * kMaxCells)) nx = ny = 0;
  }
  mGridBase.mNx = static_cast<int>(nx);
  mGridBase.mNy = static_cast<int>(ny);
  mCellContainer.SetSize(mGridBase.mNx, mGridBase.mNy);
  mRaster = std::make_unique<CALRasterTriangle2Cells>(mGridBase);
  mCurrentStamp = 0;
}

void CALTriangulationFastGrid::Free() { mCellContainer.Free(); }

void CALTriangulationFastGrid::AddTriangle(CALTriangle* t) {
  t->mStamp = 0;
  if (!mRaster || !Filled()) return;
  CGridInserter inserter(*this, t);
  mRaster->Raster(t->Pos(0).XY(), t->Pos(1).XY(), t->Pos(2).XY(), inserter);
}

void CALTriangulationFastGrid::CollectCell(int i, int j) {
  for (auto c = mCellContainer.Begin(i, j), e = mCellContainer.End(i, j); c != e; ++c) {
    CALTriangle* r = *c;
    if (r->mStamp == mCurrentStamp) continue;
    r->mStamp = mCurrentStamp;
    mResult.PushBack(r);
  }
}

void CALTriangulationFastGrid::CollectCellInBox(int i, int j, const CALTriangle* excluded, const CALBox2d<double>& box) {
  for (auto c = mCellContainer.Begin(i, j), e = mCellContainer.End(i, j); c != e; ++c) {
    CALTriangle* r = *c;
    if (r->mStamp == mCurrentStamp) continue;
    r->mStamp = mCurrentStamp;
    if (excluded && (r == excluded || r->mNeighbour[0] == excluded || r->mNeighbour[1] == excluded ||
                     r->mNeighbour[2] == excluded))
      continue;
    const CALBox2d<double> rb = TriangleBox(*r);
    if (box.mMin.x <= rb.mMax.x && box.mMin.y <= rb.mMax.y && box.mMax.x >= rb.mMin.x && box.mMax.y >= rb.mMin.y)
      mResult.PushBack(r);
  }
}

const CALTriangulationFastGrid::CResult& CALTriangulationFastGrid::GetTrianglesInBox(const CALBox2d<double>& box) {
  StartQuery();
  if (!Filled()) return mResult;
  const CALGridBase<double>& g = mGridBase;
  const double inv = g.mInvCellSize;
  const int i0 = static_cast<int>(std::max(0.0, FloorClamped((box.mMin.x - g.mBox.mMin.x) * inv)));
  const int i1 = static_cast<int>(std::min<double>(g.mNx - 1, FloorClamped((box.mMax.x - g.mBox.mMin.x) * inv)));
  const int j0 = static_cast<int>(std::max(0.0, FloorClamped((box.mMin.y - g.mBox.mMin.y) * inv)));
  const int j1 = static_cast<int>(std::min<double>(g.mNy - 1, FloorClamped((box.mMax.y - g.mBox.mMin.y) * inv)));
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j) CollectCellInBox(i, j, nullptr, box);
  return mResult;
}

const CALTriangulationFastGrid::CResult& CALTriangulationFastGrid::GetTrianglesAroundTriangle(
    const CALTriangle* t, const CALBox2d<double>& box) {
  StartQuery();
  if (!mRaster || !Filled()) return mResult;
  CGridChecker checker(*this, t, box);
  mRaster->Raster(t->Pos(0).XY(), t->Pos(1).XY(), t->Pos(2).XY(), checker);
  return mResult;
}

const CALTriangulationFastGrid::CResult& CALTriangulationFastGrid::GetTrianglesNearContours(
    const CALVector<CALPolygonInterface*>& contours, double distance) {
  if (!mRaster || !Filled()) {
    StartQuery();
    return mResult;
  }
  mMask.SetSize(mGridBase.mNx, mGridBase.mNy, false);
  CMaskInserter inserter(*this);
  for (const CALPolygonInterface* contour : contours) {
    const int n = contour->NumOfVertices();
    const auto edge = [&](int a, int b) {
      const CALVec2d<double> p(contour->GetX(a), contour->GetY(a));
      const CALVec2d<double> q(contour->GetX(b), contour->GetY(b));
      mRaster->Raster(p, q, p, inserter);
    };
    if (n > 0 && contour->Closed()) edge(n - 1, 0);
    for (int k = 0; k + 1 < n; ++k) edge(k, k + 1);
  }
  mMask.Expand(static_cast<int>(std::min(1e6, FloorClamped(distance / mGridBase.mCellSize))) + 1);
  return GetMaskedTriangles();
}

const CALTriangulationFastGrid::CResult& CALTriangulationFastGrid::GetMaskedTriangles() {
  StartQuery();
  if (!Filled() || mMask.Rows() != mGridBase.mNx || mMask.Columns() != mGridBase.mNy) return mResult;
  for (int i = 0; i < mMask.Rows(); ++i)
    for (int j = 0; j < mMask.Columns(); ++j)
      if (mMask.Get(i, j)) CollectCell(i, j);
  return mResult;
}
