#pragma once
// _com_ptr_t: the smart interface pointer. Made from a pointer to another interface it asks with
// QueryInterface (a failure other than E_NOINTERFACE throws _com_error; E_NOINTERFACE leaves it
// null); operator-> and operator* on a null pointer throw _com_error(E_POINTER).
//
//   _COM_SMARTPTR_TYPEDEF(IThing, KOR_UUIDOF(IThing));   // IThingPtr

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/com/class_table.h"
#include "platform/com/com_error.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/stream.h"
#include "platform/com/variant_t.h"
#include "platform/win/text.h"

template <class _Interface, const IID* _IID>
class _com_IIID {
 public:
  using Interface = _Interface;
  static const IID& GetIID() noexcept { return *_IID; }
};

template <class _IIID>
class _com_ptr_t {
 public:
  using ThisIIID = _IIID;
  using Interface = typename _IIID::Interface;

  static const IID& GetIID() noexcept { return ThisIIID::GetIID(); }

  _com_ptr_t() noexcept = default;
  _com_ptr_t(std::nullptr_t) noexcept {}
  // Only 0 is a pointer value.
  _com_ptr_t(int null) {
    if (null != 0) _com_issue_error(E_POINTER);
  }
  _com_ptr_t(Interface* pInterface) noexcept : m_pInterface(pInterface) { _AddRef(); }
  _com_ptr_t(Interface* pInterface, bool fAddRef) noexcept : m_pInterface(pInterface) {
    if (fAddRef) _AddRef();
  }
  _com_ptr_t(const _com_ptr_t& cp) noexcept : m_pInterface(cp.m_pInterface) { _AddRef(); }
  _com_ptr_t(_com_ptr_t&& cp) noexcept : m_pInterface(cp.m_pInterface) { cp.m_pInterface = nullptr; }
  template <class Other, class = std::enable_if_t<std::is_base_of_v<IUnknown, Other> && !std::is_same_v<Other, Interface>>>
  _com_ptr_t(Other* p) {
    HRESULT hr = _QueryInterface(p);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  template <class OtherIID>
  _com_ptr_t(const _com_ptr_t<OtherIID>& p) {
    HRESULT hr = _QueryInterface(p.GetInterfacePtr());
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  _com_ptr_t(const _variant_t& varSrc) {
    HRESULT hr = QueryStdInterfaces(varSrc);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  explicit _com_ptr_t(const CLSID& clsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    HRESULT hr = CreateInstance(clsid, pOuter, dwClsContext);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  // A class id in braces or a ProgID.
  explicit _com_ptr_t(LPCWSTR str, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    HRESULT hr = CreateInstance(str, pOuter, dwClsContext);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  explicit _com_ptr_t(LPCSTR str, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    HRESULT hr = CreateInstance(str, pOuter, dwClsContext);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  ~_com_ptr_t() { _Release(); }

  _com_ptr_t& operator=(Interface* pInterface) noexcept {
    if (m_pInterface != pInterface) {
      Interface* old = m_pInterface;
      m_pInterface = pInterface;
      _AddRef();
      if (old) old->Release();
    }
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& cp) noexcept { return operator=(cp.m_pInterface); }
  _com_ptr_t& operator=(_com_ptr_t&& cp) noexcept {
    if (this != std::addressof(cp)) {
      _Release();
      m_pInterface = cp.m_pInterface;
      cp.m_pInterface = nullptr;
    }
    return *this;
  }
  template <class Other, class = std::enable_if_t<std::is_base_of_v<IUnknown, Other> && !std::is_same_v<Other, Interface>>>
  _com_ptr_t& operator=(Other* p) {
    HRESULT hr = _QueryInterface(p);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    return *this;
  }
  template <class OtherIID>
  _com_ptr_t& operator=(const _com_ptr_t<OtherIID>& p) {
    return operator=(p.GetInterfacePtr());
  }
  _com_ptr_t& operator=(const _variant_t& varSrc) {
    HRESULT hr = QueryStdInterfaces(varSrc);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    return *this;
  }
  _com_ptr_t& operator=(std::nullptr_t) noexcept {
    _Release();
    return *this;
  }
  _com_ptr_t& operator=(int null) {
    if (null != 0) _com_issue_error(E_POINTER);
    _Release();
    return *this;
  }

  // Takes p's reference over.
  void Attach(Interface* pInterface) noexcept {
    _Release();
    m_pInterface = pInterface;
  }
  void Attach(Interface* pInterface, bool fAddRef) {
    _Release();
    m_pInterface = pInterface;
    if (fAddRef) {
      if (!pInterface) _com_issue_error(E_POINTER);
      pInterface->AddRef();
    }
  }
  Interface* Detach() noexcept { return std::exchange(m_pInterface, nullptr); }

  void AddRef() {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    m_pInterface->AddRef();
  }
  void Release() {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    std::exchange(m_pInterface, nullptr)->Release();
  }

  Interface* GetInterfacePtr() const noexcept { return m_pInterface; }
  Interface*& GetInterfacePtr() noexcept { return m_pInterface; }
  operator Interface*() const noexcept { return m_pInterface; }
  operator Interface&() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return *m_pInterface;
  }
  Interface& operator*() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return *m_pInterface;
  }
  // Releases what is held and gives the address to receive a new pointer.
  Interface** operator&() noexcept {
    _Release();
    return &m_pInterface;
  }
  Interface* operator->() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return m_pInterface;
  }
  explicit operator bool() const noexcept { return m_pInterface != nullptr; }
  bool operator!() const noexcept { return m_pInterface == nullptr; }

  // Object identity: equal when both give the same IUnknown.
  template <class Other, class = std::enable_if_t<std::is_base_of_v<IUnknown, Other>>>
  bool operator==(Other* p) const {
    return static_cast<IUnknown*>(m_pInterface) == static_cast<IUnknown*>(p) || CompareUnknown(p) == 0;
  }
  template <class OtherIID>
  bool operator==(const _com_ptr_t<OtherIID>& p) const {
    return *this == p.GetInterfacePtr();
  }
  bool operator==(std::nullptr_t) const noexcept { return m_pInterface == nullptr; }

  HRESULT CreateInstance(const CLSID& rclsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    _Release();
    if (!pOuter)
      return CoCreateInstance(rclsid, nullptr, dwClsContext, GetIID(), reinterpret_cast<void**>(&m_pInterface));
    // An aggregated object is made as its inner unknown, then asked for the interface.
    IUnknown* inner = nullptr;
    HRESULT hr = CoCreateInstance(rclsid, pOuter, dwClsContext, IID_IUnknown, reinterpret_cast<void**>(&inner));
    if (SUCCEEDED(hr)) {
      hr = inner->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_pInterface));
      inner->Release();
      if (FAILED(hr)) m_pInterface = nullptr;
    }
    return hr;
  }
  HRESULT CreateInstance(LPCWSTR clsidString, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    if (!clsidString) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = clsidString[0] == u'{' ? CLSIDFromString(clsidString, &clsid) : CLSIDFromProgID(clsidString, &clsid);
    if (FAILED(hr)) return hr;
    return CreateInstance(clsid, pOuter, dwClsContext);
  }
  HRESULT CreateInstance(LPCSTR clsidStringA, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    if (!clsidStringA) return E_INVALIDARG;
    return CreateInstance(win::ToUtf16(clsidStringA).c_str(), pOuter, dwClsContext);
  }

  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q*& p) const noexcept {
    if (!m_pInterface) return E_POINTER;
    return m_pInterface->QueryInterface(iid, reinterpret_cast<void**>(&p));
  }
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q** p) const noexcept {
    return QueryInterface(iid, *p);
  }

 private:
  void _AddRef() noexcept {
    if (m_pInterface) m_pInterface->AddRef();
  }
  void _Release() noexcept {
    if (m_pInterface) std::exchange(m_pInterface, nullptr)->Release();
  }
  template <class P>
  HRESULT _QueryInterface(P* p) noexcept {
    Interface* found = nullptr;
    HRESULT hr = E_NOINTERFACE;
    if (p) {
      hr = p->QueryInterface(GetIID(), reinterpret_cast<void**>(&found));
      if (FAILED(hr)) found = nullptr;
    }
    Attach(found);
    return hr;
  }
  HRESULT QueryStdInterfaces(const _variant_t& varSrc) noexcept {
    if (varSrc.vt == VT_DISPATCH || varSrc.vt == VT_UNKNOWN) return _QueryInterface(varSrc.punkVal);
    _variant_t unknown;
    HRESULT hr = VariantChangeType(&unknown, &varSrc, 0, VT_UNKNOWN);
    if (FAILED(hr)) {
      _Release();
      return hr;
    }
    return _QueryInterface(unknown.punkVal);
  }
  template <class Other>
  int CompareUnknown(Other* p) const {
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    if (m_pInterface && FAILED(m_pInterface->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)))) a = nullptr;
    if (p && FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)))) b = nullptr;
    if (a) a->Release();
    if (b) b->Release();
    return a == b ? 0 : a < b ? -1 : 1;
  }

  Interface* m_pInterface = nullptr;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, IID) using Interface##Ptr = _com_ptr_t<_com_IIID<Interface, &(IID)>>

_COM_SMARTPTR_TYPEDEF(IUnknown, KOR_UUIDOF(IUnknown));
_COM_SMARTPTR_TYPEDEF(IDispatch, KOR_UUIDOF(IDispatch));
_COM_SMARTPTR_TYPEDEF(ITypeInfo, KOR_UUIDOF(ITypeInfo));
_COM_SMARTPTR_TYPEDEF(IEnumVARIANT, KOR_UUIDOF(IEnumVARIANT));
_COM_SMARTPTR_TYPEDEF(IErrorInfo, KOR_UUIDOF(IErrorInfo));
_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, KOR_UUIDOF(ICreateErrorInfo));
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, KOR_UUIDOF(ISupportErrorInfo));
_COM_SMARTPTR_TYPEDEF(IClassFactory, KOR_UUIDOF(IClassFactory));
_COM_SMARTPTR_TYPEDEF(ISequentialStream, KOR_UUIDOF(ISequentialStream));
_COM_SMARTPTR_TYPEDEF(IStream, KOR_UUIDOF(IStream));
_COM_SMARTPTR_TYPEDEF(IMalloc, KOR_UUIDOF(IMalloc));
