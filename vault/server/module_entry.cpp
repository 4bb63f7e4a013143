#include "vault/server/module_entry.h"

#include "foundation/config/lang_resource_manager.h"
#include "platform/win/module.h"

namespace KorVaultServerModule {

namespace {

bool gAttached = false;

}  // namespace

AFX_EXTENSION_MODULE& ExtensionModule() {
  static auto* module = new AFX_EXTENSION_MODULE;
  return *module;
}

bool ProcessAttach() {
  if (gAttached) return true;
  if (!AfxInitExtensionModule(ExtensionModule(), GetModuleHandleW(u"vaultserver"))) return false;
  new CDynLinkLibrary(ExtensionModule());  // owned by the chain; AfxTermExtensionModule deletes it
  gAttached = true;
  return true;
}

void ProcessDetach() {
  if (!gAttached) return;
  AfxTermExtensionModule(ExtensionModule());
  gAttached = false;
}

HINSTANCE WidgetResources() {
  // Asked for once: the manager loads the library again on every call.
  static HINSTANCE handle = CKorLangResourceManager::GetInstance()->GetResourceHandle(u"widgetres");
  return handle;
}

}  // namespace KorVaultServerModule

CKorResourceSwitch::CKorResourceSwitch() : mSaved(AfxGetResourceHandle()) {
  if (HINSTANCE texts = KorVaultServerModule::WidgetResources()) AfxSetResourceHandle(texts);
}

CKorResourceSwitch::~CKorResourceSwitch() { AfxSetResourceHandle(mSaved); }

namespace {

struct CModuleLifetime {
  CModuleLifetime() { KorVaultServerModule::ProcessAttach(); }
  ~CModuleLifetime() { KorVaultServerModule::ProcessDetach(); }
  CModuleLifetime(const CModuleLifetime&) = delete;
  CModuleLifetime& operator=(const CModuleLifetime&) = delete;
};

CModuleLifetime gModuleLifetime;

}  // namespace
