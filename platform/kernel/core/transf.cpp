#include "platform/kernel/core/transf.h"

#include <cmath>

SPAmatrix::SPAmatrix() : m_rows{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

SPAmatrix::SPAmatrix(const SPAvector& row0, const SPAvector& row1, const SPAvector& row2) : m_rows{row0, row1, row2} {}

double SPAmatrix::determinant() const { return m_rows[0] % (m_rows[1] * m_rows[2]); }

SPAmatrix SPAmatrix::transpose() const { return {column(0), column(1), column(2)}; }

SPAmatrix SPAmatrix::inverse() const {
  const double det = determinant();
  if (det == 0) return {SPAvector(), SPAvector(), SPAvector()};
  // The columns of the inverse are the cross products of the rows, over the determinant.
  const SPAmatrix adjugate(m_rows[1] * m_rows[2], m_rows[2] * m_rows[0], m_rows[0] * m_rows[1]);
  return adjugate.transpose() * (1.0 / det);
}

bool SPAmatrix::is_identity(double tolerance) const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(m_rows[r][c] - (r == c ? 1.0 : 0.0)) >= tolerance) return false;
  return true;
}

bool SPAmatrix::is_orthogonal(double tolerance) const {
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c)
      if (std::fabs(m_rows[r] % m_rows[c] - (r == c ? 1.0 : 0.0)) >= tolerance) return false;
  return true;
}

bool SPAmatrix::is_diagonal(double tolerance) const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (r != c && std::fabs(m_rows[r][c]) >= tolerance) return false;
  return true;
}

SPAmatrix operator*(const SPAmatrix& a, const SPAmatrix& b) { return {a.row(0) * b, a.row(1) * b, a.row(2) * b}; }

SPAvector operator*(const SPAvector& v, const SPAmatrix& m) {
  return v.x() * m.row(0) + v.y() * m.row(1) + v.z() * m.row(2);
}

SPAposition operator*(const SPAposition& p, const SPAmatrix& m) {
  const SPAvector v = SPAvector(p.x(), p.y(), p.z()) * m;
  return {v.x(), v.y(), v.z()};
}

SPAmatrix operator*(const SPAmatrix& m, double f) { return {m.row(0) * f, m.row(1) * f, m.row(2) * f}; }

SPAtransf::SPAtransf(const SPAmatrix& affine, const SPAvector& translation, double scaling)
    : m_affine(affine), m_translation(translation), m_scaling(scaling) {
  if (m_scaling < 0) {
    m_scaling = -m_scaling;
    m_affine = m_affine * -1.0;
  }
  SetFlags();
}

SPAtransf::SPAtransf(const SPAmatrix& affine, const SPAvector& translation, double scaling, bool rotate, bool reflect,
                     bool shear)
    : m_affine(affine),
      m_translation(translation),
      m_scaling(scaling),
      m_rotate(rotate),
      m_reflect(reflect),
      m_shear(shear),
      m_identity(!rotate && !reflect && !shear && affine.is_identity() && scaling == 1.0 &&
                 translation.is_zero(resmch)) {}

void SPAtransf::SetFlags() {
  m_reflect = m_affine.determinant() < 0;
  m_shear = !m_affine.is_orthogonal();
  m_rotate = !m_affine.is_diagonal();
  m_identity = m_affine.is_identity() && std::fabs(m_scaling - 1.0) < SPAresnor && m_translation.is_zero(resmch);
}

SPAtransf SPAtransf::inverse() const {
  const SPAmatrix inverse = m_affine.inverse();
  const double scaling = m_scaling == 0 ? 0.0 : 1.0 / m_scaling;
  return SPAtransf(inverse, -(m_translation * inverse) * scaling, scaling);
}

SPAtransf& SPAtransf::operator*=(const SPAtransf& other) {
  // ((p A) s + t) B r + u == p (A B) (s r) + (t B r + u)
  m_translation = (m_translation * other.m_affine) * other.m_scaling + other.m_translation;
  m_affine = m_affine * other.m_affine;
  m_scaling *= other.m_scaling;
  SetFlags();
  return *this;
}

SPAtransf operator*(const SPAtransf& a, const SPAtransf& b) { return SPAtransf(a) *= b; }

SPAposition operator*(const SPAposition& p, const SPAtransf& t) {
  if (t.identity()) return p;
  const SPAvector v = (SPAvector(p.x(), p.y(), p.z()) * t.affine()) * t.scaling() + t.translation();
  return {v.x(), v.y(), v.z()};
}

SPAvector operator*(const SPAvector& v, const SPAtransf& t) {
  if (t.identity()) return v;
  return (v * t.affine()) * t.scaling();
}

SPAunit_vector operator*(const SPAunit_vector& v, const SPAtransf& t) {
  if (t.identity()) return v;
  return normalise(static_cast<const SPAvector&>(v) * t.affine());
}

SPAposition& operator*=(SPAposition& p, const SPAtransf& t) { return p = p * t; }
SPAvector& operator*=(SPAvector& v, const SPAtransf& t) { return v = v * t; }

SPAtransf translate_transf(const SPAvector& offset) { return SPAtransf(SPAmatrix(), offset, 1.0); }

SPAtransf rotate_transf(double angle, const SPAvector& axis) {
  const SPAunit_vector a(axis);
  const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  const double x = a.x(), y = a.y(), z = a.z();
  // Rows are the images of the global axes (row vectors).
  const SPAmatrix m({c + x * x * k, x * y * k + z * s, x * z * k - y * s},
                    {x * y * k - z * s, c + y * y * k, y * z * k + x * s},
                    {x * z * k + y * s, y * z * k - x * s, c + z * z * k});
  return SPAtransf(m, SPAvector(), 1.0);
}

SPAtransf scale_transf(double factor) { return SPAtransf(SPAmatrix(), SPAvector(), factor); }

SPAtransf reflect_transf(const SPAvector& axis) {
  const SPAunit_vector n(axis);
  const SPAmatrix m(SPAvector(1, 0, 0) - 2 * n.x() * n, SPAvector(0, 1, 0) - 2 * n.y() * n,
                    SPAvector(0, 0, 1) - 2 * n.z() * n);
  return SPAtransf(m, SPAvector(), 1.0);
}

SPAtransf coordinate_transf(const SPAposition& origin, const SPAunit_vector& x_axis, const SPAunit_vector& y_axis) {
  const SPAunit_vector z_axis = normalise(x_axis * y_axis);
  const SPAunit_vector y = normalise(z_axis * x_axis);
  return SPAtransf(SPAmatrix(x_axis, y, z_axis), origin - SPAposition(), 1.0);
}

bool same_transf(const SPAtransf& a, const SPAtransf& b, double tolerance) {
  for (int r = 0; r < 3; ++r)
    if (!same_vector(a.affine().row(r) * a.scaling(), b.affine().row(r) * b.scaling(), tolerance)) return false;
  return same_vector(a.translation(), b.translation(), tolerance);
}
