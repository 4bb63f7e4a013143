#include "suitelibs/geomprim/bool_mat.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

CALBoolMat::CIterator::CIterator(uint32_t* rowWords, int wordsPerRow, int columns, int row, int column)
    : mRowWords(rowWords),
      mWord(rowWords + (column >> 5)),
      mMask(Mask(column)),
      mWordsPerRow(wordsPerRow),
      mColumns(columns),
      mRow(row),
      mColumn(column) {}

CALBoolMat::CIterator& CALBoolMat::CIterator::operator++() {
  if (++mColumn == mColumns) {
    ++mRow;
    mColumn = 0;
    mRowWords += mWordsPerRow;
    mWord = mRowWords;
    mMask = 0x80000000u;
    return *this;
  }
  mMask >>= 1;
  if (mMask == 0) {
    ++mWord;
    mMask = 0x80000000u;
  }
  return *this;
}

CALBoolMat::CALBoolMat(int rows, int columns, bool value) { SetSize(rows, columns, value); }

CALBoolMat::CALBoolMat(const CALBoolMat& other) : CALMatBase() { *this = other; }

CALBoolMat::CALBoolMat(CALBoolMat&& other) noexcept : CALMatBase() { Swap(other); }

CALBoolMat& CALBoolMat::operator=(const CALBoolMat& other) {
  if (this == &other) return *this;
  Clear();
  if (!other.mBits) {
    mRows = other.mRows;
    mColumns = other.mColumns;
    mWordsPerRow = other.mWordsPerRow;
    return *this;
  }
  mRows = other.mRows;
  mColumns = other.mColumns;
  mWordsPerRow = other.mWordsPerRow;
  AllocMatrix();
  std::memcpy(mBits, other.mBits, static_cast<size_t>(mRows) * mWordsPerRow * sizeof(uint32_t));
  return *this;
}

CALBoolMat& CALBoolMat::operator=(CALBoolMat&& other) noexcept {
  if (this != &other) {
    CALBoolMat discard;
    discard.Swap(other);
    Swap(discard);
  }
  return *this;
}

CALBoolMat::~CALBoolMat() { FreeMatrix(); }

void CALBoolMat::SetSize(int rows, int columns, bool value) {
  Clear();
  if (rows <= 0 || columns <= 0) return;
  mRows = rows;
  mColumns = columns;
  mWordsPerRow = WordsPerRowFor(columns);
  AllocMatrix();
  if (value) SetEntireMatrix(true);
}

void CALBoolMat::AllocMatrix() {
  FreeMatrix();
  const size_t words = static_cast<size_t>(mRows) * static_cast<size_t>(mWordsPerRow);
  if (words == 0) return;
  mBits = static_cast<uint32_t*>(CALMemoryMngr::Instance().HeapAllocOnCurrent(words * sizeof(uint32_t), mHeap));
  std::memset(mBits, 0, words * sizeof(uint32_t));
}

void CALBoolMat::FreeMatrix() {
  if (mBits) CALMemoryMngr::Instance().HeapFree(mBits, mHeap);
  mBits = nullptr;
}

void CALBoolMat::Clear() {
  FreeMatrix();
  mRows = mColumns = mWordsPerRow = 0;
}

void CALBoolMat::Swap(CALBoolMat& other) noexcept {
  std::swap(mRows, other.mRows);
  std::swap(mColumns, other.mColumns);
  std::swap(mWordsPerRow, other.mWordsPerRow);
  std::swap(mBits, other.mBits);
  std::swap(mHeap, other.mHeap);
}

uint32_t CALBoolMat::LastWordMask() const {
  const int used = mColumns & 31;  // columns in the last word
  return used == 0 ? 0u : ~(0xFFFFFFFFu >> used);
}

void CALBoolMat::ClearPadding() {
  if (!mBits) return;
  const uint32_t mask = LastWordMask();
  for (int i = 0; i < mRows; ++i) RowWords(i)[mWordsPerRow - 1] &= mask;
}

void CALBoolMat::SetEntireMatrix(bool value) {
  if (!mBits) return;
  std::memset(mBits, value ? 0xFF : 0, static_cast<size_t>(mRows) * mWordsPerRow * sizeof(uint32_t));
  if (value) ClearPadding();
}

void CALBoolMat::MorphRows(int k, bool grow) {
  const int q = k >> 5;
  const int r = k & 31;
  const int w = mWordsPerRow;
  std::vector<uint32_t> in(static_cast<size_t>(w));
  auto word = [&](int index) -> uint32_t { return index >= 0 && index < w ? in[static_cast<size_t>(index)] : 0u; };
  for (int i = 0; i < mRows; ++i) {
    uint32_t* row = RowWords(i);
    std::copy_n(row, w, in.begin());
    for (int x = 0; x < w; ++x) {
      // Toward higher columns (the cell k to the left lands here) and toward lower ones.
      uint32_t fromLeft = word(x - q) >> r;
      uint32_t fromRight = word(x + q) << r;
      if (r != 0) {
        fromLeft |= word(x - q - 1) << (32 - r);
        fromRight |= word(x + q + 1) >> (32 - r);
      }
      row[x] = grow ? (in[static_cast<size_t>(x)] | fromLeft | fromRight)
                    : (in[static_cast<size_t>(x)] & fromLeft & fromRight);
    }
    row[w - 1] &= LastWordMask();
  }
}

