#include "post/runner/info_manager.h"

#include <cstdio>
#include <fstream>

#include "platform/win/dialogs.h"
#include "platform/win/dirs.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "post/engine/run/post_context.h"
#include "post/runner/runner_ui.h"

namespace {

std::u16string Utf16(const char* text) { return win::ToUtf16(text ? text : ""); }

bool OpenRunnerKey(REGSAM access, bool create, HKEY& key) {
  if (create)
    return RegCreateKeyExW(HKEY_CURRENT_USER, kRunnerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                           nullptr) == ERROR_SUCCESS;
  return RegOpenKeyExW(HKEY_CURRENT_USER, kRunnerKey, 0, access, &key) == ERROR_SUCCESS;
}

// A text value read whole: its size is asked first.
bool QueryText(HKEY key, const std::u16string& name, std::u16string& value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) !=
      ERROR_SUCCESS)
    return false;
  buffer.resize(bytes / sizeof(char16_t));
  while (!buffer.empty() && buffer.back() == u'\0') buffer.pop_back();
  value = buffer;
  return true;
}

}  // namespace

CKVO2InfoManager::CKVO2InfoManager() { Reset(); }

CKVO2InfoManager& CKVO2InfoManager::Instance() {
  static CKVO2InfoManager* instance = new CKVO2InfoManager();
  return *instance;
}

void CKVO2InfoManager::Reset() {
  mPostsDir.clear();
  mToolpathDir.clear();
  mOutputDir.clear();
  mOutputName.clear();
  mOutputExt.clear();
  mInteractionDir.clear();
  mInteractionName.clear();
  mIniPath = win::JoinPath(win::InstallDir(), kRunnerIniName);
  mLogFileName.clear();
  mLogEnabled = false;
  mNoMessages = false;
}

void CKVO2InfoManager::SetPostsDir(const std::u16string& dir) {
  WriteRegString(u"PostsDir", dir);
  mPostsDir = dir;
  set_post_dir(win::ToUtf8(dir).c_str());
}

void CKVO2InfoManager::SetToolpathDir(const std::u16string& dir) {
  WriteRegString(u"ToolpathDir", dir);
  mToolpathDir = dir;
  set_toolpath_dir(win::ToUtf8(dir).c_str());
}

void CKVO2InfoManager::SetOutputDir(const std::u16string& dir) {
  WriteRegString(u"OutputDir", dir);
  mOutputDir = dir;
  set_output_dir(win::ToUtf8(dir).c_str());
  if (!dir.empty()) SetCurrentDirectoryW(dir.c_str());
}

