// The polygon tilting: tilt angles of the leaning points, the retry of problem points, and the
// parallel jobs of both steps.

#include <algorithm>
#include <cmath>
#include <memory>

#include "nc/projection/tilt/tilt_jobs.h"
#include "nc/projection/tilt/tilt_polygon.h"
#include "suitelibs/geomprim/execution_environment.h"
#include "suitelibs/geomprim/multithreading_context.h"

using namespace NALTilt;

namespace {

// Counts a job as running for as long as its Run lasts.
class CRunningJob {
 public:
  explicit CRunningJob(std::atomic<int>& counter) : mCounter(counter) { mCounter.fetch_add(1); }
  ~CRunningJob() { mCounter.fetch_sub(1); }
  CRunningJob(const CRunningJob&) = delete;
  CRunningJob& operator=(const CRunningJob&) = delete;

 private:
  std::atomic<int>& mCounter;
};

// What the handler polls while the angle jobs run. It asks the tilting's progress; once that asks
// for cancelling it stops the jobs at their next point and keeps the handler waiting until every
// job has returned, so that no job outlives the step.
class CAngleJobsWait : public IKorJobProgress {
 public:
  CAngleJobsWait(const CALThreadsProgress& progress, std::atomic<bool>& stop) : mProgress(progress), mStop(stop) {}
  bool Continue() const override {
    if (!mStop.load() && !mProgress.Continue()) mStop.store(true);
    return true;
  }

 private:
  const CALThreadsProgress& mProgress;
  std::atomic<bool>& mStop;
};

}  // namespace

void CALTiltJob::Run(ULONG_PTR, ULONG_PTR) {
  CRunningJob running(mPolygon->mRunningJobs);
  mPolygon->CalcTiltAnglesInThread(mFirst, mStep, false);
}

void CALTiltProblemIntervalsJob::Run(ULONG_PTR, ULONG_PTR) {
  CRunningJob running(mPolygon->mRunningJobs);
  const int n = static_cast<int>(mIntervals->size());
  for (int k = mFirst; k >= 0 && k < n; k += mStep)
    mPolygon->CalcProblematicTiltAnglesInInterval((*mIntervals)[k].first, (*mIntervals)[k].second);
}

bool CALThreadsProgress::Continue() const {
  if (!mProgress) return true;
  bool cancel = false;
  if (IALExecutionEnvironment* monitor = mProgress->Monitor())
    cancel = monitor->NotifyProgress(2, mProgress->MonitorPosition(), mProgress->Depth() <= 1 ? 1 : 0) == 0;
  mProgress->SetPosition(static_cast<unsigned>(mPosition));
  return !cancel;
}

void CALTiltPolygon::CalcPointAngle(CTiltPointInfo& point) {
  if (mParams.mMode == 1 || mParams.mNoGougeCheck)
    CalcTiltAngleConstIJOrNoGougeCheck(point);
  else
    CalcTiltAngle(point, false);
}

void CALTiltPolygon::CalcTiltAnglesInThread(int first, int step, bool report) {
  const int count = mPoints.Count();
  if (first < 0 || step < 1) return;
  for (int i = first; i < count; i += step) {
    if (mStopJobs.load(std::memory_order_relaxed)) return;
    if (report && mProgress && i + 1 < count) mProgress->Step(static_cast<unsigned>(i + 1));
    CTiltPointInfo& p = mPoints[i];
    if (p.mTilt) CalcPointAngle(p);
    if (static_cast<size_t>(i) < mComputed.size()) mComputed[static_cast<size_t>(i)] = 1;
  }
}

void CALTiltPolygon::CalcTiltAngles() {
  const int count = mPoints.Count();
  mComputed.assign(static_cast<size_t>(count), 0);
  mStopJobs.store(false);
  bool done = false;
  if (NALMultiThreadingContext::IsNcEnabled()) {
    CKorParallelThreadsHandler handler(0, 0, KORMT::eAP_Available);
    const int n = static_cast<int>(handler.AvailableThreadsNumber());
    if (n > 0) {
      std::unique_ptr<CALTiltJob[]> jobs(new CALTiltJob[static_cast<size_t>(n)]);
      for (int k = 0; k < n; ++k) {
        jobs[k].Init(this, k, n);
        KORMT::JOB_DESCRIPTOR descriptor;
        descriptor.job = &jobs[k];
        handler.AppendJob(descriptor);
      }
      const CALThreadsProgress progress(mProgress);
      const CAngleJobsWait wait(progress, mStopJobs);
      handler.Execute(&wait);
      // Execute returns once every job has run; after a cancel the jobs that had not started
      // returned at once. The progress is reported once more.
      if (mStopJobs.load()) progress.Continue();
      // Points that no job reached (a cancel, or a job that failed) count as problem points.
      for (int i = 0; i < count; ++i)
        if (!mComputed[static_cast<size_t>(i)] && mPoints[i].mTilt) mPoints[i].mProblem = true;
      mStopJobs.store(false);
      done = true;
    }
  }
  if (!done) CalcTiltAnglesInThread(0, 1, true);
  if (mProgress) mProgress->Finish();
}

