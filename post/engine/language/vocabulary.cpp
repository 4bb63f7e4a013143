#include "post/engine/language/vocabulary.h"

#include <numbers>

#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"

const keyword_row keyword_table[] = {
    {"FORMAT", 6},
    {"INTERACTION", 7},
    {"MODAL", 8},
    {"IDENTICAL", 9},
    {"SET_TABS", 10},
    {"NEW_LINE_IS", 11},
    {"SET_ON", 13},
    {"SET_OFF", 14},
    {"IF", 15},
    {"IF_SET", 16},
    {"ELSE", 17},
    {"END_IF", 18},
    {"REPEAT", 19},
    {"UNTIL", 20},
    {"KEEP", 21},
    {"OUTPUT", 22},
    {"PRINT", 23},
    {"PRINT0", 24},
    {"PRINT1", 25},
    {"PRINT2", 26},
    {"PRINT3", 27},
    {"PRINT4", 28},
    {"PRINT5", 29},
    {"PRINT6", 30},
    {"PRINT7", 31},
    {"PRINT8", 32},
    {"PRINT9", 33},
    {"PRINT10", 34},
    {"ALWAYS_FORMATTED", 50},
    {"CONNECTION_SCENARIO", 54},
    {"INIT_FILE", 55},
    {"CHARACTER", 58},
    {"COORDINATES", 59},
    {"ANGLES", 60},
    {"FEED", 61},
    {"SPINDLE_SPEED", 62},
    {"DWELL", 63},
    {"SEQUENCING", 64},
    {"TOOLS", 65},
    {"USER_1", 66},
    {"USER_2", 67},
    {"USER_3", 68},
    {"USER_4", 69},
    {"USER_5", 70},
    {"USER_6", 71},
    {"USER_7", 72},
    {"USER_8", 73},
    {"USER_9", 74},
    {"USER_10", 75},
    {"REAL", 76},
    {"MULTI_CHOICE", 77},
    {"BOOLEAN_", 78},
    {"TAB_", 86},
    {"//", 3},
    {",", 87},
    {";", 88},
    {"(", 89},
    {")", 90},
    {"[", 91},
    {"]", 92},
    {"**", 93},
    {"*", 94},
    {"/", 95},
    {"_MOD_", 96},
    {"+", 97},
    {"-", 98},
    {"<", 99},
    {"_LT_", 99},
    {"<=", 100},
    {"_LE_", 100},
    {">", 101},
    {"_GT_", 101},
    {">=", 102},
    {"_GE_", 102},
    {"==", 103},
    {"_EQ_", 103},
    {"!=", 104},
    {"_NE_", 104},
    {"&&", 105},
    {"_AN_", 105},
    {"||", 106},
    {"_OR_", 106},
    {"=", 107},
    {"SIN", 108},
    {"ASIN", 109},
    {"COS", 110},
    {"ACOS", 111},
    {"TAN", 112},
    {"ATAN", 113},
    {"ATAN2", 114},
    {"SINH", 115},
    {"COSH", 116},
    {"TANH", 117},
    {"DEGREE", 118},
    {"RADIAN", 119},
    {"SQRT", 120},
    {"ABS_", 121},
    {"INCH", 301},
    {"PI", 302},
    {"TRUE_", 303},
    {"YES_", 303},
    {"FALSE_", 304},
    {"NO_", 304},
    {"DEF_NONE", 305},
    {"DEF_XYONLY", 306},
    {"DEF_MAJORPLANES", 307},
    {"DEF_ANYPLANE", 308},
    {"INT_", 122},
    {"FRAC_", 123},
    {"FORMATTED_NUM", 124},
    {"FRAC_DIGITS", 125},
    {"LOAD_FILE", 126},
    {"VAR_SET", 127},
    {"VAR_NOTSET", 128},
    {"KVO_PROCDEF", 36},
    {"KVO_PROCPARAM", 37},
    {"KVO_CALLPROC", 38},
    {"STR_NUM", 129},
    {"STR_LEN", 130},
    {"STR_SEARCH", 131},
    {"STR_LEFT", 132},
    {"STR_RIGHT", 133},
    {"STR_UPPER", 134},
    {"STR_LOWER", 135},
    {"STR_CLEAN", 136},
    {"STR_SPLIT", 35},
    {"STR_FORMAT", 137},
    {"KVO_STOP", 39},
    {"OUTPUT_REDIRECT", 40},
    {"OUTPUT_BACK", 41},
    {"OUTPUT_CLOSE", 42},
    {"KVO_TITLE", 43},
    {"SYSTEM_CALL", 44},
    {"SEQ_LEVEL_NEXT", 46},
    {"SEQ_LEVEL_BACK", 47},
    {"FIRST_TOOL", 138},
    {"NEXT_TOOL", 139},
    {"LAST_TOOL", 140},
    {"NEXT_PROC_TOOL", 141},
    {"CALC_WORKPLANE_UCS", 51},
    {"CALC_VIRTUAL_ANGLES", 52},
    {"SET_OUTPUT_UCS", 53},
    {"DEFINE_MACHINE", 48},
    {"MOVE_MANUAL", 49},
    {"SIM_COMMENT", 56},
    {"AX5_NONE", 309},
    {"AX5_PX", 310},
    {"AX5_MX", 311},
    {"AX5_PY", 312},
    {"AX5_MY", 313},
    {"AX5_PZ", 314},
    {"AX5_MZ", 315},
    {"AX5_PXPY", 316},
    {"AX5_PXMY", 317},
    {"AX5_MXPY", 318},
    {"AX5_MXMY", 319},
    {"AX5_PXPZ", 320},
    {"AX5_PXMZ", 321},
    {"AX5_MXPZ", 322},
    {"AX5_MXMZ", 323},
    {"AX5_PYPZ", 324},
    {"AX5_PYMZ", 325},
    {"AX5_MYPZ", 326},
    {"AX5_MYMZ", 327},
    {"AX5_MANUAL_A", 328},
    {"AX5_MANUAL_B", 329},
    {"TABLE_TABLE", 330},
    {"HEAD_HEAD", 331},
    {"TABLE_HEAD", 332},
    {"PREF_NONE", 333},
    {"PREF_POSITIVE", 334},
    {"PREF_NEGATIVE", 335},
    {"WHEN_TOOLCHANGE", 336},
    {"WHEN_LONG_CON", 337},
    {"WHEN_EVERY_CON", 338},
    {"VIRTUAL_AXES_NONE", 339},
    {"EULER_ZYX", 340},
    {"EULER_ZXY", 341},
    {"EULER_XYZ", 342},
    {"EULER_YXZ", 343},
    {"EULER_ZXZ", 344},
    {"EULER_ZYZ", 345},
    {"SPATIAL_ZYX", 346},
    {"SPATIAL_ZXY", 347},
    {"SPATIAL_XYZ", 348},
    {"SPATIAL_YXZ", 349},
    {"SPATIAL_ZXZ", 350},
    {"SPATIAL_ZYZ", 351},
    {"WP_ALPHA", 352},
    {"WP_BETA", 353},
    {"WP_ALPHA_BETA", 354},
    {"VA_PROC", 355},
    {"VA_BY_VARS", 356},
    {"VA_CURPOS", 357},
    {"POS_RESET", 358},
    {"POS_REF", 362},
    {"POS_PROC", 359},
    {"POS_BY_VARS", 360},
    {"POS_NO_CHANGE", 361},
    {"ROT_RESET", 363},
    {"ROT_PROC", 364},
    {"ROT_WORKPLANE", 367},
    {"ROT_CURPOS", 368},
    {"ROT_BY_VARS", 365},
    {"ROT_NO_CHANGE", 366},
    {"FORCE_ACTION", 142},
    {"MOVE_", 143},
    {"MOVE_UP", 144},
    {"MOVE_DOWN", 145},
    {"MOVE_UP_VAR", 146},
    {"MOVE_SAFE", 147},
    {"MOVE_TOOLCHANGE", 148},
    {"SET_UCS", 149},
    {"MACHINE_CONTROL", 150},
    {"CON_P2", 369},
    {"CON_HOME", 370},
    {"CON_ZERO", 371},
    {"CON_FAST", 372},
    {"CON_MAXFEED", 373},
    {"CON_FEED", 374},
    {"CON_AFTER_TOOL", 375},
    {"CON_PROC", 376},
    {"CON_CYCLE", 377},
    {"CON_5X_SWAP", 378},
    {"CYC_OFF", 379},
    {"CYC_SAME", 380},
    {"CYC_ROTATED", 381},
    {"PROC_UNKNOWN", 382},
    {"PROC_MILL", 383},
    {"PROC_DRILL", 384},
    {"PROC_5X_CONNECT", 385},
    {"PROC_AUTODRILL", 386},
    {"COMP_KVO", 387},
    {"COMP_CONTROLLER", 388},
    {"COMP_NONE", 389},
    {"PROC_ORIENT", 390},
    {"ZERO_ORIENT", 391},
    {"SAME_ORIENT", 392},
    {"TR_EXPLODE", 393},
    {"TR_USE_SUBS", 394},
    {"TR_USE_LOOPS", 395},
    {"TR_SUB_FULL", 396},
    {"TR_SUB_CONNECT", 397},
    {"TR_SUB_MOTIONS", 398},
    {"TR_SIMPLE", 399},
    {"TR_ARRAY_PRIME_X", 400},
    {"TR_ARRAY_PRIME_Y", 401},
    {nullptr, 0},
};

