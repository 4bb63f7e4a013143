#pragma once
// The engine-wide state (one per process: the current post, the four directories, the hooks of
// the run) and the record of one loaded post, with the operations that start the engine and load
// or compile a post.

#include <cstdint>

#include "post/engine/language/formatting.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

constexpr int32_t max_directory_length = 497;
constexpr int32_t directory_size = max_directory_length + 3;  // room for the separator added
constexpr int32_t definition_parameter_count = 183;
constexpr int32_t max_tab_positions = 20;
constexpr int32_t title_size = 260;
constexpr int32_t interaction_text_size = 264;

// One parameter of the post's numbered definition file.
struct definition_parameter {
  char type;  // 'C', 'I', 'R', 'X' or the digit of a choice
  const char* text;
  double real_value;
  int32_t int_value;
};

// An open OUTPUT_REDIRECT target.
struct output_redirection {
  const char* name;
  char* buffer;  // malloc'ed; released with the post
  output_redirection* next;
};

struct post_context {
  memory_pool pool;
  const char* post_name;
  post_variable* user_variables[max_user_records];
  int32_t user_count;
  int32_t interaction_variables[max_interaction_variables];
  int32_t interaction_count;
  definition_parameter parameters[definition_parameter_count];
  format_record formats[format_type_count];
  post_section* declarations;    // "Declare", block code -1
  post_section* new_line_block;
  post_section* block_slots[block_row_count];
  post_section* qualified_blocks;  // SET UCS and MACHINE CONTROL, the latest first
  post_section* procedures;
  post_section* init_files;
  char title[title_size];
  char new_line_char;
  int32_t tabs[max_tab_positions];
  int32_t tab_count;
  identical_group* identical_groups;
  name_table* scenario_names;
  output_redirection* redirections;
};

// The record in which interaction values go to a host and come back.
struct interaction_item {
  int32_t kind;  // 0 ends the array
  int32_t variable;
  char prompt[interaction_text_size];
  double number;
  char text[interaction_text_size];
};

// Hooks through which a run reaches the host; each may be absent.
using trace_hook = void (*)(const char* text);
using single_step_hook = int32_t (*)(int32_t line);
using message_output_hook = void (*)(const char* text);
using system_call_hook = int32_t (*)(const char* command);

struct engine_state {
  post_context* current_post = nullptr;
  // Each empty or ending with a separator.
  char post_dir[directory_size] = {};
  char toolpath_dir[directory_size] = {};
  char output_dir[directory_size] = {};
  char report_dir[directory_size] = {};
  char program_path[directory_size] = {};
  // The output name of the run (without extension, relative to the output directory).
  char output_name[260] = {};
  bool read_report_settings = false;

  trace_hook trace = nullptr;
  single_step_hook single_step = nullptr;
  message_output_hook message_output = nullptr;
  system_call_hook system_call = nullptr;

  // Switched by TRACE_LINENO, TRACE_TPBLOCK, TRACE_EXECUTE and TRACE_SINGLESTEP.
  bool trace_lines = false;
  bool trace_blocks = false;
  bool trace_execute = false;
  bool trace_single_step = false;

  // Where the run is, for the headers of run-time messages.
  int32_t last_block_num = 0;
  int32_t statement_line = 0;

  // The sign MCH_FEED does not keep.
  bool feed_negative = false;
  // Active rotary axes of the machine definition (A, B).
  bool machine_axis_active[2] = {false, false};
  // Called when M5_RTCP_M128 gets a new value, and with the axes of a text given to MOVE_TO_SAFE.
  void (*output_frame_switch)() = nullptr;
  int32_t (*move_to_safe)(const char* axes) = nullptr;

  // Places of LIN_MOV, X_CURPOS, Y_CURPOS, Z_CURPOS, A_CURPOS, B_CURPOS in the LINEAR MOTION
  // field list, which the connection moves fill.
  int32_t connection_fields[6] = {-1, -1, -1, -1, -1, -1};
};

engine_state& engine();

// The 20 tab positions a new post starts with: 8, 16, ... 160.
extern const int32_t default_tab_positions[max_tab_positions];

void engine_init(const char* program_path, bool read_report_settings);
int32_t set_post_dir(const char* directory);
int32_t set_toolpath_dir(const char* directory);
int32_t set_output_dir(const char* directory);
int32_t set_report_dir(const char* directory);

// A new, cleared context with the default formats and tabs; null when memory is short. It does
// not become the current post.
post_context* create_post_context(const char* post_name);
// Releases a context that is not the current post.
void free_post_context(post_context* context);
// Releases the current post, if any.
void free_post();
// Loads NAME for compiling (NAME.ex2) or for running (NAME.df2, then NAME.dx2): 1 when it is
// loaded and current; 0 with no current post.
int32_t load_post(const char* post_name, bool compile);
// Loads NAME.ex2 and writes NAME.dx2: 1; 0 after any failure, leaving an empty NAME.dx2.
int32_t compile_post(const char* post_name);

// One item per interaction variable and a closing item of kind 0 (items may be null).
int32_t get_interaction_values(interaction_item* items);
int32_t reset_interaction_values(interaction_item* items);

void set_trace_hook(trace_hook hook);
void set_single_step_hook(single_step_hook hook);
void set_message_output_hook(message_output_hook hook);
void set_system_call_hook(system_call_hook hook);
