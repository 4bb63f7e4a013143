#include "post/engine/language/formatting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"

namespace {

constexpr format_record number_format(int32_t digits, int32_t decimals, int32_t min_digits, bool always_point,
                                      const char* zero) {
  format_record f{digits, decimals, min_digits, 0, true, false, ' ', '-', '.', always_point, {}};
  for (int i = 0; i < 10 && zero[i]; ++i) f.zero_text[i] = zero[i];
  return f;
}

constexpr format_record user_format = number_format(9, 4, 1, false, "0");

// Reads numbers back when no format is given.
constexpr format_record reading_format = {9, 6, 1, 6, true, true, ' ', '-', '.', true, "0.0"};

int32_t digit_at(const char* text, size_t length, size_t position) {
  if (position >= length) return 0;
  char c = text[position];
  if (c <= '0') return 0;
  if (c > '9') return 9;
  return c - '0';
}

char char_at(const char* text, size_t length, size_t position) {
  if (position >= length) return ' ';
  return text[position] == '~' ? ' ' : text[position];
}

bool flag_at(const char* text, size_t length, size_t position) { return position < length && text[position] == '1'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const format_record* variable_format(post_context* context, int32_t variable) {
  if (!context) return nullptr;
  int32_t type = get_format_type(variable);
  if (type < 0 || type >= format_type_count) return nullptr;
  return &context->formats[type];
}

}  // namespace

const format_record default_formats[19] = {
    {0, 0, 0, 0, false, false, ' ', '-', '.', false, ""},  // CHARACTER
    number_format(5, 3, 1, true, "0."),     // COORDINATES
    number_format(3, 3, 1, true, "0."),     // ANGLES
    number_format(5, 1, 1, false, "0"),   // FEED
    number_format(5, 0, 1, false, "0"),   // SPINDLE_SPEED
    number_format(3, 2, 1, false, "0"),   // DWELL
    number_format(5, 0, 1, false, "0"),   // SEQUENCING
    number_format(2, 0, 2, false, "00"),    // TOOLS
    user_format, user_format, user_format, user_format, user_format,  // USER_1 to USER_5
    user_format, user_format, user_format, user_format, user_format,  // USER_6 to USER_10
    number_format(9, 6, 1, false, "0"),   // REAL
};

void build_format_record(format_record& format, const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  format.integer_digits = digit_at(text, length, 0);
  format.decimals = digit_at(text, length, 1);
  format.min_integer_digits = std::min(digit_at(text, length, 2), format.integer_digits);
  format.min_decimals = std::min(digit_at(text, length, 3), format.decimals);
  format.leading_zero = flag_at(text, length, 4);
  format.trailing_zero = flag_at(text, length, 5);
  format.plus_char = char_at(text, length, 6);
  format.minus_char = char_at(text, length, 7);
  format.point_char = char_at(text, length, 8);
  format.always_point = flag_at(text, length, 9);
  // The zero text: positions 11 to 20, without the blanks that fill the column.
  size_t n = 0;
  for (size_t i = 11; i < 21 && i < length; ++i) format.zero_text[n++] = text[i];
  while (n > 0 && format.zero_text[n - 1] == ' ') --n;
  format.zero_text[n] = '\0';
}

void build_format(post_context* context, int32_t type, const char* text) {
  if (!context || type < 1 || type >= format_type_count) return;
  build_format_record(context->formats[type], text);
}

int32_t format_number(const format_record* format, double value, const char* name, std::string& out) {
  out.clear();
  if (!format) return 0;
  if (value == 0) {
    out = format->zero_text;
    return 1;
  }
  auto too_long = [&] {
    out.clear();
    std::string text = format_message(message_text(MSG_TOO_MANY_DIGITS), "s", name ? name : "");
    runtime_error(text.c_str());
    return 0;
  };
  if (!std::isfinite(value)) return too_long();

  char sign = value < 0 ? format->minus_char : format->plus_char;
  double magnitude = std::fabs(value);
  // At most 309 integer digits, the point and 9 decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(format->decimals, 0, 9), magnitude);
  std::string printed = buffer;
  if (printed.size() > 2 && printed[0] == '0' && printed[1] == '.') printed.erase(0, 1);

  std::string whole = printed;
  std::string fraction;
  size_t point = printed.find_first_of(".,");
  if (point != std::string::npos) {
    whole = printed.substr(0, point);
    fraction = printed.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (whole.empty() && fraction.empty()) {  // a non-zero value that rounds to zero
      out = format->zero_text;
      return 1;
    }
  }
  if (whole.size() > static_cast<size_t>(format->integer_digits)) return too_long();

  if (sign != ' ') out += sign;
  if (whole.size() < static_cast<size_t>(format->min_integer_digits))
    out.append(static_cast<size_t>(format->min_integer_digits) - whole.size(), format->leading_zero ? '0' : ' ');
  out += whole;
  bool with_point =
      !fraction.empty() || (format->min_decimals > 0 && format->trailing_zero) || format->always_point;
  if (with_point && format->point_char != ' ') out += format->point_char;
  out += fraction;
  if (fraction.size() < static_cast<size_t>(format->min_decimals))
    out.append(static_cast<size_t>(format->min_decimals) - fraction.size(), format->trailing_zero ? '0' : ' ');
  return 1;
}

double parse_formatted(const format_record* format, const char* text) {
  const format_record& f = format ? *format : reading_format;
  if (!text) return 0;
  if (std::strcmp(text, f.zero_text) == 0) return 0;
  bool negative = false;
  bool in_fraction = false;
  std::string whole = "0";
  std::string fraction;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (f.point_char != ' ' && c == f.point_char)
      in_fraction = true;
    else if (f.minus_char != ' ' && c == f.minus_char)
      negative = true;
    else if (f.plus_char != ' ' && c == f.plus_char)
      continue;
    else if (c >= '0' && c <= '9')
      (in_fraction ? fraction : whole) += c;
    else if (is_space(c))
      continue;
    else
      return 0;
  }
  std::string number = whole + "." + fraction + "0";
  double value = std::strtod(number.c_str(), nullptr);
  return negative ? -value : value;
}

double round_as_printed(const format_record* format, double value) {
  if (!format) return value;
  format_record printing = {format->integer_digits, format->decimals, format->min_integer_digits,
                            format->min_decimals,   true,              true,
                            ' ',                    '-',               '.',
                            true,                   "0.0"};
  std::string text;
  if (!format_number(&printing, value, "?", text)) return value;
  return parse_formatted(&printing, text.c_str());
}

double round_to_variable_format(post_context* context, double value, int32_t variable) {
  const format_record* format = variable_format(context, variable);
  return format ? round_as_printed(format, value) : value;
}

void rounded_difference(post_context* context, double out[3], const double a[3], const double b[3]) {
  const format_record* format = context ? &context->formats[FMT_COORDINATES] : nullptr;
  for (int32_t i = 0; i < 3; ++i) out[i] = round_as_printed(format, a[i]) - round_as_printed(format, b[i]);
}

double format_max_value(post_context* context, int32_t variable) {
  const format_record* format = variable_format(context, variable);
  if (!format) return 0;
  return std::pow(10.0, format->integer_digits) - 1;
}

double coordinate_eights(post_context* context) {
  if (!context) return 0;
  double value = 0;
  for (int32_t i = 0; i < context->formats[FMT_COORDINATES].integer_digits; ++i) value = value * 10 + 8;
  return value;
}