namespace {

// Values of the named constants by code - 301; codes without a value hold 0.
const double constant_values[] = {
    25.4,  // INCH
    std::numbers::pi,  // PI
    1,  // TRUE_
    0,  // FALSE_
    1,  // DEF_NONE
    2,  // DEF_XYONLY
    3,  // DEF_MAJORPLANES
    4,  // DEF_ANYPLANE
    0,  // AX5_NONE
    1,  // AX5_PX
    2,  // AX5_MX
    3,  // AX5_PY
    4,  // AX5_MY
    5,  // AX5_PZ
    6,  // AX5_MZ
    7,  // AX5_PXPY
    8,  // AX5_PXMY
    9,  // AX5_MXPY
    10,  // AX5_MXMY
    11,  // AX5_PXPZ
    12,  // AX5_PXMZ
    13,  // AX5_MXPZ
    14,  // AX5_MXMZ
    15,  // AX5_PYPZ
    16,  // AX5_PYMZ
    17,  // AX5_MYPZ
    18,  // AX5_MYMZ
    19,  // AX5_MANUAL_A
    20,  // AX5_MANUAL_B
    0,  // TABLE_TABLE
    1,  // HEAD_HEAD
    2,  // TABLE_HEAD
    0,  // PREF_NONE
    1,  // PREF_POSITIVE
    2,  // PREF_NEGATIVE
    1,  // WHEN_TOOLCHANGE
    2,  // WHEN_LONG_CON
    3,  // WHEN_EVERY_CON
    0,  // VIRTUAL_AXES_NONE
    1,  // EULER_ZYX
    2,  // EULER_ZXY
    3,  // EULER_XYZ
    4,  // EULER_YXZ
    5,  // EULER_ZXZ
    6,  // EULER_ZYZ
    7,  // SPATIAL_ZYX
    8,  // SPATIAL_ZXY
    9,  // SPATIAL_XYZ
    10,  // SPATIAL_YXZ
    11,  // SPATIAL_ZXZ
    12,  // SPATIAL_ZYZ
    3,  // WP_ALPHA
    1,  // WP_BETA
    2,  // WP_ALPHA_BETA
    1,  // VA_PROC
    3,  // VA_BY_VARS
    2,  // VA_CURPOS
    1,  // POS_RESET
    3,  // POS_PROC
    4,  // POS_BY_VARS
    5,  // POS_NO_CHANGE
    2,  // POS_REF
    1,  // ROT_RESET
    2,  // ROT_PROC
    5,  // ROT_BY_VARS
    6,  // ROT_NO_CHANGE
    3,  // ROT_WORKPLANE
    4,  // ROT_CURPOS
    1,  // CON_P2
    2,  // CON_HOME
    3,  // CON_ZERO
    1,  // CON_FAST
    2,  // CON_MAXFEED
    3,  // CON_FEED
    1,  // CON_AFTER_TOOL
    2,  // CON_PROC
    3,  // CON_CYCLE
    4,  // CON_5X_SWAP
    1,  // CYC_OFF
    2,  // CYC_SAME
    3,  // CYC_ROTATED
    0,  // PROC_UNKNOWN
    1,  // PROC_MILL
    2,  // PROC_DRILL
    3,  // PROC_5X_CONNECT
    4,  // PROC_AUTODRILL
    0,  // COMP_KVO
    1,  // COMP_CONTROLLER
    2,  // COMP_NONE
    0,  // PROC_ORIENT
    1,  // ZERO_ORIENT
    2,  // SAME_ORIENT
    0,  // TR_EXPLODE
    1,  // TR_USE_SUBS
    2,  // TR_USE_LOOPS
    0,  // TR_SUB_FULL
    1,  // TR_SUB_CONNECT
    2,  // TR_SUB_MOTIONS
    0,  // TR_SIMPLE
    1,  // TR_ARRAY_PRIME_X
    2.,  // TR_ARRAY_PRIME_Y
};

}  // namespace

