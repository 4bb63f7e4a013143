#pragma once
// A private world for one engine test: a temporary folder, the engine started afresh, and hooks
// that keep what the engine prints.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/test_sandbox.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/run/toolpath_index.h"
#include "post/engine/tests/toolpath_records.h"

namespace kvotest {

inline std::vector<std::string>& errors() {
  static std::vector<std::string> list;
  return list;
}
inline std::vector<std::string>& warnings() {
  static std::vector<std::string> list;
  return list;
}
inline std::vector<std::string>& runtime_errors() {
  static std::vector<std::string> list;
  return list;
}
inline std::vector<std::string>& messages() {
  static std::vector<std::string> list;
  return list;
}

// Message texts that show their arguments plainly.
inline void test_message_text(int32_t number, char* buffer) {
  const char* text = "message %d";
  switch (number) {
    case MSG_PARSE_ERROR: text = "E|%d|%s|%s"; break;
    case MSG_PARSE_WARNING: text = "W|%d|%s|%s"; break;
    case MSG_RUNTIME_ERROR_LINE: case MSG_RUNTIME_WARNING_LINE: text = "R|%s|%s|%d|%s|%d|%d|%s"; break;
    case MSG_RUNTIME_ERROR: case MSG_RUNTIME_WARNING: text = "R|%s|%s|%d|%s|%d|%s"; break;
    case MSG_TOO_MANY_DIGITS: text = "digits of %s"; break;
    case MSG_INTEGER_ERROR: text = "int %d"; break;
    default: std::snprintf(buffer, message_buffer_size, "msg %d", number); return;
  }
  std::snprintf(buffer, message_buffer_size, "%s", text);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.Create("kvotest"));
    root = sandbox.root;
    errors().clear();
    warnings().clear();
    runtime_errors().clear();
    messages().clear();
    engine_init("kvotest", false);
    set_error_hook([](const char* text) { errors().push_back(text); });
    set_warning_hook([](const char* text) { warnings().push_back(text); });
    set_runtime_error_hook([](const char* text) { runtime_errors().push_back(text); });
    set_message_hook([](const char* text) { messages().push_back(text); });
    set_message_text_hook(test_message_text);
    clear_errors();
  }
  void TearDown() override {
    free_post();
    lexer_close();
    sandbox.Remove();
  }

  std::string write(const std::string& name, const std::string& content) {
    std::filesystem::path path = root / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  win::testing::Sandbox sandbox;
  std::filesystem::path root;
};

// Toolpaths read from the test's root; the toolpath index is freed after the test.
class ToolpathTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_toolpath_dir((root.string() + "/").c_str());
  }
  void TearDown() override {
    free_toolpath_index();
    EngineTest::TearDown();
  }
};

// A run in folders of the test's own: posts/, toolpaths/ and out/ under the root. The run's
// toolpath index is freed after the test.
class RunFolderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* sub : {"posts", "toolpaths", "out"}) std::filesystem::create_directories(root / sub);
    set_post_dir((root / "posts").string().append("/").c_str());
    set_toolpath_dir((root / "toolpaths").string().append("/").c_str());
    set_output_dir((root / "out").string().append("/").c_str());
    set_progress_hook(nullptr);
  }
  void TearDown() override {
    free_toolpath_index();
    EngineTest::TearDown();
  }
  // The post "t" of the test's own, with the numbered definition file of a sample post, compiled
  // and loaded to run.
  ::testing::AssertionResult load(const std::string& source, const std::string& definition = "MILL3X") {
    write("posts/t.ex2", source);
    std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / (definition + ".df2"),
                               root / "posts" / "t.df2", std::filesystem::copy_options::overwrite_existing);
    if (compile_post("t") == 1 && load_post("t", false) == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (errors().empty() ? "no post" : errors()[0]);
  }
  // The records as the toolpath "t", loaded to run.
  void toolpath(const std::vector<std::string>& records) {
    write("toolpaths/t.KVO2", toolpath_text(records));
    ASSERT_EQ(load_toolpath_file("t", 0), 1);
  }
  // A sample post with its definition and setup files, compiled and loaded to run.
  ::testing::AssertionResult load_sample(const std::string& name) {
    for (const char* suffix : {".ex2", ".df2", "_setup.txt"}) {
      std::filesystem::path from = std::filesystem::path(KVO_EXAMPLE_POSTS) / (name + suffix);
      if (std::filesystem::exists(from))
        std::filesystem::copy_file(from, root / "posts" / from.filename(), std::filesystem::copy_options::overwrite_existing);
    }
    if (compile_post(name.c_str()) == 1 && load_post(name.c_str(), false) == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (errors().empty() ? "no post" : errors()[0]);
  }
  bool load_sample_toolpath(const std::string& name) {
    std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS).parent_path() / "toolpaths" / (name + ".KVO2"),
                               root / "toolpaths" / (name + ".KVO2"), std::filesystem::copy_options::overwrite_existing);
    return load_toolpath_file(name.c_str(), 0) == 1;
  }
  std::map<std::string, std::string> all_outputs() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root / "out"))
      files[entry.path().filename().string()] = read(entry.path().string());
    return files;
  }
  // The files of the run against their golden copies in data/runs/<name> (KVO_UPDATE_GOLDEN=1
  // writes them first).
  void expect_golden_outputs(const std::string& name) {
    std::map<std::string, std::string> produced = all_outputs(), golden;
    std::filesystem::path folder = std::filesystem::path(KOR_TEST_SOURCE_DIR) / "data" / "runs" / name;
    if (std::getenv("KVO_UPDATE_GOLDEN") != nullptr) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      for (const auto& [file, text] : produced) write((folder / file).string(), text);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      golden[entry.path().filename().string()] = read(entry.path().string());
    EXPECT_EQ(produced, golden);
  }
};

}  // namespace kvotest
