#include "post/engine/run/subroutines.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/nc_output.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"

namespace {

constexpr double shift_tolerance = 0.001;

subroutine_run_state& subs() { return current_session().post_run.subroutines; }
subroutine_run& g() { return subs().run; }

int32_t round_half_up(double value) { return static_cast<int32_t>(std::floor(value + 0.5)); }

double field_number(record_field* fields, int32_t variable, double fallback) {
  record_field* f = find_field(fields, variable);
  return f && f->set && !f->is_text ? f->number : fallback;
}

// A record read aside, leaving the block number of run-time messages as it was.
bool read_aside(record_ref record, record_field* fields) {
  int32_t code = 0, qualifier = 0;
  int32_t block_num = engine().last_block_num;
  bool read = record && read_record(record, fields, &code, &qualifier) != nullptr;
  engine().last_block_num = block_num;
  return read;
}

// A field list for a block run without a toolpath record.
struct made_record {
  record_field fields[6];
  int32_t count = 0;
  void add(int32_t variable, double value) {
    fields[count] = record_field{};
    fields[count].variable = variable;
    fields[count].set = 1;
    fields[count].number = value;
    ++count;
    fields[count] = record_field{};
    fields[count].variable = FIELD_END;
  }
};

int32_t block_num_of(record_ref record, int32_t code) {
  return record && record_code(record) == code ? get_record_field(record, SV_BLOCK_NUM, code) : 0;
}

void current_position(double point[3]) { get_point_vars(SV_X_CURPOS, point); }

// X_CURPOS and X_LASTPOS at a point, their set flags cleared; the record positions follow.
void place_position(const double point[3], const double reference_point[3]) {
  set_point_vars(SV_X_CURPOS, point);
  set_point_vars(SV_X_LASTPOS, point);
  for (int32_t k = 0; k < 3; ++k) {
    set_set_flag(SV_X_CURPOS + k, 0, false);
    set_set_flag(SV_X_LASTPOS + k, 0, false);
  }
  block_run_state& state = block_state();
  std::memcpy(state.current_position, reference_point, sizeof state.current_position);
  std::memcpy(state.previous_position, reference_point, sizeof state.previous_position);
}

int32_t motion_kind() {
  const char* code = get_text(SV_MOTION_CODE, 0);
  if (std::strcmp(code, get_text(SV_LIN_MOV, 0)) == 0) return SUB_MOTION_LINEAR;
  if (std::strcmp(code, get_text(SV_CIRC_MOV, 0)) == 0) return SUB_MOTION_CIRCULAR;
  if (std::strcmp(code, get_text(SV_CYC_CODE, 0)) == 0) return SUB_MOTION_CYCLE;
  return SUB_MOTION_OTHER;
}

void store_motion_state(subroutine_node* sub) {
  sub->end_feed = get_feed();
  std::snprintf(sub->end_motion_code, sizeof sub->end_motion_code, "%s", get_text(SV_MOTION_CODE, 0));
  sub->end_motion_kind = motion_kind();
}

void restore_motion_state(const subroutine_node* sub) {
  set_feed(sub->end_feed);
  set_set_flag(SV_MCH_FEED, 0, true);
  set_text(SV_MOTION_CODE, 0, sub->end_motion_code);
  set_set_flag(SV_MOTION_CODE, 0, true);
  int32_t variable = sub->end_motion_kind == SUB_MOTION_LINEAR     ? SV_LIN_MOV
                     : sub->end_motion_kind == SUB_MOTION_CIRCULAR ? SV_CIRC_MOV
                     : sub->end_motion_kind == SUB_MOTION_CYCLE    ? SV_CYC_CODE
                                                                   : -1;
  if (variable >= 0) {
    set_text(variable, 0, sub->end_motion_code);
    set_set_flag(variable, 0, true);
  }
}

void note_number(int32_t number) {
  if (number > g().highest_number) g().highest_number = number;
}

// A direction of the variables' coordinates as a record direction of the reference frame.
void output_to_reference_direction(const double in[3], double out[3]) {
  const frame_value& output = block_state().output;
  double origin_free[12];
  std::memcpy(origin_free, output.m, sizeof origin_free);
  origin_free[9] = origin_free[10] = origin_free[11] = 0;
  frame_apply(out, in, origin_free);
}

// Entering a body: its output, start position and times, then the BEGINNING OF SUB block.
int32_t open_body(post_context* context, subroutine_node* sub, record_field* fields, bool transformation) {
  if (!(transformation ? set_transformation_output(true) : set_subroutine_output(true))) return 0;
  body_state& body = subs().bodies[sub];
  current_position(body.start);
  std::memcpy(body.reference_start, block_state().current_position, sizeof body.reference_start);
  push_times();
  set_set_flag(SV_MOTION_CODE, 0, true);
  set_set_flag(SV_MCH_FEED, 0, true);
  set_number(SV_SUB_NUMBER, 0, sub->output_number);
  set_number(SV_SUB_TRANSFORM, 0, transformation ? 1 : 0);
  return run_block(context, BLOCK_BEGINNING_OF_SUB, 0, fields);
}

// Leaving a body: the END OF SUB block, the output back, its displacement, times and motion state
// kept, the position back at the start.
int32_t close_body(post_context* context, subroutine_node* sub, record_field* fields, bool transformation) {
  if (!run_block(context, BLOCK_END_OF_SUB, 0, fields)) return 0;
  if (!(transformation ? set_transformation_output(false) : set_subroutine_output(false))) return 0;
  body_state& body = subs().bodies[sub];
  double last[3];
  get_point_vars(SV_X_LASTPOS, last);
  const double* reference_end = block_state().current_position;
  for (int32_t k = 0; k < 3; ++k) {
    sub->displacement[k] = last[k] - body.start[k];
    body.reference_displacement[k] = reference_end[k] - body.reference_start[k];
  }
  sub->feed_time = current_feed_time();
  sub->air_time = current_air_time();
  pop_times();
  place_position(body.start, body.reference_start);
  store_motion_state(sub);
  return 1;
}

// The body that was read ends: reading goes back to the call.
void end_reading(subroutine_node* sub) {
  g().jump = g().return_point;
  g().return_point = nullptr;
  g().reading = nullptr;
  g().reading_again = false;
  subs().bodies[sub].read_once = true;
  sub->body_not_written = 0;
  sub->called_again = 0;
}

subroutine_node* find_subroutine(int32_t number) {
  for (subroutine_node* sub = tp_index().first_subroutine; sub; sub = sub->next)
    if (sub->identity == number) return sub;
  return nullptr;
}

subroutine_node* subroutine_of_body(record_ref begin) {
  for (subroutine_node* sub = tp_index().first_subroutine; sub; sub = sub->next)
    if (sub->begin == begin) return sub;
  return nullptr;
}

// ---------------------------------------------------------------- transformations

bool close_to(double a, double b) { return std::fabs(a - b) <= shift_tolerance; }

// The frame of one transformation step: the copy of `entry` within its parent's transformation.
// pure: the step moves without turning.
void step_frame(const run_entry& entry, double frame[12], bool* pure) {
  frame_identity(frame);
  *pure = true;
  const run_entry* parent = entry.parent;
  if (!parent || !parent->procedure) return;
  record_field fields[max_record_fields];
  if (!read_aside(parent->procedure->transformation, fields)) return;
  int32_t type = round_half_up(field_number(fields, SV_TRANS_TYPE, 0));
  if (parent->array || type == 1 || type == 2) {
    frame[9] = entry.copy_x * field_number(fields, SV_X_DELTA, 0);
    frame[10] = entry.copy_y * field_number(fields, SV_Y_DELTA, 0);
    return;
  }
  double t[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
  get_fields(fields, SV_X_TRANS, 9, t);
  frame_from_axes(frame, t, t + 3, t + 6);
  *pure = close_to(frame[2], 0) && close_to(frame[5], 0) && close_to(frame[8], 1) && close_to(frame[0], 1) &&
          close_to(frame[3], 0) && close_to(frame[6], 0);
}

// The transformation that carries the source onto the copy, every enclosing transformation
// applied after the inner ones; pure when no step turns.
void copy_transformation(const run_entry& entry, double frame[12], bool* pure) {
  frame_identity(frame);
  *pure = true;
  for (const run_entry* e = &entry; e && e->parent; e = e->parent) {
    double step[12];
    bool step_pure = true;
    step_frame(*e, step, &step_pure);
    frame_compose(frame, step, frame);
    *pure = *pure && step_pure;
  }
}

// The origin frame of the source's ORIGIN CHANGE record, as the toolpath gives it.
void source_origin(const procedure_node* procedure, double frame[12]) {
  frame_identity(frame);
  record_field fields[max_record_fields];
  if (!procedure || !read_aside(procedure->origin, fields)) return;
  double v[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
  get_fields(fields, SV_X_ORIGIN, 9, v);
  frame_from_axes(frame, v, v + 3, v + 6);
}

// The shift from the source to the copy in the reference frame.
void reference_shift(const run_entry& entry, double shift[3]) {
  double transformation[12];
  bool pure = true;
  copy_transformation(entry, transformation, &pure);
  const double world[3] = {transformation[9], transformation[10], transformation[11]};
  double reference_inverse[12];
  frame_inverse(reference_inverse, block_state().reference.m);
  reference_inverse[9] = reference_inverse[10] = reference_inverse[11] = 0;
  frame_apply(shift, world, reference_inverse);
}

// The shift from the source to the copy in the variables' (output) coordinates.
void copy_shift(const run_entry& entry, double shift[3]) {
  double in_reference[3], output_inverse[12];
  reference_shift(entry, in_reference);
  frame_inverse(output_inverse, block_state().output.m);
  output_inverse[9] = output_inverse[10] = output_inverse[11] = 0;
  frame_apply(shift, in_reference, output_inverse);
}

void set_shift_variables(const double shift[3], double back) {
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_SHIFT + k, 0, shift[k]);
    set_number(SV_X_TOTAL_SHIFT + k, 0, g().total_shift[k]);
  }
  set_number(SV_A_SHIFT, 0, 0);
  set_number(SV_B_SHIFT, 0, 0);
  set_number(SV_TRANSF_SHIFT_BACK, 0, back);
}

// The call of a transformation subroutine for the source or a copy, a copy's between two HOME
// SHIFT blocks.
int32_t write_transformation_call(post_context* context, const run_entry& entry, subroutine_node* sub) {
  if (get_int(SV_AXIS_NUM) > 3) return report_error(MSG_MORE_THAN_3_AXES);
  bool copy = entry.parent != nullptr;
  double shift[3] = {0, 0, 0};
  if (copy) {
    copy_shift(entry, shift);
    for (int32_t k = 0; k < 3; ++k) g().total_shift[k] += shift[k];
    set_shift_variables(shift, 0);
    if (!run_block(context, BLOCK_HOME_SHIFT, 0, nullptr)) return 0;
  }
  made_record call;
  call.add(SV_BLOCK_NUM, block_num_of(entry.procedure->begin, BLOCK_BEGINNING_OF_PROC));
  call.add(SV_LAYER_Z, 0);
  call.add(SV_NUM_LAYERS, 0);
  call.add(SV_SUB_NUMBER, sub->output_number);
  set_number(SV_SUB_TRANSFORM, 0, 1);
  if (!run_block(context, BLOCK_SUBROUTINE_CALL, 0, call.fields)) return 0;
  const body_state& body = subs().bodies[sub];
  double position[3], reference_point[3], reference_shift[3];
  output_to_reference_direction(g().total_shift, reference_shift);
  for (int32_t k = 0; k < 3; ++k) {
    position[k] = sub->end_position[k] + g().total_shift[k];
    reference_point[k] = body.reference_end[k] + reference_shift[k];
  }
  place_position(position, reference_point);
  restore_motion_state(sub);
  add_times(sub->feed_time, sub->air_time);
  if (copy) {
    double back[3];
    for (int32_t k = 0; k < 3; ++k) {
      g().total_shift[k] -= shift[k];
      back[k] = 0.0 - shift[k];  // no negative zero
    }
    set_shift_variables(back, 1);
    if (!run_block(context, BLOCK_HOME_SHIFT, 0, nullptr)) return 0;
  }
  return 1;
}

// The number of the next transformation subroutine: TRANSF_SUB_INIT_NUM the first time (above
// the toolpath's own subroutines, message 1206 otherwise), then one more each time.
int32_t next_transformation_number() {
  if (g().numbered) return ++g().last_number;
  g().numbered = true;
  int32_t number = round_half_up(get_number(SV_TRANSF_SUB_INIT_NUM, 0));
  const subroutine_node* last = tp_index().last_subroutine;
  if (last && last->identity >= number) {
    runtime_warning(message_text(MSG_TRANSFORMATION_NUMBER_CLASH));
    number = last->identity + 1;
  }
  g().last_number = number;
  return number;
}

// The class of a tool axis: 1 +Z, 2 -Z, 3 +X, 4 -X, 5 +Y, 6 -Y, 7 any other.
int32_t axis_class_of(const double axis[3]) {
  constexpr double e = 1e-9;
  if (std::fabs(axis[0]) < e && std::fabs(axis[1]) < e) return axis[2] > 0 ? 1 : 2;
  if (std::fabs(axis[1]) < e && std::fabs(axis[2]) < e) return axis[0] > 0 ? 3 : 4;
  if (std::fabs(axis[0]) < e && std::fabs(axis[2]) < e) return axis[1] > 0 ? 5 : 6;
  return 7;
}

}  // namespace

