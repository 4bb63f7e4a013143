#pragma once
// Number formatting: every numeric variable prints through the format record of its format type,
// held by the post. A format is built from a definition text of the post's definition file.

#include <cstddef>
#include <cstdint>
#include <string>

struct post_context;

struct format_record {
  int32_t integer_digits;      // 0 to 9
  int32_t decimals;            // 0 to 9
  int32_t min_integer_digits;  // the integer part is padded to this many digits
  int32_t min_decimals;        // the fraction is padded to this many digits
  bool leading_zero;           // pad the integer part with "0", else with blanks
  bool trailing_zero;          // pad the fraction with "0", else with blanks
  char plus_char;              // a blank means none
  char minus_char;             // a blank means none
  char point_char;             // a blank means none
  bool always_point;           // write the point even without decimals
  char zero_text[11];          // printed for the value 0
};

// The formats a new post starts with, by format type (CHARACTER has no number format).
extern const format_record default_formats[19];

// Fills a record from a definition text: positions 0 to 3 the digit counts, 4 and 5 the zero
// flags ("1" sets), 6 to 8 the plus, minus and point characters ("~" is a blank), 9 the
// always-point flag, 11 to 20 the zero text.
void build_format_record(format_record& format, const char* text);
// build_format_record into the post's format of the type (1 to 18).
void build_format(post_context* context, int32_t type, const char* text);

// Prints a number: 1, or 0 with message 1182 (the name quoted) when the integer part has more
// digits than the format allows.
int32_t format_number(const format_record* format, double value, const char* name, std::string& out);

// What a format prints for a number, short of the text: the text follows from this and the format
// alone. Printing goes without the C library's printf: the digits are the correctly rounded ones
// of "%.*f" (to nearest, ties to even, on the exact binary value).
enum printed_state : int32_t {
  printed_too_long,   // more integer digits than the format allows
  printed_zero_text,  // the format's zero text
  printed_digits,     // the digits, all of them in `digits`
  printed_wide,       // more digits than 64 bits hold: only the text tells them
};
struct printed_number {
  int32_t state = printed_too_long;
  char sign = ' ';        // the sign character printed before the digits, ' ' for none
  uint64_t digits = 0;    // the magnitude times 10 to the format's decimals, rounded
};
printed_number print_number(const format_record& format, double value);
// The text of a number that print_number did not find too long.
void printed_text(const format_record& format, double value, std::string& out);
// Whether two numbers printed by one format read alike: 1 when their texts are equal (without case
// when ignore_case), 0 when not, -1 when only the texts can tell.
int32_t same_printed(const format_record& format, const printed_number& a, const printed_number& b, bool ignore_case);
// The value a printed number reads back as with "-" for minus and "." for the point, as
// round_as_printed reads it (value is the number printed).
double printed_reading(const format_record& format, const printed_number& printed, double value);
// The texts of two numbers printed by one format compared without case, as a variable compares
// its old and new value: a number too long is reported as format_number reports it (the second
// one only when the first fits) and reads unlike any other.
bool same_printed_text(const format_record& format, double a, double b, const char* name);
// Message 1182 for a number too long for its format, the name quoted.
void report_too_many_digits(const char* name);

// Writes value with 0 to 9 decimals as "%.*f" writes it in the C locale, without the C library's
// printf; returns the length. out holds fixed_text_size characters.
constexpr size_t fixed_text_size = 330;
size_t print_fixed(double value, int32_t decimals, char* out);
// Reads a printed number back; without a format the default reading format is used.
double parse_formatted(const format_record* format, const char* text);
// The value as the format's digits print it (the value itself when it does not fit).
double round_as_printed(const format_record* format, double value);
double round_to_variable_format(post_context* context, double value, int32_t variable);
// out = a - b, every coordinate first rounded as the post's COORDINATES format prints it.
void rounded_difference(post_context* context, double out[3], const double a[3], const double b[3]);
// The largest number the variable's format prints: 10 to the power of its integer digits, - 1.
double format_max_value(post_context* context, int32_t variable);
// As many 8s as the COORDINATES format has integer digits (8888 for four).
double coordinate_eights(post_context* context);
