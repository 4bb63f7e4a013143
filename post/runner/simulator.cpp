#include "post/runner/simulator.h"

#include <sstream>

#include "foundation/config/lang_resource_manager.h"
#include "platform/win/files.h"
#include "platform/win/module.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"
#include "post/runner/info_manager.h"

namespace {

std::u16string Separator(const std::u16string& folder) {
  if (folder.empty() || win::IsPathSeparator(folder.back())) return folder;
  return folder + u"/";
}

}  // namespace

std::u16string GetProductFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kProductOpenCommandKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t buffer[260] = {};
  DWORD size = sizeof buffer, type = 0;
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  buffer[259] = u'\0';
  std::u16string command(buffer);
  size_t at = command.find(kProductProgram);
  if (at == std::u16string::npos || at == 0) return {};
  std::u16string folder = command.substr(0, at - 1);
  std::u16string result;
  for (char16_t c : folder)
    if (c != u'"') result += c;
  return result;
}

std::u16string GetProductVersion() {
  std::u16string folder = GetProductFolder();
  if (folder.empty()) return {};
  std::u16string program = win::JoinPath(folder, kProductProgram);
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return {};
  std::u16string version;
  if (HRSRC block = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION)) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, block)));
    std::string text(data ? data : "", data ? SizeofResource(module, block) : 0);
    std::istringstream lines(text);
    const std::string query = "\\StringFileInfo\\040904B0\\FileVersion=";
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, query.size(), query) != 0) continue;
      std::u16string value = win::ToUtf16(line.substr(query.size())).substr(0, 3);
      for (char16_t& c : value)
        if (c == u',') c = u'.';
      version = value;
      break;
    }
  }
  FreeLibrary(module);
  return version;
}

std::u16string SimulatorRegistryKey(const std::u16string& version) {
  return win::Format(u"Software\\Vorlanex\\Vorlanex V\\%s\\Layout\\ThirdParty\\MachineSim", version.c_str());
}

SimulatorStart PrepareSimulator(CKVO2InfoManager& info, const SimulatorRequest& request) {
  SimulatorStart start;
  start.registryKey = SimulatorRegistryKey(GetProductVersion());
  std::u16string productFolder = Separator(GetProductFolder());
  std::u16string program = productFolder + u"simrunner.exe";

  if (!request.machineName.empty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, start.registryKey.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      auto write = [&](const char16_t* name, const std::u16string& value) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
      };
      write(u"MachineDef", request.machineName);
      write(u"X", win::Format(u"%.6lf", request.origin[0]));
      write(u"Y", win::Format(u"%.6lf", request.origin[1]));
      write(u"Z", win::Format(u"%.6lf", request.origin[2]));
      RegCloseKey(key);
    }
  }

  // The simulator's working folder, and the machine's folder below it.
  std::u16string workFolder = productFolder + u"NC/ModuleWorks/";
  start.machineFolder = workFolder + u"xml/" + request.machineName;
  for (const char16_t* copy : {u"kortoolpath.asc", u"toolpath.asc"})
    CopyFileW(request.asciiFile.c_str(), win::JoinPath(start.machineFolder, copy).c_str(), FALSE);

  std::u16string localData;
  info.ReadProductValue(u"LocalDataDir", localData);
  std::u16string verify = localData + u"/VERIFY_DIR/";
  std::u16string resourcePath = CKorLangResourceManager::GetInstance()->GetResourcePath().GetString();

  start.argv = {program,
                u"-mwsimwrkdir", productFolder,
                u"-stl", verify + u"korpart.stl",
                u"-mwsim", request.simulationFile,
                u"-regpath", start.registryKey,
                u"-part_tol", request.partTol,
                u"-part_offset", request.partOffset,
                u"-stock", verify + u"korstock.stl",
                u"-between_moves_coll_check", u"1",
                u"-between_moves_coll_check_for_rapid_moves", u"always",
                u"-resource_path", resourcePath,
                u"-asc"};
  return start;
}

win::LaunchResult LaunchSimulator(const SimulatorStart& start) {
  win::LaunchOptions options;
  options.wait = false;
  return win::LaunchProgram(start.argv, options);
}
