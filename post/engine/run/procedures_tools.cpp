#include "post/engine/run/procedures_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/evaluation.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/toolpath_file.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int32_t holder_stages = 10;

procedures_state& g() { return current_session().post_run.procedures; }

// Procedure names by PROC_TYPE.
struct procedure_kind {
  const char* name;
  int32_t type;
};
const procedure_kind procedure_kinds[] = {
    {"MIL_USR", 1},  {"PROFILE", 1},  {"POCKET", 1},   {"SURMIL", 1},   {"SURCLR", 1},  {"SRFPRF", 1},
    {"SRFPKT", 1},   {"3D_STEP", 1},  {"REMACHIN", 1}, {"ZCUT", 1},     {"WCUT", 1},    {"PLNGMILL", 1},
    {"CURVE_MX", 1}, {"RULED_MX", 1}, {"ROUGH_5X", 1}, {"CLEANUP", 1},  {"5X_TRIMM", 1}, {"MW_5X", 1},
    {"NPOKET", 1},   {"DRILL", 2},    {"CONNECT", 3},  {"MIL_GO", 3},   {"DYNMC_MX", 3}, {"AUTO_DRL", 4},
};

double rounded(post_context* context, int32_t variable) {
  return round_to_variable_format(context, get_number(variable, 0), variable);
}

const char* yes_no(bool yes) { return yes ? "Yes" : "No"; }

void publish_times(double feed, double air) {
  set_time_text(SV_FEED_TIME, 0, feed);
  set_time_text(SV_AIR_TIME, 0, air);
  set_time_text(SV_TOTAL_TIME, 0, feed + air);
}

void add_feed(double minutes) {
  g().feed_time += minutes;
  tp_index().running_feed_time = g().feed_time;
}

// Minutes of a rapid move by the air feed, the rapid feed or the machine's axis speeds.
double rapid_minutes(double dx, double dy, double dz, double da, double db) {
  double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (g().air_feed) return g().air_feed_value > 0 ? distance / g().air_feed_value : 0;
  if (g().rapid_as_feed) return g().rapid_feed > 0 ? distance / g().rapid_feed : 0;
  const double moves[5] = {dx, dy, dz, da, db};
  double longest = 0;
  for (int32_t i = 0; i < 5; ++i) longest = std::max(longest, std::fabs(moves[i]) / g().speeds[i]);
  return longest;
}

tool_node* current_tool() {
  int32_t number = get_int(SV_TOOL_NUM);
  for (tool_node* tool = tp_index().first_tool; tool; tool = tool->next)
    if (tool->tool_number == number) return tool;
  return nullptr;
}

tool_run_values fresh_tool_values() { return tool_run_values{-1, 1, 0, 0}; }

void publish_xyz(const value_range<3>& xyz, int32_t first_min, int32_t first_max) {
  for (int32_t i = 0; i < 3; ++i) {
    set_number(first_min + i, 0, xyz.min[i]);
    set_number(first_max + i, 0, xyz.max[i]);
  }
}

void publish_ab(const value_range<2>& ab) {
  set_number(SV_A_MIN, 0, ab.min[0]);
  set_number(SV_A_MAX, 0, ab.max[0]);
  set_number(SV_B_MIN, 0, ab.min[1]);
  set_number(SV_B_MAX, 0, ab.max[1]);
}

// The value of one field of a record: false when the record has no such field or no value in it.
bool record_value(record_ref record, int32_t variable, double* number, std::string* text) {
  if (!record) return false;
  record_field fields[max_record_fields];
  int32_t code = 0;
  int32_t qualifier = 0;
  // Reading the record must not change the block number that messages show.
  int32_t block_num = engine().last_block_num;
  read_record(record, fields, &code, &qualifier);
  engine().last_block_num = block_num;
  for (const record_field* field = fields; field->variable != FIELD_END; ++field) {
    if (field->variable != variable) continue;
    if (!field->set) return false;
    if (number) *number = field->is_text ? std::atof(field->text) : field->number;
    if (text) *text = field->text;
    return true;
  }
  return false;
}

}  // namespace

void start_procedures_tools() {
  tp_index().running_feed_time = 0;
  set_tool_value_handler(tool_record_value);
}

void reset_procedures_tools() {
  g() = procedures_state{};
  start_procedures_tools();
}

