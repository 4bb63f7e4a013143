#include "nc/projection/containment/cloned_bool_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nc/projection/contours/shorten_poly.h"
#include "suitelibs/geomprim/poly_from_mat.h"
#include "suitelibs/geomprim/transformation.h"
#include "suitelibs/lattice/grid_resampling.h"

using NALContainment::EPointLocation;

namespace {

// Units that differ by no more than this combine index by index.
constexpr float kSameUnit = 0.001f;

// The 32 cells of a row from column first on (the most significant bit first); columns outside
// the row are clear. Bits past a row's last column are clear by the matrix's layout.
uint32_t FetchWord(const uint32_t* row, int words, int first) {
  if (!row) return 0;
  const int word = first >= 0 ? first / 32 : -((31 - first) / 32);
  const int shift = first - word * 32;
  const uint32_t high = word >= 0 && word < words ? row[word] : 0;
  if (shift == 0) return high;
  const uint32_t low = word + 1 >= 0 && word + 1 < words ? row[word + 1] : 0;
  return (high << shift) | (low >> (32 - shift));
}

// The cells of an operand as the combination reads them.
struct SOperand {
  const CALBoolGrid* grid = nullptr;  // null: all clear
  int rows = 0;
  int words = 0;
  CALVec2d<int> origin;

  explicit SOperand(const CALBoolGrid* g) {
    if (!g || !(g->Unit() > 0)) return;
    grid = g;
    rows = g->Rows();
    words = g->WordsPerRow();
    origin = g->Origin();
  }
  const uint32_t* Row(int i) const { return grid && i >= 0 && i < rows ? grid->RowWords(i) : nullptr; }
};

}  // namespace

CALClonedBoolGrid::CALClonedBoolGrid() : CALClonedBase(NALContainment::eBoolGrid) {}

CALClonedBoolGrid::CALClonedBoolGrid(const CALBoolMat& cells, const CALVec2d<int>& origin, float cell)
    : CALClonedBase(NALContainment::eBoolGrid), mGrid(std::make_unique<CALBoolGrid>(cells, origin, cell)) {}

CALClonedBoolGrid::CALClonedBoolGrid(int rows, int columns, bool fill, const CALVec2d<int>& origin, float cell)
    : CALClonedBase(NALContainment::eBoolGrid),
      mGrid(std::make_unique<CALBoolGrid>(rows, columns, fill, origin, cell)) {}

CALClonedBoolGrid::~CALClonedBoolGrid() = default;

CALClonedBase* CALClonedBoolGrid::Combine(const CALGeneralContainment& other, EOperation operation) {
  other.Calc();
  if (!Usable()) {
    // No cell size to start from: an empty left operand, as the handle's booleans treat it (the
    // union is the other operand, difference and intersection stay empty).
    if (operation == eUnite && other.PBody()) return other.PBody()->Clone();
    return Clone();
  }
  // Both operands at one cell size w: the other is rasterized at ours; of two grids whose units
  // differ, the coarser one is re-sampled to the finer.
  float w = mGrid->Unit();
  const CALBoolGrid* a = mGrid.get();
  const CALBoolGrid* b = nullptr;
  CALGeneralContainment keepA;
  CALGeneralContainment keepB;
  if (other.RegionType() != NALContainment::eBoolGrid) {
    keepB = other.BoolGrid(w);
    b = std::as_const(keepB).GetBoolGrid();
  } else {
    b = other.GetBoolGrid();
    if (b && b->Unit() > 0 && std::abs(b->Unit() - w) > kSameUnit) {
      w = std::min(w, b->Unit());
      if (mGrid->Unit() > w) {
        keepA = BoolGrid(w);
        a = std::as_const(keepA).GetBoolGrid();
      } else if (b->Unit() > w) {
        keepB = other.BoolGrid(w);
        b = std::as_const(keepB).GetBoolGrid();
      }
    }
  }
  // An operand without usable cells (rasterized at cell size 0) is an all-clear grid.
  const SOperand A(a);
  const SOperand B(b);

  CALVec2d<int> origin = A.origin;
  float topX = static_cast<float>(a->Rows() + A.origin.x) * a->Unit();
  float topY = static_cast<float>(a->Columns() + A.origin.y) * a->Unit();
  if (B.grid) {
    origin = CALVec2d<int>(std::min(A.origin.x, B.origin.x), std::min(A.origin.y, B.origin.y));
    topX = std::max(topX, static_cast<float>(b->Rows() + B.origin.x) * b->Unit());
    topY = std::max(topY, static_cast<float>(b->Columns() + B.origin.y) * b->Unit());
  }
  const float inverse = 1.0f / w;
  const int rows = std::max(0, static_cast<int>(inverse * topX) - origin.x + 1);
  const int columns = std::max(0, static_cast<int>(inverse * topY) - origin.y + 1);
  CALClonedBoolGrid* result = new CALClonedBoolGrid(rows, columns, false, origin, w);
  CALBoolGrid& grid = *result->mGrid;
  const int words = grid.WordsPerRow();
  const int rest = columns & 31;
  const uint32_t lastMask = rest == 0 ? 0u : ~0u << (32 - rest);
  const int shiftA = A.origin.y - origin.y;
  const int shiftB = B.origin.y - origin.y;
  for (int i = 0; i < rows; ++i) {
    const uint32_t* rowA = A.Row(i + origin.x - A.origin.x);
    const uint32_t* rowB = B.Row(i + origin.x - B.origin.x);
    if (!rowA && (operation != eUnite || !rowB)) continue;
    uint32_t* out = grid.RowWords(i);
    for (int k = 0; k < words; ++k) {
      const uint32_t x = FetchWord(rowA, A.words, 32 * k - shiftA);
      const uint32_t y = FetchWord(rowB, B.words, 32 * k - shiftB);
      uint32_t cells = operation == eUnite ? (x | y) : operation == eSubtract ? (x & ~y) : (x & y);
      if (k == words - 1) cells &= lastMask;
      out[k] = cells;
    }
  }
  return result;
}

