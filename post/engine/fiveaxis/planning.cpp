#include "post/engine/fiveaxis/planning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "post/engine/fiveaxis/five_axis_session.h"
#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/fiveaxis/rotary_solutions.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

constexpr double no_plan_score = -999999;

planner_state& planner() { return current_five_axis_session().five_axis_run.planner; }

const rotary_axis& axis_of(bool is_a) { return is_a ? machine().axis_a : machine().axis_b; }
bool exists(bool is_a) { return axis_of(is_a).code != AXIS_NONE; }
bool cyclic_or_resettable(bool is_a) { return axis_of(is_a).cyclic || axis_of(is_a).resettable; }

void reset_trackers() {
  post_context* context = engine().current_post;
  double d_alpha = format_max_value(context, SV_A_CURPOS), d_beta = format_max_value(context, SV_B_CURPOS);
  planner().alpha_minimum = d_alpha;
  planner().alpha_maximum = -d_alpha;
  planner().beta_minimum = d_beta;
  planner().beta_maximum = -d_beta;
  planner().last_reset = 0;
}

void set_trackers(double alpha, double beta) {
  planner().alpha_minimum = planner().alpha_maximum = alpha;
  planner().beta_minimum = planner().beta_maximum = beta;
}

void widen_trackers(double alpha, double beta) {
  planner().alpha_minimum = std::min(planner().alpha_minimum, alpha);
  planner().alpha_maximum = std::max(planner().alpha_maximum, alpha);
  planner().beta_minimum = std::min(planner().beta_minimum, beta);
  planner().beta_maximum = std::max(planner().beta_maximum, beta);
}

double signed_travel(const rotary_move& move) { return move.direction == 1 ? move.travel : -move.travel; }

int32_t usable_count(const block_rotary_record& r, int32_t* only) {
  if (r.states[0] == '*' || r.states[1] == '*') return 3;
  bool one = r.states[0] != 'X' && r.states[1] != 'X';
  bool two = r.states[2] != 'X' && r.states[3] != 'X';
  if (only) *only = one ? 1 : 2;
  return (one ? 1 : 0) + (two ? 1 : 0);
}

double solution_alpha(const block_rotary_record& r, int32_t which) { return which == 2 ? r.alpha_2 : r.alpha_1; }
double solution_beta(const block_rotary_record& r, int32_t which) { return which == 2 ? r.beta_2 : r.beta_1; }
char solution_state(const block_rotary_record& r, int32_t which, bool alpha) {
  return r.states[(which == 2 ? 2 : 0) + (alpha ? 0 : 1)];
}

// Angular distance: |a - b| reduced by whole turns, then the shorter way round.
double angular_distance(double a, double b) {
  double d = std::fabs(a - b);
  while (d > 360) d -= 360;
  if (d > 180) d = 360 - d;
  return d;
}

// 1 or 2 when the axis's preference decides between the two angles, else 0.
int32_t preference_decides(int32_t preference, double first, double second) {
  if (preference == PREFERENCE_POSITIVE) {
    if (second < 0 && first >= 0) return 1;
    if (first < 0 && second >= 0) return 2;
  } else if (preference == PREFERENCE_NEGATIVE) {
    if (first < 0 && second >= 0) return 1;
    if (first > 0 && second <= 0) return 2;
  }
  return 0;
}

int32_t nearest_decides(double previous, double first, double second) {
  double d1 = angular_distance(first, previous), d2 = angular_distance(second, previous);
  if (d1 < d2) return 1;
  if (d2 < d1) return 2;
  return 0;
}

// The four candidate moves G (alpha 1), H (beta 1), F (alpha 2), I (beta 2) from (alpha, beta).
void plan_candidates(const block_rotary_record& r, double alpha, double beta, rotary_move moves[4]) {
  move_or_hold(moves[0], true, alpha, r.alpha_1, r.states[0]);
  move_or_hold(moves[1], false, beta, r.beta_1, r.states[1]);
  move_or_hold(moves[2], true, alpha, r.alpha_2, r.states[2]);
  move_or_hold(moves[3], false, beta, r.beta_2, r.states[3]);
}

// Room of a move on its axis, and whether it is enough for the travel.
bool has_room(const rotary_move& move, bool is_a) {
  const rotary_axis& axis = axis_of(is_a);
  double room = std::min(move.end - axis.minimum, axis.maximum - move.end);
  double need = std::min(1.5 * move.travel, 10.0);
  return room >= need;
}

int32_t choice_by_room(const rotary_move moves[4]) {
  int32_t result = 0;
  if (!cyclic_or_resettable(true)) {
    bool g = has_room(moves[0], true), f = has_room(moves[2], true);
    if (!f)
      result = g ? 1 : 0;
    else
      result = g ? 0 : 2;
  }
  if (!cyclic_or_resettable(false)) {
    if (!has_room(moves[1], false)) result = result == 1 ? 0 : 2;
    if (!has_room(moves[3], false)) result = result == 2 ? 0 : 1;
  }
  return result;
}

