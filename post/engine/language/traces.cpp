#include "post/engine/language/traces.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/language_session.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

const char* const section_rule = "----------------------------------------\n";

void append(std::string& buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    size_t at = buffer.size();
    buffer.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data() + at, static_cast<size_t>(n) + 1, format, args);
    buffer.resize(at + static_cast<size_t>(n));
  }
  va_end(args);
}

void blanks(std::string& buffer, int32_t count) {
  if (count > 0) buffer.append(static_cast<size_t>(count), ' ');
}

const char* keyword(int32_t code) {
  const char* text = keyword_text(code);
  return text ? text : "";
}

// The keyword of a format type, or of an interaction kind beyond them (MULTI_CHOICE, BOOLEAN_).
const char* format_keyword(int32_t format_type) { return keyword(KW_CHARACTER + format_type); }

int32_t array_size_of(int32_t number) {
  if (!is_array(number)) return 0;
  const post_variable* record = variable_record(number, 1);
  return record ? record->array_size : 0;
}

void print_variable_list(const variable_list_item* item, std::string& buffer) {
  for (; item; item = item->next) {
    if (item->number == all_variables) {
      buffer += "All-Var ";
      continue;
    }
    buffer += item->name ? item->name : get_name(item->number);
    int32_t size = item->array_size > 0 ? item->array_size : array_size_of(item->number);
    if (size > 0)
      append(buffer, "[%d] ", size);
    else
      buffer += ' ';
  }
}

void print_operands(post_context* context, const expression_node* operand, std::string& buffer) {
  for (bool first = true; operand; operand = operand->next_sibling, first = false) {
    if (!first) buffer += ' ';
    print_expression(context, operand, buffer);
  }
}

void print_output_items(post_context* context, const output_item* item, std::string& buffer) {
  for (; item; item = item->next) {
    switch (item->kind) {
      case OUTPUT_NEW_LINE: buffer += "NL_ "; break;
      case OUTPUT_CONTROL: append(buffer, "CONTROL(%d) ", item->character); break;
      case OUTPUT_TEXT: append(buffer, "\"%s\" ", item->text ? item->text : ""); break;
      case OUTPUT_VARIABLE:
        buffer += get_name(item->variable);
        if (item->index) {
          buffer += '[';
          print_expression(context, item->index, buffer);
          buffer += "] ";
        } else {
          buffer += ' ';
        }
        break;
      case OUTPUT_TAB: buffer += "TAB_ "; break;
      default: break;
    }
  }
}

void print_scenario(const connection_scenario* scenario, std::string& buffer, int32_t indentation) {
  if (!scenario) return;
  append(buffer, "DEF_SCENARIO \"%s\"\n", scenario->name);
  for (const scenario_action* action = scenario->actions; action; action = action->next) {
    blanks(buffer, indentation + 2);
    append(buffer, "Action: %s%s", action->forced ? "**FORCED** " : "", keyword(action->code));
    if (action->arguments) {
      buffer += " ( ";
      for (const action_argument* argument = action->arguments; argument; argument = argument->next) {
        if (argument != action->arguments) buffer += ", ";
        switch (argument->kind) {
          case ARGUMENT_INTEGER: append(buffer, "%d", argument->value); break;
          case ARGUMENT_TEXT: append(buffer, "\"%s\"", argument->text); break;
          default: buffer += "???"; break;
        }
      }
      buffer += " )";
    }
    buffer += '\n';
  }
}

bool two_argument_function(int32_t code) {
  return code == KW_ATAN2 || code == KW_STR_SEARCH || code == KW_STR_LEFT || code == KW_STR_RIGHT;
}

}  // namespace

void trace_write(const char* text) {
  if (!text) return;
  engine_state& state = engine();
  if (state.trace_single_step && state.trace) state.trace(text);
  if (!current_language_session().trace_file) {
    std::string path = std::string(state.output_dir) + "kvo2trace.txt";
    current_language_session().trace_file = engine_fopen(path.c_str(), "wb");
    if (!current_language_session().trace_file) return;
  }
  std::fputs(text, current_language_session().trace_file);
}

void close_trace() {
  if (!current_language_session().trace_file) return;
  std::fclose(current_language_session().trace_file);
  current_language_session().trace_file = nullptr;
}

