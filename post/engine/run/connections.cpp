#include "post/engine/run/connections.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/fiveaxis/rotary_moves.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/output_frame.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/simulation_export.h"
#include "post/engine/run/toolpath_file.h"

namespace {

constexpr int32_t max_connection_steps = 1000;
constexpr int32_t qualifier_plain = 0;
constexpr int32_t qualifier_fast = 3;
constexpr int32_t qualifier_lencomp = 4;
constexpr int32_t qualifier_fast_lencomp = 5;

connection_state& con() { return current_session().post_run.connection; }

bool on(int32_t variable) { return get_int(variable) != 0; }

const action_argument* argument_at(const scenario_action* action, int32_t index) {
  const action_argument* argument = action->arguments;
  for (int32_t i = 0; argument && i < index; ++i) argument = argument->next;
  return argument;
}
int32_t integer_argument(const scenario_action* action, int32_t index) {
  const action_argument* argument = argument_at(action, index);
  return argument ? argument->value : 0;
}
const char* text_argument(const scenario_action* action, int32_t index) {
  const action_argument* argument = argument_at(action, index);
  return argument ? argument->text : "";
}

std::string without_blanks(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c)
    if (*c != ' ' && *c != '\t') out += *c;
  return out;
}

// Positions are held in the variables with the axis reversals (REVERSE_X_AXIS ...) applied; the
// connection works without them.
bool reversed_axis(int32_t k) {
  static const int32_t flags[3] = {SV_REVERSE_X_AXIS, SV_REVERSE_Y_AXIS, SV_REVERSE_Z_AXIS};
  return get_int(flags[k]) != 0;
}
double read_coordinate(int32_t first, int32_t k) {
  double value = get_number(first + k, 0);
  return reversed_axis(k) ? -value : value;
}
void write_coordinate(int32_t first, int32_t k, double value) {
  set_number(first + k, 0, reversed_axis(k) ? -value : value);
}

void last_position(double out[3]) { get_point_vars(SV_X_LASTPOS, out); }

double round_with(int32_t variable, double value) {
  return round_to_variable_format(engine().current_post, value, variable);
}

// The first MOVE_ that names X, Y or Z checks that the tool lies along the machine's major axis.
int32_t check_tool_axis() {
  if (!con().check_axis) return 1;
  if (!on(SV_M5_RTCP_M128)) {
    // The rotation of the output UCS: linear connection moves run along the machine's axes only
    // when the output frame does not tilt them.
    const double* r = run_frames().input_transform;
    int32_t major = get_int(SV_MACH_MAJOR_AXIS);
    int32_t diagonal = major == 1 || major == 2 ? 0 : major == 3 || major == 4 ? 4 : 8;
    if (std::fabs(r[diagonal]) < 0.9999) return report_error(MSG_TOOL_NOT_ALONG_MAJOR);
  }
  for (int32_t k = 0; k < 3; ++k) set_number(SV_X_CONN_LOCAL + k, 0, get_number(SV_X_CONNECT + k, 0));
  con().check_axis = false;
  return 1;
}

// The target point of an action in output coordinates.
void target_point(int32_t target, double out[3]) {
  switch (target) {
    case CON_P2: get_point_vars(SV_X_CONNECT, out); break;
    case CON_HOME: {
      double home[3];
      get_point_vars(SV_X_HOME, home);
      // Through the table frame in force, without the head's offset.
      double q[3];
      frame_apply(q, home, run_frames().table_frame);
      frame_apply(out, q, run_frames().output_transform);
      break;
    }
    default: vec_zero(out); break;
  }
}

void target_angles(int32_t target, double* alpha, double* beta) {
  if (target == CON_P2) {
    *alpha = get_machine_a(SV_A_CONNECT);
    *beta = get_machine_b(SV_B_CONNECT);
  } else {
    *alpha = 0;
    *beta = 0;
  }
}

bool all_set_kind() { return con().kind == KIND_TOOL_CHANGE || con().kind == KIND_THROUGH_SAFE; }

// Values into X_CURPOS ... B_CURPOS with their set flags.
void put_position(const double point[3], double alpha, double beta, const bool named[5]) {
  bool all = all_set_kind() || con().forced;
  for (int32_t k = 0; k < 3; ++k) {
    write_coordinate(SV_X_CURPOS, k, point[k]);
    set_set_flag(SV_X_CURPOS + k, 0, all || named[k]);
  }
  set_from_machine_a(SV_A_CURPOS, alpha);
  set_from_machine_b(SV_B_CURPOS, beta);
  set_set_flag(SV_A_CURPOS, 0, all || named[3]);
  set_set_flag(SV_B_CURPOS, 0, all || named[4]);
}