double constant_value(int32_t code) {
  if (code < KW_INCH || code > KW_TR_ARRAY_PRIME_Y) return 0;
  return constant_values[code - KW_INCH];
}

const system_variable_row system_variable_table[system_variable_row_count] = {
#define SYSTEM_VARIABLE(name, format) {#name, format},
#include "post/engine/language/system_variables.def"
#undef SYSTEM_VARIABLE
};

const int32_t hidden_variables[88] = {
    SV_PRC_UCSN1, SV_PRC_UCSN2, SV_PRC_UCSN3, SV_PRC_UCSN4, SV_PRC_UCSN5, SV_PRC_UCSN6,
    SV_PRC_UCSN7, SV_PRC_UCSN8, SV_PRC_UCSN9, SV_PRC_UCSN10, SV_PRC_UCSN11, SV_PRC_UCSN12,
    SV_PRC_UCSN13, SV_PROC_CMNT, SV_PROC_CMNT1, SV_PROC_CMNT2, SV_PROC_CMNT3, SV_PART_NAM2,
    SV_PART_NAM3, SV_PART_NAM4, SV_PART_NAM5, SV_PART_NAM6, SV_PART_NAM7, SV_PART_NAM8,
    SV_PART_NAM9, SV_PART_NAM10, SV_PART_NAM11, SV_PART_NAM12, SV_PART_NAM13, SV_PART_PATH2,
    SV_PART_PATH3, SV_PART_PATH4, SV_PART_PATH5, SV_PART_PATH6, SV_PART_PATH7, SV_PART_PATH8,
    SV_PART_PATH9, SV_PART_PAT10, SV_PART_PAT11, SV_PART_PAT12, SV_PART_PAT13, SV_TP_CMNT,
    SV_TP_CMNT2, SV_TP_CMNT3, SV_TP_CMNT4, SV_TP_NAM1, SV_TP_NAM2, SV_TP_NAM3, SV_TP_NAM4,
    SV_TP_NAM5, SV_TP_NAM6, SV_TP_NAM7, SV_TP_NAM8, SV_TP_NAM9, SV_TP_NAM10, SV_TP_NAM11,
    SV_TP_NAM12, SV_TP_NAM13, SV_TP_UCSN1, SV_TP_UCSN2, SV_TP_UCSN3, SV_TP_UCSN4, SV_TP_UCSN5,
    SV_TP_UCSN6, SV_TP_UCSN7, SV_TP_UCSN8, SV_TP_UCSN9, SV_TP_UCSN10, SV_TP_UCSN11, SV_TP_UCSN12,
    SV_TP_UCSN13, SV_EL_PRNAME1, SV_EL_PRNAME2, SV_EL_PRNAME3, SV_EL_PRNAME4, SV_EL_PRNAME5,
    SV_EL_PRNAME6, SV_EL_PRNAME7, SV_X_START, SV_Y_START, SV_Z_START, SV_I_START, SV_J_START,
    SV_K_START, SV_X_CONN_LOCAL, SV_Y_CONN_LOCAL, SV_Z_CONN_LOCAL, SV_TRANSF_SUB_CONTENT,
};

const int32_t compare_formatted_variables[38] = {
    SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, SV_A_CURPOS, SV_B_CURPOS, SV_X_CENTER, SV_Y_CENTER,
    SV_Z_CENTER, SV_X_CYC_DEPTH, SV_Y_CYC_DEPTH, SV_Z_CYC_DEPTH, SV_X_CYC_CLEAR, SV_Y_CYC_CLEAR,
    SV_Z_CYC_CLEAR, SV_X_CYC_DZINIT, SV_Y_CYC_DZINIT, SV_Z_CYC_DZINIT, SV_SRF_NORX, SV_SRF_NORY,
    SV_SRF_NORZ, SV_LIN_MOV, SV_CIRC_MOV, SV_CYC_CODE, SV_MOTION_CODE, SV_MCH_FEED, SV_SPIN_DIR,
    SV_SPIN_SPEED, SV_MCH_COOL, SV_CYC_CLEAR, SV_CYC_DEPTH, SV_CYC_DZINIT, SV_CYC_RETR,
    SV_CYC_PECK, SV_CYC_DWELL, SV_CYC_XSHFT, SV_CYC_YSHFT, SV_CYC_REDUC, SV_CYC_TIMES,
};

namespace {

bool listed(const int32_t* list, int32_t count, int32_t number) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == number) return true;
  return false;
}

