#pragma once
// COM objects in the ATL manner. A class derives from CComObjectRootEx and its interfaces and
// lists them in a COM map; CComObject<T> (plain, deleted at the last Release), CComAggObject<T>
// (aggregated: the outer object's unknown controls identity and count) and CComObjectGlobal<T>
// (a singleton whose count never frees it) supply IUnknown.
//
//   class CThing : public CComObjectRootEx<CComMultiThreadModel>,
//                  public CComCoClass<CThing, &CLSID_Thing>, public IThing {
//    public:
//     BEGIN_COM_MAP(CThing)
//       COM_INTERFACE_ENTRY(IThing)
//     END_COM_MAP()
//   };
//
// or, for a plain list of interfaces: KOR_COM_INTERFACES(CThing, IThing, IOther).
// Counts are atomic whatever the thread model; Lock/Unlock take the object's own mutex.

#include <atomic>
#include <mutex>
#include <new>

#include "platform/com/class_table.h"
#include "platform/com/error_info.h"

class CComMultiThreadModel {};
class CComSingleThreadModel {};
using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

template <class ThreadModel>
class CComObjectRootEx {
 public:
  using _ThreadModel = ThreadModel;

  ULONG InternalAddRef() { return ++m_dwRef; }
  ULONG InternalRelease() { return --m_dwRef; }
  // Both run around FinalConstruct, which may hand out and drop references to the object.
  void InternalFinalConstructAddRef() { InternalAddRef(); }
  void InternalFinalConstructRelease() { InternalRelease(); }
  HRESULT _AtlInitialConstruct() { return S_OK; }
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void SetVoid(void*) {}

  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

  void Lock() { m_critsec.lock(); }
  void Unlock() { m_critsec.unlock(); }

  std::atomic<ULONG> m_dwRef{0};
  IUnknown* m_pOuterUnknown = nullptr;

 private:
  std::recursive_mutex m_critsec;
};
using CComObjectRoot = CComObjectRootEx<CComObjectThreadModel>;

// Holds an object's lock for a scope: CComObjectLock<CThing> lock(this).
template <class T>
class CComObjectLock {
 public:
  explicit CComObjectLock(T* p) : m_p(p) { m_p->Lock(); }
  ~CComObjectLock() { m_p->Unlock(); }
  CComObjectLock(const CComObjectLock&) = delete;
  CComObjectLock& operator=(const CComObjectLock&) = delete;

 private:
  T* m_p;
};

namespace kor::detail {
// The first interface in a map is the object's identity (its IUnknown).
template <class Self, class First, class... Rest>
HRESULT QueryInterfaceList(Self* self, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown || iid == KOR_UUIDOF(First)) {
    found = static_cast<First*>(self);
  } else {
    (static_cast<void>(found == nullptr && iid == KOR_UUIDOF(Rest) ? (found = static_cast<Rest*>(self), true) : false),
     ...);
  }
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  *ppv = found;
  return S_OK;
}

// A new object's construction steps, with a reference held while FinalConstruct runs.
template <class T>
HRESULT RunFinalConstruct(T* p) {
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->_AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = p->FinalConstruct();
  p->InternalFinalConstructRelease();
  return hr;
}

// Constructs a new object and hands it out, or deletes it; S_FALSE counts as a failure.
template <class T>
HRESULT FinishCreate(T* p, T** pp) {
  HRESULT hr = RunFinalConstruct(p);
  if (hr != S_OK) {
    delete p;
    return FAILED(hr) ? hr : E_FAIL;
  }
  *pp = p;
  return S_OK;
}
}  // namespace kor::detail

// The COM map leaves IUnknown pure in the class; CComObject and its kind implement it.
#define KOR_COM_MAP_TAIL()                                                               \
  virtual ULONG STDMETHODCALLTYPE AddRef() override = 0;                                 \
  virtual ULONG STDMETHODCALLTYPE Release() override = 0;                                \
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override = 0;

#define KOR_COM_INTERFACES(x, ...)                                                       \
 public:                                                                                 \
  HRESULT _InternalQueryInterface(REFIID kor_iid, void** kor_ppv) {                      \
    return ::kor::detail::QueryInterfaceList<x, __VA_ARGS__>(this, kor_iid, kor_ppv);    \
  }                                                                                      \
  KOR_COM_MAP_TAIL()

