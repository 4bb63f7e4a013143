#include "foundation/threads/growing_heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
BYTE* At(void* p) { return static_cast<BYTE*>(p); }
}  // namespace

TEST(GrowingHeapTest, PageSizeIsTheAllocationGranularity) {
  CGrowingHeap heap;
  EXPECT_EQ(CGrowingHeap::sm_PageSize, 65536u);
}

TEST(GrowingHeapTest, PiecesFollowEachOtherAndFillPages) {
  CGrowingHeap heap(false);
  BYTE* a = At(heap.Allocate(10));
  BYTE* b = At(heap.Allocate(10));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, a + 10);
  BYTE* rest = At(heap.Allocate(65536 - 20));  // exactly fills the page
  EXPECT_EQ(rest, a + 20);
  BYTE* next = At(heap.Allocate(1));  // a new page
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next < a || next >= a + 65536);
  std::memset(a, 0xAB, 65536);  // the whole page is writable
  *next = 1;
}

TEST(GrowingHeapTest, Limits) {
  CGrowingHeap heap;
  BYTE* whole = At(heap.Allocate(65536));
  ASSERT_NE(whole, nullptr);
  BYTE* one = At(heap.Allocate(1));
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one < whole || one >= whole + 65536);
  EXPECT_EQ(heap.Allocate(65537), nullptr);
  EXPECT_EQ(heap.Allocate(0xFFFFFFFFu), nullptr);
}

TEST(GrowingHeapTest, ClearReusesPagesInOrderAndReleaseStartsOver) {
  CGrowingHeap heap;
  void* first[3];
  for (auto& p : first) p = heap.Allocate(40000);
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
  heap.Clear();
  for (void* p : first) EXPECT_EQ(heap.Allocate(40000), p);
  // A fourth page is added once the old ones are used up.
  void* fourth = heap.Allocate(40000);
  ASSERT_NE(fourth, nullptr);
  for (void* p : first) EXPECT_NE(fourth, p);

  heap.Release();
  BYTE* again = At(heap.Allocate(100));
  ASSERT_NE(again, nullptr);
  std::memset(again, 0, 100);
}

TEST(GrowingHeapTest, CopyOwnsItsOwnPages) {
  CGrowingHeap original;
  auto* text = static_cast<char*>(original.Allocate(6));
  std::memcpy(text, "hello", 6);
  original.Allocate(60000);
  original.Allocate(60000);  // second page is current

  CGrowingHeap copy(original);
  BYTE* nextInOriginal = At(original.Allocate(10));
  BYTE* nextInCopy = At(copy.Allocate(10));
  ASSERT_NE(nextInCopy, nullptr);
  EXPECT_NE(nextInCopy, nextInOriginal);

  CGrowingHeap assigned(false);
  assigned = copy;
  assigned = assigned;
  copy.Release();  // the others keep their pages
  EXPECT_STREQ(text, "hello");
  EXPECT_NE(assigned.Allocate(10), nullptr);
  assigned.Clear();
  EXPECT_STREQ(static_cast<char*>(assigned.Allocate(6)), "hello");  // the bytes were copied
}
