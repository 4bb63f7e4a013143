#include "nc/projection/tilt/tilt_angles.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace NALTilt {

float NormalizeAngle(float a) {
  if (a < 0.0f) return a + kTwoPi;
  if (a >= kTwoPi) return a - kTwoPi;
  return a;
}

float AngleDifference(float a, float b) {
  const float d = a - b;
  if (d < -kPi) return d + kTwoPi;
  if (d > kPi) return d - kTwoPi;
  return d;
}

int FastRound(float x) {
  const float shifted = x + 8388608.0f;
  uint32_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return static_cast<int>(bits & 0x3FFFFFu);
}

float FastMax(float a, float b) { return (a + b + std::fabs(a - b)) / 2.0f; }

}  // namespace NALTilt

using namespace NALTilt;

void CALTiltAngleRange::Set(float centre, float halfWidth) {
  mCentre = NormalizeAngle(centre);
  mHalfWidth = halfWidth;
  mOffset = 0.0f;
  mNextOffset = 0.0f;
}

void CALTiltAngleRange::Set(float centre, float halfWidth, float offset, float nextOffset) {
  mCentre = centre;
  mHalfWidth = halfWidth;
  mOffset = offset;
  mNextOffset = nextOffset;
}

float CALTiltAngleRange::CurrentAngle() const { return NormalizeAngle(mCentre + mOffset); }

float CALTiltAngleRange::DiffFromCentre(float a) const { return AngleDifference(a, mCentre); }

float CALTiltAngleRange::DiffFromCurrent(float a) const { return AngleDifference(a, CurrentAngle()); }

float CALTiltAngleRange::ClampOffset(float d) const {
  if (d < -mHalfWidth) return -mHalfWidth;
  if (d > mHalfWidth) return mHalfWidth;
  return d;
}

void CALTiltAngleRange::SetDirection(float a) {
  const float d = DiffFromCentre(a);
  if (std::fabs(d) < mHalfWidth + 0.00001f) mOffset = d;
}

bool CALTiltAngleRange::TrySetDirection(float a, float tolerance) {
  const float d = DiffFromCentre(a);
  if (std::fabs(d) >= mHalfWidth) return false;
  if (std::fabs(DiffFromCurrent(a)) >= tolerance) return false;
  mOffset = d;
  return true;
}

void CALTiltAngleRange::BlendTowards(float a, float f) {
  float c = CurrentAngle();
  float target = NormalizeAngle(a);
  // The blend runs the short way round: across 0 the smaller angle is taken one turn up, so that
  // the result lies between the two for every fraction.
  if (std::fabs(c - target) > kPi) {
    if (c < target)
      c += kTwoPi;
    else
      target += kTwoPi;
  }
  const float e = NormalizeAngle((1.0f - f) * c + f * target);
  mOffset = ClampOffset(DiffFromCentre(e));
}

float CALTiltAngleRange::SetNextAsWeightedMean(const CALTiltAngleRange& a, const CALTiltAngleRange& b, float wa,
                                               float wb) {
  float ca = a.CurrentAngle();
  float cb = b.CurrentAngle();
  if (std::fabs(ca - cb) > kPi) {
    if (ca < cb)
      ca += kTwoPi;
    else
      cb += kTwoPi;
  }
  const float e = NormalizeAngle((ca * wa + cb * wb) / (wa + wb));
  mNextOffset = ClampOffset(DiffFromCentre(e));
  return std::fabs(mOffset - mNextOffset);
}

bool CALTiltAngleRange::AlignWith(float vx, float vy) {
  float a = NormalizeAngle(std::atan2(vy, vx));
  for (int i = 0; i < 4; ++i) {
    const float d = DiffFromCentre(a);
    if (std::fabs(d) < mHalfWidth && std::fabs(DiffFromCurrent(a)) < 0.05f * mHalfWidth) {
      mOffset = d;
      break;
    }
    a = NormalizeAngle(a + kHalfPi);
  }
  const float c = mCentre + mOffset;
  const float r = vx * std::cos(c) + vy * std::sin(c);
  static const float kNearlyAlong = static_cast<float>(std::cos(1.4707963690161705));
  if (r >= kNearlyAlong) return true;
  if (vx * std::cos(c - 0.1f) + vy * std::sin(c - 0.1f) > r && mOffset - 0.1f > -mHalfWidth)
    mOffset -= 0.1f;
  else if (vx * std::cos(c + 0.1f) + vy * std::sin(c + 0.1f) > r && mHalfWidth > mOffset + 0.1f)
    mOffset += 0.1f;
  return true;
}

