#include "post/engine/run/block_execution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/arcs.h"
#include "post/engine/run/drill_cycles.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion_connections.h"
#include "post/engine/run/nc_output.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/simulation_export.h"
#include "post/engine/run/subroutines.h"

namespace {

constexpr int32_t MSG_LONG_MESSAGE = 1170;
constexpr int32_t MSG_TOO_MANY_MESSAGES = 1171;
constexpr double no_value_marker = -32069;
constexpr double pi = 3.14159265358979323846;


bool on(int32_t variable) { return get_int(variable) != 0; }

bool is_marker(int32_t entry) { return entry >= FIELD_POINT && entry <= FIELD_GROUP_END; }

// The pieces of a long text joined into one variable; a text over 256 characters is refused and
// the variable keeps its value.
void join_pieces(record_field* fields, int32_t target, int32_t first, int32_t count) {
  std::string joined;
  for (int32_t k = 0; k < count; ++k) {
    record_field* field = find_field(fields, first + k);
    if (field && field->set) joined += field->is_text ? field->text : "";
  }
  if (joined.size() > static_cast<size_t>(max_text_length)) {
    runtime_warning(message_text(MSG_TEXT_TOO_LONG));
    return;
  }
  set_text(target, 0, joined.c_str());
}

bool counts_as_no_value(int32_t variable, double value) {
  if (value != no_value_marker) return false;
  switch (variable) {
    case SV_BET_LAYERS: case SV_BY_SCALLOP: case SV_NUM_CONT: case SV_NUM_CSRF: case SV_NUM_PASS:
    case SV_NUM_PSRF: case SV_PROC_TRJ: case SV_RGH_FIN: case SV_UNIBI_DIR: case SV_WITH_STOCK: return true;
    default: return false;
  }
}

void set_code_text(int32_t variable, const char* code) {
  std::string text;
  if (choice_code_text(variable, code, text))
    set_text(variable, 0, text.c_str());
  else
    set_text(variable, 0, code);
}

int32_t cycle_code_number(const char* raw) { return std::atoi(raw); }

// Loads the record fields into their variables (step 5 of run_block). cycle_opened raises the set
// flags of what a series' first cycle loads.
void load_fields(post_context* context, record_field* fields, int32_t code, bool cycle_opened) {
  (void)context;
  int32_t group_depth = 0;
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    record_field& field = fields[i];
    if (field.variable == FIELD_GROUP_BEGIN) {
      ++group_depth;
      continue;
    }
    if (field.variable == FIELD_GROUP_END) {
      if (group_depth > 0) --group_depth;
      continue;
    }
    if (is_marker(field.variable) || group_depth > 0) continue;
    int32_t variable = field.variable;
    if (code == BLOCK_CUTTER_COMPENSATION && variable == SV_CUTCOM_ON) continue;
    bool value = field.set != 0;
    if (value && !field.is_text && counts_as_no_value(variable, field.number)) value = false;
    if (!value) {
      set_set_flag(variable, 0, false);
      continue;
    }
    if (!field.is_text) {
      double number = field.number;
      if (variable == SV_ARC_PLN) {
        if (number == 11) number = 1;
        else if (number == 12) number = 2;
        else if (number == 13) number = 3;
        set_number(variable, 0, number);
      } else if (variable == SV_MCH_FEED) {
        set_feed(number);
      } else if (get_value_type(variable) == VALUE_TEXT) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%g", number);
        if (variable == SV_CYC_CODE || variable == SV_CYC_RETR)
          set_code_text(variable, printed);
        else
          set_text(variable, 0, printed);
      } else {
        set_reversed(variable, number);
      }
    } else if (variable == SV_CYC_CODE || variable == SV_CYC_RETR) {
      set_code_text(variable, field.text);
    } else if (get_value_type(variable) == VALUE_TEXT) {
      set_text(variable, 0, field.text);
    } else {
      char* end = nullptr;
      double number = std::strtod(field.text, &end);
      set_number(variable, 0, end == field.text ? 0 : number);
    }
    if (cycle_opened && variable != SV_X_CURPOS && variable != SV_Y_CURPOS && variable != SV_Z_CURPOS)
      set_set_flag(variable, 0, true);
  }
  if (code == BLOCK_CYCLE) {
    record_field* cycle = find_field(fields, SV_CYC_CODE);
    if (cycle && cycle->set) {
      char printed[64];
      const char* raw = cycle->is_text ? cycle->text : (std::snprintf(printed, sizeof printed, "%g", cycle->number), printed);
      set_cycle_flags(cycle_code_number(raw));
    }
  }
  if (cycle_opened) {
    set_set_flag(SV_MOTION_CODE, 0, true);
    for (int32_t k = 0; k < 3; ++k) {
      set_set_flag(SV_X_CYC_DZINIT + k, 0, true);
      set_set_flag(SV_X_CYC_CLEAR + k, 0, true);
      set_set_flag(SV_X_CYC_DEPTH + k, 0, true);
    }
  }
}

