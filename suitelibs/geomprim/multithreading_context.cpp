#include "suitelibs/geomprim/multithreading_context.h"

namespace {
std::atomic<bool> gNcEnabled{true};
std::atomic<int> gNcMtMode{1};
thread_local std::optional<int> tModeOverride;
}  // namespace

bool NALMultiThreadingContext::IsNcEnabled() { return gNcEnabled.load(std::memory_order_relaxed); }

void NALMultiThreadingContext::SetNcEnabled(bool enabled) { gNcEnabled.store(enabled, std::memory_order_relaxed); }

int NALMultiThreadingContext::NcMtMode() {
  if (tModeOverride) return *tModeOverride;
  return gNcMtMode.load(std::memory_order_relaxed);
}

void NALMultiThreadingContext::SetNcMtMode(int mode) { gNcMtMode.store(mode, std::memory_order_relaxed); }

NALMultiThreadingContext::CScopedMode::CScopedMode(int mode) : mPrevious(tModeOverride) { tModeOverride = mode; }

NALMultiThreadingContext::CScopedMode::~CScopedMode() { tModeOverride = mPrevious; }
