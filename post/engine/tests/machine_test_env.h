#pragma once
// A machine to test on: an engine test with a current post, the M5_ variables of a plain machine
// (tool along +Z, both axes -180 ... 180) and, apart from the engine's code, a small chain evaluator
// that turns the part and the tool as the machine definition describes: each rotary axis turns
// right-handed about its direction at angles 0, B carried by A; a table axis turns the part about
// the line through minus its centre, a head axis the tool tip likewise.

#include <cmath>
#include <string>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/engine_test_env.h"

namespace machinetest {

struct vec3 {
  double x = 0, y = 0, z = 0;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(double s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 unit(vec3 a) { return (1 / length(a)) * a; }
inline double distance(vec3 a, vec3 b) { return length(a - b); }
inline vec3 from(const double v[3]) { return {v[0], v[1], v[2]}; }

// Rodrigues: v turned right-handed about the unit axis u by the angle in degrees.
inline vec3 turn(vec3 v, vec3 u, double degrees) {
  double t = degrees * 3.141592653589793 / 180, c = std::cos(t), s = std::sin(t);
  return c * v + s * cross(u, v) + ((1 - c) * dot(u, v)) * u;
}
// The same about the line through the point q.
inline vec3 turn_about(vec3 v, vec3 u, vec3 q, double degrees) { return q + turn(v - q, u, degrees); }

// Directions of the standard axis codes 1 to 18.
inline vec3 code_direction(int32_t code) {
  const double h = std::sqrt(0.5);
  const vec3 table[19] = {{0, 0, 1},  {1, 0, 0},   {-1, 0, 0},  {0, 1, 0},   {0, -1, 0}, {0, 0, 1},  {0, 0, -1},
                          {h, h, 0},  {h, -h, 0},  {-h, h, 0},  {-h, -h, 0}, {h, 0, h},  {h, 0, -h}, {-h, 0, h},
                          {-h, 0, -h}, {0, h, h},  {0, h, -h},  {0, -h, h},  {0, -h, -h}};
  return table[code];
}

// What the test machine is made of, as the post's variables give it.
struct machine_spec {
  int32_t style = STYLE_TABLE_HEAD;
  int32_t code_a = AXIS_NONE, code_b = AXIS_NONE;
  vec3 tool = {0, 0, 1};
  vec3 centre_a, centre_b;  // M5_A_VECX..., M5_B_VECX...
  vec3 machine_zero;        // X_MACH... (used with M5_USE_MACH)
  bool use_machine_zero = false;
  double tool_length = 0;
  double a_min = -180, a_max = 180, b_min = -180, b_max = 180;
};

// The part point and tool as the machine's chain moves them at (alpha, beta).
struct chain_result {
  vec3 part_point;   // where the table puts part point P
  vec3 tip_offset;   // where the head puts the tool tip (0 at angles 0)
  vec3 tool_vector;  // the tool length vector turned by the head
  vec3 direction;    // the tool direction in part coordinates
};

inline chain_result evaluate_chain(const machine_spec& s, vec3 p, double alpha, double beta) {
  vec3 ua = code_direction(s.code_a == AXIS_NONE ? 5 : s.code_a);
  vec3 ub = code_direction(s.code_b == AXIS_NONE ? 1 : s.code_b);
  double a = s.code_a == AXIS_NONE ? 0 : alpha, b = s.code_b == AXIS_NONE ? 0 : beta;
  vec3 length_vector = s.tool_length * s.tool;
  // Centres relative to the machine zero; a head pivot is measured from the tool tip.
  vec3 ca = s.centre_a, cb = s.centre_b;
  if (s.use_machine_zero && s.style == STYLE_TABLE_TABLE) cb = cb - s.machine_zero;
  if (s.use_machine_zero && s.style == STYLE_TABLE_HEAD) ca = ca - s.machine_zero;
  if (s.style != STYLE_TABLE_TABLE) cb = cb - length_vector;
  chain_result r;
  vec3 zero;
  switch (s.style) {
    case STYLE_TABLE_TABLE:
      r.part_point = turn_about(turn_about(p, ub, zero - cb, b), ua, zero - (ca + cb), a);
      r.tip_offset = zero;
      r.tool_vector = length_vector;
      r.direction = turn(turn(s.tool, ua, -a), ub, -b);
      break;
    case STYLE_HEAD_HEAD:
      r.part_point = p;
      r.tip_offset = turn_about(turn_about(zero, ub, zero - cb, b), ua, zero - (ca + cb), a);
      r.tool_vector = turn(turn(length_vector, ub, b), ua, a);
      r.direction = turn(turn(s.tool, ub, b), ua, a);
      break;
    default:
      r.part_point = turn_about(p, ua, zero - ca, a);
      r.tip_offset = turn_about(zero, ub, zero - cb, b);
      r.tool_vector = turn(length_vector, ub, b);
      r.direction = turn(turn(s.tool, ub, b), ua, -a);
      break;
  }
  return r;
}

class MachineTest : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    context = create_post_context("machine");
    ASSERT_NE(context, nullptr);
    engine().current_post = context;
  }
  // The context stays current until a test loads a post, which frees it; the base frees the
  // current post.

  static void set(int32_t number, double value) { set_number(number, 0, value); }

  // Puts the machine into the variables and runs DEFINE_MACHINE: its result.
  int32_t define(const machine_spec& s) {
    spec = s;
    set(SV_M5_TOOL_I, s.tool.x);
    set(SV_M5_TOOL_J, s.tool.y);
    set(SV_M5_TOOL_K, s.tool.z);
    set(SV_M5_A_VECX, s.centre_a.x);
    set(SV_M5_A_VECY, s.centre_a.y);
    set(SV_M5_A_VECZ, s.centre_a.z);
    set(SV_M5_B_VECX, s.centre_b.x);
    set(SV_M5_B_VECY, s.centre_b.y);
    set(SV_M5_B_VECZ, s.centre_b.z);
    set(SV_X_MACH, s.machine_zero.x);
    set(SV_Y_MACH, s.machine_zero.y);
    set(SV_Z_MACH, s.machine_zero.z);
    set(SV_M5_USE_MACH, s.use_machine_zero ? 1 : 0);
    set(SV_TOOL_TOTAL_LENGTH, s.tool_length);
    set(SV_M5_A_MIN_ANG, s.a_min);
    set(SV_M5_A_MAX_ANG, s.a_max);
    set(SV_M5_B_MIN_ANG, s.b_min);
    set(SV_M5_B_MAX_ANG, s.b_max);
    return define_machine(s.style, s.code_a, s.code_b);
  }

  // The run-time errors seen so far carry message number n.
  static bool reported(int32_t n) {
    std::string wanted = "msg " + std::to_string(n);
    for (const std::string& text : kvotest::runtime_errors())
      if (text.find(wanted) != std::string::npos) return true;
    return false;
  }

  post_context* context = nullptr;
  machine_spec spec;
};

}  // namespace machinetest
