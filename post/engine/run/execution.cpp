#include "post/engine/run/execution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/evaluation.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/traces.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/nc_output.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/simulation_export.h"

namespace {

// Run-time messages of the interpreter.
constexpr int32_t MSG_NO_NAMED_BLOCK = 1126;
constexpr int32_t MSG_UNKNOWN_COMMAND = 1131;
constexpr int32_t MSG_REPEAT_LIMIT = 1132;
constexpr int32_t MSG_SYSTEM_CALL_FAILED = 1133;
constexpr int32_t MSG_BAD_POSITION_SOURCE = 1136;
constexpr int32_t MSG_BAD_ROTATION_SOURCE = 1137;
constexpr int32_t MSG_ZERO_Z_AXIS = 1138;
constexpr int32_t MSG_ZERO_X_AXIS = 1139;
constexpr int32_t MSG_NOT_PERPENDICULAR = 1140;
constexpr int32_t MSG_MACHINE_STYLE = 1141;
constexpr int32_t MSG_MACHINE_AXIS = 1142;
constexpr int32_t MSG_MACHINE_UNDEFINED = 1143;
constexpr int32_t MSG_ALPHA_RANGE = 1144;
constexpr int32_t MSG_BETA_RANGE = 1145;
constexpr int32_t MSG_MISSING_BLOCK = 1199;
constexpr int32_t MSG_COMMAND_TOO_LONG = 1201;

constexpr int32_t max_repeat_rounds = 100000;
constexpr size_t max_command_length = 1023;

missing_warnings& missing() { return current_session().post_run.missing; }
system_call_settings& system_calls() { return current_session().system_calls; }

bool on(int32_t variable) { return get_number(variable, 0) != 0; }

int32_t round_to_int(double value) {
  double r = std::floor(value + 0.5);
  if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

// The number of an evaluated node.
double number_of(const expression_node* node) {
  if (node->value_type == 2) return node->boolean_value ? 1 : 0;
  if (node->kind == -2) return node->integer_value;
  return node->number;
}

int32_t report_text(int32_t number, const char* text) {
  std::string format = message_text(number);
  return runtime_error(format_message(format.c_str(), "s", text).c_str());
}

void trace_text(const std::string& text) {
  if (engine().trace_execute) trace_write(text.c_str());
}

template <class... Args>
void trace_format(const char* format, Args... args) {
  if (!engine().trace_execute) return;
  char line[1200];
  std::snprintf(line, sizeof line, format, args...);
  trace_write(line);
}

// Evaluates an optional index expression: 1 with the rounded index (0 without one).
int32_t evaluate_index(post_context* context, expression_node* index, int32_t* value) {
  *value = 0;
  if (!index) return 1;
  if (!evaluate(context, index)) return 0;
  *value = round_to_int(number_of(index));
  return 1;
}

// Gives the variable (or element) the value of an evaluated node: text variables take texts, or
// numbers printed with "%g"; numeric ones take numbers, or texts read as numbers.
void assign_value(int32_t variable, int32_t index, const expression_node* value) {
  if (get_value_type(variable) == VALUE_TEXT) {
    if (value->value_type == 1) {
      set_text(variable, index, value->text);
    } else {
      char printed[64];
      std::snprintf(printed, sizeof printed, "%g", number_of(value));
      set_text(variable, index, printed);
    }
    return;
  }
  if (value->value_type == 1) {
    char* end = nullptr;
    double read = std::strtod(value->text, &end);
    set_number(variable, index, end == value->text ? 0 : read);
  } else {
    set_number(variable, index, number_of(value));
  }
}

void trace_result(int32_t variable, bool indexed, int32_t index) {
  if (!engine().trace_execute) return;
  char piece[400];
  std::string line = "Result:    ";
  line += get_name(variable);
  if (indexed) {
    std::snprintf(piece, sizeof piece, "[%d] = ", index);
    line += piece;
  } else {
    line += " = ";
  }
  if (identical_group* group = get_group(variable))
    for (identical_member* member = group->members; member; member = member->next)
      if (member->number != variable) line += std::string(get_name(member->number)) + " = ";
  if (get_value_type(variable) == VALUE_TEXT)
    std::snprintf(piece, sizeof piece, "\"%s\"\n", get_text(variable, index));
  else
    std::snprintf(piece, sizeof piece, "%f\n", get_number(variable, index));
  line += piece;
  trace_write(line.c_str());
}

// ---------------------------------------------------------------- statements

int32_t run_assignment(post_context* context, post_statement* statement) {
  if (!evaluate(context, statement->expression)) return 0;
  int32_t index = 0;
  if (!evaluate_index(context, statement->index, &index)) return 0;
  assign_value(statement->variable, index, statement->expression);
  trace_result(statement->variable, statement->index != nullptr, index);
  return error_occurred() ? 0 : 1;
}

int32_t run_set_flags(post_context* context, post_statement* statement) {
  for (expression_node* reference = statement->expression; reference; reference = reference->next_sibling) {
    int32_t index = 0;
    if (!evaluate_index(context, reference->first_child, &index)) return 0;
    if (statement->code == KW_KEEP) continue;
    bool value = statement->code == KW_SET_ON;
    if (!reference->first_child && is_array(reference->variable))
      set_set_flag_all_elements(reference->variable, value);
    else
      set_set_flag(reference->variable, index, value);
  }
  return 1;
}

int32_t run_if(post_context* context, post_statement* statement, int32_t line) {
  if (!evaluate(context, statement->expression)) return 0;
  bool condition = statement->expression->boolean_value;
  trace_format("Condition: %s\n", condition ? "TRUE" : "FALSE");
  post_statement* list = condition ? statement->then_list : statement->else_list;
  return execute_statements(list, context, line);
}

// The body runs at least once; the round that passes the limit is the last (100,001 rounds).
int32_t run_repeat(post_context* context, post_statement* statement, int32_t line) {
  for (int32_t round = 1;; ++round) {
    if (!execute_statements(statement->then_list, context, line)) return 0;
    if (!evaluate(context, statement->expression)) return 0;
    bool done = statement->expression->boolean_value;
    trace_format("\nUntil:     %s\n", done ? "TRUE (break loop)" : "FALSE (continue loop)");
    if (done) return 1;
    if (round > max_repeat_rounds) {
      report_error(MSG_REPEAT_LIMIT);
      return 0;
    }
  }
}

int32_t run_string_split(post_context* context, post_statement* statement) {
  expression_node* source = statement->expression;
  expression_node* delimiter = source ? source->next_sibling : nullptr;
  if (!delimiter || !evaluate(context, source) || !evaluate(context, delimiter)) return 0;
  std::string rest = source->text;
  std::string separator = delimiter->text;
  std::string trace = "Source string: \"" + rest + "\", Delimiter: \"" + separator + "\", ";
  for (expression_node* target = delimiter->next_sibling; target; target = target->next_sibling) {
    int32_t index = 0;
    if (!evaluate_index(context, target->first_child, &index)) return 0;
    std::string part;
    size_t at = target->next_sibling && !separator.empty() ? rest.find(separator) : std::string::npos;
    if (!target->next_sibling) {
      part = rest;
      rest.clear();
    } else if (at != std::string::npos) {
      part = rest.substr(0, at);
      rest = rest.substr(at + separator.size());
    } else {
      part = rest;
      rest.clear();
    }
    set_text(target->variable, index, part.c_str());
    char piece[32] = " = ";
    if (target->first_child) std::snprintf(piece, sizeof piece, "[%d] = ", index);
    trace += std::string(get_name(target->variable)) + piece + "\"" + part + "\"" +
             (target->next_sibling ? ", " : "\n");
  }
  trace_text(trace);
  return error_occurred() ? 0 : 1;
}

int32_t run_call(post_context* context, post_statement* statement, int32_t line) {
  post_section* procedure = statement->procedure;
  if (!procedure) return report_error(MSG_UNKNOWN_COMMAND);
  // The caller's name comes back after the call.
  char remembered[max_text_length + 1];
  const char* caller = get_text(SV_KVO_PROC_NAME, 0);
  size_t length = strnlen(caller, max_text_length);
  std::memcpy(remembered, caller, length);
  remembered[length] = '\0';
  set_text(SV_KVO_PROC_NAME, 0, procedure->name ? procedure->name : "");
  std::string trace = "Parameters ";
  const procedure_param* parameter = procedure->parameters;
  for (expression_node* argument = statement->expression; argument && parameter;
       argument = argument->next_sibling, parameter = parameter->next) {
    if (!evaluate(context, argument)) return 0;
    assign_value(parameter->number, 0, argument);
    char piece[400];
    if (argument->value_type == 1)
      std::snprintf(piece, sizeof piece, "%s = \"%s\"", get_name(parameter->number), argument->text);
    else
      std::snprintf(piece, sizeof piece, "%s = %f", get_name(parameter->number), number_of(argument));
    trace += piece;
    trace += argument->next_sibling && parameter->next ? ", " : "\n";
  }
  if (statement->expression) trace_text(trace);
  if (!execute_statements(procedure->statements, context, line)) return 0;
  set_text(SV_KVO_PROC_NAME, 0, remembered);
  return 1;
}

int32_t run_stop(post_context* context, post_statement* statement) {
  std::string text;
  if (statement->expression) {
    if (!evaluate(context, statement->expression)) return 0;
    text = statement->expression->text;
  }
  stop_message(text.c_str());
  set_error_occurred(true);
  return 0;
}

bool registry_allows_system_calls() {
  DWORD value = 0;
  DWORD size = sizeof value;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, system_call_key, system_call_value, RRF_RT_REG_DWORD, nullptr,
                                &value, &size);
  return status == ERROR_SUCCESS && value != 0;
}

// Runs the command without a shell: 1 when it ran and ended with status 0.
int32_t launch_command(const std::string& command) {
  std::vector<std::u16string> argv = win::SplitCommandLine(win::ToUtf16(command));
  if (argv.empty() || argv[0].empty()) return 0;
  win::LaunchOptions options;
  options.wait = true;
  options.timeoutMs = system_calls().time_limit_ms;
  options.killOnTimeout = true;
  win::LaunchResult result = win::LaunchProgram(argv, options);
  return result.status == win::LaunchStatus::Exited && result.exitCode == 0 ? 1 : 0;
}

int32_t run_system_call(post_context* context, post_statement* statement) {
  std::string command;
  for (const output_item* item = statement->output; item; item = item->next) {
    if (item->kind == OUTPUT_TEXT) {
      command += item->text ? item->text : "";
    } else if (item->kind == OUTPUT_CONTROL) {
      command += static_cast<char>(item->character);
    } else if (item->kind == OUTPUT_VARIABLE) {
      int32_t index = 0;
      if (!evaluate_index(context, item->index, &index)) return 0;
      std::string value;
      if (has_value(item->variable, index)) format_variable(context, item->variable, index, value);
      command += value;
    }
  }
  if (command.size() > max_command_length) return report_error(MSG_COMMAND_TOO_LONG);
  trace_format("Executing Script Command:    \"%s\"\n", command.c_str());
  int32_t success = 0;
  if (engine().system_call) {
    success = engine().system_call(command.c_str()) != 0;
  } else if (system_calls_allowed()) {
    print_text(("System call: " + command + "\n").c_str());
    success = launch_command(command);
  } else {
    print_text(("System call not allowed (AllowSystemCalls is off): " + command + "\n").c_str());
  }
  if (!success) return report_text(MSG_SYSTEM_CALL_FAILED, command.c_str());
  return 1;
}

// Evaluates `count` numeric arguments of a machine statement.
int32_t numeric_arguments(post_context* context, post_statement* statement, double* values, int32_t count) {
  expression_node* argument = statement->expression;
  for (int32_t i = 0; i < count; ++i, argument = argument ? argument->next_sibling : nullptr) {
    if (!argument || !evaluate(context, argument)) return 0;
    values[i] = number_of(argument);
  }
  return 1;
}

int32_t run_define_machine(post_context* context, post_statement* statement) {
  double values[3];
  if (!numeric_arguments(context, statement, values, 3)) return 0;
  int32_t style = round_to_int(values[0]), axis_a = round_to_int(values[1]), axis_b = round_to_int(values[2]);
  trace_format("DEFINE MACHINE: Style %d, Axis A %d, Axis B %d\n", style, axis_a, axis_b);
  if (style < 0 || style > 2) return report_error(MSG_MACHINE_STYLE);
  if (axis_a > 20 || axis_b > 20) return report_error(MSG_MACHINE_AXIS);
  if (!machine_ops().define_machine || !machine_ops().define_machine(style, axis_a, axis_b))
    return report_error(MSG_MACHINE_UNDEFINED);
  return 1;
}

int32_t run_move_manual(post_context* context, post_statement* statement) {
  double v[5];
  if (!numeric_arguments(context, statement, v, 5)) return 0;
  trace_format("MOVE MACHINE: X %f, Y %f, Z %f, alpha %f, beta %f\n", v[0], v[1], v[2], v[3], v[4]);
  if (on(SV_REVERSE_X_AXIS)) v[0] = -v[0];
  if (on(SV_REVERSE_Y_AXIS)) v[1] = -v[1];
  if (on(SV_REVERSE_Z_AXIS)) v[2] = -v[2];
  if (on(SV_M5_A_REVERSED)) v[3] = -v[3];
  if (on(SV_M5_B_REVERSED)) v[4] = -v[4];
  if (v[3] < get_number(SV_M5_A_MIN_ANG, 0) || v[3] > get_number(SV_M5_A_MAX_ANG, 0))
    return report_error(MSG_ALPHA_RANGE);
  if (v[4] < get_number(SV_M5_B_MIN_ANG, 0) || v[4] > get_number(SV_M5_B_MAX_ANG, 0))
    return report_error(MSG_BETA_RANGE);
  if (machine_ops().move_machine && !machine_ops().move_machine(v[0], v[1], v[2], v[3], v[4])) return 0;
  // The simulation follows the machine to its new position.
  if (machine_ops().simulation_block) machine_ops().simulation_block(simulation_move_machine_code, 0);
  return error_occurred() ? 0 : 1;
}

int32_t run_workplane_ucs(post_context* context, post_statement* statement) {
  double v[3];
  if (!numeric_arguments(context, statement, v, 3)) return 0;
  int32_t mode = round_to_int(v[0]);
  trace_format("CALC_WORKPLANE_UCS, mode %d, alpha %f, beta %f\n", mode, v[1], v[2]);
  if (machine_ops().calc_workplane_ucs) return machine_ops().calc_workplane_ucs(mode, v[1], v[2]);
  return 1;
}

int32_t run_virtual_angles(post_context* context, post_statement* statement) {
  double v[1];
  if (!numeric_arguments(context, statement, v, 1)) return 0;
  int32_t selector = round_to_int(v[0]);
  trace_format("CALC_VIRTUAL_ANGLES, rotmat %d\n", selector);
  if (machine_ops().calc_virtual_angles) return machine_ops().calc_virtual_angles(selector);
  return 1;
}

int32_t run_sim_comment(post_context* context, post_statement* statement) {
  if (!statement->expression || !evaluate(context, statement->expression)) return 0;
  trace_format("SIM_COMMENT: \"%s\"\n", statement->expression->text);
  if (machine_ops().simulation_comment) machine_ops().simulation_comment(statement->expression->text);
  return 1;
}

// ---------------------------------------------------------------- SET_OUTPUT_UCS

void read3(int32_t first, double v[3]) {
  for (int32_t k = 0; k < 3; ++k) v[k] = get_number(first + k, 0);
}

bool any_set(int32_t first, int32_t count) {
  for (int32_t k = 0; k < count; ++k)
    if (is_set(first + k, 0)) return true;
  return false;
}

int32_t run_set_output_ucs(post_context* context, post_statement* statement) {
  double v[2];
  if (!numeric_arguments(context, statement, v, 2)) return 0;
  int32_t position = round_to_int(v[0]), rotation = round_to_int(v[1]);
  trace_format("POST UCS, position %d, rotation %d\n", position, rotation);
  const block_run_state& state = block_state();
  double origin[3] = {0, 0, 0};
  switch (position) {
    case 1: break;
    case 2: for (int32_t k = 0; k < 3; ++k) origin[k] = state.reference.m[9 + k]; break;
    case 3: for (int32_t k = 0; k < 3; ++k) origin[k] = state.origin.m[9 + k]; break;
    case 4:
      if (any_set(SV_X_NONROT_UCS, 3)) {
        double world[3];
        read3(SV_X_NONROT_UCS, world);
        frame_unapply(origin, world, state.reference.m);
      } else {
        read3(SV_X_OUTPUT_UCS, origin);
      }
      break;
    case 5: for (int32_t k = 0; k < 3; ++k) origin[k] = state.output.m[9 + k]; break;
    default: return report_error(MSG_BAD_POSITION_SOURCE);
  }
  double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  switch (rotation) {
    case 1: break;
    case 2: mat_column(z, state.origin.m, 3); mat_column(x, state.origin.m, 1); break;
    case 3: read3(SV_I_WORKPLANE, z); read3(SV_IX_WORKPLANE, x); break;
    case 4: mat_column(z, state.tool.m, 3); mat_column(x, state.tool.m, 1); break;
    case 5:
      if (any_set(SV_I_NONROT_UCS, 6)) {
        double wz[3], wx[3];
        read3(SV_I_NONROT_UCS, wz);
        read3(SV_IX_NONROT_UCS, wx);
        frame_unapply_direction(z, wz, state.reference.m);
        frame_unapply_direction(x, wx, state.reference.m);
      } else {
        read3(SV_I_OUTPUT_UCS, z);
        read3(SV_IX_OUTPUT_UCS, x);
      }
      break;
    case 6: mat_column(z, state.output.m, 3); mat_column(x, state.output.m, 1); break;
    default: return report_error(MSG_BAD_ROTATION_SOURCE);
  }
  double z_length = vec_length(z), x_length = vec_length(x);
  if (z_length == 0) return report_error(MSG_ZERO_Z_AXIS);
  if (x_length == 0) return report_error(MSG_ZERO_X_AXIS);
  for (int32_t k = 0; k < 3; ++k) {
    z[k] /= z_length;
    x[k] /= x_length;
  }
  if (std::fabs(z[0] * x[0] + z[1] * x[1] + z[2] * x[2]) > 1e-6) return report_error(MSG_NOT_PERPENDICULAR);

  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_OUTPUT_UCS + k, 0, origin[k]);
    set_number(SV_I_OUTPUT_UCS + k, 0, z[k]);
    set_number(SV_IX_OUTPUT_UCS + k, 0, x[k]);
  }
  double world_origin[3], world_z[3], world_x[3];
  frame_apply(world_origin, origin, state.reference.m);
  mat_mul_vec(world_z, z, state.reference.m);
  mat_mul_vec(world_x, x, state.reference.m);
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_NONROT_UCS + k, 0, world_origin[k]);
    set_number(SV_I_NONROT_UCS + k, 0, world_z[k]);
    set_number(SV_IX_NONROT_UCS + k, 0, world_x[k]);
  }
  for (int32_t k = 0; k < 9; ++k) set_set_flag(SV_X_NONROT_UCS + k, 0, false);
  frame_value frame;
  frame_from_axes(frame.m, origin, z, x);
  block_state().output = frame;
  if (machine_ops().install_output_frame) machine_ops().install_output_frame(frame.m);
  return 1;
}

