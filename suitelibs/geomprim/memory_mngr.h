#pragma once
// The memory manager of the geometry library. Every container allocates through it so that a
// worker thread allocates on a heap of its own, and every block is freed with the heap handle
// recorded when it was allocated, from whichever thread frees it.
//
// Heaps are handles over the C allocator (which keeps per-thread arenas of its own):
// - the calling thread's heap (HeapAllocOnCurrent): one per live thread; when a thread ends its
//   heap goes back to a pool and the next new thread takes it over, so a handle stays valid for the
//   life of the process and blocks allocated on it may still be freed after the thread is gone;
// - a private heap (HeapCreate): keeps its live blocks on a list, so HeapDestroy frees them all at
//   once.
// Every heap counts its live blocks and bytes. Blocks carry a small header naming their heap; in
// debug builds HeapFree with another heap's handle fails an assertion.
//
// Allocation failures throw std::bad_alloc; no allocation routine returns null.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/types.h"

class CALMemoryMngr {
 public:
  // The allocation routines as the containers store them.
  using AllocRoutine = void* (CALMemoryMngr::*)(size_t size, HANDLE& heap);
  using FreeRoutine = void (CALMemoryMngr::*)(void* block, HANDLE heap);

  struct SHeapCounters {
    int64_t blocks = 0;
    int64_t bytes = 0;
  };

  // The process-wide manager; never destroyed, so blocks may be freed during process exit.
  static CALMemoryMngr& Instance();

  // A private heap; options and initial size are accepted and not used.
  HANDLE HeapCreate(DWORD options = 0, SIZE_T initialSize = 0);
  // Frees every block of a private heap and the heap itself; heap becomes null. False (and
  // nothing done) for null or for a thread's heap.
  bool HeapDestroy(HANDLE& heap);

  // size bytes on the heap that heap names; on the calling thread's heap when heap is null, whose
  // handle is then written back.
  void* HeapAlloc(size_t size, HANDLE& heap);
  // size bytes on the calling thread's heap; its handle is written into heap.
  void* HeapAllocOnCurrent(size_t size, HANDLE& heap);
  // Returns a block to its heap; null does nothing.
  void HeapFree(void* block, HANDLE heap);
  // A free routine that frees nothing, for allocators whose blocks go in bulk.
  void DummyFree(void* block, HANDLE heap);

  // Plain allocation on the C allocator, outside every heap.
  void* HeapAllocCRT(size_t size);
  void HeapFreeCRT(void* block);

  // The calling thread's heap (made on first use).
  HANDLE CurrentHeap();
  // The heap a block of HeapAlloc or HeapAllocOnCurrent came from.
  static HANDLE BlockHeap(const void* block);
  // Live blocks and bytes of a heap (zero for null).
  static SHeapCounters Counters(HANDLE heap);

 private:
  struct CHeap;
  struct CBlockHeader;
  friend struct CThreadHeapHolder;

  CALMemoryMngr() = default;
  void* Allocate(size_t size, CHeap* heap);
  CHeap* TakeThreadHeap();
  void ReturnThreadHeap(CHeap* heap);

  std::mutex mThreadHeapsLock;
  std::vector<CHeap*> mThreadHeaps;  // every thread heap ever made; never deleted
  std::vector<CHeap*> mIdleHeaps;    // heaps of ended threads, taken over by new threads
};

// Row storage of the matrices: rows are cut from element blocks of at most a few mebibytes, each
// holding whole rows, allocated on the given heap and zero-filled.
namespace NALMatrix {

// Fills rowPointers[0 .. rows) with the rows of a new rows x columns matrix; the element blocks
// are appended to blocks and id becomes their number. heap names the heap to use (the calling
// thread's when null, whose handle is then written back).
void AllocMatrix(std::vector<void*>& blocks, int elementSize, int rows, int columns,
                 void** rowPointers, HANDLE& heap, int& id);
// Frees the element blocks listed in blocks and empties the list; the row-pointer array stays
// the caller's. Nothing happens for id -1 (never allocated).
void FreeMatrix(std::vector<void*>& blocks, void** rowPointers, HANDLE& heap, int id);
// Freed blocks return to the C allocator at once, so there is nothing to collect.
void CollectGarbage();

}  // namespace NALMatrix
