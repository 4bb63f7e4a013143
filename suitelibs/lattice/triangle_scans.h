#pragma once
// Triangles written into integer height grids (see docs/lattice.md).
//
// Where a cell is: with the point flag set, cell (i, j) of the grid stands for the point
// ((ox + i) * c, (oy + j) * c) and its square of side c is centred there; without it, the cell is
// the square from ((ox + i) * c, (oy + j) * c) to ((ox + i + 1) * c, (oy + j + 1) * c) and its
// point is the square's centre. A triangle corner p lies at grid position (p.x - shift.x,
// p.y - shift.y) at the grid height (p.z - shift.z) / height unit, truncated toward zero (without
// a shift, 0). Cells only rise: each keeps the larger of its value and the written height, and
// written heights stay strictly between the reserved values.
//
// CALScanInsideTriangle2Grid raises every cell whose point lies in the closed triangle (seen from
// above) to the height of the triangle's plane at that point. CALScanTriangleEdges2Grid raises
// every cell whose closed square an edge of the triangle meets to the highest point of the edge
// within the square.

#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/simple_triangulation.h"
#include "suitelibs/geomprim/vec.h"

class CALTriangleScanBase {
 public:
  CALTriangleScanBase(bool cellPoints, const CALVec3d<double>& shift, CALGrid<int>& grid);

  void ScanTriangle(const CALVec3d<double>& a, const CALVec3d<double>& b, const CALVec3d<double>& c);
  void ScanTriangle(const CALVec3d<float>& a, const CALVec3d<float>& b, const CALVec3d<float>& c) {
    ScanTriangle(CALVec3d<double>(a), CALVec3d<double>(b), CALVec3d<double>(c));
  }
  // Every triangle of the mesh.
  void ScanTriangulation(const IALSimpleTriangulation& mesh);

 protected:
  virtual ~CALTriangleScanBase() = default;
  // Corners in scan coordinates: x in rows, y in columns (cell points at whole numbers), z in
  // height units.
  virtual void Scan(const CALVec3d<double> (&p)[3]) = 0;
  // Raises cell (i, j), when it exists, to the height z in height units.
  void Raise(int i, int j, double z);
  CALVec3d<double> ToScan(const CALVec3d<double>& p) const;

  CALGrid<int>& mGrid;

 private:
  CALVec3d<double> mShift;
  double mOffset;  // 0 for cell points, one half for cell squares
};

class CALScanInsideTriangle2Grid : public CALTriangleScanBase {
 public:
  CALScanInsideTriangle2Grid(bool cellPoints, CALGrid<int>& grid) : CALTriangleScanBase(cellPoints, {}, grid) {}
  CALScanInsideTriangle2Grid(bool cellPoints, const CALVec3d<float>& shift, CALGrid<int>& grid)
      : CALTriangleScanBase(cellPoints, CALVec3d<double>(shift), grid) {}
  ~CALScanInsideTriangle2Grid() override = default;

 protected:
  void Scan(const CALVec3d<double> (&p)[3]) override;
};

class CALScanTriangleEdges2Grid : public CALTriangleScanBase {
 public:
  CALScanTriangleEdges2Grid(bool cellPoints, CALGrid<int>& grid) : CALTriangleScanBase(cellPoints, {}, grid) {}
  CALScanTriangleEdges2Grid(bool cellPoints, const CALVec3d<float>& shift, CALGrid<int>& grid)
      : CALTriangleScanBase(cellPoints, CALVec3d<double>(shift), grid) {}
  ~CALScanTriangleEdges2Grid() override = default;

 protected:
  void Scan(const CALVec3d<double> (&p)[3]) override;

 private:
  void ScanEdge(const CALVec3d<double>& a, const CALVec3d<double>& b);
};
