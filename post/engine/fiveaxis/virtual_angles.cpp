#include "post/engine/fiveaxis/virtual_angles.h"

#include <cmath>

#include "post/engine/fiveaxis/five_axis_session.h"
#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

double* previous_frame() { return current_five_axis_session().five_axis_run.previous_virtual_frame; }

double deg_asin(double x) { return radians_to_degrees(std::asin(x < -1 ? -1 : x > 1 ? 1 : x)); }
double deg_acos(double x) { return radians_to_degrees(std::acos(x < -1 ? -1 : x > 1 ? 1 : x)); }
double deg_atan2(double y, double x) { return radians_to_degrees(std::atan2(y, x)); }
// A gimbal lock only within 1e-14 of +-1: a rotation just short of it keeps its exact angles.
bool near_one(double x) { return is_one(x); }
bool near_minus_one(double x) { return is_minus_one(x); }

// The Euler rows; m0 ... m8 the matrix by rows.
bool euler_angles(const double* m, int32_t t, double v[3]) {
  bool lock = false;
  switch (t) {
    case 1:
      if (near_one(m[6]) || near_minus_one(m[6])) {
        lock = true;
        bool up = near_one(m[6]);
        v[0] = 0;
        v[1] = up ? -90 : 90;
        v[2] = up ? deg_atan2(-m[1], m[4]) : deg_atan2(m[1], m[4]);
      } else {
        v[1] = deg_asin(-m[6]);
        v[0] = deg_atan2(m[3], m[0]);
        v[2] = deg_atan2(m[7], m[8]);
      }
      break;
    case 2:
      if (near_one(m[7]) || near_minus_one(m[7])) {
        lock = true;
        v[0] = 0;
        v[1] = near_one(m[7]) ? 90 : -90;
        v[2] = deg_atan2(m[2], m[0]);
      } else {
        v[1] = deg_asin(m[7]);
        v[2] = deg_atan2(-m[6], m[8]);
        v[0] = deg_atan2(-m[1], m[4]);
      }
      break;
    case 3:
      if (near_one(m[2]) || near_minus_one(m[2])) {
        lock = true;
        v[2] = 0;
        v[1] = near_one(m[2]) ? 90 : -90;
        v[0] = deg_atan2(m[7], m[4]);
      } else {
        v[1] = deg_asin(m[2]);
        v[2] = deg_atan2(-m[1], m[0]);
        v[0] = deg_atan2(-m[5], m[8]);
      }
      break;
    case 4:
      if (near_one(m[5]) || near_minus_one(m[5])) {
        lock = true;
        v[2] = 0;
        v[1] = near_minus_one(m[5]) ? 90 : -90;
        v[0] = deg_atan2(-m[6], m[0]);
      } else {
        v[1] = deg_asin(-m[5]);
        v[0] = deg_atan2(m[2], m[8]);
        v[2] = deg_atan2(m[3], m[4]);
      }
      break;
    case 5:
      if (near_one(m[8]) || near_minus_one(m[8])) {
        lock = true;
        v[0] = 0;
        v[1] = near_one(m[8]) ? 0 : 180;
        v[2] = deg_atan2(-m[1], m[0]);
      } else {
        v[1] = deg_acos(m[8]);
        v[0] = deg_atan2(m[2], -m[5]);
        v[2] = deg_atan2(m[6], m[7]);
      }
      break;
    case 6:
      if (near_one(m[8]) || near_minus_one(m[8])) {
        lock = true;
        v[0] = 0;
        v[1] = near_one(m[8]) ? 0 : 180;
        v[2] = deg_atan2(m[3], m[4]);
      } else {
        v[1] = deg_acos(m[8]);
        v[0] = deg_atan2(m[5], m[2]);
        v[2] = deg_atan2(m[7], -m[6]);
      }
      break;
    default: break;
  }
  return lock;
}

// The Euler convention a spatial one mirrors.
int32_t euler_of(int32_t t) {
  static const int32_t mirror[13] = {0, 1, 2, 3, 4, 5, 6, 3, 4, 1, 2, 5, 6};
  return mirror[t];
}

void rotation_about(char axis, double angle, double out[9]) {
  if (axis == 'X')
    mat_rot_x(angle, out);
  else if (axis == 'Y')
    mat_rot_y(angle, out);
  else
    mat_rot_z(angle, out);
}

void read_triple(int32_t first, double v[3]) {
  for (int32_t k = 0; k < 3; ++k) v[k] = get_number(first + k, 0);
}

}  // namespace

void reset_virtual_frame() { mat_identity(previous_frame()); }

