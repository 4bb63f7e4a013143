#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

#include "platform/com/atl_object.h"

namespace {

KOR_INTERFACE(IShape, "6B1A2C10-0000-4000-8000-000000000001") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Area(double* area) = 0;
};
KOR_INTERFACE(IMissing, "6B1A2C10-0000-4000-8000-000000000002") : IUnknown {};
KOR_INTERFACE(IBroken, "6B1A2C10-0000-4000-8000-000000000003") : IUnknown {};
_COM_SMARTPTR_TYPEDEF(IShape, KOR_UUIDOF(IShape));
_COM_SMARTPTR_TYPEDEF(IMissing, KOR_UUIDOF(IMissing));
_COM_SMARTPTR_TYPEDEF(IBroken, KOR_UUIDOF(IBroken));

int gLive = 0;

// Answers IShape, refuses IMissing and fails IBroken with E_ACCESSDENIED.
class Square : public CComObjectRootEx<CComMultiThreadModel>, public IShape {
 public:
  Square() { ++gLive; }
  virtual ~Square() { --gLive; }
  HRESULT _InternalQueryInterface(REFIID iid, void** ppv) {
    if (iid == IID_IBroken) {
      *ppv = nullptr;
      return E_ACCESSDENIED;
    }
    return kor::detail::QueryInterfaceList<Square, IShape>(this, iid, ppv);
  }
  KOR_COM_MAP_TAIL()
  HRESULT STDMETHODCALLTYPE Area(double* area) override {
    *area = 4;
    return S_OK;
  }
};

IUnknownPtr MakeSquare() {
  CComObject<Square>* p = nullptr;
  EXPECT_EQ(CComObject<Square>::CreateInstance(&p), S_OK);
  return IUnknownPtr(static_cast<IShape*>(p));
}

}  // namespace

TEST(ComPtrTest, ConstructionFromAnotherInterfaceQueries) {
  {
    IUnknownPtr unknown = MakeSquare();
    IShapePtr shape(unknown);
    ASSERT_TRUE(shape);
    double area = 0;
    EXPECT_EQ(shape->Area(&area), S_OK);
    EXPECT_EQ(area, 4);
    EXPECT_TRUE(shape == unknown.GetInterfacePtr());

    // E_NOINTERFACE leaves the pointer null without throwing ...
    IMissingPtr missing(unknown);
    EXPECT_FALSE(missing);
    // ... and using it throws E_POINTER.
    try {
      missing->AddRef();
      FAIL() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_POINTER);
    }
    // Other failures throw.
    try {
      IBrokenPtr broken(unknown);
      FAIL() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_ACCESSDENIED);
      EXPECT_EQ(std::u16string(e.ErrorMessage()), u"Access is denied.");
    }
    IShapePtr fromVariant(_variant_t(unknown.GetInterfacePtr()));
    EXPECT_TRUE(fromVariant);
    IShapePtr moved;
    moved = std::move(fromVariant);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(fromVariant);
    IShape* raw = shape.Detach();
    EXPECT_FALSE(shape);
    shape.Attach(raw);
    EXPECT_EQ(gLive, 1);
  }
  EXPECT_EQ(gLive, 0);
}

TEST(ComPtrTest, CreateInstanceFromTheClassTableAndProgId) {
  static const CLSID kClsid = kor::detail::GuidLiteral("6B1A2C10-0000-4000-8000-0000000000C1");
  kor::RegisterComClass(
      kClsid,
      [](REFIID riid, void** ppv) {
        CComObject<CComClassFactory>* factory = nullptr;
        HRESULT hr = CComObject<CComClassFactory>::CreateInstance(&factory);
        if (FAILED(hr)) return hr;
        factory->SetVoid(reinterpret_cast<void*>(&CComCreator<CComObject<Square>>::CreateInstance));
        factory->AddRef();
        hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
      },
      u"Test.Square.1");
  IShapePtr shape;
  EXPECT_EQ(shape.CreateInstance(kClsid), S_OK);
  EXPECT_TRUE(shape);
  IShapePtr byProgId(u"test.square.1");
  EXPECT_TRUE(byProgId);
  EXPECT_FALSE(byProgId == shape.GetInterfacePtr());
  EXPECT_EQ(shape.CreateInstance(u"No.Such.Class"), CO_E_CLASSSTRING);
  try {
    IShapePtr none(kor::detail::GuidLiteral("6B1A2C10-0000-4000-8000-0000000000C2"));
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
  }
  shape = nullptr;
  byProgId = nullptr;
  kor::UnregisterComClass(kClsid);
  EXPECT_EQ(gLive, 0);
}

TEST(ComPtrTest, ComErrorCarriesErrorInfo) {
  ICreateErrorInfoPtr create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"the reason"));
  IErrorInfoPtr info(create);
  _com_error e(E_FAIL, info.Detach());
  EXPECT_EQ(e.Description(), _bstr_t(u"the reason"));
  _com_error copy = e;
  EXPECT_EQ(copy.Description(), _bstr_t("the reason"));
  EXPECT_EQ(_com_error(static_cast<HRESULT>(0x80040205u)).WCode(), 5);
  EXPECT_EQ(std::u16string(_com_error(static_cast<HRESULT>(0x80040205u)).ErrorMessage()), u"IDispatch error #5");
  EXPECT_EQ(std::u16string(_com_error(static_cast<HRESULT>(0x80071234u)).ErrorMessage()),
            u"Unknown error 0x80071234");
}
