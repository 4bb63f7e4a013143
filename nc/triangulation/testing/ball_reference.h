#pragma once
// Brute-force references for the ball cutter, written independently of the cutter projection:
// closed forms against every triangle (its plane, where the contact lies inside it), every edge
// (its cylinder, where the contact lies on the segment) and every vertex (its sphere).
//
// - BallDropCentre: the ball's axis stands at (x, y) and the ball comes down from above; the
//   lowest height of its centre at which it touches no triangle's inside (the tip is R lower).
// - BallPushContact: the ball's centre moves from start to end; the fraction of the way (0 to 1)
//   at which it first touches a triangle (0 when it touches one at the start).
// Both give nothing when the ball touches nothing.

#include <optional>
#include <vector>

#include "nc/triangulation/mesh/triangulation.h"
#include "suitelibs/geomprim/vec.h"
#include "suitelibs/kernelbridge/stl_data.h"

namespace meshtest {

struct STriangle {
  CALVec3d<double> p[3];
};
using CTriangleSoup = std::vector<STriangle>;

CTriangleSoup SoupOf(const CKorStlData& stl);
CTriangleSoup SoupOf(const CALTriangulation& triangulation);

std::optional<double> BallDropCentre(const CTriangleSoup& soup, double x, double y, double radius);
std::optional<double> BallPushContact(const CTriangleSoup& soup, const CALVec3d<double>& start,
                                      const CALVec3d<double>& end, double radius);

// The contact of one feature, for checks against single cases.
std::optional<double> DropOnVertex(const CALVec3d<double>& v, double x, double y, double radius);
std::optional<double> DropOnEdge(const CALVec3d<double>& a, const CALVec3d<double>& b, double x, double y,
                                 double radius);
std::optional<double> DropOnFace(const STriangle& t, double x, double y, double radius);

}  // namespace meshtest
