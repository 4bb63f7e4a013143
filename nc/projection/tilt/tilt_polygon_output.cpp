// The polygon tilting: the calculation as a whole, default angles, angle smoothing, refinement and
// the output.

#include <algorithm>
#include <cmath>
#include <memory>

#include "nc/projection/tilt/tilt_polygon.h"

using namespace NALTilt;

namespace {

// Refinement passes after a failure drop tilts and start again; this many at most.
constexpr int kMaxRefinementPasses = 100;

float Distance(const CALVec3d<float>& a, const CALVec3d<float>& b) { return static_cast<float>((a - b).Length()); }

}  // namespace

CALVec3d<float> CALTiltPolygon::Axis(const CTiltPointInfo& point) {
  if (point.mTilt && point.mAngle > 1e-4f) {
    const float s = std::sin(point.mAngle);
    return {point.mDirX * s, point.mDirY * s, std::cos(point.mAngle)};
  }
  return {0.0f, 0.0f, 1.0f};
}

void CALTiltPolygon::CalculateIJK(const CALPolygon<3, float>& polygon, const CALVector<float>& values,
                                  CALProgress* progress, CALVector<CTiltOutput>& output) {
  output.Clear();
  mPoints.Clear();
  mPoints.Reserve(polygon.NumOfVertices());
  std::unique_ptr<CALProgress> child;
  if (progress) {
    child = std::make_unique<CALProgress>(100, *progress);
    child->SetPosition(25);
  }

  // Lean directions.
  {
    std::unique_ptr<CALScaledProgress> scaled;
    if (child) scaled = std::make_unique<CALScaledProgress>(static_cast<unsigned>(polygon.NumOfVertices()), *child);
    mProgress = scaled.get();
    CalcTiltDirections(polygon, values);
    if (mParams.mMode != 1) SmoothTiltDirections();
    mProgress = nullptr;
  }

  // Tilt angles.
  if (child) child->Step(90);
  {
    std::unique_ptr<CALScaledProgress> scaled;
    if (child) scaled = std::make_unique<CALScaledProgress>(static_cast<unsigned>(mPoints.Count()), *child);
    mProgress = scaled.get();
    CalcTiltAngles();
    if (mParams.mMode != 1 && !mParams.mNoGougeCheck) CalcProblematicTiltAngles();
    mProgress = nullptr;
  }
  if (child) child->Report();

  if (!mParams.mPrefferedOnly) {
    if (mParams.mNoGougeCheck) {
      SmoothTiltAngles();
    } else {
      SetDefaultTiltAngles();
      // Each failed refinement drops the tilt of gouge-free points; the pass count is capped so
      // that the calculation always ends.
      for (int pass = 0; pass < kMaxRefinementPasses; ++pass) {
        SmoothTiltAngles();
        if (AddMorePoints()) break;
      }
    }
  } else if (mParams.mMode == 1) {
    AddMorePointsForConstIJK();
  }

  WriteOutput(output);
}

void CALTiltPolygon::SetDefaultTiltAngles() {
  const int count = mPoints.Count();
  std::vector<ETiltType> types(static_cast<size_t>(count), eTiltNone);
  for (int k = 0; k < count; ++k) {
    CTiltPointInfo& p = mPoints[k];
    p.mAngle = p.mMinAngle;
    if (p.mProblem)
      types[k] = eTiltProblem;
    else if (p.mTilt)
      types[k] = (p.mMinAngle > 1e-5f || mParams.mMode == 1) ? eTiltNeeded : eTiltOptional;
    else
      types[k] = eTiltNone;
  }
  // Runs of optional points take their class from the points around them.
  for (int k = 0; k < count;) {
    if (types[k] != eTiltOptional) {
      ++k;
      continue;
    }
    int last = k;
    while (last + 1 < count && types[last + 1] == eTiltOptional) ++last;
    const ETiltType before = k > 0 ? types[k - 1] : eTiltNone;
    const ETiltType after = last + 1 < count ? types[last + 1] : eTiltNone;
    ETiltType type = eTiltOptional;
    if (before == after)
      type = before == eTiltNeeded ? eTiltNeeded : eTiltNone;
    else if (before == eTiltProblem)
      type = after;
    else if (after == eTiltProblem)
      type = before;
    for (int i = k; i <= last; ++i) types[i] = type;
    k = last + 1;
  }
  for (int k = 0; k < count; ++k) mPoints[k].mType = types[k];
  SetDefaultTiltAngles4Tilt(0, count - 1);
}