// The shift check: when the axes' ranges leave a whole turn of room, the entries since the last
// reset move by one turn instead of the machine resetting. True when a shift was made.
bool shift_check(plan_entry* plan, int32_t current, const rotary_move& alpha_move, const rotary_move& beta_move) {
  for (int32_t which = 0; which < 2; ++which) {
    bool is_a = which == 0;
    bool may = is_a ? planner().a_may_shift : planner().b_may_shift;
    if (!may) continue;
    const rotary_axis& axis = axis_of(is_a);
    const rotary_move& move = is_a ? alpha_move : beta_move;
    double minimum = is_a ? planner().alpha_minimum : planner().beta_minimum;
    double maximum = is_a ? planner().alpha_maximum : planner().beta_maximum;
    double shift = 0;
    if (axis.minimum <= minimum - 360 && axis.maximum < move.start + 45 && move.direction == 0 && move.travel > 0)
      shift = -360;
    else if (axis.maximum >= maximum + 360 && axis.minimum > move.start - 45 && move.direction == 1 && move.travel > 0)
      shift = 360;
    if (shift == 0) continue;
    int32_t from = planner().last_reset;
    for (int32_t k = from; k < current; ++k) (is_a ? plan[k].alpha : plan[k].beta) += shift;
    if (from > 0 && (plan[from].action == 'R' || plan[from].action == 'S' || plan[from].action == 'r'))
      (is_a ? plan[from - 1].intermediate_alpha : plan[from - 1].intermediate_beta) += shift;
    if (is_a) {
      planner().alpha_minimum += shift;
      planner().alpha_maximum += shift;
    } else {
      planner().beta_minimum += shift;
      planner().beta_maximum += shift;
    }
    return true;
  }
  return false;
}

int32_t preference_violations(int32_t count, const plan_entry* plan, const block_rotary_record* records) {
  int32_t a_pref = machine().axis_a.preference, b_pref = machine().axis_b.preference;
  int32_t violations = 0;
  for (int32_t i = 0; i < count; ++i) {
    const plan_entry& e = plan[i];
    const block_rotary_record& r = records[i];
    if (solution_state(r, e.solution, true) == '*' || solution_state(r, e.solution, false) == '*') continue;
    if ((e.alpha > 0 && a_pref == PREFERENCE_NEGATIVE) || (e.alpha < 0 && a_pref == PREFERENCE_POSITIVE) ||
        (e.beta > 0 && b_pref == PREFERENCE_NEGATIVE) || (e.beta < 0 && b_pref == PREFERENCE_POSITIVE))
      ++violations;
  }
  return violations;
}

double wrap_into_cyclic(double angle, bool is_a) {
  double alpha = angle, beta = angle;
  wrap_cyclic(is_a ? &alpha : nullptr, is_a ? nullptr : &beta);
  return is_a ? alpha : beta;
}

double& chosen_slot(block_rotary_record& r, bool alpha) {
  if (r.solution == 2) return alpha ? r.alpha_2 : r.beta_2;
  return alpha ? r.alpha_1 : r.beta_1;
}
double& other_slot(block_rotary_record& r, bool alpha) {
  if (r.solution == 2) return alpha ? r.alpha_1 : r.beta_1;
  return alpha ? r.alpha_2 : r.beta_2;
}

// The angle a whole free segment takes.
double orientation_angle(bool is_a) {
  if (!exists(is_a)) return 0;
  int32_t preference = get_int(SV_ORIENT_PREF);
  if (preference == 1) return 0;  // ZERO_ORIENT
  if (preference == 2) return internal_angle(is_a, get_number(is_a ? SV_A_LASTPOS : SV_B_LASTPOS, 0));
  double x = get_number(SV_IX_ORIG, 0), y = get_number(SV_JX_ORIG, 0);
  double angle = radians_to_degrees(std::atan2(y, x));
  int32_t style = machine().style;
  bool on_table = is_a ? (style == STYLE_TABLE_TABLE || style == STYLE_TABLE_HEAD) : style == STYLE_TABLE_TABLE;
  if (on_table) angle = -angle;
  if (axis_of(is_a).code == AXIS_MZ) angle = -angle;
  fit_angle_into_limits(angle, is_a);
  return angle;
}

double round_half_away(double x) { return x >= 0 ? std::floor(x + 0.5) : -std::floor(-x + 0.5); }

}  // namespace

double chosen_alpha(const block_rotary_record& r) { return solution_alpha(r, r.solution); }
double chosen_beta(const block_rotary_record& r) { return solution_beta(r, r.solution); }
double other_alpha(const block_rotary_record& r) { return solution_alpha(r, 3 - (r.solution == 2 ? 2 : 1)); }
double other_beta(const block_rotary_record& r) { return solution_beta(r, 3 - (r.solution == 2 ? 2 : 1)); }
char chosen_state(const block_rotary_record& r, bool alpha) { return solution_state(r, r.solution, alpha); }

void planner_srand(uint32_t seed) { planner().random_state = seed; }

int32_t planner_rand() {
  planner().random_state = planner().random_state * 214013u + 2531011u;
  return static_cast<int32_t>((planner().random_state >> 16) & 0x7FFF);
}

void reset_planner() {
  planner() = planner_state{};
  planner_srand(1);
}

int32_t count_plans(int32_t count, const block_rotary_record* records) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t u = usable_count(records[i], nullptr);
    if (u == 0) return 0;
    if (u == 2) return 2;
    if (u == 3) continue;
    if (!records[i].rapid) return 1;
  }
  return 1;
}

int32_t plan_score(int32_t count, const plan_entry* plan) {
  int32_t score = 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::strchr("MRSmr", plan[i].action) && plan[i].action != '\0') score -= 10;
  return score;
}

