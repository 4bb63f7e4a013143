#include "post/engine/fiveaxis/kinematics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

using machinetest::distance;
using machinetest::evaluate_chain;
using machinetest::from;
using machinetest::machine_spec;
using machinetest::MachineTest;
using machinetest::vec3;

class Kinematics : public MachineTest {
 protected:
  // The engine's machine point of part point p at (alpha, beta).
  static vec3 machine_point(vec3 p, double alpha, double beta) {
    double frame[12], h[3], in[3] = {p.x, p.y, p.z}, out[3];
    machine_frame_at(alpha, beta, frame, nullptr, h);
    frame_apply(out, in, frame);
    return from(out) - from(h);
  }
  static void set_position(vec3 p) {
    set(SV_X_CURPOS, p.x);
    set(SV_Y_CURPOS, p.y);
    set(SV_Z_CURPOS, p.z);
  }
  static vec3 position() {
    return {get_number(SV_X_CURPOS, 0), get_number(SV_Y_CURPOS, 0), get_number(SV_Z_CURPOS, 0)};
  }
  static int32_t warnings_of(int32_t n) {
    int32_t count = 0;
    for (const std::string& text : kvotest::messages())
      if (text.find("msg " + std::to_string(n)) != std::string::npos) ++count;
    return count;
  }
};

machine_spec make(int32_t style, int32_t a, int32_t b, vec3 ca, vec3 cb, double length) {
  machine_spec s;
  s.style = style;
  s.code_a = a;
  s.code_b = b;
  s.centre_a = ca;
  s.centre_b = cb;
  s.tool_length = length;
  return s;
}

// The machine frames, head offsets, tool vectors and tool directions agree with the chain of the
// definition for every style over a table of angles.
TEST_F(Kinematics, ForwardTransformsFollowTheChain) {
  struct row {
    const char* name;
    machine_spec spec;
  };
  machine_spec zeroed = make(STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {0, 20, -80}, {-250, -180, -420}, 120);
  zeroed.use_machine_zero = true;
  zeroed.machine_zero = {-240, -170, -400};
  machine_spec tilted = make(STYLE_TABLE_HEAD, AXIS_PY, AXIS_PX, {0, 0, 50}, {5, 0, 210}, 90);
  tilted.tool = machinetest::unit({0.2, 0, 1});
  machine_spec table_head_zero = make(STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PY, {30, 40, 0}, {0, 0, 150}, 100);
  table_head_zero.use_machine_zero = true;
  table_head_zero.machine_zero = {10, 20, 30};
  const row rows[] = {
      {"trunnion", make(STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {0, 0, -100}, {10, 20, 0}, 75)},
      {"trunnion on a machine zero", zeroed},
      {"45 degree table", make(STYLE_TABLE_TABLE, 13, AXIS_PZ, {0, 15, 30}, {5, 0, 0}, 60)},
      {"fork head", make(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {0, 10, 0}, {0, 0, 250}, 100)},
      {"nutating head", make(STYLE_HEAD_HEAD, AXIS_PZ, 17, {5, 5, 40}, {0, 30, 200}, 80)},
      {"table and head", make(STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PY, {30, 40, 0}, {0, 0, 150}, 100)},
      {"table and head on a machine zero", table_head_zero},
      {"tilted tool", tilted},
      {"4-axis table", make(STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, {0, 25, -60}, {0, 0, 0}, 110)},
  };
  const double angles[][2] = {{0, 0}, {90, 0}, {0, 90}, {-35, 62.5}, {123.4, -17}, {-180, 180}, {270, -45}};
  const vec3 points[] = {{0, 0, 0}, {12, -7, 33}, {-100, 50, 5}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(define(r.spec), 1);
    for (const auto& ab : angles) {
      double alpha = ab[0], beta = ab[1];
      SCOPED_TRACE(testing::Message() << "alpha " << alpha << " beta " << beta);
      for (vec3 p : points) {
        machinetest::chain_result c = evaluate_chain(r.spec, p, alpha, beta);
        EXPECT_LT(distance(machine_point(p, alpha, beta), c.part_point - c.tip_offset), 1e-9);
      }
      machinetest::chain_result c = evaluate_chain(r.spec, {}, alpha, beta);
      tool_vector_at(alpha, beta);
      EXPECT_LT(distance(from(machine().machine_tool_vector), c.tool_vector), 1e-9);
      double frame[12], inverse[12], d[3];
      machine_frame_at(alpha, beta, frame, nullptr, nullptr);
      frame_inverse(inverse, frame);
      tool_direction_at(alpha, beta, inverse, d);
      EXPECT_LT(distance(from(d), c.direction), 1e-12);
    }
    // All offsets vanish at angles 0.
    double frame[12], p[3], h[3];
    machine_frame_at(0, 0, frame, p, h);
    EXPECT_LT(machinetest::length(from(p)) + machinetest::length(from(h)), 1e-9);
  }
}

