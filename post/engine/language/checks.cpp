#include "post/engine/language/checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/evaluation.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/traces.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

// ---------------------------------------------------------------- scenarios

connection_scenario* copy_builtin_scenario(post_context* context, const builtin_scenario& builtin) {
  memory_pool* pool = &context->pool;
  auto* scenario = static_cast<connection_scenario*>(pool_alloc(pool, sizeof(connection_scenario), 8));
  if (!scenario) return nullptr;
  std::snprintf(scenario->name, sizeof scenario->name, "%s", builtin.name);
  scenario_action** action_end = &scenario->actions;
  for (int32_t a = 0; a < builtin.action_count; ++a) {
    const builtin_action& from = builtin.actions[a];
    auto* action = static_cast<scenario_action*>(pool_alloc(pool, sizeof(scenario_action), 8));
    if (!action) return nullptr;
    action->code = from.code;
    action_argument** argument_end = &action->arguments;
    for (int32_t n = 0; n < from.argument_count; ++n) {
      auto* argument = static_cast<action_argument*>(pool_alloc(pool, sizeof(action_argument), 8));
      if (!argument) return nullptr;
      argument->kind = from.arguments[n].kind;
      argument->value = from.arguments[n].value;
      std::snprintf(argument->text, sizeof argument->text, "%s", from.arguments[n].text ? from.arguments[n].text : "");
      *argument_end = argument;
      argument_end = &argument->next;
    }
    *action_end = action;
    action_end = &action->next;
  }
  return scenario;
}

const char* first_text_argument(const scenario_action* action) {
  for (const action_argument* argument = action->arguments; argument; argument = argument->next)
    if (argument->kind == ARGUMENT_TEXT) return argument->text;
  return "";
}

bool has_qualified_block(const post_context* context, int32_t code, const char* qualifier) {
  for (const post_section* block = context->qualified_blocks; block; block = block->next)
    if (block->block_code == code && equal_nocase(block->qualifier ? block->qualifier : "", qualifier)) return true;
  return false;
}

// 1, or 0 with the error recorded.
int32_t check_action(const post_context* context, const connection_scenario* scenario, const scenario_action* action) {
  char message[1024];
  if (action->code == KW_SET_UCS || action->code == KW_MACHINE_CONTROL) {
    char qualifier[max_text_length + 1];
    remove_blanks(qualifier, first_text_argument(action));
    bool set_ucs = action->code == KW_SET_UCS;
    if (has_qualified_block(context, set_ucs ? BLOCK_SET_UCS : BLOCK_MACHINE_CONTROL, qualifier)) return 1;
    std::snprintf(message, sizeof message,
                  "Action %s with qualifier \"%s\" is used in scenario \"%s\" but block is NOT defined",
                  set_ucs ? "SETUCS" : "MACHINECONTROL", qualifier, scenario->name);
    return record_first_error(message);
  }
  if (action->code == KW_MOVE_SAFE && !context->block_slots[BLOCK_MOVE_TO_SAFE]) {
    std::snprintf(message, sizeof message, "Action MOVE_SAFE is used in scenario \"%s\", but block is NOT defined",
                  scenario->name);
    return record_first_error(message);
  }
  return 1;
}

// ---------------------------------------------------------------- variables

bool is_interaction_variable(const post_context* context, int32_t number) {
  for (int32_t n = 0; n < context->interaction_count; ++n)
    if (context->interaction_variables[n] == number) return true;
  return false;
}

void reset_record(post_variable& record, bool interaction, bool keep_value) {
  record.modal = false;
  record.group = nullptr;
  record.set = interaction;
  record.has_value = interaction;
  if (keep_value) return;
  record.number_value = 0;
  record.text_value[0] = '\0';
}

// Where a run default comes from.
enum default_source : int32_t { FIXED_NUMBER, FIXED_TEXT, PARAMETER_TEXT, PARAMETER_REAL, PARAMETER_INT };

struct run_default {
  int32_t variable;
  default_source source;
  int32_t parameter;  // for the parameter sources
  double number;      // FIXED_NUMBER
  const char* text;   // FIXED_TEXT
};

constexpr run_default zero(int32_t variable) { return {variable, FIXED_NUMBER, 0, 0, nullptr}; }
constexpr run_default number(int32_t variable, double value) { return {variable, FIXED_NUMBER, 0, value, nullptr}; }
constexpr run_default text(int32_t variable, const char* value) { return {variable, FIXED_TEXT, 0, 0, value}; }
constexpr run_default param_text(int32_t variable, int32_t p) { return {variable, PARAMETER_TEXT, p, 0, nullptr}; }
constexpr run_default param_real(int32_t variable, int32_t p) { return {variable, PARAMETER_REAL, p, 0, nullptr}; }
constexpr run_default param_int(int32_t variable, int32_t p) { return {variable, PARAMETER_INT, p, 0, nullptr}; }

