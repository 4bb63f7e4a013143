#pragma once
// Cell counts and a cell size for a grid over an extent (see docs/lattice.md): the counts along x
// and y are trunc(extent / unit + 1); when their product is above 1.05 times the maximum or below
// 0.95 times the minimum, the unit is scaled by sqrt(product / bound) (the bound being the maximum
// when the product is above it, else the minimum) and the counts taken again, so that the grid
// holds about the bound. Bounds of 0 mean 100 000 and 4 000 000 cells.

#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/vec.h"

class CALGridCalcSize {
 public:
  void CalcUnitXY(const CALVec2d<double>& extent, double unit, int minCells, int maxCells);
  // The same with a single-precision unit; the description receives the counts (rows along x,
  // columns along y) and the cell size, and keeps its origin and height unit.
  void CalcUnitXY(const CALVec2d<double>& extent, float unit, int minCells, int maxCells, CALGridDummy& description);

  int Nx() const { return mNx; }
  int Ny() const { return mNy; }
  double UnitXY() const { return mUnitXY; }
  bool AboveMaximum() const { return mAboveMaximum; }
  bool BelowMinimum() const { return mBelowMinimum; }

 private:
  void Count(const CALVec2d<double>& extent);

  int mNx = 0;
  int mNy = 0;
  double mUnitXY = 0;
  bool mAboveMaximum = false;
  bool mBelowMinimum = false;
};