// Field lists. The markers: point, direction and code before the fields they concern, group
// brackets around fields the run handles apart from the others.
constexpr int32_t P = FIELD_POINT;
constexpr int32_t D = FIELD_DIRECTION;
constexpr int32_t K = FIELD_CODE;
constexpr int32_t G = FIELD_GROUP_BEGIN;
constexpr int32_t E = FIELD_GROUP_END;

const int32_t fields_axis_change[] = {
    SV_BLOCK_NUM, SV_AXIS_NUM, -1, -1,
};
const int32_t fields_beginning_of_proc[] = {
    SV_BLOCK_NUM, G, SV_X_START, SV_Y_START, SV_Z_START, SV_I_START, SV_J_START, SV_K_START, E,
    SV_ANGLE_INCR, SV_AXIS_NUM, SV_BET_LAYERS, SV_BY_SCALLOP, SV_CHECK_OFST, SV_CHECK_TOL,
    SV_CONT_OFST, SV_CONT_TOL, SV_DEL_Z_UP, SV_DOWN_STEP, SV_END_ANGLE, SV_LEAD_ANGLE,
    SV_MILL_ANGLE, SV_MIN_CLRLN, SV_MOVMNT_NUM, SV_NUM_CONT, SV_NUM_CSRF, SV_NUM_LAYERS,
    SV_NUM_P2SRF, SV_NUM_PASS, SV_NUM_PSRF, SV_ORBIT_OFS, SV_OSIDE_STEP, SV_PART_OFST, SV_PART_TOL,
    G, SV_PRC_UCSN1, SV_PRC_UCSN2, SV_PRC_UCSN3, SV_PRC_UCSN4, SV_PRC_UCSN5, SV_PRC_UCSN6,
    SV_PRC_UCSN7, SV_PRC_UCSN8, SV_PRC_UCSN9, SV_PRC_UCSN10, SV_PRC_UCSN11, SV_PRC_UCSN12,
    SV_PRC_UCSN13, SV_PROC_CMNT, SV_PROC_CMNT1, SV_PROC_CMNT2, SV_PROC_CMNT3, SV_EL_PRNAME1,
    SV_EL_PRNAME2, SV_EL_PRNAME3, SV_EL_PRNAME4, SV_EL_PRNAME5, SV_EL_PRNAME6, SV_EL_PRNAME7, E,
    SV_PROC_NAME, SV_PROC_NUM, SV_PROC_UID, SV_PRC_INACTV, SV_PRC_REFID, SV_USE_CLEAR,
    SV_CLEAR_PLN, SV_MCH_MODE, SV_PROC_SCLP, SV_PROC_TRJ, SV_PUP_BOOL1, SV_PUP_BOOL2, SV_PUP_BOOL3,
    SV_PUP_BOOL4, SV_PUP_BOOL5, SV_PUP_BOOL6, SV_PUP_INT1, SV_PUP_INT2, SV_PUP_INT3, SV_PUP_INT4,
    SV_PUP_INT5, SV_PUP_INT6, SV_PUP_COMBO1, SV_PUP_COMBO2, SV_PUP_COMBO3, SV_PUP_COMBO4,
    SV_PUP_COMBO5, SV_PUP_COMBO6, SV_PUP_FLOAT1, SV_PUP_FLOAT2, SV_PUP_FLOAT3, SV_PUP_FLOAT4,
    SV_PUP_FLOAT5, SV_PUP_FLOAT6, SV_PUP_UDFLT1, SV_PUP_UDFLT2, SV_PUP_UDFLT3, SV_PUP_UDFLT4,
    SV_PUP_UDFLT5, SV_PUP_UDFLT6, SV_RGH_FIN, SV_SIDE_STEP, SV_START_ANGL, SV_STK_WIDTH,
    SV_TILT_ANGLE, SV_TRANSF_NUM, SV_UNIBI_DIR, SV_WITH_STOCK, SV_Z_DOWN, SV_Z_UP, -1,
    SV_PROC_UCSNAME, SV_PROC_COMMENT, SV_PROC_LONGNAME, SV_MCH_FEED, SV_MCH_COOL, SV_SPIN_SPEED,
    SV_SPIN_DIR, SV_PROC_TYPE, SV_UCS_FIRST_USE, -1,
};
const int32_t fields_beginning_of_sub[] = {
    SV_BLOCK_NUM, -1, SV_SUB_NUMBER, SV_SUB_TRANSFORM, -1,
};
const int32_t fields_beginning_of_tape[] = {
    SV_BLOCK_NUM, G, SV_X_REF, SV_Y_REF, SV_Z_REF, SV_I_REF, SV_J_REF, SV_K_REF, SV_IX_REF,
    SV_JX_REF, SV_KX_REF, SV_X_HOME, SV_Y_HOME, SV_Z_HOME, SV_X_MACH, SV_Y_MACH, SV_Z_MACH, E,
    SV_REF_NAME, SV_DATE_SDD, SV_DATE_SMM, SV_DATE_SYY, SV_TIME_SHH, SV_TIME_SMM, SV_TIME_SSS,
    SV_MACSYS_NAM, SV_NUM_ORIGS, G, SV_PART_NAME, SV_PART_NAM2, SV_PART_NAM3, SV_PART_NAM4,
    SV_PART_NAM5, SV_PART_NAM6, SV_PART_NAM7, SV_PART_NAM8, SV_PART_NAM9, SV_PART_NAM10,
    SV_PART_NAM11, SV_PART_NAM12, SV_PART_NAM13, SV_PART_PATH, SV_PART_PATH2, SV_PART_PATH3,
    SV_PART_PATH4, SV_PART_PATH5, SV_PART_PATH6, SV_PART_PATH7, SV_PART_PATH8, SV_PART_PATH9,
    SV_PART_PAT10, SV_PART_PAT11, SV_PART_PAT12, SV_PART_PAT13, E, SV_PFM_UNITS, SV_USER_NAME,
    SV_NODE_ID, -1, SV_X_HOME, SV_Y_HOME, SV_Z_HOME, SV_X_MACH, SV_Y_MACH, SV_Z_MACH, SV_EXT_POST,
    SV_FACTOR_, SV_FILE_NAME, SV_OUTPUT_DIR, SV_PLATFORM_, SV_PART_NAME, SV_PART_PATH,
    SV_POST_NAME, SV_TP_BLOCKS, SV_X_LASTPOS, SV_Y_LASTPOS, SV_Z_LASTPOS, SV_I_LASTPOS,
    SV_J_LASTPOS, SV_K_LASTPOS, -1,
};
const int32_t fields_beginning_of_tlpath[] = {
    SV_BLOCK_NUM, G, SV_TP_CMNT, SV_TP_CMNT2, SV_TP_CMNT3, SV_TP_CMNT4, E, SV_TP_NAME, G,
    SV_TP_NAM1, SV_TP_NAM2, SV_TP_NAM3, SV_TP_NAM4, SV_TP_NAM5, SV_TP_NAM6, SV_TP_NAM7, SV_TP_NAM8,
    SV_TP_NAM9, SV_TP_NAM10, SV_TP_NAM11, SV_TP_NAM12, SV_TP_NAM13, E, SV_TP_TYPE, SV_TP1_TYPE,
    SV_TPX_ORIG, SV_TPY_ORIG, SV_TPZ_ORIG, SV_TPI_ORIG, SV_TPJ_ORIG, SV_TPK_ORIG, SV_TPIX_ORIG,
    SV_TPJX_ORIG, SV_TPKX_ORIG, SV_TP_UCSNUM, G, SV_TP_UCSN1, SV_TP_UCSN2, SV_TP_UCSN3,
    SV_TP_UCSN4, SV_TP_UCSN5, SV_TP_UCSN6, SV_TP_UCSN7, SV_TP_UCSN8, SV_TP_UCSN9, SV_TP_UCSN10,
    SV_TP_UCSN11, SV_TP_UCSN12, SV_TP_UCSN13, E, -1, SV_TP_LONG_NAME, SV_TP_COMMENT, SV_TP_UCSNAME,
    -1,
};
const int32_t fields_circular_motion[] = {
    SV_BLOCK_NUM, SV_ARC_ANG, SV_ARC_PLN, P, SV_X_CENTER, SV_Y_CENTER, SV_Z_CENTER, P, SV_X_CURPOS,
    SV_Y_CURPOS, SV_Z_CURPOS, -1, SV_CIRC_MOV, SV_MOTION_CODE, SV_MCH_FEED, SV_CIRC_TOL,
    SV_END_ANG, SV_RADIUS_, SV_ST_ANG, SV_ARC_HELICAL, SV_TOOL_FEED_TIME, SV_MOTION_LENGTH,
    SV_INVERSE_TIME_FEED, SV_I_CURPOS, SV_J_CURPOS, SV_K_CURPOS, SV_X_LASTPOS, SV_Y_LASTPOS,
    SV_Z_LASTPOS, SV_I_LASTPOS, SV_J_LASTPOS, SV_K_LASTPOS, SV_A_LASTPOS, SV_B_LASTPOS, -1,
};
const int32_t fields_coolant[] = {
    SV_BLOCK_NUM, SV_MCH_COOL, -1, -1,
};
const int32_t fields_cutter_compensation[] = {
    SV_BLOCK_NUM, SV_CUTCOM_ON, -1, SV_CUTCOM_OFF, -1,
};
const int32_t fields_cycle[] = {
    SV_BLOCK_NUM, SV_CYC_CLEAR, SV_CYC_CODE, SV_CYC_DEPTH, SV_CYC_DWELL, SV_CYC_DZINIT,
    SV_CYC_PECK, SV_CYC_REDUC, SV_CYC_RETR, SV_CYC_TIMES, P, SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS,
    D, SV_I_CURPOS, SV_J_CURPOS, SV_K_CURPOS, SV_CYC_XSHFT, SV_CYC_YSHFT, SV_CYCLE_SUB,
    SV_TRD_NOMD, SV_TRD_PITCH, SV_TRD_STEP, SV_TRD_APRFED, SV_TRD_CLIMB, SV_TRD_STRANG, -1,
    SV_MOTION_CODE, SV_MCH_FEED, SV_A_CURPOS, SV_B_CURPOS, SV_X_CYC_DZINIT, SV_Y_CYC_DZINIT,
    SV_Z_CYC_DZINIT, SV_X_CYC_DEPTH, SV_Y_CYC_DEPTH, SV_Z_CYC_DEPTH, SV_X_CYC_CLEAR,
    SV_Y_CYC_CLEAR, SV_Z_CYC_CLEAR, SV_CURRENT_INIT, SV_CYCLE_1, SV_CYCLE_2, SV_CYCLE_3,
    SV_CYCLE_4, SV_CYCLE_5, SV_CYCLE_6, SV_CYCLE_7, SV_CYCLE_8, SV_CYCLE_9, SV_CYCLE_10,
    SV_CYCLE_11, SV_CYCLE_12, SV_CYCLE_13, SV_CYCLE_14, SV_CYC_MANUAL, SV_CYC_NEXT,
    SV_CYC_NEXT_CONNECT, SV_ZCYC_NEXT_INIT, SV_ZCYC_NEXT_CLEAR, SV_ZCYC_INIT_FIRST, SV_ZCYC_END,
    SV_TOOL_FEED_TIME, SV_X_LASTPOS, SV_Y_LASTPOS, SV_Z_LASTPOS, SV_I_LASTPOS, SV_J_LASTPOS,
    SV_K_LASTPOS, SV_A_LASTPOS, SV_B_LASTPOS, -1,
};
const int32_t fields_end_of_proc[] = {
    SV_BLOCK_NUM, -1, SV_MCH_COOL, SV_PROC_CNT, SV_FEED_TIME, SV_AIR_TIME, SV_TOTAL_TIME,
    SV_TOOL_FEED_TIME, SV_TOOL_CNT, SV_X_MIN, SV_Y_MIN, SV_Z_MIN, SV_A_MIN, SV_B_MIN, SV_X_MAX,
    SV_Y_MAX, SV_Z_MAX, SV_A_MAX, SV_B_MAX, -1,
};
const int32_t fields_end_of_sub[] = {
    SV_BLOCK_NUM, -1, -1,
};
const int32_t fields_end_of_tape[] = {
    SV_BLOCK_NUM, -1, SV_PROC_CNT, SV_TOOL_CNT, SV_TOOL_CHANGES, SV_FEED_TIME, SV_AIR_TIME,
    SV_TOTAL_TIME, SV_X_MIN, SV_Y_MIN, SV_Z_MIN, SV_A_MIN, SV_B_MIN, SV_X_MAX, SV_Y_MAX, SV_Z_MAX,
    SV_A_MAX, SV_B_MAX, -1,
};
const int32_t fields_end_of_toolpath[] = {
    SV_BLOCK_NUM, -1, -1,
};
const int32_t fields_feed[] = {
    SV_BLOCK_NUM, SV_MCH_FEED, -1, -1,
};
const int32_t fields_insert_with[] = {
    SV_BLOCK_NUM, SV_INS_STR, -1, -1,
};
const int32_t fields_linear_motion[] = {
    SV_BLOCK_NUM, K, SV_LIN_MOV, SV_COMP_3X, P, SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, D,
    SV_I_CURPOS, SV_J_CURPOS, SV_K_CURPOS, D, SV_SRF_NORX, SV_SRF_NORY, SV_SRF_NORZ, -1,
    SV_MOTION_CODE, SV_MCH_FEED, SV_LINE_ANG, SV_LINE_LENG, SV_A_CURPOS, SV_B_CURPOS,
    SV_TOOL_FEED_TIME, SV_MOTION_LENGTH, SV_INVERSE_TIME_FEED, SV_X_LASTPOS, SV_Y_LASTPOS,
    SV_Z_LASTPOS, SV_I_LASTPOS, SV_J_LASTPOS, SV_K_LASTPOS, SV_A_LASTPOS, SV_B_LASTPOS, -1,
};
const int32_t fields_message[] = {
    SV_BLOCK_NUM, SV_MESS_STR, -1, -1,
};
const int32_t fields_origin_change[] = {
    SV_BLOCK_NUM, SV_CURR_ORIG, G, SV_X_ORIGIN, SV_Y_ORIGIN, SV_Z_ORIGIN, SV_I_ORIGIN, SV_J_ORIGIN,
    SV_K_ORIGIN, SV_IX_ORIG, SV_JX_ORIG, SV_KX_ORIG, E, -1, SV_X_ORIGIN, SV_Y_ORIGIN, SV_Z_ORIGIN,
    SV_I_ORIGIN, SV_J_ORIGIN, SV_K_ORIGIN, SV_IX_ORIG, SV_JX_ORIG, SV_KX_ORIG, -1,
};
const int32_t fields_spin[] = {
    SV_BLOCK_NUM, K, SV_SPIN_DIR, SV_SPIN_SPEED, -1, -1,
};
const int32_t fields_subroutine_call[] = {
    SV_BLOCK_NUM, SV_LAYER_Z, SV_NUM_LAYERS, SV_SUB_NUMBER, -1, -1,
};
const int32_t fields_subroutine_return[] = {
    SV_BLOCK_NUM, -1, SV_X_LASTPOS, SV_Y_LASTPOS, SV_Z_LASTPOS, SV_I_LASTPOS, SV_J_LASTPOS,
    SV_K_LASTPOS, -1,
};
const int32_t fields_tool_change[] = {
    SV_BLOCK_NUM, SV_CLEAR_LENG, SV_CON_ANG, SV_TOOL_NAME, SV_TOOL_NUM, SV_CUT_LENGTH, SV_DIA_COMP,
    SV_DIAMETER_, SV_E_LENGTH, SV_FIXT_COMP, SV_GAUGE_LEN, SV_HOLD_BOT01, SV_HOLD_BOT02,
    SV_HOLD_BOT03, SV_HOLD_BOT04, SV_HOLD_BOT05, SV_HOLD_BOT06, SV_HOLD_BOT07, SV_HOLD_BOT08,
    SV_HOLD_BOT09, SV_HOLD_BOT10, SV_HOLD_CON01, SV_HOLD_CON02, SV_HOLD_CON03, SV_HOLD_CON04,
    SV_HOLD_CON05, SV_HOLD_CON06, SV_HOLD_CON07, SV_HOLD_CON08, SV_HOLD_CON09, SV_HOLD_CON10,
    SV_HOLD_NUM, SV_HOLD_TOP01, SV_HOLD_TOP02, SV_HOLD_TOP03, SV_HOLD_TOP04, SV_HOLD_TOP05,
    SV_HOLD_TOP06, SV_HOLD_TOP07, SV_HOLD_TOP08, SV_HOLD_TOP09, SV_HOLD_TOP10, SV_HOLD_TOT01,
    SV_HOLD_TOT02, SV_HOLD_TOT03, SV_HOLD_TOT04, SV_HOLD_TOT05, SV_HOLD_TOT06, SV_HOLD_TOT07,
    SV_HOLD_TOT08, SV_HOLD_TOT09, SV_HOLD_TOT10, SV_HOLDER_DIA, SV_LENG_COMP, SV_SHANK_BOT,
    SV_SHANK_CON, SV_SHANK_TOP, SV_SHANK_TOT, SV_SPNDL_BOT, SV_SPNDL_CON, SV_SPNDL_TOP,
    SV_SPNDL_TOT, SV_TEETH_NUM, SV_TOOL_ANGLE, SV_TOOL_CMNT, SV_TOOL_MAT, SV_TOOL_RAD,
    SV_E_TOL_TYPE, -1, SV_TOOL_FIRST_USE, SV_HOLDER_YN, SV_SHANK_TYPE, SV_TOOL_TOTAL_LENGTH,
    SV_X_LASTPOS, SV_Y_LASTPOS, SV_Z_LASTPOS, SV_I_LASTPOS, SV_J_LASTPOS, SV_K_LASTPOS,
    SV_A_LASTPOS, SV_B_LASTPOS, -1,
};
const int32_t fields_proc_trans[] = {
    SV_BLOCK_NUM, SV_TRANS_TYPE, SV_X_TRANS, SV_Y_TRANS, SV_Z_TRANS, SV_I_TRANS, SV_J_TRANS,
    SV_K_TRANS, SV_IX_TRANS, SV_JX_TRANS, SV_KX_TRANS, SV_X_DELTA, SV_X_CNT, SV_Y_DELTA, SV_Y_CNT,
    -1, -1,
};
const int32_t fields_proc_ref[] = {
    SV_BLOCK_NUM, SV_ORIGIN_PRC, -1, -1,
};

}  // namespace

