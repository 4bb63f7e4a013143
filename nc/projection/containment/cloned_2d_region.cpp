#include "nc/projection/containment/cloned_2d_region.h"

#include <utility>

#include "nc/projection/containment/region_polygons.h"
#include "suitelibs/geomprim/offset_polygons.h"

using NALContainment::EPointLocation;

CALCloned2DRegion::CALCloned2DRegion(bool invert) : CALClonedBase(NALContainment::eRegion2D), mRegion(invert) {}

CALCloned2DRegion::~CALCloned2DRegion() = default;

void CALCloned2DRegion::Changed() { mDistanceForm.Clear(); }

void CALCloned2DRegion::SetRegion(CALR2dRegion region) {
  Changed();
  if (!mRegion.Empty()) mRegion.Free();
  if (!region.Empty()) {
    mRegion = std::move(region);
  } else if (region.IsInverted() != mRegion.IsInverted()) {
    mRegion.Invert();
  }
}

CALClonedBase* CALCloned2DRegion::Combine(const CALGeneralContainment& other, EOperation operation) const {
  other.Calc();
  const CALGeneralContainment converted = other.Region2D(other.IsInvert(), false, 0.3f);
  const CALR2dRegion nothing;
  const CALR2dRegion& theirs = converted.GetRegion2d() ? *converted.GetRegion2d() : nothing;
  CALCloned2DRegion* result = new CALCloned2DRegion(IsInvert());
  switch (operation) {
    case eUnite:
      result->SetRegion(mRegion + theirs);
      break;
    case eSubtract:
      result->SetRegion(mRegion - theirs);
      break;
    case eIntersect:
      result->SetRegion(mRegion * theirs);
      break;
  }
  return result;
}

CALClonedBase* CALCloned2DRegion::Unite(const CALGeneralContainment& other) { return Combine(other, eUnite); }

CALClonedBase* CALCloned2DRegion::Subtract(const CALGeneralContainment& other) { return Combine(other, eSubtract); }

CALClonedBase* CALCloned2DRegion::Intersect(const CALGeneralContainment& other) {
  return Combine(other, eIntersect);
}

CALClonedBase* CALCloned2DRegion::Clone() const {
  CALCloned2DRegion* copy = new CALCloned2DRegion(IsInvert());
  copy->SetRegion(mRegion);
  return copy;
}

bool CALCloned2DRegion::IsEmpty() const { return mRegion.Empty() && !mRegion.IsInverted(); }

EPointLocation CALCloned2DRegion::PointLocation(const CALVec2d<float>& point) const {
  switch (mRegion.Location(CALVec2d<double>(point.x, point.y), double(1e-4f))) {
    case 0:
      return NALContainment::eInside;
    case 1:
      return NALContainment::eOnBoundary;
    case 2:
      return NALContainment::eOutside;
    default:
      return NALContainment::eUnknown;
  }
}

bool CALCloned2DRegion::IsPointCloserThan(const CALVec2d<float>& point, float distance,
                                          const CALClosedPoly2D*& polygon, int& index) {
  // The polygon named belongs to the converted form, which the body keeps until it changes or is
  // asked again.
  mDistanceForm = PolyRegion(false, false, true);
  return mDistanceForm.IsPointCloserThan(point, distance, polygon, index);
}

bool CALCloned2DRegion::IsPointCloserThan(const CALVec2d<float>& point, float distance) {
  return PolyRegion(false, false, true).IsPointCloserThan(point, distance);
}

CALGeneralContainment CALCloned2DRegion::Region2D(bool invert, bool, float) {
  CALGeneralContainment region;
  if (invert == IsInvert()) {
    region.SetBody(this);
    return region;
  }
  CALR2dRegion inverted(mRegion);
  inverted.Invert();
  CALCloned2DRegion* body = new CALCloned2DRegion(invert);
  body->SetRegion(std::move(inverted));
  region.SetBody(body);
  return region;
}

CALGeneralContainment CALCloned2DRegion::PolyRegion(bool invert, bool, bool preprocess) {
  CALGeneralContainment region(NALContainment::ePolyRegion, invert);
  for (int i = 0; i < mRegion.NumOfPolygons(); ++i) region.AddPolygon(NALContainment::ToSingle(mRegion[i]), 0.001);
  if (preprocess) region.Preprocess();
  return region;
}

CALGeneralContainment CALCloned2DRegion::BoolGrid(float cell) {
  return PolyRegion(IsInvert(), false, true).BoolGrid(cell);
}

void CALCloned2DRegion::Clear() {
  Changed();
  mRegion.Free();
}

void CALCloned2DRegion::InvertRegion() {
  Changed();
  mRegion.Invert();
}

