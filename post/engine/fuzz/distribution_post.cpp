// Fuzz target: distribution posts, as a run loads them (with a sample's definition file). The text
// the lexer unscrambled from a post that loads is written as a new distribution post, which must
// load into the same post: the listings of the two agree.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "post/engine/fuzz/post_fuzz.h"
#include "post/engine/language/distribution_post.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/traces.h"

namespace {

std::string listing() {
  std::string text;
  print_current_post(text);
  return text;
}

// The source the lexer reads from the file, line by line. The lines it passes over (empty ones and
// comment lines) come back empty, so that every line keeps its number.
std::string unscrambled_source(const std::filesystem::path& file) {
  std::string source;
  if (!lexer_open(file.c_str())) abort();
  lexer_state& lexer = current_language_session().lexer;
  int32_t lines = 0;
  while (lexer_next_line()) {
    for (++lines; lines < lexer.line_counter; ++lines) source += '\n';
    source += lexer.line;
    if (source.empty() || source.back() != '\n') source += '\n';
  }
  lexer_close();
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvofuzz::start_process("fuzz_distribution_post");
  std::filesystem::copy_file(std::filesystem::path(KVO_EXAMPLE_POSTS) / "MILL3X.df2", kvofuzz::posts() / "F.df2");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path post = kvofuzz::posts() / "F.dx2";
  kvofuzz::write_file(post, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string loaded;
  {
    kvofuzz::engine_session session;
    if (load_post("F", false) != 1) return 0;
    loaded = listing();
    kvofuzz::write_file(kvofuzz::posts() / "F.ex2", unscrambled_source(post));
    if (write_distribution_post("F.ex2", "F.dx2") != 1) abort();
  }
  kvofuzz::engine_session session;
  if (load_post("F", false) != 1 || listing() != loaded) abort();
  return 0;
}
