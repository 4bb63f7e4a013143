#pragma once
// NC reports in MHT form (a MIME multipart web archive): the Setup report with one table row per
// procedure and the Tools report with one table row per tool, each made from an MHT template
// whose text holds placeholders ||NAME|| of post variables and whose JPEG images named
// "NcReportGeneralImage@..." can be replaced by pictures of the run. A template is divided into
// header, repeating row and tail; a report writes the header, one row per procedure or tool and
// the tail.
//
// Callers: run_block calls report_after_block after every block that ran; the run control calls
// close_reports on its failure path (a failed run leaves no report file open); free_post_context
// calls release_report_templates. The host installs the image encoder and root path hooks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct post_context;
struct procedure_node;

constexpr int32_t MSG_REPORT_TEMPLATE_MISSING = 1161;
constexpr int32_t MSG_REPORT_TEMPLATE_TOO_LONG = 1162;
constexpr int32_t MSG_REPORT_FILE_NOT_CREATED = 1163;
constexpr int32_t MSG_NO_TRANSFORMED_REPORTS = 1209;

constexpr size_t max_report_template_length = 10484759;
constexpr int32_t report_line_buffer_size = 1000;
constexpr int32_t report_image_text_size = 200;  // 199 characters and the terminator
constexpr int32_t root_path_buffer_size = 500;

struct report_image {
  char title[report_image_text_size];
  char source[report_image_text_size];
  size_t data_start;  // the base64 data in the template's text
  size_t data_end;
  report_image* next;
};

// A template read once per post; its text is header [0, row_start), row [row_start, row_end),
// tail [row_end, length).
struct report_template {
  char* name;
  char* text;
  size_t length;
  size_t row_start;
  size_t row_end;
  report_image* images;  // by the position of their data
  report_template* next;
};

// The two reports of a run; each has its own file, even when both use one template.
enum report_kind : int32_t { REPORT_SETUP = 0, REPORT_TOOLS = 1, report_kind_count = 2 };

// Reads NAME.mht from the report directory (else the post directory, else the current one)
// unless the post has it already: 1 when it is loaded; 0 (message 1161, 1162 or 1108) otherwise.
int32_t load_report_template(post_context* context, const char* name);
report_template* find_report_template(post_context* context, const char* name);
// Creates OUTDIR + output name + "." + kind + ".mht" and writes the header; nothing when the
// template is not loaded. kind: "Setup" or "Tools"; each kind has a file of its own. 1 when the
// report is open.
int32_t open_report(post_context* context, const char* name, const char* kind);
// The row section once with the current values, into the open report of the kind.
int32_t write_report_row(post_context* context, const char* name, const char* kind);
// The tail section; the file is closed.
int32_t close_report(post_context* context, const char* name, const char* kind);
// The path of the report of the kind, open or last written; empty when none.
const char* report_path(int32_t kind);
bool report_open(int32_t kind);

// Host hooks. The encoder writes the base64 text of `count` bytes into `text` and returns its
// length; the root path hook fills a buffer of 500 characters.
using image_encoder_hook = int32_t (*)(const unsigned char* bytes, int32_t count, char* text);
using root_path_hook = void (*)(char* buffer);
void set_image_encoder_hook(image_encoder_hook hook);
void set_root_path_hook(root_path_hook hook);
// The folder of the report images (the XML_DOC_NAME value).
void set_report_image_folder(const char* name);

// A template and the post that loaded it.
struct owned_template {
  post_context* owner;
  report_template* record;
};

// The open report of each kind: a file of its own, so that two kinds never share one.
struct report_slot {
  report_template* source = nullptr;
  FILE* file = nullptr;
  std::string path;
};

// What the reports keep (a session holds it): the templates of the loaded posts, the open report
// of each kind, the host's hooks and the image folder, and the templates this run loaded for its
// reports after STARTUP.
struct nc_report_state {
  std::vector<owned_template> templates;
  report_slot open_reports[report_kind_count];
  image_encoder_hook encoder = nullptr;
  root_path_hook root_path = nullptr;
  std::string image_folder;
  bool loaded[report_kind_count] = {false, false};
  std::string template_names[report_kind_count];
};

// The reports' part of a block that ran: after STARTUP the templates are loaded (or message 1209
// for transformed procedures), after BEGINNING OF TAPE the reports open, after END OF PROC the
// Setup report gets its row (procedure: the current one, for its coolant), after END OF TAPE the
// Tools report gets one row per tool and both close.
void report_after_block(post_context* context, int32_t code, int32_t qualifier, const procedure_node* procedure);
// Closes the report files of a run that did not reach END OF TAPE; what is written stays, no tail.
void close_reports();
// Releases the post's templates (the post is released).
void release_report_templates(post_context* context);
// Every report closed and every template freed (the session ends).
void release_reports();
