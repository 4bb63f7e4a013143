#include "suitelibs/lattice/poly_from_ddf.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// Marching squares over the cells and a ring of not-free nodes around them. Node (I, J) of the
// ring-extended lattice (I in -1 .. rows, J in -1 .. columns) is free when it is a cell whose
// distance exceeds d. Square (I, J) has the corners c0 = (I, J), c1 = (I + 1, J),
// c2 = (I + 1, J + 1), c3 = (I, J + 1), counter-clockwise, and the edges ck -> ck+1. Walking a
// square's border counter-clockwise, a contour leaves through an edge from free to not free and
// comes back through an edge from not free to free; the contour piece inside the square runs from
// the first to the second, with the free corners on its left.
class CContourTracer {
 public:
  CContourTracer(const CALMatrix<float>& field, double level)
      : mField(field), mLevel(level), mRows(field.Rows()), mCols(field.Columns()) {}

  int Trace(CALVector<CALClosedPoly2D>& out) {
    out.Clear();
    std::vector<int64_t> starts;
    for (int I = -1; I < mRows; ++I)
      for (int J = -1; J < mCols; ++J) Square(I, J, starts);
    for (int64_t start : starts) {
      auto it = mNext.find(start);
      if (it == mNext.end() || it->second.done) continue;
      CALClosedPoly2D poly;
      int64_t edge = start;
      while (true) {
        auto at = mNext.find(edge);
        if (at == mNext.end() || at->second.done) break;
        at->second.done = true;
        poly.AddPointIfNew(Point(edge));
        edge = at->second.next;
      }
      while (poly.NumOfVertices() > 1 && poly[poly.NumOfVertices() - 1] == poly[0]) poly.RemoveLastPoint();
      if (poly.NumOfVertices() < 3) continue;
      poly.FinishInput(true);
      if (std::abs(poly.SignedArea()) < 1e-12) continue;
      out.PushBack(poly);
    }
    return out.Count();
  }

 private:
  struct SLink {
    int64_t next;
    bool done;
  };

  bool Inside(int I, int J) const { return I >= 0 && J >= 0 && I < mRows && J < mCols; }
  bool Free(int I, int J) const { return Inside(I, J) && mField(I, J) > mLevel; }
  // Edge ids: the edge from node (I, J) along the rows (to (I + 1, J)) and along the columns (to
  // (I, J + 1)).
  int64_t RowEdge(int I, int J) const { return 2 * (int64_t(I + 1) * (mCols + 2) + (J + 1)); }
  int64_t ColumnEdge(int I, int J) const { return RowEdge(I, J) + 1; }

  // The crossing on an edge: linear between two cells, at the cell where the other end is beyond
  // the grid.
  CALVec2d<float> Point(int64_t edge) const {
    const int64_t node = edge / 2;
    const int I = static_cast<int>(node / (mCols + 2)) - 1, J = static_cast<int>(node % (mCols + 2)) - 1;
    const int I2 = edge % 2 == 0 ? I + 1 : I, J2 = edge % 2 == 0 ? J : J + 1;
    if (!Inside(I, J)) return {static_cast<float>(I2), static_cast<float>(J2)};
    if (!Inside(I2, J2)) return {static_cast<float>(I), static_cast<float>(J)};
    const double a = mField(I, J), b = mField(I2, J2);
    const double t = (mLevel - a) / (b - a);
    return {static_cast<float>(I + t * (I2 - I)), static_cast<float>(J + t * (J2 - J))};
  }

  void Link(int64_t from, int64_t to, std::vector<int64_t>& starts) {
    mNext[from] = {to, false};
    starts.push_back(from);
  }

  void Square(int I, int J, std::vector<int64_t>& starts) {
    const bool free[4] = {Free(I, J), Free(I + 1, J), Free(I + 1, J + 1), Free(I, J + 1)};
    if (free[0] == free[1] && free[1] == free[2] && free[2] == free[3]) return;
    const int64_t edges[4] = {RowEdge(I, J), ColumnEdge(I + 1, J), RowEdge(I, J + 1), ColumnEdge(I, J)};
    int exits = 0;
    for (int k = 0; k < 4; ++k) exits += free[k] && !free[(k + 1) % 4];
    if (exits == 1) {
      int exit = 0, entry = 0;
      for (int k = 0; k < 4; ++k) {
        if (free[k] && !free[(k + 1) % 4]) exit = k;
        if (!free[k] && free[(k + 1) % 4]) entry = k;
      }
      Link(edges[exit], edges[entry], starts);
      return;
    }
    // Two free corners facing each other: they join when the mean of the four cells is free.
    const bool joined = Inside(I, J) && Inside(I + 1, J + 1) &&
                        (double(mField(I, J)) + mField(I + 1, J) + mField(I + 1, J + 1) + mField(I, J + 1)) / 4 > mLevel;
    for (int k = 0; k < 4; ++k)
      if (free[k] && !free[(k + 1) % 4]) Link(edges[k], edges[joined ? (k + 1) % 4 : (k + 3) % 4], starts);
  }

  const CALMatrix<float>& mField;
  double mLevel;
  int mRows, mCols;
  std::unordered_map<int64_t, SLink> mNext;
};

}  // namespace

CALPolyFromDdf::CALPolyFromDdf(float distance, int rows, int columns)
    : mDistance(std::abs(distance)), mField(rows, columns) {}

int CALPolyFromDdf::CalcOffset(float d, CALVector<CALClosedPoly2D>& out) const {
  if (mDistances.Rows() == 0 || mDistances.Columns() == 0) {
    out.Clear();
    return 0;
  }
  return CContourTracer(mDistances, d).Trace(out);
}
