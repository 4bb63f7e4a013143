#include "post/engine/language/evaluation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/language_session.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

constexpr int32_t MSG_NO_REFERENCE = 1172;
constexpr double pi = 3.14159265358979323846;
constexpr size_t text_capacity = max_text_length + 1;

evaluation_handlers& handlers() { return current_language_session().evaluation; }

double number_of(const expression_node* node) {
  if (!node) return 0;
  return node->kind == -2 ? static_cast<double>(node->integer_value) : node->number;
}

// Rounded half up and kept inside the integer range.
int32_t rounded(double value) {
  double r = std::floor(value + 0.5);
  if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

void copy_text(char* target, const char* text) {
  std::snprintf(target, text_capacity, "%s", text ? text : "");
}

bool is_tool_function(int32_t kind) { return kind >= KW_FIRST_TOOL && kind <= KW_NEXT_PROC_TOOL; }

// The variable an argument names: a variable reference, or the variable of a tool function.
int32_t variable_of(const expression_node* argument) {
  if (!argument) return -1;
  if (argument->kind == -3) return argument->variable;
  if (is_tool_function(argument->kind) && argument->first_child) return argument->first_child->variable;
  return -1;
}

const format_record* format_of_variable(post_context* context, int32_t variable) {
  int32_t type = get_format_type(variable);
  if (type < 0 || type >= format_type_count) return nullptr;
  return context ? &context->formats[type] : &default_formats[type];
}

// The element a variable reference points at: its index expression's value (an integer literal as
// it stands), 0 without an index. The index is evaluated already.
int32_t index_of(const expression_node* reference) {
  const expression_node* index = reference->first_child;
  if (!index) return 0;
  return index->kind == -2 ? index->integer_value : rounded(index->number);
}

int32_t read_variable(expression_node* node) {
  int32_t index = index_of(node);
  post_variable* record = variable_record(node->variable, index);
  if (!record) {
    node->number = 0;
    node->text[0] = '\0';
    return 1;
  }
  if (!record->has_value) {
    char element[32] = "";
    if (node->first_child) std::snprintf(element, sizeof element, "[%d]", index);
    std::string format = message_text(MSG_UNSET_VARIABLE);
    std::string text = format_message(format.c_str(), "ss", get_name(node->variable), element);
    warn_once(node->variable, text.c_str());
  }
  if (record->value_type == VALUE_TEXT)
    copy_text(node->text, record->text_value);
  else
    node->number = record->number_value;
  return 1;
}

int32_t concatenate(expression_node* node) {
  const expression_node* left = node->first_child;
  const expression_node* right = left ? left->next_sibling : nullptr;
  if (!right) return 0;
  size_t a = std::strlen(left->text);
  size_t b = std::strlen(right->text);
  if (a + b > static_cast<size_t>(max_text_length)) return report_error(MSG_TEXT_TOO_LONG);
  std::string joined = std::string(left->text) + right->text;
  copy_text(node->text, joined.c_str());
  return 1;
}

// One operand of a printed comparison: printed by a working format that takes the digit counts
// of the operand's format, with "-", "." and "0.0" (a text operand stands as it is), and the value
// that print reads back as.
struct printed_operand {
  format_record working = {4, 3, 0, 0, true, true, ' ', '-', '.', true, "0.0"};
  const char* text = nullptr;  // a text operand
  double number = 0;           // a numeric operand as it is
  printed_number printed;
  double value = 0;
  bool fits() const { return text || printed.state != printed_too_long; }
  std::string printed_text_of() const {
    if (text) return text;
    std::string out;
    printed_text(working, number, out);
    return out;
  }
};

printed_operand print_operand(const expression_node* node, const format_record* format, const char* name) {
  printed_operand out;
  if (node->value_type == 1) {
    out.text = node->text;
    out.value = parse_formatted(&out.working, node->text);
    return out;
  }
  if (format) {
    out.working.integer_digits = format->integer_digits;
    out.working.decimals = format->decimals;
    out.working.min_integer_digits = format->min_integer_digits;
    out.working.min_decimals = format->min_decimals;
  }
  out.number = number_of(node);
  out.printed = print_number(out.working, out.number);
  // The working format reads its own print back exactly as round_as_printed would.
  if (out.printed.state == printed_too_long) {
    report_too_many_digits(name);
    out.value = out.number;
  } else {
    out.value = printed_reading(out.working, out.printed, out.number);
  }
  return out;
}

bool same_digit_counts(const format_record& a, const format_record& b) {
  return a.integer_digits == b.integer_digits && a.decimals == b.decimals &&
         a.min_integer_digits == b.min_integer_digits && a.min_decimals == b.min_decimals;
}

// Both operands printed the same text. Two numbers of one working format compare by their digits
// where those tell the texts apart.
bool same_operand_text(const printed_operand& a, const printed_operand& b) {
  if (!a.fits() || !b.fits()) return false;
  if (!a.text && !b.text && same_digit_counts(a.working, b.working)) {
    int32_t same = same_printed(a.working, a.printed, b.printed, false);
    if (same >= 0) return same == 1;
  }
  return a.printed_text_of() == b.printed_text_of();
}

bool is_numeric_variable(const expression_node* node) {
  return node->kind == -3 && get_value_type(node->variable) == VALUE_NUMBER;
}

}  // namespace