#define BEGIN_COM_MAP(x)                                           \
 public:                                                           \
  HRESULT _InternalQueryInterface(REFIID kor_iid, void** kor_ppv) { \
    using _ComMapClass = x;                                        \
    if (!kor_ppv) return E_POINTER;                                \
    *kor_ppv = nullptr;                                            \
    bool kor_first = true;                                         \
    (void)kor_first;

#define KOR_COM_ENTRY_PTR(iid, expr)                                         \
  if (kor_iid == (iid) || (kor_first && kor_iid == IID_IUnknown)) {          \
    IUnknown* kor_p = (expr);                                                \
    kor_p->AddRef();                                                         \
    *kor_ppv = kor_p;                                                        \
    return S_OK;                                                             \
  }                                                                          \
  kor_first = false;

#define COM_INTERFACE_ENTRY(I) KOR_COM_ENTRY_PTR(KOR_UUIDOF(I), static_cast<I*>(static_cast<_ComMapClass*>(this)))
#define COM_INTERFACE_ENTRY_IID(iid, I) KOR_COM_ENTRY_PTR(iid, static_cast<I*>(static_cast<_ComMapClass*>(this)))
// I reached through the base `via`, where I is a base more than once.
#define COM_INTERFACE_ENTRY2(I, via) \
  KOR_COM_ENTRY_PTR(KOR_UUIDOF(I), static_cast<I*>(static_cast<via*>(static_cast<_ComMapClass*>(this))))
#define COM_INTERFACE_ENTRY2_IID(iid, I, via) \
  KOR_COM_ENTRY_PTR(iid, static_cast<I*>(static_cast<via*>(static_cast<_ComMapClass*>(this))))
// An interface answered by an aggregated inner object.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                 \
  if (kor_iid == (iid) && (punk)) return (punk)->QueryInterface(kor_iid, kor_ppv); \
  kor_first = false;
// The map of a base class.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                          \
  {                                                                                   \
    HRESULT kor_hr = classname::_InternalQueryInterface(kor_iid, kor_ppv);            \
    if (kor_hr != E_NOINTERFACE) return kor_hr;                                       \
    kor_first = false;                                                                \
  }

#define END_COM_MAP()      \
    return E_NOINTERFACE;  \
  }                        \
  KOR_COM_MAP_TAIL()

// A plain object: deleted when its count returns to zero.
template <class Base>
class CComObject : public Base {
 public:
  explicit CComObject(void* = nullptr) {}
  virtual ~CComObject() { this->FinalRelease(); }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = this->InternalRelease();
    if (count == 0) {
      // References taken and dropped by FinalRelease must not delete the object again.
      this->m_dwRef = 0x40000000u;
      delete this;
    }
    return count;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(KOR_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }

  // The new object has a count of zero; FinalConstruct has run.
  static HRESULT CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<Base>();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    return kor::detail::FinishCreate(p, pp);
  }
};

// No module lock is kept, so this is the plain object.
template <class Base>
using CComObjectNoLock = CComObject<Base>;

// A singleton: the count is kept but never frees the object, which lives as long as its owner.
template <class Base>
class CComObjectGlobal : public Base {
 public:
  explicit CComObjectGlobal(void* = nullptr) {
    m_hResFinalConstruct = kor::detail::RunFinalConstruct(this);
  }
  virtual ~CComObjectGlobal() { this->FinalRelease(); }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef() + 1; }
  ULONG STDMETHODCALLTYPE Release() override { return this->InternalRelease() + 1; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }

  HRESULT m_hResFinalConstruct;
};

// The object inside an aggregate: its IUnknown is the outer object's.
template <class Base>
class CComContainedObject : public Base {
 public:
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->OuterAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->OuterRelease(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    return this->OuterQueryInterface(iid, ppvObject);
  }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// The inner, non-delegating unknown of an aggregated object. The outer object holds it and asks
// it for the contained object's interfaces.
template <class Contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  explicit CComAggObject(void* pv) : m_contained(pv) {}
  virtual ~CComAggObject() { m_contained.FinalRelease(); }