void load_machine_speeds(post_context* context) {
  if (!context) return;
  const int32_t parameters[5] = {48, 49, 50, 51, 170};
  for (int32_t i = 0; i < 5; ++i) {
    double speed = context->parameters[parameters[i]].real_value * (i < 3 ? 1 : 360);
    g().speeds[i] = speed > 0 ? speed : (i < 3 ? default_linear_speed : default_rotary_speed);
  }
  g().rapid_as_feed = context->parameters[52].int_value != 0;
  g().rapid_feed = context->parameters[53].real_value;
}

void set_output_unit_factor(post_context* context) {
  double factor = 1.0;
  switch (context ? context->parameters[177].int_value : 0) {
    case 1: factor = 1.0; break;
    case 2: factor = output_inch_factor; break;
    case 3: factor = context->parameters[8].real_value; break;
    default: {
      std::string units;
      if (record_value(tp_index().beginning_of_tape, SV_PFM_UNITS, nullptr, &units) && equal_nocase(units.c_str(), "INCH"))
        factor = output_inch_factor;
      break;
    }
  }
  set_number(SV_FACTOR_, 0, factor);
  set_unit_factor(factor);
}

void set_tool_references(record_ref first, record_ref last) {
  g().first_tool = first;
  g().last_tool = last;
}
void set_next_procedure_tool(record_ref record) { g().next_procedure_tool = record; }
void set_next_group_tool(record_ref record) { g().next_group_tool = record; }
record_ref first_tool_reference() { return g().first_tool; }
record_ref last_tool_reference() { return g().last_tool; }

void derive_procedure_begin(post_context* context) {
  char name[max_text_length + 1];
  remove_blanks(name, get_text(SV_PROC_NAME, 0));
  int32_t type = 0;
  for (const procedure_kind& kind : procedure_kinds)
    if (equal_nocase(name, kind.name)) {
      type = kind.type;
      break;
    }
  set_number(SV_PROC_TYPE, 0, type);
  // The warning names the procedure as the toolpath gives it.
  if (type == 0) {
    std::string warning = std::string(message_text(MSG_UNKNOWN_PROCEDURE_TYPE)) + ": \"" + get_text(SV_PROC_NAME, 0) + "\"";
    print_text(warning.c_str());
  }

  std::string ucs = get_text(SV_PROC_UCSNAME, 0);
  bool known = std::any_of(g().ucs_names.begin(), g().ucs_names.end(),
                           [&](const std::string& listed) { return equal_nocase(listed.c_str(), ucs.c_str()); });
  set_number(SV_UCS_FIRST_USE, 0, known ? 0 : 1);
  if (!known && g().ucs_names.size() < static_cast<size_t>(max_ucs_names)) g().ucs_names.push_back(ucs);

  g().tolerance = no_procedure_tolerance;
  if (is_set(SV_PART_TOL, 0)) g().tolerance = get_number(SV_PART_TOL, 0);
  if (is_set(SV_CONT_TOL, 0) && get_number(SV_CONT_TOL, 0) < g().tolerance) g().tolerance = get_number(SV_CONT_TOL, 0);
  (void)context;
}

double procedure_tolerance() { return g().tolerance; }

void start_procedure_times() {
  g().feed_time = 0;
  g().air_time = 0;
  tp_index().running_feed_time = 0;
  publish_times(0, 0);
}

int32_t tool_change_qualifier(record_ref record, int32_t record_qualifier, bool further_tool_part) {
  if (record_qualifier != 0) return record_qualifier;
  if (record && record == g().first_tool) return TOOL_CHANGE_FIRST;
  if (record && record == g().last_tool) return TOOL_CHANGE_LAST;
  if (further_tool_part) return TOOL_CHANGE_MULTITOOL;
  return TOOL_CHANGE_PLAIN;
}

const char* shank_type(double bottom, double top, double diameter) {
  if (bottom == 0) return "Standard";
  if (bottom < diameter) return top != bottom ? "Conic" : "Narrow";
  return top == bottom ? "Standard" : "Conic";
}

void derive_tool_change(post_context* context) {
  set_number(SV_TOOL_CHANGES, 0, get_number(SV_TOOL_CHANGES, 0) + 1);
  g().tool_change_note = true;

  double length = get_number(SV_CLEAR_LENG, 0);
  bool holder = false;
  for (int32_t stage = 0; stage < holder_stages; ++stage) {
    double top = rounded(context, SV_HOLD_TOP01 + stage);
    double bottom = rounded(context, SV_HOLD_BOT01 + stage);
    if (top > 0) length += get_number(SV_HOLD_TOT01 + stage, 0);
    if (top > 0 || bottom > 0) holder = true;
  }
  double shank_top = rounded(context, SV_SHANK_TOP);
  if (shank_top > 0) length += get_number(SV_SHANK_TOT, 0);
  g().total_length = length;
  set_number(SV_TOOL_TOTAL_LENGTH, 0, length);
  set_text(SV_HOLDER_YN, 0, yes_no(holder));
  set_text(SV_SHANK_TYPE, 0, shank_type(rounded(context, SV_SHANK_BOT), shank_top, rounded(context, SV_DIAMETER_)));
  g().air_time += get_number(SV_TOOLCHANGE_TIME, 0) / 60;
}