// ---------------------------------------------------------------- blocks

post_section* find_named_block(post_context* context, int32_t code, const char* qualifier) {
  for (post_section* block = context->qualified_blocks; block; block = block->next)
    if (block->block_code == code && equal_nocase(block->qualifier ? block->qualifier : "", qualifier)) return block;
  return nullptr;
}

post_section* block_with_fallback(post_context* context, int32_t code, int32_t qualifier) {
  // A block outside the table has no slot (records are checked when filed; this keeps it so).
  if (code < 0 || code >= block_row_count || qualifier < 0) return nullptr;
  int32_t row = code + qualifier;
  post_section* block = row >= 0 && row < block_row_count ? context->block_slots[row] : nullptr;
  if (block) return block;
  post_section* const* slots = context->block_slots;
  switch (code) {
    case BLOCK_LINEAR_MOTION:
      if (qualifier == 2 || qualifier == 5) return slots[BLOCK_LINEAR_MOTION + 3] ? slots[BLOCK_LINEAR_MOTION + 3] : slots[BLOCK_LINEAR_MOTION];
      break;
    case BLOCK_CYCLE:
      if (qualifier == 1 || qualifier == 4 || qualifier == 5) return nullptr;
      if (qualifier == 3) return slots[BLOCK_CYCLE + 2] ? slots[BLOCK_CYCLE + 2] : slots[BLOCK_CYCLE];
      if (qualifier == 6) return slots[BLOCK_CYCLE + 4];
      return slots[BLOCK_CYCLE];
    case BLOCK_POST_SCRIPT:
      if (qualifier == 1) return nullptr;
      break;
    default: break;
  }
  return qualifier != 0 ? slots[code] : nullptr;
}

