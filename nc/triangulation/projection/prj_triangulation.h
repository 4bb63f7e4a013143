#pragma once
// CALPrjTriangulation: the triangulated part as the cutter projection and the milling kernel read
// it. A CALTriangulation whose triangles keep the id and surface type of their face, with its own
// vertex manager and triangle store; FinishInput numbers the triangles (each one's mMark holds its
// index in the list) and counts the vertices. It knows the procedure's surface-type table, keeps
// special triangles first with the four block marks of the TPR division, and offers element-wise
// access (CALTrgElem), an edge iterator, a vertex set, neighbour queries, a fast grid restricted
// by surface type, z-buffers and vertex offset compensation.
//
// Threads: IsPointInTreeTriangles may run from several threads at once on one triangulation; it
// takes the triangulation's lock. Every other query writes stamps or flags into the triangulation
// (or its grid) and runs one thread at a time, and nothing may change the triangulation while any
// call runs on it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "nc/triangulation/mesh/triangles_store.h"
#include "nc/triangulation/mesh/triangulation.h"
#include "nc/triangulation/mesh/vert_manager.h"
#include "nc/triangulation/projection/srf_type_table.h"
#include "suitelibs/geomprim/block_vec_alloc.h"
#include "suitelibs/geomprim/block_vector.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

// A triangle, an edge or a vertex of a projection triangulation: bits 0-1 the kind (0 triangle,
// 1 edge, 2 vertex), bits 2-3 the local index j (0 to 2), bits 4-31 the triangle index. Edge j
// runs from corner (j + 2) mod 3 to corner j; vertex j is corner j.
class CALTrgElem {
 public:
  enum EKind { eTriangle = 0, eEdge = 1, eVertex = 2 };

  CALTrgElem() = default;
  explicit CALTrgElem(int32_t value) : mValue(value) {}
  CALTrgElem(int triangle, int local, EKind kind) : mValue(triangle * 16 + local * 4 + kind) {}

  int32_t Value() const { return mValue; }
  EKind Kind() const { return static_cast<EKind>(mValue & 3); }
  int Local() const { return (mValue >> 2) & 3; }
  int Triangle() const { return mValue >> 4; }
  bool operator==(const CALTrgElem& o) const { return mValue == o.mValue; }
  bool operator!=(const CALTrgElem& o) const { return mValue != o.mValue; }

 private:
  int32_t mValue = 0;
};

// An element expanded for use: the element, its triangle, and the surface type and id of the
// triangle's face (-1 and 0 without face info).
struct CALTrgElemEx {
  CALTrgElem mElem;
  const CALTriangle* mTriangle = nullptr;
  int mSrfType = -1;
  int mSrfID = 0;
};

class CALPrjTriangulation : public CALTriangulation {
 public:
  // Every edge once: an interior edge from the triangle with the smaller index.
  class CEdgeIterator {
   public:
    CEdgeIterator() = default;
    CEdgeIterator(CALTrgElem element, const CALPrjTriangulation* triangulation, bool atEnd);
    CALTrgElem operator*() const { return mElem; }
    CEdgeIterator& operator++();
    bool operator!=(const CEdgeIterator& o) const { return mElem != o.mElem; }
    bool operator==(const CEdgeIterator& o) const { return mElem == o.mElem; }

   private:
    bool AtEnd() const { return mElem.Triangle() >= mTriangulation->NumberOfTriangles(); }
    // The edge is seen from a neighbour with a smaller index.
    bool Skipped() const;
    void Step();

    CALTrgElem mElem;
    const CALPrjTriangulation* mTriangulation = nullptr;
  };

  // Each distinct vertex once, named by its first use in triangle order.
  class CSetVertices {
   public:
    using CList = CALBlockVector<CALTrgElem, CALBlockVecAlloc>;
    explicit CSetVertices(const CALPrjTriangulation& triangulation);
    ~CSetVertices() = default;
    int Size() const { return mVertices.Count(); }
    CList::CConstIterator Begin() const { return mVertices.Begin(); }
    CList::CConstIterator End() const { return mVertices.End(); }

   private:
    CList mVertices;
  };

  // One accumulator of the vertex offset compensations.
  struct CVertCompensate {
    double mSystem[3][4] = {};
    double mSumDisplacement[3] = {};
    double mMaxNormal[3] = {};
    double mMaxDistance = 0.0;
    bool mFirst = true;
    bool mSeveralPlanes = false;
  };
  struct CVertZOffset : CVertCompensate {
    CVertZOffset() {
      mSumDisplacement[2] = -1.0;
      mMaxNormal[2] = -1.0;
    }
  };

  CALPrjTriangulation();
  CALPrjTriangulation(const CALPrjTriangulation&) = delete;
  CALPrjTriangulation& operator=(const CALPrjTriangulation&) = delete;
  ~CALPrjTriangulation() override;

  // Exchanges the whole contents (vertex manager and store, boxes, lists, vertex count) with
  // other; both fast grids are freed. Tables and block marks stay with their objects.
  void Swap(CALPrjTriangulation& other);
  // Links the neighbours, numbers the triangles, takes the boxes and counts the used vertices.
  void FinishInput();
  void SetSrfTypeTable(const CALSrfTypeTable* table) { mSrfTypeTable = table; }
  const CALSrfTypeTable* GetSrfTypeTable() const { return mSrfTypeTable; }
  int NumUsedVertices() const { return mNumUsedVertices; }

