#pragma once
// C-spaces of grid cutters and holders over height grids (see docs/lattice.md).
//
// For every cell x of the source, the output holds max over the tool's footprint offsets d of
// (source(x + d) - P(d)): the lowest height of the tool's lowest point over x at which no part of
// the tool is below the source. Integer grids keep the reserved values: a source value at or below
// 0x80000002 is no surface and constrains nothing; 0x7FFFFFFF forbids every cell whose footprint
// covers it (the output is 0x7FFFFFFF there); a cell that nothing constrains gets 0x80000001;
// other results lie strictly between. Float grids use -1e18 and 1e18 in the same roles.
//
// In tool-coordinate mode the offset d that wins each cell is kept (GetToolCoordinates): the
// offset with the largest value of (source - fine table), forbidden cells counting as 2^36 height
// steps, and among equal values the smallest (row offset, column offset) in that order; (0, 0)
// where nothing constrains.
//
// The computation runs the tool's pieces one after another (a running maximum for flat rows, an
// upper envelope for convex ones), each over row bands of the output on the parallel-threads
// handler (one thread when NC multithreading is off); the result is the same on any number of
// threads. Only the size of the output is set; the geometry of grids stays the caller's.

#include <cstdint>
#include <vector>

#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/progress.h"
#include "suitelibs/geomprim/vec.h"
#include "suitelibs/lattice/cutter_table.h"
#include "suitelibs/lattice/grid_tools.h"

template <class Tool>
class CALGridCSpace {
 public:
  using T = typename Tool::ValueType;

  CALGridCSpace() = default;
  virtual ~CALGridCSpace() = default;
  CALGridCSpace(const CALGridCSpace&) = delete;
  CALGridCSpace& operator=(const CALGridCSpace&) = delete;

  // The C-space of the tool over the source into out (resized to the source). False when the tool
  // has no table (no unit sizes, or no footprint): out then says that nothing constrains.
  bool CalcCSpace(const CALMatrix<T>& source, const Tool& tool, bool toolCoordinates, CALMatrix<T>& out) {
    return Compute(nullptr, source, tool.Table(), toolCoordinates, out);
  }

  // After a computation in tool-coordinate mode: per output cell the winning offset (x: row
  // offset, y: column offset); empty otherwise.
  const CALMatrix<CALVec2d<short>>& GetToolCoordinates() const { return mToolCoordinates; }

 protected:
  bool Compute(CALProgress* progress, const CALMatrix<T>& source, const CALCutterTable& table, bool toolCoordinates,
               CALMatrix<T>& out);

  CALMatrix<CALVec2d<short>> mToolCoordinates;
};

// The same computation with progress: one step of the given progress per piece of the tool.
template <class Tool>
class CALGridCSpaceByStages : public CALGridCSpace<Tool> {
 public:
  using typename CALGridCSpace<Tool>::T;
  using CALGridCSpace<Tool>::CalcCSpace;

  bool CalcCSpace(CALProgress* progress, const CALMatrix<T>& part, const Tool& tool, bool toolCoordinates,
                  CALMatrix<T>& out) {
    return this->Compute(progress, part, tool.Table(), toolCoordinates, out);
  }
};

// The lowest surface of a cutter swept over tool-tip heights, by the same engine on the negated
// tips: out[row * columns + column] = min over footprint offsets d of (tip(x + d) + P(d)) in height
// steps, over the cells x + d holding a finite tip (reserved values lie nowhere); INT64_MAX where
// no tip reaches. Moves the progress as the staged C-space does.
void CALCalcSweptSurface(CALProgress* progress, const CALMatrix<int>& tips, const CALCutterTable& table,
                         std::vector<int64_t>& out);

extern template class CALGridCSpace<CALTvxFlatTool<int>>;
extern template class CALGridCSpace<CALTvxCompoundTool<int>>;
extern template class CALGridCSpace<CALTvxCompoundTool<float>>;
extern template class CALGridCSpace<CALTvxHolder<int>>;
