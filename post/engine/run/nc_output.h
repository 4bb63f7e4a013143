#pragma once
// Output channels of a run: the NC program, the letter channels a to z of OUTPUT_REDIRECT, the
// print files of PRINT0 to PRINT10 and the message file of PRINT. OUTPUT and PRINT statements are
// written item by item through them, with line prefixes, case conversion and TAB positions; the NC
// program is cut into further files by line and tape-length limits; two temporary buffers collect
// subroutines that are appended to the NC program at the end of the run. Files are written with
// CR LF line ends, as text-mode files of the original platform are.

#include <cstdint>
#include <cstdio>
#include <string>

struct post_context;
struct post_statement;

constexpr int32_t channel_file_name_size = 300;
constexpr int32_t channel_extension_size = 20;
constexpr int32_t letter_channel_count = 26;
constexpr int32_t print_channel_count = 11;  // PRINT0 to PRINT10
constexpr int32_t max_redirections = 11;
constexpr int32_t max_sequence_levels = 10;
constexpr int32_t unlimited_output = 999999999;

// Messages of the NC output.
constexpr int32_t MSG_REDIRECTED_ALREADY = 1148;
constexpr int32_t MSG_TOO_MANY_REDIRECTIONS = 1149;
constexpr int32_t MSG_BACK_WITHOUT_REDIRECTION = 1150;
constexpr int32_t MSG_CLOSE_WITHOUT_REDIRECTION = 1151;
constexpr int32_t MSG_APPEND_NOT_OPENED = 1152;
constexpr int32_t MSG_OUTPUT_NOT_CREATED = 1153;
constexpr int32_t MSG_CUT_LINES_OVER = 1154;
constexpr int32_t MSG_CUT_NEXT_FILE = 1155;
constexpr int32_t MSG_SEQ_LEVELS_FULL = 1134;
constexpr int32_t MSG_SEQ_LEVELS_EMPTY = 1135;
constexpr int32_t MSG_REDIRECT_IN_SUBROUTINE = 1211;

// One output destination of a run.
struct output_channel {
  int32_t enabled;  // a disabled channel takes output silently and writes nothing
  char file_name[channel_file_name_size];  // made when the file is opened; empty when closed
  const char* name_format;  // applied to the run's output name: "%s", or "Print0" for PRINT0
  int32_t no_directory;  // the output directory is not put in front (PRINT0)
  char extension[channel_extension_size];  // suffix of the first file
  char numbered_suffix_format[channel_extension_size];  // suffix of the following files, by count
  int32_t file_count;  // files closed so far (letter channels start at 1)
  FILE* file;
  int32_t characters_written;
  int32_t character_limit;  // NC program only
  int32_t line;  // from 1
  int32_t line_limit;  // NC program only
  int32_t column;  // of the next character, from 1
};

// A temporary file that collects subroutine bodies until the end of the run.
struct temp_buffer {
  FILE* file = nullptr;
  std::string path;
  bool mode = false;  // output goes into the buffer
  bool written = false;
  char last = 0;
};

// What the output keeps (a session holds it): its channels, the redirection stack, the
// subroutine buffers and the sequence levels.
struct nc_output_state {
  output_channel nc;
  output_channel letters[letter_channel_count];
  output_channel prints[print_channel_count];
  output_channel message;

  char stack[max_redirections] = {};
  int32_t stack_size = 0;
  int32_t case_mode = 0;
  bool report_only = false;

  temp_buffer subroutines;
  temp_buffer transformations;
  bool subroutine_on = false;
  bool transformation_on = false;
  bool subroutine_inside_transformation = false;
  bool subroutines_separate = false;  // definition parameter 3

  int32_t sequence[max_sequence_levels] = {};
  int32_t sequence_size = 0;

  // Definition parameters 100 and 179 both 1: redirection is allowed inside subroutines.
  bool redirect_in_subroutines = false;
};

// At the start of a run: every channel closed, counters and stacks emptied, limits and
// extensions taken from the post's definition parameters, OUTPUT_EXTENSION empty.
void reset_output(post_context* context);
// Every file closed as it stands and the subroutine buffers deleted (the session ends).
void release_output_files();
// A run that only writes reports: output statements write nothing (set by the run).
void set_output_report_only(bool report_only);

// Executes an OUTPUT, PRINT or PRINT0 to PRINT10 statement. reported_line is the line the
// statement runs as (0: its own). 1, or 0 after a run-time error (the run stops).
int32_t execute_output(const post_statement* statement, post_context* context, int32_t reported_line);
// PRINT0 to PRINT10 their print channel, PRINT the message file, any other code the channel that
// OUTPUT writes to now.
output_channel* channel_of(int32_t statement_code);
output_channel* nc_program_channel();
output_channel* letter_channel(char letter);

// OUTPUT_REDIRECT (the first character of the statement's text operand is the letter),
// OUTPUT_BACK and OUTPUT_CLOSE: 1, or 0 after a run-time error.
int32_t output_redirect(const post_statement* statement);
int32_t output_back();
int32_t output_close();
bool output_is_main();

// Closes the channel OUTPUT writes to now. At a cut of the NC program call cut_report first,
// then this; the next write opens the next file (OUT._01, ...).
void close_current_output();
// At the end of a run: empties the redirection stack and closes every open channel.
void close_all_outputs();
// Warnings of a cut: 1154 when the NC program went more than one line beyond its limit, 1155
// with the number of the next file.
void cut_report();

// Temporary files that collect subroutine bodies (kvo2subs_temp_buff.txt) and transformation
// subroutines (kvo2proc_subs_temp_buff.txt) in the output directory; 1, or 0 when the file
// cannot be created.
int32_t open_subroutine_buffer(int32_t subroutine_count);
int32_t open_transformation_buffer(int32_t subroutine_count);
// Appends the buffer to the current channel and deletes it; nothing when it was not opened.
int32_t flush_subroutine_buffer();
int32_t flush_transformation_buffer();
// Enter or leave the output of a subroutine body or a transformation subroutine: into the buffer,
// or into a numbered letter channel s or t of its own (definition parameter 3,
// TRANSF_SUB_SEPARATE_FILES). 1, or 0 after a run-time error.
int32_t set_subroutine_output(bool on);
int32_t set_transformation_output(bool on);

// Copies a text file into the current channel (LOAD_FILE; the flushed buffers): 1, or 0 when it
// cannot be opened (warning 1152) or the channel's file cannot be created (error 1153).
int32_t append_file_to_output(const char* path);

// The sequence stack of SEQ_LEVEL_NEXT and SEQ_LEVEL_BACK: 1, or 0 after run-time error 1134
// (ten levels saved already) or 1135 (none saved).
int32_t seq_level_next();
int32_t seq_level_back();
