#include "post/engine/fiveaxis/rotary_moves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/run/execution.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

using machinetest::MachineTest;

class RotaryMoves : public MachineTest {
 protected:
  static rotary_axis axis(double minimum, double maximum, bool cyclic = false) {
    rotary_axis a{};
    a.code = AXIS_PX;
    a.minimum = minimum;
    a.maximum = maximum;
    a.cyclic = cyclic;
    a.reset_from = -180;
    a.reset_to = 180;
    return a;
  }
};

TEST_F(RotaryMoves, PlanKeepsTheBetterWay) {
  struct row {
    const char* name;
    double minimum, maximum;
    bool cyclic;
    double from, to, step;
    int32_t direction;
    double travel, end;
    int32_t shifted, steps;
    double increment;
  };
  const row rows[] = {
      {"positive end beyond the maximum", -180, 180, false, 170, -170, 360, 0, 340, -170, 0, 1, -340},
      {"positive end unwound", -360, 360, false, 170, -170, 360, 1, 20, 190, 1, 1, 20},
      {"negative unwound by turns", -720, 720, false, 700, 20, 360, 0, 320, 380, 1, 1, -320},
      {"uneven steps", -180, 180, false, 30, 80, 20, 1, 50, 80, 0, 3, 50.0 / 3},
      {"even steps", -180, 180, false, 30, 80, 25, 1, 50, 80, 0, 2, 25},
      {"equal travel takes the positive way", -270, 400, false, 0, 180, 360, 1, 180, 180, 0, 1, 180},
      {"no travel", -180, 180, false, 45, 45, 360, 1, 0, 45, 0, 0, 0},
      {"cyclic positive wraps", 0, 360, true, 350, 10, 360, 1, 20, 10, 1, 1, 20},
      {"cyclic negative wraps", 0, 360, true, 10, 350, 360, 0, 20, 350, 1, 1, -20},
      {"cyclic whole turns dropped", 0, 720, true, 100, 850, 360, 1, 30, 130, 0, 1, 30},
  };
  for (const row& r : rows) {
    rotary_axis a = axis(r.minimum, r.maximum, r.cyclic);
    rotary_move move;
    plan_rotary_move(a, r.from, r.to, r.step, move, false, true);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(move.valid, 1);
    EXPECT_EQ(move.direction, r.direction);
    EXPECT_NEAR(move.travel, r.travel, 1e-9);
    EXPECT_NEAR(move.end, r.end, 1e-9);
    EXPECT_EQ(move.start, r.from);
    EXPECT_EQ(move.end_shifted, r.shifted);
    EXPECT_EQ(move.steps, r.steps);
    EXPECT_NEAR(move.increment, r.increment, 1e-9);
    EXPECT_EQ(move.reset_amount, 0);
  }
}

TEST_F(RotaryMoves, OneDirection) {
  rotary_axis a = axis(-400, 400);
  rotary_move move;
  // Without unwinding the positive way from 350 to 300 needs a turn; a reset re-seats the axis at
  // -10, from where it travels 310.
  move_in_direction(a, 350, 300, 360, 1, move, true, false);
  EXPECT_EQ(move.valid, 1);
  EXPECT_EQ(move.reset_amount, 360);
  EXPECT_EQ(move.start, -10);
  EXPECT_EQ(move.end, 300);
  EXPECT_EQ(move.travel, 310);
  // Without resets it is impossible.
  move_in_direction(a, 350, 300, 360, 1, move, false, false);
  EXPECT_EQ(move.valid, 0);
  // A resettable axis -90 ... 90 from 80 to -80: the positive way would need a reset below the
  // minimum, so only the negative way remains.
  rotary_axis narrow = axis(-90, 90);
  narrow.resettable = 1;
  move_in_direction(narrow, 80, -80, 360, 1, move, true, true);
  EXPECT_EQ(move.valid, 0);
  plan_rotary_move(narrow, 80, -80, 360, move, true, true);
  EXPECT_EQ(move.valid, 1);
  EXPECT_EQ(move.direction, 0);
  EXPECT_EQ(move.travel, 160);
  // An angle that is no number plans no move (and does not loop).
  plan_rotary_move(a, std::nan(""), 20, 360, move, true, true);
  EXPECT_EQ(move.valid, 0);
  plan_rotary_move(a, 1e300, -1e300, 360, move, true, true);
  EXPECT_EQ(move.valid, 1);
}

TEST_F(RotaryMoves, EqualTravelPrefersNoResetThenTheUnshiftedWay) {
  // From 0 to 180 on -180 ... 180: the positive way is plain, the negative one ends at -180 (a
  // shift by a whole turn), so the positive way wins twice over.
  rotary_move move;
  plan_rotary_move(axis(-180, 180), 0, 180, 360, move, false, true);
  EXPECT_EQ(move.direction, 1);
  EXPECT_EQ(move.end_shifted, 0);
  // From 0 to -180 on -180 ... 180: the positive way would end at 180 shifted; the negative not.
  plan_rotary_move(axis(-180, 180), 0, -180, 360, move, false, true);
  EXPECT_EQ(move.direction, 0);
  EXPECT_EQ(move.end, -180);
}

