#pragma once
// The ATL holders: CComPtr / CComQIPtr (interface pointers), CComBSTR (an owned BSTR) and
// CComVariant (an owned VARIANT). Unlike the _com_ types they report failures as HRESULTs and
// never throw.

#include <memory>
#include <utility>

#include "platform/com/class_table.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/win/text.h"

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& lp) noexcept : CComPtr(lp.p) {}
  CComPtr(CComPtr&& lp) noexcept : p(std::exchange(lp.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* lp) noexcept {
    if (p != lp) {
      if (lp) lp->AddRef();
      T* old = std::exchange(p, lp);
      if (old) old->Release();
    }
    return *this;
  }
  CComPtr& operator=(const CComPtr& lp) noexcept { return *this = lp.p; }
  CComPtr& operator=(CComPtr&& lp) noexcept {
    if (this != std::addressof(lp)) {
      Release();
      p = std::exchange(lp.p, nullptr);
    }
    return *this;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  // Releases what is held and gives the address to receive a new pointer.
  T** operator&() noexcept {
    Release();
    return &p;
  }
  T* operator->() const noexcept { return p; }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T* pT) const noexcept { return p == pT; }
  bool operator<(T* pT) const noexcept { return p < pT; }

  void Release() noexcept {
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }
  // Takes p2's reference over.
  void Attach(T* p2) noexcept {
    Release();
    p = p2;
  }
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T** ppT) const noexcept {
    if (!ppT) return E_POINTER;
    *ppT = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) return E_POINTER;
    if (!p) return E_POINTER;
    return p->QueryInterface(KOR_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }
  // Same object: both give the same IUnknown.
  bool IsEqualObject(IUnknown* pOther) const noexcept {
    if (!p && !pOther) return true;
    if (!p || !pOther) return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    bool same = a && a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, KOR_UUIDOF(T), reinterpret_cast<void**>(&p));
  }
  HRESULT CoCreateInstance(LPCOLESTR szProgID, IUnknown* pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(szProgID, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, pUnkOuter, dwClsContext);
  }

  T* p = nullptr;
};

