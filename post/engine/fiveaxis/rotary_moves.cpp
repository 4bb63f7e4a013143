#include "post/engine/fiveaxis/rotary_moves.h"

#include <cmath>
#include <limits>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

constexpr int32_t reset_qualifier_alpha = 1;
constexpr int32_t reset_qualifier_beta = 2;

int32_t clamped_int(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Steps of a move: the travel and the largest step as the A_CURPOS format prints them; one more
// step when they do not divide evenly.
void count_steps(rotary_move& move, double signed_travel, double maximum_step) {
  post_context* context = engine().current_post;
  double travel = round_to_variable_format(context, move.travel, SV_A_CURPOS);
  double step = round_to_variable_format(context, maximum_step, SV_A_CURPOS);
  double steps;
  if (step > 0) {
    steps = std::trunc(travel / step);
    if (step * steps != travel) steps += 1;
  } else {
    // A step that prints as 0 cannot divide the travel: the move goes in one.
    steps = travel > 0 ? 1 : 0;
  }
  move.steps = clamped_int(steps);
  move.increment = move.steps != 0 ? signed_travel / move.steps : 0;
}

// Whole turns to add to a negative difference until it is not negative any more.
double turns_up(double& diff) {
  double n = std::ceil(-diff / 360);
  diff += 360 * n;
  if (diff < 0) {
    diff += 360;
    n += 1;
  }
  return n;
}

double turns_down(double& diff) {
  double n = std::ceil(diff / 360);
  diff -= 360 * n;
  if (diff > 0) {
    diff -= 360;
    n += 1;
  }
  return n;
}

void clear_move(rotary_move& move) {
  move = rotary_move{};
}

}  // namespace

void move_in_direction(const rotary_axis& axis, double from, double to, double maximum_step, int32_t direction,
                       rotary_move& move, bool allow_reset, bool allow_unwinding) {
  clear_move(move);
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  double diff = to - from, end = to;
  if (direction == 1) {
    if (diff < 0) {
      double n = turns_up(diff);
      if (allow_unwinding && to + 360 * n <= axis.maximum) {
        end = to + 360 * n;
        move.end_shifted = 1;
      } else {
        if (allow_reset && from - 360 * n >= axis.minimum) {
          double r;
          reset_angle(axis, from, r);
          move_in_direction(axis, r, to, maximum_step, direction, move, false, allow_unwinding);
          move.reset_amount = clamped_int(360 * n);
        }
        return;
      }
    } else if (allow_unwinding && diff >= 360) {
      double turns = std::floor(diff / 360);
      diff -= 360 * turns;
      end -= 360 * turns;
      move.end_shifted = 1;
    }
    move.travel = diff;
  } else {
    if (diff > 0) {
      double n = turns_down(diff);
      if (allow_unwinding && to - 360 * n >= axis.minimum) {
        end = to - 360 * n;
        move.end_shifted = 1;
      } else {
        if (allow_reset && from + 360 * n <= axis.maximum) {
          double r;
          reset_angle(axis, from, r);
          move_in_direction(axis, r, to, maximum_step, direction, move, false, allow_unwinding);
          move.reset_amount = clamped_int(360 * n);
        }
        return;
      }
    } else if (allow_unwinding && diff <= -360) {
      double turns = std::floor(-diff / 360);
      diff += 360 * turns;
      end += 360 * turns;
      if (diff <= -360) {
        diff += 360;
        end += 360;
      }
      move.end_shifted = 1;
    }
    move.travel = -diff;
  }
  move.start = from;
  move.direction = direction;
  move.end = end;
  count_steps(move, diff, maximum_step);
  move.valid = 1;
}

void move_cyclic_in_direction(const rotary_axis& axis, rotary_move& move, int32_t direction, double from, double to,
                              double maximum_step) {
  clear_move(move);
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  double diff = to - from;
  double end;
  if (direction == 1) {
    if (diff < 0)
      turns_up(diff);
    else if (diff >= 360)
      diff -= 360 * std::floor(diff / 360);
    end = from + diff;
    if (end > axis.maximum) {
      end = end - axis.maximum + axis.minimum;
      move.end_shifted = 1;
    }
    move.travel = diff;
  } else {
    if (diff > 0)
      turns_down(diff);
    else if (diff <= -360)
      diff += 360 * std::floor(-diff / 360);
    end = from + diff;
    if (end < axis.minimum) {
      end = axis.maximum - (axis.minimum - end);
      move.end_shifted = 1;
    }
    move.travel = -diff;
  }
  move.start = from;
  move.direction = direction;
  move.end = end;
  count_steps(move, diff, maximum_step);
  move.valid = 1;
}

