#pragma once
// Errors of the kernel. The kernel raises an error number through sys_error, which throws a
// kernel_error; the kernel's API entry points and callers that drive the kernel directly catch it
// (core/outcome.h has the frame that turns it into an outcome). Error numbers come from message
// modules: message n of a module is its base number plus n.

#include <exception>
#include <memory>
#include <string>

using err_mess_type = int;

class error_info_base;

// A module of numbered kernel messages.
class message_module {
 public:
  constexpr message_module(const char* name, err_mess_type base, const char* const* texts, int count)
      : m_name(name), m_base(base), m_texts(texts), m_count(count) {}

  const char* module_name() const { return m_name; }
  err_mess_type message_code(int index) const { return m_base + index; }
  // The text of a message of this module, or null when the number is not one of them.
  const char* message_text(err_mess_type code) const;

 private:
  const char* m_name;
  err_mess_type m_base;
  const char* const* m_texts;
  int m_count;
};

// The kernel's general errors; message 12 is the interruption of a kernel operation.
extern const message_module spabase_errorbase_errmod;
// The API's errors; message 0 is the generic failure that callers return where no specific
// error exists.
extern const message_module spaacis_api_errmod;
// Errors of the save and restore code, below.
extern const message_module spasavres_errmod;

// Error numbers of the save and restore code (messages 1 to 6 of spasavres_errmod).
constexpr err_mess_type SAVRES_NO_FILE = 0x5201;        // no save file, or a save file without its file
constexpr err_mess_type SAVRES_UNEXPECTED_END = 0x5202;  // the file ends inside a value
constexpr err_mess_type SAVRES_BAD_DATA = 0x5203;       // the data is not the value asked for
constexpr err_mess_type SAVRES_WRITE_FAILED = 0x5204;    // the file took fewer bytes than written
constexpr err_mess_type SAVRES_UNKNOWN_TYPE = 0x5205;    // a record of no registered entity type
constexpr err_mess_type SAVRES_BAD_VERSION = 0x5206;     // a file of a newer kernel format

class kernel_error : public std::exception {
 public:
  explicit kernel_error(err_mess_type code, std::shared_ptr<error_info_base> info = nullptr);
  err_mess_type error_number() const { return m_code; }
  // What the error names beyond its number (entities, a class, a reason); may be null.
  const std::shared_ptr<error_info_base>& info() const { return m_info; }
  const char* what() const noexcept override;

 private:
  err_mess_type m_code;
  std::shared_ptr<error_info_base> m_info;
  std::string m_text;
};

// The message text of an error number; "unknown error" for a number the kernel does not know.
const char* find_err_mess(err_mess_type code);

[[noreturn]] void sys_error(err_mess_type code);
// With error information, which also becomes the kernel's current error information.
[[noreturn]] void sys_error(err_mess_type code, std::shared_ptr<error_info_base> info);
// With a short text naming what failed (a class, a value).
[[noreturn]] void sys_error(err_mess_type code, const std::string& detail);
