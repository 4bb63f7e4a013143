#include "post/engine/language/grammar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "post/engine/language/checks.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/declarations.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/language_session.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/parse_steps.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

// Kinds of expression nodes besides operator and function codes.
constexpr int32_t NODE_LITERAL = -1;
constexpr int32_t NODE_INTEGER = -2;
constexpr int32_t NODE_VARIABLE = -3;
constexpr int32_t NODE_NEGATE = -4;

constexpr int32_t TYPE_NUMBER = 0;
constexpr int32_t TYPE_TEXT = 1;
constexpr int32_t TYPE_BOOLEAN = 2;
constexpr int32_t TYPE_INVALID = 3;


using namespace parse_steps;

// The deepest nesting a post may have: statement lists inside one another, expressions, and
// the procedures called from them count together. The parser and the interpreter walk that
// nesting by recursion, and real posts stay far below it; a deeper one is refused, so that no
// source can exhaust the stack.
constexpr int32_t max_nesting_depth = 200;

parse_nesting& nesting() { return current_language_session().nesting; }

// Notes that the section reaches `level`: false (and the error recorded) beyond the limit.
bool reach(int32_t level) {
  if (level > max_nesting_depth) {
    record_first_error(("nested deeper than " + std::to_string(max_nesting_depth) +
                        " levels (statements, expressions and procedure calls together)")
                           .c_str());
    return false;
  }
  if (level > nesting().deepest) nesting().deepest = level;
  return true;
}

// Counts one level of `count` for as long as it lives.
class nesting_level {
 public:
  explicit nesting_level(int32_t& count) : count_(count) { ++count_; }
  ~nesting_level() { --count_; }
  nesting_level(const nesting_level&) = delete;
  nesting_level& operator=(const nesting_level&) = delete;

 private:
  int32_t& count_;
};

// Starts the count of a new section.
void start_section_nesting() { nesting() = parse_nesting{}; }

bool is_named_constant(int32_t code) { return code >= KW_INCH && code <= KW_TR_ARRAY_PRIME_Y; }
bool is_function(int32_t code) { return code >= KW_SIN && code <= KW_NEXT_PROC_TOOL; }
bool is_tool_function(int32_t code) { return code >= KW_FIRST_TOOL && code <= KW_NEXT_PROC_TOOL; }
bool is_comparison(int32_t op) { return op >= KW_LT && op <= KW_NE; }

// True for a token that can begin an expression.
bool starts_expression(int32_t code) {
  return code == TOKEN_INTEGER || code == TOKEN_REAL || code == TOKEN_STRING || code == TOKEN_IDENTIFIER ||
         code == KW_LPAREN || code == KW_MINUS || is_named_constant(code) || is_function(code);
}

expression_node* new_node(post_context* context, int32_t kind, int32_t value_type) {
  auto* node = static_cast<expression_node*>(
      pool_alloc(&context->pool, sizeof(expression_node), alignof(expression_node)));
  if (!node) return nullptr;
  node->kind = kind;
  node->value_type = value_type;
  node->variable = -1;
  node->depth = 1;
  return node;
}

void append_sibling(expression_node*& first, expression_node*& last, expression_node* node) {
  if (last)
    last->next_sibling = node;
  else
    first = node;
  last = node;
}

// ---------------------------------------------------------------------------------- expressions

expression_node* parse_level(post_context* context, int32_t level);

// The operators of a binary precedence level (2 power ... 8 or).
bool level_operator(int32_t level, int32_t code) {
  switch (level) {
    case 8: return code == KW_OR;
    case 7: return code == KW_AND;
    case 6: return code == KW_EQ || code == KW_NE;
    case 5: return code >= KW_LT && code <= KW_GE;
    case 4: return code == KW_PLUS || code == KW_MINUS;
    case 3: return code == KW_MULTIPLY || code == KW_DIVIDE || code == KW_MOD;
    case 2: return code == KW_POWER;
    default: return false;
  }
}

// A variable name and its optional index, as a variable-reference node. The index rules differ:
// inside an expression only an array may be indexed and the index is no real literal or named
// constant; an assignment target's index only has to be numeric; an output item may index any
// variable.
enum class index_rule { expression, target, output };

expression_node* parse_variable_reference(post_context* context, index_rule rule) {
  std::string name = lexer_text();
  advance();
  int32_t number = find_variable(name.c_str());
  if (number < 0) {
    undefined_variable(name.c_str());
    return nullptr;
  }
  expression_node* node = new_node(context, NODE_VARIABLE, get_value_type(number));
  if (!node) return nullptr;
  node->variable = number;
  if (!at(KW_LBRACKET)) return node;
  if (rule != index_rule::output && !is_array(number)) return fail<expression_node>("illegal array reference");
  advance();
  expression_node* index = parse_expression(context, false, false);
  if (!index) return nullptr;
  if (rule == index_rule::expression) {
    if (index->value_type != TYPE_NUMBER || index->kind == NODE_LITERAL)
      return fail<expression_node>("illegal expression");
  } else if (index->value_type != TYPE_NUMBER) {
    return fail<expression_node>("illegal array reference");
  }
  if (!expect(KW_RBRACKET, "missing ']'")) return nullptr;
  node->first_child = index;
  node->depth = index->depth + 1;
  return node;
}

