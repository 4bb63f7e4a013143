#include "post/engine/fiveaxis/rotary_solutions.h"

#include <algorithm>
#include <cmath>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"

namespace {

void set_states(rotary_solution& out, const char* states) {
  for (int32_t i = 0; i < 4; ++i) out.states[i] = states[i];
}

double azimuth_of(const double v[3]) { return radians_to_degrees(std::atan2(v[1], v[0])); }

// The two-axis solve on the references of the machine record; s = 1 for TABLE_HEAD.
bool solve_with_references(int32_t s, rotary_solution& out) {
  machine_definition& m = machine();
  const rotary_axis& b_axis = m.axis_b;
  const double* b = b_axis.direction_in_parent;
  bool a_exists = m.axis_a.code != AXIS_NONE, b_exists = b_axis.code != AXIS_NONE;
  double phi_1 = m.azimuth_1, z_1 = m.z_1, phi_2 = m.azimuth_2, z_2 = m.z_2;
  set_states(out, "XXXX");

  if (is_one(z_2) || is_minus_one(z_2)) {
    // Reference 2 lies along B's axis: B is free, A alone turns it.
    bool down = is_minus_one(z_2);
    if (!approx_equal(z_1, down ? -b[2] : b[2])) return false;
    double e = radians_to_degrees(down ? std::atan2(-b[1], -b[0]) : std::atan2(b[1], b[0]));
    double alpha = wrap_angle(s == 1 ? e - phi_1 : phi_1 - e);
    out.alpha_1 = out.alpha_2 = alpha;
    out.beta_1 = out.beta_2 = 0;
    set_states(out, b_exists ? "V*V*" : "VVXX");
  } else {
    double rho = std::sqrt(std::max(0.0, 1 - z_2 * z_2));
    double k = m.b_tilt_factor;
    if (rho * k == 0) return false;
    double w = (z_1 - b[2] * z_2) / (rho * k);
    if (is_one(w))
      w = 1;
    else if (is_minus_one(w))
      w = -1;
    else if (w > 1 || w < -1 || std::isnan(w))
      return false;
    double theta = radians_to_degrees(std::acos(w));
    out.beta_1 = wrap_angle(theta - phi_2);
    out.beta_2 = wrap_angle(-theta - phi_2);
    out.states[1] = out.states[3] = 'V';
    if (!b_exists) {
      if (!approx_equal(out.beta_1 / 10, 0)) out.states[1] = 'X';
      if (!approx_equal(out.beta_2 / 10, 0)) out.states[3] = 'X';
      out.beta_1 = out.beta_2 = 0;
    }
    double across = rho * std::sqrt(std::max(0.0, 1 - w * w));
    for (int32_t which = 0; which < 2; ++which) {
      double sigma = which == 0 ? 1 : -1;
      double local[3] = {rho * w, sigma * across, 0}, turned[3];
      mat_mul_vec(turned, local, b_axis.frame);
      double x = turned[0] + b[0] * z_2, y = turned[1] + b[1] * z_2;
      double g = 0;
      char& state = out.states[which * 2];
      if (approx_equal(x, 0) && approx_equal(y, 0)) {
        state = a_exists ? '*' : 'V';
      } else {
        state = 'V';
        g = radians_to_degrees(std::atan2(y, x));
      }
      (which == 0 ? out.alpha_1 : out.alpha_2) = wrap_angle(s == 1 ? g - phi_1 : phi_1 - g);
    }
  }

  double* angles[4] = {&out.alpha_1, &out.beta_1, &out.alpha_2, &out.beta_2};
  for (int32_t i = 0; i < 4; ++i)
    if (out.states[i] == 'V') out.states[i] = fit_angle_into_limits(*angles[i], i % 2 == 0);
  return solution_usable(out, 1) || solution_usable(out, 2);
}

}  // namespace

bool solution_usable(const rotary_solution& solution, int32_t which) {
  int32_t first = which == 1 ? 0 : 2;
  return solution.states[first] != 'X' && solution.states[first + 1] != 'X';
}

int32_t solve_rotary_angles(const double d[3], const double* position, rotary_solution& out) {
  machine_definition& m = machine();
  if (m.axis_a.code == AXIS_NONE && m.axis_b.code == AXIS_NONE) {
    out.alpha_1 = out.beta_1 = out.alpha_2 = out.beta_2 = 0;
    set_states(out, "VVXX");
    return 1;
  }
  int32_t s = 0;
  switch (m.style) {
    case STYLE_TABLE_TABLE:
      vec_copy(m.reference_2, d);
      mat_mul_vec(m.reference_2_in_b, d, m.axis_b.inverse_world_frame);
      m.azimuth_2 = azimuth_of(m.reference_2_in_b);
      m.z_2 = m.reference_2_in_b[2];
      break;
    case STYLE_HEAD_HEAD:
    case STYLE_TABLE_HEAD:
      vec_copy(m.reference_1, d);
      mat_mul_vec(m.reference_1_in_a, d, m.axis_a.inverse_world_frame);
      m.azimuth_1 = azimuth_of(m.reference_1_in_a);
      m.z_1 = m.reference_1_in_a[2];
      s = m.style == STYLE_TABLE_HEAD ? 1 : 0;
      break;
    default: return 0;
  }
  if (!solve_with_references(s, out)) return 0;
  if (position) {
    for (int32_t which = 1; which <= 2; ++which) {
      char* states = out.states + (which - 1) * 2;
      if (states[0] != 'V' || states[1] != 'V') continue;
      double alpha = which == 1 ? out.alpha_1 : out.alpha_2, beta = which == 1 ? out.beta_1 : out.beta_2;
      if (travel_excess(position, alpha, beta) != 0) states[0] = states[1] = 'X';
    }
  }
  return solution_usable(out, 1) || solution_usable(out, 2) ? 1 : 0;
}

double wrap_angle(double angle) {
  if (angle <= -180) return angle + 360;
  if (angle > 180) return angle - 360;
  return angle;
}

char fit_angle_into_limits(double& angle, bool is_a) {
  const rotary_axis& axis = is_a ? machine().axis_a : machine().axis_b;
  double tried;
  if (angle < axis.minimum)
    tried = angle + 360;
  else if (angle > axis.maximum)
    tried = angle - 360;
  else
    return 'V';
  if (tried < axis.minimum || tried > axis.maximum) return 'X';
  angle = tried;
  return 'V';
}
