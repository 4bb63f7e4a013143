#pragma once
// Dense two-dimensional matrices.
//
// CALMatBase: rows and columns, and the grid geometry every matrix answers through its virtual
// slots (integer origin in cells, cell size, height unit). A plain matrix has no geometry: it
// ignores the setters and answers origin (0, 0), cell size 0 and height unit 0.
//
// CALMatrix<T>: element (row, column) is row pointer [row][column]. The row-pointer array comes
// from the calling thread's heap and the rows from NALMatrix on the same heap. Elements of a new
// size are zero-filled (default-constructed for types with a constructor).

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "suitelibs/geomprim/memory_mngr.h"
#include "suitelibs/geomprim/vec.h"

class CALMatBase {
 public:
  CALMatBase() = default;
  CALMatBase(const CALMatBase&) = default;
  CALMatBase& operator=(const CALMatBase&) = default;
  virtual ~CALMatBase() = default;

  virtual void SetOrigin(const CALVec2d<int>& origin) = 0;
  virtual CALVec2d<int> Origin() const = 0;
  virtual void SetCellSize(float size) = 0;
  virtual float CellSize() const = 0;
  virtual void SetZUnit(float unit) = 0;
  virtual float ZUnit() const = 0;
  // Rows and columns equal.
  virtual bool SameGeometry(const CALMatBase& other) const {
    return mRows == other.mRows && mColumns == other.mColumns;
  }
  // Takes the other's size (and geometry, for a grid).
  virtual void AdoptGeometry(const CALMatBase& other) = 0;

  int Rows() const { return mRows; }
  int Columns() const { return mColumns; }

 protected:
  int mRows = 0;
  int mColumns = 0;
};