// The defaults a run starts from, mostly the post's definition parameters. TRANSF_MODE and
// Z_SAFE_POS are computed apart.
const run_default run_defaults[] = {
    zero(SV_TRACE_LINENO), zero(SV_TRACE_TPBLOCK), zero(SV_TRACE_EXECUTE), zero(SV_TRACE_SINGLESTEP),
    zero(SV_OFST_TOOL_CENTER), zero(SV_OUTPUT_SUSPEND),
    param_real(SV_CIRC_TOL, 57),
    param_text(SV_CODE_DWELL, 103),
    param_text(SV_CODE_LIN_FAST, 42), param_text(SV_CODE_LIN_FEED, 43),
    param_text(SV_CODE_CUTCOM_OFF, 39), param_text(SV_CODE_CUTCOM_LEFT, 40), param_text(SV_CODE_CUTCOM_RIGHT, 41),
    param_text(SV_CODE_CIRC_CW, 54), param_text(SV_CODE_CIRC_CCW, 55),
    param_text(SV_CODE_SPIN_CW, 31), param_text(SV_CODE_SPIN_CCW, 32), param_text(SV_CODE_SPIN_OFF, 33),
    param_text(SV_CODE_COOL_OFF, 34), param_text(SV_CODE_FLOOD_ON, 35), param_text(SV_CODE_MIST_ON, 36),
    param_text(SV_CODE_THROUGH_ON, 37), param_text(SV_CODE_AIR_ON, 38),
    param_text(SV_CODE_FLOOD_OFF, 119), param_text(SV_CODE_MIST_OFF, 120), param_text(SV_CODE_THROUGH_OFF, 121),
    param_text(SV_CODE_AIR_OFF, 122),
    param_text(SV_CODE_RETR_INIT, 76), param_text(SV_CODE_RETR_CLEAR, 77),
    param_text(SV_CODE_CUTCOM_LEN, 176),
    param_int(SV_SEQ_START, 102), param_int(SV_SEQ_NUM, 102), param_int(SV_SEQ_INC, 105), param_int(SV_SEQ_MAX, 118),
    param_real(SV_ARCS_MIN_SEGS, 58),
    param_real(SV_ARCS_LARGE_RAD, 110), param_real(SV_ARCS_SMALL_RAD, 112), param_real(SV_ARCS_SMALL_LEN, 113),
    param_real(SV_ARCS_MAX_SEGLEN, 115), param_real(SV_ARCS_MAX_ANGLE, 151),
    param_int(SV_ARCS_CTRL_BYPLANE, 99), param_int(SV_SUBS_CTRL_BYPLANE, 100), param_int(SV_CYC_CTRL_BYPLANE, 101),
    param_real(SV_CON_MAX_ALPHA, 125), param_real(SV_CON_MAX_BETA, 126), param_real(SV_CON_MAX_DIST, 127),
    param_real(SV_LONG_CON_X, 128), param_real(SV_LONG_CON_Y, 129), param_real(SV_LONG_CON_Z, 130),
    param_real(SV_LONG_CON_A, 131), param_real(SV_LONG_CON_B, 132),
    param_int(SV_X5_CON_TANGENT, 133), param_real(SV_X5_CON_RETRACT, 134), param_real(SV_X5_CON_CLEARANCE, 135),
    param_int(SV_X5_FEED_BY_TOL, 136),
    param_real(SV_X5_FEED_MAX_ALPHA, 137), param_real(SV_X5_FEED_MAX_BETA, 138),
    param_real(SV_X5_FEED_MIN_ALPHA, 139), param_real(SV_X5_FEED_MIN_BETA, 140),
    param_real(SV_CYC_CON_MINZ, 141), param_real(SV_CYC_CON_MAXZ, 142), param_real(SV_CYC_CON_DIST, 143),
    param_real(SV_CYC_CON_ALPHA, 144), param_real(SV_CYC_CON_BETA, 145),
    param_int(SV_SWITCH_TO_SAFE_CONNECT, 147), param_real(SV_X5_CON_RADIUS, 148),
    param_int(SV_SUPPRESS_BLANKS, 106),
    param_real(SV_TOOLCHANGE_TIME, 104),
    param_text(SV_MACH_SIM_NAME, 150),
    param_text(SV_TEMPLATE_SETUP, 168), param_text(SV_TEMPLATE_TOOLS, 169),
    param_int(SV_ARCFIT_PLANES, 171), param_real(SV_ARCFIT_TOL, 173), param_int(SV_ARCFIT_HELICAL, 174),
    param_real(SV_ARCFIT_MIN_CNT, 175),
    param_real(SV_TRANSF_SUB_INIT_NUM, 181), param_int(SV_TRANSF_SUB_SEPARATE_FILES, 182),
    number(SV_M5_TOOL_K, 1), number(SV_M5_RTCP_HEAD, 1), number(SV_REF_UCS_TYPE, 1), number(SV_MINMAX_VS_MACH, 1),
    number(SV_X5_FEED_DIVIDE_BY_ANGLE, 1),
    zero(SV_M5_RTCP_TAB), zero(SV_M5_RTCP_M128), zero(SV_VIRTUAL_AXES), zero(SV_MINMAX_SPINDLE), zero(SV_ORIENT_PREF),
    text(SV_M5_A_LETTER, "A"), text(SV_M5_B_LETTER, "B"),
    number(SV_M5_A_RESET_FROM, -360), number(SV_M5_B_RESET_FROM, -360),
    number(SV_M5_A_RESET_TO, 360), number(SV_M5_B_RESET_TO, 360),
    text(SV_MACH_SIM_ORDER, "XYZAB"),
    text(SV_BLOCK_NAME, ""), text(SV_KVO_PROC_NAME, ""), text(SV_SIM_SHOW_GCODE_RAPID, ""),
    zero(SV_X_OUTPUT_UCS), zero(SV_Y_OUTPUT_UCS), zero(SV_Z_OUTPUT_UCS),
    zero(SV_I_OUTPUT_UCS), zero(SV_J_OUTPUT_UCS), number(SV_K_OUTPUT_UCS, 1),
    number(SV_IX_OUTPUT_UCS, 1), zero(SV_JX_OUTPUT_UCS), zero(SV_KX_OUTPUT_UCS),
    number(SV_MACH_MAJOR_AXIS, 5),
    text(SV_ASC_COLOR_FEED, "0 255 255"), text(SV_ASC_COLOR_MAXFEED, "0 255 0"),
    text(SV_ASC_COLOR_RAPID, "255 255 0"), text(SV_ASC_COLOR_CYCLE, "0 50 255"),
    text(SV_ASC_COLOR_CONNECT, "255 0 0"),
    number(SV_M5_SWAP_INPLACE, -0.1),
    number(SV_TRANSF_SUB_CONTENT, 2),
    number(SV_UCS_COUNT, -1),
    text(SV_SIM_SHOW_GCODE_FORMAT, "BLK%K   %X %Y %Z %A %B"),
};

