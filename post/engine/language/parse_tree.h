#pragma once
// Records of a parsed post. All of them come zeroed from the post's memory pool and are freed with
// the post as a whole.

#include <cstdint>

struct expression_node;
struct output_item;
struct post_statement;

// An item of a declaration's variable list.
struct variable_list_item {
  const char* name;
  int32_t array_size;  // 0 for none
  int32_t number;
  variable_list_item* next;
};

struct action_argument {
  int32_t kind;  // scenario_argument_kind
  int32_t value;
  char text[257];
  action_argument* next;
};

struct scenario_action {
  int32_t code;
  bool forced;
  action_argument* arguments;
  scenario_action* next;
};

// A post's own scenario; its name is entered in the post's scenario-name table with the
// scenario as the entry's data (a second scenario of the same name is not entered).
struct connection_scenario {
  char name[257];
  scenario_action* actions;
};

struct procedure_param {
  int32_t format_type;
  bool text;  // format type 0
  int32_t number;  // the parameter variable procedure.name
  procedure_param* next;
};

struct expression_node {
  int32_t value_type;  // 0 number, 1 text, 2 Boolean, 3 invalid
  // -1 literal or named constant, -2 integer literal, -3 variable reference, -4 unary minus, an
  // operator code 93 to 106 or a function code 108 to 141
  int32_t kind;
  bool boolean_value;
  double number;
  int32_t integer_value;
  char text[257];
  int32_t variable;
  expression_node* first_child;
  expression_node* next_sibling;
  int32_t depth;  // the levels of the tree from this node down, itself included
};

enum output_item_kind : int32_t {
  OUTPUT_NEW_LINE = 0,
  OUTPUT_CONTROL = 1,
  OUTPUT_TEXT = 2,
  OUTPUT_VARIABLE = 3,
  OUTPUT_TAB = 4,
};

struct output_item {
  int32_t kind;
  const char* text;
  int32_t variable;
  expression_node* index;
  int32_t character;
  output_item* next;
};

struct post_section;

// One declaration or statement. What each kind fills:
// - assignment (107): variable, index (or null), expression (the value);
// - SET_ON, SET_OFF, KEEP: expression, a chain of variable references (next_sibling), each with
//   its index as first child or none for a plain variable or a whole array;
// - IF (IF_SET is stored as IF with a VAR_SET condition): expression, then_list, else_list;
// - REPEAT: then_list (the body), expression (the UNTIL condition);
// - OUTPUT, PRINT, PRINT0 to PRINT10, SYSTEM_CALL: output;
// - STR_SPLIT: expression, the chain source, delimiter, target variables;
// - KVO_CALLPROC: procedure, expression (the argument chain, one per parameter, in order);
// - KVO_STOP: expression (the text) or null; OUTPUT_REDIRECT: expression (the text literal);
// - DEFINE_MACHINE, MOVE_MANUAL, CALC_WORKPLANE_UCS, CALC_VIRTUAL_ANGLES, SET_OUTPUT_UCS:
//   expression, the chain of numeric arguments; SIM_COMMENT: expression (the text);
// - FORMAT: auxiliary (format type), variables; INTERACTION: auxiliary (format type), variables
//   (the one variable), variable; MODAL, ALWAYS_FORMATTED, IDENTICAL: variables;
//   CONNECTION_SCENARIO: scenario; INIT_FILE (55): text; SET_TABS and KVO_TITLE keep nothing
//   (the tabs and the title are in the post context).
struct post_statement {
  int32_t line;
  int32_t code;  // keyword code; 107 for an assignment, 55 for an init-file declaration
  int32_t auxiliary;  // the format type of a declaration
  expression_node* expression;
  variable_list_item* variables;
  post_statement* then_list;
  int32_t variable;
  expression_node* index;
  connection_scenario* scenario;
  post_statement* else_list;
  post_section* procedure;
  output_item* output;
  const char* text;  // the file name of an init-file declaration
  post_statement* next;
};

// A section, block or procedure of a post.
struct post_section {
  const char* name;
  const char* qualifier;
  int32_t block_code;  // -1 for the declarations
  int32_t qualifier_index;
  post_statement* statements;
  bool procedure;
  procedure_param* parameters;
  post_section* next;
  // The deepest level its statements reach: nested statement lists, expressions and the levels
  // of the procedures they call.
  int32_t depth;
};
