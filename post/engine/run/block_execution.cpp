#include "post/engine/run/block_execution.h"
