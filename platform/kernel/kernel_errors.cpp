#include "platform/kernel/kernel_errors.h"

const char* find_err_mess(err_mess_type code) {
  switch (code) {
    case SAVRES_NO_FILE: return "save file not open";
    case SAVRES_UNEXPECTED_END: return "unexpected end of save file";
    case SAVRES_BAD_DATA: return "save file data of the wrong type";
    case SAVRES_WRITE_FAILED: return "save file write failed";
    default: return "unknown error";
  }
}

const char* kernel_error::what() const noexcept { return find_err_mess(m_code); }

void sys_error(err_mess_type code) { throw kernel_error(code); }
