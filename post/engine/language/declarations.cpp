#include "post/engine/language/declarations.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/grammar.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_steps.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

using namespace parse_steps;

template <typename T>
T* allocate(post_context* context) {
  return static_cast<T*>(pool_alloc(&context->pool, sizeof(T), alignof(T)));
}

bool starts_section(int32_t code) {
  return code == TOKEN_EOF || code == KW_NEW_LINE_IS || code == TOKEN_LABEL || code == KW_KVO_PROCDEF;
}

bool is_user_variable(int32_t number) { return number >= 0 && number < first_system_variable; }

// "(" format ")" with a format type CHARACTER to REAL: the type, or -1.
int32_t parse_format_type() {
  if (!expect(KW_LPAREN, "missing '('")) return -1;
  if (token() < KW_CHARACTER || token() > KW_REAL) return record_first_error("illegal format"), -1;
  int32_t type = token() - KW_CHARACTER;
  advance();
  if (!expect(KW_RPAREN, "missing ')'")) return -1;
  return type;
}

post_statement* parse_format(post_context* context) {
  advance();
  int32_t type = parse_format_type();
  if (type < 0) return nullptr;
  variable_list_item* list = parse_variable_list(context, false, true);
  if (!list) return fail<post_statement>("invalid variable list");
  for (variable_list_item* item = list; item; item = item->next) {
    if (item->number < 0) {
      item->number = create_user_variable(context, item->name, item->array_size > 0 ? item->array_size : 1, type);
      if (item->number < 0) return nullptr;
    } else if (item->array_size > 0) {
      return fail<post_statement>("illegal array reference - array already defined");
    } else {
      set_format_type(item->number, type);
    }
  }
  post_statement* statement = new_statement(context, KW_FORMAT);
  if (!statement) return nullptr;
  statement->auxiliary = type;
  statement->variables = list;
  return statement;
}

// The initial value of an interaction: an optional "-", then a number, a truth constant or a
// string, checked against the kind.
struct initial_value {
  bool text = false;
  double number = 0;
  std::string string;
};

bool parse_initial_value(int32_t kind_code, int32_t choices, initial_value& value) {
  bool negative = lexer_accept(KW_MINUS) != 0;
  int32_t code = token();
  bool truth = code == KW_TRUE || code == KW_FALSE;
  if (code == TOKEN_INTEGER || code == TOKEN_REAL) {
    value.number = negative ? -lexer_real_value() : lexer_real_value();
  } else if (truth && !negative) {
    value.number = code == KW_TRUE ? 1 : 0;
  } else if (code == TOKEN_STRING && !negative) {
    value.text = true;
    value.string = lexer_text();
  } else {
    record_first_error("illegal initial value");
    return false;
  }
  bool legal;
  if (kind_code == KW_CHARACTER)
    legal = value.text;
  else if (value.text)
    legal = false;
  else if (kind_code == KW_MULTI_CHOICE)
    legal = value.number >= 1 && value.number <= choices;
  else if (kind_code == KW_BOOLEAN)
    legal = truth || value.number == 0 || value.number == 1;
  else
    legal = true;
  if (!legal) {
    record_first_error("illegal initial value");
    return false;
  }
  advance();
  return true;
}

