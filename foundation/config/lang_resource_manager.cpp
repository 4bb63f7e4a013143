#include "foundation/config/lang_resource_manager.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/log_file.h"
#include "platform/mfc/file.h"
#include "platform/win/dirs.h"
#include "platform/win/module.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

CKorLangResourceManager* CKorLangResourceManager::sInstance = nullptr;
HINSTANCE CKorLangResourceManager::sLastHandle = nullptr;

namespace {

std::u16string& ModuleFolderForTest() {
  static std::u16string folder;
  return folder;
}

// The program's path as the process knows it (the test's program name included), lower case.
std::u16string ExecutablePathLower() {
  std::u16string exe = win::ExecutablePath();
  size_t slash = exe.rfind(u'/');
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : exe.substr(0, slash + 1);
  return win::ToLower(folder + win::GetProgramName());
}

std::u16string FolderOf(const std::u16string& path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string ModuleFileName(HMODULE module) {
  std::vector<char16_t> buffer(1024);
  DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::u16string();
  return std::u16string(buffer.data(), n);
}

// The language picks a folder under the resource root, so it must be one plain folder name.
bool IsPlainFolderName(const std::u16string& name) {
  if (name.empty() || name == u"." || name.find(u"..") != std::u16string::npos) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c < 0x20) return false;
  return true;
}

void Log(CKorLogFile::eMessageType type, const std::u16string& text, int level) {
  CKorLogFile log;
  log.Update(type, text.c_str(), level, __FILE__, __LINE__);
}

// Resource libraries hold no code: only a resource file may load.
HMODULE LoadResourceLibrary(const std::u16string& path) {
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

}  // namespace

CKorLangResourceManager* CKorLangResourceManager::GetInstance() {
  if (!sInstance) {
    sInstance = new CKorLangResourceManager();
    sInstance->FindFilePostfix();
  }
  return sInstance;
}

void CKorLangResourceManager::SetModuleFolderForTest(const char16_t* folder) {
  ModuleFolderForTest() = folder ? folder : u"";
}

bool CKorLangResourceManager::IsVorlanexModule() {
  return ExecutablePathLower().find(u"regsvr32") == std::u16string::npos;
}

CStringW CKorLangResourceManager::GetModulePath() {
  if (!IsVorlanexModule()) return CStringW();
  std::u16string folder = ModuleFolderForTest();
  if (folder.empty()) {
    HMODULE foundry = GetModuleHandleW(u"foundry.dll");
    folder = FolderOf(ModuleFileName(foundry));  // null: the executable's folder
  }
  return CStringW(folder + u"/Resource");
}

void CKorLangResourceManager::FindFilePostfix() {
  CStringW language;
  if (!CKorCommandLineParser::GetInstance().GetParamValue(u"Lang", language)) language = u"english";
  if (!IsPlainFolderName(language.Str())) {
    Log(CKorLogFile::eWarning,
        win::Format(u"Language \"%s\" is not a folder name of the resource folder; english is used", language.GetString()),
        3);
    language = u"english";
  }
  mLanguage = language;

  CStdioFile file;
  CStringW path = GetModulePath() + u"/postfix.txt";
  try {
    if (!file.Open(path, CFile::modeRead | CFile::typeText)) return;  // the language stays unconfirmed
    bool matched = false;
    CStringW line;
    while (file.ReadString(line))
      if (line.Str().find(mLanguage.Str()) != std::u16string::npos) matched = true;
    file.Close();
    if (!matched) mLanguage = u"english";
  } catch (...) {
    // An unreadable list confirms nothing: as if it were missing.
  }
}

CStringW CKorLangResourceManager::GetResourcePath() { return GetModulePath() + u"/" + mLanguage; }

char* CKorLangResourceManager::GetResPath() {
  std::string path = win::ToUtf8(GetResourcePath().Str());
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  return copy;
}

HINSTANCE CKorLangResourceManager::GetResourceHandle(const char16_t* module) {
  std::u16string name = module ? module : u"";
  std::u16string root = GetModulePath().Str();
  std::u16string first = root + u"/" + mLanguage.Str() + u"/" + name + u".dll";
  HINSTANCE handle = LoadResourceLibrary(first);
  bool firstLoaded = handle != nullptr;
  if (!handle) handle = LoadResourceLibrary(root + u"/english/" + name);
  // A failed load is always reported, even when the previous call failed as well.
  if (handle != sLastHandle || !handle) {
    sLastHandle = handle;
    Log(CKorLogFile::eMessage,
        win::Format(u"Loading Resource: %s --> %s ==> %s  HINSTANCE = %x", name.c_str(), first.c_str(),
                    firstLoaded ? u"SUCCEEDED" : u"FAILED", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))),
        0);
  }
  return handle;
}

extern "C" HINSTANCE GetResourceHandle() {
  return CKorLangResourceManager::GetInstance()->GetResourceHandle(u"widgetres");
}
