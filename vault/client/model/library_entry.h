#pragma once
// What the document-model library sets up when a process loads it and tears down when it is
// unloaded: its extension-module record in the chain of extension libraries, and the basic-
// services function that hands out the resource library "widgetres", from which it loads its
// messages. The resource library itself is asked for on first use, once the program has settled
// its language.

#include "platform/mfc/resource_chain.h"

namespace KorVaultClientModule {

AFX_EXTENSION_MODULE& ExtensionModule();
// False when the extension module could not be initialised or the basic-services library or its
// "GetResourceHandle" could not be found.
bool ProcessAttach();
void ProcessDetach();
// The resource library "widgetres", asked for once; null when it cannot be loaded.
HINSTANCE WidgetResources();

}  // namespace KorVaultClientModule
