// The contact queries allocate nothing: neither through operator new nor on the memory manager's
// heaps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>

#include "nc/projection/core/move_general_tool.h"
#include "nc/projection/cutters/compound_tool.h"
#include "nc/projection/cutters/flat_tool.h"
#include "suitelibs/geomprim/memory_mngr.h"

namespace {

thread_local long tAllocations = 0;

}  // namespace

// Counting replacements of the global allocation functions, for the whole test program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++tAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++tAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using V3 = CALVec3d<double>;

TEST(NoAllocationTest, ContactQueriesAllocateNothing) {
  // A cutter of every kind: bull-nose tip, ball, conic and a flat stage of its own.
  CALCompoundTool tool(6, 0, true, 1, 0, 0);
  tool.AddToolStage(8, 8, true, 4, 0, 0);
  tool.AddToolStage(8, 12, true, 1, 0.4, 10);
  std::unique_ptr<CALCompoundTool> offset(tool.NewOffset(0.2));
  const CALFlatTool flat(6, 0, true);
  CALMoveGeneralTool general(6, 1, 0, 0, 0.2);

  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-6, 6);
  V3 points[64];
  for (V3& p : points) p = V3(u(rng), u(rng), u(rng) - 8);
  const V3 dirs[3] = {V3(0, 0, -1), V3(0.6, 0.8, 0), V3(0.48, 0.36, -0.8)};

  CALMemoryMngr& memory = CALMemoryMngr::Instance();
  const CALMemoryMngr::SHeapCounters heapBefore = CALMemoryMngr::Counters(memory.CurrentHeap());
  const long before = tAllocations;
  int touches = 0;
  for (int i = 0; i < 10000; ++i) {
    const V3& a = points[i % 64];
    const V3& b = points[(i + 7) % 64];
    const V3& c = points[(i + 19) % 64];
    const V3 pos(u(rng), u(rng), 10);
    const V3& dir = dirs[i % 3];
    const V3* tri[3] = {&a, &b, &c};
    const V3* edge[2] = {&a, &b};
    double dist;
    V3 contact;
    int stage;
    for (const CALCompoundTool* t : {&tool, offset.get()}) {
      touches += t->MoveToolTriangle(pos, tri, dir, dist, contact, stage);
      touches += t->MoveToolEdge(pos, edge, dir, dist, contact, stage);
      touches += t->MoveToolVertex(pos, a, dir, dist, contact, stage);
    }
    touches += flat.MoveToolTriangle(pos, tri, dir, dist, contact);
    touches += flat.MoveToolEdge(pos, edge, dir, dist, contact);
    touches += flat.MoveToolVertex(pos, a, dir, dist, contact);
    const V3 corners[3] = {a, b, c};
    touches += general.MoveToolTriangle(pos, corners, dir, dist, contact);
    touches += general.MoveToolEdge(pos, corners, dir, dist, contact);
    touches += general.MoveToolVertex(pos, a, dir, dist, contact);
  }
  const long allocations = tAllocations - before;
  const CALMemoryMngr::SHeapCounters heapAfter = CALMemoryMngr::Counters(memory.CurrentHeap());
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(heapAfter.blocks, heapBefore.blocks);
  EXPECT_EQ(heapAfter.bytes, heapBefore.bytes);
  EXPECT_GT(touches, 1000);

  // The counter does count: a copy of the cutter allocates.
  const long copies = tAllocations;
  CALCompoundTool copy(tool);
  EXPECT_GT(tAllocations, copies);
}

}  // namespace
