#pragma once
// Grids resampled onto other cells through a 2D transformation from target cell indices to source
// cell indices (see docs/lattice.md).
//
// CALGrid2Grid<int>: target cell (i, j) takes the source cell nearest to the transformed point
// (indices rounded half up), or the value outside the source when that cell does not exist.
// The identity copies.
//
// CALBoolGrid2Grid: target cell (i, j) is the unit square [i, i + 1] x [j, j + 1] of target
// indices; its corners (i, j) and (i + 1, j + 1) transformed span a box of source indices, where
// source cell (k, l) is the square [k, k + 1] x [l, l + 1]. The target cell is set when the set
// part of that box (cells outside the source counting as the outside value) is more than the
// threshold times its area; a box without area takes the source cell it lies in. The identity
// copies for any threshold in [0, 1). Meant for transformations that keep the axes (scale and
// translation).
//
// Both size the target to the given rows and columns (x: rows, y: columns) and change nothing else
// of it, so a grid target keeps its origin and cell size.

#include "suitelibs/geomprim/bool_mat.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/transformation.h"
#include "suitelibs/geomprim/vec.h"

template <class T>
class CALGrid2Grid;

template <>
class CALGrid2Grid<int> {
 public:
  CALGrid2Grid(const CALMatrix<int>& source, int outside) : mSource(source), mOutside(outside) {}

  void CalcGrid(const CALTransformation<2>& toSource, const CALVec2d<int>& size, CALMatrix<int>& target) const;

 private:
  const CALMatrix<int>& mSource;
  int mOutside;
};

class CALBoolGrid2Grid {
 public:
  CALBoolGrid2Grid(const CALBoolMat& source, bool outside) : mSource(source), mOutside(outside) {}

  void CalcGrid(const CALTransformation<2>& toSource, const CALVec2d<int>& size, float threshold,
                CALBoolMat& target) const;

 private:
  const CALBoolMat& mSource;
  bool mOutside;
};
