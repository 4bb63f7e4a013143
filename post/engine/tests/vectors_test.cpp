#include "post/engine/geometry/frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "post/engine/language/formatting.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

void expect_vector(const double* actual, std::initializer_list<double> expected, double tolerance = 1e-12) {
  int32_t i = 0;
  for (double value : expected) {
    EXPECT_NEAR(actual[i], value, tolerance) << "component " << i;
    ++i;
  }
}

TEST(Vectors, AxisDirectionClassifiesWithTheClosenessTest) {
  struct row {
    double v[3];
    int32_t expected;
  };
  const row rows[] = {
      {{0, 0, 1}, 1},         {{0, 0, -1}, 2},    {{0, 0, 0}, 2},      {{1, 0, 0}, 3},
      {{-1, 0, 0}, 4},        {{0, 2, 0}, 5},     {{0, -1, 0}, 6},     {{1, 1, 0}, 7},
      {{1e-7, -1e-7, 3}, 1},  {{5, 1e-7, 0}, 3},  {{0, 1e-5, 1}, 7},
  };
  for (const row& r : rows) EXPECT_EQ(axis_direction(r.v), r.expected) << r.v[0] << " " << r.v[1] << " " << r.v[2];
}

TEST(Vectors, ClosenessIsRelativeToTheSecondValue) {
  EXPECT_TRUE(approx_equal(0.0000009, 0));
  EXPECT_FALSE(approx_equal(0.000002, 0));
  EXPECT_TRUE(approx_equal(1000000.5, 1000000));   // 1e-6 of 1e6 is 1
  EXPECT_FALSE(approx_equal(1000000, 1000001.5));
  EXPECT_TRUE(is_one(1 + 5e-15));
  EXPECT_FALSE(is_one(1 + 5e-14));
  EXPECT_TRUE(is_minus_one(-1 - 5e-15));
  EXPECT_FALSE(is_minus_one(1));
}

TEST(Vectors, VectorOperations) {
  double v[3] = {0, 0, 0};
  vec_normalize(v);
  expect_vector(v, {0, 0, 0});
  double w[3] = {3, 0, 4};
  EXPECT_EQ(vec_length(w), 5);
  EXPECT_EQ(vec2_length(w), 3);
  vec_normalize(w);
  expect_vector(w, {0.6, 0, 0.8});
  double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3];
  vec_cross(z, x, y);
  expect_vector(z, {0, 0, 1});
  // Outputs may be inputs.
  vec_cross(x, x, y);
  expect_vector(x, {0, 0, 1});
  double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  vec_add(a, a, b);
  expect_vector(a, {5, 7, 9});
  vec_sub(a, a, b);
  expect_vector(a, {1, 2, 3});
  EXPECT_EQ(vec_dot(a, b), 32);
}

TEST(Vectors, RotationsAreRightHanded) {
  struct row {
    void (*rotation)(double, double*);
    double v[3];
    std::initializer_list<double> expected;
  };
  const row rows[] = {
      {mat_rot_z, {1, 0, 0}, {0, 1, 0}},
      {mat_rot_x, {0, 1, 0}, {0, 0, 1}},
      {mat_rot_y, {0, 0, 1}, {1, 0, 0}},
  };
  for (const row& r : rows) {
    double m[9], out[3];
    r.rotation(90, m);
    mat_mul_vec(out, r.v, m);
    expect_vector(out, r.expected);
  }
}

