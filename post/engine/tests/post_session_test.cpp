#include "post/engine/run/post_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/test_sandbox.h"
#include "post/engine/language/errors.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"

namespace {

namespace fs = std::filesystem;

using file_set = std::map<std::string, std::string>;

struct sample_run {
  const char* post;
  const char* toolpath;
};

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

file_set files_in(const fs::path& folder) {
  file_set files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = read(entry.path());
  return files;
}

// A sample post compiled, loaded and run over a sample toolpath in a session of its own, in the
// folder's posts/, toolpaths/ and out/; the files the run wrote. A step that fails leaves a file
// "failed" that says which.
file_set run_in_own_session(const fs::path& folder, const sample_run& sample, std::latch* start = nullptr) {
  for (const char* sub : {"posts", "toolpaths", "out"}) fs::create_directories(folder / sub);
  fs::path examples = fs::path(KVO_EXAMPLE_POSTS).parent_path();
  for (const char* suffix : {".ex2", ".df2", "_setup.txt"}) {
    fs::path from = examples / "posts" / (std::string(sample.post) + suffix);
    if (fs::exists(from)) fs::copy_file(from, folder / "posts" / from.filename());
  }
  fs::copy_file(examples / "toolpaths" / (std::string(sample.toolpath) + ".KVO2"),
                folder / "toolpaths" / (std::string(sample.toolpath) + ".KVO2"));

  auto session = std::make_unique<post_session>();
  session_scope current(*session);
  engine_init("kvotest", false);
  set_post_dir((folder / "posts").string().append("/").c_str());
  set_toolpath_dir((folder / "toolpaths").string().append("/").c_str());
  set_output_dir((folder / "out").string().append("/").c_str());
  const char* failed = nullptr;
  if (compile_post(sample.post) != 1 || load_post(sample.post, false) != 1)
    failed = "post";
  else if (load_toolpath_file(sample.toolpath, 0) != 1)
    failed = "toolpath";
  if (start) start->arrive_and_wait();
  char output_name[run_name_size] = {};
  std::snprintf(output_name, sizeof output_name, "%s", sample.toolpath);
  if (!failed && run_post(nullptr, output_name, nullptr, nullptr, 0.01, 0) != 1) failed = "run";
  file_set files = files_in(folder / "out");
  if (failed) files["failed"] = failed;
  return files;
}

// Two sessions on two threads at once, each running another sample post over its own toolpath,
// write the same files as each run alone; the runs alone write the sample's golden files.
TEST(PostSession, TwoSessionsOnTwoThreadsRunAsEachAlone) {
  win::testing::Sandbox sandbox;
  ASSERT_TRUE(sandbox.Create("kvosession"));
  const sample_run samples[2] = {{"MILL3X", "MILL3X_DEMO"}, {"MILL5X_TABLETABLE", "MILL5X_LINKS"}};
  file_set alone[2], together[2];
  for (int k = 0; k < 2; ++k) {
    std::thread run([&, k] { alone[k] = run_in_own_session(sandbox.root / ("alone" + std::to_string(k)), samples[k]); });
    run.join();
  }
  std::latch start(2);
  std::thread first([&] { together[0] = run_in_own_session(sandbox.root / "together0", samples[0], &start); });
  std::thread second([&] { together[1] = run_in_own_session(sandbox.root / "together1", samples[1], &start); });
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(samples[k].post);
    std::string name = std::string(samples[k].post) + "_" + samples[k].toolpath;
    EXPECT_EQ(alone[k], files_in(fs::path(KOR_TEST_SOURCE_DIR) / "data" / "runs" / name));
    EXPECT_EQ(together[k], alone[k]);
  }
  sandbox.Remove();
}

}  // namespace
