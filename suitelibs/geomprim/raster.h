#pragma once
// Cells of segments and triangles.
//
// Raster coordinates: cell (i, j) is the closed unit square [i, i + 1] x [j, j + 1].
//
// CALRasterLine::Rasterize lists every cell whose closed square the segment meets (its
// supercover), both ends included: with float ends the segment runs between the two points, with
// integer ends between the centres of the two cells. Cells come in the order in which the segment
// reaches them (by the parameter of first contact; cells first touched at one point in the order
// of the walk along x, then along y). RasterizeThick lists every cell whose square grown by half a
// cell on each side the segment meets.
//
// CALRasterTriangle scans a triangle given by three cells and heights line by line along its
// longer axis (along x when its extent in cells along y is smaller, along y otherwise); on every
// line it covers the cells from one edge to the other, both ends included, with the heights
// linear along the edges and along the line. A subclass receives the spans (Span) or, by the
// default Span, single cells (Cell).
//
// CALRasterTriangle2Cells::Raster calls the inserter once for every cell of its grid that the
// closed triangle meets (cells outside the grid are not reported); a degenerate triangle (p, q, p)
// gives the cells of the segment pq.

#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALRasterLine {
 public:
  static int Rasterize(const CALVec2d<float>& a, const CALVec2d<float>& b, CALVector<CALVec2d<int>>& cells);
  static int Rasterize(const CALVec2d<double>& a, const CALVec2d<double>& b, CALVector<CALVec2d<int>>& cells);
  static int Rasterize(const CALVec2d<int>& a, const CALVec2d<int>& b, CALVector<CALVec2d<int>>& cells);
  static int RasterizeThick(const CALVec2d<float>& a, const CALVec2d<float>& b, CALVector<CALVec2d<int>>& cells);
  static int RasterizeThick(const CALVec2d<int>& a, const CALVec2d<int>& b, CALVector<CALVec2d<int>>& cells);

  // The cells whose closed square grown by margin on every side the segment meets, in order; the
  // list is emptied first. The number of cells.
  static int Cover(const CALVec2d<double>& a, const CALVec2d<double>& b, double margin,
                   CALVector<CALVec2d<int>>& cells);
};

class CALRasterTriangle {
 public:
  virtual ~CALRasterTriangle() = default;

  void Raster(const CALVec2d<int>& a, float za, const CALVec2d<int>& b, float zb, const CALVec2d<int>& c, float zc);

 protected:
  // One line of cells: on line `line` of the stepping axis (x when alongX), the cells from `from`
  // to `to` (from <= to) of the other axis with heights zFrom and zTo at the ends. The default
  // calls Cell for every cell with the height linear along the span.
  virtual void Span(bool alongX, int line, int from, float zFrom, int to, float zTo);
  virtual void Cell(int, int, float) {}
};

class CALRasterTriangle2Cells {
 public:
  class CInserter {
   public:
    virtual ~CInserter() = default;
    virtual void Insert(int i, int j) = 0;
  };

  explicit CALRasterTriangle2Cells(const CALGridBase<double>& grid) : mGrid(grid) {}

  void Raster(const CALVec2d<double>& p0, const CALVec2d<double>& p1, const CALVec2d<double>& p2,
              CInserter& inserter) const;

 private:
  CALGridBase<double> mGrid;
};
