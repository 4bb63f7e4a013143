#include "post/engine/fiveaxis/rotary_solutions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

using machinetest::machine_spec;
using machinetest::MachineTest;
using machinetest::vec3;

const double r = std::sqrt(0.5);
const double s3 = 1 / std::sqrt(3.0);

// The angular distance of two angles, whole turns ignored.
double angle_distance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

class RotarySolutions : public MachineTest {
 protected:
  int32_t solve(vec3 d, rotary_solution& out, const double* position = nullptr) {
    double v[3] = {d.x, d.y, d.z};
    return solve_rotary_angles(v, position, out);
  }
  static std::string states(const rotary_solution& s) { return std::string(s.states, 4); }
};

TEST_F(RotarySolutions, KnownMachines) {
  struct row {
    const char* name;
    int32_t style, a, b;
    vec3 tool, d;
    double alpha_1, beta_1, alpha_2, beta_2;
    const char* states;
  };
  const double s20 = std::sin(20 * 3.141592653589793 / 180), c20 = std::cos(20 * 3.141592653589793 / 180);
  const row rows[] = {
      {"table-head X, tilted up", STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, {0, 0, 1}, {0, r, r}, 45, 0, 0, 0, "VVXX"},
      {"table-head X, tilted down", STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, {0, 0, 1}, {0, -r, -r}, -135, 0, 0, 0, "VVXX"},
      {"table-head Y, sideways", STYLE_TABLE_HEAD, AXIS_PY, AXIS_NONE, {0, 0, 1}, {1, 0, 0}, -90, 0, 0, 0, "VVXX"},
      {"table-head Y, half way", STYLE_TABLE_HEAD, AXIS_PY, AXIS_NONE, {0, 0, 1}, {r, 0, r}, -45, 0, 0, 0, "VVXX"},
      {"table-head Y, tilted tool", STYLE_TABLE_HEAD, AXIS_PY, AXIS_NONE, {s20, 0, c20}, {0, 0, 1}, -20, 0, 20, 0,
       "VXVV"},
      {"head-head X", STYLE_HEAD_HEAD, AXIS_PX, AXIS_NONE, {0, 0, 1}, {0, 1, 0}, -90, 0, 0, 0, "VVXX"},
      {"table-table XY along X", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PY, {0, 0, 1}, {1, 0, 0}, 180, 90, 0, -90, "VVVV"},
      {"table-table XY diagonal", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PY, {0, 0, 1}, {r, r, 0}, 135, 90, 45, -90, "VVVV"},
      {"table-table XY octant", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PY, {0, 0, 1}, {s3, s3, s3}, 144.7356, 135, 35.2644,
       -45, "VVVV"},
      {"table-table XY vertical", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PY, {0, 0, 1}, {0, 0, 1}, 180, 180, 0, 0, "VVVV"},
      {"table-table XZ along X", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {0, 0, 1}, {1, 0, 0}, 90, 90, -90, -90, "VVVV"},
      {"table-table XZ along Y", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {0, 0, 1}, {0, 1, 0}, 90, 0, -90, 180, "VVVV"},
      {"table-table XZ along B", STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {0, 0, 1}, {0, 0, 1}, 0, 0, 0, 0, "V*V*"},
      {"table-table 45 degrees", STYLE_TABLE_TABLE, 13, AXIS_PZ, {0, 0, 1}, {1, 0, 0}, 180, 180, 180, 180, "VVVV"},
      {"table-table two diagonals", STYLE_TABLE_TABLE, 7, 9, {0, 0, 1}, {0, -r, r}, -150, -144.7356, -30, 35.2644,
       "VVVV"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    machine_spec s;
    s.style = c.style;
    s.code_a = c.a;
    s.code_b = c.b;
    s.tool = c.tool;
    ASSERT_EQ(define(s), 1);
    rotary_solution out;
    ASSERT_EQ(solve(c.d, out), 1);
    EXPECT_EQ(states(out), c.states);
    EXPECT_LT(angle_distance(out.alpha_1, c.alpha_1), 1e-3) << out.alpha_1;
    if (out.states[1] == 'V') {
      EXPECT_LT(angle_distance(out.beta_1, c.beta_1), 1e-3) << out.beta_1;
    }
    if (out.states[2] != 'X') {
      EXPECT_LT(angle_distance(out.alpha_2, c.alpha_2), 1e-3) << out.alpha_2;
    }
    if (out.states[3] == 'V') {
      EXPECT_LT(angle_distance(out.beta_2, c.beta_2), 1e-3) << out.beta_2;
    }
  }
}

TEST_F(RotarySolutions, LimitsAndTravel) {
  machine_spec s;
  s.style = STYLE_TABLE_TABLE;
  s.code_a = AXIS_PX;
  s.code_b = AXIS_PZ;
  s.a_min = 0;
  s.a_max = 360;
  ASSERT_EQ(define(s), 1);
  rotary_solution out;
  ASSERT_EQ(solve({1, 0, 0}, out), 1);
  EXPECT_EQ(out.alpha_2, 270);  // -90 moved into 0 ... 360
  EXPECT_EQ(states(out), "VVVV");

  s.code_b = AXIS_PY;
  s.a_min = -90;
  s.a_max = 90;
  ASSERT_EQ(define(s), 1);
  ASSERT_EQ(solve({r, r, 0}, out), 1);
  EXPECT_EQ(states(out), "XVVV");  // alpha 1 would be 135
  EXPECT_NEAR(out.alpha_2, 45, 1e-9);

  // Alpha 90 or -90 (270) is needed, and A is limited to 0 ... 45.
  s.code_b = AXIS_PZ;
  s.a_min = 0;
  s.a_max = 45;
  ASSERT_EQ(define(s), 1);
  EXPECT_EQ(solve({1, 0, 0}, out), 0);

  // A fork head needs B at 90 to point along X; a B limited to 30 cannot.
  s.style = STYLE_HEAD_HEAD;
  s.code_a = AXIS_PZ;
  s.code_b = AXIS_PX;
  s.a_min = -180;
  s.a_max = 180;
  ASSERT_EQ(define(s), 1);
  EXPECT_EQ(solve({1, 0, 0}, out), 1);
  s.b_min = -30;
  s.b_max = 30;
  ASSERT_EQ(define(s), 1);
  EXPECT_EQ(solve({1, 0, 0}, out), 0);
  // A alone about X never points along X.
  s.code_a = AXIS_PX;
  s.code_b = AXIS_NONE;
  ASSERT_EQ(define(s), 1);
  EXPECT_EQ(solve({1, 0, 0}, out), 0);
  EXPECT_EQ(solve({0, 0.6, 0.8}, out), 1);
  s.b_min = -180;
  s.b_max = 180;

  // A travel box that the machine leaves at solution 2 only: part point (0, 0, 50) goes to
  // y = -50 at A = 90 and to y = +50 at A = -90.
  s.style = STYLE_TABLE_TABLE;
  s.code_a = AXIS_PX;
  s.code_b = AXIS_PZ;
  ASSERT_EQ(define(s), 1);
  machine_definition& m = machine();
  for (int32_t i = 0; i < 3; ++i) {
    m.travel_minimum[i] = -100;
    m.travel_maximum[i] = 100;
  }
  m.travel_maximum[1] = 10;
  const double position[3] = {0, 0, 50};
  ASSERT_EQ(solve({1, 0, 0}, out, position), 1);
  EXPECT_EQ(states(out), "VVXX");
  m.travel_minimum[1] = 0;
  EXPECT_EQ(solve({1, 0, 0}, out, position), 0);
  // Free angles are not checked.
  ASSERT_EQ(solve({0, 0, 1}, out, position), 1);
  EXPECT_EQ(states(out), "V*V*");
}

TEST_F(RotarySolutions, WrapAndFit) {
  const double wraps[][2] = {{-180, 180}, {180, 180}, {-181, 179}, {181, -179}, {0, 0}, {-179.5, -179.5}};
  for (const auto& w : wraps) EXPECT_EQ(wrap_angle(w[0]), w[1]) << w[0];

  machine_spec s;
  s.code_a = AXIS_PX;
  s.a_min = -30;
  s.a_max = 400;
  ASSERT_EQ(define(s), 1);
  struct row {
    double angle;
    char state;
    double fitted;
  };
  const row rows[] = {{-40, 'V', 320}, {-30, 'V', -30}, {400, 'V', 400}, {410, 'V', 50}, {-400, 'X', -400}, {800, 'X', 800}};
  for (const row& c : rows) {
    double a = c.angle;
    EXPECT_EQ(fit_angle_into_limits(a, true), c.state) << c.angle;
    EXPECT_EQ(a, c.fitted) << c.angle;
  }
}

// Every solution the solver gives, put back through the machine's chain, points the tool along
// the requested direction, and every valid angle lies within its axis limits. Directions that the
// chain reaches from angles within the limits are always solved.
TEST_F(RotarySolutions, SolutionsReproduceTheDirectionWithinTheLimits) {
  struct machine_row {
    const char* name;
    machine_spec spec;
  };
  auto make = [](int32_t style, int32_t a, int32_t b, vec3 tool, double a_min, double a_max, double b_min,
                 double b_max) {
    machine_spec s;
    s.style = style;
    s.code_a = a;
    s.code_b = b;
    s.tool = tool;
    s.a_min = a_min;
    s.a_max = a_max;
    s.b_min = b_min;
    s.b_max = b_max;
    return s;
  };
  const double s20 = std::sin(0.349065850398866), c20 = std::cos(0.349065850398866);
  const machine_row machines[] = {
      {"fork head", make(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {0, 0, 1}, -360, 360, -110, 110)},
      {"nutating head", make(STYLE_HEAD_HEAD, AXIS_PZ, 17, {0, 0, 1}, -180, 180, -180, 180)},
      {"trunnion", make(STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {0, 0, 1}, -120, 30, 0, 360)},
      {"45 degree table", make(STYLE_TABLE_TABLE, 13, AXIS_PZ, {0, 0, 1}, -180, 180, -180, 180)},
      {"table and head", make(STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PY, {0, 0, 1}, -720, 720, -95, 95)},
      {"table and head tilted tool", make(STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PX, {s20, 0, c20}, -180, 180, -60, 60)},
      {"4-axis table", make(STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, {0, 0, 1}, -180, 180, 0, 0)},
      {"4-axis head", make(STYLE_HEAD_HEAD, AXIS_PY, AXIS_NONE, {0, 0, 1}, -100, 100, 0, 0)},
  };
  std::vector<vec3> directions = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int32_t polar = 5; polar < 180; polar += 25)
    for (int32_t azimuth = 0; azimuth < 360; azimuth += 40) {
      double p = polar * 3.141592653589793 / 180, q = azimuth * 3.141592653589793 / 180;
      directions.push_back({std::sin(p) * std::cos(q), std::sin(p) * std::sin(q), std::cos(p)});
    }
  // Near the poles.
  directions.push_back(machinetest::unit({1e-7, 0, 1}));
  directions.push_back(machinetest::unit({0, 1e-9, -1}));

  for (const machine_row& mr : machines) {
    SCOPED_TRACE(mr.name);
    ASSERT_EQ(define(mr.spec), 1);
    const machine_spec& s = mr.spec;
    std::vector<vec3> all = directions;
    // Directions reached from angles on, near and inside the limits.
    std::vector<vec3> reached;
    const double alphas[] = {s.a_min, s.a_min + 1e-9, (s.a_min + s.a_max) / 2, s.a_max - 0.5, s.a_max, 17.5};
    const double betas[] = {s.b_min, s.b_min + 0.01, (s.b_min + s.b_max) / 2, s.b_max - 1e-9, s.b_max, -3.25};
    for (double a : alphas)
      for (double b : betas) {
        if (a < s.a_min || a > s.a_max || (s.code_b != AXIS_NONE && (b < s.b_min || b > s.b_max))) continue;
        reached.push_back(machinetest::evaluate_chain(s, {}, a, b).direction);
      }
    all.insert(all.end(), reached.begin(), reached.end());

    for (size_t i = 0; i < all.size(); ++i) {
      vec3 d = all[i];
      bool must_solve = i >= directions.size();
      rotary_solution out;
      int32_t solved = solve(d, out);
      if (must_solve) {
        EXPECT_EQ(solved, 1) << "reached direction " << d.x << " " << d.y << " " << d.z;
      }
      if (!solved) continue;
      for (int32_t which = 1; which <= 2; ++which) {
        if (!solution_usable(out, which)) continue;
        double alpha = which == 1 ? out.alpha_1 : out.alpha_2, beta = which == 1 ? out.beta_1 : out.beta_2;
        char alpha_state = out.states[(which - 1) * 2], beta_state = out.states[(which - 1) * 2 + 1];
        if (alpha_state == 'V') {
          EXPECT_GE(alpha, machine().axis_a.minimum);
          EXPECT_LE(alpha, machine().axis_a.maximum);
        }
        if (beta_state == 'V' && s.code_b != AXIS_NONE) {
          EXPECT_GE(beta, machine().axis_b.minimum);
          EXPECT_LE(beta, machine().axis_b.maximum);
        }
        // A free angle may take any value.
        for (double free_angle : {0.0, 77.0}) {
          double a = alpha_state == '*' ? free_angle : alpha, b = beta_state == '*' ? free_angle : beta;
          vec3 back = machinetest::evaluate_chain(s, {}, a, b).direction;
          EXPECT_LT(machinetest::distance(back, d), 1e-6)
              << "solution " << which << " (" << alpha << ", " << beta << ") " << out.states[0] << out.states[1]
              << out.states[2] << out.states[3] << " for " << d.x << " " << d.y << " " << d.z;
        }
      }
    }
  }
}

}  // namespace