CALClonedBase* CALClonedBoolGrid::Unite(const CALGeneralContainment& other) { return Combine(other, eUnite); }

CALClonedBase* CALClonedBoolGrid::Subtract(const CALGeneralContainment& other) { return Combine(other, eSubtract); }

CALClonedBase* CALClonedBoolGrid::Intersect(const CALGeneralContainment& other) {
  return Combine(other, eIntersect);
}

CALClonedBase* CALClonedBoolGrid::Clone() const {
  CALClonedBoolGrid* copy = new CALClonedBoolGrid();
  if (mGrid) copy->mGrid = std::make_unique<CALBoolGrid>(*mGrid);
  return copy;
}

bool CALClonedBoolGrid::IsEmpty() const { return !mGrid || !mGrid->TrueIsPresent(); }

EPointLocation CALClonedBoolGrid::PointLocation(const CALVec2d<float>& point) const {
  if (!Usable()) return NALContainment::eOutside;
  const float unit = mGrid->Unit();
  const float x = point.x / unit;
  const float y = point.y / unit;
  // Positions beyond the integer range (or not numbers) lie outside every grid.
  if (!(std::abs(x) < 2e9f) || !(std::abs(y) < 2e9f)) return NALContainment::eOutside;
  const int row = static_cast<int>(x) - mGrid->Origin().x;
  const int column = static_cast<int>(y) - mGrid->Origin().y;
  if (!mGrid->IsInside(row, column)) return NALContainment::eOutside;
  return mGrid->Get(row, column) ? NALContainment::eInside : NALContainment::eOutside;
}

bool CALClonedBoolGrid::IsPointCloserThan(const CALVec2d<float>& point, float distance,
                                          const CALClosedPoly2D*& polygon, int& index) {
  // The polygon named belongs to the traced form, which the body keeps until it is asked again.
  mDistanceForm = PolyRegion(false, false, true);
  return mDistanceForm.IsPointCloserThan(point, distance, polygon, index);
}

bool CALClonedBoolGrid::IsPointCloserThan(const CALVec2d<float>& point, float distance) {
  return PolyRegion(false, false, true).IsPointCloserThan(point, distance);
}

