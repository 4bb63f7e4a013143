#pragma once
// The library's entry: vaultserver is a class-library extension module, and its texts (messages
// of placement and naming) come from the resource library "widgetres".

#include "platform/mfc/resource_chain.h"

namespace KorVaultServerModule {

AFX_EXTENSION_MODULE& ExtensionModule();
// Process attach: the extension module is initialised and enters the resource chain; false when
// it cannot be.
bool ProcessAttach();
void ProcessDetach();
// The module handle of "widgetres" for the current language; taken from the language resource
// manager on first use (the manager settles the process's language then), null when it cannot
// be loaded.
HINSTANCE WidgetResources();

}  // namespace KorVaultServerModule

// Makes "widgetres" the class library's resource module for its scope, for the calls that show
// its texts; the module before comes back at the end.
class CKorResourceSwitch {
 public:
  CKorResourceSwitch();
  ~CKorResourceSwitch();
  CKorResourceSwitch(const CKorResourceSwitch&) = delete;
  CKorResourceSwitch& operator=(const CKorResourceSwitch&) = delete;

 private:
  HINSTANCE mSaved;
};
