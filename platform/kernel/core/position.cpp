#include "platform/kernel/core/position.h"

SPAvector& SPAvector::operator+=(const SPAvector& v) {
  for (int i = 0; i < 3; ++i) m_c[i] += v.m_c[i];
  return *this;
}

SPAvector& SPAvector::operator-=(const SPAvector& v) {
  for (int i = 0; i < 3; ++i) m_c[i] -= v.m_c[i];
  return *this;
}

SPAvector& SPAvector::operator*=(double f) {
  for (double& c : m_c) c *= f;
  return *this;
}

SPAvector& SPAvector::operator/=(double f) {
  for (double& c : m_c) c /= f;
  return *this;
}

SPAvector operator+(const SPAvector& a, const SPAvector& b) { return SPAvector(a) += b; }
SPAvector operator-(const SPAvector& a, const SPAvector& b) { return SPAvector(a) -= b; }
SPAvector operator-(const SPAvector& v) { return {-v.x(), -v.y(), -v.z()}; }
SPAvector operator*(const SPAvector& v, double f) { return SPAvector(v) *= f; }
SPAvector operator*(double f, const SPAvector& v) { return SPAvector(v) *= f; }
SPAvector operator/(const SPAvector& v, double f) { return SPAvector(v) /= f; }

double operator%(const SPAvector& a, const SPAvector& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

SPAvector operator*(const SPAvector& a, const SPAvector& b) {
  return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

SPAunit_vector::SPAunit_vector(double x, double y, double z) : SPAvector(x, y, z) {
  const double length = len();
  if (length > 0) *this /= length;
}

SPAunit_vector normalise(const SPAvector& v) { return SPAunit_vector(v); }

SPAposition& SPAposition::operator+=(const SPAvector& v) {
  for (int i = 0; i < 3; ++i) m_c[i] += v[i];
  return *this;
}

SPAposition& SPAposition::operator-=(const SPAvector& v) {
  for (int i = 0; i < 3; ++i) m_c[i] -= v[i];
  return *this;
}

SPAposition operator+(const SPAposition& p, const SPAvector& v) { return SPAposition(p) += v; }
SPAposition operator+(const SPAvector& v, const SPAposition& p) { return SPAposition(p) += v; }
SPAposition operator-(const SPAposition& p, const SPAvector& v) { return SPAposition(p) -= v; }
SPAvector operator-(const SPAposition& a, const SPAposition& b) { return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()}; }

bool same_point(const SPAposition& a, const SPAposition& b, double tolerance) {
  return (a - b).len_sq() < tolerance * tolerance;
}

bool same_vector(const SPAvector& a, const SPAvector& b, double tolerance) {
  return (a - b).len_sq() < tolerance * tolerance;
}

namespace {
// The sine of the angle between two directions (1 for a zero vector, which has no direction).
double SineOfAngle(const SPAvector& a, const SPAvector& b) {
  const double la = a.len(), lb = b.len();
  if (la == 0 || lb == 0) return 1;
  return (a * b).len() / (la * lb);
}

double CosineOfAngle(const SPAvector& a, const SPAvector& b) {
  const double la = a.len(), lb = b.len();
  if (la == 0 || lb == 0) return 0;
  return (a % b) / (la * lb);
}
}  // namespace

bool parallel(const SPAvector& a, const SPAvector& b, double tolerance) {
  return SineOfAngle(a, b) < tolerance && CosineOfAngle(a, b) > 0;
}

bool antiparallel(const SPAvector& a, const SPAvector& b, double tolerance) {
  return SineOfAngle(a, b) < tolerance && CosineOfAngle(a, b) < 0;
}

bool biparallel(const SPAvector& a, const SPAvector& b, double tolerance) { return SineOfAngle(a, b) < tolerance; }

bool perpendicular(const SPAvector& a, const SPAvector& b, double tolerance) {
  if (a.len() == 0 || b.len() == 0) return false;
  return std::fabs(CosineOfAngle(a, b)) < tolerance;
}
