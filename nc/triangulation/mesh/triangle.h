#pragma once
// CALTriangle: a triangle of a mesh, made only by a triangle store (CALTrianglesStore).
//
// Corners mVertex[0..2] in order; the order gives the orientation (meshes run counter-clockwise
// seen from +z). Edge k runs from corner (k + 2) mod 3 to corner k and neighbour k lies across
// it: neighbour 0 across P2-P0, 1 across P0-P1, 2 across P1-P2; null where there is none or
// where neighbours were not set. Every triangle holds one use of each of its corners.
//
// SFaceInfo is shared by all triangles of one face: the id of the face and its surface type
// (types numbered by the surface-type table; 9 marks a deleted type). A triangle added without
// face info has none (null), and counts as type -1 where types are filtered.

#include <cstdint>

#include "nc/triangulation/mesh/vert_manager.h"

class CALTriangleFragment;

class CALTriangle {
 public:
  struct SFaceInfo {
    int32_t mSrfID = 0;
    signed char mSrfType = 0;
  };

  CALVertManager::CVertex* mVertex[3] = {nullptr, nullptr, nullptr};
  CALTriangle* mNeighbour[3] = {nullptr, nullptr, nullptr};
  CALTriangleFragment* mFragments = nullptr;  // head of the upper envelope's fragment list
  SFaceInfo* mFaceInfo = nullptr;
  int32_t mMark = 0;   // index in the projection triangulation
  int32_t mStamp = 0;  // query stamp of the fast grid

  const CALVec3d<double>& Pos(int k) const { return mVertex[k]->mPos; }
  // The surface type, -1 without face info.
  int SrfType() const { return mFaceInfo ? mFaceInfo->mSrfType : -1; }
  // The corner index of v, -1 when v is none of the corners.
  int IndexOf(const CALVertManager::CVertex* v) const {
    return mVertex[0] == v ? 0 : mVertex[1] == v ? 1 : mVertex[2] == v ? 2 : -1;
  }
  // (P1 - P0) x (P2 - P0), not normalised.
  CALVec3d<double> Cross() const { return (Pos(1) - Pos(0)).Cross(Pos(2) - Pos(0)); }
};
