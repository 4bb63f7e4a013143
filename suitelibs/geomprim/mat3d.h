#pragma once
// A 3 x 3 matrix: element (row, column), stored row by row. A vector is a column on the right:
// (M * v)[r] = sum over c of M(r, c) * v[c].

#include "suitelibs/geomprim/vec.h"

template <class T>
struct CALMat3d {
  T m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

  constexpr CALMat3d() = default;
  constexpr CALMat3d(T a00, T a01, T a02, T a10, T a11, T a12, T a20, T a21, T a22)
      : m{{a00, a01, a02}, {a10, a11, a12}, {a20, a21, a22}} {}
  template <class U>
  constexpr explicit CALMat3d(const CALMat3d<U>& o) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = static_cast<T>(o.m[r][c]);
  }

  static constexpr CALMat3d Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
  // The matrix whose rows are the three vectors.
  static constexpr CALMat3d FromRows(const CALVec3d<T>& a, const CALVec3d<T>& b, const CALVec3d<T>& c) {
    return {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
  }

  T& operator()(int r, int c) { return m[r][c]; }
  const T& operator()(int r, int c) const { return m[r][c]; }
  CALVec3d<T> Row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  CALVec3d<T> Column(int c) const { return {m[0][c], m[1][c], m[2][c]}; }

  CALMat3d operator*(const CALMat3d& o) const {
    CALMat3d p;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) p.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
    return p;
  }
  CALVec3d<T> operator*(const CALVec3d<T>& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  bool operator==(const CALMat3d& o) const {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (m[r][c] != o.m[r][c]) return false;
    return true;
  }
  bool operator!=(const CALMat3d& o) const { return !(*this == o); }

  CALMat3d Transposed() const {
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
  }
  T Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  // The inverse by cofactors; false (and out unchanged) for a singular matrix.
  bool Inverse(CALMat3d& out) const {
    const T det = Determinant();
    if (det == 0) return false;
    CALMat3d inv;
    inv.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    out = inv;
    return true;
  }
};
