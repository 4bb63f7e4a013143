#pragma once
// Stock simulation on height grids (see docs/lattice.md).
//
// CALGridSimulate<Tool>::Simulate (progress or null, cutter, tool-tip grid, stock grid): the
// tool-tip grid is the path: a cell holds the height of the cutter's tip placed over it. Every
// stock cell x is lowered to the lowest cutter surface over it,
//   stock(x) = min(stock(x), min over path cells y whose footprint covers x of tip(y) + P(x - y)),
// P the cutter's table in whole height steps. Path cells holding a reserved value (at or below
// 0x80000002, or 0x7FFFFFFF) remove nothing. Both grids have the same size and correspond cell for
// cell; their geometry is the caller's.
//
// The path's quadtree of minima (level 0 the path's tips, each next level ceil(rows / 2) x
// ceil(columns / 2) minima of the up to 2 x 2 cells below, down to one cell) finds the blocks of
// stock that some path cell reaches below their highest cell; path cells that reach no such block
// below its top are left out, and the rest run through the C-space engine on the negated tips
// (row bands on the parallel-threads handler; the same result on any number of threads).

#include <vector>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/progress.h"
#include "suitelibs/lattice/grid_tools.h"

template <class Tool>
class CALGridSimulate {
 public:
  CALGridSimulate() = default;
  CALGridSimulate(const CALGridSimulate&) = delete;
  CALGridSimulate& operator=(const CALGridSimulate&) = delete;

  // Lowers the stock along the path. False, with the stock unchanged, when the grids differ in size
  // or the cutter has no table (no unit sizes or no footprint). The progress (when given) gets one
  // step per piece of the cutter. The quadtree of the path is built anew and kept until the next
  // call.
  bool Simulate(CALProgress* progress, const Tool& tool, const CALMatrix<int>& path, CALMatrix<int>& stock);

  // The quadtree of the last path: level 0 the path's tips with INT_MAX where a cell removes
  // nothing, the last level one cell.
  int NumOfLevels() const { return static_cast<int>(mLevels.size()); }
  const CALMatrix<int>& Level(int k) const { return mLevels[k]; }
  // The lowest tip of the last path in an inclusive cell box (clipped to the grid); INT_MAX when no
  // cell there removes anything.
  int MinOver(const CALBox2d<int>& cells) const;

 private:
  void BuildLevels(const CALMatrix<int>& path);
  void Descend(int level, int i, int j, const CALBox2d<int>& cells, int& best) const;

  std::vector<CALMatrix<int>> mLevels;
};

extern template class CALGridSimulate<CALTvxCompoundTool<int>>;
