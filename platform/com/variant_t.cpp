#include "platform/com/variant_t.h"

#include <cstring>
#include <string>

#include "platform/win/text.h"

namespace {
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

BSTR Utf8ToBstr(const char* s) {
  if (!s) return nullptr;
  std::u16string wide = win::ToUtf16(s);
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  return b;
}
}  // namespace

_variant_t::_variant_t(const VARIANT& varSrc) {
  VariantInit(this);
  Check(VariantCopy(this, &varSrc));
}

_variant_t::_variant_t(const VARIANT* pSrc) {
  VariantInit(this);
  if (!pSrc) _com_issue_error(E_POINTER);
  Check(VariantCopy(this, pSrc));
}

_variant_t::_variant_t(const _variant_t& varSrc) : VARIANT() {
  VariantInit(this);
  Check(VariantCopy(this, &varSrc));
}

_variant_t::_variant_t(_variant_t&& varSrc) noexcept : VARIANT(varSrc) { VariantInit(&varSrc); }

_variant_t::_variant_t(VARIANT& varSrc, bool fCopy) {
  VariantInit(this);
  if (fCopy) {
    Check(VariantCopy(this, &varSrc));
  } else {
    std::memcpy(static_cast<VARIANT*>(this), &varSrc, sizeof(VARIANT));
    VariantInit(&varSrc);
  }
}

_variant_t::_variant_t(short sSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_I2 && vtSrc != VT_BOOL) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  if (vtSrc == VT_BOOL)
    boolVal = sSrc ? VARIANT_TRUE : VARIANT_FALSE;
  else
    iVal = sSrc;
}

_variant_t::_variant_t(int32_t lSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_I4 && vtSrc != VT_INT && vtSrc != VT_ERROR) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  lVal = lSrc;
}

_variant_t::_variant_t(float fltSrc) noexcept {
  VariantInit(this);
  vt = VT_R4;
  fltVal = fltSrc;
}

_variant_t::_variant_t(double dblSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_R8 && vtSrc != VT_DATE) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  dblVal = dblSrc;
}

_variant_t::_variant_t(const CY& cySrc) noexcept {
  VariantInit(this);
  vt = VT_CY;
  cyVal = cySrc;
}

_variant_t::_variant_t(const _bstr_t& bstrSrc) {
  VariantInit(this);
  SetText(bstrSrc.copy());
}

_variant_t::_variant_t(const char16_t* pSrc) {
  VariantInit(this);
  BSTR b = nullptr;
  if (pSrc && !(b = SysAllocString(pSrc))) _com_issue_error(E_OUTOFMEMORY);
  SetText(b);
}

_variant_t::_variant_t(const char* pSrc) {
  VariantInit(this);
  SetText(Utf8ToBstr(pSrc));
}

_variant_t::_variant_t(IDispatch* pSrc, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = pSrc;
  if (pSrc && fAddRef) pSrc->AddRef();
}

_variant_t::_variant_t(bool boolSrc) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = boolSrc ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(IUnknown* pSrc, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = pSrc;
  if (pSrc && fAddRef) pSrc->AddRef();
}

_variant_t::_variant_t(BYTE bSrc) noexcept {
  VariantInit(this);
  vt = VT_UI1;
  bVal = bSrc;
}

_variant_t::_variant_t(char cSrc) noexcept {
  VariantInit(this);
  vt = VT_I1;
  cVal = cSrc;
}

_variant_t::_variant_t(unsigned short usSrc) noexcept {
  VariantInit(this);
  vt = VT_UI2;
  uiVal = usSrc;
}

_variant_t::_variant_t(uint32_t ulSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_UI4 && vtSrc != VT_UINT) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  ulVal = ulSrc;
}

_variant_t::_variant_t(long i8Src) noexcept : _variant_t(static_cast<long long>(i8Src)) {}

_variant_t::_variant_t(long long i8Src) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = i8Src;
}

_variant_t::_variant_t(unsigned long ui8Src) noexcept : _variant_t(static_cast<unsigned long long>(ui8Src)) {}

_variant_t::_variant_t(unsigned long long ui8Src) noexcept {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = ui8Src;
}

_variant_t::~_variant_t() { VariantClear(this); }

void _variant_t::SetText(BSTR owned) {
  vt = VT_BSTR;
  bstrVal = owned;
}

template <class T>
T _variant_t::Extract(VARTYPE type, T VARIANT::*field) const {
  if (vt == type) return this->*field;
  _variant_t converted;
  Check(VariantChangeType(&converted, this, 0, type));
  return converted.*field;
}

_variant_t::operator short() const { return Extract(VT_I2, &VARIANT::iVal); }
_variant_t::operator int32_t() const { return Extract(VT_I4, &VARIANT::lVal); }
_variant_t::operator float() const { return Extract(VT_R4, &VARIANT::fltVal); }
_variant_t::operator double() const { return Extract(VT_R8, &VARIANT::dblVal); }
_variant_t::operator CY() const { return Extract(VT_CY, &VARIANT::cyVal); }
_variant_t::operator bool() const { return Extract(VT_BOOL, &VARIANT::boolVal) != VARIANT_FALSE; }
_variant_t::operator BYTE() const { return Extract(VT_UI1, &VARIANT::bVal); }
_variant_t::operator char() const { return Extract(VT_I1, &VARIANT::cVal); }
_variant_t::operator unsigned short() const { return Extract(VT_UI2, &VARIANT::uiVal); }
_variant_t::operator uint32_t() const { return Extract(VT_UI4, &VARIANT::ulVal); }
_variant_t::operator long() const { return Extract(VT_I8, &VARIANT::llVal); }
_variant_t::operator unsigned long() const { return Extract(VT_UI8, &VARIANT::ullVal); }

