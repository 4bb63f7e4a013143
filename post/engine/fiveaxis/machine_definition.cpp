#include "post/engine/fiveaxis/machine_definition.h"

#include <algorithm>
#include <cmath>

#include "post/engine/fiveaxis/five_axis_session.h"
#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_operations.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

// The M5_ variables of one axis.
struct axis_variables {
  int32_t direction[3];
  int32_t zero_direction[3];
  int32_t centre[3];
  int32_t lock, resettable, cyclic, reversed, zero;
  int32_t minimum, maximum, reset_from, reset_to;
  int32_t step, preference;
};

const axis_variables a_variables = {
    {SV_M5_A_I, SV_M5_A_J, SV_M5_A_K},
    {SV_M5_A_00I, SV_M5_A_00J, SV_M5_A_00K},
    {SV_M5_A_VECX, SV_M5_A_VECY, SV_M5_A_VECZ},
    SV_M5_A_LOCK, SV_M5_A_RESETABLE, SV_M5_A_CYCLIC, SV_M5_A_REVERSED, SV_M5_A_ZERO,
    SV_M5_A_MIN_ANG, SV_M5_A_MAX_ANG, SV_M5_A_RESET_FROM, SV_M5_A_RESET_TO,
    SV_M5_A_STEP, SV_M5_A_PREF,
};

const axis_variables b_variables = {
    {SV_M5_B_I, SV_M5_B_J, SV_M5_B_K},
    {SV_M5_B_00I, SV_M5_B_00J, SV_M5_B_00K},
    {SV_M5_B_VECX, SV_M5_B_VECY, SV_M5_B_VECZ},
    SV_M5_B_LOCK, SV_M5_B_RESETABLE, SV_M5_B_CYCLIC, SV_M5_B_REVERSED, SV_M5_B_ZERO,
    SV_M5_B_MIN_ANG, SV_M5_B_MAX_ANG, SV_M5_B_RESET_FROM, SV_M5_B_RESET_TO,
    SV_M5_B_STEP, SV_M5_B_PREF,
};

const axis_variables& variables_of(bool is_a) { return is_a ? a_variables : b_variables; }

constexpr double h = 0.7071067811865476;

// Direction and zero direction (axis alone) of codes 0 to 18.
const double standard_axes[19][2][3] = {
    {{0, 0, 1}, {1, 0, 0}},   {{1, 0, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, 0, 1}},  {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}},   {{0, 0, -1}, {1, 0, 0}},  {{h, h, 0}, {0, 0, 1}},
    {{h, -h, 0}, {0, 0, 1}},  {{-h, h, 0}, {0, 0, 1}},  {{-h, -h, 0}, {0, 0, 1}}, {{h, 0, h}, {0, 1, 0}},
    {{h, 0, -h}, {0, 1, 0}},  {{-h, 0, h}, {0, 1, 0}},  {{-h, 0, -h}, {0, 1, 0}}, {{0, h, h}, {1, 0, 0}},
    {{0, h, -h}, {1, 0, 0}},  {{0, -h, h}, {1, 0, 0}},  {{0, -h, -h}, {1, 0, 0}},
};

bool on(int32_t number) { return get_number(number, 0) != 0; }

void read_triple(const int32_t numbers[3], double out[3]) {
  for (int32_t i = 0; i < 3; ++i) out[i] = get_number(numbers[i], 0);
}

// The centre variables of an axis through the reversal flags.
void read_centre(bool is_a, double out[3]) {
  const int32_t* c = variables_of(is_a).centre;
  read_position(c[0], c[1], c[2], out);
}

void azimuth_and_z(const double inverse_world[9], const double reference[3], double in_frame[3], double& azimuth,
                   double& z) {
  mat_mul_vec(in_frame, reference, inverse_world);
  azimuth = radians_to_degrees(std::atan2(in_frame[1], in_frame[0]));
  z = in_frame[2];
}

int32_t check_limits_operation(int32_t) { return check_travel_limits(); }

int32_t rotary_steps_operation(int32_t) {
  apply_rotary_steps(engine().current_post);
  return 1;
}

}  // namespace