int32_t preferred_solution(const block_rotary_record& r, double alpha, double beta) {
  bool one = r.states[0] != 'X' && r.states[1] != 'X';
  bool two = r.states[2] != 'X' && r.states[3] != 'X';
  if (!one || !two) return one ? 1 : two ? 2 : 0;
  int32_t a_pref = machine().axis_a.preference, b_pref = machine().axis_b.preference;
  int32_t decided = 0;
  if (a_pref == PREFERENCE_NONE && b_pref != PREFERENCE_NONE) {
    decided = preference_decides(b_pref, r.beta_1, r.beta_2);
    if (!decided) decided = nearest_decides(alpha, r.alpha_1, r.alpha_2);
    if (!decided) decided = nearest_decides(beta, r.beta_1, r.beta_2);
  } else {
    decided = a_pref == PREFERENCE_NONE ? nearest_decides(alpha, r.alpha_1, r.alpha_2)
                                        : preference_decides(a_pref, r.alpha_1, r.alpha_2);
    if (!decided)
      decided = b_pref == PREFERENCE_NONE ? nearest_decides(beta, r.beta_1, r.beta_2)
                                          : preference_decides(b_pref, r.beta_1, r.beta_2);
    if (!decided) decided = nearest_decides(alpha, r.alpha_1, r.alpha_2);
    if (!decided) decided = nearest_decides(beta, r.beta_1, r.beta_2);
  }
  return decided ? decided : 1;
}

int32_t choose_solution(bool first, double alpha, double beta, double travel_1, double travel_2,
                        const rotary_move moves[4], const block_rotary_record& record,
                        const block_rotary_record* previous) {
  if (!first && previous && travel_1 > 30 && travel_2 > 30) {
    int32_t n = 1 + static_cast<int32_t>(std::max(travel_1, travel_2) / 20);
    int32_t choice = interpolate_rotary_move(alpha, beta, previous->position, record.position, previous->direction,
                                             record.direction, record, n, nullptr);
    if (choice == 1 || choice == 2) return choice;
  }
  int32_t choice = 0;
  if (first) {
    choice = choice_by_room(moves);
  } else if (travel_1 < 0.5 * travel_2) {
    choice = 1;
  } else if (travel_2 < 0.5 * travel_1) {
    choice = 2;
  }
  if (choice) return choice;
  if (travel_1 < 0.9 * travel_2) return 1;
  if (travel_2 < 0.9 * travel_1) return 2;
  return preferred_solution(record, alpha, beta);
}

int32_t plan_rotary_actions(plan_entry* plan, block_rotary_record* records, int32_t count, double alpha,
                            double beta, int32_t mode, bool first_of_two, int32_t code) {
  bool cycle = code == segment_cycle;
  bool decided = mode == 1;
  bool free_seen = false;
  int32_t previous_count = 1;
  double pa = alpha, pb = beta;
  reset_trackers();
  for (int32_t i = 0; i < count; ++i) {
    block_rotary_record& r = records[i];
    plan_entry& e = plan[i];
    const block_rotary_record* previous = i > 0 ? &records[i - 1] : nullptr;
    int32_t only = 1;
    int32_t u = usable_count(r, &only);
    if (u == 3) free_seen = true;
    if (u == 0) return 0;
    if ((u == 1 || u == 2) && free_seen) return i;
    char action = '-';
    int32_t solution = 1;
    rotary_move alpha_move{}, beta_move{};
    // A shift replans the block from the shifted previous angles; once is enough.
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
      action = '-';
      bool shifted = false;
      rotary_move moves[4];
      if (u == 3 || u == 2) {
        plan_candidates(r, pa, pb, moves);
        if (decided || u == 3) {
          solution = choose_solution(i == 0, pa, pb, moves[0].travel + moves[1].travel,
                                     moves[2].travel + moves[3].travel, moves, r, previous);
          double sum = solution == 1 ? moves[0].travel + moves[1].travel : moves[2].travel + moves[3].travel;
          if (!cycle && previous_count == 2 && previous && sum >= 160) {
            action = 'S';
            if (shift_check(plan, i, solution == 1 ? moves[0] : moves[2], solution == 1 ? moves[1] : moves[3])) {
              shifted = true;
            } else {
              int32_t other = plan[i - 1].solution == 2 ? 1 : 2;
              rotary_move to_alpha, to_beta;
              move_or_hold(to_alpha, true, pa, solution_alpha(*previous, other), solution_state(*previous, other, true));
              move_or_hold(to_beta, false, pb, solution_beta(*previous, other), solution_state(*previous, other, false));
              plan[i - 1].intermediate_alpha = to_alpha.end;
              plan[i - 1].intermediate_beta = to_beta.end;
              plan_candidates(r, to_alpha.end, to_beta.end, moves);
              solution = choose_solution(false, to_alpha.end, to_beta.end, moves[0].travel + moves[1].travel,
                                         moves[2].travel + moves[3].travel, moves, r, previous);
            }
          }
        } else {
          int32_t preferred = preferred_solution(r, pa, pb);
          solution = first_of_two ? preferred : 3 - preferred;
          decided = true;
        }
        alpha_move = solution == 1 ? moves[0] : moves[2];
        beta_move = solution == 1 ? moves[1] : moves[3];
      } else if (previous_count != 1) {
        solution = only;
        rotary_move g, h, f, k;
        move_or_hold(g, true, pa, solution_alpha(r, only), solution_state(r, only, true));
        move_or_hold(h, false, pb, solution_beta(r, only), solution_state(r, only, false));
        alpha_move = g;
        beta_move = h;
        if (previous) {
          int32_t other = plan[i - 1].solution == 2 ? 1 : 2;
          double oa = solution_alpha(*previous, other), ob = solution_beta(*previous, other);
          move_or_hold(f, true, oa, solution_alpha(r, only), solution_state(r, only, true));
          move_or_hold(k, false, ob, solution_beta(r, only), solution_state(r, only, false));
          if (!cycle && !r.rapid && previous_count == 2 && i != count - 1 && (g.travel > 135 || h.travel > 135)) {
            action = 'S';
            if (shift_check(plan, i, g, h)) {
              shifted = true;
            } else {
              plan[i - 1].intermediate_alpha = oa;
              plan[i - 1].intermediate_beta = ob;
              alpha_move = f;
              beta_move = k;
            }
          }
        }
      } else {
        solution = only;
        move_or_hold(alpha_move, true, pa, solution_alpha(r, only), solution_state(r, only, true));
        move_or_hold(beta_move, false, pb, solution_beta(r, only), solution_state(r, only, false));
        if (!cycle && i > 0 && !r.rapid) {
          if (alpha_move.travel > 300)
            action = 'R';
          else if (beta_move.travel > 300)
            action = 'r';
          else if (alpha_move.travel > 135)
            action = 'm';
          else if (beta_move.travel > 135)
            action = 'M';
        }
        if (action == 'R' || action == 'r') {
          if (shift_check(plan, i, alpha_move, beta_move)) {
            shifted = true;
          } else {
            double turn_a = action == 'R' ? (alpha_move.direction == 1 ? 360 : -360) : 0;
            double turn_b = action == 'r' ? (beta_move.direction == 1 ? 360 : -360) : 0;
            plan[i - 1].intermediate_alpha = pa + turn_a;
            plan[i - 1].intermediate_beta = pb + turn_b;
          }
        }
      }
      if (!shifted) break;
      pa = plan[i - 1].alpha;
      pb = plan[i - 1].beta;
      action = '-';
    }
    e.alpha = alpha_move.end;
    e.beta = beta_move.end;
    e.solution = static_cast<uint8_t>(solution);
    e.action = action;
    e.marker = 0;
    if (action != 'R' && action != 'r' && action != 'S') {
      e.intermediate_alpha = e.alpha;
      e.intermediate_beta = e.beta;
    }
    previous_count = u;
    pa = e.alpha;
    pb = e.beta;
    if (action == 'S' || action == 'R' || action == 'r') {
      planner().last_reset = i;
      set_trackers(e.alpha, e.beta);
    } else {
      widen_trackers(e.alpha, e.beta);
    }
  }
  return count;
}