bool tool_change_noted() { return g().tool_change_note; }
void clear_tool_change_note() { g().tool_change_note = false; }
double tool_total_length() { return g().total_length; }

tool_run_values* tool_values(int32_t ordinal) {
  if (ordinal < 1) return nullptr;
  while (g().tools.size() < static_cast<size_t>(ordinal)) g().tools.push_back(fresh_tool_values());
  return &g().tools[static_cast<size_t>(ordinal) - 1];
}

void set_tool_report_variables(const tool_report_variables& variables) { g().report = variables; }

void derive_procedure_end(post_context* context, int32_t* coolant_state) {
  // Coolant on: switch it off with the code of the state's letter (2 flood "a", 3 mist "b" ...).
  if (coolant_state && *coolant_state >= 2 && *coolant_state <= 5) {
    const char code[2] = {static_cast<char>('a' + *coolant_state - 2), '\0'};
    std::string text;
    if (choice_code_text(SV_MCH_COOL, code, text)) set_text(SV_MCH_COOL, 0, text.c_str());
    *coolant_state = 1;
  }

  if (!g().procedure_xyz.empty()) publish_xyz(g().procedure_xyz, SV_X_MIN, SV_X_MAX);
  if (!g().procedure_ab.empty()) publish_ab(g().procedure_ab);
  if (!g().procedure_frame_xyz.empty()) publish_xyz(g().procedure_frame_xyz, SV_PROC_X_MIN, SV_PROC_X_MAX);
  g().run_xyz.fold(g().procedure_xyz);
  g().run_ab.fold(g().procedure_ab);
  g().procedure_xyz.clear();
  g().procedure_frame_xyz.clear();
  g().procedure_ab.clear();

  publish_times(g().feed_time, g().air_time);
  g().total_feed += g().feed_time;
  g().total_air += g().air_time;

  std::string label;
  bool labelled = g().report.procedure_uid >= 0;
  if (labelled) format_variable(context, g().report.procedure_uid, 0, label);
  add_tool_usage(g().feed_time, labelled ? label.c_str() : nullptr);
  // The procedure's time now belongs to its tool.
  g().feed_time = 0;
  g().air_time = 0;
  tp_index().running_feed_time = 0;

  tool_node* tool = current_tool();
  if (!tool) return;
  tool_run_values* values = tool_values(tool->ordinal);
  values->total_length = get_number(SV_TOOL_TOTAL_LENGTH, 0);
  set_time_text(SV_TOOL_FEED_TIME, 0, tool->feed_time);
  set_number(SV_TOOL_CNT, 0, tool->ordinal);
  set_number(SV_TOOL_PROCS, 0, tool->procedure_count);
  set_text(SV_TOOL_PROCS_LIST, 0, tool->labels);

  if (g().report.min_clearance >= 0 && g().report.limit_by_holder >= 0) {
    std::string by_holder;
    format_variable(context, g().report.limit_by_holder, 0, by_holder);
    double clearance = equal_nocase(by_holder.c_str(), "yes") ? get_number(SV_CLEAR_LENG, 0)
                                                               : get_number(g().report.min_clearance, 0);
    if (clearance > values->min_clearance_length) values->min_clearance_length = clearance;
    if (clearance < 0) values->clearance_check = 0;
    set_number(SV_TOOL_MIN_CLR_LEN, 0, values->min_clearance_length);
    set_text(SV_TOOL_MIN_CLR_LEN_CHECK, 0, yes_no(values->clearance_check != 0));
  }
  if (g().report.compensation_2d3d >= 0) {
    if (get_int(g().report.compensation_2d3d) != 0) values->compensation_2d3d = 1;
    set_text(SV_TOOL_COMP_2D3D, 0, yes_no(values->compensation_2d3d != 0));
  }
}

void derive_tape_end(post_context* context) {
  (void)context;
  if (!g().run_xyz.empty()) publish_xyz(g().run_xyz, SV_X_MIN, SV_X_MAX);
  if (!g().run_ab.empty()) publish_ab(g().run_ab);
  publish_times(g().total_feed, g().total_air);
  set_number(SV_TOOL_CNT, 0, tp_index().last_tool ? tp_index().last_tool->ordinal : 0);
}