template <class T>
class CALMatrix : public CALMatBase {
 public:
  CALMatrix() = default;
  CALMatrix(int rows, int columns) { SetSize(rows, columns); }
  CALMatrix(const CALMatrix& other) : CALMatBase() { Copy(other); }
  CALMatrix(CALMatrix&& other) noexcept : CALMatBase() { SwapStorage(other); }
  CALMatrix& operator=(const CALMatrix& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  CALMatrix& operator=(CALMatrix&& other) noexcept {
    if (this != &other) {
      Free();
      SwapStorage(other);
    }
    return *this;
  }
  ~CALMatrix() override { Free(); }

  // Nothing when the size is unchanged; otherwise new zero-filled storage of r x c, or none (0 x 0)
  // when either is 0.
  void SetSize(int r, int c) {
    if (r == mRows && c == mColumns) return;
    Free();
    if (r <= 0 || c <= 0) return;
    CALMemoryMngr& mngr = CALMemoryMngr::Instance();
    mRowPtrs = static_cast<void**>(mngr.HeapAllocOnCurrent(static_cast<size_t>(r) * sizeof(void*), mHeap));
    try {
      NALMatrix::AllocMatrix(mBlocks, static_cast<int>(sizeof(T)), r, c, mRowPtrs, mHeap, mBlockId);
    } catch (...) {
      NALMatrix::FreeMatrix(mBlocks, mRowPtrs, mHeap, mBlocks.empty() ? -1 : static_cast<int>(mBlocks.size()));
      mngr.HeapFree(mRowPtrs, mHeap);
      mRowPtrs = nullptr;
      mBlockId = -1;
      throw;
    }
    mRows = r;
    mColumns = c;
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
      for (int i = 0; i < r; ++i) std::uninitialized_value_construct_n(Row(i), c);
    }
  }
  // Releases the storage; 0 x 0.
  void Free() {
    if (mRowPtrs) {
      if constexpr (!std::is_trivially_destructible_v<T>) {
        for (int i = 0; i < mRows; ++i) std::destroy_n(Row(i), mColumns);
      }
      NALMatrix::FreeMatrix(mBlocks, mRowPtrs, mHeap, mBlockId);
      CALMemoryMngr::Instance().HeapFree(mRowPtrs, mHeap);
      mRowPtrs = nullptr;
    }
    mBlockId = -1;
    mRows = mColumns = 0;
  }
  // The other's size and elements; an empty other empties this matrix.
  void Copy(const CALMatrix& other) {
    if (other.mRows == 0 || other.mColumns == 0) {
      Free();
      return;
    }
    SetSize(other.mRows, other.mColumns);
    for (int i = 0; i < mRows; ++i) std::copy_n(other.Row(i), mColumns, Row(i));
  }
  void Fill(const T& value) {
    for (int i = 0; i < mRows; ++i) std::fill_n(Row(i), mColumns, value);
  }
  // Element-wise maximum with a matrix of the same size.
  void MaxWith(const CALMatrix& other) {
    assert(other.mRows == mRows && other.mColumns == mColumns);
    const int rows = std::min(mRows, other.mRows);
    const int columns = std::min(mColumns, other.mColumns);
    for (int i = 0; i < rows; ++i) {
      T* row = Row(i);
      const T* o = other.Row(i);
      for (int j = 0; j < columns; ++j)
        if (row[j] < o[j]) row[j] = o[j];
    }
  }
  // Every element becomes the largest of its 3 x 3 block as it was before (only elements that
  // exist count at the borders). Done in place: each row forward (an element takes the larger of
  // itself and its right neighbour), then backward (the larger of itself and its left neighbour as
  // the forward pass left it); then each column the same way.
  void Dilate() {
    for (int i = 0; i < mRows; ++i) {
      T* row = Row(i);
      for (int j = 0; j + 1 < mColumns; ++j)
        if (row[j] < row[j + 1]) row[j] = row[j + 1];
      for (int j = mColumns - 1; j > 0; --j)
        if (row[j] < row[j - 1]) row[j] = row[j - 1];
    }
    for (int i = 0; i + 1 < mRows; ++i) {
      T* row = Row(i);
      const T* next = Row(i + 1);
      for (int j = 0; j < mColumns; ++j)
        if (row[j] < next[j]) row[j] = next[j];
    }
    for (int i = mRows - 1; i > 0; --i) {
      T* row = Row(i);
      const T* prev = Row(i - 1);
      for (int j = 0; j < mColumns; ++j)
        if (row[j] < prev[j]) row[j] = prev[j];
    }
  }
  // Exchanges storage and size with other (and geometry, for grids).
  void Swap(CALMatrix& other) noexcept { SwapStorage(other); }

  T& operator()(int r, int c) { return Row(r)[c]; }
  const T& operator()(int r, int c) const { return Row(r)[c]; }
  T* operator[](int r) { return Row(r); }
  const T* operator[](int r) const { return Row(r); }
  T* Row(int r) { return static_cast<T*>(mRowPtrs[r]); }
  const T* Row(int r) const { return static_cast<const T*>(mRowPtrs[r]); }
  bool IsEmpty() const { return mRowPtrs == nullptr; }

  void SetOrigin(const CALVec2d<int>&) override {}
  CALVec2d<int> Origin() const override { return {0, 0}; }
  void SetCellSize(float) override {}
  float CellSize() const override { return 0.0f; }
  void SetZUnit(float) override {}
  float ZUnit() const override { return 0.0f; }
  void AdoptGeometry(const CALMatBase& other) override { SetSize(other.Rows(), other.Columns()); }

 protected:
  void SwapStorage(CALMatrix& other) noexcept {
    std::swap(mRows, other.mRows);
    std::swap(mColumns, other.mColumns);
    std::swap(mRowPtrs, other.mRowPtrs);
    mBlocks.swap(other.mBlocks);
    std::swap(mHeap, other.mHeap);
    std::swap(mBlockId, other.mBlockId);
  }

 private:
  void** mRowPtrs = nullptr;
  std::vector<void*> mBlocks;
  HANDLE mHeap = nullptr;
  int mBlockId = -1;
};