// INTERACTION ( kind ) "prompt" name [= value]
post_statement* parse_interaction(post_context* context) {
  advance();
  if (!expect(KW_LPAREN, "missing '('")) return nullptr;
  int32_t kind_code = token();
  int32_t kind, format_type;
  if (kind_code == KW_CHARACTER) {
    kind = INTERACTION_TEXT;
    format_type = FMT_CHARACTER;
  } else if (kind_code == KW_MULTI_CHOICE) {
    kind = INTERACTION_CHOICE;
    format_type = FMT_SEQUENCING;
  } else if (kind_code == KW_BOOLEAN) {
    kind = INTERACTION_YES_NO;
    format_type = FMT_SEQUENCING;
  } else if (kind_code > KW_CHARACTER && kind_code <= KW_REAL) {
    kind = INTERACTION_NUMBER;
    format_type = kind_code - KW_CHARACTER;
  } else {
    return fail<post_statement>("illegal format");
  }
  advance();
  if (!expect(KW_RPAREN, "missing ')'")) return nullptr;

  if (!at(TOKEN_STRING)) return fail<post_statement>("missing prompt string");
  std::string prompt = lexer_text();
  advance();
  int32_t choices = count_choices(prompt.c_str());
  if (kind_code == KW_MULTI_CHOICE) {
    if (prompt[0] == '/') return fail<post_statement>("prompt expected before the first choice");
    if (choices == 0) return fail<post_statement>("at least one choice expected");
  } else if (kind_code == KW_BOOLEAN && prompt.size() <= 249) {
    prompt += "/No/Yes";
  }

  if (!at(TOKEN_IDENTIFIER)) return fail<post_statement>("missing variable name");
  std::string name = lexer_text();
  advance();
  if (at(KW_LBRACKET)) return fail<post_statement>("array not allowed");
  int32_t number = find_variable(name.c_str());
  if (is_user_variable(number)) return fail<post_statement>("variable already exists");
  bool system = number >= 0;
  if (system && (get_value_type(number) == VALUE_TEXT) != (kind_code == KW_CHARACTER))
    return fail<post_statement>("system variable format mismatch");

  initial_value value;
  bool has_initial = false;
  if (system) {
    if (at(KW_ASSIGN)) return fail<post_statement>("SYSTEM variables are initialized in the DF2 file only");
  } else {
    if (!expect(KW_ASSIGN, "missing '='")) return nullptr;
    if (!parse_initial_value(kind_code, choices, value)) return nullptr;
    has_initial = true;
    number = create_user_variable(context, name.c_str(), 1, format_type);
    if (number < 0) return nullptr;
  }
  if (!add_interaction_variable(context, number, kind, prompt.c_str(), has_initial, value.number,
                                value.string.c_str()))
    return nullptr;

  auto* item = allocate<variable_list_item>(context);
  post_statement* statement = item ? new_statement(context, KW_INTERACTION) : nullptr;
  if (!statement || !(item->name = pool_copy(context, name.c_str()))) return nullptr;
  item->number = number;
  statement->auxiliary = format_type;
  statement->variables = item;
  statement->variable = number;
  return statement;
}

// MODAL or ALWAYS_FORMATTED: existing variables without index.
post_statement* parse_flag_declaration(post_context* context, int32_t code) {
  advance();
  variable_list_item* list = parse_variable_list(context, true, false);
  if (!list) return fail<post_statement>("invalid variable list");
  for (variable_list_item* item = list; item; item = item->next)
    if (code == KW_MODAL)
      set_modal(item->number, true);
    else
      set_always_formatted(item->number, true);
  post_statement* statement = new_statement(context, code);
  if (statement) statement->variables = list;
  return statement;
}

post_statement* parse_identical(post_context* context) {
  advance();
  variable_list_item* list = parse_variable_list(context, true, false);
  if (!list) return fail<post_statement>("invalid variable list");
  int32_t count = 0;
  for (variable_list_item* item = list; item; item = item->next, ++count) {
    if (is_array(item->number)) return fail<post_statement>("array not allowed in IDENTICAL command");
    if (get_value_type(item->number) != get_value_type(list->number))
      return fail<post_statement>("variables type mismatch");
  }
  if (count < 2) return fail<post_statement>("at least 2 variables required");
  post_statement* statement = new_statement(context, KW_IDENTICAL);
  if (!statement) return nullptr;
  statement->variables = list;
  merge_identical(context, statement);
  return statement;
}

// SET_TABS: increasing integer positions, at most 20, replacing the post's table.
post_statement* parse_set_tabs(post_context* context) {
  advance();
  int32_t count = 0;
  while (!at(KW_SEMICOLON) && lexer_same_line()) {
    if (at(TOKEN_REAL)) return fail<post_statement>("TAB positions must be integer numbers");
    if (!at(TOKEN_INTEGER)) return fail<post_statement>("syntax error");
    if (count == max_tab_positions) return fail<post_statement>("too many TAB positions");
    int32_t position = lexer_int_value();
    if (position <= (count ? context->tabs[count - 1] : 0))
      return fail<post_statement>("TAB positions must be in increasing order");
    context->tabs[count++] = position;
    advance();
  }
  context->tab_count = count;
  return new_statement(context, KW_SET_TABS);
}

