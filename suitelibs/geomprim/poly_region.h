#pragma once
// Polygon regions prepared for fast point and segment questions.
//
// CALPolyRegionT<T> holds closed plane polygons of T (float: CALClosedPoly2D, double:
// CALClosedPoly2DTemplate<double>) and the inversion flag mInverted, a plain member that callers
// read and toggle. Its area is the even-odd inside of the polygons, or everything outside that
// when mInverted is set. AddPolygon keeps a pointer to the caller's polygon, which must stay
// alive and unchanged while the region uses it; AddSavePolygon keeps a copy.
//
// Preprocess files every edge into the buckets of a uniform grid over the polygons' box. The
// constructor's grid limit (100 at most call sites) is the largest number of buckets along each
// side; the grid aims at about two buckets per edge. Each bucket keeps a reference point that lies
// on no edge and whether it is inside, found by walking each row of buckets from the left, so a
// point is located by the crossings of the short segment from its bucket's reference point. All
// side tests are exact for float polygons (double arithmetic); a vertex lying on a line counts as
// lying on its left, so a line through vertices is never counted twice.
//
// Point location answers 0 inside, 1 on the boundary (within the tolerance of an edge; exactly on
// it for PointLocation), 2 outside and 3 unknown: a point that is not a number, or a region
// without polygons that was never preprocessed. A region with polygons that is not preprocessed
// (or was changed since) answers correctly by testing every edge.
//
// IntersectSegment gives the crossings of a segment with the boundary, ordered along the segment
// from its start: a crossing at the start itself is left out and one at the end is given, and the
// start's flag tells whether the segment begins inside (just after its start, so a segment that
// starts on the boundary and runs inward starts inside). Along the segment the area changes
// exactly at the crossings. Each crossing names a polygon, the edge and the parameter on it;
// Normal is the unit normal on the right of that edge (outward on a counter-clockwise polygon).
//
// CALMultiPolyRegion combines other regions (not owned, kept by pointer) with its own polygons:
// the area starts as its own polygon set and each operand joins it in order by its operation:
// 0 union, 1 intersection, 2 subtraction, 3 plain set (the operand's polygons join the set by the
// even-odd rule). Point location combines the operands' answers, counting a boundary answer as
// undecided: the result is on the boundary only where it stays undecided (inside one operand of a
// union and on the boundary of another is inside). An operand's unknown answer counts as its
// inversion, so an inverted region without polygons covers everything. Segment crossings are the
// operands' crossings at which the combined area changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

template <class T>
struct CALPolyRegionTraits;
template <>
struct CALPolyRegionTraits<float> {
  using Poly = CALClosedPoly2D;
};
template <>
struct CALPolyRegionTraits<double> {
  using Poly = CALClosedPoly2DTemplate<double>;
};

template <class T>
class CALPolyRegionT {
 public:
  using Real = T;
  using Point = CALVec2d<T>;
  using Poly = typename CALPolyRegionTraits<T>::Poly;

  enum EPointLocation : int32_t { eInside = 0, eOnBoundary = 1, eOutside = 2, eUnknown = 3 };
  enum eOpType : int32_t { eUnion = 0, eIntersection = 1, eSubtraction = 2, ePlainSet = 3 };

  // One crossing of a segment with the boundary.
  struct CIntersection {
    const Poly* mPolygon = nullptr;
    int mEdge = -1;            // the crossed edge: vertex mEdge to the next
    T mParam = 0;              // the parameter on mPolygon: mEdge plus the fraction along it
    double mFraction = 0;      // the fraction along the edge, in full precision
    double mSegmentParam = 0;  // where along the segment: 0 at its start, 1 at its end

    // The crossing point: mPolygon evaluated at mParam (from the edge and the full-precision
    // fraction, which a float parameter of a long polygon would round).
    Point GetPoint() const;
    // The unit normal on the right of the crossed edge.
    CALVec2d<float> Normal() const;
  };

  explicit CALPolyRegionT(bool inverted = false, int gridLimit = 100);
  CALPolyRegionT(const CALPolyRegionT& other);
  CALPolyRegionT& operator=(const CALPolyRegionT& other);
  virtual ~CALPolyRegionT();

  // Forgets every polygon and the grid (the inversion flag stays); releaseMemory also gives back
  // the storage.
  virtual void Clear(bool releaseMemory);
  // Adds the caller's polygon by pointer.
  virtual void AddPolygon(const Poly& polygon);
  // Adds a copy of the polygon.
  virtual void AddSavePolygon(const Poly& polygon);
  // Builds the bucket grid; queries are fast from then on until the next change.
  virtual void Preprocess();
  // 0 inside, 1 exactly on an edge, 2 outside, 3 unknown.
  virtual EPointLocation PointLocation(const Point& p) const;
  // 0 inside, 1 within tolerance of an edge, 2 outside, 3 unknown.
  virtual EPointLocation PointLocationWithTol(const Point& p, T tolerance) const;
  // The crossings of segment from -> to, in order along it, into out (emptied first), and whether
  // it starts inside; returns the number of crossings.
  virtual int IntersectSegment(const Point& from, const Point& to, bool& startInside,
                               CALVector<CIntersection>& out) const;
  virtual bool Preprocessed() const;
  // Whether an edge passes closer than distance to p; the polygon and edge of the nearest one go
  // to polygon and index (untouched when false).
  virtual bool IsPointCloserThan(const Point& p, T distance, const Poly*& polygon, int& index) const;
  virtual bool IsPointCloserThan(const Point& p, T distance) const;
  // The operands of a combined region; a plain region has none and answers ePlainSet.
  virtual int NumOfPolyRegions() const { return 0; }
  virtual const CALPolyRegionT* GetPolyRegion(int) const { return nullptr; }
  virtual int GetOperationType(int) const { return ePlainSet; }
  // The box of every boundary (zeros without polygons).
  virtual CALBox2d<T> Box() const;
  // No polygons (the inversion flag does not count).
  virtual bool Empty() const { return mEntries.empty(); }

