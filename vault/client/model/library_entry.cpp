#include "vault/client/model/library_entry.h"

#include "platform/win/module.h"

namespace KorVaultClientModule {

namespace {

using TGetResourceHandle = HINSTANCE (*)();

bool gAttached = false;
TGetResourceHandle gGetResourceHandle = nullptr;

}  // namespace

AFX_EXTENSION_MODULE& ExtensionModule() {
  static auto* module = new AFX_EXTENSION_MODULE;
  return *module;
}

bool ProcessAttach() {
  if (gAttached) return true;
  if (!AfxInitExtensionModule(ExtensionModule(), GetModuleHandleW(u"vaultclient"))) return false;
  HMODULE foundry = GetModuleHandleW(u"foundry");
  if (!foundry) foundry = LoadLibraryW(u"foundry");
  if (!foundry) return false;
  gGetResourceHandle = reinterpret_cast<TGetResourceHandle>(GetProcAddress(foundry, "GetResourceHandle"));
  if (!gGetResourceHandle) return false;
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
  static HINSTANCE handle = gGetResourceHandle ? gGetResourceHandle() : nullptr;
  return handle;
}

}  // namespace KorVaultClientModule

namespace {

struct CModuleLifetime {
  CModuleLifetime() { KorVaultClientModule::ProcessAttach(); }
  ~CModuleLifetime() { KorVaultClientModule::ProcessDetach(); }
  CModuleLifetime(const CModuleLifetime&) = delete;
  CModuleLifetime& operator=(const CModuleLifetime&) = delete;
};

CModuleLifetime gModuleLifetime;

}  // namespace
