#include "post/engine/fiveaxis/planning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/fiveaxis/rotary_solutions.h"
#include "post/engine/language/variables.h"
#include "post/engine/run/execution.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

using machinetest::machine_spec;

// A record with its two solutions; solution 1 chosen.
block_rotary_record rec(double a1, double b1, double a2, double b2, const char* states, bool rapid = false) {
  block_rotary_record r{};
  r.alpha_1 = a1;
  r.beta_1 = b1;
  r.alpha_2 = a2;
  r.beta_2 = b2;
  std::memcpy(r.states, states, 4);
  r.rapid = rapid ? 1 : 0;
  r.solution = 1;
  r.action = '-';
  r.direction[2] = 1;
  return r;
}

class PlanningTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    reset_planner();
  }
  // A fork head: A about Z (0 ... 360, neither cyclic nor resettable), B about X (-180 ... 180).
  void define_fork(double a_min = 0, double a_max = 360) {
    machine_spec s;
    s.style = STYLE_HEAD_HEAD;
    s.code_a = AXIS_PZ;
    s.code_b = AXIS_PX;
    s.a_min = a_min;
    s.a_max = a_max;
    ASSERT_EQ(define(s), 1);
  }
};

// Blocks with one usable solution each: the actions before the second block by the moves from
// the first one.
TEST_F(PlanningTest, SinglePlanMarksResetsAndLongMoves) {
  define_fork();
  struct Case {
    const char* name;
    double alpha, beta;  // of the second block
    bool rapid;
    int32_t code;
    char action;
  };
  const Case cases[] = {
      {"alpha +310: reset of alpha", 320, 0, false, segment_linear, 'R'},
      {"alpha +200: long alpha move", 210, 0, false, segment_linear, 'm'},
      {"beta 140 with alpha 20: long beta move", 30, 140, false, segment_linear, 'M'},
      {"beta 130 is no long move", 10, 130, false, segment_linear, '-'},
      {"a rapid takes no action", 320, 0, true, segment_linear, '-'},
      {"a cycle takes no action", 320, 0, false, segment_cycle, '-'},
      {"a short move", 40, 10, false, segment_linear, '-'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<block_rotary_record> records = {rec(10, 0, 0, 0, "VVXX"), rec(c.alpha, c.beta, 0, 0, "VVXX", c.rapid)};
    std::vector<plan_entry> plan(2);
    ASSERT_EQ(count_plans(2, records.data()), 1);
    ASSERT_EQ(plan_rotary_actions(plan.data(), records.data(), 2, 10, 0, 1, true, c.code), 2);
    EXPECT_EQ(plan[0].action, '-');
    EXPECT_EQ(plan[1].action, c.action);
    EXPECT_DOUBLE_EQ(plan[1].alpha, c.alpha);
    if (c.action == 'R') {
      EXPECT_DOUBLE_EQ(plan[0].intermediate_alpha, 10 + 360);
      EXPECT_DOUBLE_EQ(plan[0].intermediate_beta, 0);
    }
  }
}

// An axis with more than a turn of travel shifts the blocks since the last reset by a turn
// instead of resetting: 195 then -150 (210) on A -400 ... 200 becomes -165 then -150.
TEST_F(PlanningTest, WideAxisShiftsInsteadOfResetting) {
  define_fork(-400, 200);
  std::vector<block_rotary_record> records = {rec(195, 0, 0, 0, "VVXX"), rec(-150, 0, 0, 0, "VVXX")};
  ASSERT_EQ(plan_5x_segment(post_blocks(context), records.data(), 2, 195, 0, segment_linear, true), 1);
  EXPECT_EQ(records[1].action, '-');
  EXPECT_DOUBLE_EQ(chosen_alpha(records[0]), -165);
  EXPECT_DOUBLE_EQ(chosen_alpha(records[1]), -150);
  // Without a turn to spare the move resets, by a turn down from 195.
  define_fork(-160, 200);
  records = {rec(195, 0, 0, 0, "VVXX"), rec(-150, 0, 0, 0, "VVXX")};
  ASSERT_EQ(plan_5x_segment(post_blocks(context), records.data(), 2, 195, 0, segment_linear, true), 1);
  EXPECT_EQ(records[1].action, 'R');
  EXPECT_DOUBLE_EQ(other_alpha(records[0]), 195 - 360);
}

TEST_F(PlanningTest, CountPlansByUsableSolutions) {
  struct Case {
    std::vector<block_rotary_record> records;
    int32_t plans;
  };
  const Case cases[] = {
      {{rec(0, 0, 0, 0, "VVXX"), rec(0, 0, 0, 0, "VVVV")}, 1},
      {{rec(0, 0, 0, 0, "VVXX", true), rec(0, 0, 0, 0, "VVVV")}, 2},
      {{rec(0, 0, 0, 0, "*V*V"), rec(0, 0, 0, 0, "XVXV")}, 0},
      {{rec(0, 0, 0, 0, "*V*V"), rec(0, 0, 0, 0, "*V*V")}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(count_plans(static_cast<int32_t>(c.records.size()), c.records.data()), c.plans);
}

TEST_F(PlanningTest, PlanScoreCountsActions) {
  plan_entry plan[5] = {};
  const char actions[] = "-RSmM";
  for (int32_t i = 0; i < 5; ++i) plan[i].action = actions[i];
  EXPECT_EQ(plan_score(5, plan), -40);
  EXPECT_EQ(plan_score(1, plan), 0);
}

TEST_F(PlanningTest, PreferredSolutionFollowsAxisPreference) {
  set(SV_M5_A_PREF, PREFERENCE_POSITIVE);
  define_fork(-180, 180);
  block_rotary_record r = rec(-30, 10, 150, -10, "VVVV");
  EXPECT_EQ(preferred_solution(r, -20, 0), 2);
  set(SV_M5_A_PREF, PREFERENCE_NONE);
  define_fork(-180, 180);
  EXPECT_EQ(preferred_solution(r, -20, 0), 1);  // nearest alpha
  r.states[2] = 'X';
  EXPECT_EQ(preferred_solution(r, 140, 0), 1);  // the only usable one
}

// Two plans of equal score: plan 2 only with strictly fewer preference violations.
TEST_F(PlanningTest, EqualScoresChooseByPreferenceViolations) {
  set(SV_M5_B_PREF, PREFERENCE_NEGATIVE);
  define_fork(-360, 360);
  std::vector<block_rotary_record> records = {rec(0, 20, 180, -20, "VVVV"), rec(5, 25, 185, -25, "VVVV")};
  std::vector<plan_entry> plan_1(2), plan_2(2);
  ASSERT_EQ(plan_sub_segment(segment_linear, 2, records.data(), 0, 0, plan_1.data(), plan_2.data()), 2);
  // The preferred (negative beta) solution starts plan 1, so plan 1 has no violations.
  EXPECT_EQ(records[0].plan_used, 1);
  EXPECT_EQ(records[0].solution, 2);
  EXPECT_LT(chosen_beta(records[1]), 0);
}

// A free block followed by a determinate one ends the sub-segment there.
TEST_F(PlanningTest, FreeBlockEndsSubSegment) {
  define_fork(-180, 180);
  std::vector<block_rotary_record> records = {rec(0, 10, 0, 0, "VVXX"), rec(0, 0, 0, 0, "*V*V"),
                                              rec(40, 10, 0, 0, "VVXX")};
  std::vector<plan_entry> plan(3);
  EXPECT_EQ(plan_rotary_actions(plan.data(), records.data(), 3, 0, 10, 1, true, segment_linear), 2);
  // The whole segment plans in two pieces and the free alpha is filled between its neighbours.
  ASSERT_EQ(plan_5x_segment(post_blocks(context), records.data(), 3, 0, 10, segment_linear, true), 1);
  EXPECT_DOUBLE_EQ(chosen_alpha(records[1]), 20);
}

// Runs of free alphas between known ones: one gets the middle, two take the ends, three are
// spread over the ends.
TEST_F(PlanningTest, FreeAlphasFillBetweenKnownOnes) {
  define_fork(-180, 180);
  struct Case {
    int32_t free_count;
    std::vector<double> expected;
  };
  const Case cases[] = {{1, {25}}, {2, {10, 40}}, {3, {10, 25, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_count);
    std::vector<block_rotary_record> records = {rec(10, 0, 0, 0, "VVXX")};
    for (int32_t i = 0; i < c.free_count; ++i) records.push_back(rec(0, 0, 0, 0, "*V*V"));
    records.push_back(rec(40, 0, 0, 0, "VVXX"));
    fill_free_angles(records.data(), static_cast<int32_t>(records.size()), segment_linear, false, true);
    for (int32_t i = 0; i < c.free_count; ++i) {
      EXPECT_DOUBLE_EQ(chosen_alpha(records[i + 1]), c.expected[i]);
      EXPECT_DOUBLE_EQ(other_alpha(records[i + 1]), flipped_angle(c.expected[i], true));
    }
  }
}

TEST_F(PlanningTest, FreeRunAtTheEdgesTakesTheNeighbourAndCancelsItsSwap) {
  define_fork(-180, 180);
  std::vector<block_rotary_record> records = {rec(0, 0, 0, 0, "*V*V"), rec(30, 0, 0, 0, "VVXX"),
                                              rec(0, 0, 0, 0, "*V*V")};
  records[1].action = 'S';
  fill_free_angles(records.data(), 3, segment_linear, false, true);
  EXPECT_DOUBLE_EQ(chosen_alpha(records[0]), 30);
  EXPECT_DOUBLE_EQ(chosen_alpha(records[2]), 30);
  EXPECT_EQ(records[1].action, '-');
  // A whole free segment of the procedure's first segment takes the orientation angle.
  std::vector<block_rotary_record> free = {rec(5, 0, 0, 0, "*V*V"), rec(5, 0, 0, 0, "*V*V")};
  set(SV_ORIENT_PREF, 1);  // ZERO_ORIENT
  fill_free_angles(free.data(), 2, segment_linear, true, true);
  EXPECT_DOUBLE_EQ(chosen_alpha(free[0]), 0);
  EXPECT_DOUBLE_EQ(chosen_alpha(free[1]), 0);
}

// The orientation angle of a whole free first segment: the procedure's X direction turned back
// when A turns the part, or the last angle, or zero.
TEST_F(PlanningTest, WholeFreeSegmentTakesTheOrientationAngle) {
  struct Case {
    const char* name;
    int32_t style, code_a;
    int32_t preference;  // 0 PROC_ORIENT, 1 ZERO_ORIENT, 2 SAME_ORIENT
    double angle;
  };
  const Case cases[] = {
      {"procedure X on a head", STYLE_HEAD_HEAD, AXIS_PZ, 0, 30},
      {"procedure X on a table", STYLE_TABLE_HEAD, AXIS_PZ, 0, -30},
      {"procedure X on a table turning -Z", STYLE_TABLE_HEAD, AXIS_MZ, 0, 30},
      {"the last angle", STYLE_TABLE_HEAD, AXIS_PZ, 2, 55},
      {"zero", STYLE_HEAD_HEAD, AXIS_PZ, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_spec s;
    s.style = c.style;
    s.code_a = c.code_a;
    ASSERT_EQ(define(s), 1);
    set(SV_ORIENT_PREF, c.preference);
    set(SV_IX_ORIG, std::cos(30 * 3.141592653589793 / 180));
    set(SV_JX_ORIG, std::sin(30 * 3.141592653589793 / 180));
    set(SV_A_LASTPOS, 55);
    std::vector<block_rotary_record> free = {rec(5, 0, 0, 0, "*V*V"), rec(5, 0, 0, 0, "*V*V")};
    fill_free_angles(free.data(), 2, segment_linear, true, true);
    EXPECT_NEAR(chosen_alpha(free[0]), c.angle, 1e-9);
    EXPECT_NEAR(chosen_alpha(free[1]), c.angle, 1e-9);
  }
}

TEST_F(PlanningTest, FlippedAngleStaysInsideTheLimits) {
  define_fork(-90, 180);
  EXPECT_DOUBLE_EQ(flipped_angle(30, true), 30);  // -150 does not fit
  EXPECT_DOUBLE_EQ(flipped_angle(-30, true), 150);
  EXPECT_DOUBLE_EQ(flipped_angle(100, true), -80);
}

// The generator of the swap relocation repeats the C library's sequence from its fixed start.
TEST_F(PlanningTest, SwapRandomsRepeatFromTheFixedSeed) {
  std::vector<int32_t> first;
  for (int32_t i = 0; i < 5; ++i) first.push_back(planner_rand());
  EXPECT_EQ(first, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  reset_planner();
  EXPECT_EQ(planner_rand(), 41);
}

// Linear interpolation reaches the end record's angles exactly and spreads the travel evenly.
TEST_F(PlanningTest, LinearInterpolationEndsOnTheTarget) {
  define_fork(-180, 180);
  block_rotary_record end = rec(40, 20, 0, 0, "VVXX");
  const double p0[3] = {0, 0, 0}, p1[3] = {10, 0, 0}, d0[3] = {0, 0, 1}, d1[3] = {0, 0, 1};
  rotary_substep out[4];
  ASSERT_EQ(interpolate_linear(0, 0, p0, p1, d0, d1, end, 4, out), 1);
  EXPECT_DOUBLE_EQ(out[0].alpha, 10);
  EXPECT_DOUBLE_EQ(out[0].beta, 5);
  EXPECT_DOUBLE_EQ(out[0].position[0], 2.5);
  EXPECT_DOUBLE_EQ(out[3].alpha, 40);
  EXPECT_DOUBLE_EQ(out[3].beta, 20);
  EXPECT_EQ(interpolate_linear(0, 0, p0, p1, d0, d1, end, 4, nullptr), 0);
}

// The interpolated sub-points follow the tool direction between the two blocks.
TEST_F(PlanningTest, RotaryInterpolationFollowsTheDirection) {
  define_fork(-360, 360);
  double d0[3] = {0, -std::sin(0.2), std::cos(0.2)}, d1[3] = {0, -std::sin(1.0), std::cos(1.0)};
  rotary_solution s0, s1;
  ASSERT_EQ(solve_rotary_angles(d0, nullptr, s0), 1);
  ASSERT_EQ(solve_rotary_angles(d1, nullptr, s1), 1);
  block_rotary_record end = rec(s1.alpha_1, s1.beta_1, s1.alpha_2, s1.beta_2, s1.states);
  end.solution = 1;
  const double p0[3] = {0, 0, 0}, p1[3] = {0, 10, 0};
  const int32_t n = 8;
  rotary_substep out[n];
  ASSERT_NE(interpolate_rotary_move(s0.alpha_1, s0.beta_1, p0, p1, d0, d1, end, n, out), 0);
  EXPECT_NEAR(out[n - 1].alpha, chosen_alpha(end), 1e-9);
  EXPECT_NEAR(out[n - 1].beta, chosen_beta(end), 1e-9);
  for (int32_t i = 0; i < n; ++i) {
    machinetest::chain_result r = machinetest::evaluate_chain(spec, {}, out[i].alpha, out[i].beta);
    machinetest::vec3 d = machinetest::from(out[i].direction);
    EXPECT_NEAR(machinetest::dot(r.direction, d), 1, 1e-9) << i;
    if (i > 0) {
      EXPECT_GT(std::fabs(out[i].beta), std::fabs(out[i - 1].beta));
    }
  }
}

// A free angle that puts the machine outside its travel box is searched back inside.
TEST_F(PlanningTest, LimitSafeAngleSearch) {
  machine_spec s;
  s.style = STYLE_TABLE_TABLE;
  s.code_a = AXIS_PX;
  s.code_b = AXIS_PZ;
  ASSERT_EQ(define(s), 1);
  for (int32_t k = 0; k < 3; ++k) {
    machine().travel_minimum[k] = -1000;
    machine().travel_maximum[k] = 1000;
  }
  machine().travel_minimum[0] = -10;
  machine().travel_maximum[0] = 10;
  // A part point 20 off the C axis lies inside the box only where C turns it onto Y.
  const double p[3] = {20, 0, 0};
  double alpha = 0, beta = 0;
  ASSERT_EQ(find_limit_safe_angle(&alpha, &beta, p, false), 1);
  EXPECT_EQ(travel_excess(p, alpha, beta), 0);
  EXPECT_NE(beta, 0);
  // Inside already: kept.
  const double q[3] = {5, 0, 0};
  beta = 7;
  ASSERT_EQ(find_limit_safe_angle(&alpha, &beta, q, false), 1);
  EXPECT_EQ(beta, 7);
}

// A machine without rotary axes: planning a segment leaves its blocks as the planner itself leaves
// them, at the angles 0 where it has nothing to plan and away from them.
TEST_F(PlanningTest, MachineWithoutRotaryAxesPlansAsThePlanner) {
  ASSERT_EQ(define(machine_spec{}), 1);
  rotary_solution solution;
  const double up[3] = {0, 0, 1};
  ASSERT_EQ(solve_rotary_angles(up, nullptr, solution), 1);
  block_rotary_record fixed = rec(solution.alpha_1, solution.beta_1, solution.alpha_2, solution.beta_2, solution.states);
  for (double alpha : {0.0, 30.0, -170.0}) {
    SCOPED_TRACE(alpha);
    std::vector<block_rotary_record> segment = {fixed, fixed, fixed}, planned = segment;
    segment[1].rapid = planned[1].rapid = 1;
    std::vector<plan_entry> plan_1(3), plan_2(3);
    ASSERT_EQ(plan_sub_segment(segment_linear, 3, planned.data(), alpha, 0, plan_1.data(), plan_2.data()), 3);
    ASSERT_EQ(plan_5x_segment(post_blocks(context), segment.data(), 3, alpha, 0, segment_linear, true), 1);
    for (size_t i = 0; i < segment.size(); ++i) {
      const block_rotary_record &a = segment[i], &b = planned[i];
      EXPECT_EQ(std::string(a.states, 4), std::string(b.states, 4)) << i;
      EXPECT_EQ(a.solution, b.solution) << i;
      EXPECT_EQ(a.action, b.action) << i;
      EXPECT_EQ(a.plan_used, b.plan_used) << i;
      for (double (*angle)(const block_rotary_record&) : {chosen_alpha, chosen_beta, other_alpha, other_beta})
        EXPECT_EQ(angle(a), angle(b)) << i;
    }
  }
}

}  // namespace
