#pragma once
// _variant_t: a VARIANT that owns its value, with constructors and extractors for the usual types.
// Extractors convert with VariantChangeType and throw _com_error when that fails. 32-bit integers
// are VT_I4 (LONG and int are one type here), 64-bit ones VT_I8.

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

class _variant_t : public VARIANT {
 public:
  _variant_t() noexcept { VariantInit(this); }
  _variant_t(const VARIANT& varSrc);
  _variant_t(const VARIANT* pSrc);
  _variant_t(const _variant_t& varSrc);
  _variant_t(_variant_t&& varSrc) noexcept;
  // fCopy false takes the value over and leaves varSrc empty.
  _variant_t(VARIANT& varSrc, bool fCopy);
  // VT_I2 or VT_BOOL.
  _variant_t(short sSrc, VARTYPE vtSrc = VT_I2);
  // VT_I4, VT_INT or VT_ERROR.
  _variant_t(int32_t lSrc, VARTYPE vtSrc = VT_I4);
  _variant_t(float fltSrc) noexcept;
  // VT_R8 or VT_DATE.
  _variant_t(double dblSrc, VARTYPE vtSrc = VT_R8);
  _variant_t(const CY& cySrc) noexcept;
  _variant_t(const _bstr_t& bstrSrc);
  _variant_t(const char16_t* pSrc);
  _variant_t(const char* pSrc);
  _variant_t(IDispatch* pSrc, bool fAddRef = true) noexcept;
  _variant_t(bool boolSrc) noexcept;
  _variant_t(IUnknown* pSrc, bool fAddRef = true) noexcept;
  _variant_t(BYTE bSrc) noexcept;
  _variant_t(char cSrc) noexcept;
  _variant_t(unsigned short usSrc) noexcept;
  _variant_t(uint32_t ulSrc, VARTYPE vtSrc = VT_UI4);
  _variant_t(long i8Src) noexcept;
  _variant_t(long long i8Src) noexcept;
  _variant_t(unsigned long ui8Src) noexcept;
  _variant_t(unsigned long long ui8Src) noexcept;
  ~_variant_t();

  operator short() const;
  operator int32_t() const;
  operator float() const;
  operator double() const;
  operator CY() const;
  operator _bstr_t() const;
  // AddRef'd interface pointers.
  operator IDispatch*() const;
  operator IUnknown*() const;
  operator bool() const;
  operator BYTE() const;
  operator char() const;
  operator unsigned short() const;
  operator uint32_t() const;
  operator long() const;
  operator unsigned long() const;

  _variant_t& operator=(const VARIANT& varSrc);
  _variant_t& operator=(const VARIANT* pSrc);
  _variant_t& operator=(const _variant_t& varSrc);
  _variant_t& operator=(_variant_t&& varSrc) noexcept;
  _variant_t& operator=(short sSrc);
  _variant_t& operator=(int32_t lSrc);
  _variant_t& operator=(float fltSrc);
  _variant_t& operator=(double dblSrc);
  _variant_t& operator=(const CY& cySrc);
  _variant_t& operator=(const _bstr_t& bstrSrc);
  _variant_t& operator=(const char16_t* pSrc);
  _variant_t& operator=(const char* pSrc);
  _variant_t& operator=(IDispatch* pSrc);
  _variant_t& operator=(bool boolSrc);
  _variant_t& operator=(IUnknown* pSrc);
  _variant_t& operator=(BYTE bSrc);
  _variant_t& operator=(char cSrc);
  _variant_t& operator=(unsigned short usSrc);
  _variant_t& operator=(uint32_t ulSrc);
  _variant_t& operator=(long i8Src);
  _variant_t& operator=(long long i8Src);
  _variant_t& operator=(unsigned long ui8Src);
  _variant_t& operator=(unsigned long long ui8Src);

  // Same type and value: text by content, interfaces by pointer.
  bool operator==(const VARIANT& varSrc) const noexcept;
  bool operator==(const VARIANT* pSrc) const noexcept;
  bool operator!=(const VARIANT& varSrc) const noexcept { return !(*this == varSrc); }
  bool operator!=(const VARIANT* pSrc) const noexcept { return !(*this == pSrc); }

  void Clear();
  // Takes varSrc's value over, leaving it empty.
  void Attach(VARIANT& varSrc);
  VARIANT Detach() noexcept;
  VARIANT& GetVARIANT() noexcept { return *this; }
  // Clears the value and gives the address to receive a new one.
  VARIANT* GetAddress();
  // Converts in place, or from pSrc; throws _com_error on failure.
  void ChangeType(VARTYPE vartype, const _variant_t* pSrc = nullptr);
  void SetString(const char* pSrc);

 private:
  template <class T>
  T Extract(VARTYPE vt, T VARIANT::*field) const;
  void SetText(BSTR owned);
};