void CALTiltPolygon::SetDefaultTiltAngles4Tilt(int first, int last) {
  for (int k = std::max(first, 0); k <= last && k < mPoints.Count(); ++k) {
    CTiltPointInfo& p = mPoints[k];
    if (p.mType != eTiltNeeded && (p.mType != eTiltOptional || mParams.mMode == 1)) continue;
    for (const float a : mDefaultAngles) {
      if (a >= p.mMinAngle && a <= p.mMaxAngle) {
        p.mAngle = a;
        break;
      }
    }
  }
}

void CALTiltPolygon::SmoothTiltAngles(int first, int last, int iterations) {
  if (last - first < 2) return;
  std::vector<char> treated(static_cast<size_t>(last - first + 1), 0);
  for (int it = 0; it < iterations; ++it) {
    bool any = false;
    for (int k = first + 1; k < last; ++k) {
      CTiltPointInfo& p = mPoints[k];
      const CTiltPointInfo& prev = mPoints[k - 1];
      const CTiltPointInfo& next = mPoints[k + 1];
      treated[static_cast<size_t>(k - first)] = 0;
      if (p.mProblem || (prev.mProblem && next.mProblem)) continue;
      const CTiltPointInfo& a = prev.mProblem ? p : prev;
      const CTiltPointInfo& b = next.mProblem ? p : next;
      float da = Distance(a.mPoint, p.mPoint);
      float db = Distance(b.mPoint, p.mPoint);
      if (da < 1e-8f && db < 1e-8f) da = db = 1.0f;
      const float s = 0.75f * p.mAngle + 0.25f * (da * b.mAngle + db * a.mAngle) / (da + db);
      p.mSmoothAngle = std::min(std::max(s, p.mMinAngle), p.mMaxAngle);
      treated[static_cast<size_t>(k - first)] = 1;
      any = true;
    }
    if (!any) return;
    for (int k = first + 1; k < last; ++k)
      if (treated[static_cast<size_t>(k - first)]) mPoints[k].mAngle = mPoints[k].mSmoothAngle;
  }
}

void CALTiltPolygon::SmoothTiltAngles() {
  const int count = mPoints.Count();
  SmoothTiltAngles(0, count - 1, 10);

  // Points that keep their angles through the long smoothing: those neither needing nor optionally
  // leaning, and runs of more than 11 points of one type and one angle.
  std::vector<char> fixed(static_cast<size_t>(std::max(count, 0)), 0);
  for (int k = 0; k < count; ++k)
    if (mPoints[k].mType != eTiltNeeded && mPoints[k].mType != eTiltOptional) fixed[k] = 1;
  for (int j = 0; j < count;) {
    int i = j;
    while (i + 1 < count && mPoints[i + 1].mType == mPoints[j].mType &&
           std::fabs(mPoints[i + 1].mAngle - mPoints[j].mAngle) <= 1e-4f)
      ++i;
    if (i > j + 10)
      for (int k = j; k <= i; ++k) fixed[k] = 1;
    j = i + 1;
  }
  // Each stretch of free points between fixed ones (or the polygon's ends) is smoothed long.
  for (int k = 0; k < count;) {
    if (fixed[k]) {
      ++k;
      continue;
    }
    int last = k;
    while (last + 1 < count && !fixed[last + 1]) ++last;
    const int b = k > 0 ? k - 1 : 0;
    const int e = last + 1 < count ? last + 1 : count - 1;
    if (e > b) SmoothTiltAngles(b, e, 1000);
    k = last + 1;
  }

  SmoothTiltAngles(0, count - 1, 10);
}

