#pragma once
// A post session: one line of work of the engine (posts compiled or loaded, a toolpath, runs)
// that keeps everything the engine knows in one object, so that two sessions on two threads never
// see each other's state. The code of the engine finds the session current on its thread; a host
// makes a session current with the scope of run/post_session.h. The session is layered as the
// engine's folders are: this is the language layer's part, fiveaxis/five_axis_session.h and
// run/post_session.h add theirs, and only the whole (post_session) can be made.

#include <cstdio>

#include "post/engine/language/distribution_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/evaluation.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/variables.h"

// How deep the parse is inside the section being parsed.
struct parse_nesting {
  int32_t statements = 0;   // statement lists open (a block's own list is 1)
  int32_t expressions = 0;  // expressions open inside one another
  int32_t deepest = 0;      // the deepest level the section has reached
};

class language_session {
 public:
  language_session(const language_session&) = delete;
  language_session& operator=(const language_session&) = delete;

  engine_state engine;
  lexer_state lexer;
  scrambler_state scrambler;
  error_state errors;
  engine_pool pool;
  system_variable_store system_variables;
  evaluation_handlers evaluation;
  bool parse_failed = false;
  parse_nesting nesting;
  // The execution trace of the run ("kvo2trace.txt"), open from its first line to the run's end.
  FILE* trace_file = nullptr;

 protected:
  language_session() = default;
  // Closes the files still open and frees the engine's pool.
  ~language_session();
};

namespace session_detail {
extern constinit thread_local language_session* current;
[[noreturn]] void no_current_session();
}  // namespace session_detail

// The session current on the calling thread. Every engine call belongs to a session: a call on a
// thread without one ends the program with a message saying so.
inline language_session& current_language_session() {
  language_session* session = session_detail::current;
  if (!session) session_detail::no_current_session();
  return *session;
}
// Makes `session` (or none) current on the calling thread and gives back the one before.
language_session* exchange_current_session(language_session* session);