// CUTCOM_ON of a CUTTER COMPENSATION record: false when the block is not to run.
bool load_cutter_compensation(record_field* fields) {
  const char* text = raw_text(fields, SV_CUTCOM_ON);
  if (std::strcmp(text, "0") == 0) {
    set_set_flag(SV_CUTCOM_ON, 0, false);
    set_set_flag(SV_CUTCOM_OFF, 0, false);
    block_state().cutcom_follow = 0;
    return false;
  }
  if (std::strcmp(text, "1") == 0) {
    set_set_flag(SV_CUTCOM_ON, 0, false);
    set_code_text(SV_CUTCOM_OFF, text);
    set_set_flag(SV_CUTCOM_OFF, 0, true);
    block_state().cutcom_follow = 2;
    return true;
  }
  set_set_flag(SV_CUTCOM_OFF, 0, false);
  set_code_text(SV_CUTCOM_ON, text);
  set_set_flag(SV_CUTCOM_ON, 0, true);
  block_state().cutcom_follow = 1;
  return true;
}

double capped(post_context* context, int32_t variable, double value) {
  double largest = format_max_value(context, variable);
  return value > largest ? largest : value;
}

void derive_motion_values(post_context* context, int32_t code, double length) {
  if (code != BLOCK_LINEAR_MOTION && code != BLOCK_CIRCULAR_MOTION) return;
  set_number(SV_MOTION_LENGTH, 0, length);
  double feed = get_number(SV_MCH_FEED, 0);
  set_number(SV_INVERSE_TIME_FEED, 0,
             length > 0 ? capped(context, SV_INVERSE_TIME_FEED, feed / length) : format_max_value(context, SV_INVERSE_TIME_FEED));
}

double round_with_format(post_context* context, int32_t variable, double value) {
  return round_to_variable_format(context, value, variable);
}

void derive_circular(post_context* context) {
  double angle = get_number(SV_ARC_ANG, 0);
  bool reverse_cw = get_int(SV_REVERSE_CW) == 1;
  set_code_text(SV_CIRC_MOV, (angle >= 0) == reverse_cw ? "1" : "2");
  set_text(SV_MOTION_CODE, 0, get_text(SV_CIRC_MOV, 0));
  if (std::fabs(round_with_format(context, SV_ARC_ANG, angle)) > 350) {
    for (int32_t variable : {SV_X_CENTER, SV_Y_CENTER, SV_X_CURPOS, SV_Y_CURPOS}) set_set_flag(variable, 0, true);
  }
  double axis[3] = {0, 0, 1};
  mat_mul_vec(axis, axis, block_state().tool.m);
  set_vector_vars(SV_I_CURPOS, axis);
  // RADIUS_ and the arc's time come from the arc processing or the arc fitter.
  publish_tool_feed_time();
  derive_motion_values(context, BLOCK_CIRCULAR_MOTION, std::fabs(get_number(SV_RADIUS_, 0)) * pi * std::fabs(angle) / 180);
}