machine_definition& machine() { return current_five_axis_session().machine; }
machine_operations& machine_ops() { return current_five_axis_session().operations; }

bool axis_direction(int32_t code, double out[3]) {
  if (code < 0 || code > max_axis_code) return false;
  if (code <= 18) {
    vec_copy(out, standard_axes[code][0]);
    return true;
  }
  read_triple(variables_of(code == AXIS_MANUAL_A).direction, out);
  vec_normalize(out);
  return true;
}

bool axis_zero_direction(int32_t code, const double* parent, const double own[3], double out[3]) {
  if (code < 0 || code > max_axis_code) return false;
  double x[3];
  if (code <= 18) {
    if (!parent) {
      vec_copy(out, standard_axes[code][1]);
      return true;
    }
    vec_cross(x, own, parent);
    vec_normalize(x);
    vec_cross(out, x, own);
    return true;
  }
  double zero[3];
  read_triple(variables_of(code == AXIS_MANUAL_A).zero_direction, zero);
  vec_cross(x, own, zero);
  vec_cross(x, x, own);
  if (code == AXIS_MANUAL_B && parent) {
    // Keep X along the parent's direction projected perpendicular to U.
    double q[3];
    vec_cross(q, own, parent);
    vec_normalize(q);
    double along = vec_dot(x, q);
    for (int32_t i = 0; i < 3; ++i) x[i] -= along * q[i];
  }
  vec_normalize(x);
  vec_copy(out, x);
  return true;
}

int32_t init_rotary_axis(int32_t code, const double zero_direction[3], bool is_a, rotary_axis& axis,
                         const rotary_axis* parent, const double direction[3]) {
  const axis_variables& names = variables_of(is_a);
  axis.code = code;
  vec_copy(axis.direction, direction);
  vec_copy(axis.zero_direction, zero_direction);
  vec_cross(axis.y_direction, axis.direction, axis.zero_direction);
  double matrix[9];
  mat_set_column(axis.zero_direction, matrix, 1);
  mat_set_column(axis.y_direction, matrix, 2);
  mat_set_column(axis.direction, matrix, 3);
  mat_adjugate(axis.inverse_world_frame, matrix);
  if (parent) {
    mat_mul(matrix, parent->inverse_world_frame, matrix);
    mat_column(axis.direction_in_parent, matrix, 3);
  }
  mat_copy(axis.frame, matrix);

  read_centre(is_a, axis.centre);
  axis.locked = code == AXIS_NONE || on(names.lock);
  axis.resettable = get_int(names.resettable);
  axis.cyclic = get_int(names.cyclic);
  if (axis.cyclic && axis.resettable) {
    report_error(MSG_CYCLIC_AND_RESETTABLE);
    return 0;
  }
  axis.minimum = internal_angle(is_a, get_number(names.minimum, 0));
  axis.maximum = internal_angle(is_a, get_number(names.maximum, 0));
  axis.reset_from = internal_angle(is_a, get_number(names.reset_from, 0));
  axis.reset_to = internal_angle(is_a, get_number(names.reset_to, 0));
  axis.preference = get_int(names.preference);
  if (on(names.reversed)) {
    std::swap(axis.minimum, axis.maximum);
    std::swap(axis.reset_from, axis.reset_to);
  }
  if (axis.cyclic) {
    double span = axis.maximum - axis.minimum;
    double turns = std::trunc(span / 360 + 0.5);
    if (!approx_equal(span, 360 * turns)) {
      report_error(MSG_CYCLIC_NOT_WHOLE_TURNS);
      return 0;
    }
  }
  axis.step = std::max(0.0, get_number(names.step, 0));
  return 1;
}

