#include "nc/triangulation/mesh/vert_manager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFirstCell = 0.01;
constexpr double kMaxCells = 4000000.0;
// Above this many cells the sizing from the x extent alone is not used (boxes far taller than
// wide, or sizes beyond any part); the cells are then sized from the longer side.
constexpr double kCellLimit = 4.0 * kMaxCells;
constexpr int kGarbageStep = 1000000;

// Truncation toward zero, minus 1 for a negative value.
double FloorValue(double v) {
  const double t = std::trunc(v);
  return v < 0 ? t - 1 : t;
}

}  // namespace

CALVertManager::CALVertManager() = default;

CALVertManager::~CALVertManager() { mHeap.FreeAll(); }

void CALVertManager::SetBoxParam(const CALBox2d<double>& box, double tolerance) {
  mTolerance = tolerance;
  mSortMode = eSortInBox;
  CALBox2d<double> g(box.mMin.x - kFirstCell, box.mMin.y - kFirstCell, box.mMax.x + kFirstCell,
                     box.mMax.y + kFirstCell);
  const double w = g.Width();
  const double h = g.Height();
  double cell = kFirstCell;
  double inv = 100.0;
  double nx = 1;
  double ny = 1;
  const bool usable = std::isfinite(w) && std::isfinite(h) && std::isfinite(g.mMin.x) && std::isfinite(g.mMin.y) &&
                      w >= 0 && h >= 0;
  if (usable) {
    nx = FloorValue(w * inv) + 1;
    ny = FloorValue(h * inv) + 1;
    if (nx * ny > kMaxCells) {
      const double k = std::trunc(std::sqrt(kMaxCells / (nx * ny)) * nx);
      if (k >= 1) {
        cell = w / k;
        inv = 1.0 / cell;
        nx = FloorValue(w * inv) + 1;
        ny = FloorValue(h * inv) + 1;
      }
      if (!(k >= 1) || !(nx * ny <= kCellLimit)) {
        cell = std::max(w, h) / 2000.0;
        inv = 1.0 / cell;
        nx = FloorValue(w * inv) + 1;
        ny = FloorValue(h * inv) + 1;
      }
    }
  } else {
    // A box that is not finite holds no point: every vertex stays outside the cells.
    g = CALBox2d<double>(1, 1, 0, 0);
  }
  mGrid.mBox = g;
  mGrid.mCellSize = cell;
  mGrid.mInvCellSize = inv;
  mGrid.mNx = static_cast<int>(nx);
  mGrid.mNy = static_cast<int>(ny);
  mCells.Clear();
  mCells.Resize(mGrid.mNx * mGrid.mNy, nullptr);
}

void CALVertManager::SetSortBox(const CALBox2d<double>& box, double tolerance) {
  SetBoxParam(box, tolerance);
  mHeap.ForEach([this](CVertex& v) {
    v.mNext = nullptr;
    if (v.mUseCount == 0) {
      DeleteVertex(&v);
    } else if (InGridBox(v.mPos)) {
      InsertVertex(&v, CellIndexX(v.mPos.x) * mGrid.mNy + CellIndexY(v.mPos.y));
    }
  });
}

int CALVertManager::CellIndexX(double x) const {
  const double v = (x - mGrid.mBox.mMin.x) * mGrid.mInvCellSize;
  if (!(v >= 0)) return 0;
  if (v >= mGrid.mNx - 1) return mGrid.mNx - 1;
  return static_cast<int>(v);
}

int CALVertManager::CellIndexY(double y) const {
  const double v = (y - mGrid.mBox.mMin.y) * mGrid.mInvCellSize;
  if (!(v >= 0)) return 0;
  if (v >= mGrid.mNy - 1) return mGrid.mNy - 1;
  return static_cast<int>(v);
}

