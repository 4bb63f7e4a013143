#pragma once
// Error reporting of the post engine. The engine never prints by itself: every text goes through
// a hook of the host program, and message texts are looked up by number through another hook.
// A parse keeps only its first error, quoted with the source position, until the parser flushes
// it at the end of the declaration or statement.

#include <cstdint>
#include <string>
#include <vector>

// Message numbers the engine reports by number.
enum message_number : int32_t {
  MSG_INTEGER_ERROR = 1106,
  MSG_NO_MEMORY = 1108,
  MSG_NO_POST_NAME = 1113,
  MSG_NO_CURRENT_POST = 1114,
  MSG_ARCFIT_TOLERANCE = 1115,
  MSG_UNSET_VARIABLE = 1147,
  MSG_TEXT_TOO_LONG = 1156,
  MSG_SQRT_NEGATIVE = 1157,
  MSG_STR_START = 1158,
  MSG_STR_LENGTH = 1159,
  MSG_DIVISION_BY_ZERO = 1160,
  MSG_RUNTIME_ERROR_LINE = 1174,
  MSG_RUNTIME_ERROR = 1175,
  MSG_RUNTIME_WARNING_LINE = 1176,
  MSG_RUNTIME_WARNING = 1177,
  MSG_DX2_SOURCE = 1178,
  MSG_DX2_TARGET = 1179,
  MSG_TOO_MANY_SYSTEM_VARIABLES = 1180,
  MSG_ARRAY_INDEX = 1181,
  MSG_TOO_MANY_DIGITS = 1182,
  MSG_UNDEFINED_VARIABLE = 1183,
  MSG_VAR_SET_NOT_MODAL = 1184,
  MSG_IF_SET_NOT_MODAL = 1185,
  MSG_FORMAT_MISMATCH = 1186,
  MSG_NUMBER_TEXT_COMPARE = 1187,
  MSG_PARSE_WARNING = 1188,
  MSG_TYPE_MISMATCH = 1189,
  MSG_PARSE_ERROR = 1190,
  MSG_INIT_FILE_LINE = 1191,
  MSG_ARCS_BY_PLANE = 1195,
};

// Hooks of the host. Each may be absent; an absent printer drops what it would print.
using text_hook = void (*)(const char* text);
using progress_hook = int32_t (*)(int32_t count);
// Fills the buffer (message_buffer_size bytes) with the text of the message.
using message_text_hook = void (*)(int32_t number, char* buffer);

constexpr size_t message_buffer_size = 257;

// What the error reporting keeps (a session holds it): the host's hooks, the message buffer, the
// pending parse error, the variables warned of and the run-time error flag.
struct error_state {
  text_hook error_hook = nullptr;
  text_hook warning_hook = nullptr;
  text_hook runtime_error_hook = nullptr;
  text_hook message_hook = nullptr;
  progress_hook progress = nullptr;
  message_text_hook message_texts = nullptr;
  char message_buffer[message_buffer_size] = {};
  bool error_pending = false;
  std::string pending_error;
  std::vector<int32_t> warned_variables;
  bool error_occurred = false;
};

void set_error_hook(text_hook hook);
void set_warning_hook(text_hook hook);
void set_runtime_error_hook(text_hook hook);
void set_message_hook(text_hook hook);
void set_progress_hook(progress_hook hook);
void set_message_text_hook(message_text_hook hook);

// The text of a message in the shared message buffer: "???" when the host gives none. The next
// call overwrites it.
const char* message_text(int32_t number);

// Formats a message text with arguments of the given kinds, one letter per argument: 'd' an
// int32_t, 's' a text, 'f' a double, 'c' a character (passed as int). The text comes from the
// message library, so its conversions are checked against the kinds first; a text whose
// conversions do not match is returned as it stands.
std::string format_message(const char* format, const char* kinds, ...);

// Keeps the first error of a parse: message 1190 with the saved line number and text of the
// lexer and the message. Prints nothing. Returns 0.
int32_t record_first_error(const char* message);
// Prints a pending error through the error printer and clears it: 0; 1 when none was pending.
int32_t flush_error();
bool error_pending();
// Message 1188 with the saved position and the message, printed at once.
void parse_warning(const char* message);

// Run-time errors and warnings, quoted with the toolpath, procedure and statement being run.
int32_t runtime_error(const char* message);
void runtime_warning(const char* message);
int32_t report_error(int32_t number);
int32_t report_error_int(int32_t value);
// Warns once per variable that it has no value (up to 999 variables are remembered).
void warn_once(int32_t variable, const char* message);
int32_t print_text(const char* text);
void stop_message(const char* text);

// Forgets the pending error and the warned variables; called at the start of every post parse.
void clear_errors();
int32_t call_progress(int32_t count);

// Set by every run-time error and by the stop message.
bool error_occurred();
void set_error_occurred(bool value);

// The resource folder of the current language.
std::string resource_path();
