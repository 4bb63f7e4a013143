#include "platform/com/type_description.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/atl_object.h"
#include "platform/com/com_ptr.h"

namespace {

KOR_INTERFACE(ICalc, "5E2B7A40-2222-4B3C-9D4E-000000000001") : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE Fail() = 0;
};
inline constexpr CLSID CLSID_Calc = kor::detail::GuidLiteral("5E2B7A40-2222-4B3C-9D4E-0000000000C1");

_COM_SMARTPTR_TYPEDEF(ICalc, KOR_UUIDOF(ICalc));
constexpr DISPID kAdd = 1, kFail = 2;

void Describe() {
  auto d = std::make_shared<kor::TypeDescription>(IID_ICalc, u"ICalc");
  d->Method<ICalc>(kAdd, u"Add", {{u"a", VT_I4}, {u"b", VT_I4, true}}, [](ICalc* self, VARIANT* args, VARIANT* r) {
    LONG b = args[1].vt == VT_ERROR ? 10 : args[1].lVal;  // b defaults to 10
    r->vt = VT_I4;
    return self->Add(args[0].lVal, b, &r->lVal);
  });
  d->PropertyGet<ICalc>(DISPID_VALUE, u"Name", [](ICalc* self, VARIANT*, VARIANT* r) {
    r->vt = VT_BSTR;
    return self->get_Name(&r->bstrVal);
  });
  d->PropertyPut<ICalc>(DISPID_VALUE, u"Name", VT_BSTR,
                        [](ICalc* self, VARIANT* args, VARIANT*) { return self->put_Name(args[0].bstrVal); });
  d->Method<ICalc>(kFail, u"Fail", {}, [](ICalc* self, VARIANT*, VARIANT*) { return self->Fail(); });
  kor::RegisterTypeDescription(d);
}

class CCalc : public CComObjectRootEx<CComMultiThreadModel>,
              public CComCoClass<CCalc, &CLSID_Calc>,
              public IDispatchImpl<ICalc>,
              public ISupportErrorInfoImpl<&IID_ICalc> {
 public:
  BEGIN_COM_MAP(CCalc)
  COM_INTERFACE_ENTRY(ICalc)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  virtual ~CCalc() = default;

  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    *name = m_name.copy();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    m_name = name;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fail() override { return Error(u"calculator broke", IID_ICalc, E_FAIL); }

  _bstr_t m_name{u"calc"};
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Describe();
    CComObject<CCalc>* p = nullptr;
    ASSERT_EQ(CComObject<CCalc>::CreateInstance(&p), S_OK);
    calc_ = static_cast<ICalc*>(p);
  }

  DISPID IdOf(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(calc_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }

  IDispatchPtr calc_;
};

}  // namespace

TEST_F(DispatchTest, InvokeByNameConvertsArguments) {
  DISPID add = IdOf(u"aDD");  // names compare without case
  EXPECT_EQ(add, kAdd);

  // Arguments come last-first: Add(a = "40", b = 2) with text coerced to VT_I4.
  _variant_t args[2] = {_variant_t(int32_t{2}), _variant_t(u"40")};
  DISPPARAMS dp{args, nullptr, 2, 0};
  _variant_t result;
  ASSERT_EQ(calc_->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);

  // A named argument, and the optional one left out.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"A")};
  DISPID ids[2];
  ASSERT_EQ(calc_->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[1], 0);
  _variant_t named[1] = {_variant_t(int32_t{5})};
  DISPID namedIds[1] = {ids[1]};
  DISPPARAMS dn{named, namedIds, 1, 1};
  ASSERT_EQ(calc_->Invoke(add, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dn, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.lVal, 15);
}

TEST_F(DispatchTest, PropertiesAndDefaultValue) {
  DISPID name = IdOf(u"name");
  _variant_t value(u"renamed");
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &putId, 1, 1};
  ASSERT_EQ(calc_->Invoke(name, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  _variant_t got;
  ASSERT_EQ(calc_->Invoke(name, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
  EXPECT_EQ(_bstr_t(got), _bstr_t(u"renamed"));

  // An object converts to text through its default property.
  _variant_t object(static_cast<IDispatch*>(calc_));
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(VariantChangeType(&text, &object, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"renamed");
  VariantClear(&text);
  EXPECT_EQ(VariantChangeType(&text, &object, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchTest, Errors) {
  struct {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<_variant_t> args;  // in call order
    HRESULT hr;
    UINT argErr;
  } cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0},
      {"method called as put", kAdd, DISPATCH_PROPERTYPUT, {_variant_t(int32_t{1})}, DISP_E_MEMBERNOTFOUND, 0},
      {"too few", kAdd, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, 0},
      {"too many", kAdd, DISPATCH_METHOD,
       {_variant_t(int32_t{1}), _variant_t(int32_t{2}), _variant_t(int32_t{3})}, DISP_E_BADPARAMCOUNT, 0},
      {"text that is no number", kAdd, DISPATCH_METHOD, {_variant_t(int32_t{1}), _variant_t(u"x")},
       DISP_E_TYPEMISMATCH, 0},
      {"number too big", kAdd, DISPATCH_METHOD, {_variant_t(1e12), _variant_t(int32_t{1})}, DISP_E_OVERFLOW, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<_variant_t> reversed(c.args.rbegin(), c.args.rend());
    DISPPARAMS dp{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT argErr = 77;
    _variant_t result;
    EXPECT_EQ(calc_->Invoke(c.id, IID_NULL, 0, c.flags, &dp, &result, nullptr, &argErr), c.hr);
    if (c.hr == DISP_E_TYPEMISMATCH || c.hr == DISP_E_OVERFLOW) {
      EXPECT_EQ(argErr, c.argErr);
    }
  }

  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Subtract")};
  DISPID id = 0;
  EXPECT_EQ(calc_->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  // A failing member reports through EXCEPINFO, filled from its error object.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO excep{};
  EXPECT_EQ(calc_->Invoke(kFail, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_FAIL);
  ASSERT_NE(excep.bstrDescription, nullptr);
  EXPECT_EQ(std::u16string(excep.bstrDescription), u"calculator broke");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);

  // Through the smart pointer the same failure carries the error object.
  ICalcPtr calc(calc_);
  try {
    HRESULT hr = calc->Fail();
    if (FAILED(hr)) _com_issue_errorex(hr, calc, IID_ICalc);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
    EXPECT_EQ(e.Description(), _bstr_t(u"calculator broke"));
  }
}

TEST_F(DispatchTest, TypeInfoDescribesTheInterface) {
  UINT count = 0;
  ASSERT_EQ(calc_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfoPtr info;
  ASSERT_EQ(calc_->GetTypeInfo(0, 0, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ICalc);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  info->ReleaseTypeAttr(attr);
  BSTR names[3] = {};
  UINT got = 0;
  ASSERT_EQ(info->GetNames(kAdd, names, 3, &got), S_OK);
  ASSERT_EQ(got, 3u);
  EXPECT_EQ(std::u16string(names[0]), u"Add");
  EXPECT_EQ(std::u16string(names[2]), u"b");
  for (BSTR& b : names) SysFreeString(b);
  // Invoke through the type information on the interface pointer.
  ICalcPtr calc(calc_);
  _variant_t args[1] = {_variant_t(int32_t{1})};
  DISPPARAMS dp{args, nullptr, 1, 0};
  _variant_t result;
  ASSERT_EQ(info->Invoke(static_cast<ICalc*>(calc), kAdd, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 11);
}
