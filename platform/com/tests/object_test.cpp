#include "platform/com/atl_object.h"

#include <gtest/gtest.h>

#include "platform/com/atl_ptr.h"

namespace {

KOR_INTERFACE(IOuter, "7A4B3C20-3333-4C5D-8E6F-000000000001") : IUnknown {};
KOR_INTERFACE(IInner, "7A4B3C20-3333-4C5D-8E6F-000000000002") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Ping() = 0;
};

int gObjects = 0;

class CInner : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CInner>, public IInner {
 public:
  BEGIN_COM_MAP(CInner)
  COM_INTERFACE_ENTRY(IInner)
  END_COM_MAP()
  CInner() { ++gObjects; }
  virtual ~CInner() { --gObjects; }
  HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }
};

class CLoner : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CLoner>, public IInner {
 public:
  DECLARE_NOT_AGGREGATABLE(CLoner)
  DECLARE_CLASSFACTORY_SINGLETON(CLoner)
  BEGIN_COM_MAP(CLoner)
  COM_INTERFACE_ENTRY(IInner)
  END_COM_MAP()
  CLoner() { ++gObjects; }
  virtual ~CLoner() { --gObjects; }
  HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }
};

// Answers IInner through an aggregated CInner.
class COuter : public CComObjectRootEx<CComMultiThreadModel>, public IOuter {
 public:
  BEGIN_COM_MAP(COuter)
  COM_INTERFACE_ENTRY(IOuter)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IInner, m_inner)
  END_COM_MAP()
  COuter() { ++gObjects; }
  virtual ~COuter() { --gObjects; }

  HRESULT FinalConstruct() {
    return CInner::_CreatorClass::CreateInstance(static_cast<IOuter*>(this), IID_IUnknown,
                                                 reinterpret_cast<void**>(&m_inner));
  }
  void FinalRelease() { m_inner.Release(); }

  CComPtr<IUnknown> m_inner;
};

}  // namespace

TEST(ObjectTest, AggregatedObjectSharesIdentityAndCount) {
  {
    CComObject<COuter>* outer = nullptr;
    ASSERT_EQ(CComObject<COuter>::CreateInstance(&outer), S_OK);
    CComPtr<IOuter> o(outer);
    EXPECT_EQ(gObjects, 2);

    CComQIPtr<IInner> inner(static_cast<IUnknown*>(o.p));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Ping(), S_OK);
    EXPECT_EQ(outer->m_dwRef.load(), 2u);  // the inner interface counts on the outer object
    EXPECT_TRUE(inner.IsEqualObject(o));   // one identity
    CComQIPtr<IOuter> back(static_cast<IUnknown*>(inner.p));
    EXPECT_EQ(back.p, o.p);
  }
  EXPECT_EQ(gObjects, 0);

  // Without an outer object an aggregatable class makes a plain object; a non-aggregatable one
  // refuses an outer object.
  CComPtr<IInner> plain;
  EXPECT_EQ(CInner::CreateInstance(&plain), S_OK);
  CComPtr<IInner> refused;
  EXPECT_EQ(CLoner::CreateInstance(static_cast<IUnknown*>(plain.p), &refused), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused.p, nullptr);
  CComPtr<IInner> moved;
  moved = std::move(plain);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(plain);
  plain = moved;
  EXPECT_EQ(CComAggObject<CInner>::CreateInstance(nullptr, nullptr), E_POINTER);
  plain.Release();
  moved.Release();
  EXPECT_EQ(gObjects, 0);
}

TEST(ObjectTest, SingletonClassObjectGivesOneObjectThatCountsNeverFree) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(kor::GetAtlClassObject<CLoner>(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IInner> a, b;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInner, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInner, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a.p, b.p);
  a.Release();
  b.Release();
  EXPECT_EQ(gObjects, 1);  // still there
  IUnknown* outer = factory;
  IUnknown* none = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&none)), CLASS_E_NOAGGREGATION);
  factory.Release();
  EXPECT_EQ(gObjects, 0);  // gone with its class object
}

TEST(ObjectTest, AtlHolders) {
  CComBSTR text(u"ab");
  text += u"C";
  text.Append(u'\0');
  EXPECT_EQ(text.Length(), 4u);
  CComBSTR copy = text;
  EXPECT_TRUE(copy == text);
  copy.ToUpper();
  EXPECT_FALSE(copy == text);
  EXPECT_TRUE(CComBSTR() == CComBSTR(u""));
  EXPECT_EQ(std::u16string(CComBSTR(IID_IInner).m_str), u"{7A4B3C20-3333-4C5D-8E6F-000000000002}");

  CComVariant v(int32_t{7});
  EXPECT_EQ(v.ChangeType(VT_BSTR), S_OK);
  EXPECT_TRUE(v == CComVariant(u"7"));
  v = 2.5;
  EXPECT_EQ(v.vt, VT_R8);
  BSTR out = nullptr;
  EXPECT_EQ(v.CopyTo(&out), S_OK);
  EXPECT_EQ(std::u16string(out), u"2.5");
  SysFreeString(out);
}
