#pragma once
// Bit matrices.
//
// CALBoolMat: rows x columns bits. Each row is (columns >> 5) + 1 32-bit words, rows stored one
// after another; column c of a row lies in word c >> 5 under the mask 0x80000000 >> (c & 31), so
// the most significant bit holds the lowest column. Bits past the last column are always 0, so
// whole-word operations (counts, tests, and, or) can run over full rows. This layout is part of
// the contract: callers read and write rows word by word.
//
// Cells outside the matrix count as clear: Expand grows set areas without growing the matrix,
// Shrink also erodes from the matrix's border.
//
// CALBoolGrid: a bit matrix with an integer origin (in cells) and a square cell size. Cell
// (i, j) covers the square whose lower-left corner is ((i + ox) * unit, (j + oy) * unit); a point
// (x, y) lies in row trunc(x / unit) - ox and column trunc(y / unit) - oy (truncation toward
// zero). Its height unit is always 0.00001.

#include <cstdint>

#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/memory_mngr.h"
#include "suitelibs/geomprim/vec.h"

class CALBoolMat : public CALMatBase {
 public:
  static constexpr uint32_t Mask(int column) { return 0x80000000u >> (column & 31); }
  static constexpr int WordsPerRowFor(int columns) { return (columns >> 5) + 1; }

  // Walks the cells row by row, column by column; reads and writes the cell it stands on.
  class CIterator {
   public:
    CIterator(uint32_t* rowWords, int wordsPerRow, int columns, int row, int column);
    bool operator*() const { return (*mWord & mMask) != 0; }
    void Set(bool value) const {
      if (value) {
        *mWord |= mMask;
      } else {
        *mWord &= ~mMask;
      }
    }
    CIterator& operator++();
    bool operator==(const CIterator& o) const { return mRow == o.mRow && mColumn == o.mColumn; }
    bool operator!=(const CIterator& o) const { return !(*this == o); }
    int Row() const { return mRow; }
    int Column() const { return mColumn; }

   private:
    uint32_t* mRowWords;
    uint32_t* mWord;
    uint32_t mMask;
    int mWordsPerRow;
    int mColumns;
    int mRow;
    int mColumn;
  };

  CALBoolMat() = default;
  CALBoolMat(int rows, int columns, bool value = false);
  CALBoolMat(const CALBoolMat& other);
  CALBoolMat(CALBoolMat&& other) noexcept;
  CALBoolMat& operator=(const CALBoolMat& other);
  CALBoolMat& operator=(CALBoolMat&& other) noexcept;
  ~CALBoolMat() override;

  // Frees, takes the new size and sets every cell to value.
  void SetSize(int rows, int columns, bool value = false);
  // Storage for the rows, columns and words per row already set, all clear; and its release
  // (rows, columns and words per row stay).
  void AllocMatrix();
  void FreeMatrix();
  // Frees the cells; rows, columns and words per row become 0.
  void Clear();
  void Swap(CALBoolMat& other) noexcept;

  bool Get(int i, int j) const { return (mBits[static_cast<size_t>(i) * mWordsPerRow + (j >> 5)] & Mask(j)) != 0; }
  void Set(int i, int j, bool value) {
    uint32_t& word = mBits[static_cast<size_t>(i) * mWordsPerRow + (j >> 5)];
    if (value) {
      word |= Mask(j);
    } else {
      word &= ~Mask(j);
    }
  }
  bool operator()(int i, int j) const { return Get(i, j); }
  bool operator()(const CALVec2d<int>& cell) const { return Get(cell.x, cell.y); }
  bool Get(const CALVec2d<int>& cell) const { return Get(cell.x, cell.y); }
  void Set(const CALVec2d<int>& cell, bool value) { Set(cell.x, cell.y, value); }
  // By the row-major cell number k = i * columns + j.
  bool GetFlat(int k) const { return Get(k / mColumns, k % mColumns); }
  void SetFlat(int k, bool value) { Set(k / mColumns, k % mColumns, value); }
  bool IsInside(int i, int j) const { return i >= 0 && j >= 0 && i < mRows && j < mColumns; }

  int WordsPerRow() const { return mWordsPerRow; }
  uint32_t* RowWords(int i) { return mBits + static_cast<size_t>(i) * mWordsPerRow; }
  const uint32_t* RowWords(int i) const { return mBits + static_cast<size_t>(i) * mWordsPerRow; }
  bool IsEmpty() const { return mBits == nullptr; }

