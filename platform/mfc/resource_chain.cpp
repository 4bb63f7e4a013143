#include "platform/mfc/resource_chain.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/module.h"
#include "platform/win/resources.h"

namespace {

const std::u16string* StringOf(HINSTANCE module, UINT id, std::shared_ptr<const win::ResourceFile>& file) {
  DWORD error = ERROR_SUCCESS;
  file = win::ResourceFileOf(module, error);
  return file ? file->FindString(id) : nullptr;
}

bool ModuleHasString(HINSTANCE module, UINT id) {
  std::shared_ptr<const win::ResourceFile> file;
  return StringOf(module, id, file) != nullptr;
}

bool ModuleText(HINSTANCE module, UINT id, std::u16string& text) {
  std::shared_ptr<const win::ResourceFile> file;
  const std::u16string* found = StringOf(module, id, file);
  if (!found) return false;
  text = *found;
  return true;
}

bool ModuleHasResource(HINSTANCE module, const char16_t* name, const char16_t* type) {
  return FindResourceW(module, name, type) != nullptr;
}

struct Chain {
  std::mutex mutex;
  std::vector<CDynLinkLibrary*> libraries;  // head (newest) first
  std::atomic<HINSTANCE> resource{nullptr};
  std::atomic<bool> resourceSet{false};
};

Chain& TheChain() {
  static Chain* chain = new Chain;  // extension libraries may leave after static destruction
  return *chain;
}

// The first module of the chain for which `has` is true (null is the program's own resources).
template <typename Has>
std::optional<HINSTANCE> Search(Has has) {
  HINSTANCE current = AfxGetResourceHandle();
  if (has(current)) return current;
  Chain& c = TheChain();
  std::vector<CDynLinkLibrary*> libraries;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    libraries = c.libraries;
  }
  for (bool system : {false, true}) {
    for (CDynLinkLibrary* lib : libraries) {
      if (static_cast<bool>(lib->m_bSystem) == system && lib->m_hResource && has(lib->m_hResource)) {
        return lib->m_hResource;
      }
    }
  }
  return std::nullopt;
}

AFX_MODULE_STATE g_moduleState;

}  // namespace

HINSTANCE AfxGetInstanceHandle() { return GetModuleHandleW(nullptr); }

HINSTANCE AfxGetResourceHandle() {
  Chain& c = TheChain();
  return c.resourceSet ? c.resource.load() : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE resource) {
  Chain& c = TheChain();
  c.resource = resource;
  c.resourceSet = true;
}

HINSTANCE AfxFindResourceHandle(const char16_t* name, const char16_t* type) {
  return Search([&](HINSTANCE h) { return ModuleHasResource(h, name, type); }).value_or(AfxGetResourceHandle());
}

HINSTANCE AfxFindStringResourceHandle(UINT id) {
  return Search([&](HINSTANCE h) { return ModuleHasString(h, id); }).value_or(nullptr);
}

int AfxLoadString(UINT id, char16_t* buffer, UINT maxBuffer) {
  if (!buffer || maxBuffer == 0) return 0;
  std::u16string text;
  if (!mfc::LoadChainText(id, text)) {
    buffer[0] = 0;
    return 0;
  }
  const size_t n = std::min<size_t>(text.size(), maxBuffer - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

namespace mfc {

bool LoadResourceText(HINSTANCE module, UINT id, std::u16string& text) { return ModuleText(module, id, text); }

bool LoadChainText(UINT id, std::u16string& text) {
  const auto module = Search([&](HINSTANCE h) { return ModuleHasString(h, id); });
  return module && ModuleText(*module, id, text);
}

}  // namespace mfc

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  if (!state.bInitialized) {
    state.hModule = module;
    state.hResource = module;
    state.bInitialized = TRUE;
  }
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) {
  std::vector<CDynLinkLibrary*> mine;
  {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (CDynLinkLibrary* lib : c.libraries) {
      if (lib->m_hModule == state.hModule) mine.push_back(lib);
    }
  }
  for (CDynLinkLibrary* lib : mine) delete lib;
}

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.libraries.insert(c.libraries.begin(), this);
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE module, HINSTANCE resource)
    : m_hModule(module), m_hResource(resource), m_bSystem(FALSE) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.libraries.insert(c.libraries.begin(), this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> lock(c.mutex);
  std::erase(c.libraries, this);
}

AFX_MODULE_STATE* AfxGetModuleState() { return &g_moduleState; }
AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_moduleState; }
AFX_MODULE_STATE* AfxGetAppModuleState() { return &g_moduleState; }

AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE*) : m_hSavedResource(AfxGetResourceHandle()) {}
AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() { AfxSetResourceHandle(m_hSavedResource); }

int AfxMessageBox(const char16_t* text, UINT type, UINT) { return MessageBoxW(nullptr, text ? text : u"", nullptr, type); }

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  CStringW prompt;
  if (!prompt.LoadString(promptId)) TRACE(u"AfxMessageBox: no string %u\n", promptId);
  return AfxMessageBox(prompt, type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}
