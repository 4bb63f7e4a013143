#pragma once
// The record of the 4- or 5-axis machine (one per session): the kinematic style, the two rotary axes
// with their frames, limits and steps, the tool direction, the machine zero and travel box, and
// the values the angle solver and the kinematics derive from them. DEFINE_MACHINE fills it from
// the M5_ system variables; every later 5-axis operation reads it. It is all zero when the
// session starts and redefined as a machine without rotary axes at every run start.
//
// Angles are degrees. An internal angle is s * (value + M5_x_ZERO), s = -1 when M5_x_REVERSED is
// set; positions are read and written through REVERSE_X_AXIS, REVERSE_Y_AXIS, REVERSE_Z_AXIS.

#include <cstdint>

// Kinematic styles, the first argument of DEFINE_MACHINE.
enum machine_style : int32_t {
  STYLE_TABLE_TABLE = 0,  // A and B both turn the part; B is carried by A
  STYLE_HEAD_HEAD = 1,    // A and B both turn the tool; B is carried by A
  STYLE_TABLE_HEAD = 2,   // A turns the part, B turns the tool
};

// Axis codes 0 to 20 (AX5_NONE ... AX5_MANUAL_B); 0 means the axis does not exist.
enum machine_axis_code : int32_t {
  AXIS_NONE = 0,
  AXIS_PX = 1,
  AXIS_MX = 2,
  AXIS_PY = 3,
  AXIS_MY = 4,
  AXIS_PZ = 5,
  AXIS_MZ = 6,
  AXIS_MANUAL_A = 19,
  AXIS_MANUAL_B = 20,
};
constexpr int32_t max_axis_code = 20;

// Messages of the machine layer.
constexpr int32_t MSG_CYCLIC_NOT_WHOLE_TURNS = 1100;
constexpr int32_t MSG_RESET_OUTSIDE_RANGE = 1101;
constexpr int32_t MSG_RESET_NOT_SAME_ANGLE = 1102;
constexpr int32_t MSG_DEFINE_MACHINE_AXIS_CODE = 1142;
constexpr int32_t MSG_CYCLIC_AND_RESETTABLE = 1194;
constexpr int32_t MSG_INACCURATE_ORIENTATION = 1196;
constexpr int32_t MSG_OUTSIDE_TRAVEL = 1202;

// M5_x_PREF
enum axis_preference : int32_t { PREFERENCE_NONE = 0, PREFERENCE_POSITIVE = 1, PREFERENCE_NEGATIVE = 2 };

struct rotary_axis {
  int32_t code;
  int32_t resettable;
  int32_t cyclic;
  double zero_direction[3];       // X: where the axis is at angle 0, perpendicular to U
  double y_direction[3];          // U x X
  double direction[3];            // U: positive angles turn right-handed about it
  double frame[9];                // columns X, Y, U; for B relative to A
  double inverse_world_frame[9];  // inverse of the world matrix (columns X, Y, U)
  double direction_in_parent[3];  // B only: B's direction in A's frame
  double centre[3];               // a point on the axis, relative to the machine zero
  double centre_in_frame[3];      // inverse world frame times the centre
  double minimum, maximum;        // internal travel limits
  double reset_from, reset_to;    // where a RESET AXIS block may leave the axis
  double step;                    // indexing step; 0 = continuous
  int32_t preference;
  // M5_x_LOCK as read at the definition; an axis that does not exist counts as locked. Kept for
  // the post's own use: no motion, solution or connection of the engine acts on it.
  bool locked;
};

struct machine_definition {
  int32_t style;
  rotary_axis axis_a;
  rotary_axis axis_b;
  double tool_direction[3];  // t0: the tool axis with both rotary axes at 0, as read
  double b_tilt_factor;      // sqrt(1 - b*b), b the z of B's direction in A's frame
  double table_zero_offset[3];
  double head_zero_offset[3];
  double zero_angle_inverse[9];
  // The directions the axes carry and their azimuth (degrees) and z in the axis's own frame.
  double reference_1[3];
  double reference_1_in_a[3];
  double azimuth_1, z_1;
  double reference_2[3];
  double reference_2_in_b[3];
  double azimuth_2, z_2;
  double machine_zero[3];
  double machine_zero_at_definition[3];  // read by the machine-simulation export
  double travel_minimum[3];
  double travel_maximum[3];
  double tool_length_vector[3];   // L = t0 * TOOL_TOTAL_LENGTH; the simulation's tool compensation
  double machine_tool_vector[3];  // L turned by the head axes at the current angles
  double tool_orientation[9];     // third column: the current tool direction
};

machine_definition& machine();

// The unit direction of an axis code; false for codes outside 0 to 20 (out untouched). Codes 19
// and 20 read and normalize M5_A_I... and M5_B_I....
bool axis_direction(int32_t code, double out[3]);
// The zero direction of an axis with direction own, projected against the parent's direction when
// there is one; false for codes outside 0 to 20.
bool axis_zero_direction(int32_t code, const double* parent, const double own[3], double out[3]);
// Fills one axis record (is_a: the M5_A_ variables, else M5_B_); 1, or 0 after message 1194 (both
// cyclic and resettable) or 1100 (a cyclic range that is not whole turns).
int32_t init_rotary_axis(int32_t code, const double zero_direction[3], bool is_a, rotary_axis& axis,
                         const rotary_axis* parent, const double direction[3]);

// DEFINE_MACHINE (style 0 to 2, axis codes 0 to 20): 1, or 0 when an axis record failed (its
// message reported). AX5_MANUAL_B cannot be axis A: message 1142 and 0.
int32_t define_machine(int32_t style, int32_t code_a, int32_t code_b);
// Reads the machine zero and travel box (X_MACH..., X_MACH_MIN..., X_MACH_MAX...) and the centres
// of the table axes; remember keeps the zero as the one at definition.
void place_machine_zero(bool remember);
void derive_machine_values();
// At a tool change: L and the machine tool vector for the new length; the current position moves
// so that the machine point stays where it was (its set flags kept).
void set_tool_length(double length);
// When M5_USE_MACH is set, the machine zero is read again and the derived values follow.
void refresh_machine_zero(bool remember);
// At every run start: a TABLE_HEAD machine without rotary axes, the identity tool orientation,
// the travel box at -E ... +E (E: as many 8s as COORDINATES has integer digits) and the run's
// machine frames (kinematics.h) at identity.
void reset_machine();

// Puts define_machine, the travel-limit check and the rotary steps into the block executor's
// machine operations (machine_operations.h). reset_machine calls it, so every run has them.
void install_machine_operations();

// Internal angle <-> machine-angle variable value of axis A (is_a) or B.
double internal_angle(bool is_a, double value);
double variable_angle(bool is_a, double internal);

// Position triples through the axis reversal flags (x, y, z: the variable numbers).
void read_position(int32_t x, int32_t y, int32_t z, double out[3]);
void write_position(int32_t x, int32_t y, int32_t z, const double value[3]);