int32_t plan_sub_segment(int32_t code, int32_t count, block_rotary_record* records, double alpha, double beta,
                         plan_entry* plan_1, plan_entry* plan_2) {
  int32_t k = count_plans(count, records);
  int32_t planned = 0;
  plan_entry* chosen = plan_1;
  int32_t chosen_number = 1;
  if (k == 2) {
    int32_t n1 = plan_rotary_actions(plan_1, records, count, alpha, beta, 2, true, code);
    int32_t n2 = plan_rotary_actions(plan_2, records, count, alpha, beta, 2, false, code);
    double s1 = n1 > 0 ? plan_score(n1, plan_1) : no_plan_score;
    double s2 = n2 > 0 ? plan_score(n2, plan_2) : no_plan_score;
    if ((s1 == no_plan_score && s2 == no_plan_score) || n1 != n2) return 0;
    if (s1 < s2) {
      chosen_number = 2;
    } else if (s1 == s2 &&
               preference_violations(n2, plan_2, records) < preference_violations(n1, plan_1, records)) {
      chosen_number = 2;
    }
    planned = n1;
    chosen = chosen_number == 2 ? plan_2 : plan_1;
  } else {
    planned = plan_rotary_actions(plan_1, records, count, alpha, beta, 1, true, code);
    if (planned == 0) return 0;
  }
  records[0].plan_used = static_cast<uint8_t>(chosen_number);
  for (int32_t i = 0; i < planned; ++i) {
    block_rotary_record& r = records[i];
    const plan_entry& e = chosen[i];
    r.action = e.action;
    r.solution = e.solution;
    chosen_slot(r, true) = e.alpha;
    chosen_slot(r, false) = e.beta;
    if (i > 0 && (e.action == 'R' || e.action == 'S' || e.action == 'r')) {
      other_slot(records[i - 1], true) = chosen[i - 1].intermediate_alpha;
      other_slot(records[i - 1], false) = chosen[i - 1].intermediate_beta;
    }
  }
  return planned;
}

double flipped_angle(double x, bool is_a) {
  double flipped = x > 0 ? x - 180 : x + 180;
  if (fit_angle_into_limits(flipped, is_a) != 'V') return x;
  return wrap_into_cyclic(flipped, is_a);
}