void start_subroutines() {
  const subroutine_node* last = tp_index().last_subroutine;
  g().highest_number = last ? last->identity : 0;
}

void decide_subroutine_expansion() {
  // A procedure of at most 3 axes cuts along its UCS's Z axis: that axis in output coordinates.
  const block_run_state& state = block_state();
  double z[3] = {state.origin.m[2], state.origin.m[5], state.origin.m[8]};
  double output_inverse[12];
  frame_inverse(output_inverse, state.output.m);
  output_inverse[9] = output_inverse[10] = output_inverse[11] = 0;
  double axis[3];
  frame_apply(axis, z, output_inverse);
  int32_t k = axis_class_of(axis);
  int32_t by_plane = get_int(SV_SUBS_CTRL_BYPLANE);
  run().subroutines_expanded = get_int(SV_AXIS_NUM) > 3 || by_plane == 1 || (by_plane == 2 && k != 1 && k != 2) ||
                               (by_plane == 3 && k == 7);
}

int32_t handle_subroutine_call(post_context* context, record_ref record, record_field* fields) {
  if (get_int(SV_AXIS_NUM) > 3) return report_error(MSG_MORE_THAN_3_AXES);
  // A body has one return point: a call inside a body being read cannot come back.
  if (g().reading) return report_error_int(subroutine_error_nested_call);
  bool kept = !run().subroutines_expanded;
  record_field* number_field = find_field(fields, SV_SUB_NUMBER);
  int32_t number = round_half_up(field_number(fields, SV_SUB_NUMBER, 0));
  subroutine_node* sub = find_subroutine(number);
  if (!sub || !sub->begin || !sub->end) return report_error(MSG_NO_SUBROUTINE);
  if (g().current && g().current->transformation) g().caller = g().current;
  if (sub != g().current && sub != g().last_left) {
    sub->called_again = 1;
    if (sub->body_not_written) {
      sub->output_number = sub->identity;
    } else {
      sub->output_number = g().highest_number + 1;
    }
    note_number(sub->output_number);
  }
  g().current = sub;
  set_number(SV_SUB_NUMBER, 0, sub->output_number);
  set_number(SV_SUB_TRANSFORM, 0, 0);
  if (number_field) {
    number_field->set = 1;
    number_field->is_text = 0;
    number_field->number = sub->output_number;
  }
  if (kept && !sub->body_not_written && !sub->called_again) {
    double before[3], reference_before[3];
    current_position(before);
    std::memcpy(reference_before, block_state().current_position, sizeof reference_before);
    if (!run_block(context, BLOCK_SUBROUTINE_CALL, 0, fields)) return 0;
    const body_state& body = subs().bodies[sub];
    double position[3], reference_point[3];
    for (int32_t k = 0; k < 3; ++k) {
      position[k] = before[k] + sub->displacement[k];
      reference_point[k] = reference_before[k] + body.reference_displacement[k];
    }
    place_position(position, reference_point);
    restore_motion_state(sub);
    add_times(sub->feed_time, sub->air_time);
    return 1;
  }
  // The body is read now, from its BEGINNING OF SUB back to this call (kept) or past it.
  body_state& body = subs().bodies[sub];
  current_position(body.start);
  std::memcpy(body.reference_start, block_state().current_position, sizeof body.reference_start);
  g().return_point = kept ? record : next_record(record);
  g().entering = sub->begin;
  g().jump = sub->begin;
  g().reading = sub;
  g().reading_again = body.read_once;
  double layer = field_number(fields, SV_LAYER_Z, get_number(SV_LAYER_Z, 0));
  g().current_layer = layer;
  if (sub->body_not_written || sub->called_again) g().first_layer = layer;
  g().first_motion = true;
  return 1;
}