// A variable of the TOOL CHANGE block's field list (record fields or block variables).
bool is_tool_variable(int32_t number) {
  const int32_t* fields = block_field_list(BLOCK_TOOL_CHANGE);
  for (int32_t i = 0, ends = 0; fields && ends < 2; ++i) {
    if (fields[i] == FIELD_END)
      ++ends;
    else if (fields[i] == number)
      return true;
  }
  return false;
}

// What a function takes and gives.
enum argument_class : int32_t { ARG_NUMBER, ARG_TEXT, ARG_NUMERIC_VARIABLE, ARG_VARIABLE, ARG_TOOL_VARIABLE };
constexpr int32_t RESULT_OF_VARIABLE = -1;

struct function_rule {
  int32_t count;
  argument_class arguments[2];
  int32_t result;
};

function_rule rule_of(int32_t code) {
  switch (code) {
    case KW_ATAN2: return {2, {ARG_NUMBER, ARG_NUMBER}, TYPE_NUMBER};
    case KW_FORMATTED_NUM:
    case KW_FRAC_DIGITS: return {1, {ARG_NUMERIC_VARIABLE, ARG_NUMBER}, TYPE_NUMBER};
    case KW_STR_FORMAT: return {1, {ARG_NUMERIC_VARIABLE, ARG_NUMBER}, TYPE_TEXT};
    case KW_VAR_SET:
    case KW_VAR_NOTSET: return {1, {ARG_VARIABLE, ARG_NUMBER}, TYPE_BOOLEAN};
    case KW_FIRST_TOOL:
    case KW_NEXT_TOOL:
    case KW_LAST_TOOL:
    case KW_NEXT_PROC_TOOL: return {1, {ARG_TOOL_VARIABLE, ARG_NUMBER}, RESULT_OF_VARIABLE};
    case KW_LOAD_FILE:
    case KW_STR_NUM:
    case KW_STR_LEN: return {1, {ARG_TEXT, ARG_NUMBER}, TYPE_NUMBER};
    case KW_STR_SEARCH: return {2, {ARG_TEXT, ARG_TEXT}, TYPE_NUMBER};
    case KW_STR_LEFT:
    case KW_STR_RIGHT: return {2, {ARG_TEXT, ARG_NUMBER}, TYPE_TEXT};
    case KW_STR_UPPER:
    case KW_STR_LOWER:
    case KW_STR_CLEAN: return {1, {ARG_TEXT, ARG_NUMBER}, TYPE_TEXT};
    default: return {1, {ARG_NUMBER, ARG_NUMBER}, TYPE_NUMBER};  // SIN ... FRAC_
  }
}

// One argument of a function, checked against its class.
expression_node* parse_argument(post_context* context, argument_class wanted) {
  if (at(KW_RPAREN)) return fail<expression_node>("missing parameter");
  expression_node* argument = parse_expression(context, false, false);
  if (!argument) return nullptr;
  switch (wanted) {
    case ARG_NUMBER:
      if (argument->value_type != TYPE_NUMBER) return fail<expression_node>("function argument type mismatch");
      break;
    case ARG_TEXT:
      if (argument->value_type != TYPE_TEXT) return fail<expression_node>("function argument type mismatch");
      break;
    case ARG_NUMERIC_VARIABLE:
    case ARG_VARIABLE:
      if (argument->kind != NODE_VARIABLE && !is_tool_function(argument->kind))
        return fail<expression_node>("variable name expected");
      if (wanted == ARG_NUMERIC_VARIABLE && argument->value_type != TYPE_NUMBER)
        return fail<expression_node>("function argument type mismatch");
      break;
    case ARG_TOOL_VARIABLE:
      if (!(argument->kind == NODE_VARIABLE && is_tool_variable(argument->variable)) &&
          !is_tool_function(argument->kind))
        return fail<expression_node>("TOOL variable name expected");
      break;
  }
  return argument;
}

expression_node* parse_function(post_context* context) {
  int32_t code = token();
  advance();
  function_rule rule = rule_of(code);
  if (!expect(KW_LPAREN, "missing '('")) return nullptr;
  expression_node* first = parse_argument(context, rule.arguments[0]);
  if (!first) return nullptr;
  if (rule.count == 2) {
    if (!expect(KW_COMMA, "missing ','")) return nullptr;
    expression_node* second = parse_argument(context, rule.arguments[1]);
    if (!second) return nullptr;
    first->next_sibling = second;
  }
  if (!expect(KW_RPAREN, "missing ')'")) return nullptr;
  int32_t result = rule.result == RESULT_OF_VARIABLE ? first->value_type : rule.result;
  expression_node* node = new_node(context, code, result);
  if (!node) return nullptr;
  node->first_child = first;
  node->depth = 1 + std::max(first->depth, first->next_sibling ? first->next_sibling->depth : 0);
  if ((code == KW_VAR_SET || code == KW_VAR_NOTSET) && first->kind == NODE_VARIABLE && !is_modal(first->variable))
    numbered_warning(MSG_VAR_SET_NOT_MODAL);
  return node;
}

