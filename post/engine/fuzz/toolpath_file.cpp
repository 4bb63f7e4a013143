// Fuzz target: toolpath record files. A file that loads is run through sample posts: the 3-axis
// MILL3X and the 5-axis MILL5X_TABLETABLE, each compiled once at start-up and loaded afresh for
// every run, in a session of its own.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "post/engine/fuzz/post_fuzz.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"

namespace {

const char* const sample_posts[] = {"MILL3X", "MILL5X_TABLETABLE"};

// Far above what a fuzz input fills, far below the default that a run of real work takes.
constexpr int32_t toolpath_buffer_size = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvofuzz::start_process("fuzz_toolpath_file");
  for (const char* post : sample_posts) {
    kvofuzz::copy_sample_post(post);
    kvofuzz::engine_session session;
    if (compile_post(post) != 1) abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvofuzz::write_file(kvofuzz::toolpaths() / "T.KVO2", std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* post : sample_posts) {
    std::error_code ignored;
    std::filesystem::remove_all(kvofuzz::outputs(), ignored);
    std::filesystem::create_directories(kvofuzz::outputs());
    kvofuzz::engine_session session;
    if (load_post(post, false) != 1) abort();  // compiled at start-up
    if (load_toolpath_file("T", toolpath_buffer_size) != 1) return 0;
    char output_name[run_name_size];
    std::snprintf(output_name, sizeof output_name, "NC");
    run_post(nullptr, output_name, nullptr, nullptr, 0.01, 0);
  }
  return 0;
}
