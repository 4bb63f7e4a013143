#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/com/atl_object.h"

namespace {

KOR_INTERFACE(IEvents, "9D7E0C31-1111-4A2B-8C3D-000000000001") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Changed(LONG value) = 0;
};
KOR_INTERFACE(IOtherEvents, "9D7E0C31-1111-4A2B-8C3D-000000000002") : IUnknown {};
KOR_INTERFACE(ISource, "9D7E0C31-1111-4A2B-8C3D-000000000003") : IUnknown {};

int gSources = 0;

class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public IConnectionPointContainerImpl<CSource>,
                public ISource {
 public:
  BEGIN_COM_MAP(CSource)
  COM_INTERFACE_ENTRY(ISource)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  CSource() { ++gSources; }
  virtual ~CSource() { --gSources; }

  std::vector<KorConnectionPoint*> KorConnectionPoints() { return {&m_events}; }
  HRESULT Fire(LONG value) {
    return m_events.Fire<IEvents>([&](IEvents* sink) { return sink->Changed(value); });
  }

  KorConnectionPoint m_events{static_cast<IConnectionPointContainer*>(this), IID_IEvents};
};

class CSink : public CComObjectRootEx<CComMultiThreadModel>, public IEvents {
 public:
  KOR_COM_INTERFACES(CSink, IEvents)
  virtual ~CSink() = default;
  HRESULT STDMETHODCALLTYPE Changed(LONG value) override {
    m_seen.push_back(value);
    if (m_onEvent) m_onEvent();
    return S_OK;
  }
  std::vector<LONG> m_seen;
  std::function<void()> m_onEvent;
};

template <class T>
T* Make() {
  CComObject<T>* p = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&p), S_OK);
  p->AddRef();
  return p;
}

}  // namespace

TEST(ConnectionPointTest, AdvisedSinkReceivesEventsUntilUnadvised) {
  CSource* source = Make<CSource>();
  CSink* first = Make<CSink>();
  CSink* second = Make<CSink>();
  IUnknown* unk = static_cast<ISource*>(source);

  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(AtlAdvise(unk, static_cast<IEvents*>(first), IID_IEvents, &c1), S_OK);
  ASSERT_EQ(AtlAdvise(unk, static_cast<IEvents*>(second), IID_IEvents, &c2), S_OK);
  EXPECT_NE(c1, 0u);
  EXPECT_NE(c1, c2);

  // The first sink unadvises itself during the event; the second still gets it.
  first->m_onEvent = [&] {
    EXPECT_EQ(AtlUnadvise(unk, IID_IEvents, c1), S_OK);
    first->m_onEvent = nullptr;
  };
  EXPECT_EQ(source->Fire(1), S_OK);
  EXPECT_EQ(first->m_seen, std::vector<LONG>{1});
  EXPECT_EQ(second->m_seen, std::vector<LONG>{1});
  EXPECT_EQ(source->Fire(2), S_OK);
  EXPECT_EQ(first->m_seen, std::vector<LONG>{1});
  EXPECT_EQ(second->m_seen, (std::vector<LONG>{1, 2}));

  EXPECT_EQ(AtlUnadvise(unk, IID_IEvents, c1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(AtlAdvise(unk, static_cast<IEvents*>(first), IID_IOtherEvents, &c1), CONNECT_E_NOCONNECTION);
  first->Release();
  second->Release();
  source->Release();  // the second sink is still advised; the source releases it
  EXPECT_EQ(gSources, 0);
}

TEST(ConnectionPointTest, PointsAndConnectionsEnumerate) {
  CSource* source = Make<CSource>();
  CSink* sink = Make<CSink>();
  IConnectionPointContainer* container = source;
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IID_IEvents, &point), S_OK);
  source->Release();
  EXPECT_EQ(gSources, 1);  // the point keeps its container

  // A sink without the event interface cannot connect.
  CComObject<CSource>* notASink = nullptr;
  ASSERT_EQ(CComObject<CSource>::CreateInstance(&notASink), S_OK);
  notASink->AddRef();
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(static_cast<ISource*>(notASink), &cookie), CONNECT_E_CANNOTCONNECT);
  notASink->Release();

  ASSERT_EQ(point->Advise(static_cast<IEvents*>(sink), &cookie), S_OK);
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, cookie);
  EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(static_cast<IEvents*>(sink)));
  data[0].pUnk->Release();
  connections->Release();

  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(back->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* listed = nullptr;
  EXPECT_EQ(points->Next(1, &listed, nullptr), S_OK);
  EXPECT_EQ(listed, point);
  listed->Release();
  EXPECT_EQ(points->Next(1, &listed, nullptr), S_FALSE);
  points->Release();
  back->Release();

  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  point->Release();
  EXPECT_EQ(gSources, 0);
  sink->Release();
}
