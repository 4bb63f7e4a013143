#include "post/engine/fiveaxis/machine_operations.h"

namespace {

machine_operations g_machine_ops;

}  // namespace

machine_operations& machine_ops() { return g_machine_ops; }
