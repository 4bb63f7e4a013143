#pragma once
// 3 x 3 matrices and the kernel's transformations.
//
// A transformation maps a point p to (p M) s + t: the row vector p times the matrix M (rotation,
// reflection, shear), times the scale s, plus the translation t. Vectors take M and s only;
// directions (unit vectors) take M and are normalised again. Composition reads left to right:
// p * (a * b) == (p * a) * b, so a * b applies a first, then b.

#include "platform/kernel/core/position.h"

class SPAmatrix {
 public:
  // The identity.
  SPAmatrix();
  // From its rows.
  SPAmatrix(const SPAvector& row0, const SPAvector& row1, const SPAvector& row2);

  double element(int row, int column) const { return m_rows[row][column]; }
  void set_element(int row, int column, double value) { m_rows[row][column] = value; }
  SPAvector row(int i) const { return m_rows[i]; }
  SPAvector column(int i) const { return {m_rows[0][i], m_rows[1][i], m_rows[2][i]}; }

  double determinant() const;
  SPAmatrix transpose() const;
  // The inverse; a singular matrix gives the zero matrix.
  SPAmatrix inverse() const;
  bool is_identity(double tolerance = SPAresnor) const;
  // Rows of length one, at right angles.
  bool is_orthogonal(double tolerance = SPAresnor) const;
  bool is_diagonal(double tolerance = SPAresnor) const;

 private:
  SPAvector m_rows[3];
};

SPAmatrix operator*(const SPAmatrix& a, const SPAmatrix& b);
SPAvector operator*(const SPAvector& v, const SPAmatrix& m);
SPAposition operator*(const SPAposition& p, const SPAmatrix& m);
SPAmatrix operator*(const SPAmatrix& m, double f);

class SPAtransf {
 public:
  // The identity.
  SPAtransf() = default;
  // From its parts; the flags are worked out from the matrix (reflect: negative determinant;
  // shear: rows not orthonormal; rotate: not diagonal). A negative scale is taken as its size
  // with the matrix negated.
  SPAtransf(const SPAmatrix& affine, const SPAvector& translation, double scaling);
  // From its parts as stored, flags included.
  SPAtransf(const SPAmatrix& affine, const SPAvector& translation, double scaling, bool rotate, bool reflect,
            bool shear);

  const SPAmatrix& affine() const { return m_affine; }
  const SPAvector& translation() const { return m_translation; }
  double scaling() const { return m_scaling; }
  bool rotate() const { return m_rotate; }
  bool reflect() const { return m_reflect; }
  bool shear() const { return m_shear; }
  bool identity() const { return m_identity; }

  SPAtransf inverse() const;
  // Composes other after this one.
  SPAtransf& operator*=(const SPAtransf& other);

 private:
  void SetFlags();

  SPAmatrix m_affine;
  SPAvector m_translation;
  double m_scaling = 1.0;
  bool m_rotate = false;
  bool m_reflect = false;
  bool m_shear = false;
  bool m_identity = true;
};

// a first, then b.
SPAtransf operator*(const SPAtransf& a, const SPAtransf& b);
SPAposition operator*(const SPAposition& p, const SPAtransf& t);
SPAvector operator*(const SPAvector& v, const SPAtransf& t);
SPAunit_vector operator*(const SPAunit_vector& v, const SPAtransf& t);
SPAposition& operator*=(SPAposition& p, const SPAtransf& t);
SPAvector& operator*=(SPAvector& v, const SPAtransf& t);

SPAtransf translate_transf(const SPAvector& offset);
// A rotation by the angle (radians, right-handed) about the axis through the origin.
SPAtransf rotate_transf(double angle, const SPAvector& axis);
SPAtransf scale_transf(double factor);
// The reflection in the plane through the origin normal to the axis.
SPAtransf reflect_transf(const SPAvector& axis);
// The transformation that takes the global axes onto the given coordinate system.
SPAtransf coordinate_transf(const SPAposition& origin, const SPAunit_vector& x_axis, const SPAunit_vector& y_axis);

// Equal within the tolerance: matrices, scales and translations.
bool same_transf(const SPAtransf& a, const SPAtransf& b, double tolerance = SPAresabs);
