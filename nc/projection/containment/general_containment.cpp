#include "nc/projection/containment/general_containment.h"

#include <cmath>
#include <typeinfo>

#include "nc/projection/containment/cloned_2d_region.h"
#include "nc/projection/containment/cloned_bool_grid.h"
#include "nc/projection/containment/cloned_multi_region.h"
#include "nc/projection/containment/cloned_poly_region.h"
#include "suitelibs/geomprim/poly_intersection.h"

using NALContainment::EPointLocation;
using NALContainment::ERegionType;

// --- CALClonedBase

CALGeneralContainment CALClonedBase::GetOffset(float, float, float) {
  CALGeneralContainment region;
  region.SetRegionType(RegionType(), false);
  return region;
}

int CALClonedBase::IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                                    CALVec2d<float>& point) {
  // The polygon-region form of the same area: with the body's own inversion, so that the start
  // flag describes this area and not its complement.
  const CALGeneralContainment region = PolyRegion(IsInvert(), false, true);
  return region.IntersectSegment(from, to, inside, point);
}

// --- holding bodies

void CALGeneralContainment::Hold(CALClonedBase* body) {
  if (body) ++body->mRefCount;
}

void CALGeneralContainment::LetGo(CALClonedBase* body) {
  if (!body) return;
  if (body->mRefCount > 0) --body->mRefCount;
  if (body->mRefCount <= 0) delete body;
}

void CALGeneralContainment::SetBody(CALClonedBase* body) const {
  if (body == mBody) return;
  CALClonedBase* old = mBody;
  Hold(body);
  mBody = body;
  LetGo(old);
}

void CALGeneralContainment::MakeOwn() {
  if (mBody && mBody->mRefCount > 1) {
    --mBody->mRefCount;
    mBody = mBody->Clone();
    Hold(mBody);
  }
}

// --- construction

CALGeneralContainment::CALGeneralContainment(ERegionType type) { SetRegionType(type, false); }

CALGeneralContainment::CALGeneralContainment(ERegionType type, bool invert) {
  if (type == NALContainment::ePolyRegion) {
    SetBody(new CALClonedPolyRegion(invert));
  } else {
    SetBody(new CALCloned2DRegion(invert));
  }
}

CALGeneralContainment::CALGeneralContainment(ERegionType, const CALBoolMat& cells, const CALVec2d<int>& origin,
                                             float cell) {
  SetBody(new CALClonedBoolGrid(cells, origin, cell));
}

CALGeneralContainment::CALGeneralContainment(ERegionType, int rows, int columns, bool fill,
                                             const CALVec2d<int>& origin, float cell) {
  SetBody(new CALClonedBoolGrid(rows, columns, fill, origin, cell));
}

CALGeneralContainment::CALGeneralContainment(ERegionType, const CALPolyRegion* region, int) {
  if (region == nullptr) {
    SetBody(new CALClonedPolyRegion(false));
    return;
  }
  if (region->GetOperationType(0) == CALPolyRegion::ePlainSet) {
    SetBody(new CALClonedPolyRegion(false));
    if (region->mInverted) mBody->InvertRegion();
    for (int i = 0; i < region->NumberOfPolygons(); ++i) mBody->AddPolygon(*region->Polygon(i), 0.001);
    return;
  }
  SetBody(new CALClonedMultiRegion());
  for (int i = 0; i < region->NumOfPolyRegions(); ++i) {
    const CALGeneralContainment operand(NALContainment::ePolyRegion, region->GetPolyRegion(i), -1);
    mBody->AddRegion(operand, region->GetOperationType(i));
  }
}

CALGeneralContainment::CALGeneralContainment(const CALR2dRegion* region) {
  CALCloned2DRegion* body = new CALCloned2DRegion(false);
  SetBody(body);
  if (region) body->SetRegion(*region);
}

CALGeneralContainment::CALGeneralContainment(const CALGeneralContainment& other) { SetBody(other.mBody); }

CALGeneralContainment& CALGeneralContainment::operator=(const CALGeneralContainment& other) {
  SetBody(other.mBody);
  return *this;
}

CALGeneralContainment::~CALGeneralContainment() { LetGo(mBody); }

