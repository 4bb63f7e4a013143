#pragma once
// IUnknown, interface and class ids, and the macro that ties an id to an interface or a class.
//
//   KOR_INTERFACE(IFoo, "12345678-1234-1234-1234-123456789ABC") : IUnknown {
//     virtual HRESULT STDMETHODCALLTYPE Bar() = 0;
//   };
//   KOR_UUIDOF(IFoo) / kor_uuidof<IFoo>()   the id (an lvalue, as __uuidof gives), and IID_IFoo
//   KOR_DECLARE_UUID(CFoo, "...")           attaches an id to an already declared class
//
// The id is found through the type, exactly: a derived interface without an id of its own does
// not compile rather than answering with its base's id.

#include <type_traits>

#include "platform/com/hresult.h"
#include "platform/win/guid.h"
#include "platform/win/types.h"

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPI
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" type STDAPICALLTYPE
#define PURE = 0
#ifndef interface
#define interface struct
#endif

using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFFMTID = const FMTID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
inline bool InlineIsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

namespace kor::detail {
consteval uint32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  throw "not a hex digit in a GUID literal";
}
consteval uint32_t HexField(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = (v << 4) | HexValue(s[i]);
  return v;
}
// "8-4-4-4-12" hex digits, with or without braces.
template <size_t N>
consteval GUID GuidLiteral(const char (&text)[N]) {
  const char* s = text;
  size_t len = N - 1;
  if (len == 38 && s[0] == '{' && s[37] == '}') {
    ++s;
    len -= 2;
  }
  if (len != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "malformed GUID literal";
  GUID g{};
  g.Data1 = HexField(s, 8);
  g.Data2 = static_cast<uint16_t>(HexField(s + 9, 4));
  g.Data3 = static_cast<uint16_t>(HexField(s + 14, 4));
  g.Data4[0] = static_cast<uint8_t>(HexField(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(HexField(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(HexField(s + 24 + 2 * i, 2));
  return g;
}
}  // namespace kor::detail

// A type tag whose argument's namespace is searched for the id function.
template <class T>
struct kor_type_tag {};
void kor_uuidof_fn(...) = delete;

template <class T>
inline constexpr GUID kor_uuid_v = kor_uuidof_fn(kor_type_tag<T>{});

template <class T>
constexpr const GUID& kor_uuidof() {
  return kor_uuid_v<std::remove_cv_t<T>>;
}
#define KOR_UUIDOF(T) (::kor_uuid_v<T>)

#define KOR_DECLARE_UUID(type, text) \
  constexpr GUID kor_uuidof_fn(::kor_type_tag<type>) { return ::kor::detail::GuidLiteral(text); }

#define KOR_INTERFACE(name, text)                              \
  struct name;                                                 \
  KOR_DECLARE_UUID(name, text)                                 \
  inline constexpr IID IID_##name = ::kor::detail::GuidLiteral(text); \
  struct name

KOR_INTERFACE(IUnknown, "00000000-0000-0000-C000-000000000046") {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(kor_uuidof<Q>(), reinterpret_cast<void**>(pp));
  }
};
using LPUNKNOWN = IUnknown*;

// Null-safe release of an interface pointer that is then cleared.
template <class T>
inline void KorSafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
