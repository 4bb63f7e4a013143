#pragma once
// The fixed vocabulary of the post language: the keyword table with its codes, the named
// constants, the format types, the system variables, the block table with the field list of
// each kind of toolpath record, and the connection-scenario actions with the built-in
// scenarios. Everything here is constant data; the lexer, the parsers, the toolpath reader and
// the run read it in place.

#include <cstdint>

// Token codes of the lexer that are not keyword codes.
enum token_code : int32_t {
  TOKEN_NONE = 0,  // a lexical error was just reported
  TOKEN_EOF = 1,
  TOKEN_EOL = 4,
  TOKEN_LABEL = 12,
  TOKEN_INTEGER = 79,
  TOKEN_REAL = 80,
  TOKEN_STRING = 81,
  TOKEN_IDENTIFIER = 82,
  TOKEN_CHARACTER = 83,  // a character that starts no other token
  TOKEN_CONTROL = 84,    // backslash form of a control character
};

// Keyword codes, one name per code (the first text of the code in the table).
enum keyword_code : int32_t {
  KW_FORMAT = 6,
  KW_INTERACTION = 7,
  KW_MODAL = 8,
  KW_IDENTICAL = 9,
  KW_SET_TABS = 10,
  KW_NEW_LINE_IS = 11,
  KW_SET_ON = 13,
  KW_SET_OFF = 14,
  KW_IF = 15,
  KW_IF_SET = 16,
  KW_ELSE = 17,
  KW_END_IF = 18,
  KW_REPEAT = 19,
  KW_UNTIL = 20,
  KW_KEEP = 21,
  KW_OUTPUT = 22,
  KW_PRINT = 23,
  KW_PRINT0 = 24,
  KW_PRINT1 = 25,
  KW_PRINT2 = 26,
  KW_PRINT3 = 27,
  KW_PRINT4 = 28,
  KW_PRINT5 = 29,
  KW_PRINT6 = 30,
  KW_PRINT7 = 31,
  KW_PRINT8 = 32,
  KW_PRINT9 = 33,
  KW_PRINT10 = 34,
  KW_ALWAYS_FORMATTED = 50,
  KW_CONNECTION_SCENARIO = 54,
  KW_INIT_FILE = 55,
  KW_CHARACTER = 58,
  KW_COORDINATES = 59,
  KW_ANGLES = 60,
  KW_FEED = 61,
  KW_SPINDLE_SPEED = 62,
  KW_DWELL = 63,
  KW_SEQUENCING = 64,
  KW_TOOLS = 65,
  KW_USER_1 = 66,
  KW_USER_2 = 67,
  KW_USER_3 = 68,
  KW_USER_4 = 69,
  KW_USER_5 = 70,
  KW_USER_6 = 71,
  KW_USER_7 = 72,
  KW_USER_8 = 73,
  KW_USER_9 = 74,
  KW_USER_10 = 75,
  KW_REAL = 76,
  KW_MULTI_CHOICE = 77,
  KW_BOOLEAN = 78,
  KW_TAB = 86,
  KW_COMMENT = 3,
  KW_COMMA = 87,
  KW_SEMICOLON = 88,
  KW_LPAREN = 89,
  KW_RPAREN = 90,
  KW_LBRACKET = 91,
  KW_RBRACKET = 92,
  KW_POWER = 93,
  KW_MULTIPLY = 94,
  KW_DIVIDE = 95,
  KW_MOD = 96,
  KW_PLUS = 97,
  KW_MINUS = 98,
  KW_LT = 99,
  KW_LE = 100,
  KW_GT = 101,
  KW_GE = 102,
  KW_EQ = 103,
  KW_NE = 104,
  KW_AND = 105,
  KW_OR = 106,
  KW_ASSIGN = 107,
  KW_SIN = 108,
  KW_ASIN = 109,
  KW_COS = 110,
  KW_ACOS = 111,
  KW_TAN = 112,
  KW_ATAN = 113,
  KW_ATAN2 = 114,
  KW_SINH = 115,
  KW_COSH = 116,
  KW_TANH = 117,
  KW_DEGREE = 118,
  KW_RADIAN = 119,
  KW_SQRT = 120,
  KW_ABS = 121,
  KW_INCH = 301,
  KW_PI = 302,
  KW_TRUE = 303,
  KW_FALSE = 304,
  KW_DEF_NONE = 305,
  KW_DEF_XYONLY = 306,
  KW_DEF_MAJORPLANES = 307,
  KW_DEF_ANYPLANE = 308,
  KW_INT = 122,
  KW_FRAC = 123,
  KW_FORMATTED_NUM = 124,
  KW_FRAC_DIGITS = 125,
  KW_LOAD_FILE = 126,
  KW_VAR_SET = 127,
  KW_VAR_NOTSET = 128,
  KW_KVO_PROCDEF = 36,
  KW_KVO_PROCPARAM = 37,
  KW_KVO_CALLPROC = 38,
  KW_STR_NUM = 129,
  KW_STR_LEN = 130,
  KW_STR_SEARCH = 131,
  KW_STR_LEFT = 132,
  KW_STR_RIGHT = 133,
  KW_STR_UPPER = 134,
  KW_STR_LOWER = 135,
  KW_STR_CLEAN = 136,
  KW_STR_SPLIT = 35,
  KW_STR_FORMAT = 137,
  KW_KVO_STOP = 39,
  KW_OUTPUT_REDIRECT = 40,
  KW_OUTPUT_BACK = 41,
  KW_OUTPUT_CLOSE = 42,
  KW_KVO_TITLE = 43,
  KW_SYSTEM_CALL = 44,
  KW_SEQ_LEVEL_NEXT = 46,
  KW_SEQ_LEVEL_BACK = 47,
  KW_FIRST_TOOL = 138,
  KW_NEXT_TOOL = 139,
  KW_LAST_TOOL = 140,
  KW_NEXT_PROC_TOOL = 141,
  KW_CALC_WORKPLANE_UCS = 51,
  KW_CALC_VIRTUAL_ANGLES = 52,
  KW_SET_OUTPUT_UCS = 53,
  KW_DEFINE_MACHINE = 48,
  KW_MOVE_MANUAL = 49,
  KW_SIM_COMMENT = 56,
  KW_AX5_NONE = 309,
  KW_AX5_PX = 310,
  KW_AX5_MX = 311,
  KW_AX5_PY = 312,
  KW_AX5_MY = 313,
  KW_AX5_PZ = 314,
  KW_AX5_MZ = 315,
  KW_AX5_PXPY = 316,
  KW_AX5_PXMY = 317,
  KW_AX5_MXPY = 318,
  KW_AX5_MXMY = 319,
  KW_AX5_PXPZ = 320,
  KW_AX5_PXMZ = 321,
  KW_AX5_MXPZ = 322,
  KW_AX5_MXMZ = 323,
  KW_AX5_PYPZ = 324,
  KW_AX5_PYMZ = 325,
  KW_AX5_MYPZ = 326,
  KW_AX5_MYMZ = 327,
  KW_AX5_MANUAL_A = 328,
  KW_AX5_MANUAL_B = 329,
  KW_TABLE_TABLE = 330,
  KW_HEAD_HEAD = 331,
  KW_TABLE_HEAD = 332,
  KW_PREF_NONE = 333,
  KW_PREF_POSITIVE = 334,
  KW_PREF_NEGATIVE = 335,
  KW_WHEN_TOOLCHANGE = 336,
  KW_WHEN_LONG_CON = 337,
  KW_WHEN_EVERY_CON = 338,
  KW_VIRTUAL_AXES_NONE = 339,
  KW_EULER_ZYX = 340,
  KW_EULER_ZXY = 341,
  KW_EULER_XYZ = 342,
  KW_EULER_YXZ = 343,
  KW_EULER_ZXZ = 344,
  KW_EULER_ZYZ = 345,
  KW_SPATIAL_ZYX = 346,
  KW_SPATIAL_ZXY = 347,
  KW_SPATIAL_XYZ = 348,
  KW_SPATIAL_YXZ = 349,
  KW_SPATIAL_ZXZ = 350,
  KW_SPATIAL_ZYZ = 351,
  KW_WP_ALPHA = 352,
  KW_WP_BETA = 353,
  KW_WP_ALPHA_BETA = 354,
  KW_VA_PROC = 355,
  KW_VA_BY_VARS = 356,
  KW_VA_CURPOS = 357,
  KW_POS_RESET = 358,
  KW_POS_REF = 362,
  KW_POS_PROC = 359,
  KW_POS_BY_VARS = 360,
  KW_POS_NO_CHANGE = 361,
  KW_ROT_RESET = 363,
  KW_ROT_PROC = 364,
  KW_ROT_WORKPLANE = 367,
  KW_ROT_CURPOS = 368,
  KW_ROT_BY_VARS = 365,
  KW_ROT_NO_CHANGE = 366,
  KW_FORCE_ACTION = 142,
  KW_MOVE = 143,
  KW_MOVE_UP = 144,
  KW_MOVE_DOWN = 145,
  KW_MOVE_UP_VAR = 146,
  KW_MOVE_SAFE = 147,
  KW_MOVE_TOOLCHANGE = 148,
  KW_SET_UCS = 149,
  KW_MACHINE_CONTROL = 150,
  KW_CON_P2 = 369,
  KW_CON_HOME = 370,
  KW_CON_ZERO = 371,
  KW_CON_FAST = 372,
  KW_CON_MAXFEED = 373,
  KW_CON_FEED = 374,
  KW_CON_AFTER_TOOL = 375,
  KW_CON_PROC = 376,
  KW_CON_CYCLE = 377,
  KW_CON_5X_SWAP = 378,
  KW_CYC_OFF = 379,
  KW_CYC_SAME = 380,
  KW_CYC_ROTATED = 381,
  KW_PROC_UNKNOWN = 382,
  KW_PROC_MILL = 383,
  KW_PROC_DRILL = 384,
  KW_PROC_5X_CONNECT = 385,
  KW_PROC_AUTODRILL = 386,
  KW_COMP_KVO = 387,
  KW_COMP_CONTROLLER = 388,
  KW_COMP_NONE = 389,
  KW_PROC_ORIENT = 390,
  KW_ZERO_ORIENT = 391,
  KW_SAME_ORIENT = 392,
  KW_TR_EXPLODE = 393,
  KW_TR_USE_SUBS = 394,
  KW_TR_USE_LOOPS = 395,
  KW_TR_SUB_FULL = 396,
  KW_TR_SUB_CONNECT = 397,
  KW_TR_SUB_MOTIONS = 398,
  KW_TR_SIMPLE = 399,
  KW_TR_ARRAY_PRIME_X = 400,
  KW_TR_ARRAY_PRIME_Y = 401,
};

