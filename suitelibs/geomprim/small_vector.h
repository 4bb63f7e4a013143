#pragma once
// Growable vectors on the memory manager.
//
// CALVector<T>: a contiguous block of capacity elements, count of them in use. Every slot of the
// block is a constructed element (zero-filled for plain types), so clearing keeps the block and
// its elements. Growth when full: 0 -> 1, doubling while the capacity is below
// L = floor(5 242 880 / sizeof(T)) (five mebibytes of elements), then + L. Reserve allocates
// exactly what is asked. The allocator keeps the heap of the current block, and the block is
// freed on that heap from whichever thread frees it.
//
// CALStdVector<T>: a std::vector whose storage comes from the memory manager.

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "suitelibs/geomprim/memory_mngr.h"

template <class T>
class CALSmallVecAllocator {
 public:
  CALSmallVecAllocator() = default;

  // A given heap is used for every block (HeapAlloc); null goes back to the calling thread's heap
  // at each allocation (HeapAllocOnCurrent).
  void SetHeap(HANDLE heap) {
    mHeap = heap;
    mAllocate = heap ? &CALMemoryMngr::HeapAlloc : &CALMemoryMngr::HeapAllocOnCurrent;
  }
  HANDLE GetHeap() const { return mHeap; }

  // n constructed elements: zero-filled for plain types, default-constructed otherwise.
  T* Allocate(int n) {
    if (n <= 0) return nullptr;
    if (static_cast<size_t>(n) > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* block = (CALMemoryMngr::Instance().*mAllocate)(static_cast<size_t>(n) * sizeof(T), mHeap);
    T* items = static_cast<T*>(block);
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      std::memset(block, 0, static_cast<size_t>(n) * sizeof(T));
    } else {
      int made = 0;
      try {
        for (; made < n; ++made) new (items + made) T();
      } catch (...) {
        std::destroy_n(items, made);
        CALMemoryMngr::Instance().HeapFree(block, mHeap);
        throw;
      }
    }
    return items;
  }
  // Destroys the n elements and returns the block to the heap it came from.
  void Free(T* p, int n) {
    if (!p) return;
    if constexpr (!std::is_trivially_destructible_v<T>) std::destroy_n(p, n);
    CALMemoryMngr::Instance().HeapFree(p, mHeap);
  }

 private:
  HANDLE mHeap = nullptr;
  CALMemoryMngr::AllocRoutine mAllocate = &CALMemoryMngr::HeapAllocOnCurrent;
};

template <class T, class A = CALSmallVecAllocator<T>>
class CALVector {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  // The step above which growth stops doubling: five mebibytes of elements.
  static constexpr int kGrowthStep = static_cast<int>(std::max<size_t>(1, 5242880 / sizeof(T)));

  CALVector() = default;
  explicit CALVector(int capacity) { Reserve(capacity); }
  CALVector(int n, const T& value) {
    Reserve(n);
    std::fill_n(mItems, n, value);
    mCount = n;
  }
  CALVector(const CALVector& other) {
    if (other.mCount == 0) return;
    Reserve(other.mCount);
    std::copy_n(other.mItems, other.mCount, mItems);
    mCount = other.mCount;
  }
  CALVector(CALVector&& other) noexcept { Swap(other); }
  virtual ~CALVector() { mAllocator.Free(mItems, mCapacity); }

  // Keeps the block when it shares it with other or holds at least other's count; otherwise takes
  // a block of exactly that count.
  CALVector& operator=(const CALVector& other) {
    if (mItems == other.mItems) return *this;
    if (mCount < other.mCount) {
      A fresh = mAllocator;
      T* items = fresh.Allocate(other.mCount);
      mAllocator.Free(mItems, mCapacity);
      mAllocator = fresh;
      mItems = items;
      mCapacity = other.mCount;
    }
    if (other.mCount > 0) std::copy_n(other.mItems, other.mCount, mItems);
    mCount = other.mCount;
    return *this;
  }
  CALVector& operator=(CALVector&& other) noexcept {
    if (this != &other) {
      CALVector discard;
      discard.Swap(other);
      Swap(discard);
    }
    return *this;
  }

