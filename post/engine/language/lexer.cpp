#include "post/engine/language/lexer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "post/engine/language/distribution_post.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/language_session.h"

namespace {

lexer_state& lex() { return current_language_session().lexer; }

constexpr unsigned char ESC = 27;

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }
// Letters and digits are classified as 7-bit ASCII; other bytes are neither.
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return lex().whitespace[uc(c)]; }
inline bool is_label_char(char c) { return is_letter(c) || is_digit(c) || c == ' ' || c == '-' || c == '_'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads the file up to and with its next line feed, or `size` - 1 bytes when the line feed does
// not come before, and ends the text with a zero. The number of bytes read, 0 at the end of the
// file: counted rather than measured, as a NUL byte read ends the text early though the line goes
// on.
size_t read_piece(FILE* file, char* buffer, size_t size) {
  size_t n = 0;
  while (n + 1 < size) {
    int c = std::getc(file);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n;
}

void reset_buffers() {
  lex().line[0] = '\0';
  lex().line_counter = 0;
  lex().cursor = nullptr;
  lex().line_error = false;
  lex().scrambled = false;
}

void close_file() {
  if (lex().file) std::fclose(lex().file);
  lex().file = nullptr;
  reset_buffers();
}

void save_position() {
  if (lex().line_counter == lex().saved_line_number) return;
  lex().saved_line_number = lex().line_counter;
  std::memcpy(lex().saved_line, lex().line, sizeof lex().saved_line);
}

// Row of an exact-length candidate, case-blind.
const keyword_row* lookup(const char* start, size_t length) {
  for (const keyword_row* row = keyword_table; row->text; ++row) {
    if (std::strlen(row->text) != length) continue;
    size_t i = 0;
    while (i < length && lower(row->text[i]) == lower(start[i])) ++i;
    if (i == length) return row;
  }
  return nullptr;
}

// A label at p: at most 30 label characters directly followed by ':'. Fills the token text
// (blanks dropped) and returns the position after the colon, or null.
const char* scan_label(const char* p) {
  const char* run = p;
  int32_t n = 0;
  while (is_label_char(*run) && n <= max_label_length) {
    ++run;
    ++n;
  }
  if (n > max_label_length || *run != ':') return nullptr;
  size_t out = 0;
  for (const char* c = p; c < run; ++c)
    if (*c != ' ') lex().text[out++] = *c;
  lex().text[out] = '\0';
  return run + 1;
}

// A number at p (with a leading '-' when signed). Sets the values and returns the token code,
// or 0 after a lexical error.
int32_t scan_number(const char*& p, bool signed_number) {
  bool negative = false;
  if (signed_number && *p == '-') {
    negative = true;
    ++p;
  }
  int64_t whole = 0;
  int32_t digits = 0;
  bool too_large = false;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  while (is_digit(*p)) {
    if (!too_large) {
      whole = whole * 10 + (*p - '0');
      if (whole > limit) too_large = true;
    }
    ++p;
    ++digits;
  }
  bool real = false;
  double fraction = 0;
  if (*p == '.') {
    real = true;
    std::string text = "0.";
    ++p;
    while (is_digit(*p)) {
      text += *p++;
      ++digits;
    }
    fraction = std::strtod(text.c_str(), nullptr);
  }
  if (digits == 0 || too_large) return lexical_error("illegal number");
  double value = static_cast<double>(whole) + fraction;
  lex().real_value = negative ? -value : value;
  if (real) return TOKEN_REAL;
  lex().int_value = static_cast<int32_t>(negative ? -whole : whole);
  return TOKEN_INTEGER;
}

// A string after its opening quote at p.
int32_t scan_string(const char*& p) {
  const char* start = ++p;
  while (*p && *p != '"' && *p != '\n') ++p;
  if (*p != '"') return lexical_error("non terminated string");
  size_t length = static_cast<size_t>(p - start);
  if (length > static_cast<size_t>(max_string_length)) return lexical_error("string too long");
  std::memcpy(lex().text, start, length);
  lex().text[length] = '\0';
  ++p;
  return TOKEN_STRING;
}

int32_t scan_control(const char*& p) {
  ++p;
  if (is_letter(*p)) {
    lex().int_value = lower(*p) - 'a' + 1;
    ++p;
  } else if (*p == '+') {
    lex().int_value = 10;
    ++p;
  } else if (is_digit(*p)) {
    int32_t code = 0;
    while (is_digit(*p)) {
      if (code < 256) code = code * 10 + (*p - '0');
      ++p;
    }
    if (code >= 256) return lexical_error("illegal control char");
    lex().int_value = code;
  } else {
    return lexical_error("illegal control char");
  }
  lex().real_value = lex().int_value;
  return TOKEN_CONTROL;
}

int32_t scan_identifier(const char*& p) {
  const char* start = p;
  while (is_letter(*p) || is_digit(*p) || *p == '_') ++p;
  size_t length = static_cast<size_t>(p - start);
  if (length > static_cast<size_t>(max_identifier_length)) return lexical_error("identifier too long");
  std::memcpy(lex().text, start, length);
  lex().text[length] = '\0';
  return TOKEN_IDENTIFIER;
}

// Moves the cursor to a freshly read line: 4, 0 when the line did not fit, 1 at the end.
int32_t start_next_line() {
  if (!lexer_read_line()) return TOKEN_EOF;
  lex().cursor = lex().line;
  if (lex().line_error) {
    lex().line_error = false;
    skip_to_end_of_line();
    return TOKEN_NONE;
  }
  return TOKEN_EOL;
}

}  // namespace

void lexer_init() {
  if (lex().file) std::fclose(lex().file);
  lex() = lexer_state();
  for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) {
    lex().whitespace[uc(c)] = true;
    lex().stop[uc(c)] = true;
  }
  lex().stop[0] = true;
  // The first character of every keyword of one or two non-alphanumeric characters.
  for (const keyword_row* row = keyword_table; row->text; ++row) {
    size_t n = std::strlen(row->text);
    if (n < 1 || n > 2) continue;
    bool symbols = true;
    for (size_t i = 0; i < n; ++i)
      if (is_letter(row->text[i]) || is_digit(row->text[i])) symbols = false;
    if (symbols) lex().stop[uc(row->text[0])] = true;
  }
}