int32_t handle_beginning_of_sub(post_context* context, record_ref record, record_field* fields) {
  if (run().subroutines_expanded) return 1;
  subroutine_node* sub = g().reading && g().reading->begin == record ? g().reading : subroutine_of_body(record);
  if (!sub) return 1;
  if (sub->output_number == 0) {
    sub->output_number = sub->identity;
    note_number(sub->output_number);
  }
  return open_body(context, sub, fields, false);
}

int32_t handle_end_of_sub(post_context* context, record_ref record, record_field* fields) {
  subroutine_node* sub = g().reading && g().reading->end == record ? g().reading : nullptr;
  if (run().subroutines_expanded) {
    if (sub) end_reading(sub);
    return 1;
  }
  if (!sub) {
    for (subroutine_node* s = tp_index().first_subroutine; s && !sub; s = s->next)
      if (s->end == record) sub = s;
    if (!sub) return 1;
  }
  if (!close_body(context, sub, fields, false)) return 0;
  if (g().reading == sub) end_reading(sub);
  return 1;
}

int32_t handle_subroutine_return() {
  if (run().subroutines_expanded && get_int(SV_TRANSF_MODE) == 0) return 1;
  if (g().current && !g().current->transformation && g().caller) {
    g().last_left = g().current;
    g().current = g().caller;
    set_number(SV_SUB_NUMBER, 0, g().current->output_number);
  }
  return 1;
}