void CALGeneralContainment::Clear() { SetBody(nullptr); }

void CALGeneralContainment::SetRegionType(ERegionType type, bool invert) {
  CALClonedBase* body = nullptr;
  switch (type) {
    case NALContainment::eBoolGrid:
      body = new CALClonedBoolGrid();
      break;
    case NALContainment::ePolyRegion:
      body = new CALClonedPolyRegion(false);
      break;
    case NALContainment::eRegion2D:
      body = new CALCloned2DRegion(false);
      break;
    case NALContainment::eMultiRegion:
      body = new CALClonedMultiRegion();
      break;
    default:
      break;
  }
  SetBody(body);
  if (body && invert) body->InvertRegion();
}

ERegionType CALGeneralContainment::RegionType() const {
  return mBody ? mBody->RegionType() : static_cast<ERegionType>(0);
}

CALGeneralContainment CALGeneralContainment::NewInstance() const {
  CALGeneralContainment copy;
  if (mBody) copy.SetBody(mBody->Clone());
  return copy;
}

// --- queries

void CALGeneralContainment::Preprocess() const {
  if (mBody) mBody->Preprocess();
}

bool CALGeneralContainment::Preprocessed() const { return mBody ? mBody->Preprocessed() : true; }

EPointLocation CALGeneralContainment::PointLocation(const CALVec2d<float>& point) const {
  if (!mBody) return NALContainment::eOutside;
  mBody->Preprocess();
  return mBody->PointLocation(point);
}

bool CALGeneralContainment::IsPointCloserThan(const CALVec2d<float>& point, float distance) const {
  if (!mBody) return false;
  mBody->Preprocess();
  return mBody->IsPointCloserThan(point, distance);
}

bool CALGeneralContainment::IsPointCloserThan(const CALVec2d<float>& point, float distance,
                                              const CALClosedPoly2D*& polygon, int& index) const {
  if (!mBody) return false;
  mBody->Preprocess();
  return mBody->IsPointCloserThan(point, distance, polygon, index);
}

int CALGeneralContainment::IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                                            CALVec2d<float>& point) const {
  return mBody ? mBody->IntersectSegment(from, to, inside, point) : 0;
}

bool CALGeneralContainment::IsInvert() const { return mBody && mBody->IsInvert(); }

bool CALGeneralContainment::IsEmptyRegion() const {
  if (!mBody) return true;
  if (mBody->NumOfPolygons() > 0) return mBody->IsEmpty();
  return !mBody->IsInvert();
}

void CALGeneralContainment::Calc() const {
  if (mBody) SetBody(mBody->Calc());
}

const CALPolyRegion* CALGeneralContainment::GetPolyRegion() const {
  return mBody && mBody->RegionType() == NALContainment::ePolyRegion ? mBody->GetPolyRegion() : nullptr;
}

const CALR2dRegion* CALGeneralContainment::GetRegion2d() const {
  return mBody && mBody->RegionType() == NALContainment::eRegion2D ? mBody->GetRegion2d() : nullptr;
}

int CALGeneralContainment::NumOfPolygons() const { return mBody ? mBody->NumOfPolygons() : 0; }

const CALPolygonInterface* CALGeneralContainment::PolygonInterface(int index) const {
  return mBody ? mBody->PolygonInterface(index) : nullptr;
}

CALBoolGrid* CALGeneralContainment::GetBoolGrid() {
  if (!mBody) return nullptr;
  MakeOwn();
  return const_cast<CALBoolGrid*>(static_cast<const CALClonedBase*>(mBody)->GetBoolGrid());
}

const CALBoolGrid* CALGeneralContainment::GetBoolGrid() const {
  return mBody ? static_cast<const CALClonedBase*>(mBody)->GetBoolGrid() : nullptr;
}

double CALGeneralContainment::Area() const {
  if (!mBody) return 0.0;
  Calc();
  return mBody->IsEmpty() ? 0.0 : mBody->Area();
}

CALBox2d<float> CALGeneralContainment::Box() const {
  if (!mBody) return CALBox2d<float>(0, 0, 0, 0);
  Calc();
  return mBody->Box();
}