expression_node* parse_primary(post_context* context) {
  int32_t code = token();
  expression_node* node = nullptr;
  if (code == TOKEN_INTEGER) {
    node = new_node(context, NODE_INTEGER, TYPE_NUMBER);
    if (node) {
      node->integer_value = lexer_int_value();
      node->number = lexer_int_value();
    }
  } else if (code == TOKEN_REAL || is_named_constant(code)) {
    node = new_node(context, NODE_LITERAL, TYPE_NUMBER);
    if (node) node->number = code == TOKEN_REAL ? lexer_real_value() : constant_value(code);
  } else if (code == TOKEN_STRING) {
    node = new_node(context, NODE_LITERAL, TYPE_TEXT);
    if (node) std::snprintf(node->text, sizeof node->text, "%s", lexer_text());
  } else if (code == TOKEN_IDENTIFIER) {
    return parse_variable_reference(context, index_rule::expression);
  } else if (code == KW_LPAREN) {
    advance();
    expression_node* inner = parse_expression(context, false, false);
    if (!inner || !expect(KW_RPAREN, "missing ')'")) return nullptr;
    return inner;
  } else if (is_function(code)) {
    return parse_function(context);
  } else {
    advance();
    return fail<expression_node>("syntax error");
  }
  advance();
  return node;
}

// A unary minus binds tighter than any binary operator and does not repeat.
expression_node* parse_unary(post_context* context) {
  if (!at(KW_MINUS)) return parse_primary(context);
  advance();
  expression_node* operand = parse_primary(context);
  if (!operand) return nullptr;
  if (operand->value_type != TYPE_NUMBER) return fail<expression_node>("non-numeric expression");
  expression_node* node = new_node(context, NODE_NEGATE, TYPE_NUMBER);
  if (node) {
    node->first_child = operand;
    node->depth = operand->depth + 1;
  }
  return node;
}

expression_node* combine(post_context* context, int32_t op, expression_node* left, expression_node* right) {
  int32_t type = result_type(left->value_type, op, right->value_type);
  if (type == TYPE_INVALID) return fail<expression_node>("syntax error");
  if (type == TYPE_BOOLEAN && is_comparison(op)) {
    if (left->value_type != right->value_type)
      numbered_warning(MSG_NUMBER_TEXT_COMPARE);
    else if (left->kind == NODE_VARIABLE && right->kind == NODE_VARIABLE && left->value_type == TYPE_NUMBER &&
             get_format_type(left->variable) != get_format_type(right->variable))
      numbered_warning(MSG_FORMAT_MISMATCH);
  }
  expression_node* node = new_node(context, op, type);
  if (!node) return nullptr;
  node->first_child = left;
  left->next_sibling = right;
  node->depth = 1 + std::max(left->depth, right->depth);
  return node;
}

// Every binary level is left-associative; level 1 is the unary minus.
expression_node* parse_level(post_context* context, int32_t level) {
  if (level <= 1) return parse_unary(context);
  expression_node* left = parse_level(context, level - 1);
  while (left && level_operator(level, token())) {
    int32_t op = token();
    advance();
    expression_node* right = parse_level(context, level - 1);
    if (!right) return nullptr;
    left = combine(context, op, left, right);
  }
  return left;
}

// True when an array variable of the tree has no index.
bool has_unindexed_array(const expression_node* node) {
  for (; node; node = node->next_sibling) {
    if (node->kind == NODE_VARIABLE && !node->first_child && is_array(node->variable)) return true;
    if (has_unindexed_array(node->first_child)) return true;
  }
  return false;
}

// An expression parsed with the array check, of the wanted value type.
expression_node* parse_typed(post_context* context, int32_t wanted, const char* message) {
  expression_node* node = parse_checked_expression(context, false, false);
  if (!node) return nullptr;
  if (node->value_type != wanted) return fail<expression_node>(message);
  return node;
}

// ----------------------------------------------------------------------------------- statements

// An output item of the pool, appended to the list.
output_item* add_item(post_context* context, output_item**& end, int32_t kind) {
  auto* item = static_cast<output_item*>(pool_alloc(&context->pool, sizeof(output_item), alignof(output_item)));
  if (!item) return nullptr;
  item->kind = kind;
  item->variable = -1;
  *end = item;
  end = &item->next;
  return item;
}