bool subroutine_entry(record_ref begin) {
  if (!g().entering || g().entering != begin) return false;
  g().entering = nullptr;
  return true;
}

record_ref subroutine_next_record(record_ref executed) {
  if (g().jump) {
    record_ref target = g().jump;
    g().jump = nullptr;
    return target;
  }
  return next_record(executed);
}

bool subroutine_output_active() { return g().reading != nullptr || g().open_transformation != nullptr; }

bool reading_body_again() { return g().reading != nullptr && g().reading_again; }

int32_t adjust_layer(post_context* context, int32_t code, record_field* fields) {
  if (!g().reading || g().current_layer == g().first_layer) return 1;
  if (code != BLOCK_LINEAR_MOTION && code != BLOCK_CIRCULAR_MOTION && code != BLOCK_CYCLE) return 1;
  record_field* z = find_field(fields, SV_Z_CURPOS);
  if (!z || !z->set || z->is_text) return 1;
  double shift = g().current_layer - g().first_layer;
  double read = round_to_variable_format(context, z->number, SV_Z_CURPOS);
  double x = field_number(fields, SV_X_CURPOS, g().last_position[0]);
  double y = field_number(fields, SV_Y_CURPOS, g().last_position[1]);
  double written = read;
  if (g().first_motion || read < g().last_position[2]) {
    written = read + shift;
  } else if (read == g().last_position[2]) {
    written = g().last_written_z;
  } else if (round_to_variable_format(context, x, SV_X_CURPOS) !=
                 round_to_variable_format(context, g().last_position[0], SV_X_CURPOS) ||
             round_to_variable_format(context, y, SV_Y_CURPOS) !=
                 round_to_variable_format(context, g().last_position[1], SV_Y_CURPOS)) {
    return report_error(MSG_LAYER_UP_AND_SIDEWAYS);
  }
  if (code == BLOCK_CIRCULAR_MOTION)
    if (record_field* centre = find_field(fields, SV_Z_CENTER); centre && centre->set && !centre->is_text)
      centre->number += written - z->number;
  z->number = written;
  g().first_motion = false;
  g().last_position[0] = x;
  g().last_position[1] = y;
  g().last_position[2] = read;
  g().last_written_z = written;
  return 1;
}