CALVertManager::CVertex* CALVertManager::Find(const CALVec3d<double>& p, bool withType, char type, int& cell) const {
  const int ix = CellIndexX(p.x);
  const int iy = CellIndexY(p.y);
  cell = ix * mGrid.mNy + iy;
  const double tol = mTolerance;
  const CALBox2d<double>& b = mGrid.mBox;
  const double size = mGrid.mCellSize;
  int x0 = ix;
  int x1 = ix;
  int y0 = iy;
  int y1 = iy;
  if (ix > 0 && b.mMin.x + ix * size >= p.x - tol) x0 = ix - 1;
  if (ix < mGrid.mNx - 1 && b.mMin.x + (ix + 1) * size <= p.x + tol) x1 = ix + 1;
  if (iy > 0 && b.mMin.y + iy * size >= p.y - tol) y0 = iy - 1;
  if (iy < mGrid.mNy - 1 && b.mMin.y + (iy + 1) * size <= p.y + tol) y1 = iy + 1;
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) {
      for (CVertex* v = mCells[x * mGrid.mNy + y]; v; v = v->mNext) {
        if (std::abs(p.z - v->mPos.z) < tol && std::abs(p.x - v->mPos.x) < tol && std::abs(p.y - v->mPos.y) < tol &&
            (!withType || v->mType == type))
          return v;
      }
    }
  }
  return nullptr;
}

CALVertManager::CVertex* CALVertManager::Add(const CALVec3d<double>& p, bool withType, char type) {
  const bool sorted = mSortMode != eNoSort && !mCells.IsEmpty() && (mSortMode == eSortAll || InGridBox(p));
  if (!sorted) {
    CVertex* v = NewVertex(p);
    v->mType = type;
    return v;
  }
  int cell = 0;
  if (CVertex* found = Find(p, withType, type, cell)) return found;
  CVertex* v = NewVertex(p);
  v->mType = type;
  InsertVertex(v, cell);
  return v;
}

CALVertManager::CVertex* CALVertManager::AddVertex(const CALVec3d<double>& p) {
  if (mNumVertices > mGarbageMark + kGarbageStep) {
    CollectGarbage(true);
    mGarbageMark = mNumVertices;
  }
  return Add(p, false, 0);
}

CALVertManager::CVertex* CALVertManager::AddVertexWithType(const CALVec3d<double>& p, char type) {
  return Add(p, true, type);
}

void CALVertManager::RemoveGarbage() { CollectGarbage(false); }

void CALVertManager::RemoveGarbageInCell(int cell) {
  CVertex** link = &mCells[cell];
  while (CVertex* v = *link) {
    if (v->mUseCount == 0) {
      *link = v->mNext;
      DeleteVertex(v);
    } else {
      link = &v->mNext;
    }
  }
}

void CALVertManager::CollectGarbage(bool onlyHadUse) {
  const auto garbage = [onlyHadUse](const CVertex& v) {
    return v.mUseCount == 0 && (!onlyHadUse || (v.mFlags & CVertex::kHadUse) != 0);
  };
  // Chains are kept whole whatever the mode, so that no cell ever points to a released vertex.
  CVertex** heads = mCells.Data();
  const int cells = mCells.Count();
  for (int c = 0; c < cells; ++c) {
    if (!heads[c]) continue;
    CVertex** link = &heads[c];
    while (CVertex* v = *link) {
      if (garbage(*v)) {
        *link = v->mNext;
        DeleteVertex(v);
      } else {
        link = &v->mNext;
      }
    }
  }
  mHeap.ForEach([&](CVertex& v) {
    if (garbage(v)) DeleteVertex(&v);
  });
}

void CALVertManager::TranslateAll(const CALVec3d<double>& v) {
  mSortMode = eNoSort;
  mHeap.ForEach([&v](CVertex& vertex) { vertex.mPos += v; });
}

void CALVertManager::Clear() {
  mSortMode = eNoSort;
  mCells.Clear();
  mHeap.Clear();
  mNumVertices = 0;
  mGarbageMark = 0;
}

void CALVertManager::Free() {
  mSortMode = eNoSort;
  mCells.ReleaseMemory();
  mHeap.FreeAll();
  mNumVertices = 0;
  mGarbageMark = 0;
}

CALVertManager::CVertex* CALVertManager::NewVertex(const CALVec3d<double>& p) {
  CVertex* v = mHeap.NewObject();
  v->mPos = p;
  ++mNumVertices;
  return v;
}

void CALVertManager::DeleteVertex(CVertex* vertex) {
  --mNumVertices;
  mHeap.FreeObject(vertex);
}
