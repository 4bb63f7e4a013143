#include "post/engine/language/formatting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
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

__extension__ typedef unsigned __int128 uint128;

constexpr uint64_t powers_of_ten[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
// Integers up to 2^53 are exact doubles.
constexpr uint64_t exact_integer_limit = uint64_t{1} << 53;

int32_t clamped_decimals(const format_record& format) { return std::clamp(format.decimals, 0, 9); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 10^0 to 10^19: the smallest whole part of each count of digits that 64 bits hold.
constexpr std::array<uint64_t, 20> whole_limits = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& p : powers) {
    p = power;
    power *= 10;  // wraps after the last one, which is not used
  }
  return powers;
}();

// Whether a whole part (written with at least one digit) has more digits than a format allows; a
// negative count allows any.
bool too_many_digits(uint64_t whole, int32_t allowed) {
  if (allowed < 0 || allowed >= 20) return false;  // 64 bits hold at most 20 digits
  return allowed == 0 || whole >= whole_limits[allowed];
}

// The magnitude times 10^decimals rounded to the nearest integer, ties to even, on the exact
// binary value: the digits "%.*f" prints. False when they do not fit in 64 bits (or the value is
// not finite).
bool scaled_magnitude(double magnitude, int32_t decimals, uint64_t& scaled) {
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7ff);
  if (biased == 0x7ff) return false;
  if (biased == 0) {
    if (mantissa == 0) {
      scaled = 0;
      return true;
    }
    biased = 1;  // subnormal
  } else {
    mantissa |= uint64_t{1} << 52;
  }
  int32_t exponent = biased - 1075;  // magnitude = mantissa * 2^exponent
  uint128 product = static_cast<uint128>(mantissa) * powers_of_ten[decimals];  // below 2^83
  if (exponent >= 0) {
    if (exponent >= 64 || product > (static_cast<uint128>(UINT64_MAX) >> exponent)) return false;
    scaled = static_cast<uint64_t>(product << exponent);
    return true;
  }
  int32_t shift = -exponent;
  if (shift >= 128) {  // below 2^-45 after scaling: rounds to 0
    scaled = 0;
    return true;
  }
  uint128 whole = product >> shift;
  uint128 rest = product - (whole << shift);
  uint128 half = static_cast<uint128>(1) << (shift - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  if (whole > UINT64_MAX) return false;
  scaled = static_cast<uint64_t>(whole);
  return true;
}

// The digits of a scaled magnitude with the point before the last `decimals` of them.
char* write_scaled(char* p, uint64_t scaled, int32_t decimals) {
  p = std::to_chars(p, p + 20, scaled / powers_of_ten[decimals]).ptr;
  if (decimals == 0) return p;
  *p++ = '.';
  uint64_t fraction = scaled % powers_of_ten[decimals];
  for (int32_t i = decimals - 1; i >= 0; --i, fraction /= 10) p[i] = static_cast<char>('0' + fraction % 10);
  return p + decimals;
}

// Whether the digits and the sign character alone tell a format's texts apart: the point is
// printed and is no digit, and neither sign character is a digit or the point.
bool digits_tell_text(const format_record& format) {
  char point = lower(format.point_char);
  return point != ' ' && !is_digit(point) && !is_digit(format.plus_char) && !is_digit(format.minus_char) &&
         lower(format.plus_char) != point && lower(format.minus_char) != point;
}

// The text of a number print_number did not find too long.
void assemble_text(const format_record& format, const printed_number& printed, double value, std::string& out) {
  out.clear();
  if (printed.state == printed_zero_text) {
    out = format.zero_text;
    return;
  }
  int32_t decimals = clamped_decimals(format);
  char buffer[fixed_text_size];
  const char* whole = buffer;
  size_t whole_size = 0;
  const char* fraction = buffer;
  size_t fraction_size = 0;
  if (printed.state == printed_digits) {
    uint64_t integer_part = printed.digits / powers_of_ten[decimals];
    char* p = buffer;
    if (decimals == 0 || integer_part != 0) p = std::to_chars(p, p + 20, integer_part).ptr;
    whole_size = static_cast<size_t>(p - buffer);
    fraction = p;
    uint64_t fraction_part = printed.digits % powers_of_ten[decimals];
    for (int32_t i = decimals - 1; i >= 0; --i, fraction_part /= 10) p[i] = static_cast<char>('0' + fraction_part % 10);
    fraction_size = static_cast<size_t>(decimals);
  } else {
    size_t length = print_fixed(std::fabs(value), decimals, buffer);
    const char* point = static_cast<const char*>(std::memchr(buffer, '.', length));
    whole_size = point ? static_cast<size_t>(point - buffer) : length;
    if (point) {
      fraction = point + 1;
      fraction_size = length - whole_size - 1;
    }
  }
  while (fraction_size > 0 && fraction[fraction_size - 1] == '0') --fraction_size;

  if (printed.sign != ' ') out += printed.sign;
  if (format.min_integer_digits > 0 && whole_size < static_cast<size_t>(format.min_integer_digits))
    out.append(static_cast<size_t>(format.min_integer_digits) - whole_size, format.leading_zero ? '0' : ' ');
  out.append(whole, whole_size);
  bool with_point = fraction_size > 0 || (format.min_decimals > 0 && format.trailing_zero) || format.always_point;
  if (with_point && format.point_char != ' ') out += format.point_char;
  out.append(fraction, fraction_size);
  if (format.min_decimals > 0 && fraction_size < static_cast<size_t>(format.min_decimals))
    out.append(static_cast<size_t>(format.min_decimals) - fraction_size, format.trailing_zero ? '0' : ' ');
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
  printed_number printed = print_number(*format, value);
  if (printed.state == printed_too_long) {
    report_too_many_digits(name);
    return 0;
  }
  assemble_text(*format, printed, value, out);
  return 1;
}