void set_run_defaults(post_context* context) {
  for (const run_default& entry : run_defaults) {
    const definition_parameter& parameter = context->parameters[entry.parameter];
    switch (entry.source) {
      case FIXED_NUMBER: set_number(entry.variable, 0, entry.number); break;
      case FIXED_TEXT: set_text(entry.variable, 0, entry.text); break;
      case PARAMETER_TEXT: set_text(entry.variable, 0, parameter.text ? parameter.text : ""); break;
      case PARAMETER_REAL: set_number(entry.variable, 0, parameter.real_value); break;
      case PARAMETER_INT: set_number(entry.variable, 0, parameter.int_value); break;
    }
  }
  set_number(SV_TRANSF_MODE, 0, static_cast<double>(context->parameters[179].int_value) - 1);
  set_number(SV_Z_SAFE_POS, 0, coordinate_eights(context));
}

// ---------------------------------------------------------------- init files

int32_t index_value(expression_node* index) {
  if (index->kind == -2) return index->integer_value;
  double r = std::floor(index->number + 0.5);
  if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

void trace_result(const post_statement* statement, int32_t index) {
  char piece[400];
  std::string line = "Result:    ";
  line += get_name(statement->variable);
  if (statement->index) {
    std::snprintf(piece, sizeof piece, "[%d] = ", index);
    line += piece;
  } else {
    line += " = ";
  }
  if (identical_group* group = get_group(statement->variable))
    for (identical_member* member = group->members; member; member = member->next)
      if (member->number != statement->variable) line += std::string(get_name(member->number)) + " = ";
  if (get_value_type(statement->variable) == VALUE_TEXT)
    std::snprintf(piece, sizeof piece, "\"%s\"\n", get_text(statement->variable, index));
  else
    std::snprintf(piece, sizeof piece, "%f\n", get_number(statement->variable, index));
  line += piece;
  trace_write(line.c_str());
}

// An init file holds assignments only: 1 when it ran without a run-time error.
int32_t run_assignment(post_context* context, post_statement* statement) {
  engine().statement_line = statement->line;
  if (engine().trace_execute) {
    std::string text = "\nExecuting: ";
    print_statement(context, statement, text, 0, false);
    trace_write(text.c_str());
  }
  if (statement->code != KW_ASSIGN || !evaluate(context, statement->expression)) return 0;
  int32_t index = 0;
  if (statement->index) {
    if (!evaluate(context, statement->index)) return 0;
    index = index_value(statement->index);
  }
  const expression_node* value = statement->expression;
  double number = value->value_type == 2 ? (value->boolean_value ? 1 : 0)
                                         : value->kind == -2 ? value->integer_value : value->number;
  if (get_value_type(statement->variable) == VALUE_TEXT) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%g", number);
    set_text(statement->variable, index, value->value_type == 1 ? value->text : printed);
  } else if (value->value_type == 1) {
    char* end = nullptr;
    double read = std::strtod(value->text, &end);
    set_number(statement->variable, index, end == value->text ? 0 : read);
  } else {
    set_number(statement->variable, index, number);
  }
  if (engine().trace_execute) trace_result(statement, index);
  return 1;
}

}  // namespace

