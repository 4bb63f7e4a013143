#include "foundation/messages/library_globals.h"

#include <mutex>

#include "foundation/streams/zipped_page_stream.h"
#include "platform/win/module.h"

namespace KorFoundryModule {

namespace {

std::mutex& StateLock() {
  static auto* lock = new std::mutex;  // never destroyed: the detach at exit still takes it
  return *lock;
}

bool gAttached = false;

}  // namespace

AFX_EXTENSION_MODULE& ExtensionModule() {
  static auto* module = new AFX_EXTENSION_MODULE;
  return *module;
}

void ProcessAttach() {
  std::lock_guard<std::mutex> hold(StateLock());
  if (gAttached) return;
  AFX_EXTENSION_MODULE& module = ExtensionModule();
  if (!AfxInitExtensionModule(module, GetModuleHandleW(u"foundry"))) return;
  new CDynLinkLibrary(module);  // owned by the chain; AfxTermExtensionModule deletes it
  // The runtime's small-block heap threshold (1000 bytes when unset) has no counterpart in the C
  // library's allocator here: there is nothing to set.
  gAttached = true;
}

void ProcessDetach() {
  std::lock_guard<std::mutex> hold(StateLock());
  if (!gAttached) return;
  CDataMemZippedStream::StopThreadPool();
  AfxTermExtensionModule(ExtensionModule());
  gAttached = false;
}

}  // namespace KorFoundryModule

namespace {

// Attaches while the library loads and detaches when it is unloaded or the process ends.
struct CModuleLifetime {
  CModuleLifetime() { KorFoundryModule::ProcessAttach(); }
  ~CModuleLifetime() { KorFoundryModule::ProcessDetach(); }
  CModuleLifetime(const CModuleLifetime&) = delete;
  CModuleLifetime& operator=(const CModuleLifetime&) = delete;
};

CModuleLifetime gModuleLifetime;

}  // namespace
