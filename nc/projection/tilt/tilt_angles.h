#pragma once
// The angle arithmetic of the tool tilting, the range of allowed lean directions at a point and
// the histogram of blocked tilt angles.
//
// Two angles wrap around: the lean direction in the XY plane (from +X towards +Y) and the tilt
// angle from +Z, which is chosen from an interval that nothing blocks. Everything here is float:
// 2 pi is 6.2831855, pi 3.1415927 and pi / 2 1.5707964, and a zero vector stays zero when made a
// unit vector.
//
// One class family serves the cylindric tester and the tilting along a path. The tilting at one
// point and along a polygon reaches it through these operations:
//   direction of a range                        CALTiltAngleRange::CurrentAngle
//   offset set when the angle lies inside       CALTiltAngleRange::SetDirection
//   direction blended towards a neighbour's     CALTiltAngleRange::BlendTowards
//   weighted mean of two ranges (merge)         CALTiltAngleRange::SetNextAsWeightedMean
//   candidate directions sampled outward        CALTiltAngleRange::EnumerateDirections
//   the bins of blocked tilt angles             CALTiltAngleHistogram
//   longest free interval of the bins           CALTiltAngleHistogram::LongestFreeRun
//   whether a free bin is left                  CALTiltAngleHistogram::HasFreeBins
//   blocked angles added by a body part         CALTiltCylindricTester::GetBlockedAngles
//   the tester's two preparation steps          CALTiltCylindricTester::PrepareGrid, PrepareCells
// (the names the tilting's own callers use for them: Direction, SetOffsetIfInside,
// BlendDirection, Merge, SampleDirections, CALTiltAngleBins, LongestFreeInterval, HasFreeBin,
// AddBlockedAngles, Prepare and PrepareCylinders).

#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

namespace NALTilt {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
// Two degrees, the step of the candidate lean directions and the histogram's margin.
constexpr float kTwoDegrees = 0.034906585f;

// a + 2 pi when a < 0, a - 2 pi when a >= 2 pi, otherwise a: one correction, for angles within
// one turn of [0, 2 pi).
float NormalizeAngle(float a);
// a - b brought into [-pi, pi] by one turn.
float AngleDifference(float a, float b);
// The nearest integer to a non-negative float below 2^22 (ties to even): the low 22 bits of the
// bit pattern of x + 2^23.
int FastRound(float x);
// The larger of two floats as (a + b + |a - b|) / 2.
float FastMax(float a, float b);

}  // namespace NALTilt

// The allowed lean directions at a point: the directions within mHalfWidth of mCentre. The current
// direction is mCentre + mOffset, with |mOffset| <= mHalfWidth once the operations below set it.
struct CALTiltAngleRange {
  float mCentre = 0.0f;      // in [0, 2 pi)
  float mHalfWidth = 0.0f;
  float mOffset = 0.0f;      // the current direction relative to the centre
  float mNextOffset = 0.0f;  // the offset of the latest smoothing step, copied into mOffset later

  // Centre (normalised) and half width; both offsets 0.
  void Set(float centre, float halfWidth);
  // All four members as given.
  void Set(float centre, float halfWidth, float offset, float nextOffset);

  // The current direction, normalised.
  float CurrentAngle() const;
  float DiffFromCentre(float a) const;
  float DiffFromCurrent(float a) const;

  // Makes a the current direction when it lies within the half width + 0.00001 of the centre;
  // otherwise nothing changes.
  void SetDirection(float a);
  // Makes a the current direction when it lies strictly inside the range and less than the
  // tolerance from the current direction.
  bool TrySetDirection(float a, float tolerance);
  // Moves the current direction the fraction f of the way towards a, the short way round the
  // circle, and clamps it into the range.
  void BlendTowards(float a, float f);
  // mNextOffset = the weighted mean of A's and B's current directions (the smaller raised by 2 pi
  // when they lie more than pi apart), as an offset clamped into this range. Returns
  // |mOffset - mNextOffset|. This range may be A or B.
  float SetNextAsWeightedMean(const CALTiltAngleRange& a, const CALTiltAngleRange& b, float wa, float wb);
  // Turns the current direction towards the horizontal vector v: the first of v's direction and
  // its quarter turns that lies inside the range and near the current direction, then a turn of
  // 0.1 when v still points more than pi / 2 - 0.1 away. Always true.
  bool AlignWith(float vx, float vy);
  // Appends the candidate lean directions of the range, the current one first and then outward
  // in steps of the given size: alternately below and above it (interleave), or all below and then
  // all above. Angles after the first are not normalised; each direction is (cos, sin) of its
  // angle. Nothing for a step below 0.00001.
  void EnumerateDirections(float step, bool interleave, CALVector<CALVec2d<float>>& directions,
                           CALVector<float>& angles) const;

 private:
  float ClampOffset(float d) const;
};

// Blocked tilt angles 0 .. mRange in bins of 1 / mBinsPerUnit radians. mCounts is a difference
// array: marking the bins i .. j - 1 adds 1 at i and takes 1 at j, and the marks on bin k are the
// sum of the entries 0 .. k. A bin is free when that sum is at most 0. The last bin is never
// marked, so a run reaching it is open to mRange.
class CALTiltAngleHistogram {
 public:
  CALTiltAngleHistogram() = default;
  CALTiltAngleHistogram(float range, int binsPerUnit) { SetUp(range, binsPerUnit); }

  // int(binsPerUnit * range) entries, all 0.
  void SetUp(float range, int binsPerUnit);
  void Clear();
  void MarkBins(int i, int j);
  // Marks the bins of the angles a - b .. a + b (the lower end at least 0; up to the end of the
  // histogram when toEnd is set). first and end become the marked bins [first, end), both the last
  // bin when nothing is marked. Returns the first bin: the bin of a - b, which is not marked when it
  // lies at or past the last bin.
  int MarkInterval(float a, float b, bool toEnd, int& first, int& end);
  // Whether bin 0, or some bin together with the bin before it, carries no mark; false for an empty
  // histogram.
  bool HasFreeBins() const;
  // The widest run of unmarked bins (the first of equal ones) as angles [low, high]; true when it
  // covers more than one bin.
  bool LongestFreeRun(float& low, float& high) const;

  int Entries() const { return mCounts.Count(); }
  // The marks on bin k.
  int MarksOn(int k) const;

  CALVector<int> mCounts;
  int mBinsPerUnit = 0;
  float mRange = 0.0f;
  float mBinWidth = 0.0f;
  int mLastBin = -1;
};
