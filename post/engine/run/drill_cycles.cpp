#include "post/engine/run/drill_cycles.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion_connections.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/simulation_export.h"

namespace {

struct cycle_points {
  double position[3];
  double axis[3];
  double clear[3];
  double depth[3];
  double initial[3];
  double retract_height;
  bool retract_to_initial;
};

double field_or_current(record_field* fields, int32_t variable) {
  record_field* f = find_field(fields, variable);
  return f && f->set && !f->is_text ? f->number : get_number(variable, 0);
}

bool axes_equal(const double a[3], const double b[3]) {
  for (int32_t k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) > 1e-6) return false;
  return true;
}

// The points of a cycle record whose fields are in the output frame already.
void compute_cycle_points(record_field* fields, cycle_points& c) {
  double fallback[3];
  get_point_vars(SV_X_CURPOS, fallback);
  field_point(fields, SV_X_CURPOS, fallback, c.position);
  double axis_fallback[3] = {0, 0, 1};
  field_point(fields, SV_I_CURPOS, axis_fallback, c.axis);
  double clear = field_or_current(fields, SV_CYC_CLEAR);
  double depth = field_or_current(fields, SV_CYC_DEPTH);
  double initial = field_or_current(fields, SV_CYC_DZINIT);
  c.retract_to_initial = std::strcmp(raw_text(fields, SV_CYC_RETR), "1") == 0;
  for (int32_t k = 0; k < 3; ++k) {
    c.clear[k] = c.position[k] + clear * c.axis[k];
    c.depth[k] = c.position[k] - depth * c.axis[k];
    c.initial[k] = c.position[k] + initial * c.axis[k];
  }
  c.retract_height = c.retract_to_initial ? initial : clear;
}

// A record read for looking ahead, its positions carried as the run would.
bool read_ahead(record_ref record, record_field* fields, int32_t* code, int32_t* qualifier) {
  int32_t block_num = engine().last_block_num;
  const char* end = read_record(record, fields, code, qualifier);
  engine().last_block_num = block_num;
  if (!end) return false;
  if (*code == BLOCK_CYCLE) {
    adjust_motion_positions(*code, fields);
    transform_fields(fields, frame_inverse_orthonormal(block_state().output), block_state().current_position);
  }
  return true;
}

}  // namespace

void set_cycle_flags(int32_t code) {
  for (int32_t n = 1; n <= 14; ++n) {
    set_number(SV_CYCLE_1 + n - 1, 0, 0);
    if (n == code) {
      set_number(SV_CYCLE_1 + n - 1, 0, 1);
      set_set_flag(SV_CYCLE_1 + n - 1, 0, true);
    }
  }
}

void clear_cycle_flags() {
  for (int32_t n = 0; n < 14; ++n) set_number(SV_CYCLE_1 + n, 0, 0);
}

void derive_cycle(bool series_opened, bool retract_to_initial) {
  double p[3], v[3], initial[3];
  get_point_vars(SV_X_CURPOS, p);
  get_vector_vars(SV_I_CURPOS, v);
  get_point_vars(SV_X_CYC_DZINIT, initial);
  double clear = get_number(SV_CYC_CLEAR, 0), depth = get_number(SV_CYC_DEPTH, 0);
  double clear_point[3], depth_point[3];
  for (int32_t k = 0; k < 3; ++k) {
    clear_point[k] = p[k] + clear * v[k];
    depth_point[k] = p[k] - depth * v[k];
  }
  if (series_opened) set_z_reversed(SV_ZCYC_INIT_FIRST, initial[2]);
  set_point_vars(SV_X_CYC_CLEAR, clear_point);
  set_point_vars(SV_X_CYC_DEPTH, depth_point);
  set_z_reversed(SV_ZCYC_END, retract_to_initial ? initial[2] : clear_point[2]);
  set_text(SV_MOTION_CODE, 0, get_text(SV_CYC_CODE, 0));
  add_cycle_time();
  publish_tool_feed_time();
}

