#include "post/engine/run/nc_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/evaluation.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/traces.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/printf_text.h"
#include "post/engine/run/toolpath_index.h"

namespace {

constexpr double metres_to_characters = 393.7007874015748;
constexpr size_t append_piece_length = 499;
constexpr size_t file_buffer_size = 1 << 16;

nc_output_state& outputs() { return current_session().output; }

bool is_message_channel(const output_channel* channel) { return channel == &outputs().message; }

std::string parameter_text(post_context* context, int32_t number) {
  const char* text = context ? context->parameters[number].text : nullptr;
  return text ? text : "";
}
int32_t parameter_int(post_context* context, int32_t number) { return context ? context->parameters[number].int_value : 0; }

std::string output_name() {
  if (has_value(SV_FILE_NAME, 0) && *get_text(SV_FILE_NAME, 0)) return get_text(SV_FILE_NAME, 0);
  return engine().output_name;
}

std::string output_directory() {
  if (has_value(SV_OUTPUT_DIR, 0)) return get_text(SV_OUTPUT_DIR, 0);
  return engine().output_dir;
}

void trace(const char* text) {
  if (engine().trace_execute) trace_write(text);
}
void trace(const std::string& text) { trace(text.c_str()); }

// A message of the message library with one argument of the given kind (texts without the
// conversion come out as they stand).
std::string message_with(int32_t number, const char* kinds, ...) {
  std::string format = message_text(number);
  va_list args;
  va_start(args, kinds);
  std::string out;
  if (std::strcmp(kinds, "d") == 0)
    out = format_message(format.c_str(), kinds, va_arg(args, int));
  else if (std::strcmp(kinds, "s") == 0)
    out = format_message(format.c_str(), kinds, va_arg(args, const char*));
  else
    out = format;
  va_end(args);
  return out;
}

// Writes as a text-mode file does: every line feed becomes CR LF. False on a write error. The
// pieces are short (a word or an address), and a session's files are used by its own thread
// alone: they go character by character into the stream's buffer without locking it.
bool put_text(FILE* file, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n' && putc_unlocked('\r', file) == EOF) return false;
    if (putc_unlocked(text[i], file) == EOF) return false;
  }
  return true;
}

