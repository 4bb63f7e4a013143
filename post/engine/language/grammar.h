#pragma once
// The parser of the post language. It reads a post file through the lexer into the records of
// parse_tree.h: the declarations section, at most one new-line section, blocks and procedures,
// their statements and expressions. Every construct records its first error and returns null; at
// the end of each declaration and statement the error is printed and the whole parse ends.
// Names are looked up in the current post (engine().current_post), which must be the context.

#include <cstdint>

struct expression_node;
struct post_context;
struct post_section;
struct post_statement;

// Parses a whole post file named in the post directory: 1; 0 after printing the first error.
int32_t parse_post_file(post_context* context, const char* file_name);
// Parses an init file of assignments (a name with a root or drive is taken as it stands): 1 when
// it could be opened; 0 after printing the error. A bad line is reported and skipped.
int32_t parse_init_file(post_context* context, const char* file_name);

// Statements up to the end of the file, NEW_LINE_IS, a label, ELSE, END_IF, UNTIL or
// KVO_PROCDEF. Null either for an empty list or, with parse_failed(), after a failing statement.
// Script mode is the mode of the POST SCRIPT block.
post_statement* parse_statement_list(post_context* context, bool script_mode);
// One statement with its ";"; null after printing its error.
post_statement* parse_statement(post_context* context, bool script_mode);

// An expression at the lowest precedence. With `boolean` the result must be Boolean; with
// `single_variable` it must be one variable and comes back wrapped in a VAR_SET node.
expression_node* parse_expression(post_context* context, bool boolean, bool single_variable);
// parse_expression, then every array variable of the tree must carry an index.
expression_node* parse_checked_expression(post_context* context, bool boolean, bool single_variable);
// "(" condition ")": a Boolean expression, or with `if_set` a single variable.
expression_node* parse_condition(post_context* context, bool if_set);
// The value type (0 number, 1 text, 2 Boolean) of an operator over operands of these types; 3
// when the combination is invalid.
int32_t result_type(int32_t left, int32_t op, int32_t right);

// The procedure of that name defined so far in the current post, or null.
post_section* find_procedure(const char* name);

// The failure flag of the declaration or statement list being parsed.
bool parse_failed();
void set_parse_failed(bool failed);

// Helpers shared with the declarations parser.
post_statement* new_statement(post_context* context, int32_t code);
post_section* new_section(post_context* context, const char* name, int32_t block_code);
char* pool_copy(post_context* context, const char* text);
// Records message 1183 with the name.
int32_t undefined_variable(const char* name);
// Gives a numbered message as a parse warning.
void numbered_warning(int32_t number);