void CALCloned2DRegion::CopyClosedPolies(CALVector<CALPolygon<2, float>>& polygons) const {
  const int n = mRegion.NumOfPolygons();
  polygons.Clear();
  polygons.Resize(n, CALPolygon<2, float>());
  for (int i = 0; i < n; ++i) {
    const CALClosedPoly2DTemplate<double>& source = mRegion[i];
    CALPolygon<2, float>& target = polygons[i];
    const int count = source.NumOfVertices();
    target.Reserve(count + 1);
    for (int k = 0; k < count; ++k) {
      target.AddPoint(CALVec2d<float>(static_cast<float>(source[k].x), static_cast<float>(source[k].y)));
    }
    if (count > 0) target.AddPoint(target[0]);
    target.FinishInput(true);
  }
}

void CALCloned2DRegion::CopyClosedPolies(CALVector<CALClosedPoly2D>& polygons) const {
  const int n = mRegion.NumOfPolygons();
  polygons.Clear();
  polygons.Resize(n, CALClosedPoly2D());
  for (int i = 0; i < n; ++i) {
    CALClosedPoly2D single = NALContainment::ToSingle(mRegion[i]);
    polygons[i].Swap(single);
  }
}

void CALCloned2DRegion::AddPolygon(const CALBox2d<double>& box, bool counterclockwise) {
  Changed();
  mRegion.AddPolygon(box, counterclockwise);
}

void CALCloned2DRegion::AddPolygon(const CALBox2d<float>& box, bool counterclockwise) {
  AddPolygon(CALBox2d<double>(box), counterclockwise);
}

void CALCloned2DRegion::AddPolygon(const CALClosedPoly2DTemplate<double>& polygon, double tolerance) {
  Changed();
  mRegion.AddPolygon(polygon, tolerance);
}

void CALCloned2DRegion::AddPolygon(const CALClosedPoly2D& polygon, double tolerance) {
  Changed();
  mRegion.AddPolygon(polygon, tolerance);
}

CALGeneralContainment CALCloned2DRegion::GetOffset(float distance, float firstAccuracy, float secondAccuracy) {
  CALOffsetPolygons offset(firstAccuracy, secondAccuracy, false);
  CALGeneralContainment result(NALContainment::eRegion2D, IsInvert());
  if (!mRegion.Empty()) {
    for (int i = 0; i < mRegion.NumOfPolygons(); ++i) offset.AddPolygonSafe(mRegion[i]);
    CALVector<CALClosedPoly2DTemplate<double>> out;
    offset.GetOffset(distance, IsInvert() ? 1 : 0, out);
    for (const CALClosedPoly2DTemplate<double>& polygon : out) result.AddPolygon(polygon, 0.001);
  }
  return result;
}

CALBox2d<float> CALCloned2DRegion::Box() const {
  const CALBox2d<double> box = mRegion.Box();
  return CALBox2d<float>(static_cast<float>(box.mMin.x), static_cast<float>(box.mMin.y),
                         static_cast<float>(box.mMax.x), static_cast<float>(box.mMax.y));
}

double CALCloned2DRegion::Area() const {
  double area = 0.0;
  for (int i = 0; i < mRegion.NumOfPolygons(); ++i) {
    area += mRegion[i].Ccw() ? mRegion[i].Area() : -mRegion[i].Area();
  }
  return area;
}

void CALCloned2DRegion::DeleteSmallRegions(float minimumArea) {
  CALR2dRegion kept(IsInvert());
  for (int i = 0; i < mRegion.NumOfPolygons(); ++i) {
    if (mRegion[i].Area() > minimumArea) kept.AddPolygon(mRegion[i], 0.001);
  }
  SetRegion(std::move(kept));
}

void CALCloned2DRegion::SpaceRegionPolygons(double step) {
  CALR2dRegion spaced(IsInvert());
  for (int i = 0; i < mRegion.NumOfPolygons(); ++i) {
    CALClosedPoly2DTemplate<double> polygon;
    mRegion[i].GetSpacedVersion(step, polygon);
    spaced.AddPolygon(polygon, -1.0);
  }
  SetRegion(std::move(spaced));
}

bool CALCloned2DRegion::SetOrientationByTopology() {
  Changed();
  return mRegion.SetOrientationByTopology();
}

void CALCloned2DRegion::Divide2ConnectedRegions(CALVector<CALGeneralContainment>& regions) const {
  CALVector<CALR2dRegion> pieces;
  mRegion.Divide2ConnectedRegions(pieces);
  regions.Reserve(regions.Count() + pieces.Count());
  for (const CALR2dRegion& piece : pieces) regions.PushBack(CALGeneralContainment(&piece));
}