// ---------------------------------------------------------------- transformed procedures

int32_t run_transformation_procedure(post_context* context, const run_entry& entry) {
  const procedure_node* procedure = entry.procedure;
  if (!procedure) return 1;
  record_field fields[max_record_fields];
  if (read_aside(procedure->begin, fields)) {
    join_record_pieces(fields, SV_PROC_UCSNAME, SV_PRC_UCSN1, 13);
    join_record_pieces(fields, SV_PROC_COMMENT, SV_PROC_CMNT, 4);
    join_record_pieces(fields, SV_PROC_LONGNAME, SV_EL_PRNAME1, 7);
    if (record_field* name = find_field(fields, SV_PROC_NAME); name && name->set && name->is_text)
      set_text(SV_PROC_NAME, 0, name->text);
  }
  set_number(SV_USE_CLEAR, 0, 0);
  if (!procedure->transformation) return 1;
  return execute_toolpath_record(context, procedure->transformation);
}

bool transformation_subroutine_mode(const run_entry& entry) {
  const procedure_node* procedure = entry.procedure;
  if (!procedure || get_int(SV_TRANSF_MODE) == 0 || procedure->axis_count > 3) return false;
  if (!entry.parent) return procedure->referenced != 0;
  double frame[12];
  bool pure = true;
  copy_transformation(entry, frame, &pure);
  if (!pure) runtime_warning(message_text(MSG_NOT_A_PURE_SHIFT));
  return pure;
}

