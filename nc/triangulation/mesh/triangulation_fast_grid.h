#pragma once
// CALTriangulationFastGrid: a uniform grid of square cells over the x/y box of a mesh; each cell
// lists the triangles whose x/y projection touches it. It tells which triangles can lie near a
// box, a triangle or a set of contours without a scan of the whole mesh. It holds pointers to
// triangles that it does not own.
//
// Init grows the box by one cell on every side and keeps the cell count near 1,000,000 by
// enlarging the cells. Every query clears and refills one result list and returns it; within a
// query each triangle is reported once (the triangle's mStamp takes the grid's query counter when
// the query first meets it). So one grid serves one query at a time, the caller uses the result
// before the next query, and no query overlaps a change of the mesh. The cells keep their items
// in chained blocks of 28 pointers.
//
// Before the first Init, and after Free until the next Init, queries find nothing.

#include <cstdint>
#include <memory>

#include "nc/triangulation/mesh/triangle.h"
#include "suitelibs/geomprim/block_vec_alloc.h"
#include "suitelibs/geomprim/block_vector.h"
#include "suitelibs/geomprim/bool_mat.h"
#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/cgrid_container.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/polygon_interface.h"
#include "suitelibs/geomprim/raster.h"
#include "suitelibs/geomprim/small_vector.h"

class CALTriangulationFastGrid {
 public:
  using CResult = CALBlockVector<CALTriangle*, CALBlockVecAlloc>;

  // Raster callbacks: enter a triangle into the touched cells, scan the touched cells for a
  // triangle's surroundings, mark the touched cells in the mask.
  class CGridInserter : public CALRasterTriangle2Cells::CInserter {
   public:
    CGridInserter(CALTriangulationFastGrid& grid, CALTriangle* triangle) : mGrid(grid), mTriangle(triangle) {}
    void Insert(int i, int j) override { mGrid.mCellContainer.AddToCell(i, j, mTriangle); }

   private:
    CALTriangulationFastGrid& mGrid;
    CALTriangle* mTriangle;
  };
  class CGridChecker : public CALRasterTriangle2Cells::CInserter {
   public:
    CGridChecker(CALTriangulationFastGrid& grid, const CALTriangle* excluded, const CALBox2d<double>& box)
        : mGrid(grid), mExcluded(excluded), mBox(box) {}
    void Insert(int i, int j) override { mGrid.CollectCellInBox(i, j, mExcluded, mBox); }

   private:
    CALTriangulationFastGrid& mGrid;
    const CALTriangle* mExcluded;
    CALBox2d<double> mBox;
  };
  class CMaskInserter : public CALRasterTriangle2Cells::CInserter {
   public:
    explicit CMaskInserter(CALTriangulationFastGrid& grid) : mGrid(grid) {}
    void Insert(int i, int j) override { mGrid.mMask.Set(i, j, true); }

   private:
    CALTriangulationFastGrid& mGrid;
  };

  CALTriangulationFastGrid() = default;
  CALTriangulationFastGrid(const CALTriangulationFastGrid&) = delete;
  CALTriangulationFastGrid& operator=(const CALTriangulationFastGrid&) = delete;
  ~CALTriangulationFastGrid() = default;

  // Lays the grid over the box grown by one cell and drops all content.
  void Init(const CALBox2d<double>& box, double cellSize);
  // Releases the cells and their blocks; the geometry and the raster stay.
  void Free();
  // Enters t into every cell that its x/y projection touches.
  void AddTriangle(CALTriangle* t);

  // The triangles whose x/y bounding box meets the box.
  const CResult& GetTrianglesInBox(const CALBox2d<double>& box);
  // The triangles in the cells that t touches whose x/y bounding box meets the box, except t and
  // the triangles that have t as a neighbour.
  const CResult& GetTrianglesAroundTriangle(const CALTriangle* t, const CALBox2d<double>& box);
  // The triangles in the cells within the distance of the contours' edges.
  const CResult& GetTrianglesNearContours(const CALVector<CALPolygonInterface*>& contours, double distance);
  // The triangles in the cells whose mask bit is set.
  const CResult& GetMaskedTriangles();

  // Per-cell scans of the queries.
  void CollectCell(int i, int j);
  void CollectCellInBox(int i, int j, const CALTriangle* excluded, const CALBox2d<double>& box);

  const CALGridBase<double>& GridBase() const { return mGridBase; }
  const CResult& Result() const { return mResult; }
  // Items of cell (i, j), 0 outside the laid grid.
  int CellCount(int i, int j) const {
    return Filled() && i >= 0 && j >= 0 && i < mGridBase.mNx && j < mGridBase.mNy ? mCellContainer.CellCount(i, j) : 0;
  }

 private:
  // Cells exist (after Init and before Free).
  bool Filled() const { return mCellContainer.Nx() == mGridBase.mNx && mCellContainer.Ny() == mGridBase.mNy && mGridBase.mNx > 0; }
  void StartQuery() {
    ++mCurrentStamp;
    mResult.Clear();
  }

  CALCGridContainer<CALTriangle*, CALBlockVecAlloc> mCellContainer;
  CALGridBase<double> mGridBase;
  std::unique_ptr<CALRasterTriangle2Cells> mRaster;
  CResult mResult;
  CALBoolMat mMask;
  int32_t mCurrentStamp = 0;
};