CALTiltPolygon::CTiltPointInfo CALTiltPolygon::MidPoint(const CTiltPointInfo& p, const CTiltPointInfo& q) const {
  CTiltPointInfo n((p.mPoint + q.mPoint) * 0.5f, true, q.mVertexIndex, q.mObstacleCheck);
  if (mParams.mMode == 1) {
    n.mRange.Set(mParams.mConstDirection, 0.05f);
    n.mDirAngle = n.mRange.CurrentAngle();
    n.mDirX = std::cos(mParams.mConstDirection);
    n.mDirY = std::sin(mParams.mConstDirection);
    n.mTilt = true;
    n.mNoGouge = !IsGouge(n.mPoint);
    return n;
  }
  if (mTiltEverywhere) {
    n.mTilt = mFinePoint->GetTiltDirection(n.mPoint, true, n.mRange);
    if (n.mTilt) n.mNoGouge = !IsGouge(n.mPoint);
  } else if (IsGouge(n.mPoint)) {
    n.mTilt = mFinePoint->GetTiltDirection(n.mPoint, false, n.mRange);
  }
  if (!n.mTilt) return n;
  // The direction between the neighbours' directions, within the new point's own range.
  CALTiltAngleRange pDir, qDir;
  pDir.Set(p.mDirAngle, 0.0f);
  qDir.Set(q.mDirAngle, 0.0f);
  if (p.mTilt && q.mTilt)
    n.mRange.SetNextAsWeightedMean(pDir, qDir, 1.0f, 1.0f);
  else
    n.mRange.SetNextAsWeightedMean(p.mTilt ? pDir : qDir, n.mRange, 1.0f, 1.0f);
  n.mRange.mOffset = n.mRange.mNextOffset;
  return n;
}

bool CALTiltPolygon::AddMorePoints() {
  for (int k = 0; k + 1 < mPoints.Count();) {
    const CTiltPointInfo& p = mPoints[k];
    const CTiltPointInfo& q = mPoints[k + 1];
    if (p.mProblem || q.mProblem || (!p.mTilt && !q.mTilt)) {
      ++k;
      continue;
    }
    const CALVec3d<float> ap = Axis(p), aq = Axis(q);
    const float pq = ap.Dot(aq);
    if (pq >= 0.995f) {
      ++k;
      continue;
    }

    CTiltPointInfo n = MidPoint(p, q);
    bool problem = false;
    if (n.mTilt) {
      CalcPointAngle(n);
      if (n.mProblem) {
        problem = true;
      } else if (n.mTilt) {
        CALVec3d<float> mean = ap + aq;
        mean.Normalize();
        const float angle = std::acos(std::min(std::max(mean.z, -1.0f), 1.0f));
        n.mAngle = std::min(std::max(angle, n.mMinAngle), n.mMaxAngle);
      }
    }
    if (!problem && Distance(p.mPoint, q.mPoint) < 0.001f) {
      const CALVec3d<float> an = Axis(n);
      // Once the points coincide in float nothing is left to bisect.
      const bool room = n.mPoint != p.mPoint && n.mPoint != q.mPoint;
      if (!room || !(an.Dot(ap) >= 1.005f * pq && an.Dot(aq) >= 1.005f * pq)) {
        problem = true;
        n.mProblem = true;
      }
    }
    if (!problem) {
      mPoints.Resize(mPoints.Count() + 1);
      std::move_backward(mPoints.begin() + k + 1, mPoints.end() - 1, mPoints.end());
      mPoints[k + 1] = n;
      continue;  // the pair (P, N) next
    }

    if (p.mNoGouge || q.mNoGouge) {
      // The tilt goes from the gouge-free points around the pair, and everything starts again.
      for (int i = k, dropped = 0; i >= 0 && dropped < 10 && mPoints[i].mNoGouge; --i, ++dropped) {
        mPoints[i].mTilt = mPoints[i].mNoGouge = false;
        mPoints[i].mAngle = 0.0f;
      }
      for (int i = k + 1, dropped = 0; i < mPoints.Count() && dropped < 10 && mPoints[i].mNoGouge; ++i, ++dropped) {
        mPoints[i].mTilt = mPoints[i].mNoGouge = false;
        mPoints[i].mAngle = 0.0f;
      }
      return false;
    }
    n.mProblem = true;
    mPoints.Resize(mPoints.Count() + 1);
    std::move_backward(mPoints.begin() + k + 1, mPoints.end() - 1, mPoints.end());
    mPoints[k + 1] = n;
    ++k;
  }
  return true;
}