void fill_free_angles(block_rotary_record* records, int32_t count, int32_t code, bool first_segment, bool alpha) {
  int32_t i = 0;
  while (i < count) {
    if (chosen_state(records[i], alpha) != '*') {
      ++i;
      continue;
    }
    int32_t start = i;
    while (i < count && chosen_state(records[i], alpha) == '*') ++i;
    int32_t end = i;  // exclusive
    bool swap_after = end < count && records[end].action == 'S';
    if (start == 0 && end == count) {
      if (first_segment) {
        double angle = orientation_angle(alpha);
        for (int32_t k = 0; k < count; ++k) {
          if (chosen_state(records[k], alpha) != '*') {
            report_error_int(planning_error_not_free);
            return;
          }
          chosen_slot(records[k], alpha) = angle;
          other_slot(records[k], alpha) = flipped_angle(angle, alpha);
        }
      }
      return;
    }
    if (code == segment_cycle) {
      for (int32_t k = start; k < end; ++k) (alpha ? records[k].alpha_1 : records[k].beta_1) = 0,
                                          (alpha ? records[k].alpha_2 : records[k].beta_2) = 0;
      continue;
    }
    if (start > 0 && end < count) {
      double previous = chosen_slot(records[start - 1], alpha), next = chosen_slot(records[end], alpha);
      if (swap_after) {
        for (int32_t k = start; k < end; ++k) {
          chosen_slot(records[k], alpha) = previous;
          other_slot(records[k], alpha) = next;
        }
        continue;
      }
      int32_t n = end - start;
      int32_t steps = n + 1 < 3 ? n + 1 : n - 1;
      int32_t first = start;
      double from = previous;
      if (n + 1 >= 3) {
        chosen_slot(records[start], alpha) = previous;
        other_slot(records[start], alpha) = flipped_angle(previous, alpha);
        first = start + 1;
      }
      double step = (next - previous) / steps;
      if (axis_of(alpha).cyclic) {
        rotary_move move;
        plan_rotary_move(axis_of(alpha), previous, next, 360, move, false, true);
        step = signed_travel(move) / steps;
      }
      for (int32_t k = first, s = 1; k < end; ++k, ++s) {
        double value = k == end - 1 && n + 1 >= 3 ? next : wrap_into_cyclic(from + s * step, alpha);
        chosen_slot(records[k], alpha) = value;
        other_slot(records[k], alpha) = flipped_angle(value, alpha);
      }
      continue;
    }
    if (swap_after) records[end].action = '-';
    double neighbour = start == 0 ? chosen_slot(records[end], alpha) : chosen_slot(records[start - 1], alpha);
    for (int32_t k = start; k < end; ++k) {
      chosen_slot(records[k], alpha) = neighbour;
      other_slot(records[k], alpha) = flipped_angle(neighbour, alpha);
    }
  }
}

void relocate_swaps(const block_runner& blocks, block_rotary_record* records, int32_t count) {
  auto eligible = [](bool is_a) {
    int32_t min_variable = is_a ? SV_M5_A_SWAP_MIN : SV_M5_B_SWAP_MIN;
    int32_t max_variable = is_a ? SV_M5_A_SWAP_MAX : SV_M5_B_SWAP_MAX;
    return exists(is_a) && !cyclic_or_resettable(is_a) && (has_value(min_variable, 0) || has_value(max_variable, 0));
  };
  bool a_eligible = eligible(true), b_eligible = eligible(false);
  if (!a_eligible && !b_eligible) return;
  for (int32_t k = 2; k < count; ++k) {
    if (records[k].action != 'S') continue;
    int32_t l = k - 1;
    // 1. A swap angle near one of the preferred ones.
    bool axis_alpha = true;
    double angle = 0;
    bool proposed = false;
    for (int32_t which = 0; which < 2 && !proposed; ++which) {
      bool is_a = which == 0;
      if (!(is_a ? a_eligible : b_eligible)) continue;
      double from = chosen_slot(records[l], is_a);
      rotary_move to_min{}, to_max{};
      double travel_min = 1000, travel_max = 1000;
      int32_t min_variable = is_a ? SV_M5_A_SWAP_MIN : SV_M5_B_SWAP_MIN;
      int32_t max_variable = is_a ? SV_M5_A_SWAP_MAX : SV_M5_B_SWAP_MAX;
      double swap_min = internal_angle(is_a, get_number(min_variable, 0));
      double swap_max = internal_angle(is_a, get_number(max_variable, 0));
      if (has_value(min_variable, 0) && move_rotary_axis(blocks, is_a, from, swap_min, 360, to_min, false) && to_min.valid)
        travel_min = to_min.travel;
      if (has_value(max_variable, 0) && move_rotary_axis(blocks, is_a, from, swap_max, 360, to_max, false) && to_max.valid)
        travel_max = to_max.travel;
      double limit_min = is_a ? 20 : 30, limit_max = 20;
      if (travel_min < 1000 && travel_min < limit_min && travel_min < travel_max / 2) {
        angle = swap_min;
        proposed = true;
      } else if (travel_max < 1000 && travel_max < limit_max && travel_max < travel_min / 2) {
        angle = swap_max;
        proposed = true;
      }
      axis_alpha = is_a;
    }
    if (!proposed) continue;
    // 2. A random offset within the swap range.
    double range = get_number(SV_M5_SWAP_RANGE, 0);
    angle += (planner_rand() / 32768.0) * 2 * range - range;
    rotary_move first_move;
    if (!move_rotary_axis(blocks, axis_alpha, chosen_slot(records[l], axis_alpha), angle, 360, first_move, false))
      return;
    double best = first_move.travel;
    // 3. Walk back while the other solution runs alongside the chosen one.
    int32_t current = k;
    for (int32_t e = l - 1; e >= 0; --e) {
      block_rotary_record& lr = records[l];
      block_rotary_record& er = records[e];
      bool all_valid = true;
      for (int32_t s = 0; s < 4; ++s)
        if (lr.states[s] == 'X' || er.states[s] == 'X') all_valid = false;
      if (!all_valid) break;
      rotary_move to_swap;
      if (!move_rotary_axis(blocks, axis_alpha, chosen_slot(er, axis_alpha), angle, 360, to_swap, false) ||
          !to_swap.valid || !(to_swap.travel < best))
        break;
      best = to_swap.travel;
      rotary_move m1, m2, m3, m4, m1b, m3b;
      if (!move_rotary_axis(blocks, true, other_slot(er, true), other_slot(lr, true), 360, m1, true) ||
          !move_rotary_axis(blocks, true, chosen_slot(er, true), chosen_slot(lr, true), 360, m2, true) ||
          !move_rotary_axis(blocks, false, other_slot(er, false), other_slot(lr, false), 360, m3, true) ||
          !move_rotary_axis(blocks, false, chosen_slot(er, false), chosen_slot(lr, false), 360, m4, true))
        return;
      if (!approx_equal(m1.travel, m2.travel) || !approx_equal(m3.travel, m4.travel)) break;
      double c = m1.end, f = m3.end;
      if (!move_rotary_axis(blocks, true, c, other_slot(lr, true), 360, m1b, true) ||
          !move_rotary_axis(blocks, false, f, other_slot(lr, false), 360, m3b, true))
        return;
      if (!approx_equal(m1b.travel, m2.travel) || !approx_equal(m3b.travel, m4.travel) ||
          !approx_equal(m1b.end, other_slot(lr, true)) || !approx_equal(m3b.end, other_slot(lr, false)))
        break;
      records[current].action = '-';
      lr.action = 'S';
      lr.solution = lr.solution == 2 ? 1 : 2;
      other_slot(er, true) = c;
      other_slot(er, false) = f;
      for (int32_t s = 0; s < 4; ++s) er.states[s] = 'V';
      current = l;
      l = e;
    }
  }
}