bool CKVO2InfoManager::WriteRegString(const std::u16string& name, const std::u16string& value) {
  HKEY key = nullptr;
  if (!OpenRunnerKey(KEY_ALL_ACCESS, true, key)) return false;
  LSTATUS status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool CKVO2InfoManager::WriteRegDword(const std::u16string& name, DWORD value) {
  HKEY key = nullptr;
  if (!OpenRunnerKey(KEY_ALL_ACCESS, true, key)) return false;
  LSTATUS status =
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool CKVO2InfoManager::ReadRegString(const std::u16string& name, std::u16string& value) {
  HKEY key = nullptr;
  if (!OpenRunnerKey(KEY_READ, false, key)) return false;
  bool found = QueryText(key, name, value);
  RegCloseKey(key);
  return found;
}

bool CKVO2InfoManager::ReadRegDword(const std::u16string& name, DWORD& value) {
  HKEY key = nullptr;
  if (!OpenRunnerKey(KEY_READ, false, key)) return false;
  DWORD type = 0, data = 0, size = sizeof(data);
  bool found = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD;
  RegCloseKey(key);
  if (found) value = data;
  return found;
}

bool CKVO2InfoManager::ReadProductValue(const std::u16string& name, std::u16string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    if (!mNoMessages) kvo2::ShowMessageBox(kvo2::LoadText(217), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  bool found = QueryText(key, name, value);
  RegCloseKey(key);
  return found;
}

void CKVO2InfoManager::InitDirectories() {
  bool productValueMissing = false;
  auto fromProduct = [&](const char16_t* name, const char16_t* tail) {
    std::u16string value;
    if (!ReadProductValue(name, value)) {
      productValueMissing = true;
      return std::u16string();
    }
    return tail ? win::JoinPath(value, tail) : value;
  };
  std::u16string posts, toolpaths, output;
  if (!ReadRegString(u"PostsDir", posts)) posts = fromProduct(u"RootCad", u"var/post");
  if (!ReadRegString(u"ToolpathDir", toolpaths)) toolpaths = fromProduct(u"UserDocuments", nullptr);
  if (!ReadRegString(u"OutputDir", output)) output = fromProduct(u"UserDocuments", nullptr);
  if (productValueMissing) kvo2::ShowMessageBox(kvo2::LoadText(218), MB_OK | MB_ICONEXCLAMATION);
  SetPostsDir(posts);
  SetToolpathDir(toolpaths);
  SetOutputDir(output);
}

void CKVO2InfoManager::WriteLogLine(const std::u16string& text, const std::u16string& value) {
  if (!mLogEnabled || mLogFileName.empty()) return;
  std::string line = win::ToUtf8(text);
  if (!value.empty()) line += ": " + win::ToUtf8(value);
  line += "\n";
  FILE* file = std::fopen(win::NativePath(mLogFileName).c_str(), "ab");
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

void CKVO2InfoManager::DeleteLogFile() {
  if (!mLogEnabled || mLogFileName.empty()) return;
  if (PathFileExistsW(mLogFileName.c_str())) DeleteFileW(mLogFileName.c_str());
}

std::u16string CKVO2InfoManager::BuildOutputPath(bool withDirectory) const {
  std::u16string name = mOutputName + u"." + mOutputExt;
  return withDirectory ? win::JoinPath(mOutputDir, name) : name;
}

std::u16string CKVO2InfoManager::GetInteractionFilePath(const std::u16string& postName) const {
  const std::u16string& dir = mInteractionDir.empty() ? mPostsDir : mInteractionDir;
  const std::u16string& name = mInteractionName.empty() ? postName : mInteractionName;
  return win::JoinPath(dir, name + u".ini");
}

void CKVO2InfoManager::LoadLastPost(const std::function<void(const std::u16string&)>& loadPost) {
  if (!PathFileExistsW(mIniPath.c_str())) return;
  char16_t names[512] = {};
  GetPrivateProfileSectionNamesW(names, 512, mIniPath.c_str());
  std::u16string first(names);
  if (!first.empty()) loadPost(first);
}

void CKVO2InfoManager::SaveLastPost(const std::u16string& postName) {
  if (postName.empty()) return;
  DeleteFileW(mIniPath.c_str());
  WritePrivateProfileStringW(postName.c_str(), u"Name", postName.c_str(), mIniPath.c_str());
}

void CKVO2InfoManager::SaveInteractionValues(const interaction_item* records, const std::u16string& postName) {
  if (!records) return;
  std::u16string file = GetInteractionFilePath(postName);
  for (const interaction_item* item = records; item->kind != 0; ++item) {
    std::u16string name = Utf16(item->prompt);
    switch (item->kind) {
      case 1:
        WritePrivateProfileStringW(postName.c_str(), name.c_str(), win::Format(u"%lf", item->number).c_str(),
                                   file.c_str());
        break;
      case 2:
        WritePrivateProfileStringW(postName.c_str(), name.c_str(), Utf16(item->text).c_str(), file.c_str());
        break;
      case 3:
        WritePrivateProfileStringW(postName.c_str(), ChoiceName(name).c_str(),
                                   win::Format(u"%d", static_cast<int32_t>(item->number)).c_str(), file.c_str());
        break;
      default:
        break;
    }
  }
}

bool CKVO2InfoManager::ReadInteractionValue(const std::u16string& postName, const std::u16string& key,
                                            std::u16string& value) const {
  // A default no file holds tells a missing key from an empty value.
  static constexpr char16_t kMissing[] = u"\x01\x02missing";
  char16_t buffer[256] = {};
  GetPrivateProfileStringW(postName.c_str(), key.c_str(), kMissing, buffer, 256,
                           GetInteractionFilePath(postName).c_str());
  if (std::u16string(buffer) == kMissing) return false;
  value = buffer;
  return true;
}

void CKVO2InfoManager::LogInteractionValues(const interaction_item* records) {
  if (!records) return;
  for (const interaction_item* item = records; item->kind != 0; ++item) {
    std::u16string name = Utf16(item->prompt);
    switch (item->kind) {
      case 1: WriteLogLine(name, win::Format(u"%lf", item->number)); break;
      case 2: WriteLogLine(name, Utf16(item->text)); break;
      case 3: WriteLogLine(ChoiceName(name), ChoiceEntry(name, static_cast<int32_t>(item->number))); break;
      default: break;
    }
  }
}

std::vector<std::u16string> CKVO2InfoManager::EditorCommand(const std::u16string& path) const {
  std::ifstream batch(win::NativePath(win::JoinPath(win::InstallDir(), kEditorBatchName)), std::ios::binary);
  if (!batch) return {u"Notepad.exe", path};
  std::string line;
  std::getline(batch, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Split first, then put the path in: a path with blanks or quotes stays one argument.
  std::vector<std::u16string> argv = win::SplitCommandLine(win::ToUtf16(line));
  for (std::u16string& argument : argv) {
    for (size_t at = argument.find(u"%1"); at != std::u16string::npos; at = argument.find(u"%1", at + path.size()))
      argument.replace(at, 2, path);
  }
  return argv;
}

win::LaunchResult CKVO2InfoManager::OpenInEditor(const std::u16string& path) const {
  std::vector<std::u16string> argv = EditorCommand(path);
  if (argv.empty() || argv.front().empty()) return {};
  win::LaunchOptions options;
  options.wait = false;
  return win::LaunchProgram(argv, options);
}

bool CKVO2InfoManager::LoadWindowPlacement(KVO2WindowPlacement& placement) {
  DWORD value = 0;
  if (!ReadRegDword(u"wp_flags", value)) return false;
  placement.flags = value;
  auto read = [&](const char16_t* name) {
    DWORD v = 0;
    return ReadRegDword(name, v) ? v : 0u;
  };
  placement.showCmd = read(u"wp_showCmd");
  placement.minX = static_cast<int32_t>(read(u"wp_minpos_x"));
  placement.minY = static_cast<int32_t>(read(u"wp_minpos_y"));
  placement.maxX = static_cast<int32_t>(read(u"wp_maxpos_x"));
  placement.maxY = static_cast<int32_t>(read(u"wp_maxpos_y"));
  placement.left = static_cast<int32_t>(read(u"wp_normalpos_left"));
  placement.top = static_cast<int32_t>(read(u"wp_normalpos_top"));
  placement.right = static_cast<int32_t>(read(u"wp_normalpos_right"));
  placement.bottom = static_cast<int32_t>(read(u"wp_normalpos_bottom"));
  return true;
}

void CKVO2InfoManager::SaveWindowPlacement(const KVO2WindowPlacement& placement) {
  WriteRegDword(u"wp_flags", placement.flags);
  WriteRegDword(u"wp_showCmd", placement.showCmd);
  WriteRegDword(u"wp_minpos_x", static_cast<DWORD>(placement.minX));
  WriteRegDword(u"wp_minpos_y", static_cast<DWORD>(placement.minY));
  WriteRegDword(u"wp_maxpos_x", static_cast<DWORD>(placement.maxX));
  WriteRegDword(u"wp_maxpos_y", static_cast<DWORD>(placement.maxY));
  WriteRegDword(u"wp_normalpos_left", static_cast<DWORD>(placement.left));
  WriteRegDword(u"wp_normalpos_top", static_cast<DWORD>(placement.top));
  WriteRegDword(u"wp_normalpos_right", static_cast<DWORD>(placement.right));
  WriteRegDword(u"wp_normalpos_bottom", static_cast<DWORD>(placement.bottom));
}

std::u16string ChoiceName(const std::u16string& itemName) { return itemName.substr(0, itemName.find(u'/')); }

std::u16string ChoiceEntry(const std::u16string& itemName, int32_t number) {
  if (number < 0) return {};
  size_t start = 0;
  for (int32_t index = 0; index < number; ++index) {
    size_t slash = itemName.find(u'/', start);
    if (slash == std::u16string::npos) return {};
    start = slash + 1;
  }
  size_t end = itemName.find(u'/', start);
  return itemName.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}
