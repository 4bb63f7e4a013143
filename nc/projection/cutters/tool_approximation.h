#pragma once
// The lower end of a cutter (its first stage) as a polyline in the (radius, height) plane, or as
// the heights of that polyline's vertices. The polygon is circumscribed about the corner arc (its
// edges are tangent to the arc), so it lies on or outside the cutter's profile. The cutter is
// borrowed and must outlive the approximation.

#include "nc/projection/cutters/compound_tool.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALToolApproximation {
 public:
  explicit CALToolApproximation(const CALCompoundTool& tool) : mTool(&tool) {}

  // Appends (radius, height) points for n corner segments (existing content is kept).
  void GetToolApproximation(int n, CALVector<CALVec2d<double>>& points) const;
  // Appends the heights of the approximation's vertices.
  void GetHeightsByToolApproximation(int n, CALVector<double>& heights) const;

 private:
  const CALCompoundTool* mTool;
};
