#include "suitelibs/geomprim/object_heap.h"

#include <cstring>

CALHeap::CALHeap(int objectsPerArray, HANDLE heap)
    : mObjectsPerArray(objectsPerArray > 0 ? objectsPerArray : 1), mHeap(heap) {}

CALHeap::~CALHeap() { FreeAll(); }

void CALHeap::SetElementSize(int bytes) {
  assert(mArrays.IsEmpty() && "the element size is set before the first object");
  const int atLeast = bytes < static_cast<int>(sizeof(void*)) ? static_cast<int>(sizeof(void*)) : bytes;
  mElementSize = (atLeast + 7) & ~7;
}

void* CALHeap::NewObject() {
  if (mFreeCount > 0) {
    void* object = mFreeList;
    std::memcpy(&mFreeList, object, sizeof(void*));
    --mFreeCount;
    return object;
  }
  return HasRoomInArray() ? NewObjectFromArray() : NewObjectFromNewArray();
}

void* CALHeap::NewObjectFromArray() {
  return mArrays[mCurrent] + static_cast<size_t>(mUsed++) * static_cast<size_t>(mElementSize);
}

void* CALHeap::NewObjectFromNewArray() {
  if (mElementSize == 0) SetElementSize(static_cast<int>(sizeof(void*)));
  ++mCurrent;
  if (mCurrent == mArrays.Count()) {
    const size_t bytes = static_cast<size_t>(mObjectsPerArray) * static_cast<size_t>(mElementSize);
    mArrays.PushBack(static_cast<char*>(CALMemoryMngr::Instance().HeapAlloc(bytes, mHeap)));
  }
  mUsed = 0;
  return NewObjectFromArray();
}

void CALHeap::FreeObject(void* object) {
  if (!object) return;
  std::memcpy(object, &mFreeList, sizeof(void*));
  mFreeList = object;
  ++mFreeCount;
}

void CALHeap::Clear() {
  mCurrent = -1;
  mUsed = 0;
  mFreeList = nullptr;
  mFreeCount = 0;
}

void CALHeap::FreeAll() {
  CALMemoryMngr& mngr = CALMemoryMngr::Instance();
  for (char* array : mArrays) mngr.HeapFree(array, mHeap);
  mArrays.ReleaseMemory();
  Clear();
}

void CALHeap::Init() { FreeAll(); }
