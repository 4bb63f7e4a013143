#include "post/runner/engine_run.h"

namespace kvo2 {

// Null until the engine's run control is linked in: a run then ends at once as failed.
RunFunction EngineRunFunction() { return nullptr; }

}  // namespace kvo2
