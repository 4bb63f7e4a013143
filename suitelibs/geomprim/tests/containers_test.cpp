#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

#include "suitelibs/geomprim/block_vector.h"
#include "suitelibs/geomprim/fixed_containers.h"
#include "suitelibs/geomprim/lists.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

namespace {

// Capacities that pushing one element at a time goes through.
template <class T>
std::vector<int> CapacitySequence(int pushes) {
  CALVector<T> v;
  std::vector<int> seen{v.Capacity()};
  for (int i = 0; i < pushes; ++i) {
    v.PushBack(T());
    if (v.Capacity() != seen.back()) seen.push_back(v.Capacity());
  }
  return seen;
}

TEST(VectorTest, EightByteElementsDoubleUpToFiveMebibytesThenGrowByThatMuch) {
  EXPECT_EQ(CALVector<CALVec2d<int>>::kGrowthStep, 655360);
  const std::vector<int> seen = CapacitySequence<CALVec2d<int>>(1703937);
  std::vector<int> expected{0};
  for (int c = 1; c <= 1048576; c *= 2) expected.push_back(c);
  expected.push_back(1703936);  // 1 048 576 + 655 360
  expected.push_back(2359296);
  EXPECT_EQ(seen, expected);
}

TEST(VectorTest, GrowthStepsByElementSize) {
  struct S12 {
    int a[3];
  };
  struct S24 {
    double a[3];
  };
  struct S120 {
    char a[120];
  };
  struct S136 {
    char a[136];
  };
  EXPECT_EQ(CALVector<int>::kGrowthStep, 1310720);
  EXPECT_EQ(CALVector<S12>::kGrowthStep, 436906);
  EXPECT_EQ(CALVector<CALVec3d<double>>::kGrowthStep, 218453);
  EXPECT_EQ(CALVector<S24>::kGrowthStep, 218453);
  EXPECT_EQ(CALVector<S120>::kGrowthStep, 43690);
  EXPECT_EQ(CALVector<S136>::kGrowthStep, 38550);
  struct SCase {
    int capacity;
    int next;
  };
  for (const SCase& c : {SCase{0, 1}, SCase{1, 2}, SCase{655359, 1310718}, SCase{655360, 1310720},
                         SCase{1310720, 1966080}}) {
    EXPECT_EQ(CALVector<CALVec2d<int>>::NextCapacity(c.capacity), c.next) << c.capacity;
  }
}

TEST(VectorTest, AFullVectorOfExactCapacityGrowsByTheRule) {
  for (int capacity : {655359, 655360}) {
    CALVector<double> v;
    v.Reserve(capacity);
    EXPECT_EQ(v.Capacity(), capacity);  // Reserve is exact
    v.Resize(capacity);
    v.PushBack(1.0);
    EXPECT_EQ(v.Capacity(), capacity == 655359 ? 1310718 : 1310720);
    EXPECT_EQ(v.Count(), capacity + 1);
  }
}

TEST(VectorTest, PushingAnElementOfTheVectorItselfIsSafe) {
  CALVector<CALVec3d<double>> v;
  v.PushBack({1, 2, 3});
  for (int i = 0; i < 20; ++i) {
    const bool full = v.Count() == v.Capacity();
    v.PushBack(v[0]);  // the block moves while the value is read
    if (full) {
      EXPECT_EQ(v.Back(), CALVec3d<double>(1, 2, 3));
    }
  }
  for (const auto& p : v) EXPECT_EQ(p, CALVec3d<double>(1, 2, 3));
}

TEST(VectorTest, ClearingKeepsTheBlockAndAssignmentReusesItWhenLargeEnough) {
  CALVector<int> a;
  for (int i = 0; i < 10; ++i) a.PushBack(i);
  const int* block = a.Data();
  const int capacity = a.Capacity();
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Data(), block);
  EXPECT_EQ(a.Capacity(), capacity);
  EXPECT_EQ(a[3], 3);  // elements stay constructed