// MOVE_UP and MOVE_DOWN: only the moved axis takes its value, marked set in tool-change and
// through-safe connections and for forced actions; an unchanged value is not written otherwise.
// The other axes, linear and rotary, hold the current position and are not written.
void put_axis(const double point[3], int32_t axis) {
  bool all = all_set_kind() || con().forced;
  for (int32_t k = 0; k < 3; ++k) {
    if (k == axis) continue;
    write_coordinate(SV_X_CURPOS, k, point[k]);
    set_set_flag(SV_X_CURPOS + k, 0, false);
  }
  write_coordinate(SV_X_CURPOS, axis, point[axis]);
  if (all) set_set_flag(SV_X_CURPOS + axis, 0, true);
  set_from_machine_a(SV_A_CURPOS, con().alpha);
  set_from_machine_b(SV_B_CURPOS, con().beta);
  set_set_flag(SV_A_CURPOS, 0, false);
  set_set_flag(SV_B_CURPOS, 0, false);
}

// A rotary move that ends at the target angle; unwound only when no such move exists.
bool exact_move(post_context* context, bool is_a, double from, double to, double maximum_step, rotary_move& move) {
  if (!move_rotary_axis(post_blocks(context), is_a, from, to, maximum_step, move, false)) return false;
  if (move.valid) return true;
  return move_rotary_axis(post_blocks(context), is_a, from, to, maximum_step, move, true) && move.valid;
}

int32_t action_move(post_context* context, const scenario_action* action) {
  int32_t kind = integer_argument(action, 0);
  const char* axes = text_argument(action, 1);
  int32_t target = integer_argument(action, 2);
  int32_t step_argument = integer_argument(action, 3);
  bool named[5] = {false, false, false, false, false};
  for (const char* c = axes; *c; ++c) {
    const char* letters = "XYZAB";
    const char* found = std::strchr(letters, std::toupper(static_cast<unsigned char>(*c)));
    if (!found || *c == '\0') return report_error(MSG_MOVE_AXIS_LETTER);
    named[found - letters] = true;
  }
  if ((named[0] || named[1] || named[2]) && !check_tool_axis()) return 0;
  double goal[3], goal_alpha, goal_beta;
  target_point(target, goal);
  target_angles(target, &goal_alpha, &goal_beta);
  rotary_move alpha_move{}, beta_move{};
  double max_alpha = std::max(1.0, get_number(SV_CON_MAX_ALPHA, 0));
  double max_beta = std::max(1.0, get_number(SV_CON_MAX_BETA, 0));
  // The axes arrive at the target angles themselves, not at an unwound equivalent: the motion
  // after the connection goes on from them.
  if (named[3] && !exact_move(context, true, con().alpha, goal_alpha, max_alpha, alpha_move)) return 0;
  if (named[4] && !exact_move(context, false, con().beta, goal_beta, max_beta, beta_move)) return 0;
  double start[3];
  last_position(start);
  double end[3];
  for (int32_t k = 0; k < 3; ++k) end[k] = named[k] ? goal[k] : start[k];
  int32_t steps = 1;
  if (step_argument != 0) {
    double largest = 0;
    if (named[3]) largest = std::max(largest, static_cast<double>(alpha_move.steps));
    if (named[4]) largest = std::max(largest, static_cast<double>(beta_move.steps));
    double distance = 0;
    for (int32_t k = 0; k < 3; ++k) distance += (end[k] - start[k]) * (end[k] - start[k]);
    distance = std::sqrt(distance);
    double max_distance = get_number(SV_CON_MAX_DIST, 0);
    if (max_distance > 0) largest = std::max(largest, std::ceil(distance / max_distance - 1e-9));
    if (largest > max_connection_steps) return report_error(MSG_TOO_MANY_STEPS);
    steps = std::max(1, static_cast<int32_t>(largest));
  }
  double a0 = con().alpha, b0 = con().beta;
  double da = named[3] ? (alpha_move.direction == 1 ? alpha_move.travel : -alpha_move.travel) : 0;
  double db = named[4] ? (beta_move.direction == 1 ? beta_move.travel : -beta_move.travel) : 0;
  if (named[3]) a0 = alpha_move.start;
  if (named[4]) b0 = beta_move.start;
  for (int32_t s = 1; s <= steps; ++s) {
    bool last = s == steps;
    double point[3], alpha, beta;
    for (int32_t k = 0; k < 3; ++k) point[k] = last ? end[k] : start[k] + (end[k] - start[k]) * s / steps;
    alpha = named[3] ? (last ? alpha_move.end : a0 + da * s / steps) : con().alpha;
    beta = named[4] ? (last ? beta_move.end : b0 + db * s / steps) : con().beta;
    if (machine().axis_a.step != 0) alpha = round_to_step(alpha, true);
    if (machine().axis_b.step != 0) beta = round_to_step(beta, false);
    wrap_cyclic(&alpha, &beta);
    set_frames_for_angles(alpha, beta);
    put_position(point, alpha, beta, named);
    double direction[3];
    machine_tool_direction(alpha, beta, direction);
    set_vector_vars(SV_I_CURPOS, direction);
    if (!connection_move(context, kind, action->forced, kind == CON_FAST ? qualifier_fast : qualifier_plain)) return 0;
    con().alpha = alpha;
    con().beta = beta;
  }
  set_point_vars(SV_X_CONN_LOCAL, end);
  return 1;
}

