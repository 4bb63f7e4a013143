#include "post/engine/fiveaxis/kinematics.h"

#include <algorithm>
#include <cmath>

#include "post/engine/fiveaxis/five_axis_session.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

bool on(int32_t number) { return get_number(number, 0) != 0; }

// R (R' c_b + c_a) - zero: the offset two chained axes give a point at angles other than 0.
void chained_offset(const double ra[9], const double rb[9], const double zero[3], double out[3]) {
  const machine_definition& m = machine();
  double point[3];
  mat_mul_vec(point, m.axis_b.centre, rb);
  vec_add(point, point, m.axis_a.centre);
  mat_mul_vec(point, point, ra);
  vec_sub(out, point, zero);
}

// R c - zero for one axis.
void single_offset(const double r[9], const double centre[3], const double zero[3], double out[3]) {
  mat_mul_vec(out, centre, r);
  vec_sub(out, out, zero);
}

}  // namespace

machine_run_frames& run_frames() { return current_five_axis_session().frames; }

void reset_run_frames() { run_frames() = machine_run_frames{}; }

void axis_turn(bool is_a, double theta, double out[9]) {
  const rotary_axis& axis = is_a ? machine().axis_a : machine().axis_b;
  if (axis.code == AXIS_NONE) {
    mat_identity(out);
    return;
  }
  double world[9], turn[9];
  mat_set_column(axis.zero_direction, world, 1);
  mat_set_column(axis.y_direction, world, 2);
  mat_set_column(axis.direction, world, 3);
  mat_rot_z(theta, turn);
  mat_mul(turn, world, turn);
  mat_mul(out, turn, axis.inverse_world_frame);
}

void machine_frame_at(double alpha, double beta, double frame[12], double* raw_table_offset, double* head_offset) {
  const machine_definition& m = machine();
  double ra[9], rb[9], table[9], p[3] = {0, 0, 0}, h[3] = {0, 0, 0};
  axis_turn(true, alpha, ra);
  axis_turn(false, beta, rb);
  switch (m.style) {
    case STYLE_TABLE_TABLE:
      mat_mul(table, ra, rb);
      chained_offset(ra, rb, m.table_zero_offset, p);
      break;
    case STYLE_HEAD_HEAD:
      mat_identity(table);
      chained_offset(ra, rb, m.head_zero_offset, h);
      break;
    case STYLE_TABLE_HEAD:
      mat_copy(table, ra);
      single_offset(ra, m.axis_a.centre, m.table_zero_offset, p);
      single_offset(rb, m.axis_b.centre, m.head_zero_offset, h);
      break;
    default: mat_identity(table); break;
  }
  mat_copy(frame, table);
  if (on(SV_M5_RTCP_TAB))
    vec_zero(frame + 9);
  else
    vec_copy(frame + 9, p);
  if (raw_table_offset) vec_copy(raw_table_offset, p);
  if (head_offset) vec_copy(head_offset, h);
}

void tool_direction_at(double alpha, double beta, const double m[9], double out[3]) {
  const machine_definition& record = machine();
  double ra[9], rb[9];
  axis_turn(true, alpha, ra);
  axis_turn(false, beta, rb);
  double d[3];
  switch (record.style) {
    case STYLE_TABLE_TABLE: mat_mul_vec(d, record.tool_direction, m); break;
    case STYLE_HEAD_HEAD:
      mat_mul_vec(d, record.tool_direction, rb);
      mat_mul_vec(d, d, ra);
      break;
    case STYLE_TABLE_HEAD:
      mat_mul_vec(d, record.tool_direction, rb);
      mat_mul_vec(d, d, m);
      break;
    default: vec_copy(d, record.tool_direction); break;
  }
  vec_copy(out, d);
}

void tool_vector_at(double alpha, double beta) {
  machine_definition& m = machine();
  double ra[9], rb[9], v[3];
  vec_copy(v, m.tool_length_vector);
  if (m.style == STYLE_HEAD_HEAD || m.style == STYLE_TABLE_HEAD) {
    axis_turn(false, beta, rb);
    mat_mul_vec(v, v, rb);
  }
  if (m.style == STYLE_HEAD_HEAD) {
    axis_turn(true, alpha, ra);
    mat_mul_vec(v, v, ra);
  }
  vec_copy(m.machine_tool_vector, v);
}

