#include "post/engine/language/grammar.h"

#include <cstring>
#include <string>

#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"

namespace {

// Reads the open file to its end, token by token: 1, or 0 at the first lexical error (printed).
int32_t scan_to_end() {
  while (lexer_current_token() != TOKEN_EOF) {
    if (lexer_current_token() == TOKEN_NONE || error_pending()) {
      lexer_close();
      return flush_error();
    }
    lexer_advance();
  }
  return flush_error();
}

post_section* new_section(post_context* context, const char* name, int32_t block_code) {
  auto* section = static_cast<post_section*>(pool_alloc(&context->pool, sizeof(post_section), alignof(post_section)));
  if (!section) return nullptr;
  section->name = pool_strdup(&context->pool, std::strlen(name), name);
  section->qualifier = "";
  section->block_code = block_code;
  return section;
}

bool has_root(const char* name) {
  if (name[0] == '\\' || name[0] == '/') return true;
  return ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':';
}

}  // namespace

// The statement parser is not in yet: a post is read as far as its tokens, so lexical errors
// are reported with their line, and gets an empty declarations section.
int32_t parse_post_file(post_context* context, const char* file_name) {
  std::string path = std::string(engine().post_dir) + (file_name ? file_name : "");
  clear_errors();
  if (!lexer_start_file(path.c_str())) return flush_error();
  context->declarations = new_section(context, "Declare", -1);
  return scan_to_end();
}

int32_t parse_init_file(post_context* context, const char* file_name) {
  const char* name = file_name ? file_name : "";
  const char* dir = engine().post_dir;
  std::string path = (has_root(name) || !*dir) ? std::string(name) : std::string(dir) + name;
  if (!lexer_start_file(path.c_str())) return flush_error();
  post_section* section = new_section(context, name, -1);
  if (section) {
    post_section** end = &context->init_files;
    while (*end) end = &(*end)->next;
    *end = section;
  }
  scan_to_end();
  return 1;
}
