#include "post/engine/run/post_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "post/engine/language/checks.h"
#include "post/engine/language/distribution_post.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/grammar.h"
#include "post/engine/language/lexer.h"
#include "post/engine/run/definition_file.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/report_settings.h"
#include "post/engine/run/toolpath_index.h"

namespace {

int32_t set_directory(char (&target)[directory_size], const char* directory) {
  if (!directory) directory = "";
  size_t length = std::strlen(directory);
  if (length > static_cast<size_t>(max_directory_length)) return 0;
  std::memcpy(target, directory, length + 1);
  if (length > 0 && directory[length - 1] != '\\' && directory[length - 1] != '/') {
    // The separator the path already uses; '/' when it has none.
    bool backslash = std::strchr(directory, '\\') && !std::strchr(directory, '/');
    target[length] = backslash ? '\\' : '/';
    target[length + 1] = '\0';
  }
  return 1;
}

void copy_field(char* target, size_t size, const char* text) { std::snprintf(target, size, "%s", text ? text : ""); }

// An INIT_FILE name with a leading '*' stands for the post's name.
std::string init_file_name(const char* declared, const char* post_name) {
  std::string name = declared ? declared : "";
  if (!name.empty() && name[0] == '*') name = std::string(post_name) + name.substr(1);
  return name;
}

// A distribution post begins with the ESC byte. An empty file is what a failed compilation
// leaves on purpose; neither it nor a file without that byte may run. True for a file that cannot
// be opened: the parse reports that.
bool distribution_post_intact(const std::string& path) {
  FILE* file = engine_fopen(path.c_str(), "rb");
  if (!file) return true;
  int first = std::getc(file);
  std::fclose(file);
  return first == 27;
}

}  // namespace

const int32_t default_tab_positions[max_tab_positions] = {8,  16, 24,  32,  40,  48,  56,  64,  72,  80,
                                                          88, 96, 104, 112, 120, 128, 136, 144, 152, 160};

void engine_init(const char* program_path, bool read_report_settings) {
  free_post();
  lexer_init();
  copy_field(engine().program_path, sizeof engine().program_path, program_path);
  // The report settings reader takes this up at its start.
  engine().read_report_settings = read_report_settings;
  init_system_variables();
  pool_reset_global();
  // The XML variables join the system table just made.
  if (read_report_settings) ::read_report_settings(program_path);
  clear_toolpath_index();
  // The fields the connection moves fill, by their place in the LINEAR MOTION field list (record
  // fields and block variables).
  const int32_t wanted[6] = {SV_LIN_MOV, SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, SV_A_CURPOS, SV_B_CURPOS};
  const int32_t* fields = block_field_list(BLOCK_LINEAR_MOTION);
  for (int32_t w = 0; w < 6; ++w) {
    engine().connection_fields[w] = -1;
    for (int32_t i = 0, ends = 0; fields && ends < 2; ++i) {
      if (fields[i] == FIELD_END)
        ++ends;
      else if (fields[i] == wanted[w] && engine().connection_fields[w] < 0)
        engine().connection_fields[w] = i;
    }
  }
  engine().current_post = nullptr;
}

int32_t set_post_dir(const char* directory) { return set_directory(engine().post_dir, directory); }
int32_t set_toolpath_dir(const char* directory) { return set_directory(engine().toolpath_dir, directory); }
int32_t set_output_dir(const char* directory) { return set_directory(engine().output_dir, directory); }
int32_t set_report_dir(const char* directory) { return set_directory(engine().report_dir, directory); }

post_context* create_post_context(const char* post_name) {
  auto* context = new (std::nothrow) post_context();
  if (!context) {
    record_first_error("could not allocate memory");
    return nullptr;
  }
  const char* name = post_name ? post_name : "";
  context->post_name = pool_strdup(&context->pool, std::strlen(name), name);
  for (int32_t type = 0; type < format_type_count; ++type) context->formats[type] = default_formats[type];
  std::memcpy(context->tabs, default_tab_positions, sizeof context->tabs);
  context->tab_count = max_tab_positions;
  context->new_line_char = 0;
  context->scenario_names = name_table_create(&context->pool, 64, true);
  if (!context->post_name || !context->scenario_names) {
    free_post_context(context);
    return nullptr;
  }
  return context;
}