void derive_linear(post_context* context) {
  double last[3], current[3];
  for (int32_t k = 0; k < 3; ++k) {
    last[k] = get_number(SV_X_LASTPOS + k, 0);
    current[k] = get_number(SV_X_CURPOS + k, 0);
  }
  set_number(SV_LINE_LENG, 0, capped(context, SV_LINE_LENG, vec_distance(last, current)));
  double dx = current[0] - last[0], dy = current[1] - last[1];
  set_number(SV_LINE_ANG, 0, dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx) * 180 / pi);
  set_text(SV_MOTION_CODE, 0, get_text(SV_LIN_MOV, 0));
  publish_tool_feed_time();
  derive_motion_values(context, BLOCK_LINEAR_MOTION, vec_distance(block_state().previous_position, block_state().current_position));
}

// After a motion block: the last positions take the block's end point.
void update_last_positions(int32_t code, int32_t qualifier) {
  double end[3];
  if (code == BLOCK_CYCLE) {
    if (qualifier == 1 || qualifier == 5) return;
    bool to_initial = std::strcmp(block_state().retract_code, "1") == 0;
    for (int32_t k = 0; k < 3; ++k)
      end[k] = get_number((to_initial ? SV_X_CYC_DZINIT : SV_X_CYC_CLEAR) + k, 0);
  } else {
    for (int32_t k = 0; k < 3; ++k) end[k] = get_number(SV_X_CURPOS + k, 0);
  }
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_LASTPOS + k, 0, end[k]);
    set_number(SV_I_LASTPOS + k, 0, get_number(SV_I_CURPOS + k, 0));
  }
  set_number(SV_A_LASTPOS, 0, get_number(SV_A_CURPOS, 0));
  set_number(SV_B_LASTPOS, 0, get_number(SV_B_CURPOS, 0));
  widen_angle_extents(get_number(SV_A_CURPOS, 0), get_number(SV_B_CURPOS, 0));
}

bool any_position_set() {
  for (int32_t variable : {SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, SV_A_CURPOS, SV_B_CURPOS})
    if (is_set(variable, 0)) return true;
  return false;
}

// The record's point, its fields in the reference frame already (an empty coordinate keeps the
// current position's).
void motion_point(record_field* fields, double reference_point[3]) {
  field_point(fields, SV_X_CURPOS, block_state().current_position, reference_point);
}

// Step 2 of run_block: positions into the output frame, extents, times and record positions.
void prepare_positions(int32_t code, int32_t qualifier, record_field* fields) {
  if (code != BLOCK_LINEAR_MOTION && code != BLOCK_CYCLE) return;
  record_field* x = find_field(fields, SV_X_CURPOS);
  if (!x) return;
  double reference_point[3];
  motion_point(fields, reference_point);
  std::memcpy(block_state().previous_position, block_state().current_position, sizeof reference_point);
  std::memcpy(block_state().current_position, reference_point, sizeof reference_point);
  frame_value out = frame_inverse_orthonormal(block_state().output);
  transform_fields(fields, out, reference_point);
  double output_point[3], procedure_point[3];
  frame_apply(output_point, reference_point, out.m);
  frame_apply(procedure_point, reference_point, block_state().origin_inverse.m);
  widen_extents(output_point, procedure_point);
  if (code == BLOCK_LINEAR_MOTION)
    add_linear_motion_time(block_state().previous_position, block_state().current_position, qualifier == 3 || qualifier == 5);
}

// Cuts the NC program when CUT_FILE asks for it at a block boundary.
int32_t cut_file_if_asked(post_context* context) {
  if (block_state().cutting || get_int(SV_CUT_FILE) == 0 || subroutine_output_active() || !output_is_main())
    return 1;
  block_state().cutting = true;
  int32_t ok = run_block(context, BLOCK_END_OF_TAPE, 1, nullptr);
  if (ok) {
    cut_report();
    close_current_output();
    ok = run_block(context, BLOCK_BEGINNING_OF_TAPE, 1, nullptr);
  }
  set_number(SV_CUT_FILE, 0, 0);
  block_state().cutting = false;
  return ok;
}