void warn_missing(int32_t code, int32_t qualifier) {
  bool* flag = nullptr;
  std::string name;
  if (code == BLOCK_LINEAR_MOTION || code == BLOCK_CIRCULAR_MOTION) {
    flag = code == BLOCK_LINEAR_MOTION ? &missing().linear : &missing().circular;
    name = block_display_name(code);
  } else if (code == BLOCK_CYCLE && (qualifier == 0 || qualifier == 2 || qualifier == 3)) {
    flag = &missing().cycle;
    name = "CYCLE";
  } else if (code == BLOCK_CYCLE && (qualifier == 4 || qualifier == 6)) {
    flag = &missing().cycle_special;
    name = "CYCLE : special";
  }
  if (!flag || *flag) return;
  *flag = true;
  std::string format = message_text(MSG_MISSING_BLOCK);
  runtime_warning(format_message(format.c_str(), "s", name.c_str()).c_str());
}

void trace_block_header() {
  if (!engine().trace_execute) return;
  std::string name = get_text(SV_BLOCK_NAME, 0);
  std::string qualifier = get_text(SV_QUALIFIER_NAME, 0);
  trace_format("\nBlock: %s (%s)\n-------------------------\n", name.c_str(), qualifier.c_str());
}

bool is_motion_block(int32_t code) {
  return code == BLOCK_CIRCULAR_MOTION || code == BLOCK_CYCLE || code == BLOCK_LINEAR_MOTION;
}

}  // namespace

