#pragma once
// Evaluation of parsed expressions. A tree is evaluated in place: every node receives its value in
// its own number, text or Boolean field, children before parents. Numbers are compared as their
// formats print them.

#include <cstdint>

struct post_context;
struct expression_node;

// Evaluates the tree: 1 with the node's value field filled (number for value type 0, text for 1,
// Boolean for 2), or 0 when a run-time error made it fail (the message has been reported).
int32_t evaluate(post_context* context, expression_node* node);
// Evaluates a built-in function node whose arguments are evaluated: 1, or 0 when the node is no
// function or the function failed.
int32_t apply_function(post_context* context, expression_node* node);
// The Boolean of a comparison or logical operator over two evaluated operands.
bool compare(const expression_node* left, int32_t op, const expression_node* right, post_context* context);
// A comparison of numbers (or of a number and a text) as they are printed.
bool compare_printed(post_context* context, const expression_node* left, int32_t op, const expression_node* right);
// The number of an arithmetic operator; a division by zero gives message 1160 and 0.
double arithmetic(double left, double right, int32_t op);
// Copies up to `length` characters from position `start` (0-based) of `text` into `target`, which
// holds 257 bytes. A start outside the text gives message 1158, a negative length message 1159;
// both leave the target empty.
void substring(int32_t start, char* target, int32_t length, const char* text);
// Copies the text without its blanks; the target holds 257 bytes.
void remove_blanks(char* target, const char* text);

// What the run gives the functions that reach beyond the expression: LOAD_FILE copies a text file
// into the current NC output (1 when done, 0 when it cannot be opened); the tool functions read a
// field of a TOOL CHANGE record (1 with the number or the 257-byte text filled, 0 when the record
// does not exist). Absent handlers mean no output and no toolpath.
using load_file_handler = int32_t (*)(const char* file_name);
using tool_value_handler = int32_t (*)(int32_t function, int32_t variable, double* number, char* text);
// The handlers in force (a session holds them).
struct evaluation_handlers {
  load_file_handler load_file = nullptr;
  tool_value_handler tool_value = nullptr;
};
void set_load_file_handler(load_file_handler handler);
void set_tool_value_handler(tool_value_handler handler);