std::string apply_case(const char* text, size_t length) {
  std::string out(text, length);
  if (outputs().case_mode == 2)
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  else if (outputs().case_mode == 3)
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void init_channel(output_channel& channel, const char* name_format, const char* extension, bool enabled) {
  channel = output_channel{};
  channel.enabled = enabled ? 1 : 0;
  channel.name_format = name_format;
  // At most 19 characters of the extension are kept.
  size_t length = std::min(std::strlen(extension), sizeof channel.extension - 1);
  std::memcpy(channel.extension, extension, length);
  channel.extension[length] = '\0';
  channel.character_limit = unlimited_output;
  channel.line_limit = unlimited_output;
  channel.line = 1;
  channel.column = 1;
}

int32_t open_channel(output_channel& channel) {
  std::string name = std::strcmp(channel.name_format, "%s") == 0 ? output_name() : channel.name_format;
  std::snprintf(channel.file_name, sizeof channel.file_name, "%s", name.c_str());
  char suffix[64];
  if (channel.file_count == 0)
    std::snprintf(suffix, sizeof suffix, "%s", channel.extension);
  else
    std::snprintf(suffix, sizeof suffix, channel.numbered_suffix_format, channel.file_count);
  const char* dot = suffix[0] && suffix[0] != '.' ? "." : "";
  std::string directory = channel.no_directory ? "" : output_directory();
  std::string path = directory + channel.file_name + dot + suffix;
  channel.file = engine_fopen(path.c_str(), "wb");
  if (engine().trace_execute) trace(printf_text("Opening Output File %s%s%s\n", channel.file_name, dot, suffix));
  if (!channel.file) {
    channel.file_name[0] = '\0';
    report_error(MSG_OUTPUT_NOT_CREATED);
    return 0;
  }
  std::setvbuf(channel.file, nullptr, _IOFBF, file_buffer_size);
  channel.characters_written = 0;
  channel.line = 1;
  channel.column = 1;
  return 1;
}

void hand_to_message_hook(const output_channel& channel, const char* text) {
  if (is_message_channel(&channel) && engine().message_output) engine().message_output(text);
}

void close_channel(output_channel& channel) {
  if (!channel.file) return;
  bool ok = true;
  if (channel.column > 1) {
    ok = put_text(channel.file, "\n", 1);
    hand_to_message_hook(channel, "\n");
  }
  if (std::fclose(channel.file) != 0) ok = false;
  channel.file = nullptr;
  ++channel.file_count;
  channel.file_name[0] = '\0';
  channel.column = 1;
  if (!ok) report_error(MSG_OUTPUT_NOT_CREATED);
}

// Where the bytes of a channel go now: a subroutine buffer or the channel's file.
FILE* destination(output_channel& channel) {
  if (outputs().subroutines.mode && outputs().subroutines.file) return outputs().subroutines.file;
  bool subroutine_own_file = outputs().subroutine_inside_transformation && outputs().subroutines_separate;
  if (outputs().transformations.mode && outputs().transformations.file && !subroutine_own_file) return outputs().transformations.file;
  return channel.file;
}

void note_buffer_write(FILE* file, const char* text, size_t length) {
  if (!length) return;
  for (temp_buffer* buffer : {&outputs().subroutines, &outputs().transformations})
    if (buffer->file == file) {
      buffer->written = true;
      buffer->last = text[length - 1];
    }
}

int32_t write_bytes(output_channel& channel, const char* text, size_t length) {
  FILE* file = destination(channel);
  if (!put_text(file, text, length)) {
    report_error(MSG_OUTPUT_NOT_CREATED);
    return 0;
  }
  note_buffer_write(file, text, length);
  return 1;
}

// The line prefix of the trace switches at the start of a line.
int32_t write_prefix(output_channel& channel, int32_t line) {
  const engine_state& state = engine();
  if (!state.trace_lines && !state.trace_blocks) return 1;
  std::string prefix;
  int32_t block = get_int(SV_BLOCK_NUM);
  if (state.trace_lines && state.trace_blocks)
    prefix = printf_text("[L%04d, B%06d] ", line, block);
  else if (state.trace_lines)
    prefix = printf_text("[L%04d] ", line);
  else if (state.trace_blocks)
    prefix = printf_text("[B%06d] ", block);
  return prefix.empty() ? 1 : write_bytes(channel, prefix.data(), prefix.size());
}

int32_t write_text(output_channel& channel, const char* text, int32_t line) {
  size_t size = std::strlen(text);
  // The text as it stands, or in upper or lower case.
  std::string converted;
  if (outputs().case_mode == 2 || outputs().case_mode == 3) {
    converted = apply_case(text, size);
    text = converted.c_str();
  }
  if (!channel.enabled) return 1;
  size_t start = 0;
  if (channel.column == 1 && get_int(SV_SUPPRESS_BLANKS) != 0)
    while (start < size && text[start] == ' ') ++start;
  if (start == size) return 1;
  if (!channel.file && !open_channel(channel)) return 0;
  if (channel.column == 1 && !write_prefix(channel, line)) return 0;
  const char* out = text + start;
  size_t length = size - start;
  if (!write_bytes(channel, out, length)) return 0;
  hand_to_message_hook(channel, out);
  channel.characters_written += static_cast<int32_t>(length);
  channel.column += static_cast<int32_t>(length);
  if (engine().trace_execute) trace(std::string("Output:    \"") + out + "\"\n");
  return 1;
}

int32_t write_character(output_channel& channel, char c, int32_t line) {
  if (!channel.enabled) return 1;
  bool line_end = c == '\n';
  if (line_end && channel.column == 1) return 1;  // no empty lines
  if (c == ' ' && channel.column == 1 && get_int(SV_SUPPRESS_BLANKS) != 0) return 1;
  if (!channel.file && !open_channel(channel)) return 0;
  if (channel.column == 1 && !write_prefix(channel, line)) return 0;
  const char text[2] = {c, '\0'};
  if (!write_bytes(channel, text, 1)) return 0;
  hand_to_message_hook(channel, text);
  channel.characters_written += 1;
  if (line_end) {
    ++channel.line;
    channel.column = 1;
  } else {
    ++channel.column;
  }
  if (engine().trace_execute) trace(printf_text("Output:    Char(%d)\n", static_cast<unsigned char>(c)));
  return 1;
}

// Blanks up to the next TAB position at or beyond the column (strictly beyond for the second and
// later TAB_ in a row); nothing when no position qualifies.
int32_t move_to_tab(post_context* context, output_channel& channel, bool again, int32_t line) {
  for (int32_t i = 0; i < context->tab_count; ++i) {
    int32_t position = context->tabs[i];
    if (position < channel.column || (again && position == channel.column)) continue;
    std::string blanks(static_cast<size_t>(position - channel.column), ' ');
    return blanks.empty() ? 1 : write_text(channel, blanks.c_str(), line);
  }
  return 1;
}

int32_t write_variable(post_context* context, output_channel& channel, const output_item* item, int32_t line) {
  int32_t index = 0;
  if (item->index) {
    if (!evaluate(context, item->index)) return 0;
    index = static_cast<int32_t>(std::floor(item->index->number + 0.5));
  }
  post_variable* record = variable_record(item->variable, index);
  if (!record) return 0;
  if (!record->has_value) {
    std::string element = is_array(item->variable) ? printf_text("[%d]", index) : "";
    std::string format = message_text(MSG_UNSET_VARIABLE);
    std::string text = format_message(format.c_str(), "ss", get_name(item->variable), element.c_str());
    warn_once(item->variable, text.c_str());
    return 1;
  }
  std::string printed;
  if (!format_variable(context, item->variable, index, printed) && record->value_type != VALUE_TEXT) return 0;
  if (!write_text(channel, printed.c_str(), line)) return 0;
  if (record->modal) record->set = false;
  if (item->variable == SV_SEQ_NUM) {
    double next = get_number(SV_SEQ_NUM, 0) + get_number(SV_SEQ_INC, 0);
    if (next > get_number(SV_SEQ_MAX, 0)) next = get_number(SV_SEQ_START, 0);
    set_number(SV_SEQ_NUM, 0, next);
  }
  return 1;
}

int32_t run_new_line_block(post_context* context, int32_t line) {
  const post_section* block = context->new_line_block;
  if (!block) return 1;
  trace("\nNew-line Block\n---------------\n");
  int32_t result = execute_statements(block->statements, context, line);
  trace("---------------\n");
  return result;
}

output_channel* current_channel() {
  return outputs().stack_size ? &outputs().letters[outputs().stack[outputs().stack_size - 1] - 'a'] : &outputs().nc;
}

void set_output_extension() {
  char text[2] = {outputs().stack_size ? outputs().stack[outputs().stack_size - 1] : '\0', '\0'};
  set_text(SV_OUTPUT_EXTENSION, 0, text);
}

bool inside_subroutine() { return outputs().subroutine_on || outputs().transformation_on; }

int32_t refuse_in_subroutine() {
  if (inside_subroutine() && !outputs().redirect_in_subroutines) return report_error(MSG_REDIRECT_IN_SUBROUTINE);
  return 1;
}

int32_t push_letter(char letter) {
  const char text[2] = {letter, '\0'};
  for (int32_t i = 0; i < outputs().stack_size; ++i)
    if (outputs().stack[i] == letter) return runtime_error(message_with(MSG_REDIRECTED_ALREADY, "s", text).c_str());
  if (outputs().stack_size >= max_redirections) return report_error(MSG_TOO_MANY_REDIRECTIONS);
  outputs().stack[outputs().stack_size++] = letter;
  set_output_extension();
  return 1;
}

// Leaving a subroutine's own file: close it and go back to the channel below.
void close_and_pop() {
  close_current_output();
  if (outputs().stack_size) --outputs().stack_size;
  set_output_extension();
}

void discard_buffer(temp_buffer& buffer) {
  if (buffer.file) {
    std::fclose(buffer.file);
    std::remove(buffer.path.c_str());
  }
  buffer = temp_buffer{};
}

int32_t digits_of(int64_t value) {
  int32_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

int32_t open_buffer(temp_buffer& buffer, char letter, int64_t count, const char* file_name) {
  discard_buffer(buffer);
  int32_t width = std::max(2, digits_of(count));
  output_channel& channel = outputs().letters[letter - 'a'];
  char format[channel_extension_size];
  std::snprintf(format, sizeof format, "._%c%%0%dd", letter, width);
  std::snprintf(channel.numbered_suffix_format, sizeof channel.numbered_suffix_format, "%s", format);
  buffer.path = output_directory() + file_name;
  buffer.file = engine_fopen(buffer.path.c_str(), "wb");
  return buffer.file ? 1 : 0;
}

int32_t flush_buffer(temp_buffer& buffer) {
  if (!buffer.file) return 1;
  bool ok = true;
  if (buffer.written && buffer.last != '\n') ok = put_text(buffer.file, "\n", 1);
  if (std::fclose(buffer.file) != 0) ok = false;
  buffer.file = nullptr;
  buffer.mode = false;
  int32_t result = ok ? append_file_to_output(buffer.path.c_str()) : report_error(MSG_OUTPUT_NOT_CREATED);
  std::remove(buffer.path.c_str());
  buffer = temp_buffer{};
  return result;
}

}  // namespace

void release_output_files() {
  for (output_channel* channel : {&outputs().nc, &outputs().message}) {
    if (channel->file) std::fclose(channel->file);
    channel->file = nullptr;
  }
  for (output_channel& channel : outputs().letters) {
    if (channel.file) std::fclose(channel.file);
    channel.file = nullptr;
  }
  for (output_channel& channel : outputs().prints) {
    if (channel.file) std::fclose(channel.file);
    channel.file = nullptr;
  }
  discard_buffer(outputs().subroutines);
  discard_buffer(outputs().transformations);
}

void reset_output(post_context* context) {
  release_output_files();

  init_channel(outputs().nc, "%s", "", true);
  std::snprintf(outputs().nc.numbered_suffix_format, sizeof outputs().nc.numbered_suffix_format, "_%%02d");
  if (context) {
    double tape = context->parameters[2].real_value;
    double characters = std::floor(tape * metres_to_characters + 0.5);
    outputs().nc.character_limit = characters <= 1 || characters > unlimited_output ? unlimited_output
                                                                              : static_cast<int32_t>(characters);
    int32_t lines = context->parameters[1].int_value;
    outputs().nc.line_limit = lines <= 1 ? unlimited_output : lines;
  }
  for (int32_t i = 0; i < letter_channel_count; ++i) {
    output_channel& channel = outputs().letters[i];
    init_channel(channel, "%s", "", true);
    std::snprintf(channel.numbered_suffix_format, sizeof channel.numbered_suffix_format, "_%c%%02d",
                  static_cast<char>('a' + i));
    channel.file_count = 1;
  }
  init_channel(outputs().prints[0], "Print0", ".txt", true);
  outputs().prints[0].no_directory = 1;
  for (int32_t i = 1; i < print_channel_count; ++i) {
    std::string text = parameter_text(context, 81 + i);
    char extension[257];
    remove_blanks(extension, text.c_str());
    init_channel(outputs().prints[i], "%s", extension, extension[0] != '\0');
  }
  init_channel(outputs().message, "%s", ".msg.txt", parameter_int(context, 80) != 0);

  outputs().stack_size = 0;
  outputs().sequence_size = 0;
  outputs().case_mode = parameter_int(context, 108);
  outputs().subroutine_on = outputs().transformation_on = outputs().subroutine_inside_transformation = false;
  outputs().subroutines_separate = parameter_int(context, 3) != 0;
  outputs().redirect_in_subroutines = parameter_int(context, 100) == 1 && parameter_int(context, 179) == 1;
  set_text(SV_OUTPUT_EXTENSION, 0, "");
  set_load_file_handler(append_file_to_output);
}

void set_output_report_only(bool report_only) { outputs().report_only = report_only; }

output_channel* nc_program_channel() { return &outputs().nc; }

output_channel* letter_channel(char letter) {
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return letter >= 'a' && letter <= 'z' ? &outputs().letters[letter - 'a'] : nullptr;
}

output_channel* channel_of(int32_t statement_code) {
  if (statement_code >= KW_PRINT0 && statement_code <= KW_PRINT10) return &outputs().prints[statement_code - KW_PRINT0];
  if (statement_code == KW_PRINT) return &outputs().message;
  return current_channel();
}

int32_t execute_output(const post_statement* statement, post_context* context, int32_t reported_line) {
  if (!statement || !context) return 0;
  if (get_int(SV_OUTPUT_SUSPEND) != 0 || outputs().report_only) return 1;
  int32_t line = reported_line ? reported_line : statement->line;
  output_channel* channel = channel_of(statement->code);
  int32_t tabs_in_row = 0;
  for (const output_item* item = statement->output; item; item = item->next) {
    tabs_in_row = item->kind == OUTPUT_TAB ? tabs_in_row + 1 : 0;
    int32_t ok = 1;
    switch (item->kind) {
      case OUTPUT_NEW_LINE: ok = run_new_line_block(context, line); break;
      case OUTPUT_CONTROL: ok = write_character(*channel, static_cast<char>(item->character), line); break;
      case OUTPUT_TEXT: ok = write_text(*channel, item->text ? item->text : "", line); break;
      case OUTPUT_VARIABLE: ok = write_variable(context, *channel, item, line); break;
      case OUTPUT_TAB: ok = move_to_tab(context, *channel, tabs_in_row > 1, line); break;
      default: break;
    }
    if (!ok || error_occurred()) return 0;
  }
  if (channel == &outputs().nc && (outputs().nc.line >= outputs().nc.line_limit || outputs().nc.characters_written >= outputs().nc.character_limit))
    set_number(SV_CUT_FILE, 0, 1);
  return 1;
}

int32_t output_redirect(const post_statement* statement) {
  if (!refuse_in_subroutine()) return 0;
  const char* text = statement && statement->expression ? statement->expression->text : "";
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  // A letter outside a to z has no channel.
  if (letter < 'a' || letter > 'z') return report_error(MSG_OUTPUT_NOT_CREATED);
  return push_letter(letter);
}

int32_t output_back() {
  if (!refuse_in_subroutine()) return 0;
  if (!outputs().stack_size) {
    runtime_warning(message_text(MSG_BACK_WITHOUT_REDIRECTION));
    return 1;
  }
  --outputs().stack_size;
  set_output_extension();
  return 1;
}

int32_t output_close() {
  if (!outputs().stack_size) {
    runtime_warning(message_text(MSG_CLOSE_WITHOUT_REDIRECTION));
    return 1;
  }
  close_channel(*current_channel());
  return error_occurred() ? 0 : 1;
}

bool output_is_main() { return outputs().stack_size == 0; }

void close_current_output() { close_channel(*current_channel()); }

void close_all_outputs() {
  outputs().stack_size = 0;
  close_channel(outputs().nc);
  for (output_channel& channel : outputs().letters) close_channel(channel);
  for (output_channel& channel : outputs().prints) close_channel(channel);
  close_channel(outputs().message);
}

void cut_report() {
  if (outputs().nc.line > outputs().nc.line_limit + 1) runtime_warning(message_with(MSG_CUT_LINES_OVER, "d", outputs().nc.line).c_str());
  runtime_warning(message_with(MSG_CUT_NEXT_FILE, "d", outputs().nc.file_count + 1).c_str());
}

int32_t open_subroutine_buffer(int32_t subroutine_count) {
  int32_t copies = tp_index().transformed_copies;
  int64_t count = static_cast<int64_t>(subroutine_count) * (copies > 0 ? copies : 1);
  return open_buffer(outputs().subroutines, 's', count, "kvo2subs_temp_buff.txt");
}

int32_t open_transformation_buffer(int32_t subroutine_count) {
  int32_t copies = tp_index().transformed_copies;
  int64_t count = static_cast<int64_t>(subroutine_count) * (copies > 0 ? 2 * copies : 2);
  return open_buffer(outputs().transformations, 't', count, "kvo2proc_subs_temp_buff.txt");
}

int32_t flush_subroutine_buffer() { return flush_buffer(outputs().subroutines); }
int32_t flush_transformation_buffer() { return flush_buffer(outputs().transformations); }

int32_t set_subroutine_output(bool on) {
  if (outputs().transformation_on) outputs().subroutine_inside_transformation = on;
  int32_t result = 1;
  if (!outputs().subroutines_separate) {
    outputs().subroutines.mode = on;
  } else if (on) {
    result = push_letter('s');
  } else {
    close_and_pop();
  }
  outputs().subroutine_on = on;
  return result && !error_occurred() ? 1 : 0;
}

int32_t set_transformation_output(bool on) {
  int32_t result = 1;
  if (get_int(SV_TRANSF_SUB_SEPARATE_FILES) == 0) {
    outputs().transformations.mode = on;
  } else if (on) {
    result = push_letter('t');
  } else {
    close_and_pop();
  }
  outputs().transformation_on = on;
  if (!on) outputs().subroutine_inside_transformation = false;
  return result && !error_occurred() ? 1 : 0;
}

int32_t append_file_to_output(const char* path) {
  FILE* in = engine_fopen(path, "rb");
  if (!in) {
    runtime_warning(message_with(MSG_APPEND_NOT_OPENED, "s", path ? path : "").c_str());
    return 0;
  }
  output_channel& channel = *current_channel();
  int32_t ok = 1;
  if (!channel.file && !open_channel(channel)) ok = 0;
  if (ok && channel.column > 1) ok = write_character(channel, '\n', engine().statement_line);
  // Line by line in pieces, read as a text-mode file reads: CR LF comes in as a line feed.
  char piece[append_piece_length + 1];
  bool held_cr = false;  // a CR at the end of a piece, waiting to see whether LF follows
  while (ok && std::fgets(piece, sizeof piece, in)) {
    std::string text = held_cr && piece[0] != '\n' ? "\r" : "";
    text += piece;
    held_cr = false;
    if (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n') {
      text.erase(text.size() - 2, 1);
    } else if (!text.empty() && text.back() == '\r') {
      held_cr = true;
      text.pop_back();
    }
    std::string converted = apply_case(text.data(), text.size());
    if (!put_text(channel.file, converted.data(), converted.size())) ok = report_error(MSG_OUTPUT_NOT_CREATED);
  }
  if (ok && held_cr && !put_text(channel.file, "\r", 1)) ok = report_error(MSG_OUTPUT_NOT_CREATED);
  std::fclose(in);
  return ok;
}

int32_t seq_level_next() {
  if (outputs().sequence_size >= max_sequence_levels) return report_error(MSG_SEQ_LEVELS_FULL);
  outputs().sequence[outputs().sequence_size++] = get_int(SV_SEQ_NUM);
  set_number(SV_SEQ_NUM, 0, get_number(SV_SEQ_START, 0));
  return 1;
}

int32_t seq_level_back() {
  if (!outputs().sequence_size) return report_error(MSG_SEQ_LEVELS_EMPTY);
  set_number(SV_SEQ_NUM, 0, outputs().sequence[--outputs().sequence_size]);
  return 1;
}
