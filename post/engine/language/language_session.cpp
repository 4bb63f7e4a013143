#include "post/engine/language/language_session.h"

#include <cstdlib>

namespace session_detail {

constinit thread_local language_session* current = nullptr;

void no_current_session() {
  std::fputs("post engine: no post session is current on this thread\n", stderr);
  std::abort();
}

}  // namespace session_detail

language_session::~language_session() {
  if (trace_file) std::fclose(trace_file);
  if (lexer.file) std::fclose(lexer.file);
  for (pool_block* chain : {pool.pool.blocks, pool.retired}) {
    while (chain) {
      pool_block* next = chain->next;
      std::free(chain->buffer);
      delete chain;
      chain = next;
    }
  }
}

language_session* exchange_current_session(language_session* session) {
  language_session* before = session_detail::current;
  session_detail::current = session;
  return before;
}

engine_state& engine() { return current_language_session().engine; }