  CALVector<int> three(3, 7);
  CALVector<int> five(5, 9);
  three = five;  // count 3 < 5: a block of exactly 5
  EXPECT_EQ(three.Capacity(), 5);
  EXPECT_EQ(three.Count(), 5);
  const int* fiveBlock = five.Data();
  CALVector<int> two(2, 1);
  five = two;  // count 5 >= 2: the block stays
  EXPECT_EQ(five.Data(), fiveBlock);
  EXPECT_EQ(five.Capacity(), 5);
  EXPECT_EQ(five.Count(), 2);
  five = five;
  EXPECT_EQ(five.Count(), 2);

  CALVector<int> copy(three);
  EXPECT_EQ(copy.Capacity(), 5);
  EXPECT_EQ(copy[4], 9);
  copy.ReleaseMemory();
  EXPECT_EQ(copy.Data(), nullptr);
  EXPECT_EQ(copy.Capacity(), 0);
}

TEST(VectorTest, NewSlotsAreZeroedOrDefaultConstructed) {
  struct SSample {
    float z = -1e18f;
    float slope = 1e18f;
  };
  CALVector<SSample> samples(4);
  EXPECT_EQ(samples.Data()[3].z, -1e18f);
  CALVector<CALVec2d<float>> points(4);
  EXPECT_EQ(points.Data()[3], CALVec2d<float>(0, 0));
  HANDLE heap = CALMemoryMngr::Instance().HeapCreate();
  {
    CALVector<int> onHeap;
    onHeap.GetAllocator().SetHeap(heap);
    onHeap.PushBack(1);
    EXPECT_EQ(CALMemoryMngr::BlockHeap(onHeap.Data()), heap);
  }
  EXPECT_EQ(CALMemoryMngr::Counters(heap).blocks, 0);
  CALMemoryMngr::Instance().HeapDestroy(heap);
}

TEST(StdVectorTest, StorageComesFromTheMemoryManager) {
  HANDLE heap = CALMemoryMngr::Instance().CurrentHeap();
  const auto before = CALMemoryMngr::Counters(heap);
  {
    CALStdVector<int> v{1, 2, 3};
    v.push_back(4);
    EXPECT_GT(CALMemoryMngr::Counters(heap).blocks, before.blocks);
    CALStdVector<int> w = v;
    EXPECT_EQ(w.size(), 4u);
  }
  EXPECT_EQ(CALMemoryMngr::Counters(heap).blocks, before.blocks);
}

TEST(MatrixTest, SizeCopyAndFree) {
  CALMatrix<int> m;
  EXPECT_EQ(m.Rows(), 0);
  m.SetSize(3, 3);
  EXPECT_EQ(m(2, 2), 0);
  m(1, 2) = 5;
  m.SetSize(3, 3);  // same size: contents kept
  EXPECT_EQ(m(1, 2), 5);

  CALMatrix<int> copy = m;
  EXPECT_EQ(copy.Rows(), 3);
  EXPECT_EQ(copy(1, 2), 5);
  CALMatrix<int> empty;
  copy.Copy(empty);  // copying an empty matrix empties the target
  EXPECT_EQ(copy.Rows(), 0);
  EXPECT_EQ(copy.Columns(), 0);
  EXPECT_TRUE(copy.IsEmpty());

  m.SetSize(0, 5);  // frees
  EXPECT_EQ(m.Rows(), 0);
  EXPECT_EQ(m.Columns(), 0);
  EXPECT_TRUE(m.IsEmpty());

  CALMatrix<int> a(2, 3);
  CALMatrix<int> b(2, 3);
  a.Fill(4);
  b(0, 1) = 9;
  b(1, 2) = -1;
  a.MaxWith(b);
  EXPECT_EQ(a(0, 1), 9);
  EXPECT_EQ(a(1, 2), 4);
  EXPECT_EQ(a.CellSize(), 0.0f);
  EXPECT_EQ(a.Origin(), CALVec2d<int>(0, 0));
  CALMatrix<char> shaped;
  shaped.AdoptGeometry(a);
  EXPECT_TRUE(shaped.SameGeometry(a));
}