const block_row block_table[block_row_count] = {
    {"AXIS CHANGE", "AXISCHANGE", "", 0, 0, fields_axis_change},
    {"BEGINNING OF PROC", "BEGINNINGOFPROC", "", 1, 0, fields_beginning_of_proc},
    {"BEGINNING OF SUB", "BEGINNINGOFSUB", "", 2, 0, fields_beginning_of_sub},
    {"BEGINNING OF TAPE", "BEGINNINGOFTAPE", "", 3, 0, fields_beginning_of_tape},
    {"BEGINNING OF TAPE", "BEGINNINGOFTAPE", "aftercut", 3, 1, nullptr},
    {"BEGINNING OF TLPATH", "BEGINNINGOFTLPATH", "", 5, 0, fields_beginning_of_tlpath},
    {"CIRCULAR MOTION", "CIRCULARMOTION", "", 6, 0, fields_circular_motion},
    {"CIRCULAR MOTION", "CIRCULARMOTION", "ctangappr", 6, 1, fields_circular_motion},
    {"CIRCULAR MOTION", "CIRCULARMOTION", "ctangretr", 6, 2, fields_circular_motion},
    {"COOLANT", "COOLANT", "", 9, 0, fields_coolant},
    {"CUTTER COMPENSATION", "CUTTERCOMPENSATION", "", 10, 0, fields_cutter_compensation},
    {"CUTTER COMPENSATION", "CUTTERCOMPENSATION", "coff", 10, 1, nullptr},
    {"CYCLE", "CYCLE", "", 12, 0, fields_cycle},
    {"CYCLE", "CYCLE", "off", 12, 1, fields_cycle},
    {"CYCLE", "CYCLE", "on", 12, 2, nullptr},
    {"CYCLE", "CYCLE", "toinit", 12, 3, nullptr},
    {"CYCLE", "CYCLE", "special", 12, 4, fields_cycle},
    {"CYCLE", "CYCLE", "specialoff", 12, 5, fields_cycle},
    {"CYCLE", "CYCLE", "specialon", 12, 6, nullptr},
    {"END OF FILE", "ENDOFFILE", "", 19, 0, nullptr},
    {"END OF PROC", "ENDOFPROC", "", 20, 0, fields_end_of_proc},
    {"END OF SUB", "ENDOFSUB", "", 21, 0, fields_end_of_sub},
    {"END OF TAPE", "ENDOFTAPE", "", 22, 0, fields_end_of_tape},
    {"END OF TAPE", "ENDOFTAPE", "beforecut", 22, 1, nullptr},
    {"END OF TOOLPATH", "ENDOFTOOLPATH", "", 24, 0, fields_end_of_toolpath},
    {"FEED", "FEED", "", 25, 0, fields_feed},
    {"INSERT WITH", "INSERTWITH", "", 26, 0, fields_insert_with},
    {"INSERT WITHOUT", "INSERTWITHOUT", "", 27, 0, fields_insert_with},
    {"LINEAR MOTION", "LINEARMOTION", "", 28, 0, fields_linear_motion},
    {"LINEAR MOTION", "LINEARMOTION", "3d", 28, 1, nullptr},
    {"LINEAR MOTION", "LINEARMOTION", "fast3d", 28, 2, nullptr},
    {"LINEAR MOTION", "LINEARMOTION", "fast", 28, 3, nullptr},
    {"LINEAR MOTION", "LINEARMOTION", "lencomp", 28, 4, nullptr},
    {"LINEAR MOTION", "LINEARMOTION", "fastlencomp", 28, 5, nullptr},
    {"LINEAR MOTION", "LINEARMOTION", "normappr", 28, 6, fields_linear_motion},
    {"LINEAR MOTION", "LINEARMOTION", "normretr", 28, 7, fields_linear_motion},
    {"LINEAR MOTION", "LINEARMOTION", "ltangappr", 28, 8, fields_linear_motion},
    {"LINEAR MOTION", "LINEARMOTION", "ltangretr", 28, 9, fields_linear_motion},
    {"MESSAGE", "MESSAGE", "", 38, 0, fields_message},
    {"ORIGIN CHANGE", "ORIGINCHANGE", "", 39, 0, fields_origin_change},
    {"PROC FIRST POINT", "PROCFIRSTPOINT", "", 40, 0, nullptr},
    {"SPIN", "SPIN", "", 41, 0, fields_spin},
    {"STARTUP", "STARTUP", "", 42, 0, nullptr},
    {"SUBROUTINE CALL", "SUBROUTINECALL", "", 43, 0, fields_subroutine_call},
    {"SUBROUTINE RETURN", "SUBROUTINERETURN", "", 44, 0, fields_subroutine_return},
    {"TOOL CHANGE", "TOOLCHANGE", "", 45, 0, fields_tool_change},
    {"TOOL CHANGE", "TOOLCHANGE", "first", 45, 1, nullptr},
    {"TOOL CHANGE", "TOOLCHANGE", "last", 45, 2, nullptr},
    {"TOOL CHANGE", "TOOLCHANGE", "multitool", 45, 3, nullptr},
    {"TOOL CHANGE", "TOOLCHANGE", "lastmulti", 45, 4, nullptr},
    {"Z SURFACE", "ZSURFACE", "", 50, 0, nullptr},
    {"Z SURFACE", "ZSURFACE", "lower", 50, 1, nullptr},
    {"Z SURFACE", "ZSURFACE", "drill5x", 50, 2, nullptr},
    {"POST SCRIPT", "POSTSCRIPT", "", 53, 0, nullptr},
    {"POST SCRIPT", "POSTSCRIPT", "stopped", 53, 1, nullptr},
    {"RESET AXIS", "RESETAXIS", "", 55, 0, nullptr},
    {"RESET AXIS", "RESETAXIS", "alpha", 55, 1, nullptr},
    {"RESET AXIS", "RESETAXIS", "beta", 55, 2, nullptr},
    {"BEGINNING OF CONNECT", "BEGINNINGOFCONNECT", "", 58, 0, nullptr},
    {"END OF CONNECT", "ENDOFCONNECT", "", 59, 0, nullptr},
    {"START PROC", "STARTPROC", "", 60, 0, nullptr},
    {"MOVE TO SAFE", "MOVETOSAFE", "", 61, 0, nullptr},
    {"SET UCS", "SETUCS", "", 62, 0, nullptr},
    {"MACHINE CONTROL", "MACHINECONTROL", "", 63, 0, nullptr},
    {"RECONFIG MACHINE", "RECONFIGMACHINE", "", 64, 0, nullptr},
    {"START OF LOOP", "STARTOFLOOP", "", 65, 0, nullptr},
    {"END OF LOOP", "ENDOFLOOP", "", 66, 0, nullptr},
    {"HOME SHIFT", "HOMESHIFT", "", 67, 0, nullptr},
    {"PROC TRANS", "PROCTRANS", "", 68, 0, fields_proc_trans},
    {"PROC REF", "PROCREF", "", 69, 0, fields_proc_ref},
    {"CONNECT IN PLACE", "CONNECTINPLACE", "", 70, 0, nullptr},
};