struct keyword_row {
  const char* text;
  int32_t code;
};

// In table order, ended by a row with a null text. Lookup by text takes the first equal row
// (case-blind), lookup by code the first row with the code.
extern const keyword_row keyword_table[];
constexpr int32_t keyword_row_count = 247;

// The value of a named constant (codes 301 to 401); 0 for any other code.
double constant_value(int32_t code);

// Format types: the keyword code minus KW_CHARACTER. Type 0 makes a text variable.
enum format_type : int32_t {
  FMT_CHARACTER = 0,
  FMT_COORDINATES = 1,
  FMT_ANGLES = 2,
  FMT_FEED = 3,
  FMT_SPINDLE_SPEED = 4,
  FMT_DWELL = 5,
  FMT_SEQUENCING = 6,
  FMT_TOOLS = 7,
  FMT_USER_1 = 8,
  FMT_USER_2 = 9,
  FMT_USER_3 = 10,
  FMT_USER_4 = 11,
  FMT_USER_5 = 12,
  FMT_USER_6 = 13,
  FMT_USER_7 = 14,
  FMT_USER_8 = 15,
  FMT_USER_9 = 16,
  FMT_USER_10 = 17,
  FMT_REAL = 18,
};
constexpr int32_t format_type_count = 19;

// System variables, numbered from 100000 in table order (system_variables.def lists them).
// Numbers below 100000 are user variables; 200000 stands for all variables; report variables
// follow the table.
constexpr int32_t first_system_variable = 100000;
constexpr int32_t all_variables = 200000;