// Items until a token that is none of them; that token must be ";" or lie on a later line.
bool parse_output_list(post_context* context, output_item** list) {
  output_item** end = list;
  for (;;) {
    int32_t code = token();
    if (code == TOKEN_STRING) {
      output_item* item = add_item(context, end, OUTPUT_TEXT);
      if (!item || !(item->text = pool_copy(context, lexer_text()))) return false;
      advance();
    } else if (code == TOKEN_IDENTIFIER) {
      expression_node* reference = parse_variable_reference(context, index_rule::output);
      if (!reference) return false;
      if (is_array(reference->variable) && !reference->first_child) {
        record_first_error("missing array reference");
        return false;
      }
      if (has_unindexed_array(reference->first_child)) {
        record_first_error("missing array reference");
        return false;
      }
      output_item* item = add_item(context, end, OUTPUT_VARIABLE);
      if (!item) return false;
      item->variable = reference->variable;
      item->index = reference->first_child;
    } else if (code == TOKEN_CHARACTER) {
      if (!context->new_line_char) {
        record_first_error("no new-line character defined");
        return false;
      }
      if (lexer_int_value() != static_cast<unsigned char>(context->new_line_char)) {
        record_first_error("illegal character");
        return false;
      }
      output_item* item = add_item(context, end, OUTPUT_NEW_LINE);
      if (!item) return false;
      item->character = lexer_int_value();
      advance();
    } else if (code == TOKEN_CONTROL) {
      output_item* item = add_item(context, end, OUTPUT_CONTROL);
      if (!item) return false;
      item->character = lexer_int_value();
      advance();
    } else if (code == KW_TAB) {
      if (!add_item(context, end, OUTPUT_TAB)) return false;
      advance();
    } else {
      break;
    }
  }
  if (!at(KW_SEMICOLON) && lexer_same_line()) {
    record_first_error("syntax error in output list");
    return false;
  }
  return true;
}

post_statement* parse_assignment(post_context* context) {
  expression_node* target = parse_variable_reference(context, index_rule::target);
  if (!target) return nullptr;
  if (is_array(target->variable) && !target->first_child) return fail<post_statement>("missing array reference");
  if (has_unindexed_array(target->first_child)) return fail<post_statement>("missing array reference");
  if (!expect(KW_ASSIGN, "missing '='")) return nullptr;
  expression_node* value = parse_checked_expression(context, false, false);
  if (!value) return nullptr;
  if (value->value_type != TYPE_NUMBER && value->value_type != TYPE_TEXT)
    return fail<post_statement>("illegal assignment statemnet");
  if (value->value_type != get_value_type(target->variable)) numbered_warning(MSG_TYPE_MISMATCH);
  post_statement* statement = new_statement(context, KW_ASSIGN);
  if (!statement) return nullptr;
  statement->variable = target->variable;
  statement->index = target->first_child;
  statement->expression = value;
  return statement;
}

// SET_ON, SET_OFF, KEEP: variables, indexed or whole arrays, without separators.
post_statement* parse_variable_statement(post_context* context, int32_t code) {
  advance();
  expression_node *first = nullptr, *last = nullptr;
  while (at(TOKEN_IDENTIFIER)) {
    expression_node* reference = parse_variable_reference(context, index_rule::expression);
    if (!reference) return nullptr;
    append_sibling(first, last, reference);
  }
  if (!first) return fail<post_statement>("syntax error");
  post_statement* statement = new_statement(context, code);
  if (statement) statement->expression = first;
  return statement;
}

post_statement* parse_if(post_context* context, bool script_mode) {
  bool if_set = at(KW_IF_SET);
  advance();
  expression_node* condition = parse_condition(context, if_set);
  if (!condition) return nullptr;
  post_statement* statement = new_statement(context, KW_IF);
  if (!statement) return nullptr;
  statement->expression = condition;
  statement->then_list = parse_statement_list(context, script_mode);
  if (parse_failed()) return nullptr;
  if (lexer_accept(KW_ELSE)) {
    statement->else_list = parse_statement_list(context, script_mode);
    if (parse_failed()) return nullptr;
  }
  if (!expect(KW_END_IF, "missing END_IF")) return nullptr;
  return statement;
}

post_statement* parse_repeat(post_context* context, bool script_mode) {
  advance();
  post_statement* statement = new_statement(context, KW_REPEAT);
  if (!statement) return nullptr;
  statement->then_list = parse_statement_list(context, script_mode);
  if (parse_failed()) return nullptr;
  if (!expect(KW_UNTIL, "missing UNTIL")) return nullptr;
  statement->expression = parse_condition(context, false);
  return statement->expression ? statement : nullptr;
}

post_statement* parse_output_statement(post_context* context, int32_t code) {
  advance();
  post_statement* statement = new_statement(context, code);
  if (!statement || !parse_output_list(context, &statement->output)) return nullptr;
  return statement;
}

// STR_SPLIT source delimiter target target ...
post_statement* parse_string_split(post_context* context) {
  advance();
  expression_node* source = parse_typed(context, TYPE_TEXT, "string expected");
  if (!source) return nullptr;
  expression_node* delimiter = parse_typed(context, TYPE_TEXT, "delimiter string expected");
  if (!delimiter) return nullptr;
  source->next_sibling = delimiter;
  expression_node* last = delimiter;
  int32_t targets = 0;
  for (;;) {
    if (!at(TOKEN_IDENTIFIER)) {
      if (at(KW_SEMICOLON) || !lexer_same_line()) break;
      return fail<post_statement>("variable expected");
    }
    expression_node* target = parse_variable_reference(context, index_rule::expression);
    if (!target) return nullptr;
    if (target->value_type != TYPE_TEXT) return fail<post_statement>("string variable expected");
    if (has_unindexed_array(target)) return fail<post_statement>("missing array reference");
    last->next_sibling = target;
    last = target;
    ++targets;
  }
  if (targets < 2) return fail<post_statement>("too few parameters");
  post_statement* statement = new_statement(context, KW_STR_SPLIT);
  if (statement) statement->expression = source;
  return statement;
}

