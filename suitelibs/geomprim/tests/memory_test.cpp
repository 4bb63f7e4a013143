#include "suitelibs/geomprim/memory_mngr.h"

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <thread>
#include <vector>

#include "suitelibs/geomprim/block_vector.h"
#include "suitelibs/geomprim/lists.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/object_heap.h"
#include "suitelibs/geomprim/small_vector.h"

namespace {

CALMemoryMngr& Mngr() { return CALMemoryMngr::Instance(); }

TEST(MemoryMngrTest, ABlockOfAWorkerHeapFreedOnTheMainThreadReturnsToThatHeap) {
  HANDLE mainHeap = Mngr().CurrentHeap();
  HANDLE workerHeap = nullptr;
  void* block = nullptr;
  CALMemoryMngr::SHeapCounters before;
  CALMemoryMngr::SHeapCounters during;
  std::thread worker([&] {
    before = CALMemoryMngr::Counters(Mngr().CurrentHeap());
    block = Mngr().HeapAllocOnCurrent(1000, workerHeap);
    during = CALMemoryMngr::Counters(workerHeap);
  });
  worker.join();
  ASSERT_NE(workerHeap, nullptr);
  EXPECT_NE(workerHeap, mainHeap);
  EXPECT_EQ(CALMemoryMngr::BlockHeap(block), workerHeap);
  EXPECT_EQ(during.blocks, before.blocks + 1);
  EXPECT_EQ(during.bytes, before.bytes + 1000);

  const CALMemoryMngr::SHeapCounters mainBefore = CALMemoryMngr::Counters(mainHeap);
  Mngr().HeapFree(block, workerHeap);  // the worker has ended; its heap is still there
  const CALMemoryMngr::SHeapCounters after = CALMemoryMngr::Counters(workerHeap);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(CALMemoryMngr::Counters(mainHeap).blocks, mainBefore.blocks);
}

TEST(MemoryMngrTest, HeapAllocUsesTheGivenHeapAndDummyFreeFreesNothing) {
  HANDLE privateHeap = Mngr().HeapCreate(0, 0);
  HANDLE heap = privateHeap;
  void* block = Mngr().HeapAlloc(64, heap);
  EXPECT_EQ(heap, privateHeap);
  EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).blocks, 1);
  Mngr().DummyFree(block, heap);
  EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).blocks, 1);
  EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).bytes, 64);
  Mngr().HeapFree(block, heap);
  EXPECT_EQ(CALMemoryMngr::Counters(privateHeap).blocks, 0);

  HANDLE none = nullptr;  // a null handle means the calling thread's heap
  void* onCurrent = Mngr().HeapAlloc(8, none);
  EXPECT_EQ(none, Mngr().CurrentHeap());
  Mngr().HeapFree(onCurrent, none);
  Mngr().HeapFree(nullptr, none);
  EXPECT_TRUE(Mngr().HeapDestroy(privateHeap));
}

TEST(MemoryMngrTest, HeapDestroyReleasesEveryBlockOfAPrivateHeap) {
  HANDLE heap = Mngr().HeapCreate();
  for (int i = 0; i < 1000; ++i) Mngr().HeapAlloc(static_cast<size_t>(i % 97 + 1), heap);
  // Containers on the private heap are released with it, without their destructors.
  auto* vector = new (Mngr().HeapAlloc(sizeof(CALVector<int>), heap)) CALVector<int>();
  vector->GetAllocator().SetHeap(heap);
  for (int i = 0; i < 5000; ++i) vector->PushBack(i);
  EXPECT_GT(CALMemoryMngr::Counters(heap).blocks, 1000);
  EXPECT_TRUE(Mngr().HeapDestroy(heap));
  EXPECT_EQ(heap, nullptr);  // LeakSanitizer checks at exit that nothing is left

  HANDLE threadHeap = Mngr().CurrentHeap();
  EXPECT_FALSE(Mngr().HeapDestroy(threadHeap));
  EXPECT_EQ(threadHeap, Mngr().CurrentHeap());
  HANDLE null = nullptr;
  EXPECT_FALSE(Mngr().HeapDestroy(null));
}