void set_load_file_handler(load_file_handler handler) { handlers().load_file = handler; }
void set_tool_value_handler(tool_value_handler handler) { handlers().tool_value = handler; }

double arithmetic(double left, double right, int32_t op) {
  switch (op) {
    case KW_POWER: return std::pow(left, right);
    case KW_MULTIPLY: return left * right;
    case KW_PLUS: return left + right;
    case KW_MINUS: return left - right;
    case KW_DIVIDE:
      if (right == 0) return report_error(MSG_DIVISION_BY_ZERO), 0.0;
      return left / right;
    case KW_MOD:
      if (right == 0) return report_error(MSG_DIVISION_BY_ZERO), 0.0;
      return left - right * std::trunc(left / right);
    default: return 0;
  }
}

bool compare_printed(post_context* context, const expression_node* left, int32_t op, const expression_node* right) {
  static const char* const expression_name = "numeric expression";
  const format_record* real_format = context ? &context->formats[FMT_REAL] : &default_formats[FMT_REAL];
  const format_record* left_format = real_format;
  const format_record* right_format = real_format;
  const char* left_name = expression_name;
  const char* right_name = expression_name;
  // A text variable has no number format: only numeric variables lend theirs.
  bool left_variable = is_numeric_variable(left);
  bool right_variable = is_numeric_variable(right);
  if (left_variable) {
    left_format = format_of_variable(context, left->variable);
    left_name = get_name(left->variable);
    if (!right_variable) right_format = left_format, right_name = left_name;
  }
  if (right_variable) {
    right_format = format_of_variable(context, right->variable);
    right_name = get_name(right->variable);
    if (!left_variable) left_format = right_format, left_name = right_name;
  }
  printed_operand a = print_operand(left, left_format, left_name);
  printed_operand b = print_operand(right, right_format, right_name);

  bool equal = a.value == b.value || same_operand_text(a, b);
  switch (op) {
    case KW_EQ: return equal;
    case KW_NE: return !equal;
    case KW_LT: return !equal && a.value < b.value;
    case KW_LE: return equal || a.value < b.value;
    case KW_GT: return !equal && a.value > b.value;
    case KW_GE: return equal || a.value > b.value;
    default: return false;
  }
}

bool compare(const expression_node* left, int32_t op, const expression_node* right, post_context* context) {
  if (!left || !right) return false;
  if (op == KW_AND) return left->boolean_value && right->boolean_value;
  if (op == KW_OR) return left->boolean_value || right->boolean_value;
  if (left->value_type == 2 && right->value_type == 2) {
    if (op == KW_EQ) return left->boolean_value == right->boolean_value;
    if (op == KW_NE) return left->boolean_value != right->boolean_value;
    return false;
  }
  if (left->value_type == 1 && right->value_type == 1) {
    int order = std::strcmp(left->text, right->text);
    switch (op) {
      case KW_LT: return order < 0;
      case KW_LE: return order <= 0;
      case KW_GT: return order > 0;
      case KW_GE: return order >= 0;
      case KW_EQ: return order == 0;
      case KW_NE: return order != 0;
      default: return false;
    }
  }
  return compare_printed(context, left, op, right);
}