int32_t action_move_vertical(post_context* context, const scenario_action* action, bool up) {
  int32_t kind = integer_argument(action, 0);
  const char* axes = text_argument(action, 1);
  int32_t target = integer_argument(action, 2);
  bool lencomp = !up && integer_argument(action, 3) != 0;
  int32_t axis = -1, count = 0;
  bool negative = false;
  for (const char* c = axes; *c; ++c) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (letter == '-') {
      negative = true;
      continue;
    }
    if (letter != 'X' && letter != 'Y' && letter != 'Z') return report_error(up ? MSG_MOVE_UP_LETTER : MSG_MOVE_DOWN_LETTER);
    axis = letter - 'X';
    ++count;
  }
  if (count != 1) return report_error(up ? MSG_MOVE_UP_AXES : MSG_MOVE_DOWN_AXES);
  if (!check_tool_axis()) return 0;
  double goal[3];
  target_point(target, goal);
  double coordinate = goal[axis];
  if (up && target != CON_P2) {
    double connection = read_coordinate(SV_X_CONNECT, axis);
    if (!negative && coordinate < connection) coordinate = connection;
    if (negative && coordinate > connection) coordinate = connection;
  }
  double current[3];
  last_position(current);
  double sign = negative ? -1 : 1;
  double wanted = round_with(SV_Z_CURPOS, sign * coordinate), here = round_with(SV_Z_CURPOS, sign * current[axis]);
  bool move = up ? wanted >= here : (wanted <= here || all_set_kind());
  if (!move && !action->forced) return 1;
  double point[3] = {current[0], current[1], current[2]};
  point[axis] = coordinate;
  put_axis(point, axis);
  int32_t qualifier = kind == CON_FAST ? qualifier_fast : qualifier_plain;
  if (lencomp) qualifier = kind == CON_FAST ? qualifier_fast_lencomp : qualifier_lencomp;
  if (!connection_move(context, kind, action->forced, qualifier)) return 0;
  set_point_vars(SV_X_CONN_LOCAL, point);
  return 1;
}

int32_t action_safe(post_context* context, const scenario_action* action) {
  const char* axes = text_argument(action, 0);
  set_text(SV_ACTION_SAFE_AXES, 0, axes);
  con().safe_done = false;
  if (!run_block(context, BLOCK_MOVE_TO_SAFE, 0, nullptr)) return 0;
  if (con().safe_done) return 1;
  return move_to_safe(context, axes);
}

int32_t action_control(post_context* context, const scenario_action* action, bool set_ucs) {
  std::string qualifier = without_blanks(text_argument(action, 0));
  if (set_ucs) {
    post_context* post = engine().current_post;
    double a = round_to_variable_format(post, get_number(SV_A_CURPOS, 0), SV_A_CURPOS);
    double b = round_to_variable_format(post, get_number(SV_B_CURPOS, 0), SV_B_CURPOS);
    bool changed = !equal_nocase(qualifier.c_str(), con().last_ucs) || a != con().ucs_alpha ||
                   b != con().ucs_beta;
    if (!action->forced && !changed) return 1;
    std::snprintf(con().last_ucs, sizeof con().last_ucs, "%s", qualifier.c_str());
    con().ucs_alpha = a;
    con().ucs_beta = b;
  }
  set_number(SV_CONTROL_NUM_1, 0, integer_argument(action, 1));
  set_number(SV_CONTROL_NUM_2, 0, integer_argument(action, 2));
  set_text(SV_CONTROL_STRING, 0, text_argument(action, 3));
  return execute_named_block(context, set_ucs ? "SET UCS" : "MACHINE CONTROL", qualifier.c_str());
}