void print_expression(post_context* context, const expression_node* expression, std::string& buffer) {
  if (!expression) return;
  int32_t kind = expression->kind;
  const expression_node* first = expression->first_child;
  if (kind >= KW_POWER && kind <= KW_OR) {
    buffer += '(';
    print_expression(context, first, buffer);
    append(buffer, " %s ", keyword(kind));
    print_expression(context, first ? first->next_sibling : nullptr, buffer);
    buffer += ')';
  } else if (kind >= KW_SIN && kind <= KW_NEXT_PROC_TOOL) {
    append(buffer, "%s(", keyword(kind));
    print_expression(context, first, buffer);
    if (two_argument_function(kind)) {
      buffer += ", ";
      print_expression(context, first ? first->next_sibling : nullptr, buffer);
    }
    buffer += ')';
  } else if (kind == -4) {
    buffer += "-(";
    print_expression(context, first, buffer);
    buffer += ')';
  } else if (kind == -3) {
    buffer += get_name(expression->variable);
    if (first) {
      buffer += '[';
      print_expression(context, first, buffer);
      buffer += ']';
    }
  } else if (kind == -2) {
    append(buffer, "%d", expression->integer_value);
  } else if (expression->value_type == 1) {
    append(buffer, "\"%s\"", expression->text);
  } else {
    append(buffer, "%f", expression->number);
  }
}

void print_statement(post_context* context, const post_statement* statement, std::string& buffer,
                     int32_t indentation, bool nested) {
  if (!statement) return;
  append(buffer, "%04d ", statement->line);
  if (nested) blanks(buffer, indentation);
  int32_t code = statement->code;
  switch (code) {
    case KW_FORMAT:
      append(buffer, "FORMAT (%s) ", format_keyword(statement->auxiliary));
      print_variable_list(statement->variables, buffer);
      break;
    case KW_INTERACTION: {
      int32_t kind = get_interaction_kind(statement->variable);
      const char* name = kind == INTERACTION_CHOICE    ? keyword(KW_MULTI_CHOICE)
                         : kind == INTERACTION_YES_NO ? keyword(KW_BOOLEAN)
                                                      : format_keyword(statement->auxiliary);
      append(buffer, "INTERACTION (%s) %s ...\n", name, get_name(statement->variable));
      break;
    }
    case KW_MODAL:
    case KW_IDENTICAL:
    case KW_ALWAYS_FORMATTED:
      append(buffer, "%s ", keyword(code));
      print_variable_list(statement->variables, buffer);
      break;
    case KW_SET_TABS: buffer += "SET_TABS ...\n"; break;
    case KW_SET_ON:
    case KW_SET_OFF:
    case KW_KEEP:
    case KW_STR_SPLIT:
    case KW_OUTPUT_REDIRECT:
    case KW_OUTPUT_BACK:
    case KW_OUTPUT_CLOSE:
    case KW_SEQ_LEVEL_NEXT:
    case KW_SEQ_LEVEL_BACK:
    case KW_DEFINE_MACHINE:
    case KW_MOVE_MANUAL:
    case KW_CALC_WORKPLANE_UCS:
    case KW_CALC_VIRTUAL_ANGLES:
    case KW_SET_OUTPUT_UCS:
      append(buffer, "%s ", keyword(code));
      print_operands(context, statement->expression, buffer);
      buffer += '\n';
      break;
    case KW_IF:
    case KW_IF_SET:
      append(buffer, "%s (", keyword(KW_IF));
      print_expression(context, statement->expression, buffer);
      buffer += ")\n";
      if (nested) {
        print_statements(context, statement->then_list, buffer, indentation + 2);
        if (statement->else_list) {
          blanks(buffer, indentation + 4);
          buffer += "ELSE\n";
          print_statements(context, statement->else_list, buffer, indentation + 2);
        }
        blanks(buffer, indentation + 4);
        buffer += "END_IF\n";
      }
      break;
    case KW_REPEAT:
      buffer += nested ? "REPEAT\n" : "REPEAT ";
      if (nested) {
        print_statements(context, statement->then_list, buffer, indentation + 2);
        blanks(buffer, indentation + 4);
      }
      buffer += "UNTIL (";
      print_expression(context, statement->expression, buffer);
      buffer += ")\n";
      break;
    case KW_OUTPUT:
    case KW_PRINT:
    case KW_PRINT0:
    case KW_PRINT1:
    case KW_PRINT2:
    case KW_PRINT3:
    case KW_PRINT4:
    case KW_PRINT5:
    case KW_PRINT6:
    case KW_PRINT7:
    case KW_PRINT8:
    case KW_PRINT9:
    case KW_PRINT10:
    case KW_SYSTEM_CALL:
      append(buffer, "%s ", keyword(code));
      print_output_items(context, statement->output, buffer);
      break;
    case KW_KVO_CALLPROC:
      append(buffer, "KVO_CALLPROC %s (",
             statement->procedure && statement->procedure->name ? statement->procedure->name : "");
      for (const expression_node* argument = statement->expression; argument; argument = argument->next_sibling) {
        if (argument != statement->expression) buffer += ", ";
        print_expression(context, argument, buffer);
      }
      buffer += ")\n";
      break;
    case KW_KVO_STOP:
      buffer += "KVO_STOP ";
      print_expression(context, statement->expression, buffer);
      buffer += '\n';
      break;
    case KW_KVO_TITLE: append(buffer, "KVO_TITLE \"%s\"\n", context ? context->title : ""); break;
    case KW_CONNECTION_SCENARIO: print_scenario(statement->scenario, buffer, nested ? indentation : 0); break;
    case KW_ASSIGN:
      buffer += get_name(statement->variable);
      if (statement->index) {
        buffer += '[';
        print_expression(context, statement->index, buffer);
        buffer += ']';
      }
      buffer += " = ";
      print_expression(context, statement->expression, buffer);
      break;
    default: buffer += "Unknown command!\n"; break;
  }
  if (buffer.empty() || buffer.back() != '\n') buffer += '\n';
}