void apply_rapid_as_feed(post_context* context, int32_t code, int32_t* qualifier, record_field* fields) {
  if (code != BLOCK_LINEAR_MOTION || (*qualifier != 2 && *qualifier != 3 && *qualifier != 5)) return;
  if (context->parameters[52].int_value == 0) return;
  if (!block_state().rapid_as_feed) {
    block_state().rapid_as_feed = true;
    block_state().remembered_feed = get_feed();
  }
  set_feed(context->parameters[53].real_value);
  if (record_field* lin = find_field(fields, SV_LIN_MOV)) {
    std::snprintf(lin->text, sizeof lin->text, "%s", get_text(SV_CODE_LIN_FEED, 0));
    lin->set = 1;
    lin->is_text = 1;
  }
  if (*qualifier == 3) *qualifier = 0;
  if (*qualifier == 5) *qualifier = 4;
}

void derive_by_code(post_context* context, int32_t code, record_field* fields, bool series_opened) {
  switch (code) {
    case BLOCK_BEGINNING_OF_PROC:
      join_pieces(fields, SV_PROC_UCSNAME, SV_PRC_UCSN1, 13);
      join_pieces(fields, SV_PROC_COMMENT, SV_PROC_CMNT, 4);
      join_pieces(fields, SV_PROC_LONGNAME, SV_EL_PRNAME1, 7);
      derive_procedure_begin(context);
      simulation_end_operation();
      break;
    case BLOCK_BEGINNING_OF_TAPE:
      set_number(SV_EXT_POST, 0, 0);
      set_text(SV_PLATFORM_, 0, "NT");
      set_text(SV_POST_NAME, 0, context->post_name ? context->post_name : "");
      // BEGINNING OF TAPE "aftercut" runs with no record: the part keeps the run's name and path.
      if (find_field(fields, SV_PART_NAME)) join_pieces(fields, SV_PART_NAME, SV_PART_NAME, 13);
      if (find_field(fields, SV_PART_PATH)) join_pieces(fields, SV_PART_PATH, SV_PART_PATH, 13);
      break;
    case BLOCK_BEGINNING_OF_TLPATH:
      join_pieces(fields, SV_TP_COMMENT, SV_TP_CMNT, 4);
      join_pieces(fields, SV_TP_LONG_NAME, SV_TP_NAM1, 13);
      join_pieces(fields, SV_TP_UCSNAME, SV_TP_UCSN1, 13);
      run().connection_procedure = false;
      break;
    case BLOCK_CIRCULAR_MOTION: derive_circular(context); break;
    case BLOCK_CYCLE: derive_cycle(series_opened, std::strcmp(block_state().retract_code, "1") == 0); break;
    case BLOCK_LINEAR_MOTION: derive_linear(context); break;
    case BLOCK_END_OF_PROC: derive_procedure_end(context, &block_state().coolant); break;
    case BLOCK_END_OF_TAPE: derive_tape_end(context); break;
    case BLOCK_TOOL_CHANGE: derive_tool_change(context); break;
    default: break;
  }
}

}  // namespace

const char* raw_text(record_field* fields, int32_t variable) {
  record_field* field = find_field(fields, variable);
  return field && field->set ? field->text : "";
}

// A record point: its three fields (an empty one keeps the coordinate of `fallback`).
void field_point(record_field* fields, int32_t first, const double fallback[3], double out[3]) {
  record_field* f = find_field(fields, first);
  for (int32_t k = 0; k < 3; ++k)
    out[k] = f && f[k].variable == first + k && f[k].set && !f[k].is_text ? f[k].number : fallback[k];
}

