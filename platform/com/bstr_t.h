#pragma once
// _bstr_t: a BSTR in a shared, counted holder. Copies share the text; changing operators give
// the changed object a holder of its own (GetBSTR and GetAddress hand out the shared one).
// Narrow text is UTF-8.

#include <atomic>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

[[noreturn]] void _com_issue_error(HRESULT hr);

class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& s) noexcept;
  _bstr_t(_bstr_t&& s) noexcept;
  _bstr_t(const char* s);
  _bstr_t(const char16_t* s);
  // fCopy false takes ownership of bstr.
  _bstr_t(BSTR bstr, bool fCopy);
  ~_bstr_t();

  _bstr_t& operator=(const _bstr_t& s) noexcept;
  _bstr_t& operator=(_bstr_t&& s) noexcept;
  _bstr_t& operator=(const char* s);
  _bstr_t& operator=(const char16_t* s);

  _bstr_t& operator+=(const _bstr_t& s);
  _bstr_t operator+(const _bstr_t& s) const;
  friend _bstr_t operator+(const char* s1, const _bstr_t& s2);
  friend _bstr_t operator+(const char16_t* s1, const _bstr_t& s2);

  operator const char16_t*() const noexcept;
  operator char16_t*() const noexcept;
  // The UTF-8 form, made on first use and kept with the text.
  operator const char*() const;
  operator char*() const;

  // True for no text at all; an empty but allocated text is not "!".
  bool operator!() const noexcept;
  // Unit by unit over the whole length, embedded zeros included; no text equals empty text.
  bool operator==(const _bstr_t& s) const noexcept { return Compare(s) == 0; }
  bool operator==(const char16_t* s) const { return Compare(_bstr_t(s)) == 0; }
  bool operator==(const char* s) const { return Compare(_bstr_t(s)) == 0; }
  bool operator<(const _bstr_t& s) const noexcept { return Compare(s) < 0; }
  bool operator>(const _bstr_t& s) const noexcept { return Compare(s) > 0; }
  bool operator<=(const _bstr_t& s) const noexcept { return Compare(s) <= 0; }
  bool operator>=(const _bstr_t& s) const noexcept { return Compare(s) >= 0; }

  // A new BSTR the caller frees (fCopy), or the held one.
  BSTR copy(bool fCopy = true) const;
  unsigned int length() const noexcept;
  // Replaces the text with a copy of s.
  void Assign(BSTR s);
  BSTR& GetBSTR();
  // Frees the text and gives the address to receive a new one.
  BSTR* GetAddress();
  // Takes ownership of s.
  void Attach(BSTR s);
  // Gives up the text; _com_error(E_POINTER) when other copies share it.
  BSTR Detach();

 private:
  struct Data;
  int Compare(const _bstr_t& s) const noexcept;
  void Free() noexcept;

  Data* m_Data = nullptr;
};