void CALTiltAngleRange::EnumerateDirections(float step, bool interleave, CALVector<CALVec2d<float>>& directions,
                                            CALVector<float>& angles) const {
  if (step < 0.00001f) return;
  const auto append = [&](float angle) {
    directions.PushBack(CALVec2d<float>(std::cos(angle), std::sin(angle)));
    angles.PushBack(angle);
  };
  append(CurrentAngle());
  if (interleave) {
    for (int k = 1;; ++k) {
      const float g = static_cast<float>(k) * step;
      bool any = false;
      if (mOffset - g >= -mHalfWidth) {
        append(mCentre + mOffset - g);
        any = true;
      }
      if (mOffset + g <= mHalfWidth) {
        append(mCentre + mOffset + g);
        any = true;
      }
      if (!any) break;
    }
    return;
  }
  for (int k = 1; mOffset - static_cast<float>(k) * step >= -mHalfWidth; ++k)
    append(mCentre + mOffset - static_cast<float>(k) * step);
  for (int k = 1; mOffset + static_cast<float>(k) * step <= mHalfWidth; ++k)
    append(mCentre + mOffset + static_cast<float>(k) * step);
}

void CALTiltAngleHistogram::SetUp(float range, int binsPerUnit) {
  const float entries = static_cast<float>(binsPerUnit) * range;
  const int n = entries > 0.0f ? static_cast<int>(entries) : 0;
  mCounts.Clear();
  mCounts.Resize(n, 0);
  mBinsPerUnit = binsPerUnit;
  mRange = range;
  mBinWidth = 1.0f / static_cast<float>(binsPerUnit);
  mLastBin = n - 1;
}

void CALTiltAngleHistogram::Clear() {
  for (int& c : mCounts) c = 0;
}

void CALTiltAngleHistogram::MarkBins(int i, int j) {
  mCounts[i] += 1;
  mCounts[j] -= 1;
}

int CALTiltAngleHistogram::MarkInterval(float a, float b, bool toEnd, int& first, int& end) {
  first = end = mLastBin;
  const float lowAngle = FastMax(a - b, 0.0f);
  if (lowAngle > mRange) return mLastBin;
  const int i = FastRound(static_cast<float>(mBinsPerUnit) * lowAngle);
  if (i >= mLastBin) return i;
  int j = toEnd ? mLastBin : FastRound(static_cast<float>(mBinsPerUnit) * FastMax(a + b, 0.0f)) + 1;
  if (j > mLastBin) j = mLastBin;
  first = i;
  end = j;
  MarkBins(i, j);
  return i;
}

bool CALTiltAngleHistogram::HasFreeBins() const {
  int sum = 0;
  bool previousFree = true;  // nothing before bin 0
  for (int k = 0; k < mCounts.Count(); ++k) {
    sum += mCounts[k];
    const bool free = sum <= 0;
    if (free && previousFree) return true;
    previousFree = free;
  }
  return false;
}

bool CALTiltAngleHistogram::LongestFreeRun(float& low, float& high) const {
  int bestStart = 0, bestEnd = -1;
  int start = 0;
  bool free = true;  // the first run starts at bin 0
  int sum = 0;
  for (int k = 0; k < mCounts.Count(); ++k) {
    sum += mCounts[k];
    const bool nowFree = sum <= 0;
    if (nowFree && !free) {
      start = k;
    } else if (!nowFree && free) {
      if (k - start > bestEnd - bestStart) {
        bestStart = start;
        bestEnd = k;
      }
    }
    free = nowFree;
  }
  if (free && mLastBin - start > bestEnd - bestStart) {
    bestStart = start;
    bestEnd = mLastBin;
  }
  low = bestStart <= 0 ? 0.0f : static_cast<float>(bestStart) * mBinWidth;
  high = bestEnd < mLastBin ? static_cast<float>(bestEnd) * mBinWidth : mRange;
  return bestStart + 1 < bestEnd;
}

int CALTiltAngleHistogram::MarksOn(int k) const {
  int sum = 0;
  for (int i = 0; i <= k && i < mCounts.Count(); ++i) sum += mCounts[i];
  return sum;
}
