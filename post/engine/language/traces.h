#pragma once
// The execution trace of a run ("kvo2trace.txt" in the output directory) and the listing of a
// loaded post. Both rest on one printer that turns statements, expressions and output items back
// into post-language text.

#include <cstdint>
#include <string>

struct post_context;
struct post_section;
struct post_statement;
struct expression_node;

// Hands the text to the trace hook while TRACE_SINGLESTEP is on, and appends it to the trace file,
// which the first line of a run creates; a trace file that cannot be created drops the text.
void trace_write(const char* text);
// Closes the trace file (at the end of a run).
void close_trace();

// The text form of one statement: its number, when nested the indentation, and the statement.
void print_statement(post_context* context, const post_statement* statement, std::string& buffer,
                     int32_t indentation, bool nested);
// Every statement of the list, each nested.
void print_statements(post_context* context, const post_statement* list, std::string& buffer, int32_t indentation);
// A declarations section, block or procedure with its statements.
void print_section(post_context* context, const post_section* section, std::string& buffer);
void print_expression(post_context* context, const expression_node* expression, std::string& buffer);
// The whole listing of a post.
void print_post(post_context* context, std::string& buffer);
// The listing of the current post, or an empty text without one.
void print_current_post(std::string& buffer);
