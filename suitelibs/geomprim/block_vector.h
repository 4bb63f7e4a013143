#pragma once
// A vector kept in blocks of its allocator (CALBlockVecAlloc or CALBlockVecAllocConst): elements
// never move, so pointers to them stay valid while the vector grows. Elements are appended and
// removed at the end (it also serves as a stack); emptying keeps the blocks for reuse, Free
// returns them. Iteration walks each block up to its size, then the next, until the count.

#include <cassert>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "suitelibs/geomprim/block_vec_alloc.h"
#include "suitelibs/geomprim/small_vector.h"

template <class T, class Alloc = CALBlockVecAlloc>
class CALBlockVector {
 public:
  using value_type = T;

  template <bool Const>
  class CIteratorT {
    using Owner = std::conditional_t<Const, const CALBlockVector, CALBlockVector>;
    using Ref = std::conditional_t<Const, const T&, T&>;
    using Ptr = std::conditional_t<Const, const T*, T*>;

   public:
    CIteratorT() = default;
    CIteratorT(Owner* owner, int index) : mOwner(owner), mIndex(index) { Locate(); }
    Ref operator*() const { return *mItem; }
    Ptr operator->() const { return mItem; }
    CIteratorT& operator++() {
      ++mIndex;
      if (++mEntry == mBlockSize) {
        Locate();
      } else {
        ++mItem;
      }
      return *this;
    }
    bool operator==(const CIteratorT& o) const { return mIndex == o.mIndex; }
    bool operator!=(const CIteratorT& o) const { return mIndex != o.mIndex; }
    int Index() const { return mIndex; }

   private:
    void Locate() {
      if (mIndex >= mOwner->mCount) {
        mItem = nullptr;
        return;
      }
      int block = 0;
      mOwner->mAlloc.IndexToBlock(mIndex, block, mEntry);
      mBlockSize = mOwner->mAlloc.BlockSize(block);
      mItem = mOwner->mBlocks[block] + mEntry;
    }

    Owner* mOwner = nullptr;
    int mIndex = 0;
    int mEntry = 0;
    int mBlockSize = 0;
    Ptr mItem = nullptr;
  };
  using CIterator = CIteratorT<false>;
  using CConstIterator = CIteratorT<true>;

  CALBlockVector() : mAlloc(static_cast<int>(sizeof(T))) {}
  CALBlockVector(const CALBlockVector& other) : mAlloc(static_cast<int>(sizeof(T))) {
    for (const T& value : other) PushBack(value);
  }
  CALBlockVector& operator=(const CALBlockVector& other) {
    if (this != &other) {
      Clear();
      for (const T& value : other) PushBack(value);
    }
    return *this;
  }
  virtual ~CALBlockVector() { Free(); }

  // Appends a copy of value (a default element without argument) and returns the new element.
  T& PushBack(const T& value) {
    T* slot = NextSlot();
    new (slot) T(value);
    ++mCount;
    return *slot;
  }
  T& PushBack() {
    T* slot = NextSlot();
    new (slot) T();
    ++mCount;
    return *slot;
  }
  // Removes the last element; callers pop only a vector that is not empty.
  void PopBack() {
    assert(mCount > 0);
    At(mCount - 1).~T();
    --mCount;
  }
  // The last element, removed.
  T Pop() {
    T value = std::move(Back());
    PopBack();
    return value;
  }
  // Keeps the first n elements (nothing for n >= count); the blocks stay.
  void Truncate(int n) {
    while (mCount > n && mCount > 0) PopBack();
  }
  // Count 0; the blocks stay for reuse.
  void Clear() { Truncate(0); }
  // Count 0; the blocks are returned to the allocator.
  void Free() {
    Clear();
    for (int b = 0; b < mBlocks.Count(); ++b) mAlloc.FreeBlock(b, mBlocks[b]);
    mBlocks.ReleaseMemory();
  }
  // Returns the blocks that hold no element.
  void FreeUnusedBlocks() {
    int used = 0;
    if (mCount > 0) {
      int entry = 0;
      mAlloc.IndexToBlock(mCount - 1, used, entry);
      ++used;
    }
    for (int b = used; b < mBlocks.Count(); ++b) mAlloc.FreeBlock(b, mBlocks[b]);
    mBlocks.Resize(used);
  }
  // Makes the next n elements land in one block: when the current block has fewer free entries,
  // the rest of it is filled with default elements. False (nothing changed) when n exceeds the
  // size of the block that would receive them.
  bool ReserveInBlock(int n) {
    int block = 0;
    int entry = 0;
    mAlloc.IndexToBlock(mCount, block, entry);
    if (entry + n <= mAlloc.BlockSize(block)) return true;
    if (n > mAlloc.BlockSize(block + 1)) return false;
    while (entry != 0) {
      PushBack();
      mAlloc.IndexToBlock(mCount, block, entry);
    }
    return true;
  }
  // Exchanges the contents with other; false (nothing exchanged) when the block tables differ.
  bool Swap(CALBlockVector& other) {
    if (!mAlloc.SameTable(other.mAlloc)) return false;
    mBlocks.Swap(other.mBlocks);
    std::swap(mCount, other.mCount);
    std::swap(mAlloc, other.mAlloc);
    return true;
  }

  T& At(int i) {
    int block = 0;
    int entry = 0;
    mAlloc.IndexToBlock(i, block, entry);
    return mBlocks[block][entry];
  }
  const T& At(int i) const {
    int block = 0;
    int entry = 0;
    mAlloc.IndexToBlock(i, block, entry);
    return mBlocks[block][entry];
  }
  T& operator[](int i) { return At(i); }
  const T& operator[](int i) const { return At(i); }
  T& Back() { return At(mCount - 1); }
  const T& Back() const { return At(mCount - 1); }

  int Count() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }
  // Blocks held, used or kept for reuse.
  int NumBlocks() const { return mBlocks.Count(); }
  // The block that holds element i.
  int BlockOf(int i) const {
    int block = 0;
    int entry = 0;
    mAlloc.IndexToBlock(i, block, entry);
    return block;
  }
  const Alloc& Allocator() const { return mAlloc; }

  CIterator Begin() { return CIterator(this, 0); }
  CIterator End() { return CIterator(this, mCount); }
  CConstIterator Begin() const { return CConstIterator(this, 0); }
  CConstIterator End() const { return CConstIterator(this, mCount); }
  CIterator begin() { return Begin(); }
  CIterator end() { return End(); }
  CConstIterator begin() const { return Begin(); }
  CConstIterator end() const { return End(); }

 private:
  template <bool>
  friend class CIteratorT;

  // The slot of element count, taking a block from the allocator when it starts a new one.
  T* NextSlot() {
    int block = 0;
    int entry = 0;
    mAlloc.IndexToBlock(mCount, block, entry);
    if (block == mBlocks.Count()) {
      T* fresh = static_cast<T*>(mAlloc.NewBlock(block));
      // The table of block pointers lives on the blocks' heap.
      if (mBlocks.Capacity() == 0) mBlocks.GetAllocator().SetHeap(mAlloc.GetHeap());
      mBlocks.PushBack(fresh);
    }
    return mBlocks[block] + entry;
  }

  CALVector<T*> mBlocks;
  int mCount = 0;
  Alloc mAlloc;
};
