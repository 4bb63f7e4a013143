#pragma once
// The vault's catalog objects as the document model meets them: the KORDM interfaces of catalog
// templates, object collections and the server locator, and the catalog-template builder class
// (CatTmplBuilder) in the process's class table.
//
// The builder makes templates that keep the description text they were built from and give it
// back through ICatalogTemplateExt::GetAsString; a new template starts from a fixed empty table
// text. The builder's calls are recorded, and tests can make its next build fail.

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"

namespace KORDM {

// Declared ahead so the bodies can name each other.
#define KOR_VAULTOBJECTS_INTERFACE(name, text)                        \
  struct name;                                                        \
  KOR_DECLARE_UUID(name, text)                                        \
  inline constexpr IID IID_##name = ::kor::detail::GuidLiteral(text); \
  _COM_SMARTPTR_TYPEDEF(name, KOR_UUIDOF(name));

KOR_VAULTOBJECTS_INTERFACE(ICatalogTemplate, "6E2C4B51-7C0A-4B0E-9D36-2F0E8A5D1C01")
KOR_VAULTOBJECTS_INTERFACE(ICatalogTemplateExt, "83524A1B-C004-4B3D-A50E-B3268F7D457A")
KOR_VAULTOBJECTS_INTERFACE(ICatTmplBuilder, "89DA950B-A66B-4DC5-ABCF-34E35EC69709")
KOR_VAULTOBJECTS_INTERFACE(IServerLocator, "27CBD73A-BE26-4F32-9875-7D1A0E442C48")
KOR_VAULTOBJECTS_INTERFACE(IObjectsCollection, "6B0F3E12-5A41-4C2D-9E7B-3D1A0C8F2E51")
KOR_VAULTOBJECTS_INTERFACE(ITableHeader, "2B7C61E4-0D35-4F8A-9C21-6E4D8A3B5F10")
KOR_VAULTOBJECTS_INTERFACE(ICatalogItem, "5D19A7C2-8E44-4B6F-A0D3-1C7E9F2B4A68")
KOR_VAULTOBJECTS_INTERFACE(IKorDdl, "7A3E2C90-4B1D-4E57-8F62-0D9C5B1A3E74")

// A collection of vault objects (a catalog): Reset, then GetNext until it gives S_FALSE.
struct IObjectsCollection : IUnknown {
  STDMETHOD(Reset)() PURE;
  // The next item (an attribute collection or an object id) with a reference for the caller;
  // S_FALSE and null at the end.
  STDMETHOD(GetNext)(IUnknown** item) PURE;
};

// The column header of a catalog table; also answers as the collection of its columns.
struct ITableHeader : IUnknown {};
// One row of a catalog table.
struct ICatalogItem : IUnknown {
  STDMETHOD(GetIndex)(LONG* index) PURE;
};
// The description object of a catalog document.
struct IKorDdl : IUnknown {};

// A catalog table of the vault.
struct ICatalogTemplate : IUnknown {
  STDMETHOD(GetHeader)(ITableHeader** header) PURE;
  STDMETHOD(GetItemByIndex)(LONG index, ICatalogItem** item) PURE;
  STDMETHOD(GetDdl)(IKorDdl** ddl) PURE;
};

struct ICatalogTemplateExt : IUnknown {
  // The template's description text, a new string for the caller.
  STDMETHOD(GetAsString)(BSTR* text) PURE;
};

// Answers a catalog object's questions about the document that holds it.
struct IServerLocator : IUnknown {
  STDMETHOD(LocateServer)(BSTR serverId, BSTR* path) PURE;
  STDMETHOD(GetClientPath)(BSTR* path) PURE;
  STDMETHOD(GetClientUnits)(BSTR* units) PURE;
};

// Makes catalog templates against the vault that the locator stands for.
struct ICatTmplBuilder : IUnknown {
  STDMETHOD(CreateNewTmpl)(IServerLocator* locator, ICatalogTemplate** result) PURE;
  // A template from its description text; E_INVALIDARG for an empty text.
  STDMETHOD(BuildCatTmpl)(BSTR text, IServerLocator* locator, ICatalogTemplate** result) PURE;
};

#undef KOR_VAULTOBJECTS_INTERFACE

struct CatTmplBuilder;
KOR_DECLARE_UUID(CatTmplBuilder, "7DD987D3-1D1B-45C3-9B36-3BB212E78831")
inline constexpr CLSID CLSID_CatTmplBuilder = ::kor::detail::GuidLiteral("7DD987D3-1D1B-45C3-9B36-3BB212E78831");

}  // namespace KORDM

namespace kor::vaultobjects {

// The description text of a template made by CreateNewTmpl.
inline constexpr const char16_t* kNewTemplateText = u"<CatalogTemplate/>";

// Registers CatTmplBuilder (ProgID "KorDm.CatTmplBuilder") in the process's class table; done
// when the library loads, repeating it is harmless. Referenced here so that every user of this
// header links the library.
bool RegisterBuilderClass();
inline const bool kBuilderClassRegistered = RegisterBuilderClass();

// One call on a builder: "CreateNewTmpl" or "BuildCatTmpl", its text and whether a locator came.
struct BuilderCall {
  std::u16string method;
  std::u16string text;
  bool withLocator = false;
};
std::vector<BuilderCall> BuilderCalls();
// The next build fails with hr (and makes nothing); it is recorded all the same.
void FailNextBuild(HRESULT hr);
// Forgets the recorded calls and a pending failure.
void ResetBuilder();

}  // namespace kor::vaultobjects