// Carries the points and directions of the field list through a frame.
void transform_fields(record_field* fields, const frame_value& frame, const double fallback[3]) {
  // Through a frame of the identity rotation and a zero origin (of either sign) the sums give every
  // finite coordinate back as it is, except -0, which they make +0: such vectors are left alone.
  const double* m = frame.m;
  bool identity_rotation = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0 && m[6] == 0 &&
                           m[7] == 0 && m[8] == 1;
  bool zero_origin = frame.m[9] == 0 && frame.m[10] == 0 && frame.m[11] == 0;
  auto kept_as_is = [](const double v[3]) {
    for (int32_t k = 0; k < 3; ++k)
      if (!std::isfinite(v[k]) || (v[k] == 0 && std::signbit(v[k]))) return false;
    return true;
  };
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    if (fields[i].variable != FIELD_POINT && fields[i].variable != FIELD_DIRECTION) continue;
    record_field* f = &fields[i + 1];
    if (f[0].variable == FIELD_END || f[1].variable == FIELD_END || f[2].variable == FIELD_END) return;
    bool any = f[0].set || f[1].set || f[2].set;
    if (!any) continue;
    double v[3];
    if (fields[i].variable == FIELD_POINT) {
      for (int32_t k = 0; k < 3; ++k) v[k] = f[k].set && !f[k].is_text ? f[k].number : fallback[k];
      if (!(identity_rotation && zero_origin && kept_as_is(v))) frame_apply(v, v, frame.m);
    } else {
      for (int32_t k = 0; k < 3; ++k) v[k] = f[k].set && !f[k].is_text ? f[k].number : (k == 2 ? 1 : 0);
      if (!(identity_rotation && kept_as_is(v))) mat_mul_vec(v, v, frame.m);
    }
    for (int32_t k = 0; k < 3; ++k)
      if (f[k].set && !f[k].is_text) f[k].number = v[k];
  }
}

block_run_state& block_state() { return current_session().post_run.block; }

int32_t run_block(post_context* context, int32_t code, int32_t qualifier, record_field* fields) {
  if (!context) return 0;
  record_field empty[2];
  if (!fields) {
    empty_record(empty);
    fields = empty;
  }
  // 1. The qualifier by content.
  bool series_opened = false;
  if (code == BLOCK_CUTTER_COMPENSATION && qualifier == 0 && std::strcmp(raw_text(fields, SV_CUTCOM_ON), "1") == 0)
    qualifier = 1;
  if (code == BLOCK_CYCLE && (qualifier == 0 || qualifier == 4) && !block_state().cycle_series) {
    block_state().cycle_series = true;
    series_opened = true;
    if (qualifier == 4)
      qualifier = 6;
    else
      qualifier = std::strcmp(raw_text(fields, SV_CYC_RETR), "1") == 0 ? 3 : 2;
  }
  if (code == BLOCK_CYCLE) std::snprintf(block_state().retract_code, sizeof block_state().retract_code, "%.*s",
                                    static_cast<int>(sizeof block_state().retract_code - 1), raw_text(fields, SV_CYC_RETR));
  // 2. Positions.
  prepare_positions(code, qualifier, fields);
  // 3. A cut of the NC file asked for by the output.
  if (!cut_file_if_asked(context)) return 0;
  // 4. Rapid motions at the rapid feed.
  apply_rapid_as_feed(context, code, &qualifier, fields);
  // 5 to 7. The fields.
  load_fields(context, fields, code, series_opened);
  if (code == BLOCK_CUTTER_COMPENSATION && !load_cutter_compensation(fields)) return 1;
  if (error_occurred()) return 0;
  // 8. Derived variables.
  derive_by_code(context, code, fields, series_opened);
  if (error_occurred()) return 0;
  // 9. A motion that goes nowhere runs no block.
  bool motion = code == BLOCK_LINEAR_MOTION || code == BLOCK_CIRCULAR_MOTION;
  if ((motion && !any_position_set()) ||
      (code == BLOCK_CIRCULAR_MOTION && round_with_format(context, SV_ARC_ANG, get_number(SV_ARC_ANG, 0)) == 0)) {
    update_last_positions(code, qualifier);
    return 1;
  }
  // 10. The block.
  if (!execute_block(context, code, qualifier)) return 0;
  report_after_block(context, code, qualifier, run().procedure);
  if (motion || code == BLOCK_CYCLE) update_last_positions(code, qualifier);
  return 1;
}

