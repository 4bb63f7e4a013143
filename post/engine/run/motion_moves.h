#pragma once
// Move writing of the motion walk: the records of a planned 5-axis segment are written as the
// machine moves them. A LINEAR MOTION runs in as many steps as its rotary axes need, with the
// planner's swaps (in place, or away from the part, a connection and back) and long moves split
// at the end of an axis's range; a reconfiguration the post asks for on the way plans the rest
// of the segment again (motion_walk().replanned). A drill cycle runs at its entry's angles.

#include <cstdint>
#include <vector>

#include "post/engine/fiveaxis/planning.h"
#include "post/engine/run/toolpath_file.h"

struct post_context;

// The LINEAR MOTION record of entry `index`; `current` is the entry the machine stands on, and
// becomes the one it stands on after the move. 1, or 0 to stop the run.
int32_t write_linear_record(post_context* context, record_ref record, const std::vector<block_rotary_record>& entries,
                            int32_t index, int32_t& current);
// A drill cycle at its entry's angles; another orientation is connected to first.
int32_t write_cycle_record(post_context* context, record_ref record, const block_rotary_record& entry);
