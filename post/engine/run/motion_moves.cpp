#include "post/engine/run/motion_moves.h"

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
#include "post/engine/geometry/frames.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/connections.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion.h"
#include "post/engine/run/motion_connections.h"
#include "post/engine/run/motion_segments.h"
#include "post/engine/run/output_frame.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"

namespace {

bool on(int32_t variable) { return get_int(variable) != 0; }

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
  vec_copy(motion_walk().position, position);
  vec_copy(motion_walk().direction, direction);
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
  if (!move_rotary_axis(post_blocks(context), is_a, from, to, maximum_step, move, false)) return 0;
  if (move.valid) return 1;
  return move_rotary_axis(post_blocks(context), is_a, from, to, maximum_step, move, true);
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
  double max_alpha = rapid ? std::max(1.0, get_number(SV_CON_MAX_ALPHA, 0)) : motion_walk().limits.alpha;
  double max_beta = rapid ? std::max(1.0, get_number(SV_CON_MAX_BETA, 0)) : motion_walk().limits.beta;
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
      made = interpolate_two_phase(sa, sb, motion_walk().position, target.position, motion_walk().direction, target.direction,
                                   target, na, nb, points.data(), p, q, !current_one) != 0;
    }
    if (!made) {
      n = std::max({na, nb, 1});
      points.resize(static_cast<size_t>(n));
      if (n > 1) {
        bool good = interpolate_rotary_move(sa, sb, motion_walk().position, target.position, motion_walk().direction,
                                            target.direction, target, n, points.data()) != 0 &&
                    angles_reached(points[static_cast<size_t>(n - 1)], ta, tb);
        if (!good) {
          good = interpolate_linear(sa, sb, motion_walk().position, target.position, motion_walk().direction, target.direction,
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
  int32_t na = rotary_steps(true, sa, alpha, motion_walk().limits.alpha);
  int32_t nb = rotary_steps(false, sb, beta, motion_walk().limits.beta);
  int32_t n = std::clamp(std::max(na, nb), 1, max_moves);
  block_rotary_record end{};
  end.alpha_1 = alpha;
  end.beta_1 = beta;
  end.solution = 1;
  std::memcpy(end.states, "VVVV", 4);
  std::vector<rotary_substep> points(static_cast<size_t>(n));
  if (!interpolate_linear(sa, sb, motion_walk().position, motion_walk().position, motion_walk().direction, motion_walk().direction, end, n,
                          points.data()) ||
      !angles_reached(points[static_cast<size_t>(n - 1)], alpha, beta))
    return interpolation_failed();
  double position[3], direction[3];
  vec_copy(position, motion_walk().position);
  vec_copy(direction, motion_walk().direction);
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
  const double* from = motion_walk().position;
  if (path.tangent) {
    clearance_points(motion_walk().position, toward, motion_walk().direction, path.clear[0], path.clear[1]);
    from = path.clear[1];
  }
  retract_points(from, motion_walk().direction, path.retract[0], path.retract[1]);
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
                                 {motion_walk().position[0], motion_walk().position[1], motion_walk().position[2]}};
    return move_along(context, points, 2);
  }
  if (!move_along(context, path.retract, 1)) return 0;
  const double points[3][3] = {{path.clear[0][0], path.clear[0][1], path.clear[0][2]},
                               {path.clear[1][0], path.clear[1][1], path.clear[1][2]},
                               {motion_walk().position[0], motion_walk().position[1], motion_walk().position[2]}};
  return move_along(context, points, 3, true);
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
    move_rotary_axis({}, true, current_alpha(), alpha, 360, ma, true);
    move_rotary_axis({}, false, current_beta(), beta, 360, mb, true);
    double smaller = std::min(ma.valid ? ma.travel : 0, mb.valid ? mb.travel : 0);
    double half = round_to_variable_format(context, smaller / 2, SV_A_CURPOS);
    if (half <= inplace) return rotate_in_place(context, fields, alpha, beta);
  }
  away_path path = away_from(toward);
  const double* second = path.retract[1];
  if (!retract(context, path)) return 0;
  set_number(SV_CON_TO_CYCLE, 0, 0);
  if (!connect_with_resets(context, second, CON_5X_SWAP, motion_walk().direction, alpha, beta)) return 0;
  if (on(SV_REQUEST_RECONFIG)) {
    // The machine is reconfigured and the rest of the segment planned again on it.
    if (!run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
    set_number(SV_REQUEST_RECONFIG, 0, 0);
    auto again = std::make_unique<segment>();
    if (!gather(replan_from, motion_walk().procedure_end, *again)) return 0;
    double a = alpha, b = beta;
    if (!again->entries.empty()) {
      int32_t code = again->kind == BLOCK_CYCLE ? segment_cycle : segment_linear;
      if (!plan_5x_segment(post_blocks(context), again->entries.data(), static_cast<int32_t>(again->entries.size()), current_alpha(),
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
    int32_t ok = connect_with_resets(context, second, CON_5X_SWAP, motion_walk().direction, a, b);
    set_number(SV_CON_AFTR_RECONFIG, 0, 0);
    if (!ok) return 0;
    if (!again->entries.empty()) motion_walk().replanned = std::move(again);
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
    cut.position[k] = sum > 0 ? (dc * motion_walk().position[k] + db * entry.position[k]) / sum : entry.position[k];
  double frame[12], inverse[12];
  machine_frame_at(cut.alpha_1, cut.beta_1, frame, nullptr, nullptr);
  frame_inverse(inverse, frame);
  tool_direction_at(cut.alpha_1, cut.beta_1, inverse, cut.direction);
  if (!step_to(context, fields, qualifier, previous, cut)) return 0;
  if (!swap_to(context, fields, cut.alpha_2, cut.beta_2, entry.block, entry.position, &cut, entry.action)) return 0;
  block_rotary_record after = cut;
  after.solution = 2;
  if (motion_walk().replanned) {
    // Planned again from this record: from the cut point at the machine's angles to its entry.
    const block_rotary_record& fresh = motion_walk().replanned->entries.front();
    if (fresh.block != entry.block) return report_error_int(motion_error_entry_mismatch);
    after.alpha_2 = current_alpha();
    after.beta_2 = current_beta();
    current = 0;
    return step_to(context, fields, qualifier, after, fresh);
  }
  return step_to(context, fields, qualifier, after, entry);
}

}  // namespace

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
    int32_t ok = connect_with_resets(context, path.retract[1], CON_5X_SWAP, motion_walk().direction, chosen_alpha(now),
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
    current = motion_walk().replanned ? replanned_current : index;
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
    std::unique_ptr<segment> earlier = std::move(motion_walk().replanned);
    if (swap && !swap_to(context, fields, other_alpha(from_entry), other_beta(from_entry), from_entry.block,
                         to_entry.position))
      return 0;
    if (!motion_walk().replanned) {
      motion_walk().replanned = std::move(earlier);
      block_rotary_record from = from_entry;
      if (swap) from.solution = from_entry.solution == 2 ? 1 : 2;
      current = to_index;
      return step_to(context, fields, qualifier, from, to_entry);
    }
    if (attempt > 0) return runtime_error("The machine is reconfigured again for the same move");
    // Planned again from the previous record: this record's move follows the new plan.
    fresh = std::move(motion_walk().replanned);
    plan_entries = &fresh->entries;
    size_t k = 0;
    while (k < plan_entries->size() && (*plan_entries)[k].block != record) ++k;
    if (k == 0 || k == plan_entries->size()) return report_error_int(motion_error_entry_mismatch);
    from_index = static_cast<int32_t>(k) - 1;
    to_index = static_cast<int32_t>(k);
    motion_walk().replanned = std::move(fresh);
    plan_entries = &motion_walk().replanned->entries;
  }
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
  if (motion_walk().cycle_angles_known && (round_to_variable_format(post, a, SV_A_CURPOS) !=
                                          round_to_variable_format(post, motion_walk().cycle_alpha, SV_A_CURPOS) ||
                                      round_to_variable_format(post, b, SV_B_CURPOS) !=
                                          round_to_variable_format(post, motion_walk().cycle_beta, SV_B_CURPOS)))
    block_state().lookahead_record = nullptr;
  set_frames_for_angles(a, b);
  set_from_machine_a(SV_A_CURPOS, a);
  set_from_machine_b(SV_B_CURPOS, b);
  if (!execute_toolpath_record(context, record)) return 0;
  vec_copy(motion_walk().position, entry.position);
  vec_copy(motion_walk().direction, entry.direction);
  motion_walk().cycle_angles_known = true;
  motion_walk().cycle_alpha = a;
  motion_walk().cycle_beta = b;
  return 1;
}
