#pragma once
// The class library's resource chain. Resources are looked up first in the current resource
// module (AfxGetResourceHandle), then in the resource modules of the extension libraries, newest
// first (each CDynLinkLibrary enters at the head of the chain), then in the system libraries.
// Module state switching (AFX_MANAGE_STATE) only saves and restores the resource handle.

#include <string>

#include "platform/mfc/cstringt.h"
#include "platform/mfc/object.h"
#include "platform/win/dialogs.h"

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
HINSTANCE AfxGetInstanceHandle();

// The module of the chain that has the resource; the current resource handle when none has it.
HINSTANCE AfxFindResourceHandle(const char16_t* name, const char16_t* type);
// The module of the chain that has the string; null when none has it.
HINSTANCE AfxFindStringResourceHandle(UINT id);
// Loads a string of the chain into the buffer (truncated and terminated); its length, 0 when the
// string is not found.
int AfxLoadString(UINT id, char16_t* buffer, UINT maxBuffer = 256);

struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;  // where the library's resources are; its module unless changed
};

// Initialises an extension library's record once: module and resource module are the handle.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Takes the library's CDynLinkLibrary objects out of the chain and deletes them.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// An extension library's place in the resource chain; constructing one enters it.
class CDynLinkLibrary : public CCmdTarget {
  DECLARE_DYNAMIC(CDynLinkLibrary)
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system = FALSE);
  CDynLinkLibrary(HINSTANCE module, HINSTANCE resource);
  ~CDynLinkLibrary() override;

  HMODULE m_hModule;
  HMODULE m_hResource;
  BOOL m_bSystem;
};

struct AFX_MODULE_STATE {};
AFX_MODULE_STATE* AfxGetModuleState();
AFX_MODULE_STATE* AfxGetStaticModuleState();
AFX_MODULE_STATE* AfxGetAppModuleState();

// Keeps the resource handle of its scope's start and puts it back at the end.
class AFX_MAINTAIN_STATE {
 public:
  explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE();
  AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
  AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

 private:
  HINSTANCE m_hSavedResource;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE korManageState_(p)

// A message box through MessageBoxW (no owner, the default caption); returns the button chosen.
int AfxMessageBox(const char16_t* text, UINT type = MB_OK, UINT helpId = 0);
// The prompt is a string of the resource chain.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

namespace mfc {
// A string of one module; false when it has none with that id.
bool LoadResourceText(HINSTANCE module, UINT id, std::u16string& text);
// A string of the first module of the chain that has it.
bool LoadChainText(UINT id, std::u16string& text);
}  // namespace mfc