printed_number print_number(const format_record& format, double value) {
  printed_number printed;
  if (value == 0) {
    printed.state = printed_zero_text;
    return printed;
  }
  if (!std::isfinite(value)) return printed;
  int32_t decimals = clamped_decimals(format);
  printed.sign = value < 0 ? format.minus_char : format.plus_char;
  double magnitude = std::fabs(value);
  uint64_t scaled = 0;
  if (!scaled_magnitude(magnitude, decimals, scaled)) {
    // At least 2^64 / 10^9: eleven integer digits or more.
    if (format.integer_digits >= 0 && format.integer_digits <= 10) return printed;
    char text[fixed_text_size];
    size_t length = print_fixed(magnitude, decimals, text);
    const void* point = std::memchr(text, '.', length);
    size_t whole_digits = point ? static_cast<size_t>(static_cast<const char*>(point) - text) : length;
    if (whole_digits > static_cast<size_t>(format.integer_digits)) return printed;
    printed.state = printed_wide;
    return printed;
  }
  uint64_t whole = scaled / powers_of_ten[decimals];
  // Below 1 the integer part is left out when there are decimals ("0.5" prints as ".5").
  if (decimals > 0 && whole == 0) {
    printed.state = scaled == 0 ? printed_zero_text : printed_digits;
    printed.digits = scaled;
    return printed;
  }
  if (too_many_digits(whole, format.integer_digits)) return printed;
  printed.state = printed_digits;
  printed.digits = scaled;
  return printed;
}

void printed_text(const format_record& format, double value, std::string& out) {
  printed_number printed = print_number(format, value);
  if (printed.state == printed_too_long)
    out.clear();
  else
    assemble_text(format, printed, value, out);
}

int32_t same_printed(const format_record& format, const printed_number& a, const printed_number& b, bool ignore_case) {
  if (a.state == printed_too_long || b.state == printed_too_long) return 0;
  if (a.state == printed_zero_text && b.state == printed_zero_text) return 1;
  if (a.state != printed_digits || b.state != printed_digits || !digits_tell_text(format)) return -1;
  if (a.digits != b.digits) return 0;
  return ignore_case ? lower(a.sign) == lower(b.sign) : a.sign == b.sign;
}

double printed_reading(const format_record& format, const printed_number& printed, double value) {
  if (printed.state == printed_too_long) return value;
  if (printed.state == printed_zero_text) return 0;
  int32_t decimals = clamped_decimals(format);
  double magnitude;
  if (printed.state == printed_digits && printed.digits <= exact_integer_limit) {
    // Both exact, so the division rounds the decimal number once, as reading its text does.
    magnitude = static_cast<double>(printed.digits) / static_cast<double>(powers_of_ten[decimals]);
  } else {
    char text[fixed_text_size];
    size_t length = print_fixed(std::fabs(value), decimals, text);
    magnitude = 0;
    std::from_chars(text, text + length, magnitude);
  }
  return value < 0 ? -magnitude : magnitude;
}

bool same_printed_text(const format_record& format, double a, double b, const char* name) {
  // A number below 10^digits - 1 cannot round up to more digits than the format has, and prints
  // as itself does.
  if (a == b && std::isfinite(a) && format.integer_digits <= 15 &&
      (format.integer_digits < 0 || std::fabs(a) < static_cast<double>(whole_limits[format.integer_digits]) - 1))
    return true;
  printed_number first = print_number(format, a);
  if (first.state == printed_too_long) {
    report_too_many_digits(name);
    return false;
  }
  if (a == b) return true;
  printed_number second = print_number(format, b);
  if (second.state == printed_too_long) {
    report_too_many_digits(name);
    return false;
  }
  int32_t same = same_printed(format, first, second, true);
  if (same >= 0) return same == 1;
  std::string first_text, second_text;
  assemble_text(format, first, a, first_text);
  assemble_text(format, second, b, second_text);
  return equal_nocase(first_text.c_str(), second_text.c_str());
}

void report_too_many_digits(const char* name) {
  std::string text = format_message(message_text(MSG_TOO_MANY_DIGITS), "s", name ? name : "");
  runtime_error(text.c_str());
}

size_t print_fixed(double value, int32_t decimals, char* out) {
  decimals = std::clamp(decimals, 0, 9);
  char* p = out;
  // "%f" writes the sign of negative zero and of a negative NaN too.
  if (std::signbit(value)) *p++ = '-';
  double magnitude = std::fabs(value);
  uint64_t scaled = 0;
  if (scaled_magnitude(magnitude, decimals, scaled))
    p = write_scaled(p, scaled, decimals);
  else
    p = std::to_chars(p, out + fixed_text_size - 1, magnitude, std::chars_format::fixed, decimals).ptr;
  *p = '\0';
  return static_cast<size_t>(p - out);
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
  printed_number printed = print_number(*format, value);
  if (printed.state == printed_too_long) {
    report_too_many_digits("?");
    return value;
  }
  return printed_reading(*format, printed, value);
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
  // The powers a format has are exact doubles, as pow gives them.
  int32_t digits = format->integer_digits;
  double power = digits >= 0 && digits < 10 ? static_cast<double>(powers_of_ten[digits]) : std::pow(10.0, digits);
  return power - 1;
}

double coordinate_eights(post_context* context) {
  if (!context) return 0;
  double value = 0;
  for (int32_t i = 0; i < context->formats[FMT_COORDINATES].integer_digits; ++i) value = value * 10 + 8;
  return value;
}
