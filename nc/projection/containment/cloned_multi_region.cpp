#include "nc/projection/containment/cloned_multi_region.h"

#include "nc/projection/containment/cloned_2d_region.h"
#include "nc/projection/containment/cloned_bool_grid.h"
#include "nc/projection/containment/cloned_poly_region.h"

using NALContainment::EPointLocation;

CALClonedMultiRegion::CALClonedMultiRegion() : CALClonedBase(NALContainment::eMultiRegion) {}

CALClonedMultiRegion::~CALClonedMultiRegion() = default;

CALGeneralContainment CALClonedMultiRegion::Evaluated() {
  CALGeneralContainment evaluated;
  evaluated.SetBody(Calc());
  return evaluated;
}

// The handle evaluates an expression before combining it, so these are reached only by a caller
// of the body itself: they combine the evaluated area.
CALClonedBase* CALClonedMultiRegion::Unite(const CALGeneralContainment& other) {
  return Evaluated().PBody()->Unite(other);
}

CALClonedBase* CALClonedMultiRegion::Subtract(const CALGeneralContainment& other) {
  return Evaluated().PBody()->Subtract(other);
}

CALClonedBase* CALClonedMultiRegion::Intersect(const CALGeneralContainment& other) {
  return Evaluated().PBody()->Intersect(other);
}

CALClonedBase* CALClonedMultiRegion::Clone() const {
  CALClonedMultiRegion* copy = new CALClonedMultiRegion();
  for (int i = 0; i < mOperands.Count(); ++i) copy->AddRegion(mOperands[i].NewInstance(), mOperations[i]);
  return copy;
}

CALClonedBase* CALClonedMultiRegion::Calc() {
  if (mOperands.IsEmpty()) return new CALCloned2DRegion(false);
  NALContainment::ERegionType type = static_cast<NALContainment::ERegionType>(0);
  for (const CALGeneralContainment& operand : mOperands) {
    type = operand.RegionType();
    if (type != 0) break;
  }
  CALClonedBase* current;
  if (type == NALContainment::ePolyRegion) {
    current = new CALClonedPolyRegion();
  } else if (type == NALContainment::eBoolGrid) {
    current = new CALClonedBoolGrid();
  } else {
    current = new CALCloned2DRegion(false);
  }
  for (int i = 0; i < mOperands.Count(); ++i) {
    CALClonedBase* next = nullptr;
    switch (mOperations[i]) {
      case CALPolyRegion::eUnion:
        next = current->Unite(mOperands[i]);
        break;
      case CALPolyRegion::eIntersection:
        next = current->Intersect(mOperands[i]);
        break;
      case CALPolyRegion::eSubtraction:
        next = current->Subtract(mOperands[i]);
        break;
      default:
        break;
    }
    // Every step gives a new body; the one it replaces is held by nobody.
    if (next && next != current) {
      delete current;
      current = next;
    }
  }
  return current;
}

void CALClonedMultiRegion::Preprocess() {
  for (const CALGeneralContainment& operand : mOperands) operand.Preprocess();
}

bool CALClonedMultiRegion::Preprocessed() const {
  for (const CALGeneralContainment& operand : mOperands) {
    if (!operand.Preprocessed()) return false;
  }
  return true;
}

EPointLocation CALClonedMultiRegion::PointLocation(const CALVec2d<float>& point) const {
  // An expression without operands evaluates to an empty region.
  if (mOperands.IsEmpty()) return NALContainment::eOutside;
  EPointLocation answer = mOperands[0].PointLocation(point);
  if (answer == NALContainment::eOnBoundary) answer = NALContainment::eOutside;
  for (int i = 1; i < mOperands.Count(); ++i) {
    const bool inside = mOperands[i].PointLocation(point) == NALContainment::eInside;
    switch (mOperations[i]) {
      case CALPolyRegion::eUnion:
        if (inside) answer = NALContainment::eInside;
        break;
      case CALPolyRegion::eIntersection:
        if (!(inside && answer == NALContainment::eInside)) answer = NALContainment::eOutside;
        break;
      case CALPolyRegion::eSubtraction:
        if (inside) answer = NALContainment::eOutside;
        break;
      default:
        break;
    }
  }
  return answer;
}

bool CALClonedMultiRegion::IsPointCloserThan(const CALVec2d<float>& point, float distance,
                                             const CALClosedPoly2D*& polygon, int& index) {
  for (const CALGeneralContainment& operand : mOperands) {
    if (operand.IsPointCloserThan(point, distance, polygon, index)) return true;
  }
  return false;
}

bool CALClonedMultiRegion::IsPointCloserThan(const CALVec2d<float>& point, float distance) {
  for (const CALGeneralContainment& operand : mOperands) {
    if (operand.IsPointCloserThan(point, distance)) return true;
  }
  return false;
}

CALGeneralContainment CALClonedMultiRegion::Region2D(bool invert, bool smooth, float cell) {
  return Evaluated().Region2D(invert, smooth, cell);
}

CALGeneralContainment CALClonedMultiRegion::PolyRegion(bool invert, bool smooth, bool preprocess) {
  return Evaluated().PolyRegion(invert, smooth, preprocess);
}

CALGeneralContainment CALClonedMultiRegion::BoolGrid(float cell) { return Evaluated().BoolGrid(cell); }

void CALClonedMultiRegion::Clear() {
  mOperands.ReleaseMemory();
  mOperations.Clear();
}

void CALClonedMultiRegion::AddRegion(const CALGeneralContainment& region, int operation) {
  if (operation == CALPolyRegion::eSubtraction && mOperands.IsEmpty()) return;
  mOperands.PushBack(region);
  mOperations.PushBack(operation);
}

CALBox2d<float> CALClonedMultiRegion::Box() const {
  CALGeneralContainment evaluated;
  evaluated.SetBody(const_cast<CALClonedMultiRegion*>(this)->Calc());
  return evaluated.Box();
}

int CALClonedMultiRegion::IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                                           CALVec2d<float>& point) {
  // Through the evaluated area, whose inversion the polygon form keeps.
  return Evaluated().IntersectSegment(from, to, inside, point);
}