void CALBoolMat::MorphColumns(int k, bool grow) {
  const size_t w = static_cast<size_t>(mWordsPerRow);
  std::vector<uint32_t> in(mBits, mBits + static_cast<size_t>(mRows) * w);
  for (int i = 0; i < mRows; ++i) {
    uint32_t* row = RowWords(i);
    const uint32_t* above = i - k >= 0 ? in.data() + static_cast<size_t>(i - k) * w : nullptr;
    const uint32_t* below = i + k < mRows ? in.data() + static_cast<size_t>(i + k) * w : nullptr;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t a = above ? above[x] : 0u;
      const uint32_t b = below ? below[x] : 0u;
      row[x] = grow ? (row[x] | a | b) : (row[x] & a & b);
    }
  }
}

// Radius n as a sum of steps 1, 2, 4, ... (the last one what is left): each step looks k cells
// away on both sides, and the steps together reach every distance up to n.
void CALBoolMat::Expand(int n) {
  if (n <= 0 || !mBits) return;
  for (int done = 0, step = 1; done < n; done += step, step *= 2) {
    const int k = std::min(step, n - done);
    MorphRows(k, true);
    MorphColumns(k, true);
    step = k;
  }
}

void CALBoolMat::Shrink(int n) {
  if (n <= 0 || !mBits) return;
  for (int done = 0, step = 1; done < n; done += step, step *= 2) {
    const int k = std::min(step, n - done);
    MorphRows(k, false);
    MorphColumns(k, false);
    step = k;
  }
}

void CALBoolMat::Invert() {
  if (!mBits) return;
  const size_t words = static_cast<size_t>(mRows) * mWordsPerRow;
  for (size_t k = 0; k < words; ++k) mBits[k] = ~mBits[k];
  ClearPadding();
}

CALBoolMat& CALBoolMat::operator&=(const CALBoolMat& other) {
  assert(other.mRows == mRows && other.mColumns == mColumns);
  const int rows = std::min(mRows, other.mRows);
  const int words = std::min(mWordsPerRow, other.mWordsPerRow);
  for (int i = 0; i < rows; ++i) {
    uint32_t* row = RowWords(i);
    const uint32_t* o = other.RowWords(i);
    for (int x = 0; x < words; ++x) row[x] &= o[x];
  }
  return *this;
}

void CALBoolMat::OrWith(const CALBoolMat& other) {
  assert(other.mRows == mRows && other.mColumns == mColumns);
  const int rows = std::min(mRows, other.mRows);
  const int words = std::min(mWordsPerRow, other.mWordsPerRow);
  for (int i = 0; i < rows; ++i) {
    uint32_t* row = RowWords(i);
    const uint32_t* o = other.RowWords(i);
    for (int x = 0; x < words; ++x) row[x] |= o[x];
  }
  ClearPadding();
}

void CALBoolMat::OrWithNot(const CALBoolMat& other) {
  assert(other.mRows == mRows && other.mColumns == mColumns);
  const int rows = std::min(mRows, other.mRows);
  const int words = std::min(mWordsPerRow, other.mWordsPerRow);
  for (int i = 0; i < rows; ++i) {
    uint32_t* row = RowWords(i);
    const uint32_t* o = other.RowWords(i);
    for (int x = 0; x < words; ++x) row[x] |= ~o[x];
  }
  ClearPadding();
}

bool CALBoolMat::TrueIsPresent() const {
  const size_t words = static_cast<size_t>(mRows) * mWordsPerRow;
  for (size_t k = 0; k < words; ++k)
    if (mBits[k]) return true;
  return false;
}

int CALBoolMat::Count() const {
  const size_t words = static_cast<size_t>(mRows) * mWordsPerRow;
  int count = 0;
  for (size_t k = 0; k < words; ++k) count += std::popcount(mBits[k]);
  return count;
}

double CALBoolMat::Sample(double x, double y) const {
  const double fi = std::floor(x);
  const double fj = std::floor(y);
  if (!(fi >= 0 && fj >= 0 && fi + 1 < mRows && fj + 1 < mColumns)) return 0.0;
  const int i = static_cast<int>(fi);
  const int j = static_cast<int>(fj);
  const double u = x - fi;
  const double v = y - fj;
  const double v00 = Get(i, j) ? 1.0 : 0.0;
  const double v10 = Get(i + 1, j) ? 1.0 : 0.0;
  const double v01 = Get(i, j + 1) ? 1.0 : 0.0;
  const double v11 = Get(i + 1, j + 1) ? 1.0 : 0.0;
  return (v00 * (1 - u) + v10 * u) * (1 - v) + (v01 * (1 - u) + v11 * u) * v;
}

CALBoolMat::CIterator CALBoolMat::Begin() { return CIterator(mBits, mWordsPerRow, mColumns, 0, 0); }

CALBoolMat::CIterator CALBoolMat::End() {
  return CIterator(mBits ? mBits + static_cast<size_t>(mRows) * mWordsPerRow : nullptr, mWordsPerRow, mColumns,
                   mRows, 0);
}

void CALBoolGrid::Reset(int rows, int columns, float unit, const CALVec2d<int>& origin, bool value) {
  SetSize(rows, columns, value);
  mUnit = unit;
  mOrigin = origin;
}

void CALBoolGrid::Swap(CALBoolGrid& other) noexcept {
  CALBoolMat::Swap(other);
  std::swap(mOrigin, other.mOrigin);
  std::swap(mUnit, other.mUnit);
}

void CALBoolGrid::AdoptGeometry(const CALMatBase& other) {
  SetSize(other.Rows(), other.Columns(), false);
  mUnit = other.CellSize();
  mOrigin = other.Origin();
}
