#include "post/engine/fiveaxis/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/fiveaxis/planning.h"
#include "post/engine/fiveaxis/rotary_moves.h"
#include "post/engine/fiveaxis/rotary_solutions.h"
#include "post/engine/fiveaxis/vectors.h"
#include "post/engine/fiveaxis/virtual_angles.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/arc_fitting.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/connections.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/simulation_export.h"
#include "post/engine/run/subroutines.h"
#include "post/engine/run/toolpath_file.h"

namespace {

constexpr int32_t max_moves = 1000;
constexpr int32_t max_regathers = 16;
constexpr int32_t reset_qualifier_alpha = 1;
constexpr int32_t reset_qualifier_beta = 2;

struct segment {
  std::vector<block_rotary_record> entries;
  std::vector<record_ref> records;   // every record from the first motion on
  std::vector<int32_t> entry_of;     // per record: its entry, or -1
  std::vector<record_ref> leading;   // records before the first motion
  int32_t kind = 0;
  int32_t first_feed = -1;
  record_ref end = nullptr;          // where the next gathering starts
  bool found = false;
};

struct motion_state {
  rotary_feed_limits limits{1, 1};
  record_ref procedure_end = nullptr;
  // The rest of a segment planned again after a reconfiguration at a swap.
  std::unique_ptr<segment> replanned;
  // The entries of the segment whose records are being run.
  const std::vector<block_rotary_record>* entries = nullptr;
  // The last position and tool direction written, in the reference frame.
  double position[3] = {0, 0, 0};
  double direction[3] = {0, 0, 1};
  // The procedure before this one was a connection procedure ("CONNECT").
  bool after_connection = false;
  bool connection_procedure = false;
  // The angles of the last drill cycle run.
  bool cycle_angles_known = false;
  double cycle_alpha = 0, cycle_beta = 0;
};
motion_state g_motion;

bool on(int32_t variable) { return get_int(variable) != 0; }

double current_alpha() { return get_machine_a(SV_A_LASTPOS); }
double current_beta() { return get_machine_b(SV_B_LASTPOS); }

// Reference point -> machine point at the angles.
void machine_map_at(double alpha, double beta, double map[12]) {
  if (on(SV_M5_RTCP_M128)) {
    frame_identity(map);
    return;
  }
  double head[3];
  machine_frame_at(alpha, beta, map, nullptr, head);
  if (get_int(SV_M5_RTCP_HEAD) != 1) vec_sub(map + 9, map + 9, head);
}

void current_machine_map(double map[12]) {
  if (on(SV_M5_RTCP_M128)) {
    frame_identity(map);
    return;
  }
  const machine_run_frames& f = run_frames();
  frame_copy(map, f.table_frame);
  if (get_int(SV_M5_RTCP_HEAD) != 1) vec_sub(map + 9, map + 9, f.head_offset);
}

void install_output_ucs(const double frame[12]) {
  machine_run_frames& f = run_frames();
  frame_copy(f.input_transform, frame);
  frame_inverse(f.output_transform, frame);
  sync_output_frame();
}

bool is_rapid_record(record_ref record, int32_t qualifier, bool feed_negative) {
  if (qualifier == 3 || qualifier == 5 || feed_negative) return true;
  const char* field = find_record_field(record, SV_LIN_MOV, BLOCK_LINEAR_MOTION);
  if (!field) return false;
  if (*field == '"') ++field;
  return field[0] == '1' && (field[1] == ',' || field[1] == '\0' || field[1] == '\n');
}

// A record's fields read and carried into the reference frame, without touching the run.
bool read_reference_fields(record_ref record, record_field* fields, int32_t* code, int32_t* qualifier) {
  int32_t block_num = engine().last_block_num;
  bool read = read_record(record, fields, code, qualifier) != nullptr;
  engine().last_block_num = block_num;
  if (!read) return false;
  adjust_motion_positions(*code, fields);
  return true;
}

void fields_point(const record_field* fields, int32_t first, const double fallback[3], double out[3]) {
  for (int32_t k = 0; k < 3; ++k) out[k] = fallback[k];
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    int32_t v = fields[i].variable;
    if (v >= first && v < first + 3 && fields[i].set && !fields[i].is_text) out[v - first] = fields[i].number;
  }
}

void put_fields(record_field* fields, int32_t first, const double v[3]) {
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    int32_t n = fields[i].variable;
    if (n >= first && n < first + 3) {
      fields[i].number = v[n - first];
      fields[i].set = 1;
      fields[i].is_text = 0;
    }
  }
}

void put_lin_mov(record_field* fields, bool rapid) {
  std::string code;
  choice_code_text(SV_LIN_MOV, rapid ? "1" : "2", code);
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == SV_LIN_MOV) {
      std::snprintf(fields[i].text, sizeof fields[i].text, "%s", code.c_str());
      fields[i].set = 1;
      fields[i].is_text = 1;
    }
}

double field_number(const record_field* fields, int32_t variable, double fallback) {
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == variable && fields[i].set && !fields[i].is_text) return fields[i].number;
  return fallback;
}

// The origin frame's Z axis: the tool direction of a record that gives none.
void default_direction(double d[3]) {
  const run_frame& origin = block_state().origin;
  for (int32_t k = 0; k < 3; ++k) d[k] = origin.m[k * 3 + 2];
}

int32_t no_solution(const double d[3]) {
  return runtime_error(
      format_message(message_text(MSG_NO_ROTARY_SOLUTION), "fff", d[0], d[1], d[2]).c_str());
}

// One entry of a motion record: its solutions, position and direction.
bool make_entry(record_ref record, const record_field* fields, bool rapid, block_rotary_record& entry) {
  entry = block_rotary_record{};
  entry.block = record;
  entry.rapid = rapid ? 1 : 0;
  entry.solution = 1;
  entry.action = '-';
  fields_point(fields, SV_X_CURPOS, g_motion.position, entry.position);
  double zero[3] = {0, 0, 0};
  fields_point(fields, SV_I_CURPOS, zero, entry.direction);
  if (vec_length(entry.direction) < 1e-9)
    default_direction(entry.direction);
  else
    vec_normalize(entry.direction);
  rotary_solution solution;
  const double* position = on(SV_M5_CHECK_LIMITS) ? entry.position : nullptr;
  if (!solve_rotary_angles(entry.direction, position, solution)) {
    no_solution(entry.direction);
    return false;
  }
  entry.alpha_1 = solution.alpha_1;
  entry.beta_1 = solution.beta_1;
  entry.alpha_2 = solution.alpha_2;
  entry.beta_2 = solution.beta_2;
  std::memcpy(entry.states, solution.states, 4);
  return true;
}

// ---------------------------------------------------------------- segments

bool procedure_named(const char* name) { return equal_nocase(get_text(SV_PROC_NAME, 0), name); }

bool ends_walk(int32_t code) { return code == BLOCK_END_OF_PROC || code == BLOCK_BEGINNING_OF_PROC; }

record_ref skip_subroutine_body(record_ref record) {
  for (const subroutine_node* sub = tp_index().first_subroutine; sub; sub = sub->next)
    if (sub->begin == record && sub->end) return sub->end;
  return record;
}

// The record after a rapid, FEED records passed: a feed LINEAR MOTION?
bool feed_motion_follows(record_ref record, record_ref end, bool feed_negative) {
  for (record_ref next = next_record(record); next && next != end; next = next_record(next)) {
    int32_t code = record_code(next);
    if (code == BLOCK_FEED) continue;
    if (code != BLOCK_LINEAR_MOTION) return false;
    record_field fields[max_record_fields];
    int32_t c = 0, q = 0;
    if (!read_reference_fields(next, fields, &c, &q)) return false;
    return !is_rapid_record(next, q, feed_negative);
  }
  return false;
}

bool feed_sign_of(record_ref record, bool current) {
  record_field fields[max_record_fields];
  int32_t code = 0, qualifier = 0;
  int32_t block_num = engine().last_block_num;
  bool read = read_record(record, fields, &code, &qualifier) != nullptr;
  engine().last_block_num = block_num;
  if (!read) return current;
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == SV_MCH_FEED && fields[i].set && !fields[i].is_text) return fields[i].number < 0;
  return current;
}