int32_t run_action(post_context* context, const scenario_action* action) {
  con().forced = action->forced;
  int32_t result = 0;
  switch (action->code) {
    case KW_MOVE: result = action_move(context, action); break;
    case KW_MOVE_UP: result = action_move_vertical(context, action, true); break;
    case KW_MOVE_DOWN: result = action_move_vertical(context, action, false); break;
    case KW_MOVE_SAFE: result = action_safe(context, action); break;
    case KW_SET_UCS: result = action_control(context, action, true); break;
    case KW_MACHINE_CONTROL: result = action_control(context, action, false); break;
    default: result = report_error(MSG_ACTION_NOT_SUPPORTED); break;
  }
  con().forced = false;
  return result && !error_occurred() ? 1 : 0;
}

// Runs one block inside a connection move.
struct inside_scope {
  inside_scope() { ++con().inside; }
  ~inside_scope() { --con().inside; }
};

}  // namespace

const char* connection_kind_text(int32_t kind) {
  switch (kind) {
    case KIND_TOOL_CHANGE: return "tool-change";
    case KIND_LONG: return "long";
    case KIND_THROUGH_SAFE: return "through-safe";
    default: return "short";
  }
}

bool inside_connection_move() { return con().inside > 0; }
void set_inside_connection_move(bool inside) { con().inside += inside ? 1 : -1; }

int32_t connection_move(post_context* context, int32_t kind, bool forced, int32_t qualifier) {
  bool any = false;
  for (int32_t variable : {SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, SV_A_CURPOS, SV_B_CURPOS})
    if (is_set(variable, 0)) any = true;
  if (!any && !forced) return 1;
  double from[3], to[3];
  last_position(from);
  get_point_vars(SV_X_CURPOS, to);
  double length = std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                            (to[2] - from[2]) * (to[2] - from[2]));
  double largest = format_max_value(context, SV_LINE_LENG);
  set_number(SV_LINE_LENG, 0, length > largest ? largest : length);
  double dx = to[0] - from[0], dy = to[1] - from[1];
  set_number(SV_LINE_ANG, 0, dx == 0 && dy == 0 ? 0 : radians_to_degrees(std::atan2(dy, dx)));
  bool as_feed = kind == CON_FAST && (air_feed_on() || context->parameters[52].int_value != 0);
  int32_t effective = as_feed ? CON_MAXFEED : kind;
  std::string code;
  choice_code_text(SV_LIN_MOV, effective == CON_FAST ? "1" : "2", code);
  set_text(SV_LIN_MOV, 0, code.c_str());
  set_text(SV_MOTION_CODE, 0, code.c_str());
  double feed = get_number(SV_MCH_FEED, 0);
  bool feed_negative = engine().feed_negative;
  bool feed_flag = is_set(SV_MCH_FEED, 0);
  if (effective == CON_MAXFEED) set_feed(air_feed_on() ? air_feed_value() : context->parameters[53].real_value);
  if (con().kind == KIND_SHORT || con().kind == KIND_LONG) add_linear_motion_time(from, to, kind == CON_FAST);
  int32_t ok = 1;
  {
    inside_scope inside;
    ok = execute_block(context, BLOCK_LINEAR_MOTION, qualifier);
    if (ok) report_after_block(context, BLOCK_LINEAR_MOTION, qualifier, run().procedure);
  }
  if (effective == CON_MAXFEED) {
    set_feed(feed_negative ? -feed : feed);
    set_set_flag(SV_MCH_FEED, 0, feed_flag);
  }
  if (!ok) return 0;
  bool all = true;
  for (int32_t k = 0; k < 3; ++k) {
    if (is_set(SV_X_CURPOS + k, 0) || to[k] != from[k])
      write_coordinate(SV_X_LASTPOS, k, to[k]);
    else
      all = false;
  }
  for (int32_t k = 0; k < 3; ++k) set_number(SV_I_LASTPOS + k, 0, get_number(SV_I_CURPOS + k, 0));
  set_number(SV_A_LASTPOS, 0, get_number(SV_A_CURPOS, 0));
  set_number(SV_B_LASTPOS, 0, get_number(SV_B_CURPOS, 0));
  if (all) widen_extents(to, to);
  return 1;
}