void set_system_calls_allowed(int32_t allowed) { system_calls().allowed = allowed < 0 ? -1 : allowed != 0; }

bool system_calls_allowed() {
  if (system_calls().allowed >= 0) return system_calls().allowed != 0;
  return registry_allows_system_calls();
}

void set_system_call_time_limit(uint32_t milliseconds) { system_calls().time_limit_ms = milliseconds; }

int32_t execute_block(post_context* context, int32_t code, int32_t qualifier) {
  if (!context) return 0;
  int32_t row = code + qualifier;
  set_block_names(row);
  if (code == BLOCK_STARTUP) missing() = missing_warnings{};
  post_section* block = block_with_fallback(context, code, qualifier);
  trace_block_header();
  int32_t result = 1;
  if (block) {
    if (on(SV_M5_CHECK_LIMITS) && is_motion_block(code) && machine_ops().check_machine_limits &&
        !machine_ops().check_machine_limits(code))
      return 0;
    bool connection = machine_ops().inside_connection && machine_ops().inside_connection();
    if (get_int(SV_AXIS_NUM) > 3 && !connection && machine_ops().five_axis_values &&
        !machine_ops().five_axis_values(code))
      return 0;
    result = execute_statements(block->statements, context, 0);
  } else {
    warn_missing(code, qualifier);
  }
  if (machine_ops().simulation_block) machine_ops().simulation_block(code, qualifier);
  // A simulation value too long for its format stops the run.
  return result && !error_occurred() ? 1 : 0;
}

