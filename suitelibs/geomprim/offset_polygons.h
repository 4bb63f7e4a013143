#pragma once
// Offsets of closed polygons on Clipper.
//
// The polygons added describe an area, and GetOffset (distance, area type, out) moves its
// boundary by the distance. The area type says what the area is and which way a positive
// distance goes:
//   0  the even-odd inside of the polygons; a positive distance grows it (negative shrinks);
//   1  the complement of that inside; a positive distance grows the complement, that is, moves
//      every boundary into the polygons;
//   2  orientation decides: counter-clockwise outlines enclose area, clockwise ones are holes
//      (points of positive winding); a positive distance grows the area.
// Out receives the boundaries of the offset area, each with the area on its left: for types 0
// and 2 outer boundaries counter-clockwise and holes clockwise, for type 1 (whose area is outside)
// the other way round; the even-odd inside of the output is the offset of the polygons' inside in
// every case. An empty output means the area vanished.
//
// Joins are round; their chord tolerance is the offset's accuracy (the first accuracy of the
// two-accuracy constructor). AddPolygon takes simple polygons that do not cross each other, in
// any orientation; AddPolygonSafe takes any closed polygon: it is thinned within the second
// accuracy (the accuracy of the one-accuracy constructors) and the polygons are merged by their
// rule before offsetting, so crossings and self-crossings are resolved. A non-positive accuracy
// counts as 0.001. The flag of the constructors is kept but changes nothing: no caller sets it.
//
// GetInequableOffset offsets every polygon's own even-odd inside by its own distance and gives
// the union of the results (outer boundaries counter-clockwise).
//
// Coordinates go to Clipper's integers at the library's fixed scale (NALClipperPaths::kScale,
// 2^30 per model unit); polygons with a coordinate that is not a number are left out.

#include <memory>

#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/polygon_interface.h"
#include "suitelibs/geomprim/small_vector.h"

class CALOffsetPolygons {
 public:
  explicit CALOffsetPolygons(double accuracy = 0.001, bool flag = false);
  CALOffsetPolygons(double chordAccuracy, double cleanAccuracy, bool flag);
  ~CALOffsetPolygons();
  CALOffsetPolygons(const CALOffsetPolygons&) = delete;
  CALOffsetPolygons& operator=(const CALOffsetPolygons&) = delete;

  void AddPolygon(const CALPolygonInterface& polygon);
  void AddPolygonSafe(const CALPolygonInterface& polygon);
  void Clear();
  int NumOfPolygons() const;

  // False (with an empty output) for a distance or area type that is not valid.
  bool GetOffset(double distance, int areaType, CALVector<CALClosedPoly2D>& out) const;
  bool GetOffset(double distance, int areaType, CALVector<CALClosedPoly2DTemplate<double>>& out) const;
  // Distances in the order the polygons were added; a polygon without one keeps its own inside.
  bool GetInequableOffset(const CALVector<double>& distances, CALVector<CALClosedPoly2D>& out) const;
  bool GetInequableOffset(const CALVector<double>& distances, CALVector<CALClosedPoly2DTemplate<double>>& out) const;

  double ChordAccuracy() const { return mChord; }
  double CleanAccuracy() const { return mClean; }
  bool Flag() const { return mFlag; }

 private:
  struct SInput;
  struct SResult;
  bool Offset(double distance, int areaType, SResult& result) const;
  bool Inequable(const CALVector<double>& distances, SResult& result) const;

  double mChord;
  double mClean;
  bool mFlag;
  std::unique_ptr<SInput> mInput;
};