bool is_hidden_variable(int32_t number) { return listed(hidden_variables, 88, number); }

bool is_compare_formatted_variable(int32_t number) { return listed(compare_formatted_variables, 38, number); }

const int32_t* block_field_list(int32_t row) {
  if (row < 0 || row >= block_row_count) return nullptr;
  return block_table[row].fields;
}

const char* block_display_name(int32_t row) {
  if (row < 0 || row >= block_row_count) return nullptr;
  return block_table[row].display_name;
}

int32_t find_block_row(const char* name, const char* qualifier) {
  if (!name) return -1;
  if (!qualifier) qualifier = "";
  for (int32_t row = 0; row < block_row_count; ++row)
    if (equal_nocase(block_table[row].name, name) && equal_nocase(block_table[row].qualifier, qualifier)) return row;
  return -1;
}

bool is_builtin_block(int32_t code) {
  return code == BLOCK_AXIS_CHANGE || code == BLOCK_COOLANT || code == BLOCK_FEED || code == BLOCK_SPIN ||
         code == BLOCK_Z_SURFACE;
}

void set_block_names(int32_t row) {
  if (row < 0 || row >= block_row_count) return;
  set_text(SV_BLOCK_NAME, 0, block_table[row].display_name);
  set_text(SV_QUALIFIER_NAME, 0, block_table[row].qualifier);
}

