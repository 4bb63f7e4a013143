#pragma once
// Motion at run time: a procedure is walked one motion segment at a time. A segment's records get
// their rotary solutions (one fixed solution for at most 3 axes; motion_segments.h), the planner
// chooses a solution per record and marks swaps and reconfigurations, the run connects to the
// segment (motion_connections.h) and then writes every motion, a 5-axis one in as many steps as
// the rotary axes need (motion_moves.h). Here the walk itself, the rotary feed limits and axis
// resets, and the 5-axis operations a run installs. Points of the run are in the reference frame;
// angles are internal angles.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "post/engine/fiveaxis/planning.h"
#include "post/engine/run/motion_segments.h"
#include "post/engine/run/toolpath_index.h"

struct post_context;

constexpr int32_t MSG_NO_ROTARY_SOLUTION = 1166;
// Internal errors (message 1106) of the segment handling.
constexpr int32_t motion_error_approach_not_rapid = 22;
constexpr int32_t motion_error_entry_mismatch = 23;
constexpr int32_t motion_error_no_split_end = 25;
constexpr int32_t motion_error_no_cut_solution = 27;
constexpr int32_t motion_error_interpolation = 28;

// A stepped move has at most this many steps; a connection or a segment is made again at most
// this many times for the resets and reconfigurations the post asks for.
constexpr int32_t max_moves = 1000;
constexpr int32_t max_regathers = 16;

// The rotary feed limits of the procedure (A and B), after the factor 0.95.
struct rotary_feed_limits {
  double alpha;
  double beta;
};

// What the walk keeps between its segments and records.
struct motion_state {
  rotary_feed_limits limits{1, 1};
  record_ref procedure_end = nullptr;
  // The rest of a segment planned again after a reconfiguration at a swap.
  std::unique_ptr<segment> replanned;
  // The lists of the last procedure's segments, kept for the next one so that their room is made
  // once per run.
  segment spare;
  // The entries of the segment whose records are being run.
  const std::vector<block_rotary_record>* entries = nullptr;
  // The last position and tool direction written, in the reference frame.
  double position[3] = {0, 0, 0};
  double direction[3] = {0, 0, 1};
  // The procedure before this one was a connection procedure ("CONNECT").
  bool after_connection = false;
  bool connection_procedure = false;
  // The angles of the last drill cycle run.
  bool cycle_angles_known = false;
  double cycle_alpha = 0, cycle_beta = 0;
};
motion_state& motion_walk();

rotary_feed_limits compute_feed_limits();
void set_feed_limits();
const rotary_feed_limits& feed_limits();

// Step counts of a move of maximum_step, at most 1000.
int32_t rotary_steps(bool is_a, double from, double to, double maximum_step);

// A pending A_RESET_AXIS / B_RESET_AXIS: the RESET AXIS block re-seats the axis. 1, or 0 after
// message 1101 or 1102.
int32_t handle_axis_resets(post_context* context);

// Runs the motion records of a procedure from its start record to its END OF PROC record, one
// motion segment at a time, each after the connection to it: 1, or 0 to stop the run. A procedure
// of at most 3 axes has one fixed solution and runs its records as they are. first_motion, when
// given, runs once, after the connection to the segment that starts at the procedure's first
// motion and before its PROC FIRST POINT block (a procedure subroutine starts there): 1 goes on,
// 2 ends the procedure's motions, 0 stops the run.
int32_t run_motion_segments(post_context* context, procedure_node* procedure,
                            const std::function<int32_t()>& first_motion = {});

// Run start (the run's state is fresh): the machine operations of the 5-axis layer (five-axis
// values with the rotary steps, output frame, MOVE MACHINE, working plane, virtual angles, the
// connection-move test) and the engine's safe-move and output-frame hooks installed, and the
// output frame made from the machine's frames.
void start_five_axis_run();
