#include "nc/projection/containment/cloned_poly_region.h"

#include <cmath>

#include "nc/projection/containment/cloned_2d_region.h"
#include "nc/projection/containment/region_polygons.h"
#include "suitelibs/geomprim/offset_polygons.h"

using NALContainment::EPointLocation;

namespace {

// The bucket limit of the prepared polygon regions.
constexpr int kGridLimit = 100;

static_assert(int(CALPolyRegion::eInside) == int(NALContainment::eInside) &&
              int(CALPolyRegion::eOnBoundary) == int(NALContainment::eOnBoundary) &&
              int(CALPolyRegion::eOutside) == int(NALContainment::eOutside));

}  // namespace

CALClonedPolyRegion::CALClonedPolyRegion() : CALClonedBase(NALContainment::ePolyRegion) {}

CALClonedPolyRegion::CALClonedPolyRegion(bool invert)
    : CALClonedBase(NALContainment::ePolyRegion), mPolyRegion(std::make_unique<CALPolyRegion>(invert, kGridLimit)) {}

CALClonedPolyRegion::~CALClonedPolyRegion() = default;

bool CALClonedPolyRegion::Oriented2D(CALGeneralContainment& region) const {
  region = CALGeneralContainment(NALContainment::eRegion2D, IsInvert());
  for (int i = 0; i < mPolyRegion->NumberOfSavedPolygons(); ++i) region.AddPolygon(*mPolyRegion->SavedPolygon(i), 0.001);
  return region.SetOrientationByTopology();
}

CALClonedBase* CALClonedPolyRegion::Unite(const CALGeneralContainment& other) {
  return Region2D(IsInvert(), false, 0.3f).PBody()->Unite(other);
}

CALClonedBase* CALClonedPolyRegion::Subtract(const CALGeneralContainment& other) {
  return Region2D(IsInvert(), false, 0.3f).PBody()->Subtract(other);
}

CALClonedBase* CALClonedPolyRegion::Intersect(const CALGeneralContainment& other) {
  return Region2D(IsInvert(), false, 0.3f).PBody()->Intersect(other);
}

CALClonedBase* CALClonedPolyRegion::Clone() const {
  // A body without polygon region stays one: it answers the same and inverts the same.
  if (!mPolyRegion) return new CALClonedPolyRegion();
  CALClonedPolyRegion* copy = new CALClonedPolyRegion(IsInvert());
  for (int i = 0; i < mPolyRegion->NumberOfSavedPolygons(); ++i) copy->AddPolygon(*mPolyRegion->SavedPolygon(i), 0.001);
  copy->Preprocess();
  return copy;
}

bool CALClonedPolyRegion::IsEmpty() const { return !HasPolygons() && !IsInvert(); }

void CALClonedPolyRegion::Preprocess() {
  // Preparing is idempotent; the grid is built again only after a change.
  if (mPolyRegion && !mPolyRegion->CALPolyRegion::Preprocessed()) mPolyRegion->Preprocess();
}

bool CALClonedPolyRegion::Preprocessed() const { return mPolyRegion && mPolyRegion->Preprocessed(); }

EPointLocation CALClonedPolyRegion::PointLocation(const CALVec2d<float>& point) const {
  if (mPolyRegion) {
    // The codes 0 inside, 1 boundary and 2 outside are the same numbers in both enumerations;
    // mapped without a branch on the answer, which is as good as random in a caller's loop. The
    // region is always our own CALPolyRegion, so the call needs no dispatch.
    const int answer = mPolyRegion->CALPolyRegion::PointLocation(point);
    if (static_cast<unsigned>(answer) <= NALContainment::eOutside) return static_cast<EPointLocation>(answer);
  }
  return IsInvert() ? NALContainment::eInside : NALContainment::eOutside;
}

bool CALClonedPolyRegion::IsPointCloserThan(const CALVec2d<float>& point, float distance,
                                            const CALClosedPoly2D*& polygon, int& index) {
  return mPolyRegion && mPolyRegion->IsPointCloserThan(point, distance, polygon, index);
}

