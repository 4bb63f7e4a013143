#pragma once
// The declarations that open a post file: FORMAT, INTERACTION, MODAL, ALWAYS_FORMATTED,
// IDENTICAL, SET_TABS, KVO_TITLE, CONNECTION_SCENARIO and INIT_FILE. Each is applied while it is
// parsed (variables created, flags set, groups merged) and kept as a node of the "Declare"
// section, so that a run can apply the declarations again.

#include <cstdint>

struct post_context;
struct post_section;
struct post_statement;
struct variable_list_item;

// Builds the "Declare" section (block code -1) up to the first NEW_LINE_IS, label, KVO_PROCDEF
// or end of file and makes it the context's declarations. A failing declaration sets the parse
// failure flag and ends the section.
post_section* parse_declarations(post_context* context);
// One declaration with its ";": the node, or null after printing its error.
post_statement* parse_declaration(post_context* context);
// Variable items while the current token is an identifier; the list must then end with ";" or
// at the end of the line. Null when empty or failing.
variable_list_item* parse_variable_list(post_context* context, bool must_exist, bool arrays_allowed);
// A name with an optional "[" size "]" (a size of at least 2, only where arrays are allowed).
variable_list_item* parse_variable_item(post_context* context, bool must_exist, bool arrays_allowed);
// The number of choices of a multi-choice prompt: its "/" count.
int32_t count_choices(const char* prompt);
// Makes one identical group of the declaration's variables and of every group that shares one
// of them, at the front of the post's group list.
void merge_identical(post_context* context, const post_statement* declaration);