  // Number of crossings of from -> to; inside tells whether it starts inside, point gets the
  // first crossing (untouched without one).
  int FindFirstPtIntersectSegment(const Point& from, const Point& to, bool& inside, Point& point) const;

  // Every polygon, added or saved, in the order added.
  int NumberOfPolygons() const { return static_cast<int>(mEntries.size()); }
  const Poly* Polygon(int i) const;
  int NumberOfSavedPolygons() const { return static_cast<int>(mSaved.size()); }
  const Poly* SavedPolygon(int i) const;
  // Copies of the saved polygons into out (replacing its contents).
  void SavedPolygons(CALVector<Poly>& out) const;
  // Debug drawing hook; draws nothing.
  void DrawPolygons(int) const {}
  int GridLimit() const { return mGridLimit; }

  bool mInverted = false;

 protected:
  struct SEdge {
    double ax, ay, bx, by;
    int entry;  // index into mEntries
    int index;  // the edge's number in its polygon
  };
  struct SEntry {
    const Poly* poly;
    bool saved;
  };

  // Location before inversion (0 inside, 1 boundary, 2 outside) of a valid point.
  int RawLocation(double x, double y, double tolerance) const;
  // Whether the segment starts inside before inversion, and its crossings (not sorted).
  bool RawSegment(double ax, double ay, double bx, double by, std::vector<CIntersection>& crossings) const;
  void CollectEdges(std::vector<SEdge>& edges) const;
  void Invalidate() { mPreprocessed = false; }

  template <class Fn>
  void ForEachCellOnSegment(double ax, double ay, double bx, double by, double margin, Fn&& fn) const;
  int CellX(double x) const;
  int CellY(double y) const;

  std::vector<SEntry> mEntries;
  std::vector<std::unique_ptr<Poly>> mSaved;
  int mGridLimit = 100;
  bool mPreprocessed = false;
  CALBox2d<T> mBox = CALBox2d<T>::Empty();

  // The grid, valid while mPreprocessed.
  std::vector<SEdge> mEdges;
  double mX0 = 0, mY0 = 0, mCellW = 1, mCellH = 1;
  int mNx = 0, mNy = 0;
  std::vector<int> mCellStart;  // mNx * mNy + 1 offsets into mCellEdges, column-major by row
  std::vector<int> mCellEdges;
  std::vector<CALVec2d<double>> mRefPoint;
  std::vector<uint8_t> mRefInside;
};

extern template class CALPolyRegionT<float>;
extern template class CALPolyRegionT<double>;

class CALPolyRegion : public CALPolyRegionT<float> {
 public:
  using CALPolyRegionT<float>::CALPolyRegionT;
  const CALPolyRegion* GetPolyRegion(int) const override { return nullptr; }
};

class CALPolyRegionDouble : public CALPolyRegionT<double> {
 public:
  explicit CALPolyRegionDouble(bool inverted = false, int gridLimit = 1000) : CALPolyRegionT<double>(inverted, gridLimit) {}
};

class CALMultiPolyRegion : public CALPolyRegion {
 public:
  explicit CALMultiPolyRegion(bool inverted = false, int gridLimit = 100) : CALPolyRegion(inverted, gridLimit) {}

  // Appends an operand (kept by pointer; it must outlive its use); a null region is ignored.
  void AddPolyRegion(const CALPolyRegion* region, int operation);

  void Clear(bool releaseMemory) override;
  // Prepares the own polygons; the operands are prepared by their owners.
  void Preprocess() override;
  bool Preprocessed() const override;
  EPointLocation PointLocation(const Point& p) const override;
  EPointLocation PointLocationWithTol(const Point& p, float tolerance) const override;
  int IntersectSegment(const Point& from, const Point& to, bool& startInside,
                       CALVector<CIntersection>& out) const override;
  bool IsPointCloserThan(const Point& p, float distance, const Poly*& polygon, int& index) const override;
  bool IsPointCloserThan(const Point& p, float distance) const override;
  int NumOfPolyRegions() const override { return static_cast<int>(mOperands.size()); }
  const CALPolyRegion* GetPolyRegion(int i) const override;
  int GetOperationType(int i) const override;
  CALBox2d<float> Box() const override;
  bool Empty() const override { return CALPolyRegion::Empty() && mOperands.empty(); }

 private:
  struct SOperand {
    const CALPolyRegion* region;
    int operation;
  };
  std::vector<SOperand> mOperands;
};
