#pragma once
// _com_error: the exception the smart pointers and wrappers throw for a failed HRESULT, with the
// error object of the failing call when there was one.

#include <string>

#include "platform/com/bstr_t.h"
#include "platform/com/error_info.h"

class _com_error {
 public:
  // Takes over perrinfo's reference unless fAddRef asks for a new one.
  _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
  _com_error(const _com_error& that) noexcept;
  _com_error& operator=(const _com_error& that) noexcept;
  virtual ~_com_error();

  HRESULT Error() const noexcept { return m_hresult; }
  // The dispatch error number of FACILITY_ITF codes from 0x200 on, else 0.
  WORD WCode() const noexcept { return HRESULTToWCode(m_hresult); }
  // AddRef'd; null when there is none.
  IErrorInfo* ErrorInfo() const noexcept;
  _bstr_t Description() const;
  DWORD HelpContext() const noexcept;
  _bstr_t HelpFile() const;
  _bstr_t Source() const;
  ::GUID GUID() const noexcept;
  // The system's text for the code, "IDispatch error #n" or "Unknown error 0x...".
  const char16_t* ErrorMessage() const noexcept;

  static HRESULT WCodeToHRESULT(WORD wCode) noexcept {
    return static_cast<HRESULT>(wCode >= 0xFE00 ? 0x8004FFFFu : 0x80040200u + wCode);
  }
  static WORD HRESULTToWCode(HRESULT hr) noexcept {
    uint32_t u = static_cast<uint32_t>(hr);
    return u >= 0x80040200u && u <= 0x8004FFFFu ? static_cast<WORD>(u - 0x80040200u) : 0;
  }

 private:
  HRESULT m_hresult;
  IErrorInfo* m_perrinfo;
  mutable std::u16string m_message;
};

[[noreturn]] void _com_issue_error(HRESULT hr);
// With the error object of the failed call on punk's riid, when punk supports error information.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);
[[noreturn]] void _com_raise_error(HRESULT hr, IErrorInfo* perrinfo = nullptr);