  // The capacity after cap when the vector is full.
  static int NextCapacity(int cap) {
    if (cap == 0) return 1;
    if (cap < kGrowthStep) return cap <= INT_MAX / 2 ? cap * 2 : INT_MAX;
    if (cap > INT_MAX - kGrowthStep) throw std::length_error("CALVector capacity");
    return cap + kGrowthStep;
  }

  void Reserve(int n) {
    if (n <= 0 || mCapacity >= n) return;
    A fresh = mAllocator;
    T* items = fresh.Allocate(n);
    if (mCount > 0) std::copy_n(mItems, mCount, items);
    mAllocator.Free(mItems, mCapacity);
    mAllocator = fresh;
    mItems = items;
    mCapacity = n;
  }
  // The value is copied before the block can move, so pushing an element of this vector is safe.
  void PushBack(const T& value) {
    if (mCount == mCapacity) {
      T copy = value;
      Reserve(NextCapacity(mCapacity));
      mItems[mCount++] = std::move(copy);
      return;
    }
    mItems[mCount++] = value;
  }
  void PopBack() {
    assert(mCount > 0);
    --mCount;
  }
  // Count becomes n; new elements are value, the block grows to exactly n when needed.
  void Resize(int n, const T& value = T()) {
    if (n > mCapacity) {
      T copy = value;
      Reserve(n);
      std::fill(mItems + mCount, mItems + n, copy);
    } else if (n > mCount) {
      std::fill(mItems + mCount, mItems + n, value);
    }
    mCount = n;
  }
  // Count 0; the block stays.
  void Clear() { mCount = 0; }
  // Frees the block; the vector is left empty with a default allocator.
  void ReleaseMemory() {
    CALVector discard;
    Swap(discard);
  }
  void Swap(CALVector& other) noexcept {
    std::swap(mItems, other.mItems);
    std::swap(mCount, other.mCount);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mAllocator, other.mAllocator);
  }

  T& operator[](int i) { return mItems[i]; }
  const T& operator[](int i) const { return mItems[i]; }
  T& Front() { return mItems[0]; }
  const T& Front() const { return mItems[0]; }
  T& Back() { return mItems[mCount - 1]; }
  const T& Back() const { return mItems[mCount - 1]; }
  T* Begin() { return mItems; }
  const T* Begin() const { return mItems; }
  T* End() { return mItems + mCount; }
  const T* End() const { return mItems + mCount; }
  T* begin() { return mItems; }
  const T* begin() const { return mItems; }
  T* end() { return mItems + mCount; }
  const T* end() const { return mItems + mCount; }
  T* Data() { return mItems; }
  const T* Data() const { return mItems; }

  int Count() const { return mCount; }
  int Capacity() const { return mCapacity; }
  bool IsEmpty() const { return mCount == 0; }
  A& GetAllocator() { return mAllocator; }
  const A& GetAllocator() const { return mAllocator; }

 private:
  T* mItems = nullptr;
  int mCount = 0;
  int mCapacity = 0;
  A mAllocator;
};

// A standard allocator on the memory manager: blocks come from the calling thread's heap and go
// back to the heap recorded in them.
template <class T>
class CALStdAllocator {
 public:
  using value_type = T;

  CALStdAllocator() noexcept = default;
  template <class U>
  CALStdAllocator(const CALStdAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    HANDLE heap = nullptr;
    return static_cast<T*>(CALMemoryMngr::Instance().HeapAllocOnCurrent(n * sizeof(T), heap));
  }
  void deallocate(T* p, size_t) noexcept {
    CALMemoryMngr::Instance().HeapFree(p, CALMemoryMngr::BlockHeap(p));
  }

  template <class U>
  bool operator==(const CALStdAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const CALStdAllocator<U>&) const noexcept {
    return false;
  }
};

template <class T>
class CALStdVector : public std::vector<T, CALStdAllocator<T>> {
 public:
  using std::vector<T, CALStdAllocator<T>>::vector;
};
