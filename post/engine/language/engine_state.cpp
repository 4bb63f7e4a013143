#include "post/engine/language/engine_state.h"

namespace {

engine_state g_engine;

}  // namespace

engine_state& engine() { return g_engine; }