// The one solution of a procedure of at most 3 axes: that of the origin frame's Z axis. 1, or 0
// after message 1166.
int32_t fixed_solution(double direction[3], rotary_solution& solution) {
  default_direction(direction);
  if (solve_rotary_angles(direction, nullptr, solution)) return 1;
  no_solution(direction);
  return 0;
}

// An entry of 3 axes with the fixed solution; its position is the record's (fields, when given)
// or the tool's, and becomes the tool's.
void fixed_entry(record_ref record, const record_field* fields, const rotary_solution& fixed,
                 const double direction[3], double position[3], block_rotary_record& entry) {
  entry = block_rotary_record{};
  entry.block = record;
  entry.solution = 1;
  entry.action = '-';
  entry.alpha_1 = fixed.alpha_1;
  entry.beta_1 = fixed.beta_1;
  entry.alpha_2 = fixed.alpha_2;
  entry.beta_2 = fixed.beta_2;
  std::memcpy(entry.states, fixed.states, 4);
  vec_copy(entry.position, position);
  if (fields) fields_point(fields, SV_X_CURPOS, position, entry.position);
  vec_copy(position, entry.position);
  vec_copy(entry.direction, direction);
}

// Two tool axes along the same line.
bool parallel_axes(const double a[3], const double b[3]) {
  double c[3];
  vec_cross(c, a, b);
  return vec_length(c) <= 1e-6;
}

// Gathers the next segment from `from` up to the procedure's end: 1, or 0 after an error. With
// at most 3 axes the segment is the longest run of motions of one kind, linear (arcs and
// subroutine calls count as linear) or drill cycles, and every motion holds the one solution of
// the origin frame's Z axis.
int32_t gather(record_ref from, record_ref proc_end, segment& s) {
  s = segment{};
  bool feed_negative = engine().feed_negative;
  bool mw_5x = procedure_named("MW_5X"), cleanup = procedure_named("CLEANUP");
  int32_t axes = get_int(SV_AXIS_NUM);
  bool three_axes = axes <= 3;
  double fixed_direction[3] = {0, 0, 1};
  rotary_solution fixed{};
  if (three_axes && !fixed_solution(fixed_direction, fixed)) return 0;
  // The rapids of the run after the machining that have joined, and the last one's tool axis.
  int32_t rapids_taken = 0;
  double previous_rapid[3] = {0, 0, 1};
  // The tool's position before each motion of 3 axes: where an arc or a call starts.
  double position[3];
  vec_copy(position, block_state().current_position);
  record_ref record = from;
  for (; record && record != proc_end; record = next_record(record)) {
    int32_t code = record_code(record);
    if (ends_walk(code)) break;
    if (code == BLOCK_BEGINNING_OF_SUB) {
      record = skip_subroutine_body(record);
      continue;
    }
    if (code == BLOCK_FEED) feed_negative = feed_sign_of(record, feed_negative);
    bool motion = code == BLOCK_LINEAR_MOTION || code == BLOCK_CYCLE || code == BLOCK_CIRCULAR_MOTION ||
                  (three_axes && code == BLOCK_SUBROUTINE_CALL);
    if (!motion) {
      (s.kind == 0 ? s.leading : s.records).push_back(record);
      if (s.kind != 0) s.entry_of.push_back(-1);
      continue;
    }
    int32_t kind = code == BLOCK_CYCLE ? BLOCK_CYCLE : BLOCK_LINEAR_MOTION;
    if (s.kind != 0 && kind != s.kind) break;
    s.kind = kind;
    if (code == BLOCK_CIRCULAR_MOTION && !three_axes) {
      s.records.push_back(record);
      s.entry_of.push_back(-1);
      continue;
    }
    record_field fields[max_record_fields];
    int32_t c = 0, qualifier = 0;
    bool located = code == BLOCK_LINEAR_MOTION || code == BLOCK_CYCLE;
    if (located && !read_reference_fields(record, fields, &c, &qualifier)) return 0;
    if (code == BLOCK_CYCLE && (qualifier == 1 || qualifier == 5)) {
      s.records.push_back(record);
      s.entry_of.push_back(-1);
      record = next_record(record);
      break;
    }
    bool rapid = code == BLOCK_LINEAR_MOTION && is_rapid_record(record, qualifier, feed_negative);
    block_rotary_record entry;
    if (three_axes) {
      // An arc or a call is reached where the tool is before it.
      fixed_entry(record, located ? fields : nullptr, fixed, fixed_direction, position, entry);
    } else {
      if (!make_entry(record, fields, rapid, entry)) return 0;
      // A rapid of a cleanup that tilts the tool is part of the machining.
      if (rapid && cleanup && entry.direction[2] != 0 && entry.direction[2] != 1) rapid = false;
    }
    entry.rapid = rapid ? 1 : 0;
    if (s.first_feed < 0) {
      if (!rapid) s.first_feed = static_cast<int32_t>(s.entries.size());
    } else if (rapid && !three_axes) {
      bool joins = (on(SV_INTERNAL_5X_RAPID) && mw_5x) || (cleanup && axes > 3);
      if (!joins) {
        // A rapid that a feed motion follows approaches the next segment: it is left out.
        if (feed_motion_follows(record, proc_end, feed_negative)) break;
        // A run of rapids after the machining of an MW_5X procedure: its first rapid joins; each
        // further one joins while it keeps the previous rapid's tool axis and fewer than (index
        // of the first feed entry - 1) rapids of the run have joined. The first that breaks
        // either is left out and ends the segment; the look after the segment's end below takes
        // up to three more, and the rapids after those approach the next segment.
        if (mw_5x) {
          if (rapids_taken > 0 && (!parallel_axes(entry.direction, previous_rapid) ||
                                   rapids_taken >= s.first_feed - 1))
            break;
          ++rapids_taken;
          vec_copy(previous_rapid, entry.direction);
        }
      }
    }
    if (!rapid) rapids_taken = 0;
    s.entry_of.push_back(static_cast<int32_t>(s.entries.size()));
    s.records.push_back(record);
    s.entries.push_back(entry);
  }
  // Rapids that lead out of the procedure into a connection procedure join the segment, and so
  // do up to three rapids after the end of an MW_5X procedure's segment.
  if ((run().next_is_connection || mw_5x) && record && record != proc_end) {
    for (int32_t looked = 0; looked < 3 && record && record != proc_end; ++looked) {
      int32_t code = record_code(record);
      if (code == BLOCK_FEED) {
        s.records.push_back(record);
        s.entry_of.push_back(-1);
        record = next_record(record);
        continue;
      }
      if (code != BLOCK_LINEAR_MOTION) break;
      record_field fields[max_record_fields];
      int32_t c = 0, qualifier = 0;
      if (!read_reference_fields(record, fields, &c, &qualifier) || !is_rapid_record(record, qualifier, feed_negative))
        break;
      block_rotary_record entry;
      if (three_axes)
        fixed_entry(record, fields, fixed, fixed_direction, position, entry);
      else if (!make_entry(record, fields, true, entry))
        return 0;
      entry.rapid = 1;
      s.entry_of.push_back(static_cast<int32_t>(s.entries.size()));
      s.records.push_back(record);
      s.entries.push_back(entry);
      record = next_record(record);
    }
  }
  s.end = record;
  if (run().connection_procedure && !s.entries.empty() && s.first_feed < 0) s.first_feed = 0;
  s.found = !s.entries.empty() && s.first_feed >= 0;
  return 1;
}

// ---------------------------------------------------------------- writing moves

struct inside_move {
  explicit inside_move(bool active) : active(active) {
    if (active) set_inside_connection_move(true);
  }
  ~inside_move() {
    if (active) set_inside_connection_move(false);
  }
  bool active;
};

bool one_sided(const block_rotary_record& e) {
  bool a_free = e.states[0] == '*' || e.states[2] == '*';
  bool b_free = e.states[1] == '*' || e.states[3] == '*';
  return a_free != b_free;
}