CALGeneralContainment CALGeneralContainment::Region2D(bool invert, bool smooth, float cell) const {
  if (mBody) return mBody->Region2D(invert, smooth, cell);
  return CALGeneralContainment(NALContainment::eRegion2D, invert);
}

CALGeneralContainment CALGeneralContainment::PolyRegion(bool invert, bool smooth, bool preprocess) const {
  if (mBody) return mBody->PolyRegion(invert, smooth, preprocess);
  return CALGeneralContainment(NALContainment::ePolyRegion, invert);
}

CALGeneralContainment CALGeneralContainment::BoolGrid(float cell) const {
  if (mBody) return mBody->BoolGrid(cell);
  return CALGeneralContainment(NALContainment::eBoolGrid);
}

void CALGeneralContainment::CopyClosedPolies(CALVector<CALPolygon<2, float>>& polygons) const {
  polygons.Clear();
  if (!mBody) return;
  if (mBody->RegionType() == NALContainment::eRegion2D) {
    mBody->CopyClosedPolies(polygons);
    return;
  }
  Calc();
  const CALGeneralContainment converted = PolyRegion(IsInvert(), false, false);
  if (converted.mBody) converted.mBody->CopyClosedPolies(polygons);
}

void CALGeneralContainment::CopyClosedPolies(CALVector<CALClosedPoly2D>& polygons) const {
  polygons.Clear();
  if (!mBody) return;
  if (mBody->RegionType() == NALContainment::eRegion2D) {
    mBody->CopyClosedPolies(polygons);
    return;
  }
  Calc();
  const CALGeneralContainment converted = PolyRegion(IsInvert(), false, false);
  if (converted.mBody) converted.mBody->CopyClosedPolies(polygons);
}

void CALGeneralContainment::Divide2ConnectedRegions(CALVector<CALGeneralContainment>& regions) const {
  regions.Clear();
  if (mBody) mBody->Divide2ConnectedRegions(regions);
}

bool CALGeneralContainment::IsOverlapped(const CALGeneralContainment& other) const {
  const int a = NumOfPolygons();
  const int b = other.NumOfPolygons();
  if (a <= 0 || b <= 0) return false;
  const CALR2dRegion* mine = GetRegion2d();
  const CALR2dRegion* theirs = other.GetRegion2d();
  if (!mine || !theirs) return false;
  auto firstVertex = [](const CALR2dRegion& region, int i) {
    return CALVec2d<float>(static_cast<float>(region[i][0].x), static_cast<float>(region[i][0].y));
  };
  for (int i = 0; i < mine->NumOfPolygons(); ++i) {
    if ((*mine)[i].NumOfVertices() > 0 && other.PointLocation(firstVertex(*mine, i)) != NALContainment::eOutside) {
      return true;
    }
  }
  for (int i = 0; i < theirs->NumOfPolygons(); ++i) {
    if ((*theirs)[i].NumOfVertices() > 0 && PointLocation(firstVertex(*theirs, i)) != NALContainment::eOutside) {
      return true;
    }
  }
  CALPolyIntersection crossings(0.001);
  for (int i = 0; i < mine->NumOfPolygons(); ++i) crossings.AddPolygon((*mine)[i], 0);
  for (int i = 0; i < theirs->NumOfPolygons(); ++i) crossings.AddPolygon((*theirs)[i], 1);
  return crossings.Is2GroupIntersected();
}

// --- changes

void CALGeneralContainment::AddPolygon(const CALClosedPoly2D& polygon, double tolerance) {
  if (!mBody) return;
  MakeOwn();
  mBody->AddPolygon(polygon, tolerance);
}

void CALGeneralContainment::AddPolygon(const CALClosedPoly2DTemplate<double>& polygon, double tolerance) {
  if (!mBody) return;
  MakeOwn();
  mBody->AddPolygon(polygon, tolerance);
}

void CALGeneralContainment::AddPolygon(const CALPolygonInterface* polygon, double tolerance) {
  if (!mBody || !polygon) return;
  if (const auto* single = dynamic_cast<const CALClosedPoly2D*>(polygon)) {
    AddPolygon(*single, tolerance);
  } else if (const auto* twin = dynamic_cast<const CALClosedPoly2DTemplate<double>*>(polygon)) {
    AddPolygon(*twin, tolerance);
  }
}