const scenario_action_row scenario_action_table[scenario_action_row_count] = {
    {"MOVE_", KW_MOVE, 4, {ARGUMENT_INTEGER, ARGUMENT_TEXT, ARGUMENT_INTEGER, ARGUMENT_INTEGER}},
    {"MOVE_UP", KW_MOVE_UP, 3, {ARGUMENT_INTEGER, ARGUMENT_TEXT, ARGUMENT_INTEGER}},
    {"MOVE_DOWN", KW_MOVE_DOWN, 4, {ARGUMENT_INTEGER, ARGUMENT_TEXT, ARGUMENT_INTEGER, ARGUMENT_INTEGER}},
    {"MOVE_SAFE", KW_MOVE_SAFE, 1, {ARGUMENT_TEXT}},
    {"SET_UCS", KW_SET_UCS, 4, {ARGUMENT_TEXT, ARGUMENT_INTEGER, ARGUMENT_INTEGER, ARGUMENT_TEXT}},
    {"MACHINE_CONTROL", KW_MACHINE_CONTROL, 4, {ARGUMENT_TEXT, ARGUMENT_INTEGER, ARGUMENT_INTEGER, ARGUMENT_TEXT}},
};

const scenario_action_row* find_scenario_action(int32_t code) {
  for (const scenario_action_row& row : scenario_action_table)
    if (row.code == code) return &row;
  return nullptr;
}

