#pragma once
// The machine output frame of a run: a reference point p is written as U^-1 (T p + t - h) with
// the table frame (T, t) and head offset h of the run at the current angles (identity with
// M5_RTCP_M128) and U the output UCS of SET_OUTPUT_UCS. The block executor's output frame is kept
// equal to it. Points of the run are in the reference frame; angles are internal angles.

#include <cstdint>

// The machine's angles now: A_LASTPOS and B_LASTPOS as internal angles.
double current_alpha();
double current_beta();

void sync_output_frame();
// SET_OUTPUT_UCS: the output UCS (rotation by rows, then the origin) installed.
void install_output_ucs(const double frame[12]);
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

// MOVE MACHINE: the machine to (x, y, z, alpha, beta).
int32_t move_machine(double x, double y, double z, double alpha, double beta);
