#include "post/engine/fiveaxis/machine_definition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/rotary_solutions.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/run/execution.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

using machinetest::machine_spec;
using machinetest::MachineTest;
using machinetest::vec3;

void expect_vector(const double* actual, vec3 expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual[0], expected.x, tolerance);
  EXPECT_NEAR(actual[1], expected.y, tolerance);
  EXPECT_NEAR(actual[2], expected.z, tolerance);
}

class MachineDefinition : public MachineTest {};

TEST_F(MachineDefinition, AxisFramesFromTheCodes) {
  struct row {
    int32_t a, b;
    vec3 a_direction, a_zero, b_direction, b_zero;
  };
  const double h = 0.7071067811865476;
  const row rows[] = {
      // B's zero direction is A's direction projected perpendicular to B.
      {AXIS_PX, AXIS_PY, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
      {AXIS_PZ, AXIS_PX, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {AXIS_MX, AXIS_PZ, {-1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {-1, 0, 0}},
      {13 /* AX5_MXPZ */, AXIS_PZ, {-h, 0, h}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
      // Without B, B lies along A's zero direction.
      {AXIS_PY, AXIS_NONE, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}},
      {AXIS_NONE, AXIS_NONE, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "A " << r.a << " B " << r.b);
    machine_spec s;
    s.style = STYLE_TABLE_TABLE;
    s.code_a = r.a;
    s.code_b = r.b;
    ASSERT_EQ(define(s), 1);
    const machine_definition& m = machine();
    expect_vector(m.axis_a.direction, r.a_direction);
    expect_vector(m.axis_a.zero_direction, r.a_zero);
    expect_vector(m.axis_b.direction, r.b_direction);
    expect_vector(m.axis_b.zero_direction, r.b_zero);
    // The inverse world frame undoes the columns X, Y, U; B's frame is relative to A's.
    double u_in_own[3];
    mat_mul_vec(u_in_own, m.axis_b.direction, m.axis_b.inverse_world_frame);
    expect_vector(u_in_own, {0, 0, 1});
    double in_parent[3];
    mat_mul_vec(in_parent, m.axis_b.direction, m.axis_a.inverse_world_frame);
    expect_vector(m.axis_b.direction_in_parent, machinetest::from(in_parent));
    EXPECT_NEAR(m.b_tilt_factor, std::sqrt(1 - in_parent[2] * in_parent[2]), 1e-12);
    EXPECT_EQ(engine().machine_axis_active[0], r.a != AXIS_NONE);
    EXPECT_EQ(engine().machine_axis_active[1], r.b != AXIS_NONE);
  }
}

TEST_F(MachineDefinition, ManualAxesReadTheirVectors) {
  set(SV_M5_A_I, 0);
  set(SV_M5_A_J, 0);
  set(SV_M5_A_K, 2);  // normalized
  set(SV_M5_A_00I, 1);
  set(SV_M5_A_00J, 0);
  set(SV_M5_A_00K, 1);  // projected perpendicular to A's direction
  set(SV_M5_B_I, 0);
  set(SV_M5_B_J, 1);
  set(SV_M5_B_K, 1);
  set(SV_M5_B_00I, 0);
  set(SV_M5_B_00J, 0);
  set(SV_M5_B_00K, 1);
  machine_spec s;
  s.style = STYLE_HEAD_HEAD;
  s.code_a = AXIS_MANUAL_A;
  s.code_b = AXIS_MANUAL_B;
  ASSERT_EQ(define(s), 1);
  const double h = 0.7071067811865476;
  expect_vector(machine().axis_a.direction, {0, 0, 1});
  expect_vector(machine().axis_a.zero_direction, {1, 0, 0});
  expect_vector(machine().axis_b.direction, {0, h, h});
  // B's zero direction lies along A's direction projected perpendicular to B.
  expect_vector(machine().axis_b.zero_direction, {0, -h, h});

  // AX5_MANUAL_B has no parent to project against as axis A.
  EXPECT_EQ(define_machine(STYLE_HEAD_HEAD, AXIS_MANUAL_B, AXIS_NONE), 0);
  EXPECT_TRUE(reported(MSG_DEFINE_MACHINE_AXIS_CODE));
  EXPECT_EQ(define_machine(STYLE_HEAD_HEAD, -1, AXIS_NONE), 0);
}

TEST_F(MachineDefinition, LimitsStepsAndFlags) {
  struct row {
    const char* name;
    double minimum, maximum, zero;
    bool reversed, cyclic, resettable;
    double step;
    int32_t result, message;
    double internal_min, internal_max, internal_step;
  };
  const row rows[] = {
      {"plain", -30, 120, 0, false, false, false, 5, 1, 0, -30, 120, 5},
      {"reversed swaps the limits", -30, 120, 0, true, false, false, 0, 1, 0, -120, 30, 0},
      {"zero offset", -30, 120, 10, false, false, false, 0, 1, 0, -20, 130, 0},
      {"reversed with zero", -30, 120, 10, true, false, false, 0, 1, 0, -130, 20, 0},
      {"negative step is none", -30, 120, 0, false, false, false, -5, 1, 0, -30, 120, 0},
      {"cyclic two turns", 0, 720, 0, false, true, false, 0, 1, 0, 0, 720, 0},
      {"cyclic almost one turn", 0, 359.9999999, 0, false, true, false, 0, 1, 0, 0, 359.9999999, 0},
      {"cyclic one and a half turns", 0, 540, 0, false, true, false, 0, 0, MSG_CYCLIC_NOT_WHOLE_TURNS, 0, 0, 0},
      {"cyclic and resettable", 0, 360, 0, false, true, true, 0, 0, MSG_CYCLIC_AND_RESETTABLE, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    kvotest::runtime_errors().clear();
    set(SV_M5_A_ZERO, r.zero);
    set(SV_M5_A_REVERSED, r.reversed);
    set(SV_M5_A_CYCLIC, r.cyclic);
    set(SV_M5_A_RESETABLE, r.resettable);
    set(SV_M5_A_STEP, r.step);
    machine_spec s;
    s.code_a = AXIS_PX;
    s.a_min = r.minimum;
    s.a_max = r.maximum;
    EXPECT_EQ(define(s), r.result);
    if (r.message) {
      EXPECT_TRUE(reported(r.message));
      continue;
    }
    EXPECT_TRUE(kvotest::runtime_errors().empty());
    EXPECT_DOUBLE_EQ(machine().axis_a.minimum, r.internal_min);
    EXPECT_DOUBLE_EQ(machine().axis_a.maximum, r.internal_max);
    EXPECT_EQ(machine().axis_a.step, r.internal_step);
  }
}

// The locks are read at the definition (a missing axis counts as locked) and change no solution.
TEST_F(MachineDefinition, LocksAreKeptAndChangeNoSolution) {
  struct row {
    const char* name;
    int32_t code_b;
    double lock_a, lock_b;
    bool locked_a, locked_b;
  };
  const row rows[] = {
      {"none locked", AXIS_PY, 0, 0, false, false},
      {"A locked", AXIS_PY, 1, 0, true, false},
      {"both locked", AXIS_PY, 1, 1, true, true},
      {"no B axis", AXIS_NONE, 0, 0, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    machine_spec s;
    s.style = STYLE_HEAD_HEAD;
    s.code_a = AXIS_PZ;
    s.code_b = r.code_b;
    s.a_min = -360;
    s.a_max = 360;
    s.b_min = -110;
    s.b_max = 110;
    set(SV_M5_A_LOCK, 0);
    set(SV_M5_B_LOCK, 0);
    ASSERT_EQ(define(s), 1);
    double v[3] = {0.3, -0.4, 0.866};
    rotary_solution free_solution;
    int32_t solved = solve_rotary_angles(v, nullptr, free_solution);
    EXPECT_EQ(solved, r.code_b == AXIS_NONE ? 0 : 1);
    set(SV_M5_A_LOCK, r.lock_a);
    set(SV_M5_B_LOCK, r.lock_b);
    ASSERT_EQ(define(s), 1);
    EXPECT_EQ(machine().axis_a.locked, r.locked_a);
    EXPECT_EQ(machine().axis_b.locked, r.locked_b);
    rotary_solution solution;
    ASSERT_EQ(solve_rotary_angles(v, nullptr, solution), solved);
    if (!solved) continue;
    EXPECT_EQ(std::string(solution.states, 4), std::string(free_solution.states, 4));
    EXPECT_EQ(solution.alpha_1, free_solution.alpha_1);
    EXPECT_EQ(solution.beta_1, free_solution.beta_1);
    EXPECT_EQ(solution.alpha_2, free_solution.alpha_2);
    EXPECT_EQ(solution.beta_2, free_solution.beta_2);
  }
}

TEST_F(MachineDefinition, AnAxislessMachineSolvesEveryDirectionToZero) {
  machine_spec s;
  s.style = STYLE_TABLE_HEAD;
  ASSERT_EQ(define(s), 1);
  set(SV_A_CURPOS, 5);
  set(SV_B_CURPOS, 5);
  derive_machine_values();
  EXPECT_FALSE(is_set(SV_A_CURPOS, 0));
  EXPECT_FALSE(is_set(SV_B_CURPOS, 0));
  for (vec3 d : {vec3{0, 0, 1}, vec3{1, 0, 0}, vec3{0, -0.6, 0.8}}) {
    rotary_solution solution;
    double v[3] = {d.x, d.y, d.z};
    ASSERT_EQ(solve_rotary_angles(v, nullptr, solution), 1);
    EXPECT_EQ(std::string(solution.states, 4), "VVXX");
    EXPECT_EQ(solution.alpha_1, 0);
    EXPECT_EQ(solution.beta_1, 0);
  }
}

TEST_F(MachineDefinition, MachineZeroTravelBoxAndCentres) {
  set(SV_REVERSE_Y_AXIS, 1);
  set(SV_X_MACH_MIN, -100);
  set(SV_Y_MACH_MIN, -200);
  set(SV_Z_MACH_MIN, -300);
  set(SV_X_MACH_MAX, 100);
  set(SV_Y_MACH_MAX, 200);
  set(SV_Z_MACH_MAX, 300);
  machine_spec s;
  s.style = STYLE_TABLE_TABLE;
  s.code_a = AXIS_PX;
  s.code_b = AXIS_PZ;
  s.machine_zero = {10, 20, 30};
  s.use_machine_zero = true;
  s.centre_a = {0, 0, 50};
  s.centre_b = {15, 25, 35};
  ASSERT_EQ(define(s), 1);
  const machine_definition& m = machine();
  // Y is read reversed everywhere.
  expect_vector(m.machine_zero, {10, -20, 30});
  expect_vector(m.machine_zero_at_definition, {10, -20, 30});
  expect_vector(m.travel_minimum, {-90, 180, -270});
  expect_vector(m.travel_maximum, {110, -220, 330});
  expect_vector(m.axis_a.centre, {0, 0, 50});
  expect_vector(m.axis_b.centre, {5, -5, 5});
  expect_vector(m.table_zero_offset, {5, -5, 55});
  expect_vector(m.head_zero_offset, {0, 0, 0});

  // A new machine zero is taken only while M5_USE_MACH is set; the one at definition stays.
  set(SV_X_MACH, 0);
  refresh_machine_zero(false);
  expect_vector(m.machine_zero, {0, -20, 30});
  expect_vector(m.machine_zero_at_definition, {10, -20, 30});
  expect_vector(m.axis_b.centre, {15, -5, 5});
  expect_vector(m.table_zero_offset, {15, -5, 55});
  set(SV_M5_USE_MACH, 0);
  set(SV_X_MACH, 50);
  refresh_machine_zero(true);
  expect_vector(m.machine_zero, {0, -20, 30});

  // A run start opens the box to the COORDINATES digits and forgets the axes.
  reset_machine();
  expect_vector(m.travel_minimum, {-88888, -88888, -88888});
  expect_vector(m.travel_maximum, {88888, 88888, 88888});
  EXPECT_EQ(m.style, STYLE_TABLE_HEAD);
  EXPECT_EQ(m.axis_a.code, AXIS_NONE);
  EXPECT_EQ(m.axis_b.code, AXIS_NONE);
  double identity[9];
  mat_identity(identity);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(m.tool_orientation[i], identity[i]);
  EXPECT_EQ(machine_ops().define_machine, &define_machine);
}

TEST_F(MachineDefinition, ToolLengthKeepsTheMachinePoint) {
  // A head machine tilted by B: the current position moves by the difference of the turned tool
  // vectors, and the set flags stay as they were.
  machine_spec s;
  s.style = STYLE_HEAD_HEAD;
  s.code_a = AXIS_PZ;
  s.code_b = AXIS_PY;
  s.centre_b = {0, 0, 250};
  s.tool_length = 100;
  ASSERT_EQ(define(s), 1);
  set(SV_B_CURPOS, 30);
  set(SV_A_CURPOS, 0);
  set_tool_length(100);
  set(SV_X_CURPOS, 10);
  set(SV_Y_CURPOS, 20);
  set(SV_Z_CURPOS, 30);
  set_set_flag(SV_Y_CURPOS, 0, false);
  set_set_flag(SV_Z_CURPOS, 0, false);

  set_tool_length(150);
  // L turned by B = 30 about +Y: (sin 30, 0, cos 30) times the length.
  double s30 = 0.5, c30 = std::sqrt(3.0) / 2;
  EXPECT_NEAR(get_number(SV_X_CURPOS, 0), 10 - 50 * s30, 1e-9);
  EXPECT_NEAR(get_number(SV_Y_CURPOS, 0), 20, 1e-9);
  EXPECT_NEAR(get_number(SV_Z_CURPOS, 0), 30 - 50 * c30, 1e-9);
  EXPECT_TRUE(is_set(SV_X_CURPOS, 0));
  EXPECT_FALSE(is_set(SV_Y_CURPOS, 0));
  EXPECT_FALSE(is_set(SV_Z_CURPOS, 0));
  expect_vector(machine().tool_length_vector, {0, 0, 150});
  expect_vector(machine().machine_tool_vector, {150 * s30, 0, 150 * c30}, 1e-9);
  // The head pivot is measured from the tool tip.
  expect_vector(machine().axis_b.centre, {0, 0, 100});
}

// The sample machine definitions compile, and their STARTUP defines the machine they describe.
class MachineSamples : public MachineTest {};

TEST_F(MachineSamples, StartupDefinesTheMachine) {
  struct row {
    const char* post;
    int32_t style, a, b;
    double a_step, b_step;
    bool use_machine_zero;
    bool rtcp_table;
  };
  const row rows[] = {
      {"MILL4X_INDEX", STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, 5, 0, false, false},
      {"MILL5X_HEADHEAD", STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, 0, 0, false, false},
      {"MILL5X_TABLETABLE", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, 0, 0, true, true},
      {"MILL5X_TABLEHEAD", STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PY, 0, 0, false, false},
  };
  std::filesystem::path posts = root / "posts";
  std::filesystem::create_directories(posts);
  set_post_dir((posts.string() + "/").c_str());
  for (const row& r : rows) {
    SCOPED_TRACE(r.post);
    std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / (std::string(r.post) + ".ex2"),
                               posts / (std::string(r.post) + ".ex2"));
    kvotest::errors().clear();
    ASSERT_EQ(load_post(r.post, true), 1) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
    reset_machine();
    ASSERT_EQ(execute_block(engine().current_post, BLOCK_STARTUP, 0), 1);
    EXPECT_TRUE(kvotest::runtime_errors().empty()) << kvotest::runtime_errors()[0];
    const machine_definition& m = machine();
    EXPECT_EQ(m.style, r.style);
    EXPECT_EQ(m.axis_a.code, r.a);
    EXPECT_EQ(m.axis_b.code, r.b);
    EXPECT_EQ(m.axis_a.step, r.a_step);
    EXPECT_EQ(m.axis_b.step, r.b_step);
    EXPECT_EQ(get_number(SV_M5_USE_MACH, 0) != 0, r.use_machine_zero);
    EXPECT_EQ(get_number(SV_M5_RTCP_TAB, 0) != 0, r.rtcp_table);
    EXPECT_GT(m.axis_a.maximum, m.axis_a.minimum);
  }
}

}  // namespace