int32_t handle_coolant(post_context* context, record_field* fields) {
  (void)context;
  const char* raw = raw_text(fields, SV_MCH_COOL);
  int32_t state = std::atoi(raw);
  if (state < 1 || state > 5 || state == block_state().coolant) return 1;
  if (block_state().coolant == 1 || state != 1) {
    set_code_text(SV_MCH_COOL, raw);
  } else {
    const char letter[2] = {static_cast<char>('a' + block_state().coolant - 2), '\0'};
    set_code_text(SV_MCH_COOL, letter);
  }
  block_state().coolant = state;
  return 1;
}

int32_t handle_linear_motion(post_context* context, int32_t qualifier, record_field* fields, bool rapid) {
  if (block_state().cutcom_follow == 1 && qualifier != 8) qualifier = 6;
  if (block_state().cutcom_follow == 2 && qualifier != 9) qualifier = 7;
  block_state().cutcom_follow = 0;
  if (qualifier == 0 && rapid) qualifier = 3;
  return run_block(context, BLOCK_LINEAR_MOTION, qualifier, fields);
}

int32_t handle_circular_motion(post_context* context, int32_t qualifier, record_field* fields) {
  // The position update and the carrying of the points happen here for arcs.
  double reference_point[3];
  motion_point(fields, reference_point);
  double start[3];
  std::memcpy(start, block_state().current_position, sizeof start);
  simulation_preview_arc(start, fields, block_state().origin.m);
  frame_value out = frame_inverse_orthonormal(block_state().output);
  transform_fields(fields, out, reference_point);
  double output_point[3], procedure_point[3];
  frame_apply(output_point, reference_point, out.m);
  frame_apply(procedure_point, reference_point, block_state().origin_inverse.m);
  widen_extents(output_point, procedure_point);
  // Arc processing runs it as arcs or as lines; lines move the record positions themselves.
  int32_t ok = process_arc(context, qualifier, fields, get_int(SV_AXIS_NUM), block_state().origin.m, procedure_tolerance());
  simulation_preview_arc_done();
  std::memcpy(block_state().previous_position, start, sizeof start);
  std::memcpy(block_state().current_position, reference_point, sizeof reference_point);
  return ok;
}

int32_t handle_message(post_context* context, int32_t qualifier, record_field* fields) {
  int32_t limit = context->parameters[30].int_value;
  int32_t most = context->parameters[29].int_value;
  record_field* field = find_field(fields, SV_MESS_STR);
  std::string text = field && field->set && field->is_text ? field->text : "";
  auto one_message = [&](const std::string& piece) -> int32_t {
    ++block_state().message_count;
    if (most > 0 && block_state().message_count > most) {
      if (!block_state().message_limit_told) {
        block_state().message_limit_told = true;
        print_text(message_text(MSG_TOO_MANY_MESSAGES));
      }
      return 1;
    }
    if (field) {
      std::snprintf(field->text, sizeof field->text, "%s", piece.c_str());
      field->set = 1;
      field->is_text = 1;
    }
    return run_block(context, BLOCK_MESSAGE, qualifier, fields);
  };
  if (limit < 1 || text.size() <= static_cast<size_t>(limit)) return one_message(text);
  int32_t pieces = static_cast<int32_t>((text.size() + static_cast<size_t>(limit) - 1) / static_cast<size_t>(limit));
  std::string format = message_text(MSG_LONG_MESSAGE);
  print_text(format_message(format.c_str(), "dd", limit, pieces).c_str());
  for (size_t at = 0; at < text.size(); at += static_cast<size_t>(limit))
    if (!one_message(text.substr(at, static_cast<size_t>(limit)))) return 0;
  set_text(SV_MESS_STR, 0, text.c_str());
  return 1;
}