TEST_F(Kinematics, TableOffsetAndRtcp) {
  ASSERT_EQ(define(make(STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, {0, 0, 100}, {}, 0)), 1);
  double frame[12], p[3], h[3];
  machine_frame_at(90, 0, frame, p, h);
  EXPECT_LT(distance(from(p), {0, -100, -100}), 1e-12);
  EXPECT_LT(distance(from(frame + 9), {0, -100, -100}), 1e-12);
  // With the table compensated by the control the frame has no translation; the raw offset stays.
  set(SV_M5_RTCP_TAB, 1);
  machine_frame_at(90, 0, frame, p, h);
  EXPECT_LT(distance(from(frame + 9), {0, 0, 0}), 1e-12);
  EXPECT_LT(distance(from(p), {0, -100, -100}), 1e-12);
}

TEST_F(Kinematics, TravelBox) {
  machine_spec s = make(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {}, {0, 0, 200}, 100);
  ASSERT_EQ(define(s), 1);
  // Without a box (the run start opens it to the printable range) nothing exceeds it.
  reset_machine();
  ASSERT_EQ(define(s), 1);
  const double far[3] = {80000, -80000, 80000};
  EXPECT_EQ(travel_excess(far, 0, 45), 0);
  set_position({80000, -80000, 80000});
  EXPECT_EQ(check_travel_limits(), 1);

  machine_definition& m = machine();
  for (int32_t i = 0; i < 3; ++i) {
    m.travel_minimum[i] = -100;
    m.travel_maximum[i] = 100;
  }
  m.travel_maximum[2] = 500;
  // At B = 90 the tip swings out along +X: the head offset takes it back, the turned tool vector
  // forward. The excess sums what lies outside on every axis.
  const double p[3] = {150, 0, -250};
  machinetest::chain_result c = evaluate_chain(s, from(p), 0, 90);
  vec3 point = c.part_point - c.tip_offset + c.tool_vector;
  double expected = std::max(0.0, point.x - 100) + std::max(0.0, -100 - point.x) + std::max(0.0, point.z - 500) +
                    std::max(0.0, -100 - point.z);
  EXPECT_GT(expected, 0);
  EXPECT_NEAR(travel_excess(p, 0, 90), expected, 1e-9);
  // With the head compensated by the control (M5_RTCP_HEAD 1) the head offset is not taken off.
  set(SV_M5_RTCP_HEAD, 1);
  vec3 compensated = c.part_point + c.tool_vector;
  EXPECT_NEAR(travel_excess(p, 0, 90), std::max(0.0, compensated.x - 100) + std::max(0.0, -100 - compensated.z),
              1e-9);
  set(SV_M5_RTCP_HEAD, 0);

  // The current position: inside, then below the minimum of Y.
  set(SV_A_CURPOS, 0);
  set(SV_B_CURPOS, 0);
  set_position({0, 0, 0});
  EXPECT_EQ(check_travel_limits(), 1);
  set_position({0, -101, 0});
  EXPECT_EQ(check_travel_limits(), 0);
  EXPECT_TRUE(reported(MSG_OUTSIDE_TRAVEL));
}