int32_t feed_moves(post_context* context, int32_t count, const double points[][3], bool second_first) {
  for (int32_t i = 0; i < count && i < 3; ++i) {
    int32_t k = second_first && count >= 2 ? (i == 0 ? 1 : i == 1 ? 0 : i) : i;
    std::string code;
    choice_code_text(SV_LIN_MOV, "2", code);
    set_text(SV_LIN_MOV, 0, code.c_str());
    set_point_vars(SV_X_CURPOS, points[k]);
    set_set_flag(SV_A_CURPOS, 0, false);
    set_set_flag(SV_B_CURPOS, 0, false);
    if (!run_block(context, BLOCK_LINEAR_MOTION, qualifier_plain, nullptr)) return 0;
  }
  return 1;
}

int32_t linear_move(post_context* context, const double point[3], bool fast) {
  std::string code;
  choice_code_text(SV_LIN_MOV, fast ? "1" : "2", code);
  set_text(SV_LIN_MOV, 0, code.c_str());
  set_point_vars(SV_X_CURPOS, point);
  return run_block(context, BLOCK_LINEAR_MOTION, fast ? qualifier_fast : qualifier_plain, nullptr);
}

void retract_points(const double p[3], const double d[3], double first[3], double second[3]) {
  double clearance = std::max(0.0, get_number(SV_X5_CON_CLEARANCE, 0));
  double retract = std::min(get_number(SV_X5_CON_RETRACT, 0), clearance);
  for (int32_t k = 0; k < 3; ++k) {
    first[k] = p[k] + retract * d[k];
    second[k] = p[k] + clearance * d[k];
  }
}

void clearance_points(const double p[3], const double q[3], const double tool_axis[3], double first[3],
                      double second[3]) {
  double u[3];
  vec_sub(u, q, p);
  double distance = vec_length(u);
  vec_normalize(u);
  double radius = std::max(0.0, 0.4 * get_number(SV_X5_CON_RADIUS, 0));
  double r = std::min(radius, distance) / 2;
  // w: perpendicular to u in the plane of u and the tool axis.
  double w[3];
  double along = vec_dot(tool_axis, u);
  for (int32_t k = 0; k < 3; ++k) w[k] = tool_axis[k] - along * u[k];
  vec_normalize(w);
  double c3 = std::cos(degrees_to_radians(3)), s3 = std::sin(degrees_to_radians(3));
  double c15 = std::cos(degrees_to_radians(15)), s15 = std::sin(degrees_to_radians(15));
  for (int32_t k = 0; k < 3; ++k) {
    first[k] = p[k] + r * (c3 * u[k] + s3 * w[k]);
    second[k] = first[k] + r * (c15 * u[k] + s15 * w[k]);
  }
}

