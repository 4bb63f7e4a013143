#include "post/engine/language/lexer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "post/engine/language/distribution_post.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"

namespace {

struct lexer_state {
  FILE* file = nullptr;
  bool scrambled = false;
  char line[lexer_line_buffer_size] = {};
  int32_t line_counter = 0;
  const char* cursor = nullptr;
  bool line_error = false;  // the line just read did not fit the buffer
  int32_t token = TOKEN_EOF;
  int32_t int_value = 0;
  double real_value = 0;
  char text[lexer_text_size] = {};
  int32_t saved_line_number = 0;
  char saved_line[lexer_line_buffer_size] = {};
  bool whitespace[256] = {};
  bool stop[256] = {};
};

lexer_state g_lexer;

constexpr unsigned char ESC = 27;

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }
// Letters and digits are classified as 7-bit ASCII; other bytes are neither.
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return g_lexer.whitespace[uc(c)]; }
inline bool is_label_char(char c) { return is_letter(c) || is_digit(c) || c == ' ' || c == '-' || c == '_'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void reset_buffers() {
  g_lexer.line[0] = '\0';
  g_lexer.line_counter = 0;
  g_lexer.cursor = nullptr;
  g_lexer.line_error = false;
  g_lexer.scrambled = false;
}

void close_file() {
  if (g_lexer.file) std::fclose(g_lexer.file);
  g_lexer.file = nullptr;
  reset_buffers();
}

void save_position() {
  if (g_lexer.line_counter == g_lexer.saved_line_number) return;
  g_lexer.saved_line_number = g_lexer.line_counter;
  std::memcpy(g_lexer.saved_line, g_lexer.line, sizeof g_lexer.saved_line);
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
    if (*c != ' ') g_lexer.text[out++] = *c;
  g_lexer.text[out] = '\0';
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
  g_lexer.real_value = negative ? -value : value;
  if (real) return TOKEN_REAL;
  g_lexer.int_value = static_cast<int32_t>(negative ? -whole : whole);
  return TOKEN_INTEGER;
}

// A string after its opening quote at p.
int32_t scan_string(const char*& p) {
  const char* start = ++p;
  while (*p && *p != '"' && *p != '\n') ++p;
  if (*p != '"') return lexical_error("non terminated string");
  size_t length = static_cast<size_t>(p - start);
  if (length > static_cast<size_t>(max_string_length)) return lexical_error("string too long");
  std::memcpy(g_lexer.text, start, length);
  g_lexer.text[length] = '\0';
  ++p;
  return TOKEN_STRING;
}

int32_t scan_control(const char*& p) {
  ++p;
  if (is_letter(*p)) {
    g_lexer.int_value = lower(*p) - 'a' + 1;
    ++p;
  } else if (*p == '+') {
    g_lexer.int_value = 10;
    ++p;
  } else if (is_digit(*p)) {
    int32_t code = 0;
    while (is_digit(*p)) {
      if (code < 256) code = code * 10 + (*p - '0');
      ++p;
    }
    if (code >= 256) return lexical_error("illegal control char");
    g_lexer.int_value = code;
  } else {
    return lexical_error("illegal control char");
  }
  g_lexer.real_value = g_lexer.int_value;
  return TOKEN_CONTROL;
}

int32_t scan_identifier(const char*& p) {
  const char* start = p;
  while (is_letter(*p) || is_digit(*p) || *p == '_') ++p;
  size_t length = static_cast<size_t>(p - start);
  if (length > static_cast<size_t>(max_identifier_length)) return lexical_error("identifier too long");
  std::memcpy(g_lexer.text, start, length);
  g_lexer.text[length] = '\0';
  return TOKEN_IDENTIFIER;
}

// Moves the cursor to a freshly read line: 4, 0 when the line did not fit, 1 at the end.
int32_t start_next_line() {
  if (!lexer_read_line()) return TOKEN_EOF;
  g_lexer.cursor = g_lexer.line;
  if (g_lexer.line_error) {
    g_lexer.line_error = false;
    skip_to_end_of_line();
    return TOKEN_NONE;
  }
  return TOKEN_EOL;
}

}  // namespace

void lexer_init() {
  if (g_lexer.file) std::fclose(g_lexer.file);
  g_lexer = lexer_state();
  for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) {
    g_lexer.whitespace[uc(c)] = true;
    g_lexer.stop[uc(c)] = true;
  }
  g_lexer.stop[0] = true;
  // The first character of every keyword of one or two non-alphanumeric characters.
  for (const keyword_row* row = keyword_table; row->text; ++row) {
    size_t n = std::strlen(row->text);
    if (n < 1 || n > 2) continue;
    bool symbols = true;
    for (size_t i = 0; i < n; ++i)
      if (is_letter(row->text[i]) || is_digit(row->text[i])) symbols = false;
    if (symbols) g_lexer.stop[uc(row->text[0])] = true;
  }
}