void print_statements(post_context* context, const post_statement* list, std::string& buffer, int32_t indentation) {
  for (; list; list = list->next) print_statement(context, list, buffer, indentation, true);
}

void print_section(post_context* context, const post_section* section, std::string& buffer) {
  if (!section) return;
  const char* name = section->name ? section->name : "";
  if (section->procedure) {
    append(buffer, "\nKVO_PROCDEF %s", name);
    if (section->parameters) {
      buffer += "\nKVO_PROCPARAMS: ";
      for (const procedure_param* parameter = section->parameters; parameter; parameter = parameter->next)
        append(buffer, "%s %s ", format_keyword(parameter->format_type), get_name(parameter->number));
    }
    buffer += '\n';
  } else {
    append(buffer, "\nBLOCK {%s}", name);
    if (section->block_code >= 0) append(buffer, " (%d)", section->block_code);
    if (section->qualifier_index != 0)
      append(buffer, ": %s (%d)\n", section->qualifier ? section->qualifier : "", section->qualifier_index);
    else
      buffer += '\n';
  }
  print_statements(context, section->statements, buffer, 0);
  buffer += section_rule;
}

void print_post(post_context* context, std::string& buffer) {
  if (!context) return;
  append(buffer, "POST %s, new-line is '%c', total memory %d\n", context->post_name ? context->post_name : "",
         context->new_line_char ? context->new_line_char : ' ', static_cast<int32_t>(context->pool.total));

  append(buffer, "\n%d User Variables:\n", context->user_count);
  for (int32_t n = 0; n < context->user_count; ++n) {
    const post_variable* record = context->user_variables[n];
    if (!record || !record->name) continue;  // later elements of an array
    buffer += record->name;
    if (record->array_flag) append(buffer, "[%d]", record->array_size);
    append(buffer, ", format %d, %s, %sModal\n", record->format_type,
           record->value_type == VALUE_TEXT ? "String" : "Numeric", record->modal ? "" : "Non-");
  }

  buffer += "\nTABS: ";
  for (int32_t t = 0; t < context->tab_count && t < max_tab_positions; ++t) append(buffer, "%d ", context->tabs[t]);
  buffer += '\n';

  buffer += "\nIDENTICAL Lists:\n";
  for (const identical_group* group = context->identical_groups; group; group = group->next) {
    if (group != context->identical_groups) buffer += '\n';
    buffer += "   ";
    for (const identical_member* member = group->members; member; member = member->next)
      append(buffer, "%s ", get_name(member->number));
  }

  print_section(context, context->declarations, buffer);
  if (context->new_line_block)
    print_section(context, context->new_line_block, buffer);
  else
    append(buffer, "\nNo new-line-is block defined\n%s", section_rule);
  for (const post_section* procedure = context->procedures; procedure; procedure = procedure->next)
    print_section(context, procedure, buffer);
  for (const post_section* block : context->block_slots)
    if (block) print_section(context, block, buffer);
  for (const post_section* block = context->qualified_blocks; block; block = block->next)
    print_section(context, block, buffer);
}

void print_current_post(std::string& buffer) {
  buffer.clear();
  print_post(engine().current_post, buffer);
}
