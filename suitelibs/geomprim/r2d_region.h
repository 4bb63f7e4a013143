#pragma once
// Regions of the plane bounded by closed double polygons, combined exactly by union, difference
// and intersection.
//
// A CALR2dRegion is a list of closed polygons and an inversion flag. Its area is the even-odd
// inside of the polygons, or everything outside that when the region is inverted. The region's
// rule for orientation is that its area lies on the left of every polygon: outer boundaries
// counter-clockwise and holes clockwise, the other way round in an inverted region. The booleans,
// Invert, Complement and Divide2ConnectedRegions give polygons that follow the rule;
// AddPolygon keeps the orientation it is given and SetOrientationByTopology restores the rule.
//
// The booleans run on Clipper at the library's fixed scale (NALClipperPaths::kScale, 2^30 integer
// steps per model unit), so new vertices are rounded to about 1e-9 of a unit; polygons with a
// coordinate that is not a number are left out of them.
//
// Location (point, tolerance): 0 inside, 1 within the tolerance of an edge (exactly on one for
// tolerance 0), 2 outside, 3 for a point that is not a number.

#include <memory>
#include <vector>

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALR2dRegion {
 public:
  using Poly = CALClosedPoly2DTemplate<double>;
  using Point = CALVec2d<double>;

  explicit CALR2dRegion(bool inverted = false) : mInverted(inverted) {}

  // Union, difference and intersection as new regions.
  CALR2dRegion operator+(const CALR2dRegion& other) const;
  CALR2dRegion operator-(const CALR2dRegion& other) const;
  CALR2dRegion operator*(const CALR2dRegion& other) const;
  // Everything this region does not cover.
  CALR2dRegion Complement() const;

  // No polygons (an inverted region without polygons covers the whole plane).
  bool Empty() const { return mPolygons.empty(); }
  // Drops every polygon; the inversion flag stays.
  void Free() { mPolygons.clear(); }
  // Swaps inside and outside (the polygons are reversed to keep the orientation rule).
  void Invert();
  bool IsInverted() const { return mInverted; }

  int NumOfPolygons() const { return static_cast<int>(mPolygons.size()); }
  const Poly& operator[](int i) const { return mPolygons[static_cast<size_t>(i)]; }
  const CALPolygonInterface* GetPolyInterface(int i) const {
    return i >= 0 && i < NumOfPolygons() ? &mPolygons[static_cast<size_t>(i)] : nullptr;
  }

  // Adds a copy of the polygon, in the orientation given. With a tolerance of 0 or more a vertex
  // within the tolerance of the vertex kept before it is left out (and a last vertex within it of
  // the first); a polygon left with fewer than 3 vertices is not added. A negative tolerance
  // adds the vertices as they are.
  void AddPolygon(const Poly& polygon, double tolerance);
  void AddPolygon(const CALClosedPoly2D& polygon, double tolerance);
  // The box's outline: (x0, y0), (x1, y0), (x1, y1), (x0, y1) counter-clockwise, else
  // (x0, y0), (x0, y1), (x1, y1), (x1, y0).
  void AddPolygon(const CALBox2d<double>& box, bool counterclockwise);

  int Location(const Point& p, double tolerance) const;
  // The box of the polygons (zeros without polygons).
  CALBox2d<double> Box() const;

  // The points where a polyline (closed or open) crosses the boundary, in pairs that bound its
  // stretches inside the area, in order along it. On a closed polyline whose start lies inside,
  // the stretch through the start comes last (its pair runs from the last crossing to the
  // first); a closed polyline wholly inside gives its first vertex twice; an open one that starts
  // or ends inside has its first or last vertex as the open end of that pair. False for a
  // polyline of fewer than 2 vertices or with a coordinate that is not a number.
  bool CutPolygon(const CALPolygonInterface& polygon, CALVector<Point>& points) const;
  // Whether some stretch of the polyline lies inside the area.
  bool HasCutPolygon(const CALPolygonInterface& polygon) const;

  // Orients every polygon by its nesting depth (the number of other polygons around it) so that
  // the region follows the orientation rule. False, changing nothing, when the nesting is not
  // defined: two edges cross, or a polygon lies wholly on another's boundary.
  bool SetOrientationByTopology();
  // The connected pieces of the area, each a region of its own that follows the orientation
  // rule: every outer boundary with the holes directly inside it, and for an inverted region the
  // unbounded piece (an inverted region of the outermost polygons) first. Pieces that touch at a
  // point are separate. True when there is more than one piece; when the nesting is not defined
  // the only piece is a copy of the region, and false is returned.
  bool Divide2ConnectedRegions(CALVector<CALR2dRegion>& pieces) const;

 private:
  friend class CALR2dPermanentOperand;

  // Nesting depth of every polygon; false when it is not defined.
  bool Depths(std::vector<int>& depth, std::vector<int>* parent) const;

  std::vector<Poly> mPolygons;
  bool mInverted = false;
};

// One operand of many booleans, prepared once: the region is converted a single time, and each
// query uses only its polygons whose boxes meet the other region's box. The box names the area
// the queries lie in; Init is called by the first query when the caller has not called it.
class CALR2dPermanentOperand {
 public:
  CALR2dPermanentOperand(const CALR2dRegion& region, const CALBox2d<double>& box);
  ~CALR2dPermanentOperand();
  CALR2dPermanentOperand(const CALR2dPermanentOperand&) = delete;
  CALR2dPermanentOperand& operator=(const CALR2dPermanentOperand&) = delete;

  void Init();
  // The operand's area within other.
  CALR2dRegion Intersection(const CALR2dRegion& other);
  // The part of other that the operand does not cover.
  CALR2dRegion OppositeSub(const CALR2dRegion& other);
  const CALBox2d<double>& Box() const { return mBox; }

 private:
  struct SPrepared;
  CALR2dRegion Query(const CALR2dRegion& other, bool subtract);

  CALR2dRegion mRegion;
  CALBox2d<double> mBox;
  std::unique_ptr<SPrepared> mPrepared;
};