  void SetEntireMatrix(bool value);
  // Grows the set cells by n cells over the 8-neighbourhood (a set cell sets every cell within n
  // rows and n columns); the size stays. Nothing for n <= 0.
  void Expand(int n = 1);
  // Clears every set cell that has a clear cell (or the outside) within n rows and n columns.
  // Nothing for n <= 0.
  void Shrink(int n = 1);
  void Invert();
  // Cell by cell with a matrix of the same size.
  CALBoolMat& operator&=(const CALBoolMat& other);
  void OrWith(const CALBoolMat& other);
  void OrWithNot(const CALBoolMat& other);
  bool TrueIsPresent() const;
  int Count() const;
  // Bilinear value of the cells around the fractional position (x along rows, y along columns);
  // 0 when the cell below the position or the one after it in either direction is outside.
  double Sample(double x, double y) const;

  CIterator Begin();
  CIterator End();

  void SetOrigin(const CALVec2d<int>&) override {}
  CALVec2d<int> Origin() const override { return {0, 0}; }
  void SetCellSize(float) override {}
  float CellSize() const override { return 0.0f; }
  void SetZUnit(float) override {}
  float ZUnit() const override { return 0.00001f; }
  void AdoptGeometry(const CALMatBase& other) override { SetSize(other.Rows(), other.Columns()); }
  // The same slots under the names the grid form uses.
  void SetUnitZ(float unit) { SetZUnit(unit); }
  float UnitZ() const { return ZUnit(); }

 protected:
  // The mask of the last word of a row: the bits of columns that exist.
  uint32_t LastWordMask() const;
  void ClearPadding();
  // Dilation (grow) or erosion (!grow) by k along rows, then along columns.
  void MorphRows(int k, bool grow);
  void MorphColumns(int k, bool grow);

  int mWordsPerRow = 0;
  uint32_t* mBits = nullptr;
  HANDLE mHeap = nullptr;
};

class CALBoolGrid : public CALBoolMat {
 public:
  CALBoolGrid() = default;
  CALBoolGrid(const CALBoolMat& cells, const CALVec2d<int>& origin, float unit)
      : CALBoolMat(cells), mOrigin(origin), mUnit(unit) {}
  CALBoolGrid(int rows, int columns, bool value, const CALVec2d<int>& origin, float unit)
      : CALBoolMat(rows, columns, value), mOrigin(origin), mUnit(unit) {}
  CALBoolGrid(const CALBoolGrid&) = default;
  CALBoolGrid& operator=(const CALBoolGrid&) = default;

  // Frees, resizes, allocates and fills; takes the cell size and origin.
  void Reset(int rows, int columns, float unit, const CALVec2d<int>& origin, bool value);
  // Exchanges cells, origin and cell size.
  void Swap(CALBoolGrid& other) noexcept;

  // Cell indices to the plane, for integer and fractional indices.
  float CellX(int i) const { return static_cast<float>(i + mOrigin.x) * mUnit; }
  float CellY(int j) const { return static_cast<float>(j + mOrigin.y) * mUnit; }
  double CellX(double i) const { return (i + mOrigin.x) * mUnit; }
  double CellY(double j) const { return (j + mOrigin.y) * mUnit; }
  // The cell of a plane point (may lie outside the grid).
  CALVec2d<int> CellOf(double x, double y) const {
    return {static_cast<int>(x / mUnit) - mOrigin.x, static_cast<int>(y / mUnit) - mOrigin.y};
  }

  void SetOrigin(const CALVec2d<int>& origin) override { mOrigin = origin; }
  CALVec2d<int> Origin() const override { return mOrigin; }
  void SetCellSize(float unit) override { mUnit = unit; }
  float CellSize() const override { return mUnit; }
  // Rows, columns, cell size and origin all equal.
  bool SameGeometry(const CALMatBase& other) const override {
    return CALMatBase::SameGeometry(other) && mUnit == other.CellSize() && mOrigin == other.Origin();
  }
  // Frees the cells, takes the other's size, allocates with every cell clear, and takes its cell
  // size and origin.
  void AdoptGeometry(const CALMatBase& other) override;
  void SetUnit(float unit) { SetCellSize(unit); }
  float Unit() const { return mUnit; }
  bool IsSameGrid(const CALMatBase& other) const { return SameGeometry(other); }
  void ResetLike(const CALMatBase& other) { AdoptGeometry(other); }

 private:
  CALVec2d<int> mOrigin;
  float mUnit = 0.0f;
};
