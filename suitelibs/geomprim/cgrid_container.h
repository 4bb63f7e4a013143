#pragma once
// Per-cell item lists of a cell grid, kept in linked fixed-size blocks so that appending never
// moves an item and no cell reallocates.
//
// The cell matrix holds one record per cell: item count, first block, last block. Blocks hold 4
// (CBlock), 12 (CBlockSmall), 28 (CBlockMedium) or 60 (CBlockBig) items; the container uses one
// kind, chosen by SetBlockSize (28 unless set; a size other than 4, 12 and 60 means 28). Blocks of
// each kind come from a CALBlockVector of that kind and are never freed one by one: clearing a
// cell keeps its chain for reuse, Compact rebuilds the chains with no spare blocks and returns the
// rest, Free returns everything.
//
// A cursor walks a cell's items in insertion order. Items are plain values (element codes,
// pointers).

#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "suitelibs/geomprim/block_vec_alloc.h"
#include "suitelibs/geomprim/block_vector.h"
#include "suitelibs/geomprim/matrix.h"

template <class T, class Alloc = CALBlockVecAlloc>
class CALCGridContainer {
  static_assert(std::is_trivially_copyable_v<T>, "cell items are plain values");

 public:
  struct CBlockHeader;

  struct CData {
    int mItemCount;
    CBlockHeader* mFirstBlock;
    CBlockHeader* mLastBlock;
  };

  struct CBlockHeader {
    int mUsed;  // items stored in this block
    CBlockHeader* mNextBlock;
    CData* mOwner;
    CBlockHeader* mPrevBlock;
  };

  // A block: the header, then the items. The header is the first member, so a block and its
  // header share one address.
  template <int N>
  struct CBlockN {
    CBlockHeader mHeader;
    T mItems[N];
  };
  using CBlock = CBlockN<4>;
  using CBlockSmall = CBlockN<12>;
  using CBlockMedium = CBlockN<28>;
  using CBlockBig = CBlockN<60>;

  // Position in one cell's list; two cursors are equal when they stand on the same slot.
  class CCursor {
   public:
    CCursor() = default;
    CCursor(const CALCGridContainer* owner, CBlockHeader* block, T* slot)
        : mOwner(owner), mBlock(block), mSlot(slot), mEnd(block ? slot - SlotIndex(owner, block, slot) + owner->mBlockSize : nullptr) {}
    const T& operator*() const { return *mSlot; }
    CCursor& operator++() {
      ++mSlot;
      if (mSlot == mEnd && mBlock->mNextBlock && mBlock->mNextBlock->mUsed > 0) {
        mBlock = mBlock->mNextBlock;
        mSlot = mOwner->Items(mBlock);
        mEnd = mSlot + mOwner->mBlockSize;
      }
      return *this;
    }
    bool operator==(const CCursor& o) const { return mSlot == o.mSlot; }
    bool operator!=(const CCursor& o) const { return mSlot != o.mSlot; }

   private:
    static int SlotIndex(const CALCGridContainer* owner, CBlockHeader* block, T* slot) {
      return static_cast<int>(slot - owner->Items(block));
    }

    const CALCGridContainer* mOwner = nullptr;
    CBlockHeader* mBlock = nullptr;
    T* mSlot = nullptr;
    T* mEnd = nullptr;  // one past the current block's slots
  };

  CALCGridContainer() = default;
  CALCGridContainer(const CALCGridContainer&) = delete;
  CALCGridContainer& operator=(const CALCGridContainer&) = delete;
  virtual ~CALCGridContainer() = default;

  // 4, 12, 28 or 60 items per block; any other size means 28. Set it while the container holds no
  // block.
  void SetBlockSize(int size) {
    assert(mBlockCount == 0);
    mBlockSize = size == 4 || size == 12 || size == 60 ? size : 28;
  }
  int BlockSize() const { return mBlockSize; }
  // Blocks handed out since the last Compact or Free.
  int BlockCount() const { return mBlockCount; }

  // nx x ny empty cells; all blocks are returned.
  void SetSize(int nx, int ny) {
    Free();
    mCells.SetSize(nx, ny);
  }
  int Nx() const { return mCells.Rows(); }
  int Ny() const { return mCells.Columns(); }
  CData& Cell(int ix, int iy) { return mCells(ix, iy); }
  const CData& Cell(int ix, int iy) const { return mCells(ix, iy); }
  int CellCount(int ix, int iy) const { return mCells(ix, iy).mItemCount; }