int32_t define_machine(int32_t style, int32_t code_a, int32_t code_b) {
  // AX5_MANUAL_B projects against a parent, which axis A does not have.
  if (code_a < 0 || code_a > max_axis_code || code_a == AXIS_MANUAL_B || code_b < 0 || code_b > max_axis_code) {
    report_error(MSG_DEFINE_MACHINE_AXIS_CODE);
    return 0;
  }
  machine_definition& m = machine();
  double ua[3], xa[3], ub[3], xb[3];
  axis_direction(code_a, ua);
  axis_zero_direction(code_a, nullptr, ua, xa);
  if (code_b != 0)
    axis_direction(code_b, ub);
  else
    vec_copy(ub, xa);
  axis_zero_direction(code_b, ua, ub, xb);
  m.style = style;

  int32_t ok = init_rotary_axis(code_a, xa, true, m.axis_a, nullptr, ua) &&
               init_rotary_axis(code_b, xb, false, m.axis_b, &m.axis_a, ub);
  engine().machine_axis_active[0] = m.axis_a.code != 0;
  engine().machine_axis_active[1] = m.axis_b.code != 0;
  if (!ok) return 0;

  m.tool_direction[0] = get_number(SV_M5_TOOL_I, 0);
  m.tool_direction[1] = get_number(SV_M5_TOOL_J, 0);
  m.tool_direction[2] = get_number(SV_M5_TOOL_K, 0);
  if (style == STYLE_TABLE_TABLE)
    vec_copy(m.reference_1, m.tool_direction);
  else
    vec_copy(m.reference_2, m.tool_direction);
  if (on(SV_M5_USE_MACH)) place_machine_zero(true);
  derive_machine_values();
  set_tool_length(get_number(SV_TOOL_TOTAL_LENGTH, 0));
  return 1;
}

void place_machine_zero(bool remember) {
  machine_definition& m = machine();
  read_position(SV_X_MACH, SV_Y_MACH, SV_Z_MACH, m.machine_zero);
  double box[3];
  read_position(SV_X_MACH_MIN, SV_Y_MACH_MIN, SV_Z_MACH_MIN, box);
  vec_add(m.travel_minimum, box, m.machine_zero);
  read_position(SV_X_MACH_MAX, SV_Y_MACH_MAX, SV_Z_MACH_MAX, box);
  vec_add(m.travel_maximum, box, m.machine_zero);
  if (remember) vec_copy(m.machine_zero_at_definition, m.machine_zero);
  double centre[3];
  if (m.style == STYLE_TABLE_TABLE) {
    read_centre(false, centre);
    vec_sub(m.axis_b.centre, centre, m.machine_zero);
  } else if (m.style == STYLE_TABLE_HEAD) {
    read_centre(true, centre);
    vec_sub(m.axis_a.centre, centre, m.machine_zero);
  }
}

void derive_machine_values() {
  machine_definition& m = machine();
  rotary_axis& a = m.axis_a;
  rotary_axis& b = m.axis_b;
  mat_mul_vec(a.centre_in_frame, a.centre, a.inverse_world_frame);
  mat_mul_vec(b.centre_in_frame, b.centre, b.inverse_world_frame);
  if (m.style == STYLE_TABLE_TABLE) {
    azimuth_and_z(a.inverse_world_frame, m.reference_1, m.reference_1_in_a, m.azimuth_1, m.z_1);
  } else if (m.style == STYLE_HEAD_HEAD || m.style == STYLE_TABLE_HEAD) {
    azimuth_and_z(b.inverse_world_frame, m.reference_2, m.reference_2_in_b, m.azimuth_2, m.z_2);
  }
  double bz = b.direction_in_parent[2];
  m.b_tilt_factor = std::sqrt(std::max(0.0, 1 - bz * bz));

  // CA + CB carried through the axis frames: F_A (F_B cB' + cA').
  double both[3];
  mat_mul_vec(both, b.centre_in_frame, b.frame);
  vec_add(both, both, a.centre_in_frame);
  mat_mul_vec(both, both, a.frame);
  switch (m.style) {
    case STYLE_TABLE_TABLE: {
      vec_copy(m.table_zero_offset, both);
      vec_zero(m.head_zero_offset);
      double table[9];
      mat_mul(table, a.frame, b.frame);
      mat_adjugate(m.zero_angle_inverse, table);
      break;
    }
    case STYLE_HEAD_HEAD:
      vec_zero(m.table_zero_offset);
      vec_copy(m.head_zero_offset, both);
      mat_identity(m.zero_angle_inverse);
      break;
    case STYLE_TABLE_HEAD:
      vec_copy(m.table_zero_offset, a.centre);
      vec_copy(m.head_zero_offset, b.centre);
      mat_adjugate(m.zero_angle_inverse, a.frame);
      break;
    default: break;
  }
  if (a.code == AXIS_NONE) set_set_flag(SV_A_CURPOS, 0, false);
  if (b.code == AXIS_NONE) set_set_flag(SV_B_CURPOS, 0, false);
}

