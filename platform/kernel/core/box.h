#pragma once
// Parameter intervals and axis-aligned boxes.

#include "platform/kernel/core/position.h"

// A closed interval [low, high]; empty when low > high (the default).
class SPAinterval {
 public:
  constexpr SPAinterval() = default;
  constexpr SPAinterval(double low, double high) : m_low(low), m_high(high) {}
  // The interval of one value.
  explicit constexpr SPAinterval(double value) : m_low(value), m_high(value) {}

  double start_pt() const { return m_low; }
  double end_pt() const { return m_high; }
  bool empty() const { return m_low > m_high; }
  double length() const { return empty() ? 0.0 : m_high - m_low; }
  double mid_pt() const { return 0.5 * (m_low + m_high); }
  // The value at a fraction of the interval (0 its start, 1 its end).
  double interpolate(double fraction) const { return m_low + fraction * (m_high - m_low); }
  // Whether the value lies inside, widened by the tolerance.
  bool contains(double value, double tolerance = 0) const {
    return !empty() && value >= m_low - tolerance && value <= m_high + tolerance;
  }

  // The smallest interval holding both.
  SPAinterval& operator|=(const SPAinterval& other);
  SPAinterval& operator|=(double value);
  // The common part.
  SPAinterval& operator&=(const SPAinterval& other);

 private:
  double m_low = 1;
  double m_high = 0;
};

SPAinterval operator|(const SPAinterval& a, const SPAinterval& b);
SPAinterval operator&(const SPAinterval& a, const SPAinterval& b);
// Whether the two have a common part.
bool operator&&(const SPAinterval& a, const SPAinterval& b);

// An axis-aligned box; empty by default.
class SPAbox {
 public:
  constexpr SPAbox() = default;
  SPAbox(const SPAinterval& x, const SPAinterval& y, const SPAinterval& z) : m_x(x), m_y(y), m_z(z) {}
  // The box of one point.
  explicit SPAbox(const SPAposition& p);
  // The box spanned by two corners in any order.
  SPAbox(const SPAposition& a, const SPAposition& b);

  const SPAinterval& x_range() const { return m_x; }
  const SPAinterval& y_range() const { return m_y; }
  const SPAinterval& z_range() const { return m_z; }
  bool empty() const { return m_x.empty() || m_y.empty() || m_z.empty(); }
  SPAposition low() const { return {m_x.start_pt(), m_y.start_pt(), m_z.start_pt()}; }
  SPAposition high() const { return {m_x.end_pt(), m_y.end_pt(), m_z.end_pt()}; }
  SPAposition mid() const { return {m_x.mid_pt(), m_y.mid_pt(), m_z.mid_pt()}; }
  bool contains(const SPAposition& p, double tolerance = 0) const;

  SPAbox& operator|=(const SPAbox& other);
  SPAbox& operator|=(const SPAposition& p);

 private:
  SPAinterval m_x, m_y, m_z;
};

SPAbox operator|(const SPAbox& a, const SPAbox& b);
// Whether the two boxes overlap.
bool operator&&(const SPAbox& a, const SPAbox& b);
