#pragma once
// Outlines of the cells where a predicate holds, as closed polygons in cell coordinates.
//
// A predicate presents rows x columns cells; a cell holds when its Value exceeds the Level, and
// every cell outside the matrix holds when OutsideValue is true. The tracer puts the cells into a
// byte matrix one cell larger on each side (the border takes the outside value) and follows the
// edges between holding and other cells. Cell (r, c) is the square [r, r + 1] x [c, c + 1]
// (rows along x); the border cells reach to -1 and to rows + 1, columns + 1, and the area beyond
// the border counts as not holding, so an outside that holds is closed by the rectangle
// (-1, -1) .. (rows + 1, columns + 1).
//
// Every polygon keeps the holding cells on its left: outer outlines run counter-clockwise, holes
// clockwise. Two holding cells that touch only at a corner belong to separate outlines. Vertices
// sit at the corners of the outline only (none along straight runs); polygons come in the order
// in which a scan of the lattice points (by x, then y) first meets one of their edges.

#include "suitelibs/geomprim/bool_mat.h"
#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/small_vector.h"

class CALPolyFromMat {
 public:
  class CALPolyFromMatPredicate {
   public:
    CALPolyFromMatPredicate(int rows, int columns) : mRows(rows), mColumns(columns) {}

    virtual bool OutsideValue() const = 0;
    // Writes 1 for every holding cell and 0 for every other into the interior of values (rows + 2
    // by columns + 2; cell (r, c) at (r + 1, c + 1)).
    virtual void FillValues(CALMatrix<unsigned char>& values) const {
      const double level = Level();
      for (int r = 0; r < mRows; ++r)
        for (int c = 0; c < mColumns; ++c) values(r + 1, c + 1) = Value(r, c) > level ? 1 : 0;
    }
    virtual double Value(int row, int column) const = 0;
    virtual double Level() const { return 0.5; }
    virtual ~CALPolyFromMatPredicate() = default;

    int Rows() const { return mRows; }
    int Columns() const { return mColumns; }

   protected:
    int mRows;
    int mColumns;
  };

  explicit CALPolyFromMat(const CALPolyFromMatPredicate& predicate) : mPredicate(predicate) {}

  // The outlines into out (emptied first); the number of polygons.
  int ExtractPolys(CALVector<CALClosedPoly2D>& out) const;

 private:
  const CALPolyFromMatPredicate& mPredicate;
};

// A bit matrix as a predicate, made from (matrix, a, b): the outside value is a XOR b and a cell
// holds when its bit differs from b. Value is +1 where the cell holds and -1 elsewhere, the level
// 0.5.
class CALPolyFromMatBoolPredicate : public CALPolyFromMat::CALPolyFromMatPredicate {
 public:
  CALPolyFromMatBoolPredicate(const CALBoolMat& matrix, bool a, bool b)
      : CALPolyFromMatPredicate(matrix.Rows(), matrix.Columns()), mMatrix(&matrix), mOutside(a != b), mInvert(b) {}

  bool OutsideValue() const override { return mOutside; }
  void FillValues(CALMatrix<unsigned char>& values) const override;
  double Value(int row, int column) const override;
  double Level() const override { return 0.5; }

 private:
  const CALBoolMat* mMatrix;
  bool mOutside;
  bool mInvert;
};