double travel_excess(const double position[3], double alpha, double beta) {
  const machine_definition& m = machine();
  double frame[12], h[3], q[3];
  machine_frame_at(alpha, beta, frame, nullptr, h);
  frame_apply(q, position, frame);
  if (get_int(SV_M5_RTCP_HEAD) != 1) vec_sub(q, q, h);
  tool_vector_at(alpha, beta);
  vec_add(q, q, m.machine_tool_vector);
  double excess = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (q[i] < m.travel_minimum[i]) excess += m.travel_minimum[i] - q[i];
    if (q[i] > m.travel_maximum[i]) excess += q[i] - m.travel_maximum[i];
  }
  return excess;
}

int32_t check_travel_limits() {
  const machine_definition& m = machine();
  double q[3];
  read_position(SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, q);
  frame_apply(q, q, run_frames().input_transform);
  tool_vector_at(internal_angle(true, get_number(SV_A_CURPOS, 0)), internal_angle(false, get_number(SV_B_CURPOS, 0)));
  vec_add(q, q, m.machine_tool_vector);
  for (int32_t i = 0; i < 3; ++i) {
    if (q[i] < m.travel_minimum[i] || q[i] > m.travel_maximum[i]) {
      report_error(MSG_OUTSIDE_TRAVEL);
      return 0;
    }
  }
  return 1;
}

double round_to_step(double angle, bool is_a) {
  const rotary_axis& axis = is_a ? machine().axis_a : machine().axis_b;
  double s = axis.step;
  if (s == 0) return angle;
  double r = angle >= 0 ? s * std::trunc((angle + s / 2) / s) : s * std::trunc((angle - s / 2) / s);
  if (r > axis.maximum)
    r -= s;
  else if (r < axis.minimum)
    r += s;
  if (axis.cyclic) {
    if (r > axis.maximum)
      r = axis.minimum + (r - axis.maximum);
    else if (r < axis.minimum)
      r = axis.maximum - (axis.minimum - r);
  }
  return r;
}

void apply_rotary_steps(post_context* context) {
  machine_definition& m = machine();
  if (m.axis_a.step == 0 && m.axis_b.step == 0) return;
  double alpha = internal_angle(true, get_number(SV_A_CURPOS, 0));
  double beta = internal_angle(false, get_number(SV_B_CURPOS, 0));
  double stepped_alpha = alpha, stepped_beta = beta;
  bool changed = false;
  if (m.axis_a.step != 0) {
    double rounded = round_to_variable_format(context, alpha, SV_A_CURPOS);
    double stepped = round_to_variable_format(context, round_to_step(rounded, true), SV_A_CURPOS);
    if (stepped != rounded) {
      set_from_machine_a(SV_A_CURPOS, stepped);
      stepped_alpha = stepped;
      changed = true;
    }
  }
  if (m.axis_b.step != 0) {
    double rounded = round_to_variable_format(context, beta, SV_B_CURPOS);
    double stepped = round_to_variable_format(context, round_to_step(rounded, false), SV_B_CURPOS);
    if (stepped != rounded) {
      set_from_machine_b(SV_B_CURPOS, stepped);
      stepped_beta = stepped;
      changed = true;
    }
  }
  if (!changed) {
    set_number(SV_INACCURATE_ORIENT, 0, 0);
    set_number(SV_INACCURATE_ERROR, 0, 0);
    return;
  }

  double frame[12], inverse[12], head[3];
  machine_frame_at(stepped_alpha, stepped_beta, frame, nullptr, head);
  frame_inverse(inverse, frame);
  double before[3], after[3];
  tool_direction_at(alpha, beta, run_frames().table_frame_inverse, before);
  tool_direction_at(stepped_alpha, stepped_beta, inverse, after);
  double error = radians_to_degrees(std::acos(std::clamp(vec_dot(before, after), -1.0, 1.0)));
  if (get_number(SV_INACCURATE_ORIENT, 0) == 0)
    runtime_warning(format_message(message_text(MSG_INACCURATE_ORIENTATION), "f", error).c_str());
  set_number(SV_INACCURATE_ORIENT, 0, 1);
  set_number(SV_INACCURATE_ERROR, 0, error);

  if (!on(SV_M5_RTCP_M128)) {
    bool head_compensated = on(SV_M5_RTCP_HEAD);
    double q[3];
    read_position(SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, q);
    frame_apply(q, q, run_frames().input_transform);
    if (!head_compensated) vec_add(q, q, run_frames().head_offset);
    frame_apply(q, q, run_frames().table_frame_inverse);
    frame_apply(q, q, frame);
    if (!head_compensated) vec_sub(q, q, head);
    frame_apply(q, q, run_frames().output_transform);
    write_position(SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, q);
  }
  double direction[3];
  mat_mul_vec(direction, after, frame);
  mat_mul_vec(direction, direction, run_frames().output_transform);
  set_number(SV_I_CURPOS, 0, direction[0]);
  set_number(SV_J_CURPOS, 0, direction[1]);
  set_number(SV_K_CURPOS, 0, direction[2]);

  frame_copy(run_frames().table_frame, frame);
  frame_copy(run_frames().table_frame_inverse, inverse);
  vec_copy(run_frames().head_offset, head);
}