// Runs one LINEAR MOTION of a stepped move at the angles.
int32_t write_move(post_context* context, const record_field* base, int32_t qualifier, bool rapid,
                   const double position[3], const double direction[3], double alpha, double beta, bool set_axis,
                   bool intermediate) {
  // The record's fields up to their end mark (the whole array is large).
  record_field fields[max_record_fields];
  int32_t used = 0;
  while (used < max_record_fields - 1 && base[used].variable != FIELD_END) ++used;
  std::memcpy(fields, base, sizeof(record_field) * static_cast<size_t>(used + 1));
  wrap_cyclic(&alpha, &beta);
  set_frames_for_angles(alpha, beta);
  put_fields(fields, SV_X_CURPOS, position);
  if (set_axis) put_fields(fields, SV_I_CURPOS, direction);
  put_lin_mov(fields, rapid);
  set_from_machine_a(SV_A_CURPOS, alpha);
  set_from_machine_b(SV_B_CURPOS, beta);
  int32_t ok;
  {
    inside_move inside(intermediate);
    ok = run_block(context, BLOCK_LINEAR_MOTION, qualifier, fields);
  }
  vec_copy(g_motion.position, position);
  vec_copy(g_motion.direction, direction);
  return ok;
}

// Keeps the machine inside its travel box on the axis that travels more.
int32_t limit_safe_step(double* alpha, double* beta, double previous_alpha, double previous_beta,
                        const double position[3]) {
  if (!on(SV_M5_CHECK_LIMITS)) return 1;
  bool a_more = std::fabs(*alpha - previous_alpha) >= std::fabs(*beta - previous_beta);
  return find_limit_safe_angle(alpha, beta, position, a_more);
}

int32_t interpolation_failed() { return report_error_int(motion_error_interpolation); }

bool angles_reached(const rotary_substep& last, double alpha, double beta) {
  return approx_equal(last.alpha, alpha) && approx_equal(last.beta, beta);
}

// The move to a planned angle: the planner's angles are reached as they are, not unwound.
int32_t planned_move(post_context* context, bool is_a, double from, double to, double maximum_step, rotary_move& move) {
  if (!move_rotary_axis(context, is_a, from, to, maximum_step, move, false)) return 0;
  if (move.valid) return 1;
  return move_rotary_axis(context, is_a, from, to, maximum_step, move, true);
}

// An intermediate move of an indexing axis stops at an index position; the rotary steps of the
// block executor round the last one.
void index_positions(double* alpha, double* beta) {
  if (machine().axis_a.step != 0) *alpha = round_to_step(*alpha, true);
  if (machine().axis_b.step != 0) *beta = round_to_step(*beta, false);
}

// Steps the move from the machine's angles and the last position to the target.
int32_t step_to(post_context* context, const record_field* fields, int32_t qualifier,
                const block_rotary_record& current, const block_rotary_record& target) {
  double ta = chosen_alpha(target), tb = chosen_beta(target);
  double sa = current_alpha(), sb = current_beta();
  bool rapid = target.rapid != 0;
  double max_alpha = rapid ? std::max(1.0, get_number(SV_CON_MAX_ALPHA, 0)) : g_motion.limits.alpha;
  double max_beta = rapid ? std::max(1.0, get_number(SV_CON_MAX_BETA, 0)) : g_motion.limits.beta;
  rotary_move ma, mb;
  if (!planned_move(context, true, sa, ta, max_alpha, ma)) return 0;
  if (!planned_move(context, false, sb, tb, max_beta, mb)) return 0;
  if (ma.valid) sa = ma.start;
  if (mb.valid) sb = mb.start;
  int32_t na = ma.valid ? std::min(ma.steps, max_moves) : 0, nb = mb.valid ? std::min(mb.steps, max_moves) : 0;
  int32_t n = std::max(na, nb);
  bool current_one = one_sided(current), target_one = one_sided(target);
  bool two_phase = na > 0 && nb > 0 && current_one != target_one;
  if (two_phase) n = na + nb;
  n = std::max(n, 1);
  std::vector<rotary_substep> points;
  if (n > 1) {
    points.resize(static_cast<size_t>(n));
    bool made = false;
    if (two_phase) {
      const block_rotary_record& sided = current_one ? current : target;
      bool p = sided.states[0] == '*' || sided.states[2] == '*';
      bool q = sided.states[1] == '*' || sided.states[3] == '*';
      made = interpolate_two_phase(sa, sb, g_motion.position, target.position, g_motion.direction, target.direction,
                                   target, na, nb, points.data(), p, q, !current_one) != 0;
    }
    if (!made) {
      n = std::max({na, nb, 1});
      points.resize(static_cast<size_t>(n));
      if (n > 1) {
        bool good = interpolate_rotary_move(sa, sb, g_motion.position, target.position, g_motion.direction,
                                            target.direction, target, n, points.data()) != 0 &&
                    angles_reached(points[static_cast<size_t>(n - 1)], ta, tb);
        if (!good) {
          good = interpolate_linear(sa, sb, g_motion.position, target.position, g_motion.direction, target.direction,
                                    target, n, points.data()) != 0 &&
                 angles_reached(points[static_cast<size_t>(n - 1)], ta, tb);
          if (!good) return interpolation_failed();
        }
      }
    }
  }
  double pa = sa, pb = sb;
  for (int32_t k = 1; k <= n; ++k) {
    bool last = k == n;
    double position[3], direction[3], alpha, beta;
    if (last) {
      vec_copy(position, target.position);
      vec_copy(direction, target.direction);
      alpha = n > 1 ? points[static_cast<size_t>(n - 1)].alpha : (ma.valid ? ma.end : ta);
      beta = n > 1 ? points[static_cast<size_t>(n - 1)].beta : (mb.valid ? mb.end : tb);
    } else {
      const rotary_substep& p = points[static_cast<size_t>(k - 1)];
      vec_copy(position, p.position);
      vec_copy(direction, p.direction);
      alpha = p.alpha;
      beta = p.beta;
      index_positions(&alpha, &beta);
      if (!limit_safe_step(&alpha, &beta, pa, pb, position)) return 0;
    }
    if (!write_move(context, fields, qualifier, rapid, position, direction, alpha, beta, n > 1, !last)) return 0;
    pa = alpha;
    pb = beta;
  }
  return 1;
}

// Rotation in place to (alpha, beta) at the last position.
int32_t rotate_in_place(post_context* context, const record_field* fields, double alpha, double beta) {
  double sa = current_alpha(), sb = current_beta();
  int32_t na = rotary_steps(true, sa, alpha, g_motion.limits.alpha);
  int32_t nb = rotary_steps(false, sb, beta, g_motion.limits.beta);
  int32_t n = std::clamp(std::max(na, nb), 1, max_moves);
  block_rotary_record end{};
  end.alpha_1 = alpha;
  end.beta_1 = beta;
  end.solution = 1;
  std::memcpy(end.states, "VVVV", 4);
  std::vector<rotary_substep> points(static_cast<size_t>(n));
  if (!interpolate_linear(sa, sb, g_motion.position, g_motion.position, g_motion.direction, g_motion.direction, end, n,
                          points.data()) ||
      !angles_reached(points[static_cast<size_t>(n - 1)], alpha, beta))
    return interpolation_failed();
  double position[3], direction[3];
  vec_copy(position, g_motion.position);
  vec_copy(direction, g_motion.direction);
  double pa = sa, pb = sb;
  for (int32_t k = 1; k <= n; ++k) {
    double a = points[static_cast<size_t>(k - 1)].alpha, b = points[static_cast<size_t>(k - 1)].beta;
    if (k < n) index_positions(&a, &b);
    if (k < n && !limit_safe_step(&a, &b, pa, pb, position)) return 0;
    if (!write_move(context, fields, 0, false, position, direction, a, b, true, k < n)) return 0;
    pa = a;
    pb = b;
  }
  return 1;
}

