#include "vault/client/blocks/catalog_service.h"

#include "platform/com/com_error.h"
#include "vault/server/object_store.h"
#include "vault/server/pdm_server.h"

namespace {

// The vault server locator of the document; the server layer hands it out with one reference.
CComPtr<KORDM::IServerLocator> ServerLocatorOf(int rti) {
  CComPtr<KORDM::IServerLocator> locator;
  locator.Attach(CKorPdmServer::StInstance()->GetServerLocator(rti));
  return locator;
}

// The service object, created and run; null when it lacks its interface.
CComPtr<KORDM::ICatTmplBuilder> NewBuilder() {
  return CKorObjectStore::Create<KORDM::ICatTmplBuilder>(KORDM::CLSID_CatTmplBuilder);
}

}  // namespace

bool CatalogSucceeded(HRESULT hr) {
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  return SUCCEEDED(hr);
}

CComPtr<KORDM::ICatalogTemplate> BuildCatalogTemplate(const std::u16string& text, int rti) {
  CComPtr<KORDM::IServerLocator> locator = ServerLocatorOf(rti);
  CComPtr<KORDM::ICatTmplBuilder> builder = NewBuilder();
  if (!builder) return nullptr;
  CComBSTR body(static_cast<int>(text.size()), text.c_str());
  CComPtr<KORDM::ICatalogTemplate> made;
  if (!CatalogSucceeded(builder->BuildCatTmpl(body, locator, &made))) return nullptr;
  return made;
}

bool GetCatalogTemplateText(KORDM::ICatalogTemplate* catalogTemplate, CComBSTR& text) {
  CComPtr<KORDM::ICatalogTemplateExt> ext;
  if (!catalogTemplate ||
      !CatalogSucceeded(catalogTemplate->QueryInterface(KORDM::IID_ICatalogTemplateExt, reinterpret_cast<void**>(&ext))))
    return false;
  return CatalogSucceeded(ext->GetAsString(&text));
}