bool CALClonedPolyRegion::IsPointCloserThan(const CALVec2d<float>& point, float distance) {
  return mPolyRegion && mPolyRegion->IsPointCloserThan(point, distance);
}

CALGeneralContainment CALClonedPolyRegion::Region2D(bool, bool smooth, float cell) {
  // The two-dimensional region takes the body's inversion once: the polygons with that
  // inversion already describe this area (an inverted region without polygons is the whole
  // plane).
  if (!HasPolygons()) return CALGeneralContainment(NALContainment::eRegion2D, IsInvert());
  CALGeneralContainment region;
  if (Oriented2D(region)) return region;
  // Edges cross: go through a raster. An inverted area is rasterized as its complement, which the
  // grid's outlines then bound with the inversion restored.
  const float size = cell < 0 ? 0.3f : cell;
  if (!IsInvert()) return BoolGrid(size).Region2D(false, smooth, -1.0f);
  CALClonedPolyRegion complement(false);
  for (int i = 0; i < mPolyRegion->NumberOfSavedPolygons(); ++i) {
    complement.AddPolygon(*mPolyRegion->SavedPolygon(i), 0.001);
  }
  return complement.BoolGrid(size).Region2D(true, smooth, -1.0f);
}

CALGeneralContainment CALClonedPolyRegion::PolyRegion(bool invert, bool, bool preprocess) {
  CALGeneralContainment region;
  if (mPolyRegion && mPolyRegion->mInverted != invert) {
    region = CALGeneralContainment(NALContainment::ePolyRegion, invert);
    for (int i = 0; i < mPolyRegion->NumberOfSavedPolygons(); ++i) {
      region.AddPolygon(*mPolyRegion->SavedPolygon(i), 0.001);
    }
  } else {
    region.SetBody(this);
  }
  if (preprocess) region.Preprocess();
  return region;
}

CALGeneralContainment CALClonedPolyRegion::BoolGrid(float cell) {
  CALBoolGrid grid;
  CALVec2d<int> origin(0, 0);
  if (HasPolygons()) {
    Preprocess();
    const CALBox2d<float> box = mPolyRegion->Box();
    const float s = 1.0f / cell;
    origin.x = static_cast<int>(s * box.mMin.x);
    origin.y = static_cast<int>(s * box.mMin.y);
    const int columns = static_cast<int>(s * box.mMax.y) - origin.y + 2;
    const int rows = static_cast<int>(s * box.mMax.x) - origin.x + 2;
    grid.Reset(rows, columns, cell, origin, false);
    for (int i = 0; i < rows; ++i) {
      uint32_t* words = grid.RowWords(i);
      const float x = static_cast<float>(i + origin.x) * cell;
      for (int j = 0; j < columns; ++j) {
        const CALVec2d<float> corner(x, static_cast<float>(j + origin.y) * cell);
        if (mPolyRegion->PointLocation(corner) != CALPolyRegion::eOutside) words[j >> 5] |= CALBoolMat::Mask(j);
      }
    }
  }
  return CALGeneralContainment(NALContainment::eBoolGrid, grid, grid.Origin(), grid.Unit());
}

void CALClonedPolyRegion::Clear() {
  if (mPolyRegion) mPolyRegion->Clear(false);
}

void CALClonedPolyRegion::InvertRegion() {
  // Without a polygon region there is no inversion flag: nothing changes.
  if (mPolyRegion) mPolyRegion->mInverted = !mPolyRegion->mInverted;
}

void CALClonedPolyRegion::CopyClosedPolies(CALVector<CALPolygon<2, float>>& polygons) const {
  polygons.Clear();
  if (!mPolyRegion) return;
  const int n = mPolyRegion->NumberOfSavedPolygons();
  polygons.Resize(n, CALPolygon<2, float>());
  for (int i = 0; i < n; ++i) {
    const CALClosedPoly2D& source = *mPolyRegion->SavedPolygon(i);
    CALPolygon<2, float>& target = polygons[i];
    const int count = source.NumOfVertices();
    target.Reserve(count + 1);
    for (int k = 0; k < count; ++k) target.AddPoint(source[k]);
    if (count > 0) target.AddPoint(source[0]);
  }
}

