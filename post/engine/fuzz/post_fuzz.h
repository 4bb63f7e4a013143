#pragma once
// For the post engine's fuzz targets: a private folder per process (posts/, toolpaths/ and out/
// under it), the message texts of kvobuild, and post sessions, so that nothing one input leaves in
// the engine reaches the next.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/win/module.h"
#include "platform/win/resources.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "post/engine/language/errors.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"

namespace kvofuzz {

inline win::testing::Sandbox& sandbox() {
  static win::testing::Sandbox folder;
  return folder;
}
inline std::filesystem::path posts() { return sandbox().root / "posts"; }
inline std::filesystem::path toolpaths() { return sandbox().root / "toolpaths"; }
inline std::filesystem::path outputs() { return sandbox().root / "out"; }

inline HMODULE& message_library() {
  static HMODULE library = nullptr;
  return library;
}

// The texts of kvobuild's message library, so that messages are formatted with their arguments as
// the programs format them.
inline void message_text(int32_t number, char* buffer) {
  char16_t text[message_buffer_size];
  int n = LoadStringW(message_library(), static_cast<UINT>(number), text, static_cast<int>(message_buffer_size));
  if (n <= 0) return;
  std::string utf8 = win::ToUtf8(std::u16string_view(text, static_cast<size_t>(n)));
  std::snprintf(buffer, message_buffer_size, "%s", utf8.c_str());
}

inline void write_file(const std::filesystem::path& path, std::string_view data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the private folder (removed at exit) and opens the message library; aborts when either
// fails, as no input could then be judged.
inline void start_process(const char* prefix) {
  if (!sandbox().Create(prefix, {"posts", "toolpaths", "out"})) abort();
  atexit([] { sandbox().Remove(); });
  message_library() = LoadLibraryExW(win::ToUtf16(KVO_MESSAGES).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!message_library()) abort();
}

// Copies a sample post's files (NAME.ex2, NAME.df2, NAME_setup.txt, those that exist) into posts/.
inline void copy_sample_post(const std::string& name) {
  for (const char* suffix : {".ex2", ".df2", "_setup.txt"}) {
    std::filesystem::path from = std::filesystem::path(KVO_EXAMPLE_POSTS) / (name + suffix);
    if (std::filesystem::exists(from))
      std::filesystem::copy_file(from, posts() / from.filename(), std::filesystem::copy_options::overwrite_existing);
  }
}

// A post session of its own, current on the thread for its lifetime, with the engine started, the
// private folders as post, toolpath and output directories, and every printer installed (they
// drop what they are given: the texts are made, which is what is tested). A target whose reader
// leaves state in the engine makes one per input, or per step of an input.
class engine_session {
 public:
  engine_session() : session_(std::make_unique<post_session>()), scope_(*session_) {
    engine_init("kvofuzz", false);
    set_error_hook([](const char*) {});
    set_warning_hook([](const char*) {});
    set_runtime_error_hook([](const char*) {});
    set_message_hook([](const char*) {});
    set_message_text_hook(message_text);
    set_progress_hook(nullptr);
    set_post_dir((posts().string() + "/").c_str());
    set_toolpath_dir((toolpaths().string() + "/").c_str());
    set_output_dir((outputs().string() + "/").c_str());
  }
  engine_session(const engine_session&) = delete;
  engine_session& operator=(const engine_session&) = delete;

 private:
  std::unique_ptr<post_session> session_;
  session_scope scope_;
};

}  // namespace kvofuzz
