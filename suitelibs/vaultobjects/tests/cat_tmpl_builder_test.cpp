// The catalog-template builder: made by class id, templates keep their text, calls are recorded
// and a failure can be queued.

#include <gtest/gtest.h>

#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/vaultobjects.h"

namespace {

using namespace KORDM;

std::u16string TextOf(ICatalogTemplate* tmpl) {
  CComQIPtr<ICatalogTemplateExt> ext(tmpl);
  if (!ext) return u"<no ext>";
  BSTR text = nullptr;
  EXPECT_EQ(ext->GetAsString(&text), S_OK);
  std::u16string out(text, SysStringLen(text));
  SysFreeString(text);
  return out;
}

CComPtr<ICatTmplBuilder> NewBuilder() {
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(CoCreateInstance(CLSID_CatTmplBuilder, nullptr, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown)),
            S_OK);
  EXPECT_EQ(OleRun(unknown), S_OK);
  return CComQIPtr<ICatTmplBuilder>(unknown);
}

TEST(CatTmplBuilderTest, TemplatesKeepTheirTextAndCallsAreRecorded) {
  kor::vaultobjects::ResetBuilder();
  CComPtr<ICatTmplBuilder> builder = NewBuilder();
  ASSERT_TRUE(builder);

  CComPtr<ICatalogTemplate> built, fresh, none;
  BSTR text = SysAllocString(u"<Table cols=\"D;L\"/>");
  ASSERT_EQ(builder->BuildCatTmpl(text, nullptr, &built), S_OK);
  EXPECT_EQ(TextOf(built), u"<Table cols=\"D;L\"/>");
  ASSERT_EQ(builder->CreateNewTmpl(nullptr, &fresh), S_OK);
  EXPECT_EQ(TextOf(fresh), kor::vaultobjects::kNewTemplateText);
  EXPECT_EQ(builder->BuildCatTmpl(nullptr, nullptr, &none), E_INVALIDARG);
  EXPECT_FALSE(none);

  kor::vaultobjects::FailNextBuild(E_ACCESSDENIED);
  EXPECT_EQ(builder->BuildCatTmpl(text, nullptr, &none), E_ACCESSDENIED);
  EXPECT_FALSE(none);
  EXPECT_EQ(builder->BuildCatTmpl(text, nullptr, &none), S_OK) << "a failure is given once";
  SysFreeString(text);

  const auto calls = kor::vaultobjects::BuilderCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].method, u"BuildCatTmpl");
  EXPECT_EQ(calls[0].text, u"<Table cols=\"D;L\"/>");
  EXPECT_EQ(calls[1].method, u"CreateNewTmpl");
  EXPECT_TRUE(calls[2].text.empty());

  // A template answers its two interfaces and nothing else of the builder's.
  EXPECT_FALSE(CComQIPtr<ICatTmplBuilder>(built));
  CComPtr<ITableHeader> header;
  EXPECT_EQ(built->GetHeader(&header), E_NOTIMPL);
}

}  // namespace
