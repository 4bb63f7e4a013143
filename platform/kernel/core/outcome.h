#pragma once
// Results of kernel operations and the error frame that produces them.
//
// An outcome is an error number (0 for success) with optional error information. The API frame
// runs a body: it clears the kernel's current error information, catches kernel errors and
// standard exceptions into its outcome (a standard exception becomes the generic failure,
// spaacis_api_errmod message 0), and, when the kernel was interrupted, raises the interruption
// again after the frame, so that every enclosing frame ends too until someone clears it
// (uninterrupt_acis).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/core/entity.h"
#include "platform/kernel/kernel_errors.h"

// What an error names beyond its number.
class error_info_base {
 public:
  error_info_base() = default;
  explicit error_info_base(std::string detail) : m_detail(std::move(detail)) {}
  virtual ~error_info_base();
  // A short text naming what failed (a class, a value); empty when there is none.
  const std::string& detail() const { return m_detail; }

 private:
  std::string m_detail;
};

// The entity form: the entities an error concerns, kept as entity ids (tags) so that the
// information stays safe to read after the entities are gone.
class error_info : public error_info_base {
 public:
  error_info() = default;
  explicit error_info(const ENTITY_LIST& entities, std::string detail = {});
  const std::vector<tag_id_type>& entity_ids() const { return m_ids; }
  // Adds the named entities that are still alive.
  void get_entities_alive(ENTITY_LIST& out) const;

 private:
  std::vector<tag_id_type> m_ids;
};

// The standard form: up to two entities.
class standard_error_info : public error_info_base {
 public:
  standard_error_info(ENTITY* first, ENTITY* second, std::string detail = {});
  // The entities while they are alive; null once lost.
  ENTITY* get_entity1() const;
  ENTITY* get_entity2() const;

 private:
  tag_id_type m_first = -1;
  tag_id_type m_second = -1;
};

class outcome {
 public:
  outcome(err_mess_type code = 0, std::shared_ptr<error_info_base> info = nullptr)
      : m_code(code), m_info(std::move(info)) {}

  bool ok() const { return m_code == 0; }
  err_mess_type error_number() const { return m_code; }
  error_info_base* get_error_info() const { return m_info.get(); }
  const std::shared_ptr<error_info_base>& error_info_ptr() const { return m_info; }
  void set_error_info(std::shared_ptr<error_info_base> info) { m_info = std::move(info); }

 private:
  err_mess_type m_code;
  std::shared_ptr<error_info_base> m_info;
};

// Raises the outcome's error (with its information) when it is not a success.
void check_outcome(const outcome& result);

// The kernel's current error information: what the last raised error named; the frame clears it.
error_info_base* get_error_info();
void set_error_info(std::shared_ptr<error_info_base> info);

// Runs body inside the kernel's API error frame; see above.
outcome api_frame(const std::function<void()>& body);

// Interruption of long kernel operations. An installed check function is called by
// check_interrupt, which long operations call now and then; the function may call interrupt_acis,
// after which check_interrupt raises the interruption error (spabase_errorbase_errmod message
// 12) and every frame passes it on until uninterrupt_acis.
using interrupt_check_function = void (*)();
interrupt_check_function set_interrupt_check(interrupt_check_function check);
void check_interrupt();
void interrupt_acis();
void uninterrupt_acis();
bool acis_interrupted();
// The error number of an interruption.
err_mess_type interruption_error();