int32_t move_to_safe(post_context* context, const char* axes) {
  (void)context;
  bool x = false, y = false, z = false, t = false, a = false, b = false;
  for (const char* c = axes ? axes : ""; *c; ++c) {
    switch (std::toupper(static_cast<unsigned char>(*c))) {
      case 'X': x = true; break;
      case 'Y': y = true; break;
      case 'Z': z = true; break;
      case 'T': t = true; break;
      case 'A': a = true; break;
      case 'B': b = true; break;
      default: return report_error(MSG_SAFE_AXES);
    }
  }
  if (t && (x || y || z)) return report_error(MSG_SAFE_AXES);
  double point[3];
  last_position(point);
  double alpha = get_machine_a(SV_A_LASTPOS), beta = get_machine_b(SV_B_LASTPOS);
  if (a || b) {
    bool m128 = on(SV_M5_RTCP_M128);
    if (m128) set_number(SV_M5_RTCP_M128, 0, 0);
    if (a) alpha = get_machine_a(SV_A_SAFE_POS);
    if (b) beta = get_machine_b(SV_B_SAFE_POS);
    set_frames_for_angles(alpha, beta);
    if (m128) set_number(SV_M5_RTCP_M128, 0, 1);
  }
  if (t) {
    // Along the tool axis to the farthest point inside the machine box.
    double d[3];
    for (int32_t k = 0; k < 3; ++k) d[k] = get_number(SV_I_LASTPOS + k, 0);
    vec_normalize(d);
    double reach = 1e300;
    for (int32_t k = 0; k < 3; ++k) {
      if (std::fabs(d[k]) < 1e-12) continue;
      double low = read_coordinate(SV_X_MACH_MIN, k), high = read_coordinate(SV_X_MACH_MAX, k);
      if (low > high) std::swap(low, high);
      double bound = d[k] > 0 ? high : low;
      reach = std::min(reach, (bound - point[k]) / d[k]);
    }
    if (reach > 0 && reach < 1e299)
      for (int32_t k = 0; k < 3; ++k) point[k] += reach * d[k];
  }
  if (x) point[0] = get_number(SV_X_SAFE_POS, 0);
  if (y) point[1] = get_number(SV_Y_SAFE_POS, 0);
  if (z) point[2] = get_number(SV_Z_SAFE_POS, 0);
  set_point_vars(SV_X_CURPOS, point);
  set_point_vars(SV_X_LASTPOS, point);
  for (int32_t k = 0; k < 3; ++k) set_set_flag(SV_X_CURPOS + k, 0, false);
  set_from_machine_a(SV_A_CURPOS, alpha);
  set_from_machine_b(SV_B_CURPOS, beta);
  set_set_flag(SV_A_CURPOS, 0, false);
  set_set_flag(SV_B_CURPOS, 0, false);
  set_number(SV_A_LASTPOS, 0, get_number(SV_A_CURPOS, 0));
  set_number(SV_B_LASTPOS, 0, get_number(SV_B_CURPOS, 0));
  con().alpha = alpha;
  con().beta = beta;
  con().safe_done = true;
  run().moved_to_safe = true;
  simulation_safe_move(axes);
  return 1;
}

int32_t run_scenario(post_context* context, const char* name) {
  const name_entry* entry = context && context->scenario_names ? name_table_find(context->scenario_names, name) : nullptr;
  if (!entry || !entry->data) return report_error(MSG_NO_SCENARIO);
  const auto* scenario = static_cast<const connection_scenario*>(entry->data);
  for (const scenario_action* action = scenario->actions; action; action = action->next)
    if (!run_action(context, action)) return 0;
  return 1;
}

int32_t run_connection(const double target[3], post_context* context, int32_t con_context, const double tool_axis[3],
                       double alpha, double beta, bool rotation) {
  (void)tool_axis;
  double start_alpha = get_machine_a(SV_A_LASTPOS), start_beta = get_machine_b(SV_B_LASTPOS);
  // 1. The rotary moves.
  rotary_move alpha_move{}, beta_move{};
  double max_alpha = std::max(1.0, get_number(SV_CON_MAX_ALPHA, 0));
  double max_beta = std::max(1.0, get_number(SV_CON_MAX_BETA, 0));
  move_rotary_axis({}, true, start_alpha, alpha, max_alpha, alpha_move, true);
  move_rotary_axis({}, false, start_beta, beta, max_beta, beta_move, true);
  // 2. The kind.
  double from[3];
  last_position(from);
  int32_t kind = KIND_SHORT;
  if (con_context == CON_AFTER_TOOL) {
    kind = KIND_TOOL_CHANGE;
  } else {
    double rotation_a = alpha_move.valid ? alpha_move.travel : 0, rotation_b = beta_move.valid ? beta_move.travel : 0;
    set_number(SV_CON_ROTATION_A, 0, rotation_a);
    set_number(SV_CON_ROTATION_B, 0, rotation_b);
    double distance = 0;
    for (int32_t k = 0; k < 3; ++k) distance += (target[k] - from[k]) * (target[k] - from[k]);
    set_number(SV_CON_DISTANCE, 0, std::sqrt(distance));
    bool is_long = rotation_a > get_number(SV_LONG_CON_A, 0) || rotation_b > get_number(SV_LONG_CON_B, 0);
    for (int32_t k = 0; k < 3; ++k)
      if (std::fabs(target[k] - from[k]) > get_number(SV_LONG_CON_X + k, 0)) is_long = true;
    int32_t switch_to_safe = get_int(SV_SWITCH_TO_SAFE_CONNECT);
    if (switch_to_safe == 3)
      kind = KIND_THROUGH_SAFE;
    else if (is_long)
      kind = switch_to_safe == 2 ? KIND_THROUGH_SAFE : KIND_LONG;
    if (rotation && kind != KIND_THROUGH_SAFE) {
      bool turns = round_with(SV_A_CURPOS, alpha - start_alpha) != 0 || round_with(SV_B_CURPOS, beta - start_beta) != 0;
      if (turns) kind = KIND_THROUGH_SAFE;
    }
  }
  con().kind = kind;
  // 3. The connection's variables.
  set_point_vars(SV_X_CONNECT, target);
  set_from_machine_a(SV_A_CONNECT, alpha);
  set_from_machine_b(SV_B_CONNECT, beta);
  set_number(SV_CON_CONTEXT, 0, con_context);
  set_text(SV_CON_SCENARIO, 0, connection_kind_text(kind));
  set_number(SV_REQUEST_RECONFIG, 0, 0);
  // 4. The post may choose or ask for a reconfiguration.
  if (!run_block(context, BLOCK_BEGINNING_OF_CONNECT, 0, nullptr)) return 0;
  if (get_int(SV_REQUEST_RECONFIG) != 0 || get_int(SV_A_RESET_AXIS) != 0 || get_int(SV_B_RESET_AXIS) != 0) return 1;
  // 5. The scenario.
  con().alpha = start_alpha;
  con().beta = start_beta;
  con().check_axis = true;
  std::string name = get_text(SV_CON_SCENARIO, 0);
  if (!run_scenario(context, name.c_str())) return 0;
  return run_block(context, BLOCK_END_OF_CONNECT, 0, nullptr);
}

