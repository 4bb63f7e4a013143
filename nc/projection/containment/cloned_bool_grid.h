#pragma once
// The boolean grid body (region type 1): the area as a raster (CALBoolGrid), where a set cell
// belongs to the area. Cell (i, j) covers the square with lower-left corner
// ((i + origin x) * unit, (j + origin y) * unit); a point lies in row trunc(x / unit) - origin x
// and column trunc(y / unit) - origin y, truncating toward zero, and a grid answers only inside
// or outside.
//
// Booleans combine two grids cell by cell, whole 32-bit words of a row at a time, over a result
// grid that covers both operands' extents; an operand of another kind is rasterized at this
// grid's cell size, and grids whose cell sizes differ by more than 0.001 are re-sampled to the
// finer one first. A grid without usable cells (none, or a cell size of 0) counts as empty: as
// the left operand the handle's rules for an empty operand apply, as the right operand it is an
// all-clear grid. Offsets grow or shrink the set cells by whole cells (trunc(distance / unit)),
// within the grid's extent. Outlines are traced along cell sides and, when smoothing is asked,
// shortened within half a cell.

#include <memory>

#include "nc/projection/containment/general_containment.h"

class CALClonedBoolGrid : public CALClonedBase {
 public:
  CALClonedBoolGrid();
  CALClonedBoolGrid(const CALBoolMat& cells, const CALVec2d<int>& origin, float cell);
  CALClonedBoolGrid(int rows, int columns, bool fill, const CALVec2d<int>& origin, float cell);
  ~CALClonedBoolGrid() override;

  CALClonedBase* Unite(const CALGeneralContainment& other) override;
  CALClonedBase* Subtract(const CALGeneralContainment& other) override;
  CALClonedBase* Intersect(const CALGeneralContainment& other) override;
  CALClonedBase* Clone() const override;
  bool IsEmpty() const override;
  void Preprocess() override {}
  NALContainment::EPointLocation PointLocation(const CALVec2d<float>& point) const override;
  bool Preprocessed() const override { return true; }
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance, const CALClosedPoly2D*& polygon,
                         int& index) override;
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance) override;
  CALGeneralContainment Region2D(bool invert, bool smooth, float cell) override;
  CALGeneralContainment PolyRegion(bool invert, bool smooth, bool preprocess) override;
  CALGeneralContainment BoolGrid(float cell) override;
  void Clear() override;
  void InvertRegion() override;
  bool IsInvert() const override { return false; }
  void Draw(bool, int, int, int, int) const override {}
  CALBoolGrid* GetBoolGrid() override { return mGrid.get(); }
  const CALBoolGrid* GetBoolGrid() const override { return mGrid.get(); }
  CALGeneralContainment GetOffset(float distance, float firstAccuracy, float secondAccuracy) override;
  CALBox2d<float> Box() const override;

 private:
  enum EOperation { eUnite, eSubtract, eIntersect };
  CALClonedBase* Combine(const CALGeneralContainment& other, EOperation operation);
  bool Usable() const { return mGrid && mGrid->Unit() > 0; }
  // The outlines of the set cells as a region handle of the given type.
  CALGeneralContainment Outlines(NALContainment::ERegionType type, bool invert, bool smooth) const;

  std::unique_ptr<CALBoolGrid> mGrid;
  // The polygon-region form of the last distance question; its polygons are the ones named.
  CALGeneralContainment mDistanceForm;
};