void add_linear_motion_time(const double from[3], const double to[3], bool rapid) {
  double dx = to[0] - from[0];
  double dy = to[1] - from[1];
  double dz = to[2] - from[2];
  if (rapid) {
    double da = get_number(SV_A_CURPOS, 0) - get_number(SV_A_LASTPOS, 0);
    double db = get_number(SV_B_CURPOS, 0) - get_number(SV_B_LASTPOS, 0);
    g().air_time += rapid_minutes(dx, dy, dz, da, db);
  } else {
    double feed = get_number(SV_MCH_FEED, 0);
    if (feed > 0) add_feed(std::sqrt(dx * dx + dy * dy + dz * dz) / feed);
  }
}

void add_rapid_time(const double from[3], const double to[3]) {
  g().air_time += rapid_minutes(to[0] - from[0], to[1] - from[1], to[2] - from[2], 0, 0);
}

void add_circular_motion_time() {
  double feed = get_number(SV_MCH_FEED, 0);
  if (feed > 0) add_feed(std::fabs(get_number(SV_ARC_ANG, 0) * pi * get_number(SV_RADIUS_, 0) / 180) / feed);
}

void add_cycle_time() {
  double initial = get_number(SV_CYC_DZINIT, 0);
  double clear = get_number(SV_CYC_CLEAR, 0);
  double depth = get_number(SV_CYC_DEPTH, 0);
  g().air_time += (initial + (initial - clear) + depth) / g().speeds[2];
  double feed = get_number(SV_MCH_FEED, 0);
  if (feed > 0) add_feed((clear + depth) * 1.2 / feed);
}

void set_air_feed_value(double feed) { g().air_feed_value = feed; }
void set_air_feed(bool on) { g().air_feed = on; }
bool air_feed_on() { return g().air_feed; }
double air_feed_value() { return g().air_feed_value; }

void push_times() {
  g().saved.push_back({g().feed_time, g().air_time});
  g().feed_time = 0;
  g().air_time = 0;
  tp_index().running_feed_time = 0;
}

void pop_times() {
  if (g().saved.empty()) return;
  g().feed_time = g().saved.back().feed;
  g().air_time = g().saved.back().air;
  g().saved.pop_back();
  tp_index().running_feed_time = g().feed_time;
}

void add_times(double feed_time, double air_time) {
  add_feed(feed_time);
  g().air_time += air_time;
}

double current_feed_time() { return g().feed_time; }
double current_air_time() { return g().air_time; }

void publish_tool_feed_time() { set_time_text(SV_TOOL_FEED_TIME, 0, tool_feed_time()); }

void widen_extents(const double point[3], const double procedure_point[3]) {
  bool by_machine = get_int(SV_MINMAX_VS_MACH) != 0;
  bool by_spindle = get_int(SV_MINMAX_SPINDLE) != 0;
  for (int i = 0; i < 3; ++i) {
    double value = point[i];
    if (by_machine) value -= machine().machine_zero[i];
    if (by_spindle) value += run_frames().head_offset[i];
    g().procedure_xyz.widen(i, value);
    g().procedure_frame_xyz.widen(i, procedure_point[i]);
  }
}

void widen_angle_extents(double a, double b) {
  g().procedure_ab.widen(0, a);
  g().procedure_ab.widen(1, b);
}

int32_t tool_record_value(int32_t function, int32_t variable, double* number, char* text) {
  record_ref record = nullptr;
  switch (function) {
    case KW_FIRST_TOOL: record = g().first_tool; break;
    case KW_NEXT_TOOL: record = g().next_group_tool ? g().next_group_tool : g().first_tool; break;
    case KW_LAST_TOOL: record = g().last_tool; break;
    case KW_NEXT_PROC_TOOL: record = g().next_procedure_tool; break;
    default: break;
  }
  // A reference left from an earlier toolpath is no record of the loaded one.
  const toolpath_index& index = tp_index();
  if (!record || !index.loaded || record < index.buffer || record >= index.buffer + index.used) return 0;
  double value = 0;
  std::string field;
  bool present = record_value(record, variable, &value, &field);
  if (number) *number = present ? value : 0;
  if (text) std::snprintf(text, max_text_length + 1, "%s", get_value_type(variable) == VALUE_TEXT && present ? field.c_str() : "");
  return 1;
}
