#pragma once
// The parallel jobs of the polygon tilting and the progress that the waiting thread polls.
//
// Each job takes every step-th element from its first one: CALTiltJob the points of the angle
// step, CALTiltProblemIntervalsJob the runs of problem points. The job names are fixed.

#include <string>
#include <utility>
#include <vector>

#include "foundation/threads/job_handlers.h"
#include "foundation/threads/thread_types.h"
#include "suitelibs/geomprim/progress.h"

class CALTiltPolygon;

class CALTiltJob : public IKorJob {
 public:
  void Init(CALTiltPolygon* polygon, int first, int step) {
    mPolygon = polygon;
    mFirst = first;
    mStep = step;
  }
  // Computes the tilt angles of the points first, first + step, ...; the arguments are ignored.
  void Run(ULONG_PTR, ULONG_PTR) override;
  std::u16string GetJobName() const override { return u"CALTiltJob"; }

 private:
  CALTiltPolygon* mPolygon = nullptr;
  int mFirst = -1;
  int mStep = 1;
};

class CALTiltProblemIntervalsJob : public IKorJob {
 public:
  void Init(CALTiltPolygon* polygon, const std::vector<std::pair<int, int>>* intervals, int first, int step) {
    mPolygon = polygon;
    mIntervals = intervals;
    mFirst = first;
    mStep = step;
  }
  // Retries the runs first, first + step, ...; the arguments are ignored.
  void Run(ULONG_PTR, ULONG_PTR) override;
  std::u16string GetJobName() const override { return u"CALTiltProblemIntervalsJob"; }

 private:
  CALTiltPolygon* mPolygon = nullptr;
  const std::vector<std::pair<int, int>>* mIntervals = nullptr;
  int mFirst = -1;
  int mStep = 1;
};

// Polled by the thread that waits for the angle jobs, every 1000 ms: reports the progress's
// current position to its monitor as a report that may ask for cancelling (NotifyProgress kind 2,
// where an answer of 0 asks for it), then sets the progress's next position to its own position
// (0). Continue answers false when cancelling was asked for. Without a progress it always goes on.
class CALThreadsProgress : public IKorJobProgress {
 public:
  explicit CALThreadsProgress(CALProgress* progress) : mProgress(progress) {}
  bool Continue() const override;

 private:
  CALProgress* mProgress;
  int mPosition = 0;
};
