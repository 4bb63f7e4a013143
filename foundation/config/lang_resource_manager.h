#pragma once
// Finds and loads a module's resource library for the process's language: the text resource file
// "<resource root>/<language>/<module>.dll", falling back to the english one. The resource root is
// the "Resource" folder beside the foundry module. The language comes from the command-line option
// "Lang" and is confirmed by a line of "postfix.txt" in the resource root.

#include "platform/mfc/cstringt.h"
#include "platform/win/types.h"

class CKorLangResourceManager {
 public:
  virtual ~CKorLangResourceManager() = default;
  CKorLangResourceManager(const CKorLangResourceManager&) = default;
  CKorLangResourceManager& operator=(const CKorLangResourceManager&) = default;

  // The manager; the first call settles the language for the process.
  static CKorLangResourceManager* GetInstance();

  // The module's resource library, loaded again on every call; null when neither the language's
  // nor the english library loads.
  HINSTANCE GetResourceHandle(const char16_t* module);
  // The folder of the current language: resource root + "/" + language.
  CStringW GetResourcePath();
  // GetResourcePath in the ANSI code page; the caller frees it with delete[].
  char* GetResPath();
  // False when the program runs only to register a COM server (regsvr32).
  static bool IsVorlanexModule();

  // Tests put the foundry module's folder elsewhere (before the first GetInstance); empty text
  // restores the real folder.
  static void SetModuleFolderForTest(const char16_t* folder);

 private:
  CKorLangResourceManager() = default;

  // The resource root: "<folder of foundry.dll>/Resource", empty under regsvr32.
  CStringW GetModulePath();
  void FindFilePostfix();

  CStringW mLanguage = u"english";

  static CKorLangResourceManager* sInstance;
  static HINSTANCE sLastHandle;
};

// The resource library of the outside GUI-controls library ("widgetres").
extern "C" HINSTANCE GetResourceHandle();