void CALGeneralContainment::AddPolygon(const CALBox2d<float>& box, bool counterclockwise) {
  if (!mBody) return;
  MakeOwn();
  mBody->AddPolygon(box, counterclockwise);
}

void CALGeneralContainment::AddPolygon(const CALBox2d<double>& box, bool counterclockwise) {
  if (!mBody) return;
  MakeOwn();
  mBody->AddPolygon(box, counterclockwise);
}

void CALGeneralContainment::AddRegion(const CALGeneralContainment& region, CALPolyRegion::eOpType operation) {
  if (!mBody) return;
  // Held before the copy on write: an expression given itself takes its value before the change
  // as the operand, never its own body (which would hold itself and recurse without end).
  const CALGeneralContainment operand = region;
  MakeOwn();
  mBody->AddRegion(operand, operation);
}

void CALGeneralContainment::InvertRegion() {
  if (!mBody) return;
  MakeOwn();
  mBody->InvertRegion();
}

void CALGeneralContainment::DeleteSmallRegions(float minimumArea) {
  if (!mBody) return;
  MakeOwn();
  if (!mBody->IsEmpty()) mBody->DeleteSmallRegions(minimumArea);
}

void CALGeneralContainment::SpaceRegionPolygons(double step) {
  if (!mBody) return;
  MakeOwn();
  mBody->SpaceRegionPolygons(step);
}

bool CALGeneralContainment::SetOrientationByTopology() {
  if (!mBody) return true;
  MakeOwn();
  return mBody->SetOrientationByTopology();
}

void CALGeneralContainment::DoOffset(float distance, float accuracy) {
  if (!mBody) return;
  *this = GetOffset(distance, accuracy);
}

void CALGeneralContainment::DoOffset(float distance, float firstAccuracy, float secondAccuracy) {
  if (!mBody) return;
  *this = GetOffset(distance, firstAccuracy, secondAccuracy);
}

// --- booleans and offsets

bool CALGeneralContainment::IsEmptyOperand() const { return !mBody || mBody->IsEmpty(); }

CALGeneralContainment CALGeneralContainment::operator+(const CALGeneralContainment& other) const {
  Calc();
  other.Calc();
  if (IsEmptyOperand()) return other;
  if (other.IsEmptyOperand()) return *this;
  CALGeneralContainment result;
  result.SetBody(mBody->Unite(other));
  return result;
}

CALGeneralContainment CALGeneralContainment::operator-(const CALGeneralContainment& other) const {
  Calc();
  other.Calc();
  if (IsEmptyOperand() || other.IsEmptyOperand()) return *this;
  CALGeneralContainment result;
  result.SetBody(mBody->Subtract(other));
  return result;
}

CALGeneralContainment CALGeneralContainment::operator*(const CALGeneralContainment& other) const {
  Calc();
  other.Calc();
  if (IsEmptyOperand()) return *this;
  if (other.IsEmptyOperand()) return other;
  CALGeneralContainment result;
  result.SetBody(mBody->Intersect(other));
  return result;
}

CALGeneralContainment& CALGeneralContainment::operator+=(const CALGeneralContainment& other) {
  *this = *this + other;
  return *this;
}

CALGeneralContainment& CALGeneralContainment::operator-=(const CALGeneralContainment& other) {
  *this = *this - other;
  return *this;
}

CALGeneralContainment& CALGeneralContainment::operator*=(const CALGeneralContainment& other) {
  *this = *this * other;
  return *this;
}

CALGeneralContainment CALGeneralContainment::GetOffset(float distance, float accuracy) const {
  return GetOffset(distance, accuracy * 0.5f, accuracy);
}

CALGeneralContainment CALGeneralContainment::GetOffset(float distance, float firstAccuracy,
                                                       float secondAccuracy) const {
  if (std::abs(distance) < 1e-8f) return *this;
  if (!mBody) return CALGeneralContainment();
  Calc();
  return mBody->GetOffset(distance, firstAccuracy, secondAccuracy);
}
