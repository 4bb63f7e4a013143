#pragma once
// A private world for one runner test: a temporary folder holding the registry, the install
// folder (where kvostudio.ini and GcodeEditor.bat live), posts, toolpaths and output, and a clean
// settings singleton.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "post/engine/run/post_session.h"

#include "platform/win/dialogs.h"
#include "platform/win/registry.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "post/runner/info_manager.h"

namespace kvo2test {

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.Create("kvo2test", {"install", "posts", "toolpaths", "output"}));
    root = sandbox.root;
    setenv("KOR_INSTALL_DIR", (root / "install").c_str(), 1);
    setenv("KOR_MESSAGE_FILE", (root / "temp" / "window_messages").c_str(), 1);
    win::ResetDialogs();
    CKVO2InfoManager::Instance().Reset();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    sandbox.Remove();
  }

  static CKVO2InfoManager& info() { return CKVO2InfoManager::Instance(); }

  // The test's own post session, current on its thread (a run's worker takes it over).
  std::unique_ptr<post_session> session = std::make_unique<post_session>();
  session_scope current_session_scope{*session};
  std::u16string path16(const std::filesystem::path& path) const { return win::ToUtf16(path.string()); }

  std::filesystem::path write(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::path full = path.is_absolute() ? path : root / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // A program that writes its arguments, one a line, to record (a fake editor or simulator).
  std::filesystem::path fake_program(const std::filesystem::path& path, const std::filesystem::path& record) {
    write(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\nmv '" +
                    record.string() + ".part' '" + record.string() + "'\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // Waits for a file a started program writes.
  static bool wait_for(const std::filesystem::path& path) {
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Writes a text value of a key.
  static void set_reg(HKEY root_key, const std::u16string& key_path, const std::u16string& name,
                      const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_key, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  static std::u16string get_reg(HKEY root_key, const std::u16string& key_path, const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_key, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
    char16_t buffer[1024] = {};
    DWORD size = sizeof buffer, type = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::u16string(buffer) : u"<missing>";
  }

  win::testing::Sandbox sandbox;
  std::filesystem::path root;
};

}  // namespace kvo2test
