#include "post/engine/run/execution.h"