TEST_F(Kinematics, RoundToStep) {
  struct row {
    double step, minimum, maximum;
    bool cyclic;
    double angle, rounded;
  };
  const row rows[] = {
      {5, -180, 180, false, 12.4, 10},  {5, -180, 180, false, 12.5, 15},   {5, -180, 180, false, -12.5, -15},
      {5, -180, 180, false, 182.5, 180}, {5, -180, 180, false, -182.5, -180}, {0, -180, 180, false, 12.34, 12.34},
      {90, 0, 360, true, 350, 360},     {90, 0, 360, true, 44, 0},         {7, 0, 360, true, 359, 357},
  };
  for (const row& r : rows) {
    set(SV_M5_A_STEP, r.step);
    set(SV_M5_A_CYCLIC, r.cyclic);
    machine_spec s;
    s.code_a = AXIS_PX;
    s.a_min = r.minimum;
    s.a_max = r.maximum;
    ASSERT_EQ(define(s), 1);
    EXPECT_DOUBLE_EQ(round_to_step(r.angle, true), r.rounded) << r.angle << " step " << r.step;
  }
}

// Stepping the rotary axes moves the position to where the same part point lies at the stepped
// angles, points I, J, K along the stepped tool direction and warns once.
TEST_F(Kinematics, RotarySteps) {
  machine_spec s = make(STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PY, {30, 40, 0}, {0, 0, 150}, 100);
  // Without steps nothing is touched.
  ASSERT_EQ(define(s), 1);
  set(SV_INACCURATE_ORIENT, 7);
  set(SV_B_CURPOS, 12.4);
  apply_rotary_steps(context);
  EXPECT_EQ(get_number(SV_INACCURATE_ORIENT, 0), 7);
  EXPECT_EQ(get_number(SV_B_CURPOS, 0), 12.4);

  set(SV_INACCURATE_ORIENT, 0);
  set(SV_M5_B_STEP, 5);
  ASSERT_EQ(define(s), 1);
  const vec3 part = {12, -7, 33};
  struct row {
    double alpha, beta, stepped_beta;
    int32_t warnings;  // so far
    bool inaccurate;
  };
  const row rows[] = {
      {20, 12.4, 10, 1, true},   // warned
      {20, 17.6, 20, 1, true},   // still inaccurate: no second warning
      {-35, 20, 20, 1, false},   // on a step: cleared
      {-35, -22.6, -25, 2, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "beta " << r.beta);
    set(SV_A_CURPOS, r.alpha);
    set(SV_B_CURPOS, r.beta);
    set_machine_frames_at(r.alpha, r.beta);
    machinetest::chain_result before = evaluate_chain(s, part, r.alpha, r.beta);
    set_position(before.part_point - before.tip_offset);
    apply_rotary_steps(context);
    EXPECT_EQ(get_number(SV_B_CURPOS, 0), r.stepped_beta);
    EXPECT_EQ(get_number(SV_A_CURPOS, 0), r.alpha);
    EXPECT_EQ(warnings_of(MSG_INACCURATE_ORIENTATION), r.warnings);
    EXPECT_EQ(get_number(SV_INACCURATE_ORIENT, 0), r.inaccurate ? 1 : 0);
    if (!r.inaccurate) {
      EXPECT_EQ(get_number(SV_INACCURATE_ERROR, 0), 0);
      continue;
    }
    EXPECT_NEAR(get_number(SV_INACCURATE_ERROR, 0), std::fabs(r.beta - r.stepped_beta), 1e-9);
    machinetest::chain_result after = evaluate_chain(s, part, r.alpha, r.stepped_beta);
    EXPECT_LT(distance(position(), after.part_point - after.tip_offset), 1e-9);
    vec3 direction = {get_number(SV_I_CURPOS, 0), get_number(SV_J_CURPOS, 0), get_number(SV_K_CURPOS, 0)};
    EXPECT_LT(distance(direction, machinetest::turn(s.tool, {0, 1, 0}, r.stepped_beta)), 1e-12);
    // The stepped frame is now the current one.
    double frame[12];
    machine_frame_at(r.alpha, r.stepped_beta, frame, nullptr, nullptr);
    for (int32_t i = 0; i < 12; ++i) EXPECT_NEAR(run_frames().table_frame[i], frame[i], 1e-12);
  }

  // A reversed axis with a zero offset stores the stepped angle back through its conversion.
  set(SV_M5_B_REVERSED, 1);
  set(SV_M5_B_ZERO, 3);
  ASSERT_EQ(define(s), 1);
  set(SV_B_CURPOS, 9.4);  // internal -(9.4 + 3) = -12.4, stepped to -10: stored as 10 - 3
  apply_rotary_steps(context);
  EXPECT_DOUBLE_EQ(get_number(SV_B_CURPOS, 0), 7);
}