void before_origin_change(record_field* fields) {
  if (block_state().copy_frame_active) {
    // The block sees the copy's origin, not the source's.
    double copy[9];
    for (int32_t k = 0; k < 9; ++k) copy[k] = get_number(SV_X_ORIGIN + k, 0);
    set_fields(fields, SV_X_ORIGIN, 9, copy);
    return;
  }
  double v[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
  record_field* f = find_field(fields, SV_X_ORIGIN);
  for (int32_t k = 0; f && k < 9 && f[k].variable != FIELD_END; ++k)
    if (f[k].set && !f[k].is_text) v[k] = f[k].number;
  frame_value world = frame_of_axes(v);
  block_state().origin = frame_compose(frame_inverse_orthonormal(block_state().reference), world);
  block_state().origin_inverse = frame_inverse_orthonormal(block_state().origin);
  double local[9];
  frame_axes(block_state().origin.m, local);
  set_fields(fields, SV_X_ORIGIN, 9, local);
  for (int32_t k = 0; k < 9; ++k) set_number(SV_X_ORIGIN + k, 0, local[k]);
  char name[ucs_name_size];
  std::snprintf(name, sizeof name, "%s", get_text(SV_PROC_UCSNAME, 0));
  int32_t id = 0;
  if (record_field* current = find_field(fields, SV_CURR_ORIG); current && current->set && !current->is_text)
    id = static_cast<int32_t>(current->number);
  int32_t number = register_ucs(block_state().origin.m, id, name);
  block_state().ucs_changed = number != get_int(SV_UCS_COUNT);
  set_number(SV_UCS_COUNT, 0, number);
}

int32_t handle_origin_change(post_context* context, int32_t qualifier, record_field* fields) {
  if (!run_block(context, BLOCK_ORIGIN_CHANGE, qualifier, fields)) return 0;
  if (block_state().copy_frame_active || (!on(SV_SET_REF_BY_ORIGIN) && !on(SV_SET_REF_BY_VARS))) return 1;
  set_number(SV_M5_RTCP_M128, 0, 0);
  if (!frame_is_identity(block_state().output.m)) block_state().output = identity_frame();
  frame_value old_reference = block_state().reference;
  if (on(SV_SET_REF_BY_ORIGIN)) {
    block_state().reference = frame_compose(block_state().reference, block_state().origin);
  } else {
    double v[9];
    for (int32_t k = 0; k < 9; ++k) v[k] = get_number(SV_X_REF + k, 0);
    block_state().reference = frame_compose(block_state().reference, frame_of_axes(v));
  }
  // Everything kept in the old reference frame is expressed in the new one.
  frame_value change = frame_compose(frame_inverse_orthonormal(block_state().reference), old_reference);
  block_state().origin = frame_compose(change, block_state().origin);
  if (on(SV_SET_REF_BY_ORIGIN)) block_state().origin = identity_frame();
  block_state().origin_inverse = frame_inverse_orthonormal(block_state().origin);
  double local[9];
  frame_axes(block_state().origin.m, local);
  for (int32_t k = 0; k < 9; ++k) set_number(SV_X_ORIGIN + k, 0, local[k]);
  for (int32_t first : {SV_X_HOME, SV_X_MACH, SV_X_CURPOS, SV_X_LASTPOS, SV_X_CENTER}) {
    double p[3];
    get_point_vars(first, p);
    frame_apply(p, p, change.m);
    set_point_vars(first, p);
  }
  frame_apply(block_state().current_position, block_state().current_position, change.m);
  frame_apply(block_state().previous_position, block_state().previous_position, change.m);
  set_number(SV_SET_REF_BY_ORIGIN, 0, 0);
  set_number(SV_SET_REF_BY_VARS, 0, 0);
  return 1;
}

void before_beginning_of_tape(record_field* fields) {
  double v[9];
  for (int32_t k = 0; k < 9; ++k) v[k] = get_number(SV_X_REF + k, 0);
  double z_length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
  double x_length = std::sqrt(v[6] * v[6] + v[7] * v[7] + v[8] * v[8]);
  block_state().reference = z_length > 0 && x_length > 0 ? frame_of_axes(v) : identity_frame();
  frame_value back = frame_inverse_orthonormal(block_state().reference);
  for (int32_t first : {SV_X_HOME, SV_X_MACH}) {
    double p[3] = {0, 0, 0};
    field_point(fields, first, p, p);
    frame_apply(p, p, back.m);
    set_fields(fields, first, 3, p);
    set_point_vars(first, p);
  }
}

void complete_first_feed(record_ref record, record_field* fields) {
  const toolpath_index& index = tp_index();
  if (record != index.first_feeds[0] || !index.first_feeds[1]) return;
  record_field* feed = find_field(fields, SV_MCH_FEED);
  if (!feed || feed->set) return;
  record_field second[max_record_fields];
  int32_t code = 0, qualifier = 0;
  int32_t block_num = engine().last_block_num;
  bool read = read_record(index.first_feeds[1], second, &code, &qualifier) != nullptr;
  engine().last_block_num = block_num;
  record_field* value = read ? find_field(second, SV_MCH_FEED) : nullptr;
  if (value && value->set) *feed = *value;
}

void adjust_motion_positions(int32_t code, record_field* fields) {
  if (code != BLOCK_LINEAR_MOTION && code != BLOCK_CIRCULAR_MOTION && code != BLOCK_CYCLE) return;
  if (on(SV_OFST_TOOL_CENTER)) {
    double radius = get_number(SV_TOOL_RAD, 0);
    double axis[3] = {0, 0, 1};
    if (code != BLOCK_CIRCULAR_MOTION) field_point(fields, SV_I_CURPOS, axis, axis);
    for (int32_t first : {SV_X_CURPOS, SV_X_CENTER}) {
      if (first == SV_X_CENTER && code != BLOCK_CIRCULAR_MOTION) continue;
      record_field* f = find_field(fields, first);
      for (int32_t k = 0; f && k < 3 && f[k].variable == first + k; ++k)
        if (f[k].set && !f[k].is_text) f[k].number += radius * axis[k];
    }
  }
  double origin_position[3];
  frame_apply(origin_position, block_state().current_position, block_state().origin_inverse.m);
  transform_fields(fields, block_state().origin, origin_position);
}

void set_start_reference_frame() {
  int32_t type = get_int(SV_REF_UCS_TYPE);
  const toolpath_index& index = tp_index();
  record_ref source = nullptr;
  int32_t code = BLOCK_BEGINNING_OF_TAPE, first = SV_X_REF;
  if (type == 1) source = index.beginning_of_tape;
  if (type == 2) {
    for (const toolpath_node* toolpath = index.first_toolpath; toolpath && !source; toolpath = toolpath->next)
      for (const procedure_node* procedure = toolpath->first_procedure; procedure && !source; procedure = procedure->next)
        source = procedure->origin;
    code = BLOCK_ORIGIN_CHANGE;
    first = SV_X_ORIGIN;
  }
  if (!source) return;
  record_field fields[max_record_fields];
  int32_t read_code = 0, qualifier = 0;
  int32_t block_num = engine().last_block_num;
  bool read = read_record(source, fields, &read_code, &qualifier) != nullptr;
  engine().last_block_num = block_num;
  if (!read || read_code != code) return;
  double v[9];
  get_fields(fields, first, 9, v);
  for (int32_t k = 0; k < 9; ++k) set_number(SV_X_REF + k, 0, v[k]);
}

void join_record_pieces(record_field* fields, int32_t target, int32_t first, int32_t count) {
  join_pieces(fields, target, first, count);
}

void restore_rapid_feed(int32_t code, int32_t qualifier) {
  if (!block_state().rapid_as_feed) return;
  if (code == BLOCK_LINEAR_MOTION && (qualifier == 2 || qualifier == 3 || qualifier == 5)) return;
  block_state().rapid_as_feed = false;
  if (code != BLOCK_FEED) set_feed(block_state().remembered_feed);
}