void virtual_rotation(int32_t t, const double angles[3], double m[9]) {
  // The axes of the three factors, left to right, and which angle each takes.
  static const char* axes[13] = {"", "ZYX", "ZXY", "XYZ", "YXZ", "ZXZ", "ZYZ",
                                 "XYZ", "YXZ", "ZYX", "ZXY", "ZXZ", "ZYZ"};
  mat_identity(m);
  if (t < 1 || t > 12) return;
  bool spatial = t >= 7;
  // Spatial: the factors are R(V3) R(V2) R(V1) about the mirrored order.
  const int32_t order[3] = {spatial ? 2 : 0, 1, spatial ? 0 : 2};
  for (int32_t k = 0; k < 3; ++k) {
    double r[9];
    rotation_about(axes[t][k], angles[order[k]], r);
    mat_mul(m, m, r);
  }
}

int32_t extract_angles(const double m[9], int32_t convention, double angles[3], bool* lock) {
  if (convention < 1 || convention > 12) return report_error(MSG_BAD_VIRTUAL_AXES);
  double v[3] = {0, 0, 0};
  bool locked = euler_angles(m, euler_of(convention), v);
  if (convention >= 7) std::swap(v[0], v[2]);
  for (int32_t k = 0; k < 3; ++k) angles[k] = v[k];
  if (lock) *lock = locked;
  return 1;
}

int32_t frame_from_vectors(int32_t z_first, double m[9], int32_t x_first) {
  double z[3], x[3], y[3];
  read_triple(z_first, z);
  read_triple(x_first, x);
  vec_normalize(z);
  vec_normalize(x);
  if (!approx_equal(vec_length(z), 1)) return runtime_error("Zero Z vector length");
  if (!approx_equal(vec_length(x), 1)) return runtime_error("Zero X vector length");
  if (!approx_equal(vec_dot(z, x), 0)) return runtime_error("Z and X vectors not perpendicular");
  vec_cross(y, z, x);
  mat_set_column(x, m, 1);
  mat_set_column(y, m, 2);
  mat_set_column(z, m, 3);
  return 1;
}

int32_t virtual_angles_from(const double frame[9], bool incremental) {
  double m[9], old[9];
  mat_copy(m, frame);
  mat_copy(old, previous_frame());
  mat_copy(previous_frame(), frame);
  if (incremental) {
    double inverse[9];
    mat_adjugate(inverse, old);
    mat_mul(m, inverse, m);
  }
  int32_t t = get_int(SV_VIRTUAL_AXES);
  if (t == 0) return 1;
  double v[3];
  bool lock = false;
  if (!extract_angles(m, t, v, &lock)) return 0;
  for (int32_t k = 0; k < 3; ++k) set_number(SV_VIRTUAL_ANGLE_1 + k, 0, v[k]);
  double stored[3], q[9];
  for (int32_t k = 0; k < 3; ++k) stored[k] = get_number(SV_VIRTUAL_ANGLE_1 + k, 0);
  virtual_rotation(t, stored, q);
  bool pass = true;
  if (lock) {
    double q_inverse[9], check[9];
    mat_adjugate(q_inverse, q);
    mat_mul(check, m, q_inverse);
    pass = check[0] >= 0.99 && check[4] >= 0.99 && check[8] >= 0.99;
  } else {
    for (int32_t k = 0; k < 9 && pass; ++k) pass = approx_equal(m[k], q[k]);
  }
  if (!pass) return report_error_int(virtual_angles_check_error);
  return 1;
}

int32_t calc_workplane(int32_t mode, double alpha, double beta) {
  double w[9], ra[9], rb[9];
  switch (mode) {
    case WORKPLANE_BETA: axis_turn(false, beta, w); break;
    case WORKPLANE_ALPHA_BETA:
      axis_turn(true, alpha, ra);
      axis_turn(false, beta, rb);
      mat_mul(w, ra, rb);
      break;
    case WORKPLANE_ALPHA: axis_turn(true, alpha, w); break;
    default: return report_error(MSG_BAD_WORKPLANE_MODE);
  }
  double z[3], x[3];
  mat_column(z, w, 3);
  mat_column(x, w, 1);
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_I_WORKPLANE + k, 0, z[k]);
    set_number(SV_IX_WORKPLANE + k, 0, x[k]);
  }
  return 1;
}

int32_t calc_virtual_angles(int32_t source) {
  int32_t incremental = static_cast<int32_t>(std::floor(get_number(SV_VIRTUAL_AXES_INCR, 0) + 0.5));
  double m[9];
  switch (source) {
    case VIRTUAL_FROM_PROC:
      if (!frame_from_vectors(SV_I_ORIGIN, m, SV_IX_ORIG)) return 0;
      break;
    case VIRTUAL_FROM_CURPOS: mat_copy(m, machine().tool_orientation); break;
    case VIRTUAL_FROM_VARS:
      if (!frame_from_vectors(SV_I_NONROT_UCS, m, SV_IX_NONROT_UCS)) return 0;
      break;
    default: return report_error(MSG_BAD_VIRTUAL_SOURCE);
  }
  virtual_angles_from(m, incremental != 0);
  return 1;
}