post_statement* parse_title(post_context* context) {
  advance();
  if (!at(TOKEN_STRING)) return fail<post_statement>("title string expected");
  std::snprintf(context->title, sizeof context->title, "%s", lexer_text());
  advance();
  return new_statement(context, KW_KVO_TITLE);
}

// One argument of a scenario action: an integer literal or a named constant, or a string.
action_argument* parse_action_argument(post_context* context, int32_t kind) {
  if (at(KW_RPAREN) || at(KW_SEMICOLON)) return fail<action_argument>("missing action argument");
  auto* argument = allocate<action_argument>(context);
  if (!argument) return nullptr;
  argument->kind = kind;
  int32_t code = token();
  if (kind == ARGUMENT_INTEGER && code == TOKEN_INTEGER) {
    argument->value = lexer_int_value();
  } else if (kind == ARGUMENT_INTEGER && code >= KW_INCH && code <= KW_TR_ARRAY_PRIME_Y) {
    argument->value = static_cast<int32_t>(std::floor(constant_value(code) + 0.5));
  } else if (kind == ARGUMENT_TEXT && code == TOKEN_STRING) {
    std::snprintf(argument->text, sizeof argument->text, "%s", lexer_text());
  } else {
    return fail<action_argument>("invalid action argument");
  }
  advance();
  return argument;
}

// [FORCE_ACTION] action [( arguments )]
scenario_action* parse_action(post_context* context) {
  bool forced = lexer_accept(KW_FORCE_ACTION) != 0;
  const scenario_action_row* row = find_scenario_action(token());
  if (!row) return fail<scenario_action>("illegal scenario action");
  advance();
  auto* action = allocate<scenario_action>(context);
  if (!action) return nullptr;
  action->code = row->code;
  action->forced = forced;
  if (row->argument_count == 0) return action;
  if (!expect(KW_LPAREN, "missing left parenthesis")) return nullptr;
  action_argument** end = &action->arguments;
  for (int32_t i = 0; i < row->argument_count; ++i) {
    action_argument* argument = parse_action_argument(context, row->argument_kinds[i]);
    if (!argument) return nullptr;
    *end = argument;
    end = &argument->next;
    lexer_accept(KW_COMMA);
  }
  if (!expect(KW_RPAREN, "missing right parenthesis")) return nullptr;
  return action;
}

post_statement* parse_scenario(post_context* context) {
  advance();
  if (!at(TOKEN_STRING)) return fail<post_statement>("missing scenario name");
  auto* scenario = allocate<connection_scenario>(context);
  if (!scenario) return nullptr;
  std::snprintf(scenario->name, sizeof scenario->name, "%s", lexer_text());
  advance();
  scenario_action** end = &scenario->actions;
  while (!at(KW_SEMICOLON)) {
    scenario_action* action = parse_action(context);
    if (!action) return fail<post_statement>("invalid scenario action list");
    *end = action;
    end = &action->next;
  }
  if (!scenario->actions) return fail<post_statement>("invalid scenario action list");
  post_statement* statement = new_statement(context, KW_CONNECTION_SCENARIO);
  if (!statement) return nullptr;
  statement->scenario = scenario;
  // The first scenario of a name stays in force.
  name_table_add(context->scenario_names, scenario->name, 0, scenario);
  return statement;
}

post_statement* parse_init_file_name(post_context* context) {
  advance();
  if (!at(TOKEN_STRING)) return fail<post_statement>("file name expected");
  post_statement* statement = new_statement(context, KW_INIT_FILE);
  if (!statement || !(statement->text = pool_copy(context, lexer_text()))) return nullptr;
  advance();
  return statement;
}

}  // namespace

post_section* parse_declarations(post_context* context) {
  post_section* section = new_section(context, "Declare", -1);
  if (!section) {
    set_parse_failed(true);
    return nullptr;
  }
  context->declarations = section;
  post_statement** end = &section->statements;
  while (!starts_section(token())) {
    post_statement* declaration = parse_declaration(context);
    if (!declaration) {
      set_parse_failed(true);
      break;
    }
    *end = declaration;
    end = &declaration->next;
  }
  return section;
}