TEST(Vectors, MatricesColumnsAndAdjugate) {
  double rx[9], rz[9], m[9], inverse[9], product[9], identity[9];
  mat_rot_x(30, rx);
  mat_rot_z(-70, rz);
  mat_mul(m, rx, rz);
  mat_adjugate(inverse, m);
  mat_mul(product, m, inverse);
  mat_identity(identity);
  for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(product[i], identity[i], 1e-12);
  // The adjugate of a scaled matrix is not its inverse: det times inverse.
  double scaled[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  mat_adjugate(inverse, scaled);
  expect_vector(inverse, {4, 0, 0, 0, 4, 0, 0, 0, 4});

  double column[3] = {7, 8, 9}, read[3];
  mat_set_column(column, m, 2);
  mat_column(read, m, 2);
  expect_vector(read, {7, 8, 9});
  EXPECT_EQ(m[1], 7);
  EXPECT_EQ(m[7], 9);
  // Multiplying into an input.
  mat_identity(m);
  mat_mul(m, m, rx);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(m[i], rx[i]);
}

TEST(Vectors, FramesComposeAndInvert) {
  double f[12], inverse[12], both[12];
  mat_rot_y(40, f);
  double rz[9];
  mat_rot_z(15, rz);
  mat_mul(f, f, rz);
  f[9] = 10, f[10] = -5, f[11] = 2.5;
  frame_inverse(inverse, f);
  frame_compose(both, f, inverse);
  double identity[12];
  frame_identity(identity);
  for (int32_t i = 0; i < 12; ++i) EXPECT_NEAR(both[i], identity[i], 1e-12) << i;

  // compose(f1, f2) applies f2 first.
  double f1[12], f2[12], composed[12], p[3] = {1, 2, 3}, step[3], once[3];
  frame_identity(f1);
  mat_rot_z(90, f1);
  f1[9] = 1;
  frame_identity(f2);
  f2[11] = 5;
  frame_compose(composed, f1, f2);
  frame_apply(step, p, f2);
  frame_apply(step, step, f1);
  frame_apply(once, p, composed);
  expect_vector(once, {step[0], step[1], step[2]});
  expect_vector(once, {-1, 1, 8});
  // In place.
  frame_compose(f1, f1, f2);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(f1[i], composed[i]);
}

class RoundedDifference : public kvotest::EngineTest {};

TEST_F(RoundedDifference, RoundsEachCoordinateAsPrinted) {
  post_context* context = create_post_context("p");
  ASSERT_NE(context, nullptr);
  build_format(context, FMT_COORDINATES, "420000~-.0 0         ");  // two decimals
  double a[3] = {1.004, 2.006, -0.004}, b[3] = {0.996, 0, 0}, out[3];
  rounded_difference(context, out, a, b);
  expect_vector(out, {0, 2.01, 0}, 1e-12);
  free_post_context(context);
}

// Record points and directions carried through an identity frame come out bit for bit as the
// frame's sums give them, the zeros of both signs and values that are no numbers included.
TEST(Vectors, FieldsThroughAnIdentityFrameAsThroughItsSums) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {1.5, -2.25, 0.0, -0.0, 1e300, -1e-300, inf, -inf, std::nan("")};
  frame_value identity = identity_frame();
  frame_value identity_inverse = frame_inverse_orthonormal(identity);  // an origin of -0
  const double fallback[3] = {7, -0.0, 3};
  auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const frame_value& frame : {identity, identity_inverse}) {
    for (double x : values)
      for (double y : values)
        for (double z : {0.5, -0.0}) {
          record_field fields[10]{};
          const int32_t list[9] = {FIELD_POINT, SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, FIELD_DIRECTION,
                                   SV_I_CURPOS, SV_J_CURPOS, SV_K_CURPOS, FIELD_END};
          const double numbers[9] = {0, x, y, z, 0, y, z, x, 0};
          for (int32_t i = 0; i < 9; ++i) {
            fields[i].variable = list[i];
            fields[i].number = numbers[i];
            fields[i].set = i != 3;  // Z comes from the fallback
          }
          double point[3] = {x, y, fallback[2]}, direction[3] = {y, z, x};
          frame_apply(point, point, frame.m);
          mat_mul_vec(direction, direction, frame.m);
          transform_fields(fields, frame, fallback);
          for (int32_t k = 0; k < 2; ++k) EXPECT_TRUE(same_bits(fields[1 + k].number, point[k])) << x << " " << y << " " << k;
          EXPECT_TRUE(same_bits(fields[3].number, z)) << "an empty field keeps its number";
          for (int32_t k = 0; k < 3; ++k)
            EXPECT_TRUE(same_bits(fields[5 + k].number, direction[k])) << x << " " << y << " " << z << " " << k;
        }
  }
}

}  // namespace