TEST(SimpleStackTest, APushOntoAFullStackIsDropped) {
  CALSimpleStack<CALVec2d<int>, 1000> stack;
  EXPECT_TRUE(stack.IsEmpty());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(stack.TryPush({i, -i}));
  EXPECT_FALSE(stack.TryPush({5000, 5000}));  // the 1001st
  EXPECT_EQ(stack.Count(), 1000);
  EXPECT_EQ(stack.Top(), CALVec2d<int>(999, -999));
  CALSimpleStack<CALVec2d<int>, 1000> copy(stack);
  EXPECT_EQ(copy.Pop(), CALVec2d<int>(999, -999));
  EXPECT_EQ(copy.Count(), 999);
  EXPECT_EQ(stack.Count(), 1000);
  stack.Clear();
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(PartialSetTest, KeysOfOneSlotEvictEachOther) {
  CALPartialSet<int, 761> set;
  set.Insert(5);
  EXPECT_FALSE(set.TestAndInsert(766));
  EXPECT_FALSE(set.Contains(5));
  EXPECT_TRUE(set.Contains(766));
  EXPECT_TRUE(set.TestAndInsert(766));
  set.NewGeneration();
  EXPECT_FALSE(set.Contains(5));
  EXPECT_FALSE(set.Contains(766));
}

TEST(PartialSetTest, NeverAnswersTrueForAKeyNotInsertedAcrossTheGenerationRestart) {
  CALPartialSet<int, 10> set;
  set.SetGenerationLimit(4);
  set.Insert(3);  // generation 1
  EXPECT_EQ(set.NewGeneration(), 2);
  EXPECT_EQ(set.NewGeneration(), 3);
  EXPECT_EQ(set.NewGeneration(), 1);  // restart
  EXPECT_FALSE(set.Contains(3));
  // A random run against a reference that only forgets on collisions.
  std::mt19937 rng(7);
  CALPartialSet<int, 761> big;
  std::vector<int> inserted;
  for (int round = 0; round < 50; ++round) {
    inserted.clear();
    for (int i = 0; i < 200; ++i) {
      const int key = static_cast<int>(rng() % 5000);
      if (big.TestAndInsert(key)) {
        EXPECT_NE(std::find(inserted.begin(), inserted.end(), key), inserted.end());
      }
      inserted.push_back(key);
    }
    big.NewGeneration();
  }
}

TEST(BlockVectorTest, ElementAccessFollowsTheBlockTable) {
  for (int elementSize : {1, 4, 8, 12, 128, 5000}) {
    const CALBlockVecAlloc alloc(elementSize);
    // Walk the blocks one after another and compare with the index rule.
    int block = 0;
    int start = 0;
    for (int i = 0; i < 20 * alloc.BlockSizes()[5]; ++i) {
      if (i == start + alloc.BlockSize(block)) {
        start = i;
        ++block;
      }
      int b = -1;
      int entry = -1;
      alloc.IndexToBlock(i, b, entry);
      ASSERT_EQ(b, block) << elementSize << " " << i;
      ASSERT_EQ(entry, i - start) << elementSize << " " << i;
      ASSERT_EQ(alloc.BlockStart(b), start);
    }
  }
}

TEST(BlockVectorTest, ElementsNeverMoveAndTheEndWorksAsAStack) {
  CALBlockVector<CALVec3d<double>> v;
  std::vector<const CALVec3d<double>*> addresses;
  for (int i = 0; i < 200000; ++i) {
    CALVec3d<double>& added = v.PushBack({double(i), 0, 0});
    if (i % 997 == 0) addresses.push_back(&added);
  }
  for (size_t k = 0; k < addresses.size(); ++k) {
    EXPECT_EQ(addresses[k], &v[static_cast<int>(k * 997)]);
    EXPECT_EQ(addresses[k]->x, double(k * 997));
  }
  int expected = 0;
  for (const auto& p : v) ASSERT_EQ(p.x, expected++);
  EXPECT_EQ(expected, 200000);

  const int blocks = v.NumBlocks();
  for (int i = 199999; i >= 100000; --i) ASSERT_EQ(v.Pop().x, i);
  EXPECT_EQ(v.Count(), 100000);
  EXPECT_EQ(v.Back().x, 99999);
  v.Clear();  // blocks kept for reuse
  EXPECT_EQ(v.NumBlocks(), blocks);
  v.PushBack({1, 2, 3});
  v.FreeUnusedBlocks();
  EXPECT_EQ(v.NumBlocks(), 1);
  v.Free();
  EXPECT_EQ(v.NumBlocks(), 0);
  EXPECT_TRUE(v.IsEmpty());
}

TEST(BlockVectorTest, ReserveInBlockAndSwap) {
  CALBlockVector<float, CALBlockVecAllocConst<4, 10>> pages;  // pages of 1024 values
  for (int i = 0; i < 1000; ++i) pages.PushBack(1.0f);
  ASSERT_TRUE(pages.ReserveInBlock(24));  // fits on page 0
  EXPECT_EQ(pages.Count(), 1000);
  ASSERT_TRUE(pages.ReserveInBlock(100));  // moves to page 1
  EXPECT_EQ(pages.Count(), 1024);
  EXPECT_EQ(pages[1023], 0.0f);
  EXPECT_FALSE(pages.ReserveInBlock(2000));

  CALBlockVector<int> a;
  CALBlockVector<int> b;
  for (int i = 0; i < 10; ++i) a.PushBack(i);
  int* third = &a[3];
  EXPECT_TRUE(a.Swap(b));
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(&b[3], third);
  CALBlockVector<int> copy(b);
  EXPECT_EQ(copy[9], 9);
}

TEST(ListTest, NodesAreLinkedByIndexInInsertionOrder) {
  CALList<int> list;
  EXPECT_EQ(list.Head(), -1);
  const int a = list.PushBack(1);
  list.PushBack(3);
  auto it = list.Begin();
  ++it;
  list.Insert(it, 2);          // before 3
  list.Insert(list.Begin(), 0);  // new head
  list.Insert(list.End(), 4);
  std::vector<int> order;
  for (int value : list) order.push_back(value);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Node(a).prev, 3);  // the node of 0 was appended fourth
  auto back = list.End();
  --back;
  EXPECT_EQ(*back, 4);
  CALList<int> copy(list);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Begin(), list.End());
  EXPECT_EQ(copy.Count(), 5);
  EXPECT_EQ(*copy.Begin(), 0);
}