block_runner post_blocks(post_context* context) { return block_runner{execute_block, context}; }

int32_t execute_named_block(post_context* context, const char* name, const char* qualifier) {
  if (!context) return 0;
  int32_t code = -1;
  if (name && equal_nocase(name, "SET UCS")) code = BLOCK_SET_UCS;
  if (name && equal_nocase(name, "MACHINE CONTROL")) code = BLOCK_MACHINE_CONTROL;
  post_section* block = code >= 0 ? find_named_block(context, code, qualifier ? qualifier : "") : nullptr;
  if (!block) return report_error(MSG_NO_NAMED_BLOCK);
  set_text(SV_QUALIFIER_NAME, 0, qualifier ? qualifier : "");
  set_text(SV_BLOCK_NAME, 0, block_display_name(code));
  trace_block_header();
  return execute_statements(block->statements, context, 0);
}

int32_t execute_statements(post_statement* list, post_context* context, int32_t line) {
  engine_state& state = engine();
  for (post_statement* statement = list; statement; statement = statement->next) {
    if (!execute_statement(context, statement, line) || error_occurred()) return 0;
    if (state.trace_single_step && state.single_step) {
      int32_t answer = state.single_step(state.statement_line);
      if (answer == 0) return 0;
      if (answer == 2) set_number(SV_TRACE_SINGLESTEP, 0, 0);
    }
  }
  return 1;
}

