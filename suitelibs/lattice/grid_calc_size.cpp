#include "suitelibs/lattice/grid_calc_size.h"

#include <cmath>

void CALGridCalcSize::Count(const CALVec2d<double>& extent) {
  mNx = static_cast<int>(extent.x / mUnitXY + 1);
  mNy = static_cast<int>(extent.y / mUnitXY + 1);
}

void CALGridCalcSize::CalcUnitXY(const CALVec2d<double>& extent, double unit, int minCells, int maxCells) {
  if (maxCells == 0) maxCells = 4000000;
  if (minCells == 0) minCells = 100000;
  mUnitXY = unit;
  Count(extent);
  const float cells = static_cast<float>(mNx) * static_cast<float>(mNy);
  mAboveMaximum = cells > 1.05 * maxCells;
  mBelowMinimum = cells < 0.95 * minCells;
  if (mAboveMaximum || mBelowMinimum) {
    const double target = mAboveMaximum ? maxCells : minCells;
    mUnitXY = unit / std::sqrt(target / cells);
    Count(extent);
  }
}

void CALGridCalcSize::CalcUnitXY(const CALVec2d<double>& extent, float unit, int minCells, int maxCells,
                                 CALGridDummy& description) {
  CalcUnitXY(extent, static_cast<double>(unit), minCells, maxCells);
  description.SetSize(mNx, mNy);
  description.SetCellSize(static_cast<float>(mUnitXY));
}