int32_t find_limit_safe_angle(double* alpha, double* beta, const double position[3], bool is_alpha) {
  double* angle = is_alpha ? alpha : beta;
  auto excess = [&](double a) {
    return is_alpha ? travel_excess(position, a, *beta) : travel_excess(position, *alpha, a);
  };
  double a = *angle;
  double here = excess(a);
  if (here == 0) return 1;
  double up = excess(a + 1), down = excess(a - 1);
  int32_t direction = 0;
  if (up < here && down >= up)
    direction = 1;
  else if (down < here && down <= up)
    direction = -1;
  if (direction == 0) {
    runtime_error(format_message(message_text(MSG_NO_SAFE_FREE_ANGLE), "fffff", position[0], position[1], position[2],
                                 variable_angle(true, *alpha), variable_angle(false, *beta))
                      .c_str());
    return 0;
  }
  for (int32_t way = 0; way < 2; ++way) {
    int32_t d = way == 0 ? direction : -direction;
    for (int32_t k = 1; k <= 180; ++k) {
      double tried = round_half_away(a + d * k);
      if (excess(tried) == 0) {
        *angle = wrap_into_cyclic(tried, is_alpha);
        return 1;
      }
    }
  }
  return 0;
}

namespace {

// The limit search over every free angle of one axis; 0 on failure.
int32_t limit_safe_free_angles(block_rotary_record* records, int32_t count, bool alpha) {
  for (int32_t i = 0; i < count; ++i) {
    block_rotary_record& r = records[i];
    if (chosen_state(r, alpha) != '*') continue;
    double a = chosen_alpha(r), b = chosen_beta(r);
    double old = alpha ? a : b;
    if (!find_limit_safe_angle(&a, &b, r.position, alpha)) return 0;
    double found = alpha ? a : b;
    chosen_slot(r, alpha) = found;
    if (found != old) r.states[(r.solution == 2 ? 2 : 0) + (alpha ? 0 : 1)] = 'V';
  }
  return 1;
}

// A machine without rotary axes standing at angle 0 has nothing to plan: every block holds its one
// solution with both angles 0 and no action, every move the planner would weigh is one of no
// travel, and the angle format prints the whole-turn step those moves are counted in, so planning
// would leave the blocks as they are.
bool nothing_to_plan(const block_rotary_record* records, int32_t count, double alpha, double beta) {
  const machine_definition& m = machine();
  if (m.axis_a.code != AXIS_NONE || m.axis_b.code != AXIS_NONE || m.axis_a.cyclic || m.axis_b.cyclic) return false;
  if (alpha != 0 || beta != 0) return false;
  if (!(format_max_value(engine().current_post, SV_A_CURPOS) >= 360)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const block_rotary_record& r = records[i];
    if (r.solution != 1 || r.action != '-' || r.alpha_1 != 0 || r.beta_1 != 0 || std::memcmp(r.states, "VVXX", 4) != 0)
      return false;
  }
  return true;
}

}  // namespace

