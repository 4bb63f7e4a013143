#pragma once
// Pools of fixed-size objects kept in arrays of a fixed number of objects. Objects never move,
// so callers keep raw pointers into a pool; a released object goes onto a free list threaded
// through its first word, and the last released is handed out first.
//
// CALHeap: untyped elements (the element size rounded up to a multiple of 8 bytes).
// CALObjHeap<T>: objects of T with a live byte after each object (element size: the object, at
//   least one pointer, plus one byte); it constructs and destroys them, counts the live ones and
//   walks them in array order (the order of allocation, apart from reused slots). Destroying or
//   clearing the pool destroys every live object.
// CALHeapAlloc<T>: a standard allocator whose single-object allocations come from a CALHeap
//   (list nodes); without a pool, or for arrays, it uses the general allocator.
//
// Arrays come from the memory manager: from the heap given at construction, or from the calling
// thread's heap at the first array and from that same heap afterwards. A pool takes no locks.

#include <cassert>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "suitelibs/geomprim/memory_mngr.h"
#include "suitelibs/geomprim/small_vector.h"

class CALHeap {
 public:
  explicit CALHeap(int objectsPerArray = 1024, HANDLE heap = nullptr);
  CALHeap(const CALHeap&) = delete;
  CALHeap& operator=(const CALHeap&) = delete;
  virtual ~CALHeap();

  // Element size in bytes, rounded up to a multiple of 8 (at least 8, room for the free-list
  // link). Set it before the first object.
  void SetElementSize(int bytes);
  int ElementSize() const { return mElementSize; }
  int ObjectsPerArray() const { return mObjectsPerArray; }

  // An element: the last released one, else the next of the current array, else one of a new
  // array.
  void* NewObject();
  // Whether the current array has an element left.
  bool HasRoomInArray() const { return mCurrent >= 0 && mUsed < mObjectsPerArray; }
  // The next element of the current array; the caller checked HasRoomInArray.
  void* NewObjectFromArray();
  // The first element of the next array: an array kept by Clear, else a new one.
  void* NewObjectFromNewArray();
  // Puts an element on the free list.
  void FreeObject(void* object);

  // Every element is free again; the arrays are kept for reuse.
  void Clear();
  // Returns every array to the memory manager.
  void FreeAll();
  // Starts empty again (after FreeAll); releases what is still held.
  void Init();

  int NumArrays() const { return mArrays.Count(); }
  // Elements handed out from array a (in use or on the free list).
  int UsedInArray(int a) const { return a < mCurrent ? mObjectsPerArray : a == mCurrent ? mUsed : 0; }
  char* Array(int a) const { return mArrays[a]; }
  int FreeCount() const { return mFreeCount; }
  HANDLE Heap() const { return mHeap; }

 private:
  CALVector<char*> mArrays;
  int mObjectsPerArray;
  int mElementSize = 0;
  int mCurrent = -1;  // the array being filled
  int mUsed = 0;      // elements handed out from it
  void* mFreeList = nullptr;
  int mFreeCount = 0;
  HANDLE mHeap;
};

template <class T>
class CALObjHeap : protected CALHeap {
 public:
  static_assert(alignof(T) <= 8, "pool elements are aligned to 8 bytes");

  explicit CALObjHeap(int objectsPerArray = 1024, HANDLE heap = nullptr) : CALHeap(objectsPerArray, heap) {
    SetElementSize(static_cast<int>(kLiveOffset) + 1);
  }
  ~CALObjHeap() override { DestroyLive(); }

  // A new object constructed from args.
  template <class... Args>
  T* NewObject(Args&&... args) {
    void* element = CALHeap::NewObject();
    T* object;
    try {
      object = new (element) T(std::forward<Args>(args)...);
    } catch (...) {
      CALHeap::FreeObject(element);
      throw;
    }
    LiveByte(object) = 1;
    ++mLive;
    return object;
  }
  // Destroys the object and puts its element on the free list.
  void FreeObject(T* object) {
    assert(IsLive(object));
    object->~T();
    LiveByte(object) = 0;
    --mLive;
    CALHeap::FreeObject(object);
  }
  static bool IsLive(const T* object) { return LiveByte(object) != 0; }

  // Calls f(T&) for every live object, array by array.
  template <class F>
  void ForEach(F&& f) {
    for (int a = 0; a < NumArrays(); ++a) {
      char* array = Array(a);
      const int used = UsedInArray(a);
      for (int k = 0; k < used; ++k) {
        T* object = reinterpret_cast<T*>(array + static_cast<size_t>(k) * ElementSize());
        if (IsLive(object)) f(*object);
      }
    }
  }

  // Destroys every live object; the arrays are kept.
  void Clear() {
    DestroyLive();
    CALHeap::Clear();
  }
  // Destroys every live object and returns the arrays.
  void FreeAll() {
    DestroyLive();
    CALHeap::FreeAll();
  }

  int Count() const { return mLive; }
  using CALHeap::ElementSize;
  using CALHeap::NumArrays;
  using CALHeap::ObjectsPerArray;

 private:
  // The live byte follows the object, and never lies under the free-list link of a released
  // element.
  static constexpr size_t kLiveOffset = sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*);

  static unsigned char& LiveByte(const T* object) {
    return *reinterpret_cast<unsigned char*>(const_cast<char*>(reinterpret_cast<const char*>(object)) + kLiveOffset);
  }
  void DestroyLive() {
    ForEach([this](T& object) {
      object.~T();
      LiveByte(&object) = 0;
    });
    mLive = 0;
  }

  int mLive = 0;
};

template <class T>
class CALHeapAlloc {
 public:
  using value_type = T;

  explicit CALHeapAlloc(CALHeap* heap = nullptr) noexcept : mHeap(heap) {}
  template <class U>
  CALHeapAlloc(const CALHeapAlloc<U>& other) noexcept : mHeap(other.Heap()) {}

  T* allocate(size_t n) {
    if (FromPool(n)) return static_cast<T*>(mHeap->NewObject());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (FromPool(n)) {
      mHeap->FreeObject(p);
    } else {
      ::operator delete(p);
    }
  }

  CALHeap* Heap() const noexcept { return mHeap; }
  template <class U>
  bool operator==(const CALHeapAlloc<U>& o) const noexcept {
    return mHeap == o.Heap();
  }
  template <class U>
  bool operator!=(const CALHeapAlloc<U>& o) const noexcept {
    return mHeap != o.Heap();
  }

 private:
  // Single objects that fit the pool's elements come from the pool; the element size is taken
  // from the first object when the pool has none yet.
  bool FromPool(size_t n) const {
    if (!mHeap || n != 1 || alignof(T) > 8) return false;
    if (mHeap->ElementSize() == 0) mHeap->SetElementSize(static_cast<int>(sizeof(T)));
    return sizeof(T) <= static_cast<size_t>(mHeap->ElementSize());
  }

  CALHeap* mHeap;
};
