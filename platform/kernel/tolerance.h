#pragma once
// The kernel's fixed tolerances.

#include <cmath>

// Machine resolution: lengths and values below it are zero to the kernel.
constexpr double resmch = 1e-11;

inline bool is_zero_mch(double value) { return std::fabs(value) < resmch; }
