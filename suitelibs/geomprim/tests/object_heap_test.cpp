#include "suitelibs/geomprim/object_heap.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

struct SCounted {
  explicit SCounted(int v) : value(v) { ++live; }
  ~SCounted() { --live; }
  int value;
  double payload[3] = {1, 2, 3};
  static int live;
};
int SCounted::live = 0;

TEST(ObjHeapTest, PointersStayValidWhileAMillionObjectsAreAdded) {
  CALObjHeap<SCounted> pool;
  std::vector<SCounted*> objects;
  objects.reserve(1000000);
  for (int i = 0; i < 1000000; ++i) objects.push_back(pool.NewObject(i));
  EXPECT_EQ(pool.Count(), 1000000);
  EXPECT_EQ(pool.NumArrays(), (1000000 + 1023) / 1024);
  for (int i = 0; i < 1000000; i += 4999) {
    ASSERT_EQ(objects[static_cast<size_t>(i)]->value, i);
    ASSERT_EQ(objects[static_cast<size_t>(i)]->payload[2], 3.0);
  }
  // Enumeration follows allocation order.
  int expected = 0;
  bool ordered = true;
  pool.ForEach([&](SCounted& o) { ordered = ordered && o.value == expected++; });
  EXPECT_TRUE(ordered);
  EXPECT_EQ(expected, 1000000);
}

TEST(ObjHeapTest, TheLastReleasedIsReusedFirstAndTheLiveByteTracksUse) {
  SCounted::live = 0;
  {
    CALObjHeap<SCounted> pool(4);
    SCounted* a = pool.NewObject(1);
    SCounted* b = pool.NewObject(2);
    SCounted* c = pool.NewObject(3);
    EXPECT_TRUE(CALObjHeap<SCounted>::IsLive(b));
    pool.FreeObject(a);
    pool.FreeObject(b);
    EXPECT_FALSE(CALObjHeap<SCounted>::IsLive(b));
    EXPECT_EQ(SCounted::live, 1);
    EXPECT_EQ(pool.NewObject(20), b);
    EXPECT_EQ(pool.NewObject(10), a);
    SCounted* d = pool.NewObject(4);
    SCounted* e = pool.NewObject(5);  // a second array
    EXPECT_EQ(pool.NumArrays(), 2);
    std::vector<int> values;
    pool.ForEach([&](SCounted& o) { values.push_back(o.value); });
    EXPECT_EQ(values, (std::vector<int>{10, 20, 3, 4, 5}));
    (void)c;
    (void)d;
    (void)e;
    EXPECT_EQ(SCounted::live, 5);
    pool.Clear();  // destroys the objects, keeps the arrays
    EXPECT_EQ(SCounted::live, 0);
    EXPECT_EQ(pool.NumArrays(), 2);
    EXPECT_EQ(pool.NewObject(7), a);  // the first element of the first array again
    pool.NewObject(8);
  }
  EXPECT_EQ(SCounted::live, 0);  // the pool's destructor destroys what is live
}

TEST(ObjHeapTest, SmallObjectsKeepTheirLiveByteApartFromTheFreeListLink) {
  CALObjHeap<int> pool(8);
  EXPECT_EQ(pool.ElementSize(), 16);  // one pointer for the link, one live byte, padded to 8
  int* a = pool.NewObject(-1);
  int* b = pool.NewObject(-1);
  pool.FreeObject(a);
  EXPECT_FALSE(CALObjHeap<int>::IsLive(a));
  EXPECT_TRUE(CALObjHeap<int>::IsLive(b));
  int count = 0;
  pool.ForEach([&](int&) { ++count; });
  EXPECT_EQ(count, 1);
}

TEST(HeapTest, ClearKeepsTheArraysAndFreeAllReturnsThem) {
  HANDLE privateHeap = CALMemoryMngr::Instance().HeapCreate();
  {
    CALHeap heap(1024, privateHeap);
    heap.SetElementSize(96);
    EXPECT_EQ(heap.ElementSize(), 96);
    EXPECT_FALSE(heap.HasRoomInArray());
    void* first = heap.NewObject();
    for (int i = 1; i < 3000; ++i) heap.NewObject();
    EXPECT_EQ(heap.NumArrays(), 3);
    EXPECT_EQ(heap.UsedInArray(2), 3000 - 2048);
    EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).blocks, 3);
    heap.Clear();
    EXPECT_EQ(heap.NumArrays(), 3);
    EXPECT_EQ(heap.NewObject(), first);
    heap.FreeObject(first);
    EXPECT_EQ(heap.FreeCount(), 1);
    heap.FreeAll();
    EXPECT_EQ(heap.NumArrays(), 0);
    EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).blocks, 0);
    heap.Init();
    EXPECT_NE(heap.NewObject(), nullptr);
  }
  EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).blocks, 0);
  CALMemoryMngr::Instance().HeapDestroy(privateHeap);
}

TEST(HeapAllocTest, ListNodesComeFromThePool) {
  CALHeap heap(16);
  {
    std::list<int, CALHeapAlloc<int>> list{CALHeapAlloc<int>(&heap)};
    for (int i = 0; i < 40; ++i) list.push_back(i);
    EXPECT_EQ(heap.NumArrays(), 3);  // 40 nodes, 16 per array
    list.pop_front();
    list.push_back(40);  // the released node comes back
    EXPECT_EQ(heap.NumArrays(), 3);
    EXPECT_EQ(list.back(), 40);
  }
  EXPECT_EQ(heap.FreeCount(), 40);
  std::list<int, CALHeapAlloc<int>> general;  // no pool: the general allocator
  general.push_back(1);
  EXPECT_EQ(general.front(), 1);
}

}  // namespace