int32_t lexer_open(const char* path) {
  if (g_lexer.file) std::fclose(g_lexer.file);
  g_lexer.file = nullptr;
  reset_buffers();
  FILE* file = engine_fopen(path ? path : "", "rb");
  if (!file) {
    std::string message = std::string("file \"") + (path ? path : "") + "\" not found";
    record_first_error(message.c_str());
    return 0;
  }
  g_lexer.file = file;
  g_lexer.saved_line_number = 1;
  g_lexer.saved_line[0] = '\0';
  g_lexer.token = TOKEN_EOF;
  int first = std::getc(file);
  if (first == ESC) {
    g_lexer.scrambled = true;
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
  if (!g_lexer.file) return 0;
  for (;;) {
    if (!std::fgets(g_lexer.line, lexer_line_buffer_size, g_lexer.file)) return 0;
    ++g_lexer.line_counter;
    size_t n = std::strlen(g_lexer.line);
    bool too_long = false;
    bool took_line_feed = false;
    if (n == static_cast<size_t>(lexer_line_buffer_size - 1) && g_lexer.line[n - 1] != '\n') {
      // The buffer is full: the line fits only when its line feed (or the end) comes next.
      int next = std::getc(g_lexer.file);
      if (next == '\n')
        took_line_feed = true;
      else if (next != EOF) {
        std::ungetc(next, g_lexer.file);
        too_long = true;
      }
    }
    if (g_lexer.scrambled) {
      scramble_line(g_lexer.line, 0);
      if (took_line_feed) scrambler_step(8);
    }
    if (too_long) {
      g_lexer.cursor = g_lexer.line;
      lexical_error("line is too long");
      g_lexer.line_error = true;
      return 1;
    }
    if (g_lexer.line[0] == '\n' || g_lexer.line[0] == '\0' || g_lexer.line[0] == '*') continue;
    return 1;
  }
}

const char* lexer_read_line() {
  if (lexer_next_line()) return g_lexer.line;
  close_file();
  return nullptr;
}

int32_t lexer_token() {
  const char*& p = g_lexer.cursor;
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
  g_lexer.int_value = uc(*p);
  g_lexer.real_value = g_lexer.int_value;
  ++p;
  return TOKEN_CHARACTER;
}

int32_t lexer_advance() {
  save_position();
  int32_t code;
  do {
    code = lexer_token();
  } while (code == TOKEN_EOL);
  g_lexer.token = code;
  return 1;
}

int32_t lexer_accept(int32_t code) {
  if (g_lexer.token != code) return 0;
  return lexer_advance();
}

void lexer_skip_line() {
  int32_t code = start_next_line();
  while (code == TOKEN_EOL) code = lexer_token();
  g_lexer.token = code;
}

bool lexer_same_line() { return g_lexer.line_counter == g_lexer.saved_line_number; }

void lexer_close() { close_file(); }

int32_t lexer_current_token() { return g_lexer.token; }
int32_t lexer_int_value() { return g_lexer.int_value; }
double lexer_real_value() { return g_lexer.real_value; }
const char* lexer_text() { return g_lexer.text; }
int32_t lexer_line_number() { return g_lexer.line_counter; }
int32_t lexer_saved_line_number() { return g_lexer.saved_line_number; }
const char* lexer_saved_line_text() { return g_lexer.saved_line; }

void lexer_set_error_position(int32_t line, const char* text) {
  g_lexer.saved_line_number = line;
  std::snprintf(g_lexer.saved_line, sizeof g_lexer.saved_line, "%s", text ? text : "");
}

int32_t lexical_error(const char* message) {
  save_position();
  record_first_error(message);
  skip_to_end_of_line();
  return TOKEN_NONE;
}

void skip_to_end_of_line() {
  if (!g_lexer.cursor) return;
  g_lexer.cursor += std::strlen(g_lexer.cursor);
}

int32_t keyword_lookup(const char** cursor) {
  const char* start = *cursor;
  if (!*start || is_space(*start)) return -1;
  const char* end = start;
  for (;;) {
    if (is_letter(*end)) {
      while (!g_lexer.stop[uc(*end)]) ++end;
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
  g_lexer.token = code;
  return p;
}
