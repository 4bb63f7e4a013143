#pragma once
// The engine's run entry as the worker thread calls it.

#include "post/runner/run_thread.h"

namespace kvo2 {
RunFunction EngineRunFunction();
}  // namespace kvo2
