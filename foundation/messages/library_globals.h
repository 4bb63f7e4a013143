#pragma once
// What this library sets up when a process loads it and tears down when it is unloaded (or the
// process ends). Both run from a static object of the library; the other globals of the library
// belong to their own classes and start empty or are built on first use. The page-size option
// "DefPageSize" is read once, by the first paged memory stream rather than at load: the command
// line and the registry folder the parser reads are settled only once the program runs.

#include "platform/mfc/resource_chain.h"

namespace KorFoundryModule {

// The library's extension-module record.
AFX_EXTENSION_MODULE& ExtensionModule();

// At load: initialises the extension module and enters the library into the chain of extension
// libraries.
void ProcessAttach();
// At unload: stops the pooled helper threads of the zipped streams (each is given 500 ms, then
// left to end on its own, which is logged) and takes the library out of the chain. Repeating it
// does nothing more.
void ProcessDetach();

}  // namespace KorFoundryModule