// KVO_CALLPROC name ( argument, ... ): one argument of the parameter's type per parameter.
post_statement* parse_call(post_context* context) {
  advance();
  if (!at(TOKEN_IDENTIFIER)) return fail<post_statement>("missing procedure name");
  std::string name = lexer_text();
  advance();
  post_section* procedure = find_procedure(name.c_str());
  if (!procedure) return fail<post_statement>("undefined procedure");
  // The procedure's statements run one level below this one.
  if (!reach(nesting().statements + procedure->depth)) return nullptr;
  if (!expect(KW_LPAREN, "missing '('")) return nullptr;
  expression_node *first = nullptr, *last = nullptr;
  for (const procedure_param* parameter = procedure->parameters; parameter; parameter = parameter->next) {
    if (parameter != procedure->parameters && !expect(KW_COMMA, "missing ','")) return nullptr;
    if (at(KW_RPAREN)) return fail<post_statement>("error in parameter list");
    expression_node* argument = parse_checked_expression(context, false, false);
    if (!argument) return nullptr;
    if (argument->value_type != (parameter->text ? TYPE_TEXT : TYPE_NUMBER))
      return fail<post_statement>("parameter type mismatch");
    append_sibling(first, last, argument);
  }
  if (!expect(KW_RPAREN, procedure->parameters ? "error in parameter list" : "no parameters expected")) return nullptr;
  post_statement* statement = new_statement(context, KW_KVO_CALLPROC);
  if (!statement) return nullptr;
  statement->procedure = procedure;
  statement->expression = first;
  return statement;
}

post_statement* parse_stop(post_context* context) {
  advance();
  post_statement* statement = new_statement(context, KW_KVO_STOP);
  if (!statement || at(KW_SEMICOLON) || !lexer_same_line()) return statement;
  statement->expression = parse_typed(context, TYPE_TEXT, "string expected");
  return statement->expression ? statement : nullptr;
}

// OUTPUT_REDIRECT "x": one letter; S is kept for subroutines and a letter outside a to z has no
// output channel.
post_statement* parse_redirect(post_context* context) {
  advance();
  if (!at(TOKEN_STRING)) return fail<post_statement>("string constant expected");
  const char* text = lexer_text();
  char letter = text[0];
  bool is_letter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
  if (std::strlen(text) != 1 || !is_letter) return fail<post_statement>("One letter expected");
  if (letter == 'S' || letter == 's') return fail<post_statement>("'S' is reserved to subroutines");
  expression_node* node = new_node(context, NODE_LITERAL, TYPE_TEXT);
  post_statement* statement = node ? new_statement(context, KW_OUTPUT_REDIRECT) : nullptr;
  if (!statement) return nullptr;
  std::snprintf(node->text, sizeof node->text, "%s", text);
  statement->expression = node;
  advance();
  return statement;
}

// `count` numeric expressions without separators.
post_statement* parse_numeric_arguments(post_context* context, int32_t code, int32_t count) {
  advance();
  expression_node *first = nullptr, *last = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!starts_expression(token())) return fail<post_statement>("missing or illegal arguments");
    expression_node* argument = parse_typed(context, TYPE_NUMBER, "non-numeric argument");
    if (!argument) return nullptr;
    append_sibling(first, last, argument);
  }
  post_statement* statement = new_statement(context, code);
  if (statement) statement->expression = first;
  return statement;
}

post_statement* parse_text_statement(post_context* context, int32_t code) {
  advance();
  expression_node* text = parse_typed(context, TYPE_TEXT, "string expected");
  post_statement* statement = text ? new_statement(context, code) : nullptr;
  if (statement) statement->expression = text;
  return statement;
}

// Consumes the keyword that begins a statement and records why it cannot stand here.
post_statement* refuse(const char* message) {
  advance();
  return fail<post_statement>(message);
}

bool ends_statement_list(int32_t code) {
  return code == TOKEN_EOF || code == KW_NEW_LINE_IS || code == TOKEN_LABEL || code == KW_ELSE ||
         code == KW_END_IF || code == KW_UNTIL || code == KW_KVO_PROCDEF;
}

// Appends a statement list's section to a list of sections.
void append_section(post_section** list, post_section* section) {
  while (*list) list = &(*list)->next;
  *list = section;
}

// ------------------------------------------------------------------------------------- sections