TEST(MemoryMngrTest, CrtBlocksComeFromThePlainAllocator) {
  const auto before = CALMemoryMngr::Counters(Mngr().CurrentHeap());
  void* block = Mngr().HeapAllocCRT(32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(CALMemoryMngr::Counters(Mngr().CurrentHeap()).blocks, before.blocks);
  Mngr().HeapFreeCRT(block);
}

#ifndef NDEBUG
TEST(MemoryMngrDeathTest, FreeingWithAnotherHeapsHandleFailsAnAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HANDLE privateHeap = Mngr().HeapCreate();
        HANDLE heap = privateHeap;
        void* block = Mngr().HeapAlloc(16, heap);
        Mngr().HeapFree(block, Mngr().CurrentHeap());
      },
      "another heap");
}
#endif

TEST(MemoryMngrTest, MatrixRowsAreZeroedAndReturnedToTheirHeap) {
  HANDLE heap = Mngr().CurrentHeap();
  const auto before = CALMemoryMngr::Counters(heap);
  std::vector<void*> blocks;
  std::vector<void*> rows(3000);
  HANDLE rowsHeap = nullptr;
  int id = -1;
  // 3000 rows of 1000 doubles: more than one element block.
  NALMatrix::AllocMatrix(blocks, sizeof(double), 3000, 1000, rows.data(), rowsHeap, id);
  EXPECT_EQ(rowsHeap, heap);
  EXPECT_GT(blocks.size(), 1u);
  EXPECT_EQ(id, static_cast<int>(blocks.size()));
  for (int r : {0, 1234, 2999}) {
    const auto* row = static_cast<const double*>(rows[static_cast<size_t>(r)]);
    EXPECT_EQ(row[0], 0.0);
    EXPECT_EQ(row[999], 0.0);
  }
  NALMatrix::FreeMatrix(blocks, rows.data(), rowsHeap, id);
  EXPECT_TRUE(blocks.empty());
  EXPECT_EQ(CALMemoryMngr::Counters(heap).blocks, before.blocks);
  NALMatrix::CollectGarbage();
}

// Each thread fills containers of its own, hands some to its neighbour, frees the neighbour's,
// and checks that every heap ends where it started.
TEST(MemoryMngrTest, SixteenThreadsAllocateAndFreeContainersAtOnce) {
  constexpr int kThreads = 16;
  std::array<CALVector<int>*, kThreads> handedOver{};
  std::array<HANDLE, kThreads> heaps{};
  std::array<CALMemoryMngr::SHeapCounters, kThreads> before{};
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      heaps[t] = Mngr().CurrentHeap();
      before[t] = CALMemoryMngr::Counters(heaps[t]);
      for (int round = 0; round < 20; ++round) {
        CALVector<double> values;
        for (int i = 0; i < 2000; ++i) values.PushBack(i);
        CALMatrix<int> matrix(50, 40);
        matrix.Fill(t);
        CALBlockVector<int> blocks;
        for (int i = 0; i < 5000; ++i) blocks.PushBack(i);
        CALObjHeap<double> pool(64);
        for (int i = 0; i < 300; ++i) pool.NewObject(i);
        CALSimpleList<int> list;
        for (int i = 0; i < 100; ++i) list.PushBack(i);
        ASSERT_EQ(values[1999], 1999.0);
        ASSERT_EQ(matrix(49, 39), t);
        ASSERT_EQ(blocks[4999], 4999);
      }
      auto* given = new CALVector<int>;
      for (int i = 0; i < 10000; ++i) given->PushBack(t);
      handedOver[t] = given;
      sync.arrive_and_wait();
      CALVector<int>* taken = handedOver[(t + 1) % kThreads];
      ASSERT_EQ((*taken)[9999], (t + 1) % kThreads);
      delete taken;  // a block of the neighbour's heap, freed here
      sync.arrive_and_wait();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    const auto after = CALMemoryMngr::Counters(heaps[t]);
    EXPECT_EQ(after.blocks, before[t].blocks) << t;
    EXPECT_EQ(after.bytes, before[t].bytes) << t;
  }
}

}  // namespace
