#pragma once
// Distance fields over a grid of cells (see docs/lattice.md).
//
// Cell (i, j) stands for the point (i, j) of cell coordinates (x along rows, y along columns).
//
// CALDdfGrid (rows, columns): AddCell marks seed cells; Calculate fills a float matrix of the
// grid's size with each cell's exact Euclidean distance, in cells, to the nearest seed: the
// float of the square root (in double) of the smallest di^2 + dj^2, 0 at seeds. A separable
// transform (per column the distance to the nearest seed of the column, then per row the lower
// envelope of the parabolas), linear in the cells, run in bands on the parallel-threads handler.
//
// CALDdfAccurate (rows, columns): seeds are cells and polylines in cell coordinates; Calculate
// gives each cell the distance to the nearest seed cell or polyline segment, computed in double
// and rounded to float once. The seed cells go through the same transform; the segments through a
// quadtree of cell blocks that keeps, per block, only the segments that can be nearest somewhere
// in it.
//
// Both: a seed cell outside the grid is ignored. Without any seed every cell gets 1e18.

#include <cstdint>
#include <vector>

#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/polygon_interface.h"

class CALDdfGrid {
 public:
  CALDdfGrid(int rows, int columns);

  void AddCell(int row, int column);
  // Resizes out to the grid.
  void Calculate(CALMatrix<float>& out) const;

  int Rows() const { return mRows; }
  int Columns() const { return mColumns; }

 private:
  friend class CALDdfAccurate;
  int mRows, mColumns;
  std::vector<uint8_t> mSeeds;
  bool mAny = false;
};

class CALDdfAccurate {
 public:
  CALDdfAccurate(int rows, int columns);

  void AddCell(int row, int column);
  // The polyline's vertices in cell coordinates; its segments join consecutive vertices, and the
  // last to the first when `closed` (with at least 3 vertices). A single vertex is a seed point.
  // Vertices that are not numbers are left out. The first flag is accepted and changes nothing.
  void AddPolygon(const CALPolygonInterface& polygon, bool, bool closed);
  // Resizes out to the grid.
  void Calculate(CALMatrix<float>& out) const;

  int Rows() const { return mCells.Rows(); }
  int Columns() const { return mCells.Columns(); }

 private:
  struct SSegment {
    double ax, ay, bx, by;
  };
  CALDdfGrid mCells;
  std::vector<SSegment> mSegments;
};
