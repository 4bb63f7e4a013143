#pragma once
// The lexer of the post language. One lexer per session reads one source file at a time, line by
// line, unscrambling a distribution post on the fly, and cuts the lines into the tokens of the
// vocabulary. It keeps the position of the last consumed token for error messages.

#include <cstdint>
#include <cstdio>

#include "post/engine/language/vocabulary.h"

// Limits of the source text.
constexpr int32_t lexer_line_buffer_size = 1000;  // 999 characters and the terminator
constexpr int32_t lexer_text_size = 500;          // token text
constexpr int32_t max_string_length = 256;
constexpr int32_t max_identifier_length = 31;
constexpr int32_t max_label_length = 30;

// What the lexer keeps of the file it reads (a session holds it).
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

// Builds the character classes and resets the state. Called by the engine's start.
void lexer_init();
// Opens a source file; a first byte ESC marks a scrambled file. 0 when it cannot be opened (the
// error "file ... not found" is recorded).
int32_t lexer_open(const char* path);
// lexer_open, then reads the first token.
int32_t lexer_start_file(const char* path);
// Reads the next line that is neither empty nor a comment line ('*' first): 1, or 0 at the end.
int32_t lexer_next_line();
// The next line, or null at the end of the file (the file is then closed and the state reset).
const char* lexer_read_line();
// The token at the cursor: its code; 4 after reading a new line, 1 at the end of the file.
int32_t lexer_token();
// Consumes the current token and reads the next one that is not an end of line.
int32_t lexer_advance();
// Consumes the current token when it has the code: 1; else 0.
int32_t lexer_accept(int32_t code);
// Moves to the first token of the next line.
void lexer_skip_line();
// True when the current token lies on the line of the last consumed token.
bool lexer_same_line();
void lexer_close();

int32_t lexer_current_token();
int32_t lexer_int_value();
double lexer_real_value();
const char* lexer_text();
int32_t lexer_line_number();
int32_t lexer_saved_line_number();
const char* lexer_saved_line_text();
// Sets the position an error quotes until the next token is consumed (a statement read before).
void lexer_set_error_position(int32_t line, const char* text);

// Records a lexical error at the current position, skips the rest of the line: 0.
int32_t lexical_error(const char* message);
void skip_to_end_of_line();

// The keyword starting at `*cursor`: its code, with the cursor moved past it; -1 when none.
int32_t keyword_lookup(const char** cursor);
// The first keyword row whose text equals `text` (case-blind), or null.
const keyword_row* find_keyword(const char* text);
// The text of the first row with the code, or null.
const char* keyword_text(int32_t code);
bool equal_nocase(const char* a, const char* b);

// The simple tokeniser for record lines: numbers (with a sign), strings, labels and identifiers,
// no keywords, no further lines. Sets the current token and values; returns the position after
// the token.
const char* next_token(const char* text);
