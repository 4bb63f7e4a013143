#include "platform/com/connection_point.h"

#include "platform/com/atl_object.h"

namespace {

// Copies of enumerated items: interface pointers are AddRef'd, released with the enumerator.
void Hold(IConnectionPoint* p) { p->AddRef(); }
void Drop(IConnectionPoint* p) { p->Release(); }
void Hold(const CONNECTDATA& d) { d.pUnk->AddRef(); }
void Drop(const CONNECTDATA& d) { d.pUnk->Release(); }

// A snapshot enumerator; clones share nothing but copies of the items.
template <class Base, class Item>
class CSnapshotEnum : public CComObjectRootEx<CComMultiThreadModel>, public Base {
 public:
  BEGIN_COM_MAP(CSnapshotEnum)
  COM_INTERFACE_ENTRY(Base)
  END_COM_MAP()
  virtual ~CSnapshotEnum() {
    for (const Item& item : m_items) Drop(item);
  }

  static HRESULT Create(const std::vector<Item>& items, size_t position, Base** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CSnapshotEnum>* e = nullptr;
    HRESULT hr = CComObject<CSnapshotEnum>::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    e->m_items = items;
    for (const Item& item : e->m_items) Hold(item);
    e->m_position = position;
    return e->QueryInterface(KOR_UUIDOF(Base), reinterpret_cast<void**>(ppEnum));
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    CComObjectLock<CSnapshotEnum> lock(this);
    ULONG n = 0;
    while (n < count && m_position < m_items.size()) {
      out[n] = m_items[m_position++];
      Hold(out[n]);
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    CComObjectLock<CSnapshotEnum> lock(this);
    size_t left = m_items.size() - m_position;
    m_position += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    CComObjectLock<CSnapshotEnum> lock(this);
    m_position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Base** ppEnum) override {
    CComObjectLock<CSnapshotEnum> lock(this);
    return Create(m_items, m_position, ppEnum);
  }

 private:
  std::vector<Item> m_items;
  size_t m_position = 0;
};

}  // namespace

KorConnectionPoint::~KorConnectionPoint() {
  for (auto& [cookie, sink] : m_sinks) sink->Release();
}

HRESULT KorConnectionPoint::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppvObject = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG KorConnectionPoint::AddRef() { return m_container->AddRef(); }

ULONG KorConnectionPoint::Release() { return m_container->Release(); }

HRESULT KorConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = m_iid;
  return S_OK;
}

HRESULT KorConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  m_container->AddRef();
  *ppCPC = m_container;
  return S_OK;
}

HRESULT KorConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  IUnknown* sink = nullptr;
  if (FAILED(pUnkSink->QueryInterface(m_iid, reinterpret_cast<void**>(&sink))) || !sink)
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nextCookie == 0) {
    sink->Release();
    return CONNECT_E_ADVISELIMIT;
  }
  DWORD cookie = m_nextCookie++;
  m_sinks.emplace_back(cookie, sink);
  *pdwCookie = cookie;
  return S_OK;
}

HRESULT KorConnectionPoint::Unadvise(DWORD dwCookie) {
  IUnknown* sink = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
      if (it->first == dwCookie) {
        sink = it->second;
        m_sinks.erase(it);
        break;
      }
    }
  }
  if (!sink) return CONNECT_E_NOCONNECTION;
  sink->Release();  // outside the lock: the sink's destructor may call back
  return S_OK;
}

HRESULT KorConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  std::vector<CONNECTDATA> items;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [cookie, sink] : m_sinks) items.push_back({sink, cookie});
    for (auto& item : items) item.pUnk->AddRef();
  }
  HRESULT hr = CSnapshotEnum<IEnumConnections, CONNECTDATA>::Create(items, 0, ppEnum);
  for (auto& item : items) item.pUnk->Release();
  return hr;
}

std::vector<IUnknown*> KorConnectionPoint::SnapshotSinks() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<IUnknown*> sinks;
  sinks.reserve(m_sinks.size());
  for (auto& [cookie, sink] : m_sinks) {
    sink->AddRef();
    sinks.push_back(sink);
  }
  return sinks;
}

void KorConnectionPoint::ReleaseSinks(std::vector<IUnknown*>& sinks) {
  for (IUnknown* sink : sinks) sink->Release();
  sinks.clear();
}

HRESULT KorCreateEnumConnectionPoints(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** ppEnum) {
  return CSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*>::Create(points, 0, ppEnum);
}

namespace {
HRESULT FindPoint(IUnknown* pUnkCP, const IID& iid, IConnectionPoint** point) {
  *point = nullptr;
  if (!pUnkCP) return E_INVALIDARG;
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  hr = container->FindConnectionPoint(iid, point);
  container->Release();
  return hr;
}
}  // namespace

HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw) {
  if (!pdw) return E_POINTER;
  IConnectionPoint* point = nullptr;
  HRESULT hr = FindPoint(pUnkCP, iid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Advise(pUnk, pdw);
  point->Release();
  return hr;
}

HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
  IConnectionPoint* point = nullptr;
  HRESULT hr = FindPoint(pUnkCP, iid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Unadvise(dw);
  point->Release();
  return hr;
}
