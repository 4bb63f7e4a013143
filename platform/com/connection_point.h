#pragma once
// Connection points: an object offers outgoing (event) interfaces through
// IConnectionPointContainer; clients Advise a sink of the interface and get a cookie back.
//
//   class CSource : public CComObjectRootEx<CComMultiThreadModel>,
//                   public IConnectionPointContainerImpl<CSource>, public ISource {
//     ...COM map with COM_INTERFACE_ENTRY(IConnectionPointContainer)...
//     std::vector<KorConnectionPoint*> KorConnectionPoints() { return {&m_events}; }
//     KorConnectionPoint m_events{static_cast<IConnectionPointContainer*>(this), IID_IEvents};
//   };
//   m_events.Fire<IEvents>([&](IEvents* sink) { return sink->Changed(); });

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"

struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

KOR_INTERFACE(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07") : IUnknown {
  // The pUnk of each record is AddRef'd for the caller.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** ppEnum) = 0;
};

KOR_INTERFACE(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;
};

KOR_INTERFACE(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) = 0;
};

KOR_INTERFACE(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

// One outgoing interface of a container, held as a member of it: its count is the container's,
// so it lives exactly as long as the container. Cookies start at 1 and are never reused.
class KorConnectionPoint final : public IConnectionPoint {
 public:
  // container: the owner, not AddRef'd (this object is part of it).
  KorConnectionPoint(IConnectionPointContainer* container, REFIID iid) : m_container(container), m_iid(iid) {}
  ~KorConnectionPoint();
  KorConnectionPoint(const KorConnectionPoint&) = delete;
  KorConnectionPoint& operator=(const KorConnectionPoint&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  // The sink must answer the interface (CONNECT_E_CANNOTCONNECT otherwise).
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

  REFIID Iid() const { return m_iid; }
  // The advised sinks as they are now, each AddRef'd; release them with ReleaseSinks.
  std::vector<IUnknown*> SnapshotSinks();
  static void ReleaseSinks(std::vector<IUnknown*>& sinks);

  // Calls `call` for every sink advised when firing starts. A sink may unadvise (itself or
  // others) during the event: the sinks are held for the whole firing. Returns the first failure
  // a sink gave, S_OK otherwise; every sink is called either way.
  template <class Sink, class F>
  HRESULT Fire(F&& call) {
    std::vector<IUnknown*> sinks = SnapshotSinks();
    HRESULT result = S_OK;
    for (IUnknown* sink : sinks) {
      HRESULT hr = call(static_cast<Sink*>(sink));
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    ReleaseSinks(sinks);
    return result;
  }

 private:
  IConnectionPointContainer* m_container;
  IID m_iid;
  std::mutex m_mutex;
  std::vector<std::pair<DWORD, IUnknown*>> m_sinks;  // each AddRef'd, as the event interface
  DWORD m_nextCookie = 1;
};

// An enumerator over a copy of the list; each point is AddRef'd for as long as it holds it.
HRESULT KorCreateEnumConnectionPoints(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** ppEnum);

// IConnectionPointContainer over the points T lists in KorConnectionPoints().
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (KorConnectionPoint* point : static_cast<T*>(this)->KorConnectionPoints()) {
      if (point->Iid() == riid) {
        point->AddRef();
        *ppCP = point;
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    std::vector<KorConnectionPoint*> points = static_cast<T*>(this)->KorConnectionPoints();
    return KorCreateEnumConnectionPoints(std::vector<IConnectionPoint*>(points.begin(), points.end()), ppEnum);
  }
};

// Finds the container's point for iid and advises pUnk on it.
HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw);
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw);