namespace {

constexpr builtin_argument I(int32_t value) { return {ARGUMENT_INTEGER, value, nullptr}; }
constexpr builtin_argument T(const char* text) { return {ARGUMENT_TEXT, 0, text}; }

}  // namespace

const builtin_scenario builtin_scenarios[builtin_scenario_count] = {
    {"short", 3,
     {{KW_MOVE_UP, 3, {I(1), T("Z"), I(1)}},
      {KW_MOVE, 4, {I(1), T("XYAB"), I(1), I(1)}},
      {KW_MOVE_DOWN, 4, {I(1), T("Z"), I(1), I(0)}}}},
    {"long", 3,
     {{KW_MOVE_UP, 3, {I(1), T("Z"), I(2)}},
      {KW_MOVE, 4, {I(1), T("XYAB"), I(1), I(1)}},
      {KW_MOVE_DOWN, 4, {I(1), T("Z"), I(1), I(0)}}}},
    {"tool-change", 2,
     {{KW_MOVE, 4, {I(1), T("XYAB"), I(1), I(0)}},
      {KW_MOVE_DOWN, 4, {I(1), T("Z"), I(1), I(1)}}}},
    {"through-safe", 3,
     {{KW_MOVE_SAFE, 1, {T("XYZ")}},
      {KW_MOVE, 4, {I(1), T("XYAB"), I(1), I(0)}},
      {KW_MOVE_DOWN, 4, {I(1), T("Z"), I(1), I(0)}}}},
};