enum system_variable : int32_t {
  system_variable_before_first = first_system_variable - 1,
#define SYSTEM_VARIABLE(name, format) SV_##name,
#include "post/engine/language/system_variables.def"
#undef SYSTEM_VARIABLE
  system_variable_after_last
};
constexpr int32_t system_variable_row_count = system_variable_after_last - first_system_variable;
constexpr int32_t first_report_variable = first_system_variable + system_variable_row_count;

struct system_variable_row {
  const char* name;
  int32_t format_type;
};
extern const system_variable_row system_variable_table[system_variable_row_count];

// Filled by the engine only; a post cannot name them.
extern const int32_t hidden_variables[88];
bool is_hidden_variable(int32_t number);
// A new value that prints like the old one leaves their set flag alone.
extern const int32_t compare_formatted_variables[38];
bool is_compare_formatted_variable(int32_t number);

// Block table: one row per kind of toolpath record and post section. Row number = block code +
// qualifier index, and it is the record code of the toolpath file.
constexpr int32_t block_row_count = 71;

enum block_code : int32_t {
  BLOCK_AXIS_CHANGE = 0,
  BLOCK_BEGINNING_OF_PROC = 1,
  BLOCK_BEGINNING_OF_SUB = 2,
  BLOCK_BEGINNING_OF_TAPE = 3,
  BLOCK_BEGINNING_OF_TLPATH = 5,
  BLOCK_CIRCULAR_MOTION = 6,
  BLOCK_COOLANT = 9,
  BLOCK_CUTTER_COMPENSATION = 10,
  BLOCK_CYCLE = 12,
  BLOCK_END_OF_FILE = 19,
  BLOCK_END_OF_PROC = 20,
  BLOCK_END_OF_SUB = 21,
  BLOCK_END_OF_TAPE = 22,
  BLOCK_END_OF_TOOLPATH = 24,
  BLOCK_FEED = 25,
  BLOCK_INSERT_WITH = 26,
  BLOCK_INSERT_WITHOUT = 27,
  BLOCK_LINEAR_MOTION = 28,
  BLOCK_MESSAGE = 38,
  BLOCK_ORIGIN_CHANGE = 39,
  BLOCK_PROC_FIRST_POINT = 40,
  BLOCK_SPIN = 41,
  BLOCK_STARTUP = 42,
  BLOCK_SUBROUTINE_CALL = 43,
  BLOCK_SUBROUTINE_RETURN = 44,
  BLOCK_TOOL_CHANGE = 45,
  BLOCK_Z_SURFACE = 50,
  BLOCK_POST_SCRIPT = 53,
  BLOCK_RESET_AXIS = 55,
  BLOCK_BEGINNING_OF_CONNECT = 58,
  BLOCK_END_OF_CONNECT = 59,
  BLOCK_START_PROC = 60,
  BLOCK_MOVE_TO_SAFE = 61,
  BLOCK_SET_UCS = 62,
  BLOCK_MACHINE_CONTROL = 63,
  BLOCK_RECONFIG_MACHINE = 64,
  BLOCK_START_OF_LOOP = 65,
  BLOCK_END_OF_LOOP = 66,
  BLOCK_HOME_SHIFT = 67,
  BLOCK_PROC_TRANS = 68,
  BLOCK_PROC_REF = 69,
  BLOCK_CONNECT_IN_PLACE = 70,
};