void CALClonedPolyRegion::CopyClosedPolies(CALVector<CALClosedPoly2D>& polygons) const {
  polygons.Clear();
  if (mPolyRegion) mPolyRegion->SavedPolygons(polygons);
}

const CALPolygonInterface* CALClonedPolyRegion::PolygonInterface(int index) const {
  return mPolyRegion ? mPolyRegion->SavedPolygon(index) : nullptr;
}

void CALClonedPolyRegion::AddPolygon(const CALBox2d<double>& box, bool counterclockwise) {
  AddPolygon(CALBox2d<float>(box), counterclockwise);
}

void CALClonedPolyRegion::AddPolygon(const CALBox2d<float>& box, bool counterclockwise) {
  const float x0 = box.mMin.x, y0 = box.mMin.y, x1 = box.mMax.x, y1 = box.mMax.y;
  CALClosedPoly2D polygon(4);
  polygon.AddPoint({x0, y0});
  if (counterclockwise) {
    polygon.AddPoint({x1, y0});
    polygon.AddPoint({x1, y1});
    polygon.AddPoint({x0, y1});
  } else {
    polygon.AddPoint({x0, y1});
    polygon.AddPoint({x1, y1});
    polygon.AddPoint({x1, y0});
  }
  polygon.FinishInput();
  AddPolygon(polygon, 0.001);
}

void CALClonedPolyRegion::AddPolygon(const CALClosedPoly2DTemplate<double>& polygon, double tolerance) {
  AddPolygon(NALContainment::ToSingle(polygon), tolerance);
}

void CALClonedPolyRegion::AddPolygon(const CALClosedPoly2D& polygon, double) {
  if (mPolyRegion) mPolyRegion->AddSavePolygon(polygon);
}

CALGeneralContainment CALClonedPolyRegion::GetOffset(float distance, float firstAccuracy, float secondAccuracy) {
  CALGeneralContainment result(NALContainment::ePolyRegion, IsInvert());
  if (HasPolygons()) {
    CALOffsetPolygons offset(firstAccuracy, secondAccuracy, false);
    for (int i = 0; i < mPolyRegion->NumberOfSavedPolygons(); ++i) offset.AddPolygonSafe(*mPolyRegion->SavedPolygon(i));
    CALVector<CALClosedPoly2D> out;
    offset.GetOffset(distance, IsInvert() ? 1 : 0, out);
    for (const CALClosedPoly2D& polygon : out) result.AddPolygon(polygon, 0.001);
  }
  result.Preprocess();
  return result;
}

CALBox2d<float> CALClonedPolyRegion::Box() const {
  return mPolyRegion ? mPolyRegion->Box() : CALBox2d<float>(0, 0, 0, 0);
}

double CALClonedPolyRegion::Area() const {
  if (!mPolyRegion) return 0.0;
  double area = 0.0;
  for (int i = 0; i < mPolyRegion->NumberOfSavedPolygons(); ++i) {
    const CALClosedPoly2D& polygon = *mPolyRegion->SavedPolygon(i);
    area += polygon.Ccw() ? polygon.Area() : -polygon.Area();
  }
  return area;
}

void CALClonedPolyRegion::DeleteSmallRegions(float minimumArea) {
  if (!mPolyRegion) return;
  CALVector<CALClosedPoly2D> polygons;
  mPolyRegion->SavedPolygons(polygons);
  const bool inverted = mPolyRegion->mInverted;
  mPolyRegion = std::make_unique<CALPolyRegion>(inverted, kGridLimit);
  for (const CALClosedPoly2D& polygon : polygons) {
    if (polygon.Area() > minimumArea) mPolyRegion->AddSavePolygon(polygon);
  }
}

int CALClonedPolyRegion::IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                                          CALVec2d<float>& point) {
  return mPolyRegion ? mPolyRegion->FindFirstPtIntersectSegment(from, to, inside, point) : 0;
}