// A label, an optional qualifier label on the same line, then the statement list.
int32_t parse_block(post_context* context) {
  std::string name = lexer_text();
  advance();
  std::string qualifier;
  if (at(TOKEN_LABEL) && lexer_same_line()) {
    qualifier = lexer_text();
    advance();
  }
  int32_t code;
  int32_t qualifier_index = 0;
  bool free_qualifier = true;
  if (equal_nocase(name.c_str(), "MACHINECONTROL")) {
    code = BLOCK_MACHINE_CONTROL;
  } else if (equal_nocase(name.c_str(), "SETUCS")) {
    code = BLOCK_SET_UCS;
  } else {
    free_qualifier = false;
    int32_t row = find_block_row(name.c_str(), qualifier.c_str());
    if (row < 0) return record_first_error(qualifier.empty() ? "illegal block name" : "illegal qualifier name");
    code = block_table[row].code;
    qualifier_index = block_table[row].qualifier_index;
  }
  if (is_builtin_block(code)) return record_first_error("illegal block name");
  if (!free_qualifier && context->block_slots[code + qualifier_index]) return record_first_error("block re-defined");

  post_section* section = new_section(context, name.c_str(), code);
  if (!section || !(section->qualifier = pool_copy(context, qualifier.c_str()))) return 0;
  section->qualifier_index = qualifier_index;
  start_section_nesting();
  section->statements = parse_statement_list(context, code == BLOCK_POST_SCRIPT);
  section->depth = nesting().deepest;
  if (parse_failed()) return 0;
  if (free_qualifier) {
    // The later definition of a qualifier is found first.
    section->next = context->qualified_blocks;
    context->qualified_blocks = section;
  } else {
    context->block_slots[code + qualifier_index] = section;
  }
  return 1;
}

// NEW_LINE_IS c ; statements
int32_t parse_new_line_is(post_context* context) {
  if (!at(TOKEN_CHARACTER)) return record_first_error("missing new-line-is character");
  context->new_line_char = static_cast<char>(lexer_int_value());
  advance();
  if (!expect(KW_SEMICOLON, "missing ';'")) return 0;
  post_section* section = new_section(context, "new-line-is", -1);
  if (!section) return 0;
  start_section_nesting();
  section->statements = parse_statement_list(context, false);
  section->depth = nesting().deepest;
  if (parse_failed()) return 0;
  context->new_line_block = section;
  return 1;
}

// KVO_PROCPARAM ( format ) names ; - each name becomes the variable procedure.name.
int32_t parse_parameters(post_context* context, post_section* procedure) {
  procedure_param** end = &procedure->parameters;
  while (lexer_accept(KW_KVO_PROCPARAM)) {
    if (!expect(KW_LPAREN, "missing '('")) return 0;
    if (token() < KW_CHARACTER || token() > KW_REAL) return record_first_error("illegal format");
    int32_t format_type = token() - KW_CHARACTER;
    advance();
    if (!expect(KW_RPAREN, "missing ')'")) return 0;
    while (at(TOKEN_IDENTIFIER)) {
      std::string name = std::string(procedure->name) + "." + lexer_text();
      advance();
      int32_t number = create_user_variable(context, name.c_str(), 1, format_type);
      if (number < 0) return 0;
      auto* parameter = static_cast<procedure_param*>(
          pool_alloc(&context->pool, sizeof(procedure_param), alignof(procedure_param)));
      if (!parameter) return 0;
      parameter->format_type = format_type;
      parameter->text = format_type == FMT_CHARACTER;
      parameter->number = number;
      *end = parameter;
      end = &parameter->next;
    }
    if (!at(KW_SEMICOLON)) return record_first_error(lexer_same_line() ? "syntax error" : "missing ';'");
    advance();
  }
  return 1;
}

// KVO_PROCDEF name ; parameters, then the body. The procedure joins the list after its body, so
// it can call only the procedures above it.
int32_t parse_procedure(post_context* context) {
  if (!at(TOKEN_IDENTIFIER)) return record_first_error("missing procedure name");
  std::string name = lexer_text();
  advance();
  if (find_procedure(name.c_str())) return record_first_error("procedure redefined");
  if (!expect(KW_SEMICOLON, "missing ';'")) return 0;
  post_section* procedure = new_section(context, name.c_str(), -1);
  if (!procedure) return 0;
  procedure->procedure = true;
  if (!parse_parameters(context, procedure)) return 0;
  set_lookup_procedure(procedure->name);
  start_section_nesting();
  procedure->statements = parse_statement_list(context, false);
  procedure->depth = nesting().deepest;
  set_lookup_procedure(nullptr);
  if (parse_failed()) return 0;
  if (!procedure->statements) return record_first_error("missing procedure body");
  append_section(&context->procedures, procedure);
  return 1;
}

bool has_root(const char* name) {
  if (name[0] == '\\' || name[0] == '/') return true;
  return ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':';
}

// Ends a failed parse: the error printed, the file closed, no procedure scope left behind.
int32_t abandon_parse() {
  flush_error();
  lexer_close();
  set_lookup_procedure(nullptr);
  return 0;
}

}  // namespace

// ------------------------------------------------------------------------------------- exported

bool parse_failed() { return current_language_session().parse_failed; }
void set_parse_failed(bool failed) { current_language_session().parse_failed = failed; }

post_statement* new_statement(post_context* context, int32_t code) {
  auto* statement = static_cast<post_statement*>(
      pool_alloc(&context->pool, sizeof(post_statement), alignof(post_statement)));
  if (!statement) return nullptr;
  statement->code = code;
  statement->line = lexer_line_number();
  statement->variable = -1;
  return statement;
}

post_section* new_section(post_context* context, const char* name, int32_t block_code) {
  auto* section = static_cast<post_section*>(pool_alloc(&context->pool, sizeof(post_section), alignof(post_section)));
  if (!section) return nullptr;
  section->name = pool_copy(context, name);
  section->qualifier = "";
  section->block_code = block_code;
  return section->name ? section : nullptr;
}

