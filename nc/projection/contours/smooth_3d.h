#pragma once
// Smoothing of a 3D path traced over a height matrix.
//
// CAL3dsSmooth straightens the path in XY within one cell of its course (CALShortenPoly with the
// cell size as tolerance), then smooths its heights along the path with a moving average over an
// arc-length window, keeping each vertex between the lowest and the highest matrix height of the
// 4 x 4 cells around it (vertices near the matrix border or outside it are not bounded). The
// passes: eight with a window of 3 cells, one of 2 and one of 1 cell, each followed by clipping,
// and a last one of 1 cell without clipping, so a vertex may end slightly outside its bounds.
// The ends of an open path keep their heights; a closed path averages across its closing edge.
//
// A point (x, y) lies in matrix cell (int((x - origin x) / cell), int((y - origin y) / cell));
// heights of the matrix are relative to the origin's z. The smoother borrows the matrix.

#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CAL3dsSmooth {
 public:
  CAL3dsSmooth(const CALMatrix<float>& heights, float cellSize, const CALVec3d<float>& origin);
  virtual ~CAL3dsSmooth() = default;
  CAL3dsSmooth(const CAL3dsSmooth&) = delete;
  CAL3dsSmooth& operator=(const CAL3dsSmooth&) = delete;

  // Smooths the path in place; the vertex count stays.
  void SmoothPolygon(bool closed, CALVector<CALVec3d<float>>& polygon);

 private:
  void ShortenXY();
  void CalcMinMaxZ();
  void SmoothZ();
  float SmoothOneZValue(int vertex) const;
  double IntegrateZValue(int start, int direction, double length) const;
  void ClipZ();

  const CALMatrix<float>* mHeights;
  float mCellSize;
  CALVec3d<float> mOrigin;
  float mWindow = 0;
  CALVector<CALVec3d<float>>* mPath = nullptr;
  CALVector<float> mNewZ;
  bool mClosed = false;
  CALVector<float> mArcLength;
  CALVector<float> mLowZ;
  CALVector<float> mHighZ;
};