int32_t lexer_open(const char* path) {
  if (lex().file) std::fclose(lex().file);
  lex().file = nullptr;
  reset_buffers();
  FILE* file = engine_fopen(path ? path : "", "rb");
  if (!file) {
    std::string message = std::string("file \"") + (path ? path : "") + "\" not found";
    record_first_error(message.c_str());
    return 0;
  }
  lex().file = file;
  lex().saved_line_number = 1;
  lex().saved_line[0] = '\0';
  lex().token = TOKEN_EOF;
  int first = std::getc(file);
  if (first == ESC) {
    lex().scrambled = true;
    scrambler_reset();
  } else if (first != EOF) {
    std::ungetc(first, file);
  }
  return 1;
}

int32_t lexer_start_file(const char* path) {
  if (!lexer_open(path)) return 0;
  lexer_advance();
  return 1;
}

int32_t lexer_next_line() {
  if (!lex().file) return 0;
  for (;;) {
    size_t n = read_piece(lex().file, lex().line, lexer_line_buffer_size);
    if (n == 0) return 0;
    ++lex().line_counter;
    bool too_long = false;
    bool took_line_feed = false;
    if (n == static_cast<size_t>(lexer_line_buffer_size - 1) && lex().line[n - 1] != '\n') {
      // The buffer is full: the line fits only when its line feed (or the end) comes next.
      int next = std::getc(lex().file);
      if (next == '\n')
        took_line_feed = true;
      else if (next != EOF) {
        std::ungetc(next, lex().file);
        too_long = true;
      }
    }
    if (lex().scrambled) {
      scramble_line(lex().line, 0);
      if (took_line_feed) scrambler_step(8);
    }
    if (too_long) {
      lex().cursor = lex().line;
      lexical_error("line is too long");
      lex().line_error = true;
      return 1;
    }
    if (lex().line[0] == '\n' || lex().line[0] == '\0' || lex().line[0] == '*') continue;
    return 1;
  }
}

const char* lexer_read_line() {
  if (lexer_next_line()) return lex().line;
  close_file();
  return nullptr;
}