void CALTiltPolygon::CalcTiltAngle(CTiltPointInfo& point, bool retry) {
  CALVector<CALVec2d<float>> directions;
  CALVector<float> angles;
  point.mRange.EnumerateDirections(kTwoDegrees, true, directions, angles);
  int candidates = directions.Count();
  if (point.mNoGouge)
    candidates = std::min(candidates, 3);
  else if (!retry)
    candidates = std::min(candidates, 5);
  const float preferred = mParams.mPreferredAngle;
  const CALVec3d<float>& at = point.mPoint;
  float low = 0.0f, high = 0.0f;

  const auto take = [&](int k, float angle) {
    point.mAngle = angle;
    point.mDirX = directions[k].x;
    point.mDirY = directions[k].y;
    point.mDirAngle = angles[k];
    point.mMinAngle = low;
    point.mMaxAngle = high;
    point.mProblem = false;
  };

  // A really gouging point may be settled by one query on the coarse grids.
  if (!mParams.mPrefferedOnly && !retry && point.mRealGouge && candidates > 0 &&
      mCoarsePoint->GetAngles(at, directions[0], point.mObstacleCheck, low, high) && low + 0.025f < preferred &&
      preferred < high - 0.025f) {
    take(0, low);
    return;
  }

  for (int k = 0; k < candidates; ++k) {
    if (!mFinePoint->GetAngles(at, directions[k], point.mObstacleCheck, low, high)) continue;
    if (mParams.mPrefferedOnly) {
      if (low > preferred + 1e-5f || preferred > high + 1e-5f) break;
      take(k, preferred);
    } else {
      take(k, low);
    }
    return;
  }

  if (!mParams.mPrefferedOnly && point.mNoGouge)
    point.mTilt = false;
  else
    point.mProblem = true;
}

void CALTiltPolygon::CalcTiltAngleConstIJOrNoGougeCheck(CTiltPointInfo& point) {
  const float preferred = mParams.mPreferredAngle;
  if (mParams.mNoGougeCheck) {
    if (mParams.mMode != 1) {
      const float a = point.mRange.CurrentAngle();
      point.mDirAngle = a;
      point.mDirX = std::cos(a);
      point.mDirY = std::sin(a);
    }
    point.mAngle = preferred;
    point.mMinAngle = 0.0f;
    point.mMaxAngle = preferred;
    point.mProblem = false;
    return;
  }
  float low = 0.0f, high = 0.0f;
  const bool found =
      mFinePoint->GetAngles(point.mPoint, CALVec2d<float>(point.mDirX, point.mDirY), point.mObstacleCheck, low, high);
  if (!found || (mParams.mPrefferedOnly && (preferred < low - 1e-5f || preferred > high + 1e-5f))) {
    if (!mParams.mPrefferedOnly && point.mNoGouge)
      point.mTilt = false;
    else
      point.mProblem = true;
    return;
  }
  point.mAngle = mParams.mPrefferedOnly ? preferred : low;
  point.mMinAngle = low;
  point.mMaxAngle = high;
  point.mProblem = false;
}

void CALTiltPolygon::CalcProblematicTiltAnglesInInterval(int first, int last) {
  const int count = mPoints.Count();
  int i = first, j = last;
  bool front = true, back = true;
  while ((front || back) && i <= j) {
    if (front) {
      CTiltPointInfo& p = mPoints[i];
      if (p.mProblem) {
        if (i > 0 && mPoints[i - 1].mTilt && !mPoints[i - 1].mProblem)
          p.mRange.BlendTowards(mPoints[i - 1].mDirAngle, 0.95f);
        CalcTiltAngle(p, true);
        if (p.mProblem)
          front = false;
        else
          ++i;
      } else {
        ++i;
      }
    }
    if (back && i <= j) {
      CTiltPointInfo& p = mPoints[j];
      if (p.mProblem) {
        if (j < count - 1 && mPoints[j + 1].mTilt && !mPoints[j + 1].mProblem)
          p.mRange.BlendTowards(mPoints[j + 1].mDirAngle, 0.95f);
        CalcTiltAngle(p, true);
        if (p.mProblem)
          back = false;
        else
          --j;
      } else {
        --j;
      }
    }
  }
}

void CALTiltPolygon::CalcProblematicTiltAngles() {
  const int count = mPoints.Count();
  std::vector<std::pair<int, int>> runs;
  for (int i = 0; i < count - 1; ++i) {
    if (!mPoints[i].mProblem) continue;
    int j = i;
    while (j + 1 < count && mPoints[j + 1].mProblem) ++j;
    runs.emplace_back(i, j);
    i = j;
  }

  bool done = runs.empty();
  if (!done && NALMultiThreadingContext::IsNcEnabled()) {
    CKorParallelThreadsHandler handler(0, static_cast<DWORD>(runs.size()), KORMT::eAP_Available);
    const int n = static_cast<int>(handler.AvailableThreadsNumber());
    if (n > 0) {
      std::unique_ptr<CALTiltProblemIntervalsJob[]> jobs(new CALTiltProblemIntervalsJob[static_cast<size_t>(n)]);
      for (int k = 0; k < n; ++k) {
        jobs[k].Init(this, &runs, k, n);
        KORMT::JOB_DESCRIPTOR descriptor;
        descriptor.job = &jobs[k];
        handler.AppendJob(descriptor);
      }
      handler.Execute(nullptr);
      done = true;
    }
  }
  if (!done)
    for (const auto& run : runs) CalcProblematicTiltAnglesInInterval(run.first, run.second);
  if (mProgress) mProgress->Finish();
}
