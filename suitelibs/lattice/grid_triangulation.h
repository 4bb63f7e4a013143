#pragma once
// The closed triangulated solid of an integer height grid (see docs/lattice.md).
//
// Cell (i, j) of the grid is the point ((ox + i) * c, (oy + j) * c) at height value * height unit;
// cells holding a reserved value (at or below 0x80000002, or 0x7FFFFFFF) have no height. The solid
// stands on the squares between four neighbouring cells that all have heights: its top runs
// through those heights, its floor is flat, and walls close it along the border of those squares.
// The top is simplified within the tolerance: squares merge into aligned blocks of 2^k x 2^k whose
// cell heights lie within half the tolerance of one plane, so that the top lies within the
// tolerance of the height of every cell. Blocks are fanned from their centre where smaller
// neighbours put points on their sides, so no vertex lies inside an edge.
//
// The result is closed (every edge in exactly two triangles) and consistently oriented (normals
// out). Squares that touch at a corner only get their own copies of the corner's vertices.

#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/simple_triangulation.h"

class CALgtGridTriangulation1 {
 public:
  // floor: the height of the solid's floor in height units; a lower cell height lowers it.
  CALgtGridTriangulation1(const CALGrid<int>& grid, int floor) : mGrid(grid), mFloor(floor) {}

  // Appends the solid's vertices and triangles to out; false when the grid has no square with
  // four heights (nothing is appended).
  bool CreateTriangulation(double tolerance, CALSimpleTriangulation& out) const;

 private:
  const CALGrid<int>& mGrid;
  int mFloor;
};