TEST_F(RotaryMoves, ResetAngleAndSameAngle) {
  rotary_axis a = axis(-400, 400);
  double r;
  EXPECT_TRUE(reset_angle(a, 350, r));
  EXPECT_EQ(r, -10);
  EXPECT_TRUE(reset_angle(a, 725, r));
  EXPECT_EQ(r, 5);
  EXPECT_FALSE(reset_angle(a, 100, r));
  EXPECT_EQ(r, 100);
  // A reset range wider than a turn keeps angles near it by the half-turn rule.
  a.reset_from = -270;
  a.reset_to = 270;
  EXPECT_TRUE(reset_angle(a, 200, r));
  EXPECT_EQ(r, -160);

  EXPECT_TRUE(same_angle(10, 370));
  EXPECT_TRUE(same_angle(-350, 10));
  EXPECT_TRUE(same_angle(10, 10.0000005));
  EXPECT_FALSE(same_angle(10, 190));
}

TEST_F(RotaryMoves, HoldsAFreeAngleAndWrapsCyclicAxes) {
  machinetest::machine_spec s;
  s.style = STYLE_TABLE_TABLE;
  s.code_a = AXIS_PX;
  s.code_b = AXIS_PZ;
  set(SV_M5_B_CYCLIC, 1);
  s.b_min = 0;
  s.b_max = 360;
  ASSERT_EQ(define(s), 1);
  rotary_move move;
  EXPECT_EQ(move_or_hold(move, false, 30, 200, '*'), 1);
  EXPECT_EQ(move.valid, 1);
  EXPECT_EQ(move.travel, 0);
  EXPECT_EQ(move.steps, 0);
  EXPECT_EQ(move.start, 30);
  EXPECT_EQ(move.end, 30);
  EXPECT_EQ(move_or_hold(move, false, 30, 200, 'V'), 1);
  EXPECT_EQ(move.travel, 170);

  double alpha = 200, beta = 370;
  wrap_cyclic(&alpha, &beta);
  EXPECT_EQ(alpha, 200);  // A is not cyclic
  EXPECT_EQ(beta, 10);
  beta = -20;
  wrap_cyclic(nullptr, &beta);
  EXPECT_EQ(beta, 340);
}

// The RESET AXIS block of a post re-seats the axis; what it leaves in A_LASTPOS is checked.
class RotaryReset : public MachineTest {
 protected:
  int32_t load_reset_post(const std::string& reset_statement) {
    set_post_dir((root.string() + "/").c_str());
    write("RESET.ex2", "STARTUP:\n  SEQ_NUM = 1;\nRESET AXIS: alpha:\n  " + reset_statement + "\n");
    return load_post("RESET", true);
  }
};

TEST_F(RotaryReset, TheBlockPositionIsChecked) {
  struct row {
    const char* statement;
    int32_t result;
    int32_t message;
    double start;
  };
  const row rows[] = {
      {"A_LASTPOS = -10;", 1, 0, -10},
      {"A_LASTPOS = 190;", 0, MSG_RESET_OUTSIDE_RANGE, 0},
      {"A_LASTPOS = 20;", 0, MSG_RESET_NOT_SAME_ANGLE, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.statement);
    ASSERT_EQ(load_reset_post(r.statement), 1) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
    machinetest::machine_spec s;
    s.code_a = AXIS_PX;
    s.a_min = -400;
    s.a_max = 400;
    set(SV_M5_A_RESETABLE, 1);
    set(SV_M5_A_RESET_FROM, -180);
    set(SV_M5_A_RESET_TO, 180);
    ASSERT_EQ(define(s), 1);
    kvotest::runtime_errors().clear();
    set_error_occurred(false);
    rotary_move move;
    // From 350 to 100 without unwinding: the negative way travels 250, the positive way only 110
    // after a reset to -10.
    EXPECT_EQ(move_rotary_axis(post_blocks(engine().current_post), true, 350, 100, 360, move, false), r.result);
    if (r.message) {
      EXPECT_TRUE(reported(r.message));
    } else {
      EXPECT_TRUE(kvotest::runtime_errors().empty());
      EXPECT_EQ(move.valid, 1);
      EXPECT_EQ(move.reset_amount, 360);
      EXPECT_EQ(move.start, -10);
      EXPECT_EQ(move.direction, 1);
      EXPECT_EQ(move.travel, 110);
      EXPECT_EQ(move.end, 100);
    }
  }
}

}  // namespace
