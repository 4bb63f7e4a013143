#pragma once
// A private world for one test process: a temporary folder holding the registry hives, the data,
// work and temporary folders, plus helpers to set raw registry values under the product key and
// to read files back.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"

namespace kortest {

inline constexpr const char16_t* kProductKey = u"Software\\Vorlanex\\Vorlanex V\\9.0";

class ConfigEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.Create("korcfg"));
    root = sandbox.root;
    win::SetCommandLineForTest(u"VorlanexV");
    win::SetProgramNameForTest(u"kortest");
  }
  void TearDown() override {
    sandbox.Remove();
  }

  // The folder the product's "LocalDataDir" names in most tests.
  std::filesystem::path DataDir() const { return root / "data"; }

  static void SetValue(HKEY hive, const std::u16string& name, const std::u16string& value,
                       const std::u16string& key = kProductKey) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void SetDword(HKEY hive, const std::u16string& name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // The text of a string value, or nothing when the key or value is missing.
  static bool GetValue(HKEY hive, const std::u16string& key, const std::u16string& name, std::u16string& value) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(hive, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    char16_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - 2;
    LSTATUS r = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(k);
    value = buffer;
    return r == ERROR_SUCCESS;
  }
  void SetDataDir(const std::filesystem::path& dir) {
    SetValue(HKEY_LOCAL_MACHINE, u"LocalDataDir", win::ToUtf16(dir.string()));
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
  }

  win::testing::Sandbox sandbox;
  std::filesystem::path root;
};

inline std::string U8(const std::u16string& s) { return win::ToUtf8(s); }
inline std::string U8(const char16_t* s) { return win::ToUtf8(s ? s : u""); }

}  // namespace kortest