void substring(int32_t start, char* target, int32_t length, const char* text) {
  target[0] = '\0';
  if (!text) text = "";
  size_t size = std::strlen(text);
  if (start < 0 || static_cast<size_t>(start) > size) {
    report_error(MSG_STR_START);
    return;
  }
  if (length < 0) {
    report_error(MSG_STR_LENGTH);
    return;
  }
  size_t count = std::min({static_cast<size_t>(length), size - static_cast<size_t>(start),
                           static_cast<size_t>(max_text_length)});
  std::memcpy(target, text + start, count);
  target[count] = '\0';
}

void remove_blanks(char* target, const char* text) {
  size_t n = 0;
  for (const char* p = text ? text : ""; *p && n < static_cast<size_t>(max_text_length); ++p)
    if (*p != ' ') target[n++] = *p;
  target[n] = '\0';
}

int32_t apply_function(post_context* context, expression_node* node) {
  if (!node || node->kind < KW_SIN || node->kind > KW_NEXT_PROC_TOOL) return 0;
  expression_node* a = node->first_child;
  if (!a) return 0;
  expression_node* b = a->next_sibling;
  double x = number_of(a);
  constexpr double to_radians = pi / 180;
  constexpr double to_degrees = 180 / pi;

  switch (node->kind) {
    case KW_SIN: node->number = std::sin(x * to_radians); return 1;
    case KW_COS: node->number = std::cos(x * to_radians); return 1;
    case KW_TAN: node->number = std::tan(x * to_radians); return 1;
    case KW_ASIN: node->number = std::asin(x) * to_degrees; return 1;
    case KW_ACOS: node->number = std::acos(x) * to_degrees; return 1;
    case KW_ATAN: node->number = std::atan(x) * to_degrees; return 1;
    case KW_ATAN2:
      if (!b) return 0;
      node->number = std::atan2(x, number_of(b)) * to_degrees;
      return 1;
    case KW_SINH: node->number = std::sinh(x * to_radians); return 1;
    case KW_COSH: node->number = std::cosh(x * to_radians); return 1;
    case KW_TANH: node->number = std::tanh(x * to_radians); return 1;
    case KW_DEGREE: node->number = x * 180 / pi; return 1;
    case KW_RADIAN: node->number = x * pi / 180; return 1;
    case KW_SQRT:
      if (x < 0) {
        report_error(MSG_SQRT_NEGATIVE);
        node->number = 0;
        return 1;
      }
      node->number = std::sqrt(x);
      return 1;
    case KW_ABS: node->number = std::fabs(x); return 1;
    case KW_INT: node->number = std::trunc(x); return 1;
    case KW_FRAC: node->number = x - std::trunc(x); return 1;
    case KW_FORMATTED_NUM: {
      int32_t variable = variable_of(a);
      const format_record* format = format_of_variable(context, variable);
      // A value too long for the format is reported under the variable's name and kept.
      node->number = x;
      if (format) {
        printed_number printed = print_number(*format, x);
        if (printed.state == printed_too_long)
          report_too_many_digits(get_name(variable));
        else
          node->number = printed_reading(*format, printed, x);
      }
      return 1;
    }
    case KW_FRAC_DIGITS: {
      const format_record* format = format_of_variable(context, variable_of(a));
      node->number = format ? format->decimals : 0;
      return 1;
    }
    case KW_LOAD_FILE: node->number = handlers().load_file ? (handlers().load_file(a->text) ? 1 : 0) : 0; return 1;
    case KW_VAR_SET:
    case KW_VAR_NOTSET: {
      int32_t index = 0;
      if (a->kind == -3 && a->first_child) {
        if (a->first_child->kind != -2 && !evaluate(context, a->first_child)) return 0;
        index = index_of(a);
      }
      bool set = is_set(variable_of(a), index);
      node->boolean_value = node->kind == KW_VAR_SET ? set : !set;
      return 1;
    }
    case KW_STR_NUM: {
      char* end = nullptr;
      double value = std::strtod(a->text, &end);
      node->number = end == a->text ? 0 : value;
      return 1;
    }
    case KW_STR_LEN: node->number = static_cast<double>(std::strlen(a->text)); return 1;
    case KW_STR_SEARCH: {
      if (!b) return 0;
      const char* found = std::strstr(a->text, b->text);
      node->number = found ? static_cast<double>(found - a->text + 1) : 0;
      return 1;
    }
    case KW_STR_LEFT:
      if (!b) return 0;
      substring(0, node->text, rounded(number_of(b)), a->text);
      return 1;
    case KW_STR_RIGHT: {
      if (!b) return 0;
      int32_t count = rounded(number_of(b));
      int32_t size = static_cast<int32_t>(std::strlen(a->text));
      substring(size - count, node->text, count, a->text);
      return 1;
    }
    case KW_STR_UPPER:
    case KW_STR_LOWER: {
      size_t n = 0;
      for (const char* p = a->text; *p && n < static_cast<size_t>(max_text_length); ++p) {
        auto c = static_cast<unsigned char>(*p);
        node->text[n++] = static_cast<char>(node->kind == KW_STR_UPPER ? std::toupper(c) : std::tolower(c));
      }
      node->text[n] = '\0';
      return 1;
    }
    case KW_STR_CLEAN: remove_blanks(node->text, a->text); return 1;
    case KW_STR_FORMAT: {
      int32_t variable = variable_of(a);
      if (a->value_type == 1) {
        copy_text(node->text, a->text);
        return 1;
      }
      std::string printed;
      format_number(format_of_variable(context, variable), x, get_name(variable), printed);
      copy_text(node->text, printed.c_str());
      return 1;
    }
    case KW_FIRST_TOOL:
    case KW_NEXT_TOOL:
    case KW_LAST_TOOL:
    case KW_NEXT_PROC_TOOL: {
      node->number = 0;
      node->text[0] = '\0';
      double number = 0;
      char text[text_capacity] = "";
      if (!handlers().tool_value || !handlers().tool_value(node->kind, variable_of(a), &number, text)) {
        report_error(MSG_NO_REFERENCE);
        return 1;
      }
      text[max_text_length] = '\0';
      node->number = number;
      copy_text(node->text, text);
      return 1;
    }
    default: return 0;
  }
}

