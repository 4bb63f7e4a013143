#pragma once
// Connections of the motion walk: where the connection to a segment goes (the first feed motion
// or the rapids before it, the drill cycle's initial height) and its run, the connection that
// repeats while the post asks for axis resets, and the rule between two drill cycles at other
// angles. Points are in the reference frame unless said; angles are internal angles.

#include <cstdint>

#include "post/engine/run/motion_segments.h"

struct post_context;

struct connection_plan {
  double target[3];
  double axis[3];
  int32_t entry = 0;       // the entry connected to
  int32_t first_record = 0;  // where execution starts (index into the segment's records)
};

// The connection to a gathered segment, the approach rapids given the first feed motion's
// angles. first_feed_in_first: the index of the first feed entry of the procedure's first
// segment. 1, or 0 after run-time error 1106.
int32_t plan_connection(segment& s, int32_t first_feed_in_first, connection_plan& plan);
// Runs the planned connection: 1, with `again` when the post asked for a reconfiguration or an
// axis reset (the segment is then gathered and planned again); 0 to stop the run.
int32_t connect_segment(post_context* context, const segment& s, const connection_plan& plan, bool& again);
// A connection inside a segment, run again after every axis reset its BEGINNING OF CONNECT asks
// for; a reconfiguration asked for as well is left to the caller.
int32_t connect_with_resets(post_context* context, const double target[3], int32_t con_context,
                            const double axis[3], double alpha, double beta);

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
