#pragma once
// The record of one loaded post: what the parser builds from the post's source (or its compiled
// form) and its numbered definition file, and what every later step reads: the declarations, the
// blocks by block-table row, the procedures, the formats and tabs, the user variables and the
// definition parameters. Everything in it comes from its pool and is freed with it.

#include <cstdint>

#include "post/engine/language/formatting.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

constexpr int32_t definition_parameter_count = 183;
constexpr int32_t max_tab_positions = 20;
constexpr int32_t title_size = 260;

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
