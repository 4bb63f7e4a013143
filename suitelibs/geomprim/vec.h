#pragma once
// Plain 2D and 3D vectors of any scalar type. Arithmetic stays in the scalar type (float stays
// float); lengths of integer vectors are taken in double.

#include <cmath>
#include <cstdlib>
#include <type_traits>

template <class T>
struct CALVec2d {
  using Real = std::conditional_t<std::is_floating_point_v<T>, T, double>;

  T x = 0;
  T y = 0;

  constexpr CALVec2d() = default;
  constexpr CALVec2d(T x, T y) : x(x), y(y) {}
  template <class U>
  constexpr explicit CALVec2d(const CALVec2d<U>& other) : x(static_cast<T>(other.x)), y(static_cast<T>(other.y)) {}

  T& operator[](int i) { return i == 0 ? x : y; }
  const T& operator[](int i) const { return i == 0 ? x : y; }

  constexpr CALVec2d operator+(const CALVec2d& o) const { return {T(x + o.x), T(y + o.y)}; }
  constexpr CALVec2d operator-(const CALVec2d& o) const { return {T(x - o.x), T(y - o.y)}; }
  constexpr CALVec2d operator-() const { return {T(-x), T(-y)}; }
  constexpr CALVec2d operator*(T f) const { return {T(x * f), T(y * f)}; }
  constexpr CALVec2d operator/(T f) const { return {T(x / f), T(y / f)}; }
  CALVec2d& operator+=(const CALVec2d& o) { x += o.x; y += o.y; return *this; }
  CALVec2d& operator-=(const CALVec2d& o) { x -= o.x; y -= o.y; return *this; }
  CALVec2d& operator*=(T f) { x *= f; y *= f; return *this; }
  CALVec2d& operator/=(T f) { x /= f; y /= f; return *this; }
  constexpr bool operator==(const CALVec2d& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const CALVec2d& o) const { return !(*this == o); }

  constexpr T Dot(const CALVec2d& o) const { return x * o.x + y * o.y; }
  // The z component of the 3D cross product.
  constexpr T Cross(const CALVec2d& o) const { return x * o.y - y * o.x; }
  constexpr T SqLength() const { return x * x + y * y; }
  Real Length() const { return std::sqrt(static_cast<Real>(SqLength())); }
  // Sum of the absolute components.
  T AbsSum() const { return std::abs(x) + std::abs(y); }
  // Makes the vector a unit vector; a zero vector stays zero. Returns the former length.
  Real Normalize() {
    const Real l = Length();
    if (l > 0) {
      x = static_cast<T>(x / l);
      y = static_cast<T>(y / l);
    }
    return l;
  }
  // Componentwise minimum and maximum with another vector, in place.
  void SetMin(const CALVec2d& o) {
    if (o.x < x) x = o.x;
    if (o.y < y) y = o.y;
  }
  void SetMax(const CALVec2d& o) {
    if (o.x > x) x = o.x;
    if (o.y > y) y = o.y;
  }
  static constexpr CALVec2d Min(const CALVec2d& a, const CALVec2d& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
  }
  static constexpr CALVec2d Max(const CALVec2d& a, const CALVec2d& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
  }
};

template <class T>
constexpr CALVec2d<T> operator*(T f, const CALVec2d<T>& v) {
  return v * f;
}

template <class T>
struct CALVec3d {
  using Real = std::conditional_t<std::is_floating_point_v<T>, T, double>;

  T x = 0;
  T y = 0;
  T z = 0;

  constexpr CALVec3d() = default;
  constexpr CALVec3d(T x, T y, T z) : x(x), y(y), z(z) {}
  template <class U>
  constexpr explicit CALVec3d(const CALVec3d<U>& other)
      : x(static_cast<T>(other.x)), y(static_cast<T>(other.y)), z(static_cast<T>(other.z)) {}
  constexpr CALVec3d(const CALVec2d<T>& xy, T z) : x(xy.x), y(xy.y), z(z) {}

  T& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  const T& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  constexpr CALVec2d<T> XY() const { return {x, y}; }

  constexpr CALVec3d operator+(const CALVec3d& o) const { return {T(x + o.x), T(y + o.y), T(z + o.z)}; }
  constexpr CALVec3d operator-(const CALVec3d& o) const { return {T(x - o.x), T(y - o.y), T(z - o.z)}; }
  constexpr CALVec3d operator-() const { return {T(-x), T(-y), T(-z)}; }
  constexpr CALVec3d operator*(T f) const { return {T(x * f), T(y * f), T(z * f)}; }
  constexpr CALVec3d operator/(T f) const { return {T(x / f), T(y / f), T(z / f)}; }
  CALVec3d& operator+=(const CALVec3d& o) { x += o.x; y += o.y; z += o.z; return *this; }
  CALVec3d& operator-=(const CALVec3d& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  CALVec3d& operator*=(T f) { x *= f; y *= f; z *= f; return *this; }
  CALVec3d& operator/=(T f) { x /= f; y /= f; z /= f; return *this; }
  constexpr bool operator==(const CALVec3d& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const CALVec3d& o) const { return !(*this == o); }

  constexpr T Dot(const CALVec3d& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr CALVec3d Cross(const CALVec3d& o) const {
    return {T(y * o.z - z * o.y), T(z * o.x - x * o.z), T(x * o.y - y * o.x)};
  }
  constexpr T SqLength() const { return x * x + y * y + z * z; }
  Real Length() const { return std::sqrt(static_cast<Real>(SqLength())); }
  T AbsSum() const { return std::abs(x) + std::abs(y) + std::abs(z); }
  // Makes the vector a unit vector; a zero vector stays zero. Returns the former length.
  Real Normalize() {
    const Real l = Length();
    if (l > 0) {
      x = static_cast<T>(x / l);
      y = static_cast<T>(y / l);
      z = static_cast<T>(z / l);
    }
    return l;
  }
  void SetMin(const CALVec3d& o) {
    if (o.x < x) x = o.x;
    if (o.y < y) y = o.y;
    if (o.z < z) z = o.z;
  }
  void SetMax(const CALVec3d& o) {
    if (o.x > x) x = o.x;
    if (o.y > y) y = o.y;
    if (o.z > z) z = o.z;
  }
  static constexpr CALVec3d Min(const CALVec3d& a, const CALVec3d& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static constexpr CALVec3d Max(const CALVec3d& a, const CALVec3d& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
};

template <class T>
constexpr CALVec3d<T> operator*(T f, const CALVec3d<T>& v) {
  return v * f;
}