int32_t execute_statement(post_context* context, post_statement* statement, int32_t line) {
  if (!context || !statement) return 0;
  engine_state& state = engine();
  state.statement_line = line != 0 ? line : statement->line;
  if (state.trace_execute) {
    std::string text = "\nExecuting: ";
    print_statement(context, statement, text, 0, false);
    trace_write(text.c_str());
  }
  switch (statement->code) {
    case KW_SET_ON:
    case KW_SET_OFF:
    case KW_KEEP: return run_set_flags(context, statement);
    case KW_IF: return run_if(context, statement, line);
    case KW_REPEAT: return run_repeat(context, statement, line);
    case KW_OUTPUT:
    case KW_PRINT:
    case KW_PRINT0: case KW_PRINT1: case KW_PRINT2: case KW_PRINT3: case KW_PRINT4: case KW_PRINT5:
    case KW_PRINT6: case KW_PRINT7: case KW_PRINT8: case KW_PRINT9: case KW_PRINT10:
      return execute_output(statement, context, state.statement_line);
    case KW_STR_SPLIT: return run_string_split(context, statement);
    case KW_KVO_CALLPROC: return run_call(context, statement, line);
    case KW_KVO_STOP: return run_stop(context, statement);
    case KW_OUTPUT_REDIRECT: return output_redirect(statement);
    case KW_OUTPUT_BACK: return output_back();
    case KW_OUTPUT_CLOSE: return output_close();
    case KW_SYSTEM_CALL: return run_system_call(context, statement);
    case KW_SEQ_LEVEL_NEXT: return seq_level_next();
    case KW_SEQ_LEVEL_BACK: return seq_level_back();
    case KW_DEFINE_MACHINE: return run_define_machine(context, statement);
    case KW_MOVE_MANUAL: return run_move_manual(context, statement);
    case KW_CALC_WORKPLANE_UCS: return run_workplane_ucs(context, statement);
    case KW_CALC_VIRTUAL_ANGLES: return run_virtual_angles(context, statement);
    case KW_SET_OUTPUT_UCS: return run_set_output_ucs(context, statement);
    case KW_SIM_COMMENT: return run_sim_comment(context, statement);
    case KW_ASSIGN: return run_assignment(context, statement);
    default: return report_error(MSG_UNKNOWN_COMMAND);
  }
}

void apply_declarations(post_context* context) {
  if (!context || !context->declarations) return;
  for (const post_statement* declaration = context->declarations->statements; declaration;
       declaration = declaration->next) {
    for (const variable_list_item* item = declaration->variables; item; item = item->next) {
      if (declaration->code == KW_FORMAT && item->number >= first_system_variable)
        set_format_type(item->number, declaration->auxiliary);
      else if (declaration->code == KW_MODAL)
        set_modal(item->number, true);
    }
  }
}