int32_t plan_5x_segment(const block_runner& blocks, block_rotary_record* records, int32_t count, double alpha,
                        double beta, int32_t code, bool first_segment) {
  if (count <= 0) return 1;
  // 1. Axes that may move by whole turns instead of resetting.
  for (int32_t which = 0; which < 2; ++which) {
    const rotary_axis& axis = axis_of(which == 0);
    bool may = !axis.cyclic && !axis.resettable && axis.maximum - axis.minimum > 360;
    (which == 0 ? planner().a_may_shift : planner().b_may_shift) = may;
  }
  if (nothing_to_plan(records, count, alpha, beta)) {
    records[0].plan_used = 1;
    return error_occurred() ? 0 : 1;
  }
  // 2. Sub-segment by sub-segment.
  std::vector<plan_entry> plan_1(static_cast<size_t>(count)), plan_2(static_cast<size_t>(count));
  int32_t planned = 0;
  double a = alpha, b = beta;
  while (planned < count) {
    int32_t done = plan_sub_segment(code, count - planned, records + planned, a, b, plan_1.data() + planned,
                                    plan_2.data() + planned);
    if (done == 0) return 0;
    planned += done;
    a = chosen_alpha(records[planned - 1]);
    b = chosen_beta(records[planned - 1]);
  }
  // 3. The fills, the swap relocation and the limit search cover the whole segment, so that no
  // free angle of an earlier sub-segment is left outside the travel box.
  int32_t covered = count;
  fill_free_angles(records, covered, code, first_segment, true);
  if (error_occurred()) return 0;
  fill_free_angles(records, covered, code, first_segment, false);
  if (error_occurred()) return 0;
  relocate_swaps(blocks, records, covered);
  if (error_occurred()) return 0;
  // 4. Free angles that keep the machine inside its travel box.
  if (get_int(SV_M5_CHECK_LIMITS) != 0) {
    if (!limit_safe_free_angles(records, covered, true) || !limit_safe_free_angles(records, covered, false)) return 0;
    fill_free_angles(records, covered, code, first_segment, true);
    fill_free_angles(records, covered, code, first_segment, false);
  }
  return 1;
}

// ---------------------------------------------------------------- interpolation

namespace {

void unit_mix(const double d0[3], const double d1[3], double t, double out[3]) {
  for (int32_t k = 0; k < 3; ++k) out[k] = (1 - t) * d0[k] + t * d1[k];
  vec_normalize(out);
}

void mix(const double p0[3], const double p1[3], double t, double out[3]) {
  for (int32_t k = 0; k < 3; ++k) out[k] = (1 - t) * p0[k] + t * p1[k];
}

}  // namespace

int32_t interpolate_linear(double alpha, double beta, const double p0[3], const double p1[3], const double d0[3],
                           const double d1[3], const block_rotary_record& end, int32_t n, rotary_substep* out) {
  if (!out) return 0;
  if (n < 1) n = 1;
  // The end angles are reached as they stand; an unwound end only when no other move exists.
  rotary_move alpha_move, beta_move;
  move_rotary_axis({}, true, alpha, chosen_alpha(end), 360, alpha_move, false);
  if (!alpha_move.valid) move_rotary_axis({}, true, alpha, chosen_alpha(end), 360, alpha_move, true);
  move_rotary_axis({}, false, beta, chosen_beta(end), 360, beta_move, false);
  if (!beta_move.valid) move_rotary_axis({}, false, beta, chosen_beta(end), 360, beta_move, true);
  if (!alpha_move.valid || !beta_move.valid) return 0;
  double da = signed_travel(alpha_move), db = signed_travel(beta_move);
  for (int32_t i = 1; i <= n; ++i) {
    rotary_substep& s = out[i - 1];
    if (i == n) {
      s.alpha = alpha_move.end;
      s.beta = beta_move.end;
      vec_copy(s.direction, d1);
      vec_copy(s.position, p1);
      break;
    }
    double t = static_cast<double>(i) / n;
    s.alpha = wrap_into_cyclic(alpha + i * da / n, true);
    s.beta = wrap_into_cyclic(beta + i * db / n, false);
    for (int32_t k = 0; k < 3; ++k) {
      s.direction[k] = d0[k] + t * (d1[k] - d0[k]);
      s.position[k] = p0[k] + t * (p1[k] - p0[k]);
    }
    vec_normalize(s.direction);
  }
  return end.solution == 2 ? 2 : 1;
}