TEST(SimpleQueueTest, PoppedElementsStayUntilClear) {
  CALSimpleQueue<int> q;
  for (int i = 0; i < 5; ++i) q.Push(i);
  EXPECT_EQ(q.Pop(), 0);
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.Count(), 3);
  q.Push(5);
  int sum = 0;
  while (!q.IsEmpty()) sum += q.Pop();
  EXPECT_EQ(sum, 2 + 3 + 4 + 5);
  q.Clear();
  EXPECT_TRUE(q.IsEmpty());
}

TEST(SimpleListTest, AppendsAtTheTailAndKeepsElementsInPlace) {
  CALSimpleList<std::vector<int>> list;
  std::vector<int>& first = list.PushBack(1, 7);
  for (int i = 2; i < 100; ++i) list.PushBack(static_cast<size_t>(i), i);
  list.PushFront(0, 0);
  EXPECT_EQ(&*(++list.Begin()), &first);
  EXPECT_EQ(list.Count(), 100);
  EXPECT_EQ(list.Back().size(), 99u);
  CALSimpleList<std::vector<int>> copy = list;
  list.PopFront();
  EXPECT_EQ(list.Front(), std::vector<int>{7});
  size_t n = 0;
  for (const auto& v : copy) EXPECT_EQ(v.size(), n++);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
