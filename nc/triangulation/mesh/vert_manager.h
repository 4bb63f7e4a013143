#pragma once
// CALVertManager: makes and owns the vertices of one or more triangulations and hands out one
// vertex for all points that lie within a tolerance of each other.
//
// Vertices inside the grid box hang in the chain of the square cell that holds their x/y
// position (cell (ix, iy) has the index ix * ny + iy; chains run newest first through mNext), so
// a new point is compared only with the vertices of its own cell and of the neighbouring cells
// within the tolerance. Merging finds every vertex within the tolerance as long as the tolerance
// does not exceed the cell size. The manager also counts how many triangles (and envelope
// fragments) use each vertex and releases the vertices that nothing uses.
//
// Modes: eNoSort (every point gets a new vertex), eSortInBox (points inside the grid box, bounds
// included, are merged; points outside get new vertices in no cell), eSortAll (every point is
// merged; the caller keeps all points inside the grid box).
//
// The use count is 32-bit: a vertex may be used by more than 32,767 triangles (fans of C-space
// caps reach that).
//
// The automatic garbage removal of AddVertex (whenever the count has grown by more than 1,000,000
// since the last one) releases only vertices that were used and have lost every use. A vertex
// that was handed out and not used yet belongs to a triangle its caller is still making, and
// stays. RemoveGarbage itself releases every vertex without uses.
//
// One thread at a time, together with the triangulations that refer to the manager.

#include <cstdint>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/object_heap.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALVertManager {
 public:
  struct CVertex {
    // Bits of mFlags.
    static constexpr uint8_t kEnvelopeState1 = 0x01;
    static constexpr uint8_t kEnvelopeState2 = 0x02;
    static constexpr uint8_t kDistValid = 0x04;  // mDist holds the offset's distance
    static constexpr uint8_t kUsed = 0x08;       // used flag of the projection triangulation
    static constexpr uint8_t kHadUse = 0x10;     // some triangle or fragment has used the vertex

    CALVec3d<double> mPos;
    CVertex* mNext = nullptr;  // next vertex of the same cell chain
    double mDist = 0.0;
    int32_t mUseCount = 0;
    char mType = 0;
    uint8_t mFlags = 0;

    // One use more (a triangle or a fragment that refers to the vertex) or one less.
    void AddUse() {
      ++mUseCount;
      mFlags |= kHadUse;
    }
    void RemoveUse() { --mUseCount; }
  };

  enum ESortModes { eNoSort = 0, eSortInBox = 1, eSortAll = 2 };

  CALVertManager();
  CALVertManager(const CALVertManager&) = delete;
  CALVertManager& operator=(const CALVertManager&) = delete;
  ~CALVertManager();

  // Tolerance and mode eSortInBox; lays the cells over the box grown by 0.01. Vertices made before
  // stay live but hang in no cell.
  void SetBoxParam(const CALBox2d<double>& box, double tolerance);
  // SetBoxParam, then sorts every used vertex into the new cells (unused ones are released).
  void SetSortBox(const CALBox2d<double>& box, double tolerance);
  void SetSortMode(ESortModes mode) { mSortMode = mode; }
  ESortModes GetSortMode() const { return mSortMode; }
  double GetTolerance() const { return mTolerance; }
  int NumOfVertices() const { return mNumVertices; }
  const CALGridBase<double>& GetGrid() const { return mGrid; }

  // The vertex for p: an existing vertex within the tolerance, or a new one.
  CVertex* AddVertex(const CALVec3d<double>& p);
  // The vertex for p among the vertices of the same type, or a new one with that type.
  CVertex* AddVertexWithType(const CALVec3d<double>& p, char type);

  // Releases every vertex whose use count is 0.
  void RemoveGarbage();
  // Releases the vertices of one cell chain whose use count is 0.
  void RemoveGarbageInCell(int cell);
  // Releases one vertex; it is not unlinked from a cell chain.
  void RemoveVert(CVertex* vertex) { DeleteVertex(vertex); }

  // Mode eNoSort; moves every live vertex by v.
  void TranslateAll(const CALVec3d<double>& v);
  // Mode eNoSort, no cells, no vertices; the vertex arrays are kept for reuse.
  void Clear();
  // As Clear, but the cells and the vertex arrays are given back.
  void Free();

  // Calls f(CVertex&) for every live vertex in heap order.
  template <class F>
  void ForEachVertex(F&& f) {
    mHeap.ForEach(f);
  }

 private:
  CVertex* NewVertex(const CALVec3d<double>& p);
  void DeleteVertex(CVertex* vertex);
  void InsertVertex(CVertex* vertex, int cell) {
    vertex->mNext = mCells[cell];
    mCells[cell] = vertex;
  }
  bool InGridBox(const CALVec3d<double>& p) const {
    const CALBox2d<double>& b = mGrid.mBox;
    return p.x >= b.mMin.x && p.x <= b.mMax.x && p.y >= b.mMin.y && p.y <= b.mMax.y;
  }
  int CellIndexX(double x) const;
  int CellIndexY(double y) const;
  // The vertex for p (of the type when withType), or null; the cell of p in cell.
  CVertex* Find(const CALVec3d<double>& p, bool withType, char type, int& cell) const;
  CVertex* Add(const CALVec3d<double>& p, bool withType, char type);
  // Releases the vertices without uses; with onlyHadUse, only those that had a use once.
  void CollectGarbage(bool onlyHadUse);

  CALObjHeap<CVertex> mHeap;
  CALGridBase<double> mGrid;
  // The heads of the cell chains, one contiguous block: a grid of millions of cells is laid and
  // cleared in one pass.
  CALVector<CVertex*> mCells;
  double mTolerance = 0.0;
  ESortModes mSortMode = eNoSort;
  int32_t mNumVertices = 0;
  int32_t mGarbageMark = 0;
};