char* pool_copy(post_context* context, const char* text) {
  if (!text) text = "";
  return pool_strdup(&context->pool, std::strlen(text), text);
}

int32_t undefined_variable(const char* name) {
  std::string format = message_text(MSG_UNDEFINED_VARIABLE);
  std::string text = format_message(format.c_str(), "s", name ? name : "");
  return record_first_error(text.c_str());
}

void numbered_warning(int32_t number) {
  std::string text = message_text(number);
  parse_warning(text.c_str());
}

int32_t result_type(int32_t left, int32_t op, int32_t right) {
  if (left == TYPE_INVALID || right == TYPE_INVALID) return TYPE_INVALID;
  bool numbers = left == TYPE_NUMBER && right == TYPE_NUMBER;
  bool texts = left == TYPE_TEXT && right == TYPE_TEXT;
  switch (op) {
    case KW_PLUS:
      if (numbers) return TYPE_NUMBER;
      return texts ? TYPE_TEXT : TYPE_INVALID;
    case KW_MINUS:
    case KW_MULTIPLY:
    case KW_DIVIDE:
    case KW_MOD:
    case KW_POWER: return numbers ? TYPE_NUMBER : TYPE_INVALID;
    case KW_LT:
    case KW_LE:
    case KW_GT:
    case KW_GE: return numbers || texts ? TYPE_BOOLEAN : TYPE_INVALID;
    case KW_EQ:
    case KW_NE: return left != TYPE_BOOLEAN && right != TYPE_BOOLEAN ? TYPE_BOOLEAN : TYPE_INVALID;
    case KW_AND:
    case KW_OR: return left == TYPE_BOOLEAN && right == TYPE_BOOLEAN ? TYPE_BOOLEAN : TYPE_INVALID;
    default: return TYPE_INVALID;
  }
}

expression_node* parse_expression(post_context* context, bool boolean, bool single_variable) {
  // Parentheses, indices and arguments open expressions inside one another; a chain of binary
  // operators deepens the tree without them.
  nesting_level open(nesting().expressions);
  if (!reach(nesting().statements + nesting().expressions)) return nullptr;
  expression_node* node = parse_level(context, 8);
  if (!node) return nullptr;
  if (!reach(nesting().statements + node->depth)) return nullptr;
  if (single_variable) {
    if (node->kind != NODE_VARIABLE) return fail<expression_node>("Single variable name expected");
    if (!is_modal(node->variable)) numbered_warning(MSG_IF_SET_NOT_MODAL);
    expression_node* wrapper = new_node(context, KW_VAR_SET, TYPE_BOOLEAN);
    if (wrapper) {
      wrapper->first_child = node;
      wrapper->depth = node->depth + 1;
    }
    return wrapper;
  }
  if (boolean && node->value_type != TYPE_BOOLEAN) return fail<expression_node>("Boolean expression expected");
  return node;
}

expression_node* parse_checked_expression(post_context* context, bool boolean, bool single_variable) {
  expression_node* node = parse_expression(context, boolean, single_variable);
  if (node && has_unindexed_array(node)) return fail<expression_node>("missing array reference");
  return node;
}

expression_node* parse_condition(post_context* context, bool if_set) {
  if (!expect(KW_LPAREN, "missing '('")) return nullptr;
  expression_node* condition = parse_checked_expression(context, !if_set, if_set);
  if (!condition || !expect(KW_RPAREN, "missing ')'")) return nullptr;
  return condition;
}

post_section* find_procedure(const char* name) {
  post_context* context = engine().current_post;
  if (!context || !name) return nullptr;
  for (post_section* procedure = context->procedures; procedure; procedure = procedure->next)
    if (equal_nocase(procedure->name, name)) return procedure;
  return nullptr;
}