CALGeneralContainment CALClonedBoolGrid::Outlines(NALContainment::ERegionType type, bool invert, bool smooth) const {
  CALGeneralContainment result(type, invert);
  if (!mGrid) return result;
  // Trace the clear cells (and the outside): their outlines bound the set cells.
  const CALPolyFromMatBoolPredicate predicate(*mGrid, false, true);
  CALVector<CALClosedPoly2D> traced;
  CALPolyFromMat(predicate).ExtractPolys(traced);
  const CALVec2d<int> origin = mGrid->Origin();
  const float unit = mGrid->Unit();
  CALShortenPoly<2, float> shortener(false);
  for (const CALClosedPoly2D& outline : traced) {
    const int n = outline.NumOfVertices();
    // The tracer closes the outside with a frame one cell around the grid; it bounds nothing of
    // the area and would turn the region inside out.
    bool frame = false;
    for (int k = 0; k < n && !frame; ++k) frame = outline[k].x < 0 || outline[k].y < 0;
    if (frame) continue;
    CALClosedPoly2D mapped(n);
    for (int k = 0; k < n; ++k) {
      mapped.AddPoint(CALVec2d<float>((static_cast<float>(origin.x) + outline[k].x) * unit,
                                      (static_cast<float>(origin.y) + outline[k].y) * unit));
    }
    mapped.FinishInput();
    const CALClosedPoly2D* source = &mapped;
    CALClosedPoly2D shortened;
    if (smooth) {
      if (!shortener.ShortenPolygon(mapped, unit * 0.5f, shortened)) continue;
      source = &shortened;
    }
    CALClosedPoly2D polygon(source->NumOfVertices());
    for (int k = 0; k < source->NumOfVertices(); ++k) polygon.AddPoint((*source)[k]);
    polygon.FinishInput();
    // The tracer keeps the clear cells on the left; reversed, the set cells are.
    if (!invert) polygon.InvertVertices();
    result.AddPolygon(polygon, 0.001);
  }
  return result;
}

CALGeneralContainment CALClonedBoolGrid::Region2D(bool invert, bool smooth, float) {
  return Outlines(NALContainment::eRegion2D, invert, smooth);
}

CALGeneralContainment CALClonedBoolGrid::PolyRegion(bool invert, bool smooth, bool preprocess) {
  CALGeneralContainment region = Outlines(NALContainment::ePolyRegion, invert, smooth);
  if (preprocess) region.Preprocess();
  return region;
}

CALGeneralContainment CALClonedBoolGrid::BoolGrid(float cell) {
  CALGeneralContainment region;
  if (!mGrid || cell == mGrid->Unit() || !(cell > 0) || !(mGrid->Unit() > 0)) {
    region.SetBody(this);
    return region;
  }
  // The new grid covers the old one's extent at the new cell size, so that no set cell is lost
  // when the cells get finer.
  const double unit = mGrid->Unit();
  const double f = double(cell) / unit;
  const CALVec2d<int> old = mGrid->Origin();
  auto first = [&](int o) { return static_cast<int>(std::floor(o * unit / cell + 1e-6)); };
  auto past = [&](int o, int n) { return static_cast<int>(std::ceil((o + n) * unit / cell - 1e-6)); };
  const CALVec2d<int> origin(first(old.x), first(old.y));
  const int rows = std::max(0, past(old.x, mGrid->Rows()) - origin.x);
  const int columns = std::max(0, past(old.y, mGrid->Columns()) - origin.y);
  CALBoolGrid fresh(rows, columns, false, origin, cell);
  const CALTransformation<2> toOld(
      new CALTransformation<2>::CUniScaleWithTrans(f, CALVec2d<double>(origin.x * f - old.x, origin.y * f - old.y)));
  CALBoolGrid2Grid(*mGrid, false).CalcGrid(toOld, CALVec2d<int>(rows, columns), 0.5f, fresh);
  region.SetBody(new CALClonedBoolGrid(fresh, origin, cell));
  return region;
}

void CALClonedBoolGrid::Clear() {
  if (mGrid) mGrid->Clear();
}

void CALClonedBoolGrid::InvertRegion() {
  if (mGrid) mGrid->Invert();
}

CALGeneralContainment CALClonedBoolGrid::GetOffset(float distance, float, float) {
  CALGeneralContainment region;
  if (!Usable()) {
    region.SetRegionType(NALContainment::eBoolGrid, false);
    return region;
  }
  region = CALGeneralContainment(NALContainment::eBoolGrid, *mGrid, mGrid->Origin(), mGrid->Unit());
  const int n = static_cast<int>(distance / mGrid->Unit());
  // Shrinking by n cells erodes by the count's size.
  if (n > 0) {
    region.GetBoolGrid()->Expand(n);
  } else if (n < 0) {
    region.GetBoolGrid()->Shrink(-n);
  }
  return region;
}

CALBox2d<float> CALClonedBoolGrid::Box() const {
  if (!mGrid) return CALBox2d<float>(0, 0, 0, 0);
  const float unit = mGrid->Unit();
  const CALVec2d<int> o = mGrid->Origin();
  return CALBox2d<float>(static_cast<float>(o.x) * unit, static_cast<float>(o.y) * unit,
                         static_cast<float>(mGrid->Rows() + o.x - 1) * unit,
                         static_cast<float>(mGrid->Columns() + o.y - 1) * unit);
}
