#pragma once
// Named kernel options, each an integer with a stack: push sets a value and keeps the one before
// for pop. The kernel's own options are "logging" (1: changes are recorded for history),
// "annotation" (0: operations leave no annotations) and "distribition_history" (0); they change
// no algorithm of this kernel by themselves: the code that reads them decides.
//
// The kernel version: the version whose behaviour the kernel is asked to have. It is recorded and
// readable, and changes no algorithm. SetGlobalAcisVersion sets it until the returned span ends.

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/core/outcome.h"

class option_header {
 public:
  option_header(const char* name, int value) : m_name(name), m_values{value} {}

  const std::string& name() const { return m_name; }
  int count() const { return m_values.back(); }
  bool on() const { return count() != 0; }
  // Sets the current value.
  void set(int value) { m_values.back() = value; }
  // Sets a value, keeping the current one for pop.
  void push(int value) { m_values.push_back(value); }
  // Back to the value before the last push; nothing when nothing was pushed.
  void pop() {
    if (m_values.size() > 1) m_values.pop_back();
  }
  int depth() const { return static_cast<int>(m_values.size()) - 1; }

 private:
  std::string m_name;
  std::vector<int> m_values;
};

// The option of that name, or null.
option_header* find_option(const char* name);
// Sets an option's current value; an unknown name is the generic failure.
outcome api_set_int_option(const char* name, int value);

class AcisVersion {
 public:
  constexpr AcisVersion(int major = 1, int minor = 0, int point = 0) : m_major(major), m_minor(minor), m_point(point) {}
  int major_version() const { return m_major; }
  int minor_version() const { return m_minor; }
  int point_version() const { return m_point; }
  // major * 10000 + minor * 100 + point, for comparisons.
  int tag() const { return m_major * 10000 + m_minor * 100 + m_point; }
  friend bool operator==(const AcisVersion& a, const AcisVersion& b) { return a.tag() == b.tag(); }
  friend auto operator<=>(const AcisVersion& a, const AcisVersion& b) { return a.tag() <=> b.tag(); }

 private:
  int m_major;
  int m_minor;
  int m_point;
};

// The version of this kernel.
constexpr AcisVersion kKernelVersion(1, 0, 0);

// The version the kernel is asked to behave as (kKernelVersion unless a span says otherwise).
AcisVersion GET_ALGORITHMIC_VERSION();

// Sets the kernel version for its life; ending it gives back the version before it.
class acis_version_span {
 public:
  explicit acis_version_span(const AcisVersion& version);
  ~acis_version_span();
  acis_version_span(const acis_version_span&) = delete;
  acis_version_span& operator=(const acis_version_span&) = delete;

 private:
  AcisVersion m_previous;
};

std::unique_ptr<acis_version_span> SetGlobalAcisVersion(const AcisVersion& version);
