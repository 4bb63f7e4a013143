#include "platform/kernel/core/box.h"

#include <algorithm>

SPAinterval& SPAinterval::operator|=(const SPAinterval& other) {
  if (other.empty()) return *this;
  if (empty()) return *this = other;
  m_low = std::min(m_low, other.m_low);
  m_high = std::max(m_high, other.m_high);
  return *this;
}

SPAinterval& SPAinterval::operator|=(double value) { return *this |= SPAinterval(value); }

SPAinterval& SPAinterval::operator&=(const SPAinterval& other) {
  if (empty() || other.empty()) return *this = SPAinterval();
  m_low = std::max(m_low, other.m_low);
  m_high = std::min(m_high, other.m_high);
  return *this;
}

SPAinterval operator|(const SPAinterval& a, const SPAinterval& b) { return SPAinterval(a) |= b; }
SPAinterval operator&(const SPAinterval& a, const SPAinterval& b) { return SPAinterval(a) &= b; }
bool operator&&(const SPAinterval& a, const SPAinterval& b) { return !(a & b).empty(); }

SPAbox::SPAbox(const SPAposition& p) : m_x(p.x()), m_y(p.y()), m_z(p.z()) {}

SPAbox::SPAbox(const SPAposition& a, const SPAposition& b) : SPAbox(a) { *this |= b; }

bool SPAbox::contains(const SPAposition& p, double tolerance) const {
  return m_x.contains(p.x(), tolerance) && m_y.contains(p.y(), tolerance) && m_z.contains(p.z(), tolerance);
}

SPAbox& SPAbox::operator|=(const SPAbox& other) {
  if (other.empty()) return *this;
  if (empty()) return *this = other;
  m_x |= other.m_x;
  m_y |= other.m_y;
  m_z |= other.m_z;
  return *this;
}

SPAbox& SPAbox::operator|=(const SPAposition& p) { return *this |= SPAbox(p); }

SPAbox operator|(const SPAbox& a, const SPAbox& b) { return SPAbox(a) |= b; }

bool operator&&(const SPAbox& a, const SPAbox& b) {
  return (a.x_range() && b.x_range()) && (a.y_range() && b.y_range()) && (a.z_range() && b.z_range());
}