post_statement* parse_declaration(post_context* context) {
  int32_t line = lexer_line_number();
  post_statement* declaration = nullptr;
  switch (token()) {
    case KW_FORMAT: declaration = parse_format(context); break;
    case KW_INTERACTION: declaration = parse_interaction(context); break;
    case KW_MODAL:
    case KW_ALWAYS_FORMATTED: declaration = parse_flag_declaration(context, token()); break;
    case KW_IDENTICAL: declaration = parse_identical(context); break;
    case KW_SET_TABS: declaration = parse_set_tabs(context); break;
    case KW_KVO_TITLE: declaration = parse_title(context); break;
    case KW_CONNECTION_SCENARIO: declaration = parse_scenario(context); break;
    case KW_INIT_FILE: declaration = parse_init_file_name(context); break;
    default:
      advance();
      record_first_error("declaration command expected");
      break;
  }
  if (declaration && !error_pending() && !expect(KW_SEMICOLON, "missing ';'")) declaration = nullptr;
  if (!flush_error() || !declaration) return nullptr;
  declaration->line = line;
  return declaration;
}

variable_list_item* parse_variable_list(post_context* context, bool must_exist, bool arrays_allowed) {
  variable_list_item* first = nullptr;
  variable_list_item** end = &first;
  while (at(TOKEN_IDENTIFIER)) {
    variable_list_item* item = parse_variable_item(context, must_exist, arrays_allowed);
    if (!item) return nullptr;
    *end = item;
    end = &item->next;
  }
  if (!at(KW_SEMICOLON) && lexer_same_line()) return fail<variable_list_item>("syntax error in variable list");
  return first;
}

variable_list_item* parse_variable_item(post_context* context, bool must_exist, bool arrays_allowed) {
  std::string name = lexer_text();
  advance();
  int32_t size = 0;
  if (lexer_accept(KW_LBRACKET)) {
    if (!arrays_allowed || !at(TOKEN_INTEGER) || lexer_int_value() < 2)
      return fail<variable_list_item>("illegal array reference");
    size = lexer_int_value();
    advance();
    if (!expect(KW_RBRACKET, "missing ']'")) return nullptr;
  }
  int32_t number = find_variable(name.c_str());
  if (must_exist && number < 0) {
    undefined_variable(name.c_str());
    return nullptr;
  }
  auto* item = allocate<variable_list_item>(context);
  if (!item || !(item->name = pool_copy(context, name.c_str()))) return nullptr;
  item->array_size = size;
  item->number = number;
  return item;
}

int32_t count_choices(const char* prompt) {
  int32_t count = 0;
  for (const char* p = prompt; p && *p; ++p)
    if (*p == '/') ++count;
  return count;
}

void merge_identical(post_context* context, const post_statement* declaration) {
  std::vector<int32_t> members;
  auto add = [&members](int32_t number) {
    for (int32_t listed : members)
      if (listed == number) return;
    members.push_back(number);
  };
  for (const variable_list_item* item = declaration->variables; item; item = item->next) add(item->number);
  size_t listed = members.size();
  // Groups are disjoint, so one pass finds every group that meets the new one.
  for (identical_group** link = &context->identical_groups; *link;) {
    identical_group* group = *link;
    bool shares = false;
    for (identical_member* member = group->members; member && !shares; member = member->next)
      for (size_t i = 0; i < listed && !shares; ++i) shares = members[i] == member->number;
    if (!shares) {
      link = &group->next;
      continue;
    }
    for (identical_member* member = group->members; member; member = member->next) add(member->number);
    *link = group->next;
  }
  auto* merged = allocate<identical_group>(context);
  if (!merged) return;
  identical_member** end = &merged->members;
  for (int32_t number : members) {
    auto* member = allocate<identical_member>(context);
    if (!member) return;
    member->number = number;
    *end = member;
    end = &member->next;
  }
  merged->next = context->identical_groups;
  context->identical_groups = merged;
}
