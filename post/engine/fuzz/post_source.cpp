// Fuzz target: post sources, as kvobuild compiles them. A source that compiles is written as its
// distribution post, which must load to run (with a sample's definition file) into the same post:
// the listings of the two agree.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "post/engine/fuzz/post_fuzz.h"
#include "post/engine/language/traces.h"

namespace {

// The listing of the current post without its first line, whose memory total differs between a
// post loaded to compile and one loaded to run (the definition file's values join the latter).
std::string listing() {
  std::string text;
  print_current_post(text);
  size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvofuzz::start_process("fuzz_post_source");
  std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / "MILL3X.df2", kvofuzz::posts() / "F.df2");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvofuzz::write_file(kvofuzz::posts() / "F.ex2", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string compiled;
  {
    kvofuzz::engine_session session;
    if (compile_post("F") != 1) return 0;
    compiled = listing();
  }
  kvofuzz::engine_session session;
  if (load_post("F", false) != 1 || listing() != compiled) abort();
  return 0;
}
