#include "suitelibs/geomprim/block_vec_alloc.h"

#include <algorithm>

const int CALBlockVecAlloc::theIndexes[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

namespace {
// The sixth (and every later) block takes about this many bytes.
constexpr int kLargeBlockBytes = 64 * 1024;
}  // namespace

CALBlockVecAlloc::CALBlockVecAlloc(int elementSize) : mElementSize(std::max(1, elementSize)) {
  const int s = std::max(1, kLargeBlockBytes / 16 / mElementSize);
  const int factors[6] = {1, 1, 2, 4, 8, 16};
  int start = 0;
  for (int b = 0; b < 6; ++b) {
    mSizes[b] = s * factors[b];
    if (b < 5) {
      mStarts[b] = start;
      start += mSizes[b];
    }
  }
}

bool CALBlockVecAlloc::SameTable(const CALBlockVecAlloc& other) const {
  return mElementSize == other.mElementSize && std::equal(mSizes, mSizes + 6, other.mSizes);
}

void* CALBlockVecAlloc::NewBlock(int b) {
  return CALMemoryMngr::Instance().HeapAlloc(static_cast<size_t>(BlockSize(b)) * static_cast<size_t>(mElementSize),
                                             mHeap);
}

void CALBlockVecAlloc::FreeBlock(int, void* block) { CALMemoryMngr::Instance().HeapFree(block, mHeap); }
