#pragma once
// Forward transforms of the machine record (machine_definition.h): how the table axes move the
// part and the head axes the tool tip at given rotary angles, the tool direction and tool length
// vector in machine orientation, the travel-box check, rotary indexing steps with the correction
// of the position they cause, and the tool orientation frame later statements read.
//
// A part point P lies on the machine at T P + p - h (T P - h with M5_RTCP_TAB, T P + p with
// M5_RTCP_HEAD), T and p the table rotation and offset, h the head offset. Angles are internal.

#include <cstdint>

struct post_context;

// The frames of a run that follow the rotary angles. The run owns their meaning: the input
// transform takes X_CURPOS... into machine calculations and the output transform takes the
// result back (they switch with M5_RTCP_M128); the table frame is the machine frame at the
// current angles and the head offset its h. reset_machine sets all of them to identity / zero;
// apply_rotary_steps and set_machine_frames_at replace the table frame and head offset.
struct machine_run_frames {
  double input_transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double output_transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double table_frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double table_frame_inverse[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double head_offset[3] = {0, 0, 0};
};

// The current session's frames.
machine_run_frames& run_frames();
void reset_run_frames();

// The rotation about A's (is_a) or B's direction at angles 0 by theta: F Rz(theta) F^-1 with F
// the axis's world frame; the identity for an axis that does not exist.
void axis_turn(bool is_a, double theta, double out[9]);

// The machine frame (T, p) at (alpha, beta), its translation 0 when M5_RTCP_TAB is set; the raw
// table offset p and the head offset h when asked for.
void machine_frame_at(double alpha, double beta, double frame[12], double* raw_table_offset, double* head_offset);
// The tool direction at (alpha, beta); m (normally the inverse table rotation) turns it into part
// coordinates where the table carries the part.
void tool_direction_at(double alpha, double beta, const double m[9], double out[3]);
// Sets the record's machine tool vector to V(alpha, beta).
void tool_vector_at(double alpha, double beta);
// How far the machine point of part position P at (alpha, beta) lies outside the travel box,
// summed over x, y, z; 0 inside.
double travel_excess(const double position[3], double alpha, double beta);
// The current machine point inside the travel box: 1; else message 1202 and 0.
int32_t check_travel_limits();

// The angle rounded to the axis step, half away from zero, kept within the limits (wrapped on a
// cyclic axis).
double round_to_step(double angle, bool is_a);
// Before each block of a 4- or 5-axis run: A_CURPOS and B_CURPOS rounded to their steps; when
// that changes them, the orientation warning 1196 (once until a block without change), and the
// position and direction corrected for the stepped angles.
void apply_rotary_steps(post_context* context);

// The table frame, its inverse and the head offset of the run set for (alpha, beta).
void set_machine_frames_at(double alpha, double beta);

// The rotation of a standard axis code 0 to 6 (Rx, Rx(-), Ry, Ry(-), Rz, Rz(-)); identity else.
void axis_rotation(int32_t code, double angle, double out[9]);
// The tool orientation frame for direction d at (alpha, beta), from the axis codes when both are
// standard and the result carries d, else built around d (keep: keep the previous Y when it can).
void set_tool_orientation(const double d[3], double alpha, double beta, const double frame_rotation[9], bool keep);