int32_t interpolate_rotary_move(double alpha, double beta, const double p0[3], const double p1[3],
                                const double d0[3], const double d1[3], const block_rotary_record& end, int32_t n,
                                rotary_substep* out) {
  if (n < 1) n = 1;
  bool end_free = std::memchr(end.states, '*', 4) != nullptr;
  double cosine = std::clamp(vec_dot(d0, d1) / std::max(vec_length(d0) * vec_length(d1), 1e-300), -1.0, 1.0);
  if (end_free || std::acos(cosine) < 0.0001745) return interpolate_linear(alpha, beta, p0, p1, d0, d1, end, n, out);
  post_context* context = engine().current_post;
  double end_alpha = chosen_alpha(end), end_beta = chosen_beta(end);
  bool a_dominant = true;
  int32_t dominant_direction = 1;
  double mean_step = 0;
  if (out) {
    rotary_move ma, mb;
    move_rotary_axis({}, true, alpha, end_alpha, 360, ma, true);
    move_rotary_axis({}, false, beta, end_beta, 360, mb, true);
    a_dominant = ma.travel >= mb.travel;
    const rotary_move& dominant = a_dominant ? ma : mb;
    dominant_direction = dominant.direction;
    mean_step = dominant.travel / n;
    if (get_int(SV_X5_FEED_DIVIDE_BY_ANGLE) != 0 && dominant.travel < 6) {
      double other_start = a_dominant ? beta : alpha, other_end = a_dominant ? end_beta : end_alpha;
      int32_t variable = a_dominant ? SV_B_CURPOS : SV_A_CURPOS;
      if (round_to_variable_format(context, other_start, variable) ==
          round_to_variable_format(context, other_end, variable))
        return interpolate_linear(alpha, beta, p0, p1, d0, d1, end, n, out);
    }
  }
  double v = std::max(2.0, 2 * std::pow(n / 10.0, 0.25));
  double t = 1.0 / n, delta = 1.0 / (3 * n);
  double ca = alpha, cb = beta;
  int32_t choice = 0;
  for (int32_t step = 1; step <= n; ++step) {
    bool last = step == n;
    int32_t retries = 0;
    bool first_try = true, started_above = false;
    for (;;) {
      rotary_solution solution;
      bool one, two;
      double sa1, sb1, sa2, sb2;
      char states[4];
      if (last) {
        sa1 = end.alpha_1, sb1 = end.beta_1, sa2 = end.alpha_2, sb2 = end.beta_2;
        std::memcpy(states, end.states, 4);
      } else {
        double d[3];
        unit_mix(d0, d1, t, d);
        if (!solve_rotary_angles(d, nullptr, solution)) return 0;
        sa1 = solution.alpha_1, sb1 = solution.beta_1, sa2 = solution.alpha_2, sb2 = solution.beta_2;
        std::memcpy(states, solution.states, 4);
      }
      one = states[0] != 'X' && states[1] != 'X';
      two = states[2] != 'X' && states[3] != 'X';
      rotary_move g, h, f, k;
      if (one) {
        move_or_hold(g, true, ca, sa1, states[0]);
        move_or_hold(h, false, cb, sb1, states[1]);
      }
      if (two) {
        move_or_hold(f, true, ca, sa2, states[2]);
        move_or_hold(k, false, cb, sb2, states[3]);
      }
      double s1 = one ? g.travel + h.travel : 0, s2 = two ? f.travel + k.travel : 0;
      int32_t c = 0;
      if (one && (!two || s1 < 0.5 * s2))
        c = 1;
      else if (two && (!one || s2 < 0.5 * s1))
        c = 2;
      if (c == 0) return interpolate_linear(alpha, beta, p0, p1, d0, d1, end, n, out);
      const rotary_move& am = c == 1 ? g : f;
      const rotary_move& bm = c == 1 ? h : k;
      if (!out) {
        choice = c;
        ca = am.end;
        cb = bm.end;
        t = std::clamp(t + 1.0 / n, 0.0, 1.0);
        break;
      }
      const rotary_move& dm = a_dominant ? am : bm;
      double r = mean_step > 0 ? dm.travel / mean_step : 1;
      bool keeps = dm.direction == dominant_direction;
      bool accept = false;
      if (last) {
        if (!keeps || r < 1 / v || r > v) return interpolate_linear(alpha, beta, p0, p1, d0, d1, end, n, out);
        accept = true;
      } else {
        if (first_try) {
          started_above = r > 1;
          if (r <= 1) delta = -delta;
          first_try = false;
        }
        if ((r >= 0.95 && r <= 1.05) || retries >= 50) {
          if (!keeps || r < 0.75 || r > 1.25) return interpolate_linear(alpha, beta, p0, p1, d0, d1, end, n, out);
          accept = true;
        } else {
          bool crossed = started_above ? r < 1 : r > 1;
          if (crossed) {
            t += delta;
            delta /= 3;
          }
          t -= delta;
          ++retries;
          continue;
        }
      }
      if (accept) {
        rotary_substep& s = out[step - 1];
        s.alpha = am.end;
        s.beta = bm.end;
        double tc = std::clamp(t, 0.0, 1.0);
        if (last) {
          vec_copy(s.direction, d1);
          vec_copy(s.position, p1);
        } else {
          unit_mix(d0, d1, tc, s.direction);
          mix(p0, p1, tc, s.position);
        }
        choice = c;
        ca = am.end;
        cb = bm.end;
        t = std::clamp(t + 1.0 / n, 0.0, 1.0);
        delta = 1.0 / (3 * n);
        break;
      }
    }
  }
  return choice;
}

int32_t interpolate_two_phase(double alpha, double beta, const double p0[3], const double p1[3], const double d0[3],
                              const double d1[3], const block_rotary_record& end, int32_t n, int32_t m,
                              rotary_substep* out, bool p, bool q, bool t) {
  if (!out) return 0;
  if (n < 1) n = 1;
  if (m < 1) m = 1;
  bool beta_first = t ? p : q;
  block_rotary_record middle = end;
  double* keep = beta_first ? (middle.solution == 2 ? &middle.alpha_2 : &middle.alpha_1)
                            : (middle.solution == 2 ? &middle.beta_2 : &middle.beta_1);
  *keep = beta_first ? alpha : beta;
  const double* middle_position = t ? p1 : p0;
  const double* middle_direction = t ? d1 : d0;
  int32_t first_count = beta_first ? m : n, second_count = beta_first ? n : m;
  if (!interpolate_linear(alpha, beta, p0, middle_position, d0, middle_direction, middle, first_count, out)) return 0;
  const rotary_substep& reached = out[first_count - 1];
  return interpolate_linear(reached.alpha, reached.beta, middle_position, p1, middle_direction, d1, end, second_count,
                            out + first_count);
}
