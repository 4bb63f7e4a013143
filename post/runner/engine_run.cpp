#include "post/runner/engine_run.h"

#include "post/engine/run/run_control.h"

namespace kvo2 {

RunFunction EngineRunFunction() { return run_post; }

}  // namespace kvo2
