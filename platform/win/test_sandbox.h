#pragma once
// For tests: a private folder per test process with the process's fixed locations pointed into it
// (registry hives, data, config, work and temporary folders), so tests running side by side never
// share a file. Header only; nothing of the libraries depends on it.

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/win/registry.h"

namespace win::testing {

class Sandbox {
 public:
  // Makes "<system temp>/<prefix>XXXXXX" with the sub-folders registry, data, config, work, temp
  // and any extra ones, and sets KOR_REGISTRY_DIR, KOR_DATA_DIR, KOR_CONFIG_DIR, KOR_WORK_DIR and
  // KOR_TEMP_DIR to them. False when the folder cannot be made.
  bool Create(const char* prefix, std::initializer_list<const char*> extraFolders = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return false;
    root = pattern;
    static const char* const kFolders[][2] = {{"registry", "KOR_REGISTRY_DIR"}, {"data", "KOR_DATA_DIR"},
                                              {"config", "KOR_CONFIG_DIR"},     {"work", "KOR_WORK_DIR"},
                                              {"temp", "KOR_TEMP_DIR"}};
    for (const auto& folder : kFolders) {
      std::filesystem::create_directories(root / folder[0]);
      setenv(folder[1], (root / folder[0]).c_str(), 1);
    }
    for (const char* extra : extraFolders) std::filesystem::create_directories(root / extra);
    RegistryResetCache();
    return true;
  }

  void Remove() {
    if (root.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    root.clear();
  }

  std::filesystem::path root;
};

}  // namespace win::testing
