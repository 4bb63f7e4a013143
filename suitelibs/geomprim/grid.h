#pragma once
// Grids with geometry.
//
// CALGridBase<T>: a plain cell lattice over a box: cell (i, j) covers x from min x + i * cell to
// min x + (i + 1) * cell, and y likewise with j; nx cells along x, ny along y. A new one has an
// all-zero box, cell size and inverse 1, no cells.
//
// CALGrid<T>: a matrix with rows along x and columns along y, an integer origin in cells, a cell
// size and a height unit. Cell (i, j) stands for the point ((ox + i) * cell, (oy + j) * cell).
// Copying copies values and geometry; AdoptGeometry takes another's size and geometry only.
//
// CALGridDummy: the geometry of a grid without cells (rows and columns -1, cell size and height
// unit -1, origin (0, 0) until set).

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/vec.h"

template <class T>
struct CALGridBase {
  CALBox2d<T> mBox;
  T mCellSize = 1;
  T mInvCellSize = 1;
  int mNx = 0;
  int mNy = 0;

  // Lays the lattice: box, cell size (and its inverse) and the cell counts.
  void SetGrid(const CALBox2d<T>& box, T cellSize, int nx, int ny) {
    mBox = box;
    SetCellSize(cellSize);
    mNx = nx;
    mNy = ny;
  }
  void SetCellSize(T cellSize) {
    mCellSize = cellSize;
    mInvCellSize = T(1) / cellSize;
  }
  // Cell index of a coordinate, rounded down; may lie outside 0 .. n - 1.
  int CellX(T x) const { return static_cast<int>(std::floor((x - mBox.mMin.x) * mInvCellSize)); }
  int CellY(T y) const { return static_cast<int>(std::floor((y - mBox.mMin.y) * mInvCellSize)); }
  CALVec2d<int> Cell(const CALVec2d<T>& p) const { return {CellX(p.x), CellY(p.y)}; }
  // The lower-left corner of cell (i, j).
  CALVec2d<T> CellCorner(int i, int j) const { return {mBox.mMin.x + i * mCellSize, mBox.mMin.y + j * mCellSize}; }
  bool IsInside(int i, int j) const { return i >= 0 && j >= 0 && i < mNx && j < mNy; }
};

template <class T>
class CALGrid : public CALMatrix<T> {
 public:
  CALGrid() = default;
  CALGrid(int rows, int columns, const CALVec2d<int>& origin = {0, 0}, float cellSize = 0.0f, float zUnit = 0.0f)
      : CALMatrix<T>(rows, columns), mOrigin(origin), mCellSize(cellSize), mZUnit(zUnit) {}
  CALGrid(const CALGrid& other) : CALMatrix<T>(other), mOrigin(other.mOrigin), mCellSize(other.mCellSize), mZUnit(other.mZUnit) {}
  CALGrid(CALGrid&& other) noexcept : CALMatrix<T>() { Swap(other); }
  CALGrid& operator=(const CALGrid& other) {
    if (this != &other) {
      CALMatrix<T>::Copy(other);
      CopyGeometry(other);
    }
    return *this;
  }
  CALGrid& operator=(CALGrid&& other) noexcept {
    if (this != &other) {
      CALGrid discard;
      discard.Swap(other);
      Swap(discard);
    }
    return *this;
  }

  // Exchanges values and geometry.
  void Swap(CALGrid& other) noexcept {
    CALMatrix<T>::SwapStorage(other);
    std::swap(mOrigin, other.mOrigin);
    std::swap(mCellSize, other.mCellSize);
    std::swap(mZUnit, other.mZUnit);
  }
  // Origin, cell size and height unit of another grid (the size stays).
  void CopyGeometry(const CALMatBase& other) {
    mOrigin = other.Origin();
    mCellSize = other.CellSize();
    mZUnit = other.ZUnit();
  }
  // This grid becomes the part of source inside the inclusive cell box (clipped to the source):
  // its values, with the origin moved to the box's first cell and the source's cell size and
  // height unit. An empty part leaves a 0 x 0 grid.
  void SubGrid(const CALGrid& source, const CALBox2d<int>& cells) {
    assert(&source != this);
    const CALBox2d<int> part = cells.Intersection({0, 0, source.Rows() - 1, source.Columns() - 1});
    CopyGeometry(source);
    if (part.IsEmpty()) {
      this->Free();
      return;
    }
    this->SetSize(part.mMax.x - part.mMin.x + 1, part.mMax.y - part.mMin.y + 1);
    for (int i = 0; i < this->Rows(); ++i)
      std::copy_n(source.Row(part.mMin.x + i) + part.mMin.y, this->Columns(), this->Row(i));
    mOrigin = source.mOrigin + part.mMin;
  }

  // The plane coordinates of row i and column j.
  float CellX(int i) const { return static_cast<float>(mOrigin.x + i) * mCellSize; }
  float CellY(int j) const { return static_cast<float>(mOrigin.y + j) * mCellSize; }
  CALVec2d<float> CellPoint(int i, int j) const { return {CellX(i), CellY(j)}; }

  void SetOrigin(const CALVec2d<int>& origin) override { mOrigin = origin; }
  CALVec2d<int> Origin() const override { return mOrigin; }
  void SetCellSize(float size) override { mCellSize = size; }
  float CellSize() const override { return mCellSize; }
  void SetZUnit(float unit) override { mZUnit = unit; }
  float ZUnit() const override { return mZUnit; }
  // Rows, columns, cell size, origin and height unit all equal.
  bool SameGeometry(const CALMatBase& other) const override {
    return CALMatBase::SameGeometry(other) && mCellSize == other.CellSize() && mOrigin == other.Origin() &&
           mZUnit == other.ZUnit();
  }
  // Resizes as the other, then takes its cell size, height unit and origin.
  void AdoptGeometry(const CALMatBase& other) override {
    this->SetSize(other.Rows(), other.Columns());
    CopyGeometry(other);
  }

 private:
  CALVec2d<int> mOrigin;
  float mCellSize = 0.0f;
  float mZUnit = 0.0f;
};

class CALGridDummy : public CALMatBase {
 public:
  CALGridDummy() {
    mRows = -1;
    mColumns = -1;
  }
  CALGridDummy(int rows, int columns, const CALVec2d<int>& origin, float cellSize, float zUnit)
      : mOrigin(origin), mCellSize(cellSize), mZUnit(zUnit) {
    mRows = rows;
    mColumns = columns;
  }

  void SetSize(int rows, int columns) {
    mRows = rows;
    mColumns = columns;
  }
  void SetOrigin(const CALVec2d<int>& origin) override { mOrigin = origin; }
  CALVec2d<int> Origin() const override { return mOrigin; }
  void SetCellSize(float size) override { mCellSize = size; }
  float CellSize() const override { return mCellSize; }
  void SetZUnit(float unit) override { mZUnit = unit; }
  float ZUnit() const override { return mZUnit; }
  bool SameGeometry(const CALMatBase& other) const override {
    return CALMatBase::SameGeometry(other) && mCellSize == other.CellSize() && mOrigin == other.Origin() &&
           mZUnit == other.ZUnit();
  }
  void AdoptGeometry(const CALMatBase& other) override {
    SetSize(other.Rows(), other.Columns());
    mOrigin = other.Origin();
    mCellSize = other.CellSize();
    mZUnit = other.ZUnit();
  }

 private:
  CALVec2d<int> mOrigin;
  float mCellSize = -1.0f;
  float mZUnit = -1.0f;
};