void free_post_context(post_context* context) {
  if (!context) return;
  release_report_templates(context);
  for (output_redirection* redirection = context->redirections; redirection; redirection = redirection->next)
    std::free(redirection->buffer);
  pool_free(&context->pool);
  delete context;
}

void free_post() {
  post_context* context = engine().current_post;
  engine().current_post = nullptr;
  free_post_context(context);
}

int32_t load_post(const char* post_name, bool compile) {
  if (!post_name) return report_error(MSG_NO_POST_NAME);
  free_post();
  post_context* context = create_post_context(post_name);
  if (!context) return flush_error();
  engine().current_post = context;

  // A post loaded to run reads its numbered definition file before its compiled language part.
  if (!compile && !read_definition_file(DEFINITION_DF2, context, post_name)) {
    free_post();
    return 0;
  }
  std::string source = std::string(post_name) + (compile ? ".ex2" : ".dx2");
  std::string path = std::string(engine().post_dir) + source;
  if (!compile && !distribution_post_intact(path)) {
    runtime_error(("The distribution post \"" + path + "\" is empty or damaged; compile the post again").c_str());
    free_post();
    return 0;
  }
  if (!parse_post_file(context, source.c_str())) {
    flush_error();
    free_post();
    return 0;
  }
  if (context->declarations)
    for (post_statement* statement = context->declarations->statements; statement; statement = statement->next)
      if (statement->code == KW_INIT_FILE) {
        std::string file = init_file_name(statement->text, post_name);
        // A file that cannot be opened is reported at the line of its statement.
        std::string declared = std::string("INIT_FILE \"") + (statement->text ? statement->text : "") + "\";";
        lexer_set_error_position(statement->line, declared.c_str());
        parse_init_file(context, file.c_str());
      }
  init_post_variables(context, compile);
  return 1;
}

int32_t compile_post(const char* post_name) {
  std::string name = post_name ? post_name : "";
  if (load_post(post_name, true)) {
    if (write_distribution_post((name + ".ex2").c_str(), (name + ".dx2").c_str())) return 1;
    print_text("could not compile file!\n");
  }
  // A failed compilation never leaves an older compiled post behind.
  std::string target = std::string(engine().post_dir) + name + ".dx2";
  if (FILE* empty = engine_fopen(target.c_str(), "wb")) std::fclose(empty);
  return 0;
}

int32_t get_interaction_values(interaction_item* items) {
  post_context* context = engine().current_post;
  if (!context) return report_error(MSG_NO_CURRENT_POST);
  if (!items) return 1;
  int32_t n = 0;
  for (; n < context->interaction_count; ++n) {
    int32_t number = context->interaction_variables[n];
    const post_variable* record = variable_record(number, 0);
    interaction_item& item = items[n];
    item = interaction_item();
    if (!record) continue;
    item.kind = record->interaction_kind;
    item.variable = number;
    copy_field(item.prompt, sizeof item.prompt, record->prompt);
    if (record->value_type == VALUE_TEXT) {
      copy_field(item.text, sizeof item.text, record->text_value);
    } else {
      item.number = record->number_value;
      if (item.kind == INTERACTION_YES_NO) {  // handed out as a choice of No (1) and Yes (2)
        item.kind = INTERACTION_CHOICE;
        item.number += 1;
      }
    }
  }
  items[n] = interaction_item();
  return 1;
}

int32_t reset_interaction_values(interaction_item* items) {
  post_context* context = engine().current_post;
  if (!context) return report_error(MSG_NO_CURRENT_POST);
  for (int32_t n = 0; n < context->interaction_count; ++n) {
    int32_t number = context->interaction_variables[n];
    const post_variable* record = variable_record(number, 0);
    if (!record) continue;
    if (record->value_type == VALUE_TEXT)
      set_text(number, 0, record->initial_text ? record->initial_text : "");
    else
      set_number(number, 0, record->initial_number);
  }
  // The values of the init files win over the declared defaults.
  run_init_files(context);
  return get_interaction_values(items);
}

void set_trace_hook(trace_hook hook) { engine().trace = hook; }
void set_single_step_hook(single_step_hook hook) { engine().single_step = hook; }
void set_message_output_hook(message_output_hook hook) { engine().message_output = hook; }
void set_system_call_hook(system_call_hook hook) { engine().system_call = hook; }
