#include "suitelibs/geomprim/cgrid_container.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Container = CALCGridContainer<int>;

std::vector<int> Items(const Container& c, int ix, int iy) {
  std::vector<int> items;
  for (auto it = c.Begin(ix, iy), end = c.End(ix, iy); it != end; ++it) items.push_back(*it);
  return items;
}

TEST(CGridContainerTest, TheFifthItemOfACellOpensASecondBlock) {
  Container c;
  EXPECT_EQ(c.BlockSize(), 28);
  c.SetBlockSize(4);
  c.SetSize(3, 2);
  EXPECT_EQ(c.Begin(1, 1), c.End(1, 1));
  for (int k = 1; k <= 5; ++k) c.AddToCell(1, 1, k * 10);
  const Container::CData& cell = c.Cell(1, 1);
  EXPECT_EQ(cell.mItemCount, 5);
  ASSERT_NE(cell.mFirstBlock, cell.mLastBlock);
  EXPECT_EQ(cell.mFirstBlock->mUsed, 4);
  EXPECT_EQ(cell.mLastBlock->mUsed, 1);
  EXPECT_EQ(cell.mFirstBlock->mNextBlock, cell.mLastBlock);
  EXPECT_EQ(cell.mLastBlock->mPrevBlock, cell.mFirstBlock);
  EXPECT_EQ(cell.mLastBlock->mOwner, &cell);
  EXPECT_EQ(c.BlockCount(), 2);
  EXPECT_EQ(Items(c, 1, 1), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(c.CellCount(0, 0), 0);
  EXPECT_EQ(c.CellIndex(2, 1), 1 + 2 * 2);
}

TEST(CGridContainerTest, ClearingKeepsTheBlocksForReuse) {
  Container c;
  c.SetBlockSize(4);
  c.SetSize(2, 2);
  for (int k = 0; k < 8; ++k) c.AddToCell(0, 1, k);  // exactly two full blocks
  const Container::CBlockHeader* first = c.Cell(0, 1).mFirstBlock;
  c.ClearCell(0, 1);
  EXPECT_EQ(c.CellCount(0, 1), 0);
  EXPECT_EQ(c.Begin(0, 1), c.End(0, 1));
  for (int k = 0; k < 6; ++k) c.AddToCell(0, 1, 100 + k);
  EXPECT_EQ(c.BlockCount(), 2);  // no new block
  EXPECT_EQ(c.Cell(0, 1).mFirstBlock, first);
  EXPECT_EQ(Items(c, 0, 1), (std::vector<int>{100, 101, 102, 103, 104, 105}));
  c.Clear();
  c.AddToCell(0, 1, 7);
  EXPECT_EQ(Items(c, 0, 1), (std::vector<int>{7}));  // the kept second block holds nothing now
  c.AddToCell(0, 1, 8);
  c.AddToCell(0, 1, 9);
  c.AddToCell(0, 1, 10);
  c.AddToCell(0, 1, 11);
  EXPECT_EQ(Items(c, 0, 1), (std::vector<int>{7, 8, 9, 10, 11}));
  EXPECT_EQ(c.BlockCount(), 2);
}

TEST(CGridContainerTest, RandomFillingKeepsInsertionOrderForEveryBlockSize) {
  std::mt19937 rng(17);
  for (int blockSize : {4, 12, 28, 60, 7}) {
    Container c;
    c.SetBlockSize(blockSize);
    EXPECT_EQ(c.BlockSize(), blockSize == 7 ? 28 : blockSize);
    c.SetSize(9, 7);
    std::vector<std::vector<int>> reference(63);
    for (int k = 0; k < 5000; ++k) {
      const int ix = static_cast<int>(rng() % 9);
      const int iy = static_cast<int>(rng() % 7);
      if (rng() % 500 == 0) {
        c.ClearCell(ix, iy);
        reference[static_cast<size_t>(c.CellIndex(ix, iy))].clear();
        continue;
      }
      c.AddToCell(ix, iy, k);
      reference[static_cast<size_t>(c.CellIndex(ix, iy))].push_back(k);
    }
    for (int ix = 0; ix < 9; ++ix)
      for (int iy = 0; iy < 7; ++iy) {
        const auto& expected = reference[static_cast<size_t>(c.CellIndex(ix, iy))];
        ASSERT_EQ(Items(c, ix, iy), expected);
        ASSERT_EQ(c.CellCount(ix, iy), static_cast<int>(expected.size()));
      }

    // Compaction: every chain just as long as its items need, items in order.
    for (int iy = 0; iy < 7; ++iy) {
      c.ClearCell(0, iy);
      reference[static_cast<size_t>(c.CellIndex(0, iy))].clear();
    }
    const int before = c.BlockCount();
    c.Compact();
    int needed = 0;
    for (const auto& items : reference) needed += (static_cast<int>(items.size()) + c.BlockSize() - 1) / c.BlockSize();
    EXPECT_EQ(c.BlockCount(), needed);
    EXPECT_LE(c.BlockCount(), before);
    for (int ix = 0; ix < 9; ++ix)
      for (int iy = 0; iy < 7; ++iy) ASSERT_EQ(Items(c, ix, iy), reference[static_cast<size_t>(c.CellIndex(ix, iy))]);
    c.AddToCell(0, 0, -1);
    EXPECT_EQ(Items(c, 0, 0), std::vector<int>{-1});
  }
}

TEST(CGridContainerTest, FreeReturnsEverything) {
  CALCGridContainer<const void*> c;
  c.SetSize(4, 4);
  int anchor = 0;
  for (int k = 0; k < 100; ++k) c.AddToCell(k % 4, k / 25, &anchor);
  EXPECT_GT(c.BlockCount(), 0);
  c.Free();
  EXPECT_EQ(c.Nx(), 0);
  EXPECT_EQ(c.BlockCount(), 0);
  c.SetBlockSize(12);
  c.SetSize(1, 1);
  c.AddToCell(0, 0, &anchor);
  EXPECT_EQ(*c.Begin(0, 0), &anchor);
}

}  // namespace
