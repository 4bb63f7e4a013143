#include "post/engine/geometry/frames.h"

#include <algorithm>
#include <cmath>

void vec_zero(double v[3]) { v[0] = v[1] = v[2] = 0; }

void vec_copy(double target[3], const double source[3]) {
  for (int32_t i = 0; i < 3; ++i) target[i] = source[i];
}

void vec_add(double out[3], const double a[3], const double b[3]) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void vec_sub(double out[3], const double a[3], const double b[3]) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

double vec_dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void vec_cross(double out[3], const double a[3], const double b[3]) {
  double x = a[1] * b[2] - a[2] * b[1];
  double y = a[2] * b[0] - a[0] * b[2];
  double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

double vec_length(const double v[3]) { return std::sqrt(vec_dot(v, v)); }

double vec2_length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

void vec_normalize(double v[3]) {
  double length = vec_length(v);
  if (length == 0) return;
  for (int32_t i = 0; i < 3; ++i) v[i] /= length;
}

int32_t axis_direction(const double v[3]) {
  bool x0 = approx_equal(v[0], 0), y0 = approx_equal(v[1], 0), z0 = approx_equal(v[2], 0);
  if (x0 && y0) return v[2] > 0 ? 1 : 2;
  if (y0 && z0) return v[0] > 0 ? 3 : 4;
  if (x0 && z0) return v[1] > 0 ? 5 : 6;
  return 7;
}

bool approx_equal(double a, double b) { return std::fabs(a - b) <= std::max(0.000001, std::fabs(b) * 0.000001); }

bool is_one(double x) { return std::fabs(x - 1) <= 0.00000000000001; }

bool is_minus_one(double x) { return std::fabs(x + 1) <= 0.00000000000001; }

void mat_identity(double m[9]) {
  for (int32_t i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1 : 0;
}

void mat_copy(double target[9], const double source[9]) {
  for (int32_t i = 0; i < 9; ++i) target[i] = source[i];
}

void mat_mul(double out[9], const double a[9], const double b[9]) {
  double r[9];
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col)
      r[row * 3 + col] = a[row * 3] * b[col] + a[row * 3 + 1] * b[3 + col] + a[row * 3 + 2] * b[6 + col];
  mat_copy(out, r);
}

void mat_mul_vec(double out[3], const double v[3], const double m[9]) {
  double r[3];
  for (int32_t row = 0; row < 3; ++row) r[row] = m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2];
  vec_copy(out, r);
}

void mat_adjugate(double out[9], const double m[9]) {
  double r[9] = {
      m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
  };
  mat_copy(out, r);
}

void mat_rot_x(double degrees, double m[9]) {
  double c = std::cos(degrees_to_radians(degrees)), s = std::sin(degrees_to_radians(degrees));
  double r[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  mat_copy(m, r);
}

void mat_rot_y(double degrees, double m[9]) {
  double c = std::cos(degrees_to_radians(degrees)), s = std::sin(degrees_to_radians(degrees));
  double r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  mat_copy(m, r);
}

void mat_rot_z(double degrees, double m[9]) {
  double c = std::cos(degrees_to_radians(degrees)), s = std::sin(degrees_to_radians(degrees));
  double r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  mat_copy(m, r);
}

void mat_column(double out[3], const double m[9], int32_t k) {
  for (int32_t row = 0; row < 3; ++row) out[row] = m[row * 3 + k - 1];
}

void mat_set_column(const double v[3], double m[9], int32_t k) {
  double c[3] = {v[0], v[1], v[2]};
  for (int32_t row = 0; row < 3; ++row) m[row * 3 + k - 1] = c[row];
}

void frame_identity(double f[12]) {
  mat_identity(f);
  vec_zero(f + 9);
}

void frame_copy(double target[12], const double source[12]) {
  for (int32_t i = 0; i < 12; ++i) target[i] = source[i];
}

void frame_apply(double out[3], const double v[3], const double f[12]) {
  double r[3];
  mat_mul_vec(r, v, f);
  vec_add(out, r, f + 9);
}

void frame_compose(double out[12], const double f1[12], const double f2[12]) {
  double r[12];
  mat_mul(r, f1, f2);
  frame_apply(r + 9, f2 + 9, f1);
  frame_copy(out, r);
}

void frame_inverse(double out[12], const double f[12]) {
  double r[12];
  mat_adjugate(r, f);
  mat_mul_vec(r + 9, f + 9, r);
  for (int32_t i = 9; i < 12; ++i) r[i] = -r[i];
  frame_copy(out, r);
}

void frame_inverse_orthonormal(double out[12], const double f[12]) {
  double r[12];
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col) r[row * 3 + col] = f[col * 3 + row];
  const double t[3] = {-f[9], -f[10], -f[11]};
  mat_mul_vec(r + 9, t, r);
  frame_copy(out, r);
}

void frame_unapply(double out[3], const double v[3], const double f[12]) {
  const double d[3] = {v[0] - f[9], v[1] - f[10], v[2] - f[11]};
  for (int32_t col = 0; col < 3; ++col) out[col] = f[col] * d[0] + f[3 + col] * d[1] + f[6 + col] * d[2];
}

void frame_unapply_direction(double out[3], const double v[3], const double f[12]) {
  double r[3];
  for (int32_t col = 0; col < 3; ++col) r[col] = f[col] * v[0] + f[3 + col] * v[1] + f[6 + col] * v[2];
  vec_copy(out, r);
}

bool frame_is_identity(const double f[12]) {
  double identity[12];
  frame_identity(identity);
  for (int32_t k = 0; k < 12; ++k)
    if (std::fabs(f[k] - identity[k]) > 1e-12) return false;
  return true;
}

int32_t same_frame(const double a[12], const double b[12]) {
  for (int32_t i = 9; i < 12; ++i)
    if (!approx_equal(a[i], b[i])) return 0;
  for (int32_t i = 0; i < 9; ++i)
    if (!approx_equal(a[i], b[i])) return 0;
  return 1;
}

void frame_from_axes(double frame[12], const double origin[3], const double z_direction[3],
                     const double x_direction[3]) {
  double z[3], x[3], y[3];
  auto unit = [](const double* in, double* out) {
    double length = vec_length(in);
    for (int32_t k = 0; k < 3; ++k) out[k] = length > 0 ? in[k] / length : in[k];
  };
  unit(z_direction, z);
  unit(x_direction, x);
  vec_cross(y, z, x);
  for (int32_t row = 0; row < 3; ++row) {
    frame[row * 3 + 0] = x[row];
    frame[row * 3 + 1] = y[row];
    frame[row * 3 + 2] = z[row];
    frame[9 + row] = origin[row];
  }
}

void frame_axes(const double f[12], double v[9]) {
  for (int32_t k = 0; k < 3; ++k) {
    v[k] = f[9 + k];
    v[3 + k] = f[k * 3 + 2];
    v[6 + k] = f[k * 3];
  }
}

frame_value identity_frame() {
  frame_value frame;
  frame_identity(frame.m);
  return frame;
}

frame_value frame_inverse_orthonormal(const frame_value& f) {
  frame_value r;
  frame_inverse_orthonormal(r.m, f.m);
  return r;
}

frame_value frame_compose(const frame_value& a, const frame_value& b) {
  frame_value r;
  frame_compose(r.m, a.m, b.m);
  return r;
}

frame_value frame_of_axes(const double v[9]) {
  frame_value f;
  frame_from_axes(f.m, v, v + 3, v + 6);
  return f;
}

double vec_distance(const double a[3], const double b[3]) {
  double d[3];
  vec_sub(d, b, a);
  return vec_length(d);
}
