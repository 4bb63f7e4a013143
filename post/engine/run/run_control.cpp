#include "post/engine/run/run_control.h"