int32_t lexer_token() {
  const char*& p = lex().cursor;
  if (!p) return start_next_line();
  while (*p && is_space(*p)) ++p;
  if (!*p) return start_next_line();

  if (const char* after = scan_label(p)) {
    p = after;
    return TOKEN_LABEL;
  }
  int32_t code = keyword_lookup(&p);
  if (code == KW_COMMENT) {
    skip_to_end_of_line();
    return TOKEN_EOL;
  }
  if (code >= 0) return code;
  if (is_digit(*p) || (*p == '.' && is_digit(p[1]))) return scan_number(p, false);
  if (*p == '"') return scan_string(p);
  if (*p == '\\') return scan_control(p);
  if (is_letter(*p) || *p == '_') return scan_identifier(p);
  lex().int_value = uc(*p);
  lex().real_value = lex().int_value;
  ++p;
  return TOKEN_CHARACTER;
}

int32_t lexer_advance() {
  save_position();
  int32_t code;
  do {
    code = lexer_token();
  } while (code == TOKEN_EOL);
  lex().token = code;
  return 1;
}

int32_t lexer_accept(int32_t code) {
  if (lex().token != code) return 0;
  return lexer_advance();
}

void lexer_skip_line() {
  int32_t code = start_next_line();
  while (code == TOKEN_EOL) code = lexer_token();
  lex().token = code;
}

bool lexer_same_line() { return lex().line_counter == lex().saved_line_number; }

void lexer_close() { close_file(); }

int32_t lexer_current_token() { return lex().token; }
int32_t lexer_int_value() { return lex().int_value; }
double lexer_real_value() { return lex().real_value; }
const char* lexer_text() { return lex().text; }
int32_t lexer_line_number() { return lex().line_counter; }
int32_t lexer_saved_line_number() { return lex().saved_line_number; }
const char* lexer_saved_line_text() { return lex().saved_line; }

void lexer_set_error_position(int32_t line, const char* text) {
  lexer_state& state = lex();
  state.saved_line_number = line;
  std::snprintf(state.saved_line, sizeof state.saved_line, "%s", text ? text : "");
}

int32_t lexical_error(const char* message) {
  save_position();
  record_first_error(message);
  skip_to_end_of_line();
  return TOKEN_NONE;
}

void skip_to_end_of_line() {
  if (!lex().cursor) return;
  lex().cursor += std::strlen(lex().cursor);
}

int32_t keyword_lookup(const char** cursor) {
  const char* start = *cursor;
  if (!*start || is_space(*start)) return -1;
  const char* end = start;
  for (;;) {
    if (is_letter(*end)) {
      while (!lex().stop[uc(*end)]) ++end;
    } else {
      ++end;
    }
    size_t length = static_cast<size_t>(end - start);
    if (length == 1 && !is_letter(*start)) {
      char next = *end;
      if (next && !is_letter(next) && !is_space(next))
        if (const keyword_row* pair = lookup(start, 2)) {
          *cursor = start + 2;
          return pair->code;
        }
    }
    if (const keyword_row* row = lookup(start, length)) {
      *cursor = end;
      return row->code;
    }
    if (!*end || is_space(*end)) return -1;
  }
}

const keyword_row* find_keyword(const char* text) {
  if (!text) return nullptr;
  for (const keyword_row* row = keyword_table; row->text; ++row)
    if (equal_nocase(row->text, text)) return row;
  return nullptr;
}

const char* keyword_text(int32_t code) {
  for (const keyword_row* row = keyword_table; row->text; ++row)
    if (row->code == code) return row->text;
  return nullptr;
}

bool equal_nocase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  while (*a && lower(*a) == lower(*b)) {
    ++a;
    ++b;
  }
  return *a == '\0' && *b == '\0';
}

const char* next_token(const char* text) {
  const char* p = text;
  while (*p && is_space(*p)) ++p;
  int32_t code;
  if (*p == '-' || is_digit(*p) || (*p == '.' && is_digit(p[1]))) {
    code = scan_number(p, true);
  } else if (*p == '"') {
    code = scan_string(p);
  } else if (const char* after = scan_label(p)) {
    p = after;
    code = TOKEN_LABEL;
  } else if (is_letter(*p) || *p == '_') {
    code = scan_identifier(p);
  } else {
    code = TOKEN_EOF;
  }
  lex().token = code;
  return p;
}
