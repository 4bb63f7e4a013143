#include "post/engine/language/errors.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/config/lang_resource_manager.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/language_session.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

error_state& errs() { return current_language_session().errors; }

constexpr size_t max_warned_variables = 999;

// True when the conversions of `format` take exactly the arguments `kinds` describes.
bool conversions_match(const char* format, const char* kinds) {
  const char* kind = kinds;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.') {
      ++p;
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    bool is_long = false;
    if (*p == 'l') {
      is_long = true;
      ++p;
    }
    char wanted = 0;
    switch (*p) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': wanted = 'd'; break;
      case 's': wanted = 's'; break;
      case 'f': case 'e': case 'E': case 'g': case 'G': wanted = 'f'; break;
      case 'c': wanted = 'c'; break;
      default: return false;  // '*', '\0', 'n', 'p' and anything else
    }
    if (is_long && wanted != 'f') return false;
    if (*kind != wanted) return false;
    ++kind;
  }
  return *kind == '\0';
}

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return format;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The saved source line without its line end, as the headers quote it.
std::string saved_line_for_message() {
  std::string line = lexer_saved_line_text();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool trace_lines_on() { return get_int(SV_TRACE_LINENO) != 0 || get_int(SV_TRACE_EXECUTE) != 0; }

// The run-time header (with or without the statement line) around a message.
std::string runtime_text(int32_t with_line, int32_t without_line, const char* message) {
  std::string tp_name = get_text(SV_TP_NAME, 0);
  std::string long_name = get_text(SV_PROC_LONGNAME, 0);
  std::string ucs_name = get_text(SV_PROC_UCSNAME, 0);
  int32_t proc_num = get_int(SV_PROC_NUM);
  const engine_state& state = engine();
  if (trace_lines_on()) {
    std::string header = message_text(with_line);
    return format_message(header.c_str(), "ssdsdds", tp_name.c_str(), long_name.c_str(), proc_num, ucs_name.c_str(),
                          state.last_block_num, state.statement_line, message);
  }
  std::string header = message_text(without_line);
  return format_message(header.c_str(), "ssdsds", tp_name.c_str(), long_name.c_str(), proc_num, ucs_name.c_str(),
                        state.last_block_num, message);
}

}  // namespace

void set_error_hook(text_hook hook) { errs().error_hook = hook; }
void set_warning_hook(text_hook hook) { errs().warning_hook = hook; }
void set_runtime_error_hook(text_hook hook) { errs().runtime_error_hook = hook; }
void set_message_hook(text_hook hook) { errs().message_hook = hook; }
void set_progress_hook(progress_hook hook) { errs().progress = hook; }
void set_message_text_hook(message_text_hook hook) { errs().message_texts = hook; }

const char* message_text(int32_t number) {
  std::snprintf(errs().message_buffer, sizeof errs().message_buffer, "???");
  if (errs().message_texts) {
    errs().message_texts(number, errs().message_buffer);
    errs().message_buffer[message_buffer_size - 1] = '\0';
  }
  return errs().message_buffer;
}

std::string format_message(const char* format, const char* kinds, ...) {
  if (!format) return std::string();
  if (!conversions_match(format, kinds ? kinds : "")) return format;
  va_list args;
  va_start(args, kinds);
  std::string out = vformat(format, args);
  va_end(args);
  return out;
}

int32_t record_first_error(const char* message) {
  if (errs().error_pending) return 0;
  std::string text = message ? message : "";  // may live in the message buffer
  std::string line = saved_line_for_message();
  std::string header = message_text(MSG_PARSE_ERROR);
  errs().pending_error =
      format_message(header.c_str(), "dss", lexer_saved_line_number(), line.c_str(), text.c_str());
  errs().error_pending = true;
  return 0;
}

int32_t flush_error() {
  if (!errs().error_pending) return 1;
  if (errs().error_hook) errs().error_hook(errs().pending_error.c_str());
  errs().pending_error.clear();
  errs().error_pending = false;
  return 0;
}

bool error_pending() { return errs().error_pending; }

void parse_warning(const char* message) {
  if (!errs().warning_hook) return;
  std::string text = message ? message : "";
  std::string line = saved_line_for_message();
  std::string header = message_text(MSG_PARSE_WARNING);
  std::string out = format_message(header.c_str(), "dss", lexer_saved_line_number(), line.c_str(), text.c_str());
  errs().warning_hook(out.c_str());
}

int32_t runtime_error(const char* message) {
  // The error counts whether or not a host prints it: a run without a printer must still end as
  // failed rather than report success.
  errs().error_occurred = true;
  if (!errs().runtime_error_hook) return 0;
  std::string text = message ? message : "";
  std::string out = runtime_text(MSG_RUNTIME_ERROR_LINE, MSG_RUNTIME_ERROR, text.c_str());
  errs().runtime_error_hook(out.c_str());
  return 0;
}

void runtime_warning(const char* message) {
  if (!errs().message_hook) return;
  std::string text = message ? message : "";
  std::string out = runtime_text(MSG_RUNTIME_WARNING_LINE, MSG_RUNTIME_WARNING, text.c_str());
  errs().message_hook(out.c_str());
}

int32_t report_error(int32_t number) {
  std::string text = message_text(number);
  return runtime_error(text.c_str());
}

int32_t report_error_int(int32_t value) {
  std::string format = message_text(MSG_INTEGER_ERROR);
  std::string text = format_message(format.c_str(), "d", value);
  return runtime_error(text.c_str());
}

void warn_once(int32_t variable, const char* message) {
  for (int32_t listed : errs().warned_variables)
    if (listed == variable) return;
  if (errs().warned_variables.size() < max_warned_variables) errs().warned_variables.push_back(variable);
  runtime_warning(message);
}

int32_t print_text(const char* text) {
  if (errs().warning_hook)
    errs().warning_hook(text ? text : "");
  else if (errs().message_hook)
    errs().message_hook(text ? text : "");
  return 0;
}

void stop_message(const char* text) {
  if (!errs().message_hook) return;
  bool has_text = text && *text;
  char line[32];
  std::snprintf(line, sizeof line, "%d", engine().statement_line);
  std::string out = std::string("Execution stopped at line ") + line + (has_text ? ": " : "") +
                    (has_text ? text : "") + ".\n";
  errs().error_occurred = true;
  errs().message_hook(out.c_str());
}

void clear_errors() {
  errs().error_pending = false;
  errs().pending_error.clear();
  errs().warned_variables.clear();
}

int32_t call_progress(int32_t count) { return errs().progress ? errs().progress(count) : 1; }

bool error_occurred() { return errs().error_occurred; }
void set_error_occurred(bool value) { errs().error_occurred = value; }

std::string resource_path() {
  char* path = CKorLangResourceManager::GetInstance()->GetResPath();
  std::string out = path ? path : "";
  delete[] path;
  return out;
}