void add_builtin_scenarios(post_context* context) {
  if (!context || !context->scenario_names) return;
  for (const builtin_scenario& builtin : builtin_scenarios) {
    if (name_table_find(context->scenario_names, builtin.name)) continue;
    if (connection_scenario* scenario = copy_builtin_scenario(context, builtin))
      name_table_add(context->scenario_names, scenario->name, 0, scenario);
  }
}

int32_t check_scenarios(post_context* context) {
  if (!context || !context->declarations) return 1;
  for (const post_statement* statement = context->declarations->statements; statement; statement = statement->next) {
    if (statement->code != KW_CONNECTION_SCENARIO || !statement->scenario) continue;
    for (const scenario_action* action = statement->scenario->actions; action; action = action->next)
      if (!check_action(context, statement->scenario, action)) return 0;
  }
  return 1;
}

void init_post_variables(post_context* context, bool compile) {
  if (!context) return;
  for (int32_t row = 0; row < system_variable_count(); ++row) {
    int32_t number = first_system_variable + row;
    post_variable* record = variable_record(number, 0);
    if (!record) continue;
    if (row < system_variable_row_count) {
      record->format_type = system_variable_table[row].format_type;
      record->value_type = record->format_type == FMT_CHARACTER ? VALUE_TEXT : VALUE_NUMBER;
    }
    reset_record(*record, is_interaction_variable(context, number), false);
  }
  // The trace switches follow their variables, now 0.
  engine_state& state = engine();
  state.trace_lines = state.trace_blocks = state.trace_execute = state.trace_single_step = false;
  for (int32_t number = 0; number < context->user_count; ++number) {
    post_variable* record = context->user_variables[number];
    if (!record) continue;
    bool interaction = is_interaction_variable(context, number);
    reset_record(*record, interaction, interaction);
  }
  for (identical_group* group = context->identical_groups; group; group = group->next)
    for (identical_member* member = group->members; member; member = member->next)
      if (member->number != all_variables) set_group(member->number, group);

  set_text(SV_DBL_QUOTE, 0, "\"");
  set_text(SV_FILE_NAME, 0, engine().output_name);
  set_text(SV_OUTPUT_DIR, 0, engine().output_dir);
  set_number(SV_VALIDITY_ERR_VALUE, 0, 0.01);
  if (!compile) set_run_defaults(context);
  run_init_files(context);
}

void run_init_files(post_context* context) {
  if (!context) return;
  for (const post_section* file = context->init_files; file; file = file->next) {
    for (post_statement* statement = file->statements; statement; statement = statement->next) {
      bool earlier_error = error_occurred();
      set_error_occurred(false);
      bool failed = !run_assignment(context, statement) || error_occurred();
      set_error_occurred(earlier_error || error_occurred());
      if (!failed) continue;
      std::string format = message_text(MSG_INIT_FILE_LINE);
      std::string text = format_message(format.c_str(), "s", file->name ? file->name : "");
      runtime_error(text.c_str());
    }
  }
}
