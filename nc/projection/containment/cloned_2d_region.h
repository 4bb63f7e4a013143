#pragma once
// The two-dimensional region body (region type 3): the area as a region of closed, oriented
// double polygons with an inversion flag, on which unions, differences and intersections are
// exact. Booleans whose left operand is a polygon region are computed here too. Point location
// uses the region's own test with a tolerance of 1e-4; distance and segment questions go through
// a polygon region made from the polygons.
//
// Region2D and PolyRegion asked for the other inversion give the complement (the same polygons,
// the other inversion); asked for the body's own inversion they give the same area.

#include "nc/projection/containment/general_containment.h"

class CALCloned2DRegion : public CALClonedBase {
 public:
  explicit CALCloned2DRegion(bool invert = false);
  ~CALCloned2DRegion() override;

  CALClonedBase* Unite(const CALGeneralContainment& other) override;
  CALClonedBase* Subtract(const CALGeneralContainment& other) override;
  CALClonedBase* Intersect(const CALGeneralContainment& other) override;
  CALClonedBase* Clone() const override;
  bool IsEmpty() const override;
  void Preprocess() override {}
  NALContainment::EPointLocation PointLocation(const CALVec2d<float>& point) const override;
  bool Preprocessed() const override { return true; }
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance, const CALClosedPoly2D*& polygon,
                         int& index) override;
  bool IsPointCloserThan(const CALVec2d<float>& point, float distance) override;
  CALGeneralContainment Region2D(bool invert, bool smooth, float cell) override;
  CALGeneralContainment PolyRegion(bool invert, bool smooth, bool preprocess) override;
  CALGeneralContainment BoolGrid(float cell) override;
  void Clear() override;
  void InvertRegion() override;
  bool IsInvert() const override { return mRegion.IsInverted(); }
  void Draw(bool, int, int, int, int) const override {}
  void CopyClosedPolies(CALVector<CALPolygon<2, float>>& polygons) const override;
  void CopyClosedPolies(CALVector<CALClosedPoly2D>& polygons) const override;
  const CALR2dRegion* GetRegion2d() const override { return &mRegion; }
  int NumOfPolygons() const override { return mRegion.NumOfPolygons(); }
  const CALPolygonInterface* PolygonInterface(int index) const override { return mRegion.GetPolyInterface(index); }
  void AddPolygon(const CALBox2d<double>& box, bool counterclockwise) override;
  void AddPolygon(const CALBox2d<float>& box, bool counterclockwise) override;
  void AddPolygon(const CALClosedPoly2DTemplate<double>& polygon, double tolerance) override;
  void AddPolygon(const CALClosedPoly2D& polygon, double tolerance) override;
  CALGeneralContainment GetOffset(float distance, float firstAccuracy, float secondAccuracy) override;
  CALBox2d<float> Box() const override;
  double Area() const override;
  void DeleteSmallRegions(float minimumArea) override;
  void Divide2ConnectedRegions(CALVector<CALGeneralContainment>& regions) const override;
  void SpaceRegionPolygons(double step) override;
  bool SetOrientationByTopology() override;

  // Takes the polygons and the inversion of region.
  void SetRegion(CALR2dRegion region);

 private:
  enum EOperation { eUnite, eSubtract, eIntersect };
  CALClonedBase* Combine(const CALGeneralContainment& other, EOperation operation) const;
  void Changed();

  CALR2dRegion mRegion;
  // The polygon-region form of the last distance question; its polygons are the ones named.
  CALGeneralContainment mDistanceForm;
};
