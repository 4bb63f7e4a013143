#pragma once
// The kernel's tolerances. resmch is fixed; SPAresabs (lengths), SPAresnor (directions, as sines
// and cosines) and SPAresfit (curve and surface fitting) are process-wide and may be changed for a
// while, best through tolerance_scope, which sets them back on every way out.

#include <cmath>

// Machine resolution: lengths and values below it are zero to the kernel.
constexpr double resmch = 1e-11;

inline bool is_zero_mch(double value) { return std::fabs(value) < resmch; }

extern double SPAresabs;  // 1e-6
extern double SPAresnor;  // 1e-10
extern double SPAresfit;  // 1e-3

// Sets one of the tolerances above for the life of the object.
class tolerance_scope {
 public:
  tolerance_scope(double& tolerance, double value) : m_tolerance(tolerance), m_saved(tolerance) { tolerance = value; }
  ~tolerance_scope() { m_tolerance = m_saved; }
  tolerance_scope(const tolerance_scope&) = delete;
  tolerance_scope& operator=(const tolerance_scope&) = delete;

 private:
  double& m_tolerance;
  double m_saved;
};

// Comparisons within a tolerance (SPAresabs unless one is given).
inline bool is_zero(double value, double tolerance = SPAresabs) { return std::fabs(value) < tolerance; }
inline bool is_equal(double a, double b, double tolerance = SPAresabs) { return std::fabs(a - b) < tolerance; }
inline bool is_less_than(double a, double b, double tolerance = SPAresabs) { return a < b - tolerance; }
inline bool is_greater_than(double a, double b, double tolerance = SPAresabs) { return a > b + tolerance; }