TEST_F(Kinematics, AxisRotations) {
  struct row {
    int32_t code;
    vec3 v, expected;
  };
  const row rows[] = {
      {AXIS_PX, {0, 1, 0}, {0, 0, 1}}, {AXIS_MX, {0, 1, 0}, {0, 0, -1}}, {AXIS_PY, {0, 0, 1}, {1, 0, 0}},
      {AXIS_MY, {0, 0, 1}, {-1, 0, 0}}, {AXIS_PZ, {1, 0, 0}, {0, 1, 0}}, {AXIS_MZ, {1, 0, 0}, {0, -1, 0}},
      {AXIS_NONE, {1, 2, 3}, {1, 2, 3}}, {7, {1, 2, 3}, {1, 2, 3}},
  };
  for (const row& r : rows) {
    double m[9], v[3] = {r.v.x, r.v.y, r.v.z}, out[3];
    axis_rotation(r.code, 90, m);
    mat_mul_vec(out, v, m);
    EXPECT_LT(distance(from(out), r.expected), 1e-12) << r.code;
  }
}

TEST_F(Kinematics, ToolOrientation) {
  ASSERT_EQ(define(make(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {}, {}, 0)), 1);
  double k[9];
  mat_identity(k);
  // A direction along the third column of the angle-built rotation takes that rotation.
  double rz[9], ry[9], expected[9];
  mat_rot_z(30, rz);
  mat_rot_y(40, ry);
  mat_mul(expected, rz, ry);
  double d[3];
  mat_column(d, expected, 3);
  set_tool_orientation(d, 30, 40, k, false);
  for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(machine().tool_orientation[i], expected[i], 1e-12);

  // Any other direction gets a frame built around it: X perpendicular, right-handed, d third.
  struct row {
    vec3 d;
    bool keep;
    vec3 x;
  };
  const row rows[] = {
      {{1, 0, 0}, false, {0, 0, -1}},  // (0, 1, 0) x d
      {{0, 1, 0}, false, {0, 0, 1}},   // |d_y| >= 0.7: (1, 0, 0) x d
      {{0, 0.6, 0.8}, true, {0, 0, 0}},  // keeps Y of the previous frame where it can
  };
  for (const row& r : rows) {
    double v[3] = {r.d.x, r.d.y, r.d.z}, previous_y[3];
    mat_column(previous_y, machine().tool_orientation, 2);
    set_tool_orientation(v, 0, 0, k, r.keep);
    double x[3], y[3], z[3];
    mat_column(x, machine().tool_orientation, 1);
    mat_column(y, machine().tool_orientation, 2);
    mat_column(z, machine().tool_orientation, 3);
    EXPECT_LT(distance(from(z), r.d), 1e-12);
    EXPECT_NEAR(machinetest::dot(from(x), r.d), 0, 1e-12);
    EXPECT_NEAR(machinetest::length(from(x)), 1, 1e-12);
    EXPECT_LT(distance(machinetest::cross(from(z), from(x)), from(y)), 1e-12);
    if (r.keep) {
      // X = previous Y x d, so the new Y lies in the plane of the previous Y and d.
      EXPECT_LT(distance(from(x), machinetest::unit(machinetest::cross(from(previous_y), r.d))), 1e-12);
    } else {
      EXPECT_LT(distance(from(x), r.x), 1e-12);
    }
  }
}

}  // namespace
