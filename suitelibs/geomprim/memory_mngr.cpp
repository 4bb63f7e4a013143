#include "suitelibs/geomprim/memory_mngr.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

struct CALMemoryMngr::CBlockHeader {
  CHeap* heap;
  size_t size;
  CBlockHeader* prev;  // neighbours on a private heap's list; null on a thread heap
  CBlockHeader* next;
};

struct CALMemoryMngr::CHeap {
  explicit CHeap(bool isPrivate) : isPrivate(isPrivate) { list.prev = list.next = &list; }

  const bool isPrivate;
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> bytes{0};
  // Private heaps: the list of live blocks, changed by any thread that allocates or frees.
  std::mutex lock;
  CBlockHeader list{};
};

// Ties a thread heap to the life of its thread.
struct CThreadHeapHolder {
  ~CThreadHeapHolder() {
    if (heap) CALMemoryMngr::Instance().ReturnThreadHeap(heap);
  }
  CALMemoryMngr::CHeap* heap = nullptr;
};

namespace {
thread_local CThreadHeapHolder tThreadHeap;
}  // namespace

CALMemoryMngr& CALMemoryMngr::Instance() {
  static CALMemoryMngr* instance = new CALMemoryMngr;
  return *instance;
}

CALMemoryMngr::CHeap* CALMemoryMngr::TakeThreadHeap() {
  std::lock_guard<std::mutex> guard(mThreadHeapsLock);
  if (!mIdleHeaps.empty()) {
    CHeap* heap = mIdleHeaps.back();
    mIdleHeaps.pop_back();
    return heap;
  }
  auto* heap = new CHeap(false);
  mThreadHeaps.push_back(heap);
  return heap;
}

void CALMemoryMngr::ReturnThreadHeap(CHeap* heap) {
  std::lock_guard<std::mutex> guard(mThreadHeapsLock);
  mIdleHeaps.push_back(heap);
}

HANDLE CALMemoryMngr::CurrentHeap() {
  if (!tThreadHeap.heap) tThreadHeap.heap = TakeThreadHeap();
  return tThreadHeap.heap;
}

HANDLE CALMemoryMngr::HeapCreate(DWORD, SIZE_T) { return new CHeap(true); }

bool CALMemoryMngr::HeapDestroy(HANDLE& handle) {
  auto* heap = static_cast<CHeap*>(handle);
  if (!heap || !heap->isPrivate) return false;
  {
    std::lock_guard<std::mutex> guard(heap->lock);
    CBlockHeader* block = heap->list.next;
    while (block != &heap->list) {
      CBlockHeader* next = block->next;
      std::free(block);
      block = next;
    }
    heap->list.prev = heap->list.next = &heap->list;
  }
  delete heap;
  handle = nullptr;
  return true;
}

void* CALMemoryMngr::Allocate(size_t size, CHeap* heap) {
  // The payload keeps the C allocator's alignment.
  static_assert(sizeof(CBlockHeader) % alignof(std::max_align_t) == 0);
  if (size > std::numeric_limits<size_t>::max() - sizeof(CBlockHeader)) throw std::bad_alloc();
  auto* block = static_cast<CBlockHeader*>(std::malloc(sizeof(CBlockHeader) + size));
  if (!block) throw std::bad_alloc();
  block->heap = heap;
  block->size = size;
  block->prev = block->next = nullptr;
  if (heap->isPrivate) {
    std::lock_guard<std::mutex> guard(heap->lock);
    block->prev = heap->list.prev;
    block->next = &heap->list;
    heap->list.prev->next = block;
    heap->list.prev = block;
  }
  heap->blocks.fetch_add(1, std::memory_order_relaxed);
  heap->bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return block + 1;
}

void* CALMemoryMngr::HeapAlloc(size_t size, HANDLE& heap) {
  if (!heap) heap = CurrentHeap();
  return Allocate(size, static_cast<CHeap*>(heap));
}

void* CALMemoryMngr::HeapAllocOnCurrent(size_t size, HANDLE& heap) {
  heap = CurrentHeap();
  return Allocate(size, static_cast<CHeap*>(heap));
}

void CALMemoryMngr::HeapFree(void* payload, HANDLE handle) {
  if (!payload) return;
  CBlockHeader* block = static_cast<CBlockHeader*>(payload) - 1;
  assert(block->heap == handle && "block freed with another heap's handle");
  (void)handle;
  // The header names the heap, so the counters stay right even for a wrong handle in a release
  // build.
  CHeap* heap = block->heap;
  if (heap->isPrivate) {
    std::lock_guard<std::mutex> guard(heap->lock);
    block->prev->next = block->next;
    block->next->prev = block->prev;
  }
  heap->blocks.fetch_sub(1, std::memory_order_relaxed);
  heap->bytes.fetch_sub(static_cast<int64_t>(block->size), std::memory_order_relaxed);
  std::free(block);
}

void CALMemoryMngr::DummyFree(void*, HANDLE) {}

void* CALMemoryMngr::HeapAllocCRT(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void CALMemoryMngr::HeapFreeCRT(void* block) { std::free(block); }

HANDLE CALMemoryMngr::BlockHeap(const void* payload) {
  if (!payload) return nullptr;
  return (static_cast<const CBlockHeader*>(payload) - 1)->heap;
}

CALMemoryMngr::SHeapCounters CALMemoryMngr::Counters(HANDLE handle) {
  SHeapCounters counters;
  if (auto* heap = static_cast<CHeap*>(handle)) {
    counters.blocks = heap->blocks.load(std::memory_order_relaxed);
    counters.bytes = heap->bytes.load(std::memory_order_relaxed);
  }
  return counters;
}

namespace NALMatrix {

namespace {
// Element blocks stay below this size unless one row alone is larger.
constexpr size_t kMaxBlockBytes = size_t{4} << 20;
}  // namespace

void AllocMatrix(std::vector<void*>& blocks, int elementSize, int rows, int columns,
                 void** rowPointers, HANDLE& heap, int& id) {
  CALMemoryMngr& mngr = CALMemoryMngr::Instance();
  if (!heap) heap = mngr.CurrentHeap();
  const size_t rowBytes = static_cast<size_t>(elementSize) * static_cast<size_t>(columns);
  const size_t rowsPerBlock =
      rowBytes == 0 ? static_cast<size_t>(rows) : std::max<size_t>(1, kMaxBlockBytes / rowBytes);
  int row = 0;
  int made = 0;
  while (row < rows) {
    const size_t n = std::min(rowsPerBlock, static_cast<size_t>(rows - row));
    if (rowBytes != 0 && n > std::numeric_limits<size_t>::max() / rowBytes) throw std::bad_alloc();
    auto* block = static_cast<char*>(mngr.HeapAlloc(n * rowBytes, heap));
    std::memset(block, 0, n * rowBytes);
    blocks.push_back(block);
    ++made;
    for (size_t k = 0; k < n; ++k) rowPointers[row++] = block + k * rowBytes;
  }
  id = made;
}

void FreeMatrix(std::vector<void*>& blocks, void**, HANDLE& heap, int id) {
  if (id == -1) return;
  CALMemoryMngr& mngr = CALMemoryMngr::Instance();
  for (void* block : blocks) mngr.HeapFree(block, heap);
  blocks.clear();
}

void CollectGarbage() {}

}  // namespace NALMatrix