// Away from the part and back at a swap or a reconfiguration. The tool leaves the part at P (the
// last position) along the tool axis to the two retract points. With X5_CON_TANGENT (not in a
// 5-axis CLEANUP) it first leaves P on the clearance curve towards Q, the end of the move that
// follows (clearance points C1, then C2), and the retract points are taken from C2, so that the
// retract stays along the tool axis: P, C1, C2, R1, R2. The connection ends at R2; the approach
// comes back the same way: R1, then C2, C1 and P (the clearance points second first).
struct away_path {
  bool tangent = false;
  double clear[2][3] = {};
  double retract[2][3] = {};
};

away_path away_from(const double toward[3]) {
  away_path path;
  path.tangent = on(SV_X5_CON_TANGENT) && !(procedure_named("CLEANUP") && get_int(SV_AXIS_NUM) > 3);
  const double* from = g_motion.position;
  if (path.tangent) {
    clearance_points(g_motion.position, toward, g_motion.direction, path.clear[0], path.clear[1]);
    from = path.clear[1];
  }
  retract_points(from, g_motion.direction, path.retract[0], path.retract[1]);
  return path;
}

int32_t move_along(post_context* context, const double (*points)[3], int32_t count, bool second_first = false) {
  double out[3][3];
  double alpha = current_alpha(), beta = current_beta();
  for (int32_t i = 0; i < count; ++i) output_point_at(points[i], alpha, beta, out[i]);
  inside_move inside(true);
  return feed_moves(context, count, out, second_first);
}

int32_t retract(post_context* context, const away_path& path) {
  if (path.tangent && !move_along(context, path.clear, 2)) return 0;
  return move_along(context, path.retract, 2);
}

int32_t approach(post_context* context, const away_path& path) {
  if (!path.tangent) {
    const double points[2][3] = {{path.retract[0][0], path.retract[0][1], path.retract[0][2]},
                                 {g_motion.position[0], g_motion.position[1], g_motion.position[2]}};
    return move_along(context, points, 2);
  }
  if (!move_along(context, path.retract, 1)) return 0;
  const double points[3][3] = {{path.clear[0][0], path.clear[0][1], path.clear[0][2]},
                               {path.clear[1][0], path.clear[1][1], path.clear[1][2]},
                               {g_motion.position[0], g_motion.position[1], g_motion.position[2]}};
  return move_along(context, points, 3, true);
}

// A connection inside a segment. When its BEGINNING OF CONNECT asks for an axis reset the
// connection has not moved: the axes are re-seated and it runs again, so that the turn it stands
// for is not left to the cutting move after it. A reconfiguration asked for as well is left to
// the caller.
int32_t connect_with_resets(post_context* context, const double target[3], int32_t con_context,
                            const double axis[3], double alpha, double beta) {
  for (int32_t attempt = 0;; ++attempt) {
    if (!connect_to(context, target, con_context, axis, alpha, beta, false)) return 0;
    if (!on(SV_A_RESET_AXIS) && !on(SV_B_RESET_AXIS)) return 1;
    if (!handle_axis_resets(context)) return 0;
    if (on(SV_REQUEST_RECONFIG)) return 1;
    if (attempt >= max_regathers) return runtime_error("The connection asks for an axis reset after every reset");
  }
}