// A CComPtr that asks with QueryInterface when given another interface.
template <class T, const IID* piid = &kor_uuid_v<T>>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<T>(lp.p) {}
  CComQIPtr(IUnknown* lp) noexcept { Query(lp); }
  template <class Q, class = std::enable_if_t<!std::is_same_v<Q, T> && !std::is_same_v<Q, IUnknown>>>
  CComQIPtr(const CComPtr<Q>& lp) noexcept {
    Query(lp.p);
  }

  CComQIPtr& operator=(T* lp) noexcept {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& lp) noexcept {
    CComPtr<T>::operator=(lp.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* lp) noexcept {
    T* found = nullptr;
    if (lp && FAILED(lp->QueryInterface(*piid, reinterpret_cast<void**>(&found)))) found = nullptr;
    this->Attach(found);
    return *this;
  }

 private:
  void Query(IUnknown* lp) noexcept {
    if (lp && FAILED(lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p)))) this->p = nullptr;
  }
};

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  // nSize units, zero.
  explicit CComBSTR(int nSize) : m_str(SysAllocStringLen(nullptr, static_cast<UINT>(nSize))) {}
  CComBSTR(int nSize, LPCOLESTR sz) : m_str(SysAllocStringLen(sz, static_cast<UINT>(nSize))) {}
  CComBSTR(LPCOLESTR pSrc) : m_str(SysAllocString(pSrc)) {}
  CComBSTR(const char* pSrc) {
    if (pSrc) {
      std::u16string wide = win::ToUtf16(pSrc);
      m_str = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
  }
  // "{8-4-4-4-12}".
  explicit CComBSTR(REFGUID guid) {
    std::u16string text = win::GuidToString(guid);
    m_str = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
  CComBSTR(CComBSTR&& src) noexcept : m_str(std::exchange(src.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src) {
    if (m_str != src.m_str) {
      BSTR copy = src.Copy();
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& src) noexcept {
    if (this != std::addressof(src)) {
      SysFreeString(m_str);
      m_str = std::exchange(src.m_str, nullptr);
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR pSrc) {
    if (pSrc != m_str) {
      BSTR copy = SysAllocString(pSrc);
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }

  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return SysStringByteLen(m_str); }
  operator BSTR() const noexcept { return m_str; }
  BSTR* operator&() noexcept { return &m_str; }
  bool operator!() const noexcept { return m_str == nullptr; }
  // Unit by unit over the whole length; no text equals empty text.
  bool operator==(const CComBSTR& other) const noexcept {
    unsigned int n = Length();
    if (n != other.Length()) return false;
    for (unsigned int i = 0; i < n; ++i)
      if (m_str[i] != other.m_str[i]) return false;
    return true;
  }
  bool operator==(LPCOLESTR other) const { return *this == CComBSTR(other); }

  BSTR Copy() const {
    return m_str ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str)) : nullptr;
  }
  HRESULT CopyTo(BSTR* pbstr) const {
    if (!pbstr) return E_POINTER;
    *pbstr = Copy();
    return *pbstr || !m_str ? S_OK : E_OUTOFMEMORY;
  }
  void Attach(BSTR src) noexcept {
    if (m_str != src) {
      SysFreeString(m_str);
      m_str = src;
    }
  }
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(LPCOLESTR lpsz, int nLen) {
    if (!lpsz || nLen <= 0) return S_OK;
    unsigned int old = Length();
    BSTR joined = SysAllocStringLen(nullptr, old + static_cast<unsigned int>(nLen));
    if (!joined) return E_OUTOFMEMORY;
    for (unsigned int i = 0; i < old; ++i) joined[i] = m_str[i];
    for (int i = 0; i < nLen; ++i) joined[old + static_cast<unsigned int>(i)] = lpsz[i];
    SysFreeString(m_str);
    m_str = joined;
    return S_OK;
  }
  HRESULT Append(const CComBSTR& bstrSrc) { return Append(bstrSrc.m_str, static_cast<int>(bstrSrc.Length())); }
  HRESULT Append(LPCOLESTR lpsz) {
    if (!lpsz) return S_OK;
    int n = 0;
    while (lpsz[n]) ++n;
    return Append(lpsz, n);
  }
  HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
  HRESULT AppendBSTR(BSTR p) { return Append(p, static_cast<int>(SysStringLen(p))); }
  CComBSTR& operator+=(const CComBSTR& bstrSrc) {
    Append(bstrSrc);
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR pszSrc) {
    Append(pszSrc);
    return *this;
  }
  HRESULT ToLower() {
    for (unsigned int i = 0; i < Length(); ++i) m_str[i] = win::ToLower(m_str[i]);
    return S_OK;
  }
  HRESULT ToUpper() {
    for (unsigned int i = 0; i < Length(); ++i) m_str[i] = win::ToUpper(m_str[i]);
    return S_OK;
  }

  BSTR m_str = nullptr;
};

class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  CComVariant(const VARIANT& varSrc) {
    VariantInit(this);
    VariantCopy(this, &varSrc);
  }
  CComVariant(const CComVariant& varSrc) : VARIANT() {
    VariantInit(this);
    VariantCopy(this, &varSrc);
  }
  CComVariant(LPCOLESTR lpszSrc) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(lpszSrc);
  }
  CComVariant(bool bSrc) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(int32_t nSrc, VARTYPE vtSrc = VT_I4) noexcept {
    VariantInit(this);
    vt = vtSrc == VT_ERROR || vtSrc == VT_INT ? vtSrc : VARTYPE{VT_I4};
    lVal = nSrc;
  }
  CComVariant(BYTE nSrc) noexcept {
    VariantInit(this);
    vt = VT_UI1;
    bVal = nSrc;
  }
  CComVariant(short nSrc) noexcept {
    VariantInit(this);
    vt = VT_I2;
    iVal = nSrc;
  }
  CComVariant(uint32_t nSrc) noexcept {
    VariantInit(this);
    vt = VT_UI4;
    ulVal = nSrc;
  }
  CComVariant(long long nSrc) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = nSrc;
  }
  CComVariant(long nSrc) noexcept : CComVariant(static_cast<long long>(nSrc)) {}
  CComVariant(float fltSrc) noexcept {
    VariantInit(this);
    vt = VT_R4;
    fltVal = fltSrc;
  }
  CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) noexcept {
    VariantInit(this);
    vt = vtSrc == VT_DATE ? VARTYPE{VT_DATE} : VARTYPE{VT_R8};
    dblVal = dblSrc;
  }
  CComVariant(IDispatch* pSrc) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = pSrc;
    if (pSrc) pSrc->AddRef();
  }
  CComVariant(IUnknown* pSrc) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = pSrc;
    if (pSrc) pSrc->AddRef();
  }
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& varSrc) {
    if (this != &varSrc) VariantCopy(this, &varSrc);
    return *this;
  }
  CComVariant& operator=(const VARIANT& varSrc) {
    if (static_cast<VARIANT*>(this) != &varSrc) VariantCopy(this, &varSrc);
    return *this;
  }
  template <class V>
  CComVariant& operator=(V value) {
    CComVariant fresh(value);
    std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(fresh));
    return *this;
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* pSrc) { return pSrc ? VariantCopy(this, pSrc) : E_POINTER; }
  HRESULT CopyTo(BSTR* pstrDest) const {
    if (!pstrDest) return E_POINTER;
    *pstrDest = nullptr;
    if (vt == VT_BSTR) {
      *pstrDest = SysAllocStringByteLen(reinterpret_cast<const char*>(bstrVal), SysStringByteLen(bstrVal));
      return S_OK;
    }
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, this, 0, VT_BSTR);
    if (SUCCEEDED(hr)) *pstrDest = text.bstrVal;
    return hr;
  }
  // Takes pSrc's value over, leaving it empty.
  HRESULT Attach(VARIANT* pSrc) {
    if (!pSrc) return E_INVALIDARG;
    HRESULT hr = VariantClear(this);
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *pSrc;
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  // Moves the value into pDest (cleared first), leaving this empty.
  HRESULT Detach(VARIANT* pDest) {
    if (!pDest) return E_POINTER;
    HRESULT hr = VariantClear(pDest);
    if (FAILED(hr)) return hr;
    *pDest = *this;
    vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) {
    return VariantChangeType(this, pSrc ? pSrc : this, 0, vtNew);
  }
  bool operator==(const VARIANT& varSrc) const noexcept;
  bool operator!=(const VARIANT& varSrc) const noexcept { return !(*this == varSrc); }
};

inline bool CComVariant::operator==(const VARIANT& varSrc) const noexcept {
  if (this == &varSrc) return true;
  if (vt != varSrc.vt) return false;
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR: {
      UINT a = SysStringByteLen(bstrVal), b = SysStringByteLen(varSrc.bstrVal);
      if (a != b) return false;
      for (UINT i = 0; i < a / 2; ++i)
        if (bstrVal[i] != varSrc.bstrVal[i]) return false;
      return true;
    }
    case VT_I1: case VT_UI1: return bVal == varSrc.bVal;
    case VT_I2: case VT_UI2: case VT_BOOL: return iVal == varSrc.iVal;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return lVal == varSrc.lVal;
    case VT_R4: return fltVal == varSrc.fltVal;
    case VT_R8: case VT_DATE: return dblVal == varSrc.dblVal;
    default: return llVal == varSrc.llVal;
  }
}
