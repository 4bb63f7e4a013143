#pragma once
// Progress of nested stages on one scale of the host's progress monitor (the execution
// environment's NotifyProgress).
//
// A progress object has its own steps 0 .. maximum, covering the monitor positions offset ..
// offset + range: step p is at p * range / maximum + offset (integer arithmetic, truncating). The
// outermost object (depth 0) covers the whole range the host gave; a child covers the parent's
// last step, from its previous to its current position, one level deeper. The usual stage: the
// parent sets its position to the end of the stage, builds a child for it, and the stage moves
// the child from 0 to its maximum.
//
// Reports: a position report is NotifyProgress (1, monitor position, depth <= 1); the outermost
// object reports (4, offset + range, true) when it is destroyed, whatever its position. Nothing
// blocks or cancels.
//
// CALScaledProgress spreads n items over about 100 steps: for n <= 100 the factor is 100 / n (100
// for n = 0) and item k is step k * factor, the maximum n * factor; for n > 100 the factor is
// n / 100 and item k is step k / factor, the maximum n / factor.

class IALExecutionEnvironment;

class CALProgress {
 public:
  // The outermost progress: steps 0 .. maximum over monitor positions offset .. offset + range.
  explicit CALProgress(IALExecutionEnvironment* monitor, unsigned maximum = 100, int offset = 0,
                       unsigned range = 100);
  // A child of maximum steps over the parent's last step.
  CALProgress(unsigned maximum, CALProgress& parent);
  CALProgress(const CALProgress&) = delete;
  CALProgress& operator=(const CALProgress&) = delete;
  virtual ~CALProgress();

  // previous position := current position; current position := min(maximum, n).
  virtual void SetPosition(unsigned n);
  // Reports the current position to the monitor.
  void Report();
  // Report, then SetPosition (n).
  void Step(unsigned n);
  // Report, then the last step runs from the current position to the maximum.
  void Finish();

  // The monitor position of a step of this object.
  int MonitorPosition(unsigned position) const;
  int MonitorPosition() const { return MonitorPosition(mCurrent); }

  unsigned Depth() const { return mDepth; }
  unsigned PreviousPosition() const { return mPrevious; }
  unsigned Position() const { return mCurrent; }
  unsigned Maximum() const { return mMaximum; }
  int Offset() const { return mOffset; }
  unsigned Range() const { return mRange; }
  IALExecutionEnvironment* Monitor() const { return mMonitor; }

 protected:
  unsigned mDepth;
  unsigned mPrevious = 0;
  unsigned mCurrent = 0;
  unsigned mMaximum;
  int mOffset;
  unsigned mRange;
  IALExecutionEnvironment* mMonitor;
};

class CALScaledProgress : public CALProgress {
 public:
  CALScaledProgress(unsigned items, CALProgress& parent);

  // Item k: k * factor or k / factor, then as CALProgress::SetPosition.
  void SetPosition(unsigned item) override;

  int Factor() const { return mFactor; }
  bool Multiplies() const { return mMultiply; }

 private:
  int mFactor;
  bool mMultiply;
};
