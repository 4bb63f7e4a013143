#pragma once
// Drill cycles of a run: a CYCLE record opens or continues a series, its clear, depth and initial
// points are taken in the output frame, the next cycle record is looked ahead to (its points, and
// whether it needs a connection: CYC_NEXT, CYC_NEXT_CONNECT) and the series ends, goes on or
// connects to the next cycle. After the fields of a CYCLE record are loaded, the values the post's
// block reads are derived here too.

#include <cstdint>

#include "post/engine/run/toolpath_file.h"

struct post_context;

// CYCLE_1 ... CYCLE_14: the flag of the cycle code set (and marked set), the others 0.
void set_cycle_flags(int32_t code);
void clear_cycle_flags();
// CYCLE, after its fields are loaded: the clear and depth points from the position and the tool
// axis, ZCYC_END (ZCYC_INIT_FIRST too when the series opens), MOTION_CODE and the cycle's time.
void derive_cycle(bool series_opened, bool retract_to_initial);
// The handler of a CYCLE record: 1, or 0 to stop the run.
int32_t handle_cycle(post_context* context, record_ref record, int32_t qualifier, record_field* fields);