int32_t connect_to(post_context* context, const double target[3], int32_t con_context, const double tool_axis[3],
                   double alpha, double beta, bool rotation) {
  if (!context) return 0;
  // 2. Indexing axes go to their nearest index position.
  const machine_definition& m = machine();
  double a = alpha, b = beta;
  if (m.axis_a.step != 0) a = round_to_step(alpha, true);
  if (m.axis_b.step != 0) b = round_to_step(beta, false);
  if (round_with(SV_A_CURPOS, a) != round_with(SV_A_CURPOS, alpha) ||
      round_with(SV_B_CURPOS, b) != round_with(SV_B_CURPOS, beta)) {
    double wanted[3], reached[3];
    machine_tool_direction(alpha, beta, wanted);
    machine_tool_direction(a, b, reached);
    double error = radians_to_degrees(std::acos(std::max(-1.0, std::min(1.0, vec_dot(wanted, reached)))));
    runtime_warning(format_message(message_text(MSG_INACCURATE_ORIENTATION), "f", error).c_str());
    set_number(SV_INACCURATE_ORIENT, 0, 1);
    set_number(SV_INACCURATE_ERROR, 0, error);
  } else {
    set_number(SV_INACCURATE_ORIENT, 0, 0);
    set_number(SV_INACCURATE_ERROR, 0, 0);
  }
  // 3. The target in machine terms.
  double point[3];
  output_point_at(target, a, b, point);
  for (int32_t variable : {SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, SV_A_CURPOS, SV_B_CURPOS})
    set_set_flag(variable, 0, false);
  // 4. A connection that goes nowhere.
  if (con_context != CON_AFTER_TOOL && get_int(SV_CON_AFTR_RECONFIG) == 0) {
    double here[3];
    last_position(here);
    bool same = round_with(SV_A_CURPOS, a) == round_with(SV_A_CURPOS, get_machine_a(SV_A_LASTPOS)) &&
                round_with(SV_B_CURPOS, b) == round_with(SV_B_CURPOS, get_machine_b(SV_B_LASTPOS));
    for (int32_t k = 0; k < 3 && same; ++k)
      same = round_with(SV_X_CURPOS + k, point[k]) == round_with(SV_X_CURPOS + k, here[k]);
    if (same) {
      if (get_int(SV_FORCE_CONNECT_IF_INPLACE) == 0) return run_block(context, BLOCK_CONNECT_IN_PLACE, 0, nullptr);
      set_number(SV_CONNECT_FORCED, 0, 1);
    }
  }
  // 5. The connection.
  int32_t result;
  {
    inside_scope inside;
    result = run_connection(point, context, con_context, tool_axis, a, b, rotation);
  }
  set_number(SV_CONNECT_FORCED, 0, 0);
  return result;
}