  // The index of neighbour j of the triangle, -1 when there is none.
  int NeighborId(int triangle, int j) const;
  CALTrgElemEx ExpandElement(CALTrgElem element) const;
  void ExpandElement(CALTrgElem element, CALTrgElemEx& out) const;
  CEdgeIterator BeginEdges() const;
  CEdgeIterator EndEdges() const;
  // Appends the positions of the vertices joined to the vertex by an edge, in fan order: a closed
  // fan in cyclic order; an open one as the two other corners of the element's triangle, then the
  // vertices beyond its corner (j + 2) mod 3, then those beyond corner (j + 1) mod 3.
  void GetVertexNeighbors(CALTrgElem vertex, std::vector<CALVec3d<double>>& out) const;

  // The TPR marks (see the block marks below).
  bool IsTriangleMarkedAsInTPR(int i) const {
    return i <= mLastSpecialIn || (mLastSpecial < i && i <= mLastHorizontalIn);
  }
  bool IsTriangleMarkedAsOutOfTPR(int i) const {
    return (mLastSpecialIn < i && i <= mLastSpecial) || (mLastHorizontalIn < i && i <= mLastHorizontal);
  }
  int SpecialTrigsNum() const { return mLastSpecial + 1; }
  // Sets the four block marks (the TPR division keeps them).
  void SetBlockMarks(int lastSpecialIn, int lastSpecial, int lastHorizontalIn, int lastHorizontal) {
    mLastSpecialIn = lastSpecialIn;
    mLastSpecial = lastSpecial;
    mLastHorizontalIn = lastHorizontalIn;
    mLastHorizontal = lastHorizontal;
  }

  // Raises by dz every vertex of the triangles whose type matches, each vertex once. Boxes and
  // fast grid are not updated.
  void ShiftByZ(int type, double dz);

  // Stores the table, then lays the fast grid over the selected triangles (the first
  // SpecialTrigsNum() when specialOnly, of the types that pass exclude and include), each grown
  // by its type's offset when positive.
  void BuildFastGridByType(const CALSrfTypeTable* table, double cellSize, bool specialOnly, int exclude, int include);
  // Whether p lies within tol of the x/y projection of a triangle of the fast grid whose corner
  // heights, widened by tol, hold z. Under the triangulation's lock; a fast grid is built first.
  bool IsPointInTreeTriangles(const CALVec2d<double>& p, double tol, double z) const;

  // Z-buffers: every cell gets -2147483647, then each drawn triangle raises the cells it covers to
  // trunc(height / height unit).
  void CalcZBufferForSrfTypeAndHorizMode(int selector, int mode, CALGrid<int>& grid) const;
  void CalcZBufferForSrfType(int type, CALGrid<int>& grid) const { CalcZBufferForSrfTypeAndHorizMode(type, 0, grid); }
  void CalcZBuffer(CALGrid<int>& grid) const { CalcZBufferForSrfTypeAndHorizMode(NALSrfType::kAllTypes, 0, grid); }
  void CalcZBufferForPartSrfType(CALGrid<int>& grid) const {
    CalcZBufferForSrfTypeAndHorizMode(NALSrfType::kPartTypes, 0, grid);
  }
  void CalcZBufferForCheckSrfType(CALGrid<int>& grid) const {
    CalcZBufferForSrfTypeAndHorizMode(NALSrfType::kCheckTypes, 0, grid);
  }
  // Every triangle, each corner moved by its type's translation in the table.
  void CalcZBuffer(const CALSrfTypeTable& table, CALGrid<int>& grid) const;
  // The interiors by the grid scans, grown by one cell, then the edges.
  void CalcZBuffer1(CALGrid<int>& grid) const;
  // The horizontal part faces raised by their offsets, with their height levels (highest first,
  // near levels merged).
  void CalcPartHorizontalPlanesZBuffer(float tol, CALGrid<int>& grid, CALVector<CALVec2d<int>>& levels) const;
  // The horizontal part faces: their ids, offsets in units and levels (highest, lowest) in units.
  void GetListOfPartHorizontalIds(float tol, float unit, CALVector<int>& ids, CALVector<int>& offsets,
                                  CALVector<CALVec2d<int>>& levels) const;
  void GetListOfPartHorizontalIds(float tol, float unit, CALVector<int>& ids) const;

  // Vertex offset compensation of the triangles of a type.
  void NegativeOffsetCompensation(int type, double offset);
  void ReverseZOffset(int type, double a, double b);

  // The empty value of the z-buffers.
  static constexpr int kEmptyHeight = -2147483647;

 private:
  bool IsAppropriateType(int type, int exclude, int include) const;
  static bool ExistInVec(int value, const CALVector<int>& values);
  // Merges near levels of a list sorted highest first.
  static void RemoveIdenticalHeights(CALVector<CALVec2d<int>>& levels, int tolerance);
  void ListPartHorizontalIds(int tolU, float unit, CALVector<int>& ids, CALVector<int>* offsets,
                             CALVector<CALVec2d<int>>* levels) const;

  CALVertManager* mOwnVertManager;
  CALTrianglesStore* mOwnTrgStore;
  int mNumUsedVertices = 0;
  const CALSrfTypeTable* mSrfTypeTable = nullptr;
  int mLastSpecialIn = -1;
  int mLastSpecial = -1;
  int mLastHorizontalIn = -1;
  int mLastHorizontal = -1;
  mutable std::mutex mCritSect;
};