post_statement* parse_statement(post_context* context, bool script_mode) {
  int32_t line = lexer_line_number();
  int32_t code = token();
  post_statement* statement = nullptr;
  switch (code) {
    case TOKEN_IDENTIFIER: statement = parse_assignment(context); break;
    case KW_FORMAT: statement = refuse("FORMAT not allowed in execution block"); break;
    case KW_INTERACTION: statement = refuse("INTERACTION not allowed in execution block"); break;
    case KW_MODAL:
    case KW_IDENTICAL:
    case KW_SET_TABS:
    case KW_ALWAYS_FORMATTED: {
      std::string message = std::string(keyword_text(code)) + " declaration statement in execution block";
      statement = refuse(message.c_str());
      break;
    }
    case KW_SET_ON:
    case KW_SET_OFF:
    case KW_KEEP: statement = parse_variable_statement(context, code); break;
    case KW_IF:
    case KW_IF_SET: statement = parse_if(context, script_mode); break;
    case KW_REPEAT: statement = parse_repeat(context, script_mode); break;
    case KW_OUTPUT:
    case KW_PRINT:
    case KW_PRINT0: case KW_PRINT1: case KW_PRINT2: case KW_PRINT3: case KW_PRINT4: case KW_PRINT5:
    case KW_PRINT6: case KW_PRINT7: case KW_PRINT8: case KW_PRINT9: case KW_PRINT10:
      statement = script_mode ? refuse("Output command not allowed in POST SCRIPT block")
                              : parse_output_statement(context, code);
      break;
    case KW_SYSTEM_CALL:
      statement = script_mode ? parse_output_statement(context, code) : refuse("SYSTEM_CALL not allowed in regular block");
      break;
    case KW_STR_SPLIT: statement = parse_string_split(context); break;
    case KW_KVO_CALLPROC:
      statement = script_mode ? refuse("Command not allowed in POST SCRIPT block") : parse_call(context);
      break;
    case KW_KVO_STOP: statement = parse_stop(context); break;
    case KW_OUTPUT_REDIRECT:
      statement = script_mode ? refuse("Command not allowed in POST SCRIPT block") : parse_redirect(context);
      break;
    case KW_OUTPUT_BACK:
    case KW_OUTPUT_CLOSE:
    case KW_SEQ_LEVEL_NEXT:
    case KW_SEQ_LEVEL_BACK:
      if (script_mode) {
        statement = refuse("Command not allowed in POST SCRIPT block");
      } else {
        advance();
        statement = new_statement(context, code);
      }
      break;
    case KW_DEFINE_MACHINE: statement = parse_numeric_arguments(context, code, 3); break;
    case KW_MOVE_MANUAL: statement = parse_numeric_arguments(context, code, 5); break;
    case KW_CALC_WORKPLANE_UCS: statement = parse_numeric_arguments(context, code, 3); break;
    case KW_CALC_VIRTUAL_ANGLES: statement = parse_numeric_arguments(context, code, 1); break;
    case KW_SET_OUTPUT_UCS: statement = parse_numeric_arguments(context, code, 2); break;
    case KW_SIM_COMMENT:
      statement = script_mode ? refuse("Command not allowed in POST SCRIPT block")
                              : parse_text_statement(context, code);
      break;
    default: statement = refuse("Syntax Error"); break;
  }
  if (statement && !error_pending() && !expect(KW_SEMICOLON, "missing ';'")) statement = nullptr;
  if (!flush_error() || !statement) {
    set_parse_failed(true);
    return nullptr;
  }
  statement->line = line;
  return statement;
}

post_statement* parse_statement_list(post_context* context, bool script_mode) {
  nesting_level open(nesting().statements);
  if (!reach(nesting().statements)) {
    set_parse_failed(true);
    return nullptr;
  }
  post_statement* first = nullptr;
  post_statement** end = &first;
  while (!ends_statement_list(token())) {
    post_statement* statement = parse_statement(context, script_mode);
    if (!statement) return nullptr;
    *end = statement;
    end = &statement->next;
  }
  return first;
}

int32_t parse_post_file(post_context* context, const char* file_name) {
  std::string path = std::string(engine().post_dir) + (file_name ? file_name : "");
  clear_errors();
  set_parse_failed(false);
  set_lookup_procedure(nullptr);
  start_section_nesting();
  if (!lexer_start_file(path.c_str())) return flush_error();

  parse_declarations(context);
  if (parse_failed() || error_pending()) return abandon_parse();
  while (!at(TOKEN_EOF)) {
    int32_t done;
    if (lexer_accept(KW_NEW_LINE_IS)) {
      done = context->new_line_block ? record_first_error("multiple new-line-is statements")
                                     : parse_new_line_is(context);
    } else if (at(TOKEN_LABEL)) {
      done = parse_block(context);
    } else if (lexer_accept(KW_KVO_PROCDEF)) {
      done = parse_procedure(context);
    } else {
      done = record_first_error("syntax error");
    }
    if (!done || parse_failed() || error_pending()) return abandon_parse();
  }
  // The post's scenarios are completed by the built-in ones and checked against its blocks.
  add_builtin_scenarios(context);
  if (!check_scenarios(context)) return abandon_parse();
  return flush_error();
}

int32_t parse_init_file(post_context* context, const char* file_name) {
  const char* name = file_name ? file_name : "";
  const char* dir = engine().post_dir;
  std::string path = (has_root(name) || !*dir) ? std::string(name) : std::string(dir) + name;
  if (!lexer_start_file(path.c_str())) return flush_error();
  start_section_nesting();
  post_section* section = new_section(context, name, -1);
  if (!section) {
    lexer_close();
    return flush_error();
  }
  append_section(&context->init_files, section);

  post_statement** end = &section->statements;
  std::string format = message_text(MSG_INIT_FILE_LINE);
  std::string bad_line = format_message(format.c_str(), "s", name);
  while (!at(TOKEN_EOF)) {
    set_parse_failed(false);
    int32_t line = lexer_line_number();
    if (at(TOKEN_IDENTIFIER)) {
      if (post_statement* statement = parse_statement(context, false)) {
        *end = statement;
        end = &statement->next;
        continue;
      }
    } else {
      advance();  // the message quotes the line of the bad token
    }
    flush_error();
    record_first_error(bad_line.c_str());
    flush_error();
    // A failure found on a later line has already left the bad one.
    if (lexer_line_number() == line) lexer_skip_line();
  }
  set_parse_failed(false);
  return 1;
}
