#pragma once
// Conversion between a tool axis and two tilt angles in degrees, measured in a frame the caller
// gives by a base axis N (the untilted tool) and a direction D (towards which the lead angle leans
// the tool). S, the side axis, is N x D made a unit vector (D x N when flip is set).
//
// - The side angle a: building an axis, cos(a) is its component along S; 90 means no side tilt
//   and a negative a puts the axis on the negative side of N. Reading an axis, a is 90 minus the
//   signed angle between N and the axis projected into the plane perpendicular to D. Both readings
//   agree when the lead angle is 0 (building a = 80, b = 10 reads back a of about 79.84).
// - The lead angle b: 90 minus the angle between the axis and D; positive leans the axis towards
//   D. It reads back as it was built.
//
// The arithmetic runs in double; the results are single precision. No state is kept.

#include "suitelibs/geomprim/vec.h"

namespace NSALTiltedVector {

// Degrees to radians and back, as the single-precision constants of the callers.
constexpr float kDegToRad = 0.0174532905f;
constexpr float kRadToDeg = 57.2957802f;

// The unit tool axis for side angle a and lead angle b. N need not be of unit length.
void CalculateVectorFromAngles(const float& a, const float& b, const CALVec3d<float>& n, const CALVec3d<float>& d,
                               const bool& flip, CALVec3d<float>& axis);

// The side and lead angles of an axis; false, leaving a and b as they were, when the axis is
// parallel to D (or D is the zero vector).
bool CalcAnglesFromVector(const CALVec3d<float>& n, const CALVec3d<float>& d, const bool& flip,
                          const CALVec3d<float>& axis, float& a, float& b);

}  // namespace NSALTiltedVector