  // Appends an item to cell [ix][iy]; no bounds check.
  void AddToCell(int ix, int iy, const T& item) {
    CData& cell = mCells(ix, iy);
    ++cell.mItemCount;
    CBlockHeader* last = cell.mLastBlock;
    if (last) {
      if (last->mUsed < mBlockSize) {
        Items(last)[last->mUsed++] = item;
        return;
      }
      if (last->mNextBlock) {  // kept from an earlier filling of the cell
        last = last->mNextBlock;
        cell.mLastBlock = last;
        last->mUsed = 0;
        Items(last)[last->mUsed++] = item;
        return;
      }
    }
    CBlockHeader* block = NewBlock();
    if (!cell.mFirstBlock) cell.mFirstBlock = block;
    if (last) last->mNextBlock = block;
    block->mPrevBlock = last;
    block->mOwner = &cell;
    cell.mLastBlock = block;
    Items(block)[block->mUsed++] = item;
  }
  // Empties the cell; its blocks stay linked for reuse.
  void ClearCell(int ix, int iy) {
    CData& cell = mCells(ix, iy);
    for (CBlockHeader* b = cell.mFirstBlock; b; b = b->mNextBlock) b->mUsed = 0;
    cell.mItemCount = 0;
    cell.mLastBlock = cell.mFirstBlock;
  }
  // Empties every cell, keeping the blocks.
  void Clear() {
    for (int i = 0; i < Nx(); ++i)
      for (int j = 0; j < Ny(); ++j) ClearCell(i, j);
  }
  // Rebuilds every chain with just the blocks its items need, in a fresh block store, and returns
  // the old store; items keep their order. Block addresses change.
  void Compact() {
    Pools old;
    old.Swap(mPools);
    mBlockCount = 0;
    std::vector<T> items;
    for (int i = 0; i < Nx(); ++i) {
      for (int j = 0; j < Ny(); ++j) {
        CData& cell = mCells(i, j);
        items.clear();
        for (CCursor c = Begin(i, j), e = End(i, j); c != e; ++c) items.push_back(*c);
        cell.mItemCount = 0;
        cell.mFirstBlock = cell.mLastBlock = nullptr;
        for (const T& item : items) AddToCell(i, j, item);
      }
    }
  }
  // Returns every block and the cell matrix; 0 x 0.
  void Free() {
    mPools.Free();
    mBlockCount = 0;
    mCells.Free();
  }

  // The first item of the cell, or its end when it is empty.
  CCursor Begin(int ix, int iy) const {
    const CData& cell = mCells(ix, iy);
    if (cell.mItemCount == 0) return End(ix, iy);
    return CCursor(this, cell.mFirstBlock, Items(cell.mFirstBlock));
  }
  // One past the cell's last item.
  CCursor End(int ix, int iy) const {
    const CData& cell = mCells(ix, iy);
    CBlockHeader* last = cell.mLastBlock;
    if (!last) return CCursor(this, nullptr, nullptr);
    return CCursor(this, last, Items(last) + last->mUsed);
  }
  // Linear index of a cell.
  int CellIndex(int ix, int iy) const { return iy + ix * Ny(); }

  // The item slots of a block.
  T* Items(CBlockHeader* block) const {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + offsetof(CBlock, mItems));
  }
  static_assert(offsetof(CBlock, mItems) == offsetof(CBlockBig, mItems));

 private:
  // One block store per kind; only the one of the chosen size hands out blocks.
  struct Pools {
    CALBlockVector<CBlock, Alloc> small4;
    CALBlockVector<CBlockSmall, Alloc> small12;
    CALBlockVector<CBlockMedium, Alloc> medium28;
    CALBlockVector<CBlockBig, Alloc> big60;
    void Swap(Pools& o) {
      small4.Swap(o.small4);
      small12.Swap(o.small12);
      medium28.Swap(o.medium28);
      big60.Swap(o.big60);
    }
    void Free() {
      small4.Free();
      small12.Free();
      medium28.Free();
      big60.Free();
    }
  };

  // A zeroed block of the container's kind.
  CBlockHeader* NewBlock() {
    CBlockHeader* block;
    switch (mBlockSize) {
      case 4:
        block = &mPools.small4.PushBack().mHeader;
        break;
      case 12:
        block = &mPools.small12.PushBack().mHeader;
        break;
      case 60:
        block = &mPools.big60.PushBack().mHeader;
        break;
      default:
        block = &mPools.medium28.PushBack().mHeader;
        break;
    }
    block->mUsed = 0;
    block->mNextBlock = block->mPrevBlock = nullptr;
    block->mOwner = nullptr;
    ++mBlockCount;
    return block;
  }

  CALMatrix<CData> mCells;
  int mBlockSize = 28;
  int mBlockCount = 0;
  Pools mPools;
};