  HRESULT _AtlInitialConstruct() { return m_contained._AtlInitialConstruct(); }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }

  ULONG STDMETHODCALLTYPE AddRef() override { return InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = InternalRelease();
    if (count == 0) {
      m_dwRef = 0x40000000u;
      delete this;
    }
    return count;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (iid == IID_IUnknown) {
      *ppvObject = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }

  static HRESULT CreateInstance(IUnknown* pUnkOuter, CComAggObject<Contained>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* p = new (std::nothrow) CComAggObject<Contained>(pUnkOuter);
    if (!p) return E_OUTOFMEMORY;
    return kor::detail::FinishCreate(p, pp);
  }

  CComContainedObject<Contained> m_contained;
};

// ---- creators: make an object and ask it for an interface ----

using _ATL_CREATORFUNC = HRESULT(void* pv, REFIID riid, void** ppv);

template <class T1>
class CComCreator {
 public:
  // pv is the outer unknown (or, for class factories, the creator function they serve).
  static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* p = new (std::nothrow) T1(pv);
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    HRESULT hr = kor::detail::RunFinalConstruct(p);
    if (hr == S_OK) hr = p->QueryInterface(riid, ppv);
    if (hr != S_OK) {
      delete p;
      if (SUCCEEDED(hr)) hr = E_FAIL;
    }
    return hr;
  }
};

template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
    return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(pv, riid, ppv);
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT CreateInstance(void*, REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return hr;
  }
};

#define DECLARE_AGGREGATABLE(x) \
  using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x) \
  using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
#define DECLARE_ONLY_AGGREGATABLE(x) \
  using _CreatorClass = CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>>;
#define DECLARE_PROTECT_FINAL_CONSTRUCT()
#define DECLARE_CLASSFACTORY() using _ClassFactoryCreatorClass = CComCreator<CComObject<CComClassFactory>>;
#define DECLARE_CLASSFACTORY_SINGLETON(obj) \
  using _ClassFactoryCreatorClass = CComCreator<CComObject<CComClassFactorySingleton<obj>>>;

// The class object of a creatable class: makes objects with the creator function it is given.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  virtual ~CComClassFactory() = default;

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObject);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// A class object that gives every caller the same object, made on first use.
template <class T>
class CComClassFactorySingleton : public CComClassFactory {
 public:
  ~CComClassFactorySingleton() override { delete m_obj; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    std::lock_guard<std::mutex> lock(m_create);
    if (!m_obj) {
      m_obj = new (std::nothrow) CComObjectGlobal<T>();
      if (!m_obj) return E_OUTOFMEMORY;
      if (FAILED(m_obj->m_hResFinalConstruct)) {
        HRESULT hr = m_obj->m_hResFinalConstruct;
        delete m_obj;
        m_obj = nullptr;
        return hr;
      }
    }
    return m_obj->QueryInterface(riid, ppvObject);
  }

 private:
  std::mutex m_create;
  CComObjectGlobal<T>* m_obj = nullptr;
};

// Sets the thread's error information (description, source = the class's ProgID, interface)
// and returns hRes, or DISP_E_EXCEPTION when hRes is 0.
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);

// Answers that the one interface piid reports errors through the thread's error object.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)

  static const CLSID& GetObjectCLSID() { return *pclsid; }
  static LPCOLESTR GetObjectDescription() { return nullptr; }
  static HRESULT Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
  }
  template <class Q>
  static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
    return T::_CreatorClass::CreateInstance(punkOuter, KOR_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, KOR_UUIDOF(Q), reinterpret_cast<void**>(pp));
  }
};

namespace kor {
// The class object of an ATL-style class (its _ClassFactoryCreatorClass serving its _CreatorClass).
template <class T>
HRESULT GetAtlClassObject(REFIID riid, void** ppv) {
  return T::_ClassFactoryCreatorClass::CreateInstance(reinterpret_cast<void*>(&T::_CreatorClass::CreateInstance),
                                                      riid, ppv);
}
}  // namespace kor

#define KOR_CONCAT_INNER(a, b) a##b
#define KOR_CONCAT(a, b) KOR_CONCAT_INNER(a, b)

// Registers the class in the process's class table when the library loads.
#define OBJECT_ENTRY_AUTO(clsid, class)                                                              \
  [[maybe_unused]] static const bool KOR_CONCAT(kor_object_entry_, __LINE__) =                                        \
      ::kor::RegisterComClass(clsid, [](REFIID kor_riid, void** kor_ppv) {                           \
        return ::kor::GetAtlClassObject<class>(kor_riid, kor_ppv);                                   \
      });
