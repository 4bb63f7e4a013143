#pragma once
// A distance field over the surface of a height grid (see docs/lattice.md).
//
// CALDdf3D (grid, flag, flag, int): node (i, j) of the grid stands at ((ox + i) c, (oy + j) c, h u)
// (c the cell size, u the height unit); a node is defined when its height lies strictly between
// the reserved values. The three arguments after the grid are accepted and change nothing. The
// grid must outlive the field.
//
// Seeds (AddZeroCell): a defined node with its distance (in lengths of the grid) and the offset,
// in cells, from the node to its source point on the boundary; a node seeded twice keeps the
// nearer seed. A seed's source point gets the height at which it lies at the seed's distance (of
// the two, the one nearer the surface there). Two seeds within two cells of each other whose
// source points join in a chord square to both seeds' own offsets lie on one straight piece of
// the boundary: each seed's source becomes the longest such chord through its source point (a
// single point where there is none).
//
// UpdateDistanceField spreads the seeds over the defined nodes through their 8 neighbours: every
// node keeps a pivot (a source chord, or a node with its distance) and its distance is the pivot's
// distance plus the straight 3D length from the pivot. A node takes over its neighbour's pivot
// while the straight line from the pivot stays on the surface (sampled at a quarter, half and
// three quarters of the way, within 5 % of the length plus two height units); otherwise the
// neighbour itself becomes the pivot. On a plane the distance is thus the straight distance to the
// boundary; on a curved surface the path bends at the pivots, close to the geodesic.
// UpdateDistanceFieldWithContainment then makes the distance of every node outside the containment
// negative.
//
// Per node: Distance (the float distance; 1e18 where no seed reaches, -1e18 at undefined nodes,
// negative outside the containment) and Direction (the offset in cells from the node to its source
// point; (0, 0) where no seed reaches).

#include <cfloat>
#include <vector>

#include "suitelibs/geomprim/bool_mat.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/vec.h"

class CALDdf3D {
 public:
  CALDdf3D(const CALGrid<int>& grid, bool, bool, int);

  // Row, column, distance, an int that changes nothing, the offset to the source point in cells.
  // Nodes outside the grid or undefined are ignored.
  void AddZeroCell(int row, int column, float distance, int, const CALVec2d<float>& offset);
  void UpdateDistanceField();
  // Every node whose point (the grid's plane coordinates, as CALVec2d<float>) the containment
  // places outside (PointLocation answering 2) gets a negative distance: -d, the negative of the
  // smallest normal float for d = 0, -1e18 where no seed reaches.
  template <class Containment>
  void UpdateDistanceFieldWithContainment(const Containment& containment) {
    for (int i = 0; i < mRows; ++i)
      for (int j = 0; j < mColumns; ++j)
        if (static_cast<int>(containment.PointLocation(mGrid.CellPoint(i, j))) == 2) MakeOutside(i, j);
  }
  // The same with a bit per node: a clear bit is outside.
  void UpdateDistanceFieldWithContainment(const CALBoolMat& nodes);

  float Distance(int row, int column) const { return mDistance[Index(row, column)]; }
  CALVec2d<float> Direction(int row, int column) const { return mDirection[Index(row, column)]; }

 private:
  struct SSeed {
    int node;
    double distance;
    CALVec2d<float> source;  // cells
  };
  // A point: x, y in cells, z in lengths.
  struct SPoint {
    double x, y, z;
  };
  // The chord a .. b (a point when equal) and the distance at it; `boundary` when the chord is a
  // source on the boundary (the nearest point is then a node's source point).
  struct SPivot {
    SPoint a, b;
    double base;
    bool boundary;
  };

  size_t Index(int row, int column) const { return static_cast<size_t>(row) * mColumns + column; }
  bool Defined(int row, int column) const;
  double Z(int row, int column) const { return static_cast<double>(mGrid(row, column)) * mZUnit; }
  // The surface height under a point in cells, bilinear between four defined nodes; false when
  // there are not four.
  bool SurfaceZ(double x, double y, double& z) const;
  double Length(double dx, double dy, double dz) const;
  double Length(const SPoint& p, const SPoint& q) const { return Length(q.x - p.x, q.y - p.y, q.z - p.z); }
  SPoint Node(int row, int column) const { return {double(row), double(column), Z(row, column)}; }
  // The point of the pivot's chord nearest to p.
  SPoint Nearest(const SPivot& pivot, const SPoint& p) const;
  bool Straight(const SPoint& from, int row, int column, double length) const;
  // The source chords of the seeds.
  std::vector<SPivot> SeedChords() const;
  void MakeOutside(int row, int column);

  const CALGrid<int>& mGrid;
  int mRows, mColumns;
  double mCell, mZUnit;
  std::vector<SSeed> mSeeds;
  std::vector<int> mSeedOf;  // per node its seed, -1 for none
  std::vector<float> mDistance;
  std::vector<CALVec2d<float>> mDirection;
};
