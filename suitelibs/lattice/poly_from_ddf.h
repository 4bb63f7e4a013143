#pragma once
// Contours of a distance field (see docs/lattice.md).
//
// CALPolyFromDdf (distance, rows, columns) holds an accurate distance field over a grid of cells
// (CALDdfAccurate): AddCell and AddPolygon give its seeds, CalculateDistances computes it, and
// CalcOffset (d, out) gives the closed contours of the field at distance d in cell coordinates
// (x along rows, y along columns; cell (i, j) at (i, j)).
//
// The contours bound the free area, the cells farther than d from every seed, with the free area
// on their left (outer boundaries counter-clockwise, holes clockwise). Points between cells are
// interpolated linearly along the grid's edges; where four cells alternate the cell centre's mean
// decides whether the free cells join. Beyond the grid counts as not free, so a free area that
// reaches the border is closed along the border cells. Contours without area are left out.
//
// The distance given at construction is kept (as its absolute value) for the caller; the field
// does not depend on it.

#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/lattice/distance_fields.h"

class CALPolyFromDdf {
 public:
  CALPolyFromDdf(float distance, int rows, int columns);

  void AddCell(int row, int column) { mField.AddCell(row, column); }
  // As CALDdfAccurate::AddPolygon.
  void AddPolygon(const CALPolygonInterface& polygon, bool flag, bool closed) {
    mField.AddPolygon(polygon, flag, closed);
  }
  void CalculateDistances() { mField.Calculate(mDistances); }
  // The contours at distance d (appended to out after clearing it); the number of them. Nothing
  // before CalculateDistances.
  int CalcOffset(float d, CALVector<CALClosedPoly2D>& out) const;

  float Distance() const { return mDistance; }
  const CALMatrix<float>& Distances() const { return mDistances; }

 private:
  float mDistance;
  CALDdfAccurate mField;
  CALMatrix<float> mDistances;
};
