#pragma once
// Polygon conversions shared by the region bodies.

#include "suitelibs/geomprim/closed_poly2d.h"

namespace NALContainment {

// The polygon in single precision, finished (its orientation mark set from its vertices).
inline CALClosedPoly2D ToSingle(const CALClosedPoly2DTemplate<double>& polygon) {
  const int n = polygon.NumOfVertices();
  CALClosedPoly2D single(n);
  for (int i = 0; i < n; ++i) {
    single.AddPoint(CALVec2d<float>(static_cast<float>(polygon[i].x), static_cast<float>(polygon[i].y)));
  }
  single.FinishInput();
  return single;
}

}  // namespace NALContainment
