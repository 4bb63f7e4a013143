#pragma once
// The multi-operand body (region type 4): a recorded boolean expression over other containments,
// each operand with an operation code (0 union, 1 intersection, 2 subtraction), evaluated only
// when an operation needs the area itself. Evaluation starts from an empty body of the first
// typed operand's kind and applies the operands in order; an expression over polygon regions
// evaluates to a two-dimensional region. Point location goes operand by operand without
// evaluating: only inside answers of later operands count as inside.
//
// Operands are handles that share their bodies with the handles they were copied from. A
// subtraction added to an expression without operands is ignored; operands with other codes are
// kept and play no part (except as the first operand of point location).

#include "nc/projection/containment/general_containment.h"

class CALClonedMultiRegion : public CALClonedBase {
 public:
  CALClonedMultiRegion();
  ~CALClonedMultiRegion() override;

  CALClonedBase* Unite(const CALGeneralContainment& other) override;
  CALClonedBase* Subtract(const CALGeneralContainment& other) override;
  CALClonedBase* Intersect(const CALGeneralContainment& other) override;
  CALClonedBase* Clone() const override;
  CALClonedBase* Calc() override;
  bool IsEmpty() const override { return false; }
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
  void InvertRegion() override {}
  bool IsInvert() const override { return false; }
  void Draw(bool, int, int, int, int) const override {}
  void AddRegion(const CALGeneralContainment& region, int operation) override;
  CALBox2d<float> Box() const override;
  int IntersectSegment(const CALVec2d<float>& from, const CALVec2d<float>& to, bool& inside,
                       CALVec2d<float>& point) override;

  int NumOfOperands() const { return mOperands.Count(); }
  const CALGeneralContainment& Operand(int index) const { return mOperands[index]; }
  int Operation(int index) const { return mOperations[index]; }

 private:
  // The evaluated area held by a handle of its own.
  CALGeneralContainment Evaluated();

  CALVector<CALGeneralContainment> mOperands;
  CALVector<int32_t> mOperations;
};