// A change to (alpha, beta), the other solution: in place when the turn is small, else away from
// the part, a connection and back.
// replan_from: where the segment is planned again when the post reconfigures the machine (the
// previous record, or this record for a split move, whose cut point is given with its action).
// toward: the end of the move that follows the swap.
int32_t swap_to(post_context* context, const record_field* fields, double alpha, double beta, record_ref replan_from,
                const double toward[3], const block_rotary_record* cut = nullptr, char split_action = 0) {
  double inplace = get_number(SV_M5_SWAP_INPLACE, 0);
  if (inplace >= 0) {
    rotary_move ma, mb;
    move_rotary_axis(nullptr, true, current_alpha(), alpha, 360, ma, true);
    move_rotary_axis(nullptr, false, current_beta(), beta, 360, mb, true);
    double smaller = std::min(ma.valid ? ma.travel : 0, mb.valid ? mb.travel : 0);
    double half = round_to_variable_format(context, smaller / 2, SV_A_CURPOS);
    if (half <= inplace) return rotate_in_place(context, fields, alpha, beta);
  }
  away_path path = away_from(toward);
  const double* second = path.retract[1];
  if (!retract(context, path)) return 0;
  set_number(SV_CON_TO_CYCLE, 0, 0);
  if (!connect_with_resets(context, second, CON_5X_SWAP, g_motion.direction, alpha, beta)) return 0;
  if (on(SV_REQUEST_RECONFIG)) {
    // The machine is reconfigured and the rest of the segment planned again on it.
    if (!run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
    set_number(SV_REQUEST_RECONFIG, 0, 0);
    auto again = std::make_unique<segment>();
    if (!gather(replan_from, g_motion.procedure_end, *again)) return 0;
    double a = alpha, b = beta;
    if (!again->entries.empty()) {
      int32_t code = again->kind == BLOCK_CYCLE ? segment_cycle : segment_linear;
      if (!plan_5x_segment(context, again->entries.data(), static_cast<int32_t>(again->entries.size()), current_alpha(),
                           current_beta(), code, false)) {
        if (!error_occurred()) no_solution(again->entries.front().direction);
        return 0;
      }
      a = chosen_alpha(again->entries.front());
      b = chosen_beta(again->entries.front());
      if (cut) {
        rotary_solution solution;
        if (!solve_rotary_angles(cut->direction, nullptr, solution)) return report_error_int(motion_error_no_cut_solution);
        if (split_action == 'M') {
          a = solution.alpha_1;
          if (solution.states[1] == 'V') b = solution.beta_1;
        } else {
          b = solution.beta_1;
          if (solution.states[0] == 'V') a = solution.alpha_1;
        }
      }
    }
    set_number(SV_CON_TO_CYCLE, 0, 0);
    set_number(SV_CON_AFTR_RECONFIG, 0, 1);
    int32_t ok = connect_with_resets(context, second, CON_5X_SWAP, g_motion.direction, a, b);
    set_number(SV_CON_AFTR_RECONFIG, 0, 0);
    if (!ok) return 0;
    if (!again->entries.empty()) g_motion.replanned = std::move(again);
  }
  set_frames_for_angles(current_alpha(), current_beta());
  return approach(context, path);
}

// d(x, y) of the long-move split.
double split_distance(double x, double y) {
  double d = x - y;
  if (d > 180)
    d = 360 - d;
  else if (d < -180)
    d = -360 - d;
  return std::fabs(d);
}

// A long move of one axis ("M" for B, "m" for A) is cut where the other axis reaches an end of
// its range; the long turn is made there as a swap.
int32_t write_split_move(post_context* context, const record_field* fields, int32_t qualifier,
                         const block_rotary_record& previous, const block_rotary_record& entry, int32_t& current) {
  bool split_a = entry.action == 'M';
  const rotary_axis& axis = split_a ? machine().axis_a : machine().axis_b;
  double e1 = axis.minimum, e2 = axis.maximum;
  double c = split_a ? chosen_alpha(entry) : chosen_beta(entry);
  double b = split_a ? chosen_alpha(previous) : chosen_beta(previous);
  double d1 = split_distance(c, e1), d2 = split_distance(c, e2);
  double s;
  if (d1 < 10 && d1 < d2 / 2)
    s = e1;
  else if (d2 < 10 && d2 < d1 / 2)
    s = e2;
  else
    return report_error_int(motion_error_no_split_end);
  block_rotary_record cut = entry;
  cut.solution = 1;
  cut.action = '-';
  std::memcpy(cut.states, "VVVV", 4);
  double other_previous = split_a ? chosen_beta(previous) : chosen_alpha(previous);
  double other_here = split_a ? chosen_beta(entry) : chosen_alpha(entry);
  if (split_a) {
    cut.alpha_1 = cut.alpha_2 = s;
    cut.beta_1 = other_previous;
    cut.beta_2 = other_here;
  } else {
    cut.beta_1 = cut.beta_2 = s;
    cut.alpha_1 = other_previous;
    cut.alpha_2 = other_here;
  }
  double dc = split_distance(c, s), db = split_distance(b, s);
  double sum = db + dc;
  for (int32_t k = 0; k < 3; ++k)
    cut.position[k] = sum > 0 ? (dc * g_motion.position[k] + db * entry.position[k]) / sum : entry.position[k];
  double frame[12], inverse[12];
  machine_frame_at(cut.alpha_1, cut.beta_1, frame, nullptr, nullptr);
  frame_inverse(inverse, frame);
  tool_direction_at(cut.alpha_1, cut.beta_1, inverse, cut.direction);
  if (!step_to(context, fields, qualifier, previous, cut)) return 0;
  if (!swap_to(context, fields, cut.alpha_2, cut.beta_2, entry.block, entry.position, &cut, entry.action)) return 0;
  block_rotary_record after = cut;
  after.solution = 2;
  if (g_motion.replanned) {
    // Planned again from this record: from the cut point at the machine's angles to its entry.
    const block_rotary_record& fresh = g_motion.replanned->entries.front();
    if (fresh.block != entry.block) return report_error_int(motion_error_entry_mismatch);
    after.alpha_2 = current_alpha();
    after.beta_2 = current_beta();
    current = 0;
    return step_to(context, fields, qualifier, after, fresh);
  }
  return step_to(context, fields, qualifier, after, entry);
}

// Executes a LINEAR MOTION record of a 5-axis segment.
int32_t write_linear_record(post_context* context, record_ref record, const std::vector<block_rotary_record>& entries,
                            int32_t index, int32_t& current) {
  run_state& r = run();
  ++r.progress_counter;
  if (r.progress_counter % r.progress_interval == 0 && !call_progress(r.progress_counter)) r.stopped = true;
  if (r.stopped) return 0;
  record_field fields[max_record_fields];
  int32_t code = 0, qualifier = 0;
  if (!read_record(record, fields, &code, &qualifier)) return 0;
  const block_rotary_record& entry = entries[static_cast<size_t>(index)];
  restore_rapid_feed(code, qualifier);
  adjust_motion_positions(code, fields);
  block_run_state& state = block_state();
  if (state.cutcom_follow == 1 && qualifier != 8) qualifier = 6;
  if (state.cutcom_follow == 2 && qualifier != 9) qualifier = 7;
  state.cutcom_follow = 0;
  if (qualifier == 0 && entry.rapid) qualifier = 3;
  // 1. A reconfiguration asked for by the post.
  if (on(SV_REQUEST_RECONFIG)) {
    away_path path = away_from(entry.position);
    if (!retract(context, path)) return 0;
    set_number(SV_CON_TO_CYCLE, 0, 0);
    set_number(SV_CON_AFTR_RECONFIG, 0, 1);
    const block_rotary_record& now = entries[static_cast<size_t>(current)];
    int32_t ok = connect_with_resets(context, path.retract[1], CON_5X_SWAP, g_motion.direction, chosen_alpha(now),
                                     chosen_beta(now));
    set_number(SV_CON_AFTR_RECONFIG, 0, 0);
    set_number(SV_REQUEST_RECONFIG, 0, 0);
    if (!ok || !approach(context, path)) return 0;
  }
  // 2. The entry belongs to the record.
  if (entry.block != record) return report_error_int(motion_error_entry_mismatch);
  const block_rotary_record& previous = entries[static_cast<size_t>(current)];
  if (entry.action == 'M' || entry.action == 'm') {
    int32_t replanned_current = -1;
    int32_t ok = write_split_move(context, fields, qualifier, previous, entry, replanned_current);
    current = g_motion.replanned ? replanned_current : index;
    return ok;
  }
  // After a reconfiguration at the swap, the move follows the new plan, its own swap included;
  // a second reconfiguration for the same move stops the run.
  const std::vector<block_rotary_record>* plan_entries = &entries;
  int32_t from_index = current, to_index = index;
  std::unique_ptr<segment> fresh;
  for (int32_t attempt = 0;; ++attempt) {
    const block_rotary_record& from_entry = (*plan_entries)[static_cast<size_t>(from_index)];
    const block_rotary_record& to_entry = (*plan_entries)[static_cast<size_t>(to_index)];
    bool swap = to_entry.action == 'R' || to_entry.action == 'S' || to_entry.action == 'r';
    std::unique_ptr<segment> earlier = std::move(g_motion.replanned);
    if (swap && !swap_to(context, fields, other_alpha(from_entry), other_beta(from_entry), from_entry.block,
                         to_entry.position))
      return 0;
    if (!g_motion.replanned) {
      g_motion.replanned = std::move(earlier);
      block_rotary_record from = from_entry;
      if (swap) from.solution = from_entry.solution == 2 ? 1 : 2;
      current = to_index;
      return step_to(context, fields, qualifier, from, to_entry);
    }
    if (attempt > 0) return runtime_error("The machine is reconfigured again for the same move");
    // Planned again from the previous record: this record's move follows the new plan.
    fresh = std::move(g_motion.replanned);
    plan_entries = &fresh->entries;
    size_t k = 0;
    while (k < plan_entries->size() && (*plan_entries)[k].block != record) ++k;
    if (k == 0 || k == plan_entries->size()) return report_error_int(motion_error_entry_mismatch);
    from_index = static_cast<int32_t>(k) - 1;
    to_index = static_cast<int32_t>(k);
    g_motion.replanned = std::move(fresh);
    plan_entries = &g_motion.replanned->entries;
  }
}

// ---------------------------------------------------------------- connection to a segment

struct connection_plan {
  double target[3];
  double axis[3];
  int32_t entry = 0;       // the entry connected to
  int32_t first_record = 0;  // where execution starts (index into the segment's records)
};

int32_t plan_connection(segment& s, int32_t first_feed_in_first, connection_plan& plan) {
  int32_t reached = s.first_feed;
  if (run().connection_procedure || g_motion.after_connection) {
    reached = 0;
  } else {
    int32_t k = std::max(1, std::min(procedure_named("MW_5X") ? 3 : 2, first_feed_in_first));
    int32_t passed = 0;
    while (passed < k && reached > 0) {
      --reached;
      if (!s.entries[static_cast<size_t>(reached)].rapid) return report_error_int(motion_error_approach_not_rapid);
      ++passed;
    }
    const block_rotary_record& feed = s.entries[static_cast<size_t>(s.first_feed)];
    for (int32_t i = reached; i < s.first_feed; ++i) {
      block_rotary_record& e = s.entries[static_cast<size_t>(i)];
      e.alpha_1 = feed.alpha_1;
      e.beta_1 = feed.beta_1;
      e.alpha_2 = feed.alpha_2;
      e.beta_2 = feed.beta_2;
      std::memcpy(e.states, feed.states, 4);
      vec_copy(e.direction, feed.direction);
    }
  }
  const block_rotary_record& e = s.entries[static_cast<size_t>(reached)];
  plan.entry = reached;
  vec_copy(plan.target, e.position);
  vec_copy(plan.axis, e.direction);
  bool passed_any = reached < s.first_feed;
  // Execution starts at the entry's record, or after it when the connection has reached it.
  int32_t first_record = 0;
  for (size_t i = 0; i < s.records.size(); ++i)
    if (s.entry_of[i] == reached) first_record = static_cast<int32_t>(i);
  if (s.kind == BLOCK_LINEAR_MOTION && passed_any) ++first_record;
  plan.first_record = first_record;
  if (s.kind == BLOCK_CYCLE) {
    record_field fields[max_record_fields];
    int32_t code = 0, qualifier = 0;
    double initial = get_number(SV_CYC_DZINIT, 0);
    if (read_reference_fields(e.block, fields, &code, &qualifier)) initial = field_number(fields, SV_CYC_DZINIT, initial);
    for (int32_t k = 0; k < 3; ++k) plan.target[k] += initial * plan.axis[k];
  }
  // A copy written as a call of its source's subroutine runs in the source's frame: its
  // connection goes to where the copy starts.
  const run_entry* entry = run().entry;
  if (run().subroutine_mode && entry && entry->parent) {
    double shift[3];
    copy_reference_shift(*entry, shift);
    vec_add(plan.target, plan.target, shift);
  }
  return 1;
}

// 1 and `again` when the post asked for a reconfiguration or an axis reset.
int32_t connect_segment(post_context* context, const segment& s, const connection_plan& plan, bool& again) {
  again = false;
  if (run().connection_procedure) return run_block(context, BLOCK_CONNECT_IN_PLACE, 0, nullptr);
  const block_rotary_record& e = s.entries[static_cast<size_t>(plan.entry)];
  set_number(SV_CON_TO_CYCLE, 0, s.kind == BLOCK_CYCLE ? 1 : 0);
  bool reconfig = on(SV_REQUEST_RECONFIG);
  if (reconfig) set_number(SV_CON_AFTR_RECONFIG, 0, 1);
  int32_t con_context = tool_change_noted() || run().moved_to_safe ? CON_AFTER_TOOL : CON_PROC;
  bool air = air_feed_on() && e.rapid;
  if (air) set_air_feed(false);
  int32_t ok = connect_to(context, plan.target, con_context, plan.axis, chosen_alpha(e), chosen_beta(e), false);
  if (air) set_air_feed(true);
  if (reconfig) set_number(SV_CON_AFTR_RECONFIG, 0, 0);
  if (!ok) return 0;
  if (on(SV_REQUEST_RECONFIG) || on(SV_A_RESET_AXIS) || on(SV_B_RESET_AXIS)) {
    // REQUEST_RECONFIG stays set: the next connection runs after the reconfiguration.
    if (on(SV_REQUEST_RECONFIG) && !run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
    if (!handle_axis_resets(context)) return 0;
    again = true;
    return 1;
  }
  simulation_preview_connection(plan.target, plan.axis);
  clear_tool_change_note();
  run().moved_to_safe = false;
  // The tool is at the target: the next record moves on from there.
  vec_copy(block_state().current_position, plan.target);
  vec_copy(g_motion.position, plan.target);
  vec_copy(g_motion.direction, plan.axis);
  return 1;
}

// A record of a segment of 3 axes; a subroutine call reads the body (the call itself again when
// it is kept) before the walk goes on after it.
int32_t run_with_calls(post_context* context, record_ref record) {
  if (!execute_toolpath_record(context, record)) return 0;
  record_ref after = next_record(record);
  for (record_ref next = subroutine_next_record(record); next && next != after; next = subroutine_next_record(next)) {
    if (record_code(next) == BLOCK_BEGINNING_OF_SUB) subroutine_entry(next);
    if (!execute_toolpath_record(context, next)) return 0;
  }
  return 1;
}

// Records before the segment's first record run: MESSAGE records run, FEED records give their
// feed, the motions the connection has replaced are left out. A cutter compensation or a coolant
// change still runs: leaving it out would machine the segment without it.
int32_t step_over(post_context* context, const std::vector<record_ref>& records) {
  for (record_ref record : records) {
    int32_t code = record_code(record);
    if (code == BLOCK_MESSAGE || code == BLOCK_CUTTER_COMPENSATION || code == BLOCK_COOLANT) {
      if (!execute_toolpath_record(context, record)) return 0;
    } else if (code == BLOCK_FEED) {
      record_field fields[max_record_fields];
      int32_t c = 0, q = 0;
      int32_t block_num = engine().last_block_num;
      bool read = read_record(record, fields, &c, &q) != nullptr;
      engine().last_block_num = block_num;
      if (read)
        for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
          if (fields[i].variable == SV_MCH_FEED && fields[i].set && !fields[i].is_text) set_feed(fields[i].number);
    }
  }
  return 1;
}

// A drill cycle of the segment at its entry's angles; another orientation is connected to.
int32_t write_cycle_record(post_context* context, record_ref record, const block_rotary_record& entry) {
  double a = chosen_alpha(entry), b = chosen_beta(entry);
  post_context* post = engine().current_post;
  bool turned = round_to_variable_format(post, a, SV_A_CURPOS) != round_to_variable_format(post, current_alpha(), SV_A_CURPOS) ||
                round_to_variable_format(post, b, SV_B_CURPOS) != round_to_variable_format(post, current_beta(), SV_B_CURPOS);
  if (turned) {
    record_field fields[max_record_fields];
    int32_t code = 0, qualifier = 0;
    double initial = get_number(SV_CYC_DZINIT, 0);
    if (read_reference_fields(record, fields, &code, &qualifier)) initial = field_number(fields, SV_CYC_DZINIT, initial);
    double target[3];
    for (int32_t k = 0; k < 3; ++k) target[k] = entry.position[k] + initial * entry.direction[k];
    set_number(SV_CON_TO_CYCLE, 0, 1);
    if (!connect_with_resets(context, target, CON_CYCLE, entry.direction, a, b)) return 0;
  }
  // The points the previous cycle looked ahead to were taken at its angles: a cycle at other
  // angles takes its own in its frame.
  if (g_motion.cycle_angles_known && (round_to_variable_format(post, a, SV_A_CURPOS) !=
                                          round_to_variable_format(post, g_motion.cycle_alpha, SV_A_CURPOS) ||
                                      round_to_variable_format(post, b, SV_B_CURPOS) !=
                                          round_to_variable_format(post, g_motion.cycle_beta, SV_B_CURPOS)))
    block_state().lookahead_record = nullptr;
  set_frames_for_angles(a, b);
  set_from_machine_a(SV_A_CURPOS, a);
  set_from_machine_b(SV_B_CURPOS, b);
  if (!execute_toolpath_record(context, record)) return 0;
  vec_copy(g_motion.position, entry.position);
  vec_copy(g_motion.direction, entry.direction);
  g_motion.cycle_angles_known = true;
  g_motion.cycle_alpha = a;
  g_motion.cycle_beta = b;
  return 1;
}

int32_t five_axis_values(int32_t code) {
  (void)code;
  apply_rotary_steps(engine().current_post);
  sync_output_frame();
  return 1;
}

int32_t calc_workplane_operation(int32_t mode, double alpha, double beta) { return calc_workplane(mode, alpha, beta); }

// The safe-position move of MOVE_TO_SAFE and of a tool change, on every machine: the connection
// after it starts from the safe position.
int32_t move_to_safe_hook(const char* axes) { return move_to_safe(engine().current_post, axes); }

}  // namespace

// ---------------------------------------------------------------- public

void sync_output_frame() {
  double map[12], inverse[12], out[12];
  current_machine_map(map);
  frame_inverse(inverse, map);
  frame_compose(out, inverse, run_frames().input_transform);
  std::memcpy(block_state().output.m, out, sizeof out);
}

void switch_rtcp_output_frame() {
  // The positions and directions the post holds are in output coordinates: they are carried from
  // the frame before the switch into the new one, so that the next move's length and the next
  // connection start from where the tool is. Their set flags stay as they were.
  // The block executor's output frame carries output points into the reference frame.
  double before[12], back[12], change[12];
  std::memcpy(before, block_state().output.m, sizeof before);
  sync_output_frame();
  frame_inverse(back, block_state().output.m);
  frame_compose(change, back, before);
  auto keep_flags = [](int32_t first, const std::function<void()>& update) {
    bool set[3];
    for (int32_t k = 0; k < 3; ++k) set[k] = is_set(first + k, 0);
    update();
    for (int32_t k = 0; k < 3; ++k) set_set_flag(first + k, 0, set[k]);
  };
  for (int32_t first : {SV_X_CURPOS, SV_X_LASTPOS, SV_X_CENTER, SV_X_CONNECT, SV_X_CONN_LOCAL})
    keep_flags(first, [&] {
      double p[3], q[3];
      get_point_vars(first, p);
      frame_apply(q, p, change);
      set_point_vars(first, q);
    });
  for (int32_t first : {SV_I_CURPOS, SV_I_LASTPOS})
    keep_flags(first, [&] {
      double d[3], e[3];
      get_vector_vars(first, d);
      mat_mul_vec(e, d, change);
      set_vector_vars(first, e);
    });
}

void set_frames_for_angles(double alpha, double beta) {
  set_machine_frames_at(alpha, beta);
  tool_vector_at(alpha, beta);
  sync_output_frame();
  double direction[3];
  const machine_run_frames& f = run_frames();
  tool_direction_at(alpha, beta, f.table_frame_inverse, direction);
  set_tool_orientation(direction, alpha, beta, f.table_frame, true);
}

void output_point_at(const double p[3], double alpha, double beta, double out[3]) {
  double map[12], q[3];
  machine_map_at(alpha, beta, map);
  frame_apply(q, p, map);
  frame_apply(out, q, run_frames().output_transform);
}

void output_direction_at(const double d[3], double alpha, double beta, double out[3]) {
  double map[12], q[3];
  machine_map_at(alpha, beta, map);
  mat_mul_vec(q, d, map);
  mat_mul_vec(out, q, run_frames().output_transform);
}

void machine_tool_direction(double alpha, double beta, double out[3]) {
  double identity[9], d[3];
  mat_identity(identity);
  tool_direction_at(alpha, beta, identity, d);
  mat_mul_vec(out, d, run_frames().output_transform);
}

rotary_feed_limits compute_feed_limits() {
  rotary_feed_limits limits{get_number(SV_X5_FEED_MAX_ALPHA, 0), get_number(SV_X5_FEED_MAX_BETA, 0)};
  if (on(SV_X5_FEED_BY_TOL)) {
    const machine_definition& m = machine();
    bool tab = on(SV_M5_RTCP_TAB), head = on(SV_M5_RTCP_HEAD);
    bool limit_a = (m.style == STYLE_TABLE_TABLE && !tab) || (m.style == STYLE_HEAD_HEAD && !head) ||
                   (m.style == STYLE_TABLE_HEAD && !tab);
    bool limit_b = (m.style == STYLE_TABLE_TABLE && !tab) || (m.style == STYLE_HEAD_HEAD && !head) ||
                   (m.style == STYLE_TABLE_HEAD && !head);
    double tolerance = procedure_tolerance();
    for (int32_t which = 0; which < 2; ++which) {
      bool is_a = which == 0;
      if (!(is_a ? limit_a : limit_b)) continue;
      const rotary_axis& axis = is_a ? m.axis_a : m.axis_b;
      if (axis.code == AXIS_NONE) continue;
      // The distance of the tool point from the axis: the part point for a table axis, the tip
      // for a head axis.
      bool table = is_a ? m.style != STYLE_HEAD_HEAD : m.style == STYLE_TABLE_TABLE;
      double point[3] = {0, 0, 0}, line[3];
      if (table) vec_copy(point, block_state().current_position);
      vec_copy(line, axis.centre);
      if (m.style != STYLE_TABLE_HEAD && is_a) vec_add(line, line, m.axis_b.centre);
      for (double& c : line) c = -c;
      double rel[3], cross[3];
      vec_sub(rel, point, line);
      vec_cross(cross, rel, axis.direction);
      double r = vec_length(cross);
      if (r > tolerance / 2) {
        double step = 2 * radians_to_degrees(std::acos(1 - (tolerance / 2) / r));
        double minimum = get_number(is_a ? SV_X5_FEED_MIN_ALPHA : SV_X5_FEED_MIN_BETA, 0);
        step = std::max(step, minimum);
        double& limit = is_a ? limits.alpha : limits.beta;
        if (step < limit) limit = step;
      }
    }
  }
  limits.alpha *= 0.95;
  limits.beta *= 0.95;
  return limits;
}

void set_feed_limits() { g_motion.limits = compute_feed_limits(); }
const rotary_feed_limits& feed_limits() { return g_motion.limits; }

int32_t rotary_steps(bool is_a, double from, double to, double maximum_step) {
  rotary_move move;
  move_rotary_axis(nullptr, is_a, from, to, maximum_step, move, true);
  if (!move.valid) return 0;
  return std::min(move.steps, max_moves);
}

int32_t handle_axis_resets(post_context* context) {
  for (int32_t which = 0; which < 2; ++which) {
    bool is_a = which == 0;
    int32_t flag = is_a ? SV_A_RESET_AXIS : SV_B_RESET_AXIS;
    if (!on(flag)) continue;
    const rotary_axis& axis = is_a ? machine().axis_a : machine().axis_b;
    if (axis.resettable) {
      int32_t last = is_a ? SV_A_LASTPOS : SV_B_LASTPOS;
      double remembered = is_a ? get_machine_a(last) : get_machine_b(last);
      if (!run_block(context, BLOCK_RESET_AXIS, is_a ? reset_qualifier_alpha : reset_qualifier_beta, nullptr))
        return 0;
      double reached = is_a ? get_machine_a(last) : get_machine_b(last);
      if (reached < axis.minimum || reached > axis.maximum) return report_error(MSG_RESET_OUTSIDE_RANGE);
      if (!same_angle(reached, remembered)) return report_error(MSG_RESET_NOT_SAME_ANGLE);
      if (is_a)
        set_from_machine_a(SV_A_CURPOS, reached);
      else
        set_from_machine_b(SV_B_CURPOS, reached);
    }
    set_number(flag, 0, 0);
  }
  return 1;
}

int32_t run_motion_segments(post_context* context, procedure_node* procedure,
                            const std::function<int32_t()>& at_first_motion) {
  record_ref cursor = procedure->start;
  record_ref proc_end = procedure->end;
  bool first_segment = true;
  int32_t first_feed_in_first = 0;
  record_ref first_motion = nullptr;
  vec_copy(g_motion.position, block_state().current_position);
  double last_direction[3];
  get_vector_vars(SV_I_LASTPOS, last_direction);
  if (vec_length(last_direction) < 1e-9) default_direction(last_direction);
  vec_copy(g_motion.direction, last_direction);
  g_motion.procedure_end = proc_end;
  bool three_axes = get_int(SV_AXIS_NUM) <= 3;
  g_motion.after_connection = g_motion.connection_procedure;
  g_motion.connection_procedure = run().connection_procedure;
  while (cursor && cursor != proc_end) {
    segment s;
    connection_plan plan;
    bool again = true;
    for (int32_t attempt = 0; again; ++attempt) {
      if (!gather(cursor, proc_end, s)) return 0;
      if (!s.found) break;
      if (first_segment) {
        first_feed_in_first = s.first_feed;
        first_motion = s.records.empty() ? nullptr : s.records.front();
      }
      if (!plan_connection(s, first_feed_in_first, plan)) return 0;
      if (!plan_5x_segment(context, s.entries.data(), static_cast<int32_t>(s.entries.size()), current_alpha(),
                           current_beta(), s.kind == BLOCK_CYCLE ? segment_cycle : segment_linear, first_segment)) {
        if (!error_occurred()) no_solution(s.entries.front().direction);
        return 0;
      }
      if (!connect_segment(context, s, plan, again)) return 0;
      if (again && attempt >= max_regathers)
        return runtime_error("The connection asks for a reconfiguration after every reconfiguration");
    }
    if (!s.found && s.end && s.end != cursor && s.end != proc_end && !ends_walk(record_code(s.end))) {
      // Rapids before motions of the other kind (drill cycles after an approach): the connection
      // to those takes their place, and the motions after them are still machined.
      std::vector<record_ref> skipped(s.leading);
      skipped.insert(skipped.end(), s.records.begin(), s.records.end());
      if (!step_over(context, skipped)) return 0;
      cursor = s.end;
      continue;
    }
    if (!s.found) {
      // Nothing more to machine: the remaining records that are no motions still run.
      for (record_ref record : s.leading)
        if (!execute_toolpath_record(context, record)) return 0;
      if (!step_over(context, s.records)) return 0;
      break;
    }
    if (three_axes) {
      // Motions of 3 axes carry no rotary positions: the angles the connection set were written
      // by its own blocks and do not make a repeated position run its block.
      set_set_flag(SV_A_CURPOS, 0, false);
      set_set_flag(SV_B_CURPOS, 0, false);
    }
    if (!s.records.empty() && s.records.front() == first_motion && first_segment) {
      if (at_first_motion) {
        int32_t started = at_first_motion();
        if (started == 0) return 0;
        if (started == 2) return 1;
      }
      if (!run_block(context, BLOCK_PROC_FIRST_POINT, 0, nullptr)) return 0;
      decide_subroutine_expansion();
    }
    std::vector<record_ref> before(s.leading);
    before.insert(before.end(), s.records.begin(), s.records.begin() + plan.first_record);
    if (!step_over(context, before)) return 0;
    if (three_axes) {
      // Motions of 3 axes run as they are; calls go into their bodies and back.
      for (size_t i = static_cast<size_t>(plan.first_record); i < s.records.size(); ++i)
        if (!run_with_calls(context, s.records[i]) || error_occurred()) return 0;
      if (run().arc_fitting && !arcfit_process(context, true)) return 0;
      first_segment = false;
      cursor = s.end;
      continue;
    }
    int32_t current = plan.entry;
    struct entries_scope {
      explicit entries_scope(const std::vector<block_rotary_record>* e) { g_motion.entries = e; }
      ~entries_scope() {
        g_motion.entries = nullptr;
        g_motion.replanned.reset();
      }
    } scope(&s.entries);
    // A reconfiguration at a swap replaces the segment by the one planned again.
    std::unique_ptr<segment> replaced;
    segment* active = &s;
    size_t i = static_cast<size_t>(plan.first_record);
    while (i < active->records.size()) {
      record_ref record = active->records[i];
      int32_t index = active->entry_of[i];
      int32_t code = record_code(record);
      int32_t ok = 1;
      if (index >= 0 && code == BLOCK_LINEAR_MOTION)
        ok = write_linear_record(context, record, active->entries, index, current);
      else if (index >= 0 && code == BLOCK_CYCLE)
        ok = write_cycle_record(context, record, active->entries[static_cast<size_t>(index)]);
      else
        ok = execute_toolpath_record(context, record);
      if (!ok || error_occurred()) return 0;
      if (g_motion.replanned) {
        // Go on after this record, or from the start of a plan that begins after it.
        replaced = std::move(g_motion.replanned);
        active = replaced.get();
        g_motion.entries = &active->entries;
        size_t j = 0;
        while (j < active->records.size() && active->records[j] != record) ++j;
        i = j < active->records.size() ? j + 1 : 0;
        continue;
      }
      ++i;
    }
    first_segment = false;
    cursor = active->end;
  }
  return 1;
}

bool cycles_need_connection(const double p1[3], const double v1[3], double a1, double b1, const double p2[3],
                            double a2, double b2, bool* rotated) {
  post_context* context = engine().current_post;
  double max_alpha = std::max(1.0, get_number(SV_CON_MAX_ALPHA, 0)), max_beta = std::max(1.0, get_number(SV_CON_MAX_BETA, 0));
  rotary_move ma, mb;
  move_rotary_axis(nullptr, true, a1, a2, max_alpha, ma, true);
  move_rotary_axis(nullptr, false, b1, b2, max_beta, mb, true);
  double da = round_to_variable_format(context, ma.valid ? ma.travel : 0, SV_A_CURPOS);
  double db = round_to_variable_format(context, mb.valid ? mb.travel : 0, SV_A_CURPOS);
  if (rotated) *rotated = da != 0 || db != 0;
  if (da > get_number(SV_CYC_CON_ALPHA, 0) || db > get_number(SV_CYC_CON_BETA, 0)) return true;
  double diff[3];
  vec_sub(diff, p2, p1);
  double h = round_to_variable_format(context, vec_dot(diff, v1), SV_Z_CURPOS);
  double minimum = get_number(SV_CYC_CON_MINZ, 0), maximum = get_number(SV_CYC_CON_MAXZ, 0);
  if (!(h > minimum && h < maximum)) return true;
  return vec_length(diff) >= get_number(SV_CYC_CON_DIST, 0);
}

namespace {

// The angles of a record: its entry's in the 5-axis segment being run, else the current ones.
void record_angles(record_ref record, double* alpha, double* beta) {
  *alpha = get_machine_a(SV_A_CURPOS);
  *beta = get_machine_b(SV_B_CURPOS);
  if (!g_motion.entries) return;
  for (const block_rotary_record& e : *g_motion.entries)
    if (e.block == record) {
      *alpha = chosen_alpha(e);
      *beta = chosen_beta(e);
      return;
    }
}

// An output point back in the reference frame.
void reference_point_of(const double out[3], double p[3]) {
  const run_frame& output = block_state().output;
  for (int32_t row = 0; row < 3; ++row)
    p[row] = output.m[row * 3] * out[0] + output.m[row * 3 + 1] * out[1] + output.m[row * 3 + 2] * out[2] +
             output.m[9 + row];
}

}  // namespace

void decide_next_cycle(const double position[3], const double axis[3], record_ref next, const double next_position[3]) {
  double a1 = get_machine_a(SV_A_CURPOS), b1 = get_machine_b(SV_B_CURPOS), a2, b2;
  record_angles(next, &a2, &b2);
  bool rotated = false;
  bool connect = cycles_need_connection(position, axis, a1, b1, next_position, a2, b2, &rotated);
  set_number(SV_CYC_NEXT, 0, rotated ? 3 : 2);
  set_number(SV_CYC_NEXT_CONNECT, 0, connect ? 1 : 0);
}

int32_t connect_to_next_cycle(post_context* context, record_ref next, const double point[3], const double axis[3]) {
  double alpha, beta, target[3], direction[3];
  record_angles(next, &alpha, &beta);
  reference_point_of(point, target);
  const run_frame& output = block_state().output;
  for (int32_t row = 0; row < 3; ++row)
    direction[row] = output.m[row * 3] * axis[0] + output.m[row * 3 + 1] * axis[1] + output.m[row * 3 + 2] * axis[2];
  set_number(SV_CON_TO_CYCLE, 0, 1);
  if (!connect_with_resets(context, target, CON_CYCLE, direction, alpha, beta)) return 0;
  if (!on(SV_REQUEST_RECONFIG)) return 1;
  // A reconfiguration at the next cycle: a 5-axis series is planned again from it.
  if (!run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
  set_number(SV_REQUEST_RECONFIG, 0, 0);
  if (g_motion.entries) {
    auto again = std::make_unique<segment>();
    if (!gather(next, g_motion.procedure_end, *again)) return 0;
    if (!again->entries.empty()) {
      if (!plan_5x_segment(context, again->entries.data(), static_cast<int32_t>(again->entries.size()), current_alpha(),
                           current_beta(), again->kind == BLOCK_CYCLE ? segment_cycle : segment_linear, false)) {
        if (!error_occurred()) no_solution(again->entries.front().direction);
        return 0;
      }
      alpha = chosen_alpha(again->entries.front());
      beta = chosen_beta(again->entries.front());
      g_motion.replanned = std::move(again);
    }
  }
  set_number(SV_CON_TO_CYCLE, 0, 1);
  set_number(SV_CON_AFTR_RECONFIG, 0, 1);
  int32_t ok = connect_with_resets(context, target, CON_CYCLE, direction, alpha, beta);
  set_number(SV_CON_AFTR_RECONFIG, 0, 0);
  return ok;
}

int32_t move_machine(double x, double y, double z, double alpha, double beta) {
  const double point[3] = {x, y, z};
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_CURPOS + k, 0, point[k]);
    set_number(SV_X_LASTPOS + k, 0, point[k]);
  }
  set_number(SV_A_CURPOS, 0, alpha);
  set_number(SV_B_CURPOS, 0, beta);
  set_number(SV_A_LASTPOS, 0, alpha);
  set_number(SV_B_LASTPOS, 0, beta);
  set_frames_for_angles(get_machine_a(SV_A_CURPOS), get_machine_b(SV_B_CURPOS));
  return 1;
}

void reset_five_axis_run() {
  machine_operations& ops = machine_ops();
  ops.five_axis_values = five_axis_values;
  ops.install_output_frame = install_output_ucs;
  ops.move_machine = move_machine;
  ops.calc_workplane_ucs = calc_workplane_operation;
  ops.calc_virtual_angles = calc_virtual_angles;
  ops.inside_connection = inside_connection_move;
  engine().move_to_safe = move_to_safe_hook;
  engine().output_frame_switch = switch_rtcp_output_frame;
  reset_planner();
  reset_connections();
  reset_virtual_frame();
  g_motion = motion_state{};
  sync_output_frame();
}
