#pragma once
// Planning one move of rotary axis A or B: the positive or negative way, the end unwound by whole
// turns, a reset of the axis (a RESET AXIS block re-seats it at an equivalent angle) when the
// limits do not allow the move, the wrap of cyclic axes and the number of steps. Angles are
// internal angles of the axis.

#include <cstdint>

struct post_context;
struct rotary_axis;

// How the 5-axis layer runs a block of the post (the RESET AXIS block of a rotary move): the run
// hands in its block executor with the post. An empty runner runs nothing.
struct block_runner {
  int32_t (*execute)(post_context* context, int32_t code, int32_t qualifier) = nullptr;
  post_context* context = nullptr;
  explicit operator bool() const { return execute && context; }
  int32_t operator()(int32_t code, int32_t qualifier) const { return execute(context, code, qualifier); }
};

struct rotary_move {
  int32_t valid;
  int32_t direction;     // 1 positive (increasing angle), 0 negative
  int32_t steps;
  int32_t reset_amount;  // 0, or the whole turns (degrees) that made a reset necessary
  int32_t end_shifted;   // the end was unwound or wrapped around a cyclic range
  double start;          // after a reset: the reset angle
  double end;
  double increment;      // signed angle of one step; 0 without steps
  double travel;         // unsigned
};

void move_in_direction(const rotary_axis& axis, double from, double to, double maximum_step, int32_t direction,
                       rotary_move& move, bool allow_reset, bool allow_unwinding);
void move_cyclic_in_direction(const rotary_axis& axis, rotary_move& move, int32_t direction, double from, double to,
                              double maximum_step);
// Both ways planned, the better kept: the shorter; on equal travel the one without a reset, then
// the negative one when only the positive end was shifted, else the positive one.
void plan_rotary_move(const rotary_axis& axis, double from, double to, double maximum_step, rotary_move& move,
                      bool allow_reset, bool allow_unwinding);
// Plans the move of A (is_a) or B with the axis's resettable flag. When a reset is needed and a
// block runner is given, the post's RESET AXIS block ("alpha" or "beta") re-seats the axis and its
// A_LASTPOS / B_LASTPOS is checked (messages 1101, 1102: 0); without one the planned reset angle
// is taken. The move is then planned from the reset angle without resets; its reset amount
// stays as found. 1, or 0 after a failed reset.
int32_t move_rotary_axis(const block_runner& blocks, bool is_a, double from, double to, double maximum_step,
                         rotary_move& move, bool allow_unwinding);
// A free target ('*') holds the axis at from; otherwise move_rotary_axis without a runner,
// maximum step 360, unwinding allowed.
int32_t move_or_hold(rotary_move& move, bool is_a, double from, double to, char state);
// The equivalent angle a reset leaves the axis at; true when it differs from angle.
bool reset_angle(const rotary_axis& axis, double angle, double& out);
// a - b is a whole number of turns.
bool same_angle(double a, double b);
// Each given angle of a cyclic axis moved back into its range (one correction).
void wrap_cyclic(double* alpha, double* beta);

