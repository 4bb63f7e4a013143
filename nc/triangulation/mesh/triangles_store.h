#pragma once
// CALTrianglesStore: the object heap that owns the triangles of one or more triangulations, in
// arrays of 1024; a released triangle goes onto a free list and is reused before new array space
// (the last released first).

#include "nc/triangulation/mesh/triangle.h"
#include "suitelibs/geomprim/object_heap.h"

class CALTrianglesStore {
 public:
  CALTrianglesStore() = default;
  CALTrianglesStore(const CALTrianglesStore&) = delete;
  CALTrianglesStore& operator=(const CALTrianglesStore&) = delete;
  // Releases every triangle without touching use counts (the vertices may be gone already).
  ~CALTrianglesStore() = default;

  // A triangle on the three corners, in no list, with no neighbours, fragments or face info and
  // mark and stamp 0; each corner gains one use.
  CALTriangle* NewTriangle(CALVertManager::CVertex* p0, CALVertManager::CVertex* p1, CALVertManager::CVertex* p2);
  // Each corner loses one use and the triangle goes back to the heap; no list or neighbour link
  // is touched.
  void RemoveTriangle(CALTriangle* triangle);
  // Releases every live triangle as RemoveTriangle does, then gives every array back.
  void Free();

  int NumOfTriangles() const { return mHeap.Count(); }
  // Calls f(CALTriangle&) for every live triangle in heap order.
  template <class F>
  void ForEachTriangle(F&& f) {
    mHeap.ForEach(f);
  }

 private:
  CALObjHeap<CALTriangle> mHeap;
};
