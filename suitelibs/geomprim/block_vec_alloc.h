#pragma once
// Block allocators of CALBlockVector.
//
// CALBlockVecAlloc (element size): six block sizes s0 .. s5 = s * (1, 1, 2, 4, 8, 16), s chosen so
// that s5 elements take about 64 KiB. Blocks 0 to 4 grow; every block from the fifth index on has
// the size s5. Block b starts at element s * 2^(b-1) for 1 <= b <= 4 and at (b - 4) * s5 from
// b = 5 on, so that every block starts at a multiple of its own size: the block of element i is
// theIndexes[i / s0] while i / s0 < 16 and i / s5 + 4 after, and the element is entry
// i mod size(b) of that block.
//
// CALBlockVecAllocConst<S, Shift>: every block holds 2^Shift elements (element i in block
// i >> Shift at i & (2^Shift - 1)); S is the element size in bytes.
//
// Both take the heap of the first block from the calling thread and put every later block on that
// heap; a block is freed on it from whichever thread frees it.

#include <cassert>

#include "suitelibs/geomprim/memory_mngr.h"

class CALBlockVecAlloc {
 public:
  static const int theIndexes[16];

  explicit CALBlockVecAlloc(int elementSize);
  CALBlockVecAlloc(const CALBlockVecAlloc&) = default;
  CALBlockVecAlloc& operator=(const CALBlockVecAlloc&) = default;
  ~CALBlockVecAlloc() = default;

  // Elements of block b.
  int BlockSize(int b) const { return mSizes[b < 5 ? b : 5]; }
  // The first element of block b.
  int BlockStart(int b) const { return b < 5 ? mStarts[b] : (b - 4) * mSizes[5]; }
  // The block of element i and its entry in it.
  void IndexToBlock(int i, int& block, int& entry) const {
    const int q = i / mSizes[0];
    block = q < 16 ? theIndexes[q] : i / mSizes[5] + 4;
    entry = i % BlockSize(block);
  }
  const int* BlockSizes() const { return mSizes; }
  int ElementSize() const { return mElementSize; }
  // Same element size and block table: blocks can change hands between two block vectors.
  bool SameTable(const CALBlockVecAlloc& other) const;

  // Uninitialised room for block b.
  void* NewBlock(int b);
  void FreeBlock(int b, void* block);
  // Blocks go straight back to the memory manager; nothing is pending.
  void CollectGarbage() {}
  // The heap of the blocks and of the block vector's own table; null before the first block.
  HANDLE GetHeap() const { return mHeap; }

 private:
  int mElementSize;
  int mSizes[6];
  int mStarts[5];
  HANDLE mHeap = nullptr;
};

template <int S, int Shift>
class CALBlockVecAllocConst {
 public:
  static_assert(Shift >= 0 && Shift < 30);
  static constexpr int kBlockSize = 1 << Shift;

  explicit CALBlockVecAllocConst(int elementSize = S) { assert(elementSize <= S); (void)elementSize; }

  int BlockSize(int) const { return kBlockSize; }
  int BlockStart(int b) const { return b << Shift; }
  void IndexToBlock(int i, int& block, int& entry) const {
    block = i >> Shift;
    entry = i & (kBlockSize - 1);
  }
  int ElementSize() const { return S; }
  bool SameTable(const CALBlockVecAllocConst&) const { return true; }

  void* NewBlock(int) { return CALMemoryMngr::Instance().HeapAlloc(static_cast<size_t>(S) << Shift, mHeap); }
  void FreeBlock(int, void* block) { CALMemoryMngr::Instance().HeapFree(block, mHeap); }
  void CollectGarbage() {}
  HANDLE GetHeap() const { return mHeap; }

 private:
  HANDLE mHeap = nullptr;
};
