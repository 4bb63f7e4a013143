#pragma once
// The polygon region body (region type 2): the area as a prepared polygon region (saved float
// polygons, an inversion flag and a bucket grid), which answers point, distance and segment
// questions quickly. Booleans are computed in the two-dimensional representation; rasterizing
// into a boolean grid starts here.
//
// A body built without arguments has no polygon region (the neutral start of evaluating an
// expression): it answers as an empty, non-inverted area, adding polygons to it or inverting it
// does nothing, and it clones to such a body again.

#include <memory>

#include "nc/projection/containment/general_containment.h"

class CALClonedPolyRegion : public CALClonedBase {
 public:
  CALClonedPolyRegion();
  explicit CALClonedPolyRegion(bool invert);
  ~CALClonedPolyRegion() override;

  CALClonedBase* Unite(const CALGeneralContainment& other) override;
  CALClonedBase* Subtract(const CALGeneralContainment& other) override;
  CALClonedBase* Intersect(const CALGeneralContainment& other) override;
  CALClonedBase* Clone() const override;
  bool IsEmpty() const override;
  void Preprocess() override;
  NALContainment::EPointLocation PointLocation(const CALVec2d<float>& point) const override;
  bool Preprocessed() const override;
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance, const CALClosedPoly2D*& polygon,
                         int& index) override;
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance) override;
  CALGeneralContainment Region2D(bool invert, bool smooth, float cell) override;
  CALGeneralContainment PolyRegion(bool invert, bool smooth, bool preprocess) override;
  CALGeneralContainment BoolGrid(float cell) override;
  void Clear() override;
  void InvertRegion() override;
  bool IsInvert() const override { return mPolyRegion && mPolyRegion->mInverted; }
  void Draw(bool, int, int, int, int) const override {}
  void CopyClosedPolies(CALVector<CALPolygon<2, float>>& polygons) const override;
  void CopyClosedPolies(CALVector<CALClosedPoly2D>& polygons) const override;
  const CALPolyRegion* GetPolyRegion() const override { return mPolyRegion.get(); }
  int NumOfPolygons() const override { return mPolyRegion ? mPolyRegion->NumberOfSavedPolygons() : 0; }
  const CALPolygonInterface* PolygonInterface(int index) const override;
  void AddPolygon(const CALBox2d<double>& box, bool counterclockwise) override;
  void AddPolygon(const CALBox2d<float>& box, bool counterclockwise) override;
  void AddPolygon(const CALClosedPoly2DTemplate<double>& polygon, double tolerance) override;
  void AddPolygon(const CALClosedPoly2D& polygon, double tolerance) override;
  CALGeneralContainment GetOffset(float distance, float firstAccuracy, float secondAccuracy) override;
  CALBox2d<float> Box() const override;
  double Area() const override;
  void DeleteSmallRegions(float minimumArea) override;
  int IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                       CALVec2d<float>& point) override;

 private:
  bool HasPolygons() const { return mPolyRegion && mPolyRegion->NumberOfSavedPolygons() > 0; }
  // The polygons as a two-dimensional region of the body's inversion, oriented by nesting; false
  // when the nesting is not defined (edges cross).
  bool Oriented2D(CALGeneralContainment& region) const;

  std::unique_ptr<CALPolyRegion> mPolyRegion;
};