void CALTiltPolygon::AddMorePointsForConstIJK() {
  for (int k = 0; k + 1 < mPoints.Count();) {
    const CTiltPointInfo& p = mPoints[k];
    const CTiltPointInfo& q = mPoints[k + 1];
    if (!p.mTilt || !q.mTilt || p.mProblem == q.mProblem || Distance(p.mPoint, q.mPoint) <= 0.001f) {
      ++k;
      continue;
    }
    CTiltPointInfo n((p.mPoint + q.mPoint) * 0.5f, true, q.mVertexIndex, q.mObstacleCheck);
    n.mTilt = true;
    n.mNoGouge = !IsGouge(n.mPoint);
    n.mRange.Set(mParams.mConstDirection, 0.05f);
    n.mDirAngle = n.mRange.CurrentAngle();
    n.mDirX = std::cos(mParams.mConstDirection);
    n.mDirY = std::sin(mParams.mConstDirection);
    CalcTiltAngleConstIJOrNoGougeCheck(n);
    mPoints.Resize(mPoints.Count() + 1);
    std::move_backward(mPoints.begin() + k + 1, mPoints.end() - 1, mPoints.end());
    mPoints[k + 1] = n;
  }
}

void CALTiltPolygon::WriteOutput(CALVector<CTiltOutput>& output) const {
  const int count = mPoints.Count();
  output.Reserve(count);
  CALVec3d<double> previousAxis(0.0, 0.0, 1.0);
  bool previousProblem = false;
  const float r = mFinePoint->ToolRadius();
  for (int k = 0; k < count; ++k) {
    const CTiltPointInfo& p = mPoints[k];
    const bool tilted = p.mTilt && p.mAngle > 1e-4f;
    const CALVec3d<float> axis = Axis(p);
    CALVec3d<float> position = p.mPoint;
    if (tilted) position = {p.mPoint.x - axis.x * r, p.mPoint.y - axis.y * r, p.mPoint.z + r - axis.z * r};

    if (k > 0 && k + 1 < count && p.mAdded && p.mTilt == mPoints[k - 1].mTilt && p.mTilt == mPoints[k + 1].mTilt &&
        !p.mProblem && !previousProblem && !mPoints[k + 1].mProblem) {
      const CALVec3d<double> a(axis);
      const bool same = a.Dot(previousAxis) >= 0.9999999 && std::fabs(a.x - previousAxis.x) <= 1e-6 &&
                        std::fabs(a.y - previousAxis.y) <= 1e-6 && std::fabs(a.z - previousAxis.z) <= 1e-6;
      if (same) continue;
    }
    CTiltOutput out;
    out.mPosition = position;
    out.mAxis = axis;
    out.mContact = p.mPoint;
    out.mVertexIndex = p.mVertexIndex;
    out.mTilted = tilted;
    out.mProblem = p.mProblem;
    out.mShadow = p.mNoGouge && mParams.mShadowMode;
    output.PushBack(out);
    previousAxis = CALVec3d<double>(axis);
    previousProblem = p.mProblem;
  }
}