int32_t handle_cycle(post_context* context, record_ref record, int32_t qualifier, record_field* fields) {
  if (qualifier == 1 || qualifier == 5) {
    block_state().cycle_series = false;
    clear_cycle_flags();
    return execute_block(context, BLOCK_CYCLE, qualifier);
  }
  // 1. A special cycle number replaces the cycle code.
  record_field* sub = find_field(fields, SV_CYCLE_SUB);
  if (sub && sub->set && !sub->is_text && sub->number >= 14) {
    if (record_field* code = find_field(fields, SV_CYC_CODE)) {
      std::snprintf(code->text, sizeof code->text, "%d", static_cast<int32_t>(sub->number));
      code->set = 1;
      code->is_text = 1;
    }
  }
  // 2. The cycle's points, in the output frame.
  record_field carried[max_record_fields];
  std::memcpy(carried, fields, sizeof carried);
  transform_fields(carried, frame_inverse_orthonormal(block_state().output), block_state().current_position);
  cycle_points points;
  compute_cycle_points(carried, points);
  bool looked_ahead = block_state().lookahead_record == record;
  if (looked_ahead) {
    std::memcpy(points.initial, block_state().next_initial, sizeof points.initial);
    std::memcpy(points.clear, block_state().next_clear, sizeof points.clear);
    std::memcpy(points.depth, block_state().next_depth, sizeof points.depth);
    points.retract_height = block_state().next_retract_height;
  } else {
    std::memcpy(block_state().reference_position, points.position, sizeof points.position);
    std::memcpy(block_state().reference_axis, points.axis, sizeof points.axis);
    std::memcpy(block_state().reference_initial, points.initial, sizeof points.initial);
  }
  block_state().lookahead_record = nullptr;
  // 3. Manual cycles by the plane control.
  int32_t by_plane = get_int(SV_CYC_CTRL_BYPLANE);
  const double* v = points.axis;
  int32_t axis_class = 7;
  if (std::fabs(v[0]) < 1e-9 && std::fabs(v[1]) < 1e-9) axis_class = v[2] > 0 ? 1 : 2;
  else if (std::fabs(v[1]) < 1e-9 && std::fabs(v[2]) < 1e-9) axis_class = v[0] > 0 ? 3 : 4;
  else if (std::fabs(v[0]) < 1e-9 && std::fabs(v[2]) < 1e-9) axis_class = v[1] > 0 ? 5 : 6;
  bool manual = by_plane == 1 || (by_plane == 2 && axis_class != 1 && axis_class != 2) || (by_plane == 3 && axis_class == 7);
  set_number(SV_CYC_MANUAL, 0, manual ? 1 : 0);
  // 4. Look ahead to the next cycle.
  record_ref next = next_record(record);
  while (next && (record_code(next) == BLOCK_FEED || record_code(next) == BLOCK_MESSAGE)) next = next_record(next);
  record_field ahead[max_record_fields];
  int32_t next_code = -1, next_qualifier = 0;
  bool next_is_cycle = next && record_code(next) == BLOCK_CYCLE && read_ahead(next, ahead, &next_code, &next_qualifier) &&
                       next_qualifier != 1 && next_qualifier != 5;
  cycle_points following{};
  if (!next_is_cycle) {
    set_number(SV_CYC_NEXT, 0, 1);
    set_number(SV_CYC_NEXT_CONNECT, 0, 0);
  } else {
    compute_cycle_points(ahead, following);
    if (axes_equal(following.axis, block_state().reference_axis)) {
      double height = 0;
      for (int32_t k = 0; k < 3; ++k) height += (block_state().reference_initial[k] - following.position[k]) * following.axis[k];
      double clear = field_or_current(ahead, SV_CYC_CLEAR);
      if (height < clear) height = clear;
      for (int32_t k = 0; k < 3; ++k) following.initial[k] = following.position[k] + height * following.axis[k];
      if (following.retract_to_initial) following.retract_height = height;
    } else {
      std::memcpy(block_state().reference_position, following.position, sizeof following.position);
      std::memcpy(block_state().reference_axis, following.axis, sizeof following.axis);
      std::memcpy(block_state().reference_initial, following.initial, sizeof following.initial);
    }
    decide_next_cycle(points.position, points.axis, next, following.position);
    set_z_reversed(SV_ZCYC_NEXT_INIT, following.initial[2]);
    set_z_reversed(SV_ZCYC_NEXT_CLEAR, following.clear[2]);
  }
  // 5. The block.
  set_point_vars(SV_X_CYC_DZINIT, points.initial);
  set_number(SV_CURRENT_INIT, 0, points.retract_height);
  bool special = qualifier == 4 || qualifier == 6;
  if (!run_block(context, BLOCK_CYCLE, qualifier, fields)) return 0;
  double retract_point[3];
  for (int32_t k = 0; k < 3; ++k) retract_point[k] = points.position[k] + points.retract_height * points.axis[k];
  widen_extents(retract_point, retract_point);
  widen_extents(points.depth, points.depth);
  simulation_cycle();
  if (error_occurred()) return 0;
  // 6. The position after the cycle.
  bool z_set = is_set(SV_Z_CURPOS, 0);
  for (int32_t k = 0; k < 3; ++k) set_number(SV_X_CURPOS + k, 0, get_number(SV_X_LASTPOS + k, 0));
  set_set_flag(SV_Z_CURPOS, 0, z_set);
  // 7. The series goes on or ends.
  if (!next_is_cycle) return 1;
  if (get_int(SV_CYC_NEXT) == 1) {
    block_state().cycle_series = false;
    clear_cycle_flags();
    if (!execute_block(context, BLOCK_CYCLE, special ? 5 : 1)) return 0;
  } else if (get_int(SV_CYC_NEXT_CONNECT) != 0) {
    if (!connect_to_next_cycle(context, next, following.retract_to_initial ? following.initial : following.clear,
                               following.axis))
      return 0;
  } else {
    double from[3];
    std::memcpy(from, points.retract_height == 0 ? points.position : retract_point, sizeof from);
    add_rapid_time(from, following.initial);
  }
  block_state().lookahead_record = next;
  std::memcpy(block_state().next_initial, following.initial, sizeof following.initial);
  std::memcpy(block_state().next_clear, following.clear, sizeof following.clear);
  std::memcpy(block_state().next_depth, following.depth, sizeof following.depth);
  block_state().next_retract_height = following.retract_height;
  return 1;
}