void plan_rotary_move(const rotary_axis& axis, double from, double to, double maximum_step, rotary_move& move,
                      bool allow_reset, bool allow_unwinding) {
  rotary_move positive, negative;
  if (axis.cyclic) {
    move_cyclic_in_direction(axis, positive, 1, from, to, maximum_step);
    move_cyclic_in_direction(axis, negative, 0, from, to, maximum_step);
  } else {
    move_in_direction(axis, from, to, maximum_step, 1, positive, allow_reset, allow_unwinding);
    move_in_direction(axis, from, to, maximum_step, 0, negative, allow_reset, allow_unwinding);
  }
  if (!positive.valid && !negative.valid) {
    move = positive;
    move.valid = 0;
    return;
  }
  if (!positive.valid || !negative.valid) {
    move = positive.valid ? positive : negative;
    return;
  }
  if (positive.travel != negative.travel) {
    move = positive.travel < negative.travel ? positive : negative;
    return;
  }
  bool positive_reset = positive.reset_amount != 0, negative_reset = negative.reset_amount != 0;
  if (positive_reset != negative_reset)
    move = positive_reset ? negative : positive;
  else if (positive.end_shifted && !negative.end_shifted)
    move = negative;
  else
    move = positive;
}

int32_t move_rotary_axis(const block_runner& blocks, bool is_a, double from, double to, double maximum_step,
                         rotary_move& move, bool allow_unwinding) {
  const rotary_axis& axis = is_a ? machine().axis_a : machine().axis_b;
  plan_rotary_move(axis, from, to, maximum_step, move, axis.resettable != 0, allow_unwinding);
  if (!move.valid || move.reset_amount == 0) return 1;
  int32_t reset_amount = move.reset_amount;
  double start = move.start;
  if (blocks) {
    if (!blocks(BLOCK_RESET_AXIS, is_a ? reset_qualifier_alpha : reset_qualifier_beta)) return 0;
    double reached = internal_angle(is_a, get_number(is_a ? SV_A_LASTPOS : SV_B_LASTPOS, 0));
    if (reached < axis.reset_from || reached > axis.reset_to) {
      report_error(MSG_RESET_OUTSIDE_RANGE);
      return 0;
    }
    if (!same_angle(from, reached)) {
      report_error(MSG_RESET_NOT_SAME_ANGLE);
      return 0;
    }
    start = reached;
  }
  plan_rotary_move(axis, start, to, maximum_step, move, false, allow_unwinding);
  move.reset_amount = reset_amount;
  return 1;
}

int32_t move_or_hold(rotary_move& move, bool is_a, double from, double to, char state) {
  if (state == '*') {
    clear_move(move);
    move.valid = 1;
    move.direction = 1;
    move.start = move.end = from;
    return 1;
  }
  return move_rotary_axis({}, is_a, from, to, 360, move, true);
}

bool reset_angle(const rotary_axis& axis, double angle, double& out) {
  double n = std::trunc(angle / 360);
  if (n == 0 && axis.reset_to - axis.reset_from > 360) {
    if (angle < -180)
      n = -1;
    else if (angle > 180)
      n = 1;
  }
  double r = angle - 360 * n;
  if (r < axis.reset_from)
    r += 360;
  else if (r > axis.reset_to)
    r -= 360;
  out = r;
  return r != angle;
}

bool same_angle(double a, double b) {
  double c = std::fabs(a - b);
  double k = std::trunc(c / 360 + 0.5);
  return approx_equal(c - 360 * k, 0);
}

void wrap_cyclic(double* alpha, double* beta) {
  const machine_definition& m = machine();
  const rotary_axis* axes[2] = {&m.axis_a, &m.axis_b};
  double* angles[2] = {alpha, beta};
  for (int32_t i = 0; i < 2; ++i) {
    double* angle = angles[i];
    const rotary_axis& axis = *axes[i];
    if (!angle || !axis.cyclic) continue;
    if (*angle > axis.maximum)
      *angle = axis.minimum + (*angle - axis.maximum);
    else if (*angle < axis.minimum)
      *angle = axis.maximum - (axis.minimum - *angle);
  }
}