void copy_reference_shift(const run_entry& entry, double shift[3]) { reference_shift(entry, shift); }

void set_copy_frame(const run_entry& entry) {
  double source[12], transformation[12], copy[12], reference_inverse[12];
  source_origin(entry.procedure, source);
  bool pure = true;
  copy_transformation(entry, transformation, &pure);
  frame_compose(copy, transformation, source);
  block_run_state& state = block_state();
  frame_inverse(reference_inverse, state.reference.m);
  frame_compose(state.origin.m, reference_inverse, copy);
  frame_inverse(state.origin_inverse.m, state.origin.m);
  // X_ORIGIN ... KX_ORIG: origin point, Z direction, X direction in the reference frame.
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_ORIGIN + k, 0, state.origin.m[9 + k]);
    set_number(SV_X_ORIGIN + 3 + k, 0, state.origin.m[k * 3 + 2]);
    set_number(SV_X_ORIGIN + 6 + k, 0, state.origin.m[k * 3]);
  }
  char name[ucs_name_size] = {};
  int32_t number = register_ucs(state.origin.m, -1, name);
  state.ucs_changed = number != get_int(SV_UCS_COUNT);
  set_number(SV_UCS_COUNT, 0, number);
  set_text(SV_PROC_UCSNAME, 0, name);
  state.copy_frame_active = true;
}

int32_t start_transformation_subroutine(post_context* context, const run_entry& entry) {
  procedure_node* source = entry.procedure;
  auto found = subs().source_subs.find(source);
  if (found != subs().source_subs.end()) return write_transformation_call(context, entry, found->second) ? 2 : 0;
  subroutine_node& sub = subs().transformation_subs.emplace_back();
  sub = subroutine_node{};
  sub.identity = next_transformation_number();
  sub.output_number = sub.identity;
  sub.body_not_written = 1;
  sub.transformation = 1;
  note_number(sub.identity);
  subs().source_subs[source] = &sub;
  g().current = &sub;
  g().open_transformation = &sub;
  made_record begin;
  begin.add(SV_BLOCK_NUM, block_num_of(source->begin, BLOCK_BEGINNING_OF_PROC));
  return open_body(context, &sub, begin.fields, true);
}

int32_t end_transformation_subroutine(post_context* context, const run_entry& entry) {
  subroutine_node* sub = g().open_transformation;
  if (!sub) return 1;
  g().open_transformation = nullptr;
  current_position(sub->end_position);
  std::memcpy(subs().bodies[sub].reference_end, block_state().current_position, sizeof(double) * 3);
  set_number(SV_SUB_TRANSFORM, 0, 1);
  made_record end;
  end.add(SV_BLOCK_NUM, block_num_of(entry.procedure->end, BLOCK_END_OF_PROC));
  if (!close_body(context, sub, end.fields, true)) return 0;
  sub->body_not_written = 0;
  sub->called_again = 0;
  return write_transformation_call(context, entry, sub);
}