void set_tool_length(double length) {
  machine_definition& m = machine();
  double old_vector[3];
  vec_copy(old_vector, m.machine_tool_vector);
  for (int32_t i = 0; i < 3; ++i) m.tool_length_vector[i] = m.tool_direction[i] * length;
  tool_vector_at(internal_angle(true, get_number(SV_A_CURPOS, 0)), internal_angle(false, get_number(SV_B_CURPOS, 0)));
  if (m.style == STYLE_HEAD_HEAD || m.style == STYLE_TABLE_HEAD) {
    // The head pivot is measured from the tool tip.
    double centre[3];
    read_centre(false, centre);
    vec_sub(m.axis_b.centre, centre, m.tool_length_vector);
    derive_machine_values();
  }
  // The machine point stays where it was.
  const int32_t position[3] = {SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS};
  bool flags[3];
  for (int32_t i = 0; i < 3; ++i) flags[i] = is_set(position[i], 0);
  double point[3];
  read_position(position[0], position[1], position[2], point);
  for (int32_t i = 0; i < 3; ++i) point[i] += old_vector[i] - m.machine_tool_vector[i];
  write_position(position[0], position[1], position[2], point);
  for (int32_t i = 0; i < 3; ++i) set_set_flag(position[i], 0, flags[i]);
}

void refresh_machine_zero(bool remember) {
  if (!on(SV_M5_USE_MACH)) return;
  place_machine_zero(remember);
  derive_machine_values();
  if (machine_operations& ops = machine_ops(); ops.machine_zero_changed) ops.machine_zero_changed();
}

void reset_machine() {
  install_machine_operations();
  machine_definition& m = machine();
  double eights = coordinate_eights(engine().current_post);
  for (int32_t i = 0; i < 3; ++i) {
    m.travel_minimum[i] = -eights;
    m.travel_maximum[i] = eights;
  }
  reset_run_frames();
  define_machine(STYLE_TABLE_HEAD, AXIS_NONE, AXIS_NONE);
  mat_identity(m.tool_orientation);
}

void install_machine_operations() {
  machine_operations& ops = machine_ops();
  ops.define_machine = define_machine;
  ops.check_machine_limits = check_limits_operation;
  ops.five_axis_values = rotary_steps_operation;
}

double internal_angle(bool is_a, double value) {
  const axis_variables& names = variables_of(is_a);
  double angle = value + get_number(names.zero, 0);
  return on(names.reversed) ? -angle : angle;
}

double variable_angle(bool is_a, double internal) {
  const axis_variables& names = variables_of(is_a);
  return (on(names.reversed) ? -internal : internal) - get_number(names.zero, 0);
}

void read_position(int32_t x, int32_t y, int32_t z, double out[3]) {
  const int32_t numbers[3] = {x, y, z};
  const int32_t flags[3] = {SV_REVERSE_X_AXIS, SV_REVERSE_Y_AXIS, SV_REVERSE_Z_AXIS};
  for (int32_t i = 0; i < 3; ++i) {
    double value = get_number(numbers[i], 0);
    out[i] = on(flags[i]) ? -value : value;
  }
}

void write_position(int32_t x, int32_t y, int32_t z, const double value[3]) {
  const int32_t numbers[3] = {x, y, z};
  const int32_t flags[3] = {SV_REVERSE_X_AXIS, SV_REVERSE_Y_AXIS, SV_REVERSE_Z_AXIS};
  double copy[3] = {value[0], value[1], value[2]};
  for (int32_t i = 0; i < 3; ++i) set_number(numbers[i], 0, on(flags[i]) ? -copy[i] : copy[i]);
}
