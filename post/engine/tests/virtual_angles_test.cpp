#include "post/engine/fiveaxis/virtual_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/variables.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

class VirtualAnglesTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    reset_virtual_frame();
  }
  static void rotation(double z1, double y, double x, double m[9]) {
    double rz[9], ry[9], rx[9], t[9];
    mat_rot_z(z1, rz);
    mat_rot_y(y, ry);
    mat_rot_x(x, rx);
    mat_mul(t, rz, ry);
    mat_mul(m, t, rx);
  }
  static double angle(int32_t k) { return get_number(SV_VIRTUAL_ANGLE_1 + k, 0); }
  static bool has_text(const std::string& text) {
    for (const std::string& error : kvotest::runtime_errors())
      if (error.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(VirtualAnglesTest, EulerAndSpatialAnglesOfOneRotation) {
  double m[9];
  rotation(30, 20, 10, m);
  struct Case {
    int32_t convention;
    double v1, v2, v3;
  };
  const Case cases[] = {{1, 30, 20, 10}, {9, 10, 20, 30}};
  for (const Case& c : cases) {
    double v[3];
    bool lock = true;
    ASSERT_EQ(extract_angles(m, c.convention, v, &lock), 1);
    EXPECT_NEAR(v[0], c.v1, 1e-9);
    EXPECT_NEAR(v[1], c.v2, 1e-9);
    EXPECT_NEAR(v[2], c.v3, 1e-9);
    EXPECT_FALSE(lock);
  }
}

// Every convention rebuilds a general rotation from its own angles.
TEST_F(VirtualAnglesTest, EveryConventionRebuildsTheRotation) {
  double m[9];
  rotation(-35, 25, 70, m);
  for (int32_t t = 1; t <= 12; ++t) {
    SCOPED_TRACE(t);
    double v[3], q[9];
    bool lock = false;
    ASSERT_EQ(extract_angles(m, t, v, &lock), 1);
    virtual_rotation(t, v, q);
    for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(q[k], m[k], 1e-9);
  }
}

TEST_F(VirtualAnglesTest, GimbalLocks) {
  double ry[9], identity[9], v[3];
  bool lock = false;
  mat_rot_y(90, ry);
  ASSERT_EQ(extract_angles(ry, 1, v, &lock), 1);
  EXPECT_TRUE(lock);
  EXPECT_DOUBLE_EQ(v[0], 0);
  EXPECT_DOUBLE_EQ(v[1], 90);
  EXPECT_NEAR(v[2], 0, 1e-12);
  mat_identity(identity);
  ASSERT_EQ(extract_angles(identity, 5, v, &lock), 1);
  EXPECT_TRUE(lock);
  EXPECT_DOUBLE_EQ(v[0], 0);
  EXPECT_DOUBLE_EQ(v[1], 0);
  EXPECT_DOUBLE_EQ(v[2], 0);
}

// A rotation a few thousandths of a degree short of a lock is no lock: its angles come out exactly.
TEST_F(VirtualAnglesTest, NearLockKeepsExactAngles) {
  struct Case {
    int32_t convention;
    double z1, y, x;  // Rz(z1) Ry(y) Rx(x)
    double v1, v2, v3;
  };
  const Case cases[] = {{1, 30, 89.95, 10, 30, 89.95, 10}, {9, 30, -89.95, 10, 10, -89.95, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.convention);
    double m[9], v[3];
    rotation(c.z1, c.y, c.x, m);
    bool lock = true;
    ASSERT_EQ(extract_angles(m, c.convention, v, &lock), 1);
    EXPECT_FALSE(lock);
    EXPECT_NEAR(v[0], c.v1, 1e-6);
    EXPECT_NEAR(v[1], c.v2, 1e-6);
    EXPECT_NEAR(v[2], c.v3, 1e-6);
  }
}

// CALC_VIRTUAL_ANGLES over the procedure frame; the second of two incremental ones gives zeros.
TEST_F(VirtualAnglesTest, IncrementalAnglesOfTheSameFrameAreZero) {
  double m[9];
  rotation(30, 20, 10, m);
  for (int32_t k = 0; k < 3; ++k) {
    set(SV_I_ORIGIN + k, m[k * 3 + 2]);
    set(SV_IX_ORIG + k, m[k * 3]);
  }
  set(SV_VIRTUAL_AXES, 1);
  set(SV_VIRTUAL_AXES_INCR, 1);
  ASSERT_EQ(calc_virtual_angles(VIRTUAL_FROM_PROC), 1);
  EXPECT_NEAR(angle(0), 30, 1e-9);
  EXPECT_NEAR(angle(1), 20, 1e-9);
  EXPECT_NEAR(angle(2), 10, 1e-9);
  ASSERT_EQ(calc_virtual_angles(VIRTUAL_FROM_PROC), 1);
  for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(angle(k), 0, 1e-9);
  EXPECT_TRUE(kvotest::runtime_errors().empty());
}

TEST_F(VirtualAnglesTest, RefusedInputs) {
  struct Case {
    const char* name;
    int32_t axes;
    int32_t source;
    double x_k;  // K of IX_NONROT_UCS
    const char* error;
  };
  const Case cases[] = {
      {"vectors not perpendicular", 1, VIRTUAL_FROM_VARS, 1, "Z and X vectors not perpendicular"},
      {"unknown source", 1, 4, 0, "msg 1105"},
      {"unknown convention", 13, VIRTUAL_FROM_VARS, 0, "msg 1103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvotest::runtime_errors().clear();
    set(SV_VIRTUAL_AXES, c.axes);
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, c.x_k};
    for (int32_t k = 0; k < 3; ++k) {
      set(SV_I_NONROT_UCS + k, z[k]);
      set(SV_IX_NONROT_UCS + k, x[k]);
    }
    calc_virtual_angles(c.source);
    EXPECT_TRUE(has_text(c.error));
  }
  kvotest::runtime_errors().clear();
  EXPECT_EQ(calc_workplane(4, 0, 0), 0);
  EXPECT_TRUE(has_text("msg 1104"));
}

// Angles that the stored values cannot rebuild (rounded away by their format) fail the check.
TEST_F(VirtualAnglesTest, RoundedAnglesFailTheCheck) {
  set(SV_VIRTUAL_AXES, 1);
  set_always_formatted(SV_VIRTUAL_ANGLE_1, true);
  set_always_formatted(SV_VIRTUAL_ANGLE_2, true);
  set_always_formatted(SV_VIRTUAL_ANGLE_3, true);
  double m[9];
  rotation(30.123456, 20.654321, 10.111111, m);
  EXPECT_EQ(virtual_angles_from(m, false), 0);
  EXPECT_TRUE(has_text("int 26"));
}

TEST_F(VirtualAnglesTest, WorkplaneOfATiltedAxis) {
  machinetest::machine_spec s;
  s.style = STYLE_TABLE_HEAD;
  s.code_a = AXIS_PX;
  ASSERT_EQ(define(s), 1);
  ASSERT_EQ(calc_workplane(WORKPLANE_ALPHA, 90, 0), 1);
  const double z[3] = {0, -1, 0}, x[3] = {1, 0, 0};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(get_number(SV_I_WORKPLANE + k, 0), z[k], 1e-12);
    EXPECT_NEAR(get_number(SV_IX_WORKPLANE + k, 0), x[k], 1e-12);
  }
}

}  // namespace
