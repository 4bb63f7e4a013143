#pragma once
// Contact solver for one cutter stage given by its measures: how far the stage's offset solid
// travels along a direction before it first touches a triangle, an edge or a vertex, and where.
// The solid is that of the bull-nose stage's solver (a flat bottom disc, a quarter torus around
// its rim and a cylinder above, unbounded upward; the flat and ball stages as the limit cases),
// built from plain measures, with a triangle query added and the solver's 1e-9 thresholds
// tightened to 1e-10.
//
// Only stages without a cone are offered: with a cone angle of 1e-4 or more every query answers
// no contact.
//
// A solver serves one query at a time; it allocates nothing.

#include "nc/projection/cutters/bull_shape.h"
#include "nc/projection/cutters/move_bull_tool.h"
#include "suitelibs/geomprim/vec.h"

class CALMoveGeneralTool : private CALMoveBullTool {
 public:
  using Cfun1 = CALMoveBullTool::CFun1;
  using Cfun2 = CALMoveBullTool::CFun2;
  using Cfun3 = CALMoveBullTool::CFun3;

  // SetMeasures must run before a query.
  CALMoveGeneralTool();
  CALMoveGeneralTool(double diameter, double cornerRadius, double coneAngle, double coneHeight, double offset);
  ~CALMoveGeneralTool() override = default;

  void SetMeasures(double diameter, double cornerRadius, double coneAngle, double coneHeight, double offset);

  // start is the solid's lowest point (on the axis); travel = d . (X - T) and contact = X, the
  // element point touched.
  bool MoveToolTriangle(const CALVec3d<double>& start, const CALVec3d<double> tri[3], const CALVec3d<double>& dir,
                        double& travel, CALVec3d<double>& contact);
  bool MoveToolEdge(const CALVec3d<double>& start, const CALVec3d<double> edge[2], const CALVec3d<double>& dir,
                    double& travel, CALVec3d<double>& contact);
  bool MoveToolVertex(const CALVec3d<double>& start, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                      double& travel, CALVec3d<double>& contact);

  using CALMoveBullTool::OutwardNormal;
  using CALMoveBullTool::TouchPoint;
  const CALBullShape& Solid() const { return mSolid; }

 private:
  double mDiameter = 0;
  double mCornerRadius = 0;
  double mConeAngle = 0;
  double mConeHeight = 0;
  double mOffset = 0;
  bool mSupported = false;
  CALBullShape mSolid;
};
