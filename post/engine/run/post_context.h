#pragma once
// The operations that start the engine, load or compile a post and hand its interaction values
// to a host. The post's record is language/compiled_post.h, the engine's state
// language/engine_state.h.

#include <cstdint>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"

constexpr int32_t interaction_text_size = 264;

// The record in which interaction values go to a host and come back.
struct interaction_item {
  int32_t kind;  // 0 ends the array
  int32_t variable;
  char prompt[interaction_text_size];
  double number;
  char text[interaction_text_size];
};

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