// Values of a field list besides system-variable numbers.
enum field_marker : int32_t {
  FIELD_END = -1,            // ends the record fields, then the block variables
  FIELD_POINT = 200001,      // the next three fields are a point
  FIELD_DIRECTION = 200002,  // the next three fields are a direction
  FIELD_CODE = 200003,       // the next field is a code text of the post's code table
  FIELD_GROUP_BEGIN = 200004,
  FIELD_GROUP_END = 200005,
};

struct block_row {
  const char* display_name;  // words separated by blanks
  const char* name;          // without blanks, as a label spells it
  const char* qualifier;     // empty for the plain block
  int32_t code;
  int32_t qualifier_index;
  const int32_t* fields;     // record fields, -1, block variables, -1; null when none
};
extern const block_row block_table[block_row_count];

// Null for a row outside 0 to 70.
const int32_t* block_field_list(int32_t row);
const char* block_display_name(int32_t row);
// The row whose blank-free name and qualifier equal the pair (case-blind), or -1.
int32_t find_block_row(const char* name, const char* qualifier);
// The five blocks the engine handles itself; a post cannot define them.
bool is_builtin_block(int32_t code);
// Stores the row's display name and qualifier into BLOCK_NAME and QUALIFIER_NAME.
void set_block_names(int32_t row);

// Connection-scenario actions and their argument kinds.
enum scenario_argument_kind : int32_t { ARGUMENT_INTEGER = 0, ARGUMENT_TEXT = 1 };

struct scenario_action_row {
  const char* text;
  int32_t code;
  int32_t argument_count;
  int32_t argument_kinds[4];
};
constexpr int32_t scenario_action_row_count = 6;
extern const scenario_action_row scenario_action_table[scenario_action_row_count];
// The action row of a keyword code, or null when the code is no action.
const scenario_action_row* find_scenario_action(int32_t code);

struct builtin_argument {
  int32_t kind;
  int32_t value;
  const char* text;
};
struct builtin_action {
  int32_t code;
  int32_t argument_count;
  builtin_argument arguments[4];
};
struct builtin_scenario {
  const char* name;
  int32_t action_count;
  builtin_action actions[3];
};
// "short", "long", "tool-change", "through-safe"; a post's own scenario of the same name wins.
constexpr int32_t builtin_scenario_count = 4;
extern const builtin_scenario builtin_scenarios[builtin_scenario_count];