int32_t evaluate(post_context* context, expression_node* node) {
  if (!node) return 0;
  if (node->kind == -1 || node->kind == -2) return 1;

  // Children first; VAR_SET and VAR_NOTSET read their variable's flag, not its value.
  expression_node* child = node->first_child;
  if (child && (node->kind == KW_VAR_SET || node->kind == KW_VAR_NOTSET)) child = child->next_sibling;
  for (; child; child = child->next_sibling)
    if (!evaluate(context, child)) return 0;

  if (node->kind == -3) return read_variable(node);
  if (node->kind == -4) {
    node->number = -number_of(node->first_child);
    return 1;
  }
  if (node->kind >= KW_SIN && node->kind <= KW_NEXT_PROC_TOOL) return apply_function(context, node);
  if (node->kind < KW_POWER || node->kind > KW_OR) return 0;

  expression_node* left = node->first_child;
  expression_node* right = left ? left->next_sibling : nullptr;
  if (!right) return 0;
  switch (node->value_type) {
    case 2: node->boolean_value = compare(left, node->kind, right, context); return 1;
    case 0: node->number = arithmetic(number_of(left), number_of(right), node->kind); return 1;
    case 1: return node->kind == KW_PLUS ? concatenate(node) : 0;
    default: return 0;
  }
}