_variant_t::operator _bstr_t() const {
  if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
  _variant_t converted;
  Check(VariantChangeType(&converted, this, 0, VT_BSTR));
  return _bstr_t(converted.bstrVal, true);
}

_variant_t::operator IDispatch*() const {
  _variant_t converted;
  Check(VariantChangeType(&converted, this, 0, VT_DISPATCH));
  IDispatch* p = converted.pdispVal;
  if (p) p->AddRef();
  return p;
}

_variant_t::operator IUnknown*() const {
  _variant_t converted;
  Check(VariantChangeType(&converted, this, 0, VT_UNKNOWN));
  IUnknown* p = converted.punkVal;
  if (p) p->AddRef();
  return p;
}

_variant_t& _variant_t::operator=(const VARIANT& varSrc) {
  Check(VariantCopy(this, &varSrc));
  return *this;
}

_variant_t& _variant_t::operator=(const VARIANT* pSrc) {
  if (!pSrc) _com_issue_error(E_POINTER);
  Check(VariantCopy(this, pSrc));
  return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& varSrc) {
  Check(VariantCopy(this, &varSrc));
  return *this;
}

_variant_t& _variant_t::operator=(_variant_t&& varSrc) noexcept {
  if (this != &varSrc) {
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&varSrc), sizeof(VARIANT));
    VariantInit(&varSrc);
  }
  return *this;
}

// Builds the new value first, so assigning a variant's own text or object to it is safe.
#define KOR_VARIANT_ASSIGN(type)                   \
  _variant_t& _variant_t::operator=(type value) { \
    _variant_t fresh(value);                       \
    return *this = std::move(fresh);               \
  }
KOR_VARIANT_ASSIGN(short)
KOR_VARIANT_ASSIGN(int32_t)
KOR_VARIANT_ASSIGN(float)
KOR_VARIANT_ASSIGN(double)
KOR_VARIANT_ASSIGN(const CY&)
KOR_VARIANT_ASSIGN(const _bstr_t&)
KOR_VARIANT_ASSIGN(const char16_t*)
KOR_VARIANT_ASSIGN(const char*)
KOR_VARIANT_ASSIGN(IDispatch*)
KOR_VARIANT_ASSIGN(bool)
KOR_VARIANT_ASSIGN(IUnknown*)
KOR_VARIANT_ASSIGN(BYTE)
KOR_VARIANT_ASSIGN(char)
KOR_VARIANT_ASSIGN(unsigned short)
KOR_VARIANT_ASSIGN(uint32_t)
KOR_VARIANT_ASSIGN(long)
KOR_VARIANT_ASSIGN(long long)
KOR_VARIANT_ASSIGN(unsigned long)
KOR_VARIANT_ASSIGN(unsigned long long)
#undef KOR_VARIANT_ASSIGN

bool _variant_t::operator==(const VARIANT& varSrc) const noexcept { return *this == &varSrc; }

bool _variant_t::operator==(const VARIANT* pSrc) const noexcept {
  if (!pSrc) return false;
  if (pSrc == this) return true;
  if (vt != pSrc->vt) return false;
  if (vt & (VT_BYREF | VT_ARRAY)) return byref == pSrc->byref;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: {
      UINT a = SysStringByteLen(bstrVal), b = SysStringByteLen(pSrc->bstrVal);
      return a == b && (a == 0 || std::memcmp(bstrVal, pSrc->bstrVal, a) == 0);
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: return punkVal == pSrc->punkVal;
    case VT_I1: case VT_UI1: return bVal == pSrc->bVal;
    case VT_I2: case VT_UI2: case VT_BOOL: return iVal == pSrc->iVal;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return lVal == pSrc->lVal;
    case VT_R4: return fltVal == pSrc->fltVal;
    case VT_R8: case VT_DATE: return dblVal == pSrc->dblVal;
    case VT_I8: case VT_UI8: case VT_CY: return llVal == pSrc->llVal;
    default: return false;
  }
}

void _variant_t::Clear() { Check(VariantClear(this)); }

void _variant_t::Attach(VARIANT& varSrc) {
  Clear();
  std::memcpy(static_cast<VARIANT*>(this), &varSrc, sizeof(VARIANT));
  VariantInit(&varSrc);
}

VARIANT _variant_t::Detach() noexcept {
  VARIANT out = *this;
  VariantInit(this);
  return out;
}

VARIANT* _variant_t::GetAddress() {
  Clear();
  return this;
}

void _variant_t::ChangeType(VARTYPE vartype, const _variant_t* pSrc) {
  if (!pSrc) pSrc = this;
  if (pSrc != this || vt != vartype) Check(VariantChangeType(this, pSrc, 0, vartype));
}

void _variant_t::SetString(const char* pSrc) { *this = pSrc; }
