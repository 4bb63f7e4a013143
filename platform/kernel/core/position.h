#pragma once
// Points, vectors and directions of model space, and parameter positions of a surface. Vectors
// are rows: a transformation multiplies from the right (see transf.h).

#include "platform/kernel/tolerance.h"

class SPAvector {
 public:
  constexpr SPAvector() = default;
  constexpr SPAvector(double x, double y, double z) : m_c{x, y, z} {}
  explicit SPAvector(const double c[3]) : m_c{c[0], c[1], c[2]} {}

  double x() const { return m_c[0]; }
  double y() const { return m_c[1]; }
  double z() const { return m_c[2]; }
  double component(int i) const { return m_c[i]; }
  double operator[](int i) const { return m_c[i]; }
  double& operator[](int i) { return m_c[i]; }
  void set_x(double v) { m_c[0] = v; }
  void set_y(double v) { m_c[1] = v; }
  void set_z(double v) { m_c[2] = v; }

  double len_sq() const { return m_c[0] * m_c[0] + m_c[1] * m_c[1] + m_c[2] * m_c[2]; }
  double len() const { return std::sqrt(len_sq()); }
  // Shorter than the tolerance.
  bool is_zero(double tolerance = SPAresabs) const { return len_sq() < tolerance * tolerance; }

  SPAvector& operator+=(const SPAvector& v);
  SPAvector& operator-=(const SPAvector& v);
  SPAvector& operator*=(double f);
  SPAvector& operator/=(double f);

 protected:
  double m_c[3] = {0, 0, 0};
};

SPAvector operator+(const SPAvector& a, const SPAvector& b);
SPAvector operator-(const SPAvector& a, const SPAvector& b);
SPAvector operator-(const SPAvector& v);
SPAvector operator*(const SPAvector& v, double f);
SPAvector operator*(double f, const SPAvector& v);
SPAvector operator/(const SPAvector& v, double f);
// Dot product.
double operator%(const SPAvector& a, const SPAvector& b);
// Cross product.
SPAvector operator*(const SPAvector& a, const SPAvector& b);

// A vector of length one. Made from a zero vector it stays zero.
class SPAunit_vector : public SPAvector {
 public:
  constexpr SPAunit_vector() = default;
  SPAunit_vector(double x, double y, double z);
  explicit SPAunit_vector(const SPAvector& v) : SPAunit_vector(v.x(), v.y(), v.z()) {}
};

SPAunit_vector normalise(const SPAvector& v);

class SPAposition {
 public:
  constexpr SPAposition() = default;
  constexpr SPAposition(double x, double y, double z) : m_c{x, y, z} {}
  explicit SPAposition(const double c[3]) : m_c{c[0], c[1], c[2]} {}

  double x() const { return m_c[0]; }
  double y() const { return m_c[1]; }
  double z() const { return m_c[2]; }
  double coordinate(int i) const { return m_c[i]; }
  double operator[](int i) const { return m_c[i]; }
  double& operator[](int i) { return m_c[i]; }
  void set_x(double v) { m_c[0] = v; }
  void set_y(double v) { m_c[1] = v; }
  void set_z(double v) { m_c[2] = v; }

  SPAposition& operator+=(const SPAvector& v);
  SPAposition& operator-=(const SPAvector& v);

 private:
  double m_c[3] = {0, 0, 0};
};

SPAposition operator+(const SPAposition& p, const SPAvector& v);
SPAposition operator+(const SPAvector& v, const SPAposition& p);
SPAposition operator-(const SPAposition& p, const SPAvector& v);
SPAvector operator-(const SPAposition& a, const SPAposition& b);

// A position on a surface in its parameters.
class SPApar_pos {
 public:
  constexpr SPApar_pos() = default;
  constexpr SPApar_pos(double u, double v) : u(u), v(v) {}
  double u = 0;
  double v = 0;
};

// Comparisons within a tolerance: points and vectors by distance (SPAresabs), directions by the
// sine or cosine of their angle (SPAresnor).
bool same_point(const SPAposition& a, const SPAposition& b, double tolerance = SPAresabs);
bool same_vector(const SPAvector& a, const SPAvector& b, double tolerance = SPAresabs);
bool parallel(const SPAvector& a, const SPAvector& b, double tolerance = SPAresnor);
bool antiparallel(const SPAvector& a, const SPAvector& b, double tolerance = SPAresnor);
// Parallel or antiparallel.
bool biparallel(const SPAvector& a, const SPAvector& b, double tolerance = SPAresnor);
bool perpendicular(const SPAvector& a, const SPAvector& b, double tolerance = SPAresnor);
