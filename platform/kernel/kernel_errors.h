#pragma once
// Errors of the kernel. The kernel raises an error number through sys_error, which throws a
// kernel_error; the kernel's API entry points and callers that drive the kernel directly catch it.

#include <exception>

using err_mess_type = int;

// Error numbers of the save and restore code.
constexpr err_mess_type SAVRES_NO_FILE = 0x5201;       // no save file, or a save file without its file
constexpr err_mess_type SAVRES_UNEXPECTED_END = 0x5202; // the file ends inside a value
constexpr err_mess_type SAVRES_BAD_DATA = 0x5203;      // the data is not the value asked for
constexpr err_mess_type SAVRES_WRITE_FAILED = 0x5204;   // the file took fewer bytes than written

class kernel_error : public std::exception {
 public:
  explicit kernel_error(err_mess_type code) : m_code(code) {}
  err_mess_type error_number() const { return m_code; }
  const char* what() const noexcept override;

 private:
  err_mess_type m_code;
};

// The message text of an error number; "unknown error" for a number the kernel does not know.
const char* find_err_mess(err_mess_type code);

[[noreturn]] void sys_error(err_mess_type code);
