#pragma once
// Motion at run time: a procedure is walked one motion segment at a time. A segment's records get
// their rotary solutions (one fixed solution for at most 3 axes), the planner chooses a solution
// per record and marks swaps and reconfigurations, the run connects to the segment and then
// writes every motion, a 5-axis one in as many steps as the rotary axes need. Here also the
// machine output frame that follows the rotary angles, the rotary feed limits, axis resets and
// the drill-cycle connection rule. Points of the run are in the reference frame; angles are
// internal angles.

#include <cstdint>
#include <functional>

#include "post/engine/run/toolpath_index.h"

struct post_context;
struct block_rotary_record;

constexpr int32_t MSG_NO_ROTARY_SOLUTION = 1166;
// Internal errors (message 1106) of the segment handling.
constexpr int32_t motion_error_approach_not_rapid = 22;
constexpr int32_t motion_error_entry_mismatch = 23;
constexpr int32_t motion_error_no_split_end = 25;
constexpr int32_t motion_error_no_cut_solution = 27;
constexpr int32_t motion_error_interpolation = 28;

// The machine output frame: a reference point p is written as U^-1 (T p + t - h) with the table
// frame (T, t) and head offset h of the run at the current angles (identity with M5_RTCP_M128)
// and U the output UCS of SET_OUTPUT_UCS. The block executor's output frame is kept equal to it.
void sync_output_frame();
// M5_RTCP_M128 changed: the output frame follows it, and the current, last, centre and connection
// positions and the current and last tool directions are re-expressed in the new frame.
void switch_rtcp_output_frame();
// The run's frames, tool vector and output frame set for (alpha, beta).
void set_frames_for_angles(double alpha, double beta);
// A reference point or direction in output coordinates at (alpha, beta).
void output_point_at(const double p[3], double alpha, double beta, double out[3]);
void output_direction_at(const double d[3], double alpha, double beta, double out[3]);
// The tool direction in output coordinates at (alpha, beta).
void machine_tool_direction(double alpha, double beta, double out[3]);

// The rotary feed limits of the procedure (A and B), after the factor 0.95.
struct rotary_feed_limits {
  double alpha;
  double beta;
};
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

// The CYC_NEXT_CONNECT rule between two drill cycles at p1 (axis v1, angles a1, b1) and p2 (a2,
// b2): whether a connection is needed; rotated tells whether A or B turn.
bool cycles_need_connection(const double p1[3], const double v1[3], double a1, double b1, const double p2[3],
                            double a2, double b2, bool* rotated);

// The drill-cycle rule of a cycle at position (axis) and the next cycle record at next_position
// (output coordinates): CYC_NEXT becomes CYC_ROTATED or CYC_SAME, CYC_NEXT_CONNECT 1 when the
// next cycle needs a connection. The angles are the current ones, or a 5-axis segment's.
void decide_next_cycle(const double position[3], const double axis[3], record_ref next, const double next_position[3]);
// When CYC_NEXT_CONNECT is set after a cycle: CON_TO_CYCLE 1 and the connection (CON_CYCLE) to
// the next cycle's point (output coordinates). 1, or 0 to stop the run.
int32_t connect_to_next_cycle(post_context* context, record_ref next, const double point[3], const double axis[3]);

// MOVE MACHINE: the machine to (x, y, z, alpha, beta).
int32_t move_machine(double x, double y, double z, double alpha, double beta);

// Run start: the machine operations of the 5-axis layer (five-axis values with the rotary steps,
// output frame, MOVE MACHINE, working plane, virtual angles, the connection-move test) and the
// engine's safe-move and output-frame hooks installed; planner, connections and frames reset.
void reset_five_axis_run();
