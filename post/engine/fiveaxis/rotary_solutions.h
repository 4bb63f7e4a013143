#pragma once
// The two-axis inverse kinematics: for a requested tool direction the two candidate rotary
// solutions (alpha for axis A, beta for axis B, internal angles), each angle marked valid "V",
// invalid "X" or free "*" (any angle gives the direction), fitted into the axis travel limits and,
// when a position is given, checked against the machine's travel box.

#include <cstdint>

struct rotary_solution {
  double alpha_1, beta_1;
  double alpha_2, beta_2;
  char states[4];  // for alpha 1, beta 1, alpha 2, beta 2
};

// A solution (1 or 2) is usable when neither of its states is "X".
bool solution_usable(const rotary_solution& solution, int32_t which);

// 1 when at least one usable solution remains, else 0. The requested direction d is taken as
// given (unit); position may be null.
int32_t solve_rotary_angles(const double d[3], const double* position, rotary_solution& out);
// Into (-180, 180] by one turn.
double wrap_angle(double angle);
// 'V' when the angle or the angle +- 360 lies within the axis limits (the angle replaced by it),
// else 'X' with the angle unchanged.
char fit_angle_into_limits(double& angle, bool is_a);
