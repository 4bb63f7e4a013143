#pragma once
// The steps the parsers take over the lexer's tokens, with the first error recorded on failure.

#include <cstdint>

#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"

namespace parse_steps {

inline int32_t token() { return lexer_current_token(); }
inline bool at(int32_t code) { return lexer_current_token() == code; }
inline void advance() { lexer_advance(); }

// Records the message; no node.
template <typename T>
T* fail(const char* message) {
  record_first_error(message);
  return nullptr;
}

// Consumes the token when it is `code`; otherwise records the message.
inline bool expect(int32_t code, const char* message) {
  if (!at(code)) {
    record_first_error(message);
    return false;
  }
  advance();
  return true;
}

}  // namespace parse_steps