void set_machine_frames_at(double alpha, double beta) {
  machine_frame_at(alpha, beta, run_frames().table_frame, nullptr, run_frames().head_offset);
  frame_inverse(run_frames().table_frame_inverse, run_frames().table_frame);
}

void axis_rotation(int32_t code, double angle, double out[9]) {
  switch (code) {
    case AXIS_PX: mat_rot_x(angle, out); break;
    case AXIS_MX: mat_rot_x(-angle, out); break;
    case AXIS_PY: mat_rot_y(angle, out); break;
    case AXIS_MY: mat_rot_y(-angle, out); break;
    case AXIS_PZ: mat_rot_z(angle, out); break;
    case AXIS_MZ: mat_rot_z(-angle, out); break;
    default: mat_identity(out); break;
  }
}

void set_tool_orientation(const double d[3], double alpha, double beta, const double frame_rotation[9], bool keep) {
  machine_definition& m = machine();
  int32_t code_a = m.axis_a.code, code_b = m.axis_b.code;
  double r[9];
  if (code_a >= 0 && code_a <= AXIS_MZ && code_b >= 0 && code_b <= AXIS_MZ) {
    double a = m.style == STYLE_TABLE_TABLE || m.style == STYLE_TABLE_HEAD ? -alpha : alpha;
    double b = m.style == STYLE_TABLE_TABLE ? -beta : beta;
    double ra[9], rb[9];
    axis_rotation(code_a, a, ra);
    axis_rotation(code_b, b, rb);
    mat_mul(r, ra, rb);
  } else {
    mat_adjugate(r, frame_rotation);
  }
  double z[3], cross[3];
  mat_column(z, r, 3);
  vec_cross(cross, z, d);
  if (vec_length(cross) < 0.0001 && vec_dot(z, d) > 0.99) {
    mat_copy(m.tool_orientation, r);
    return;
  }
  double y0[3], x[3], y[3];
  mat_column(y0, m.tool_orientation, 2);
  if (keep && std::fabs(vec_dot(y0, d)) < 0.9) {
    vec_cross(x, y0, d);
  } else {
    const double y_axis[3] = {0, 1, 0}, x_axis[3] = {1, 0, 0};
    vec_cross(x, std::fabs(d[1]) < 0.7 ? y_axis : x_axis, d);
  }
  vec_normalize(x);
  vec_cross(y, d, x);
  mat_set_column(x, m.tool_orientation, 1);
  mat_set_column(y, m.tool_orientation, 2);
  mat_set_column(d, m.tool_orientation, 3);
}
