#include "suitelibs/geomprim/progress.h"

#include <algorithm>
#include <cstdint>

#include "suitelibs/geomprim/execution_environment.h"

CALProgress::CALProgress(IALExecutionEnvironment* monitor, unsigned maximum, int offset, unsigned range)
    : mDepth(0), mMaximum(maximum), mOffset(offset), mRange(range), mMonitor(monitor) {}

CALProgress::CALProgress(unsigned maximum, CALProgress& parent)
    : mDepth(parent.mDepth + 1), mMaximum(maximum), mMonitor(parent.mMonitor) {
  mOffset = parent.MonitorPosition(parent.mPrevious);
  // A parent that moved back leaves its last step reversed; the child then covers nothing
  // instead of a wrapped-around range.
  const int64_t range = static_cast<int64_t>(parent.MonitorPosition(parent.mCurrent)) - mOffset;
  mRange = range > 0 ? static_cast<unsigned>(range) : 0u;
}

CALProgress::~CALProgress() {
  if (mDepth == 0 && mMonitor) mMonitor->NotifyProgress(4, static_cast<int>(static_cast<int64_t>(mOffset) + mRange), 1);
}

// 64-bit intermediates keep large ranges from overflowing; an object without steps stays at its
// offset.
int CALProgress::MonitorPosition(unsigned position) const {
  if (mMaximum == 0) return mOffset;
  const uint64_t scaled = static_cast<uint64_t>(position) * mRange / mMaximum;
  return static_cast<int>(static_cast<int64_t>(scaled) + mOffset);
}

void CALProgress::SetPosition(unsigned n) {
  mPrevious = mCurrent;
  mCurrent = std::min(mMaximum, n);
}

void CALProgress::Report() {
  if (mMonitor) mMonitor->NotifyProgress(1, MonitorPosition(), mDepth <= 1 ? 1 : 0);
}

void CALProgress::Step(unsigned n) {
  Report();
  SetPosition(n);
}

void CALProgress::Finish() {
  Report();
  mPrevious = mCurrent;
  mCurrent = mMaximum;
}

CALScaledProgress::CALScaledProgress(unsigned items, CALProgress& parent) : CALProgress(100, parent) {
  if (items <= 100) {
    mMultiply = true;
    mFactor = items == 0 ? 100 : static_cast<int>(100 / items);
    mMaximum = items * static_cast<unsigned>(mFactor);
  } else {
    mMultiply = false;
    mFactor = static_cast<int>(items / 100);
    mMaximum = items / static_cast<unsigned>(mFactor);
  }
}

void CALScaledProgress::SetPosition(unsigned item) {
  const uint64_t step = mMultiply ? static_cast<uint64_t>(item) * static_cast<unsigned>(mFactor)
                                  : item / static_cast<unsigned>(mFactor);
  CALProgress::SetPosition(static_cast<unsigned>(std::min<uint64_t>(step, mMaximum)));
}
