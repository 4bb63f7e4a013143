#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::runtime_errors;

// A definition text: digit counts, zero flags, plus/minus/point ("~" a blank), always point, zero text.
std::string definition(int digits, int decimals, int min_digits, int min_decimals, bool lz, bool tz, char plus,
                       char minus, char point, bool always, const std::string& zero) {
  std::string text;
  for (int n : {digits, decimals, min_digits, min_decimals}) text += static_cast<char>('0' + n);
  text += lz ? '1' : '0';
  text += tz ? '1' : '0';
  text += plus;
  text += minus;
  text += point;
  text += always ? '1' : '0';
  text += ' ';
  text += (zero + std::string(10, ' ')).substr(0, 10);
  return text;
}

format_record build(const std::string& text) {
  format_record f{};
  build_format_record(f, text.c_str());
  return f;
}

class Formatting : public kvotest::EngineTest {};

TEST_F(Formatting, PrintsByTheFormat) {
  const std::string base = definition(4, 3, 0, 0, false, false, '~', '-', '.', false, "0");
  struct Case {
    std::string text;
    double value;
    const char* out;  // null: too many integer digits
  } cases[] = {
      {base, 12.5, "12.5"},
      {base, -0.25, "-.25"},
      {base, 3.0, "3"},
      {base, 9999.0, "9999"},
      {base, 12345, nullptr},
      {base, -12345, nullptr},
      {base, 9999.9996, nullptr},  // rounds up to five digits
      {base, 0, "0"},
      {base, 0.0004, "0"},
      {base, -0.0004, "0"},  // the sign goes with the rest
      {definition(4, 3, 1, 0, false, false, '~', '-', '.', false, "0"), -0.25, "- .25"},
      {definition(4, 3, 1, 0, true, false, '~', '-', '.', false, "0"), -0.25, "-0.25"},
      {definition(4, 3, 0, 0, false, false, '~', '-', '.', true, "0"), 3.0, "3."},
      {definition(4, 3, 0, 3, false, true, '~', '-', '.', false, "0"), 12.5, "12.500"},
      {definition(4, 3, 0, 3, false, false, '~', '-', '.', false, "0"), 12.5, "12.5  "},
      {definition(4, 3, 0, 3, false, true, '~', '-', '.', false, "0"), 3.0, "3.000"},
      {definition(4, 3, 3, 0, true, false, '+', '-', ',', false, "0"), 12.5, "+012,5"},
      {definition(4, 3, 0, 0, false, false, '~', '~', '~', false, "0"), -12.5, "125"},
      {definition(5, 0, 0, 0, false, false, '~', '-', '.', false, "ZERO"), 0, "ZERO"},
      {definition(5, 0, 0, 0, false, false, '~', '-', '.', false, "0"), 2.5, "2"},  // the C conversion: half to even
      {definition(0, 2, 0, 0, false, false, '~', '-', '.', false, "0"), 0.5, ".5"},
      {definition(0, 2, 0, 0, false, false, '~', '-', '.', false, "0"), 1.5, nullptr},
  };
  for (const Case& c : cases) {
    format_record f = build(c.text);
    std::string out = "junk";
    runtime_errors().clear();
    int32_t ok = format_number(&f, c.value, "XA", out);
    if (c.out) {
      EXPECT_EQ(ok, 1) << c.text << " " << c.value;
      EXPECT_EQ(out, c.out) << c.text << " " << c.value;
      EXPECT_TRUE(runtime_errors().empty());
    } else {
      EXPECT_EQ(ok, 0) << c.text << " " << c.value;
      EXPECT_EQ(out, "");
      ASSERT_EQ(runtime_errors().size(), 1u) << c.text << " " << c.value;
      EXPECT_NE(runtime_errors()[0].find("digits of XA"), std::string::npos);
    }
  }
}

TEST_F(Formatting, EveryDefaultFormatTypeHoldsItsDigitsAndNoMore) {
  for (int32_t type = 1; type < 19; ++type) {
    const format_record& f = default_formats[type];
    double largest = std::pow(10.0, f.integer_digits) - 1;
    std::string out;
    runtime_errors().clear();
    EXPECT_EQ(format_number(&f, largest, "V", out), 1) << type;
    EXPECT_EQ(out.substr(0, static_cast<size_t>(f.integer_digits)), std::string(static_cast<size_t>(f.integer_digits), '9'))
        << type;
    EXPECT_EQ(format_number(&f, -(largest + 1), "V", out), 0) << type;
    EXPECT_EQ(runtime_errors().size(), 1u) << type;
  }
  std::string out;
  format_number(&default_formats[FMT_COORDINATES], 12.5, "X", out);
  EXPECT_EQ(out, "12.5");
  format_number(&default_formats[FMT_COORDINATES], -3, "X", out);
  EXPECT_EQ(out, "-3.");
  format_number(&default_formats[FMT_TOOLS], 7, "T", out);
  EXPECT_EQ(out, "07");
  format_number(&default_formats[FMT_SPINDLE_SPEED], 1200.4, "S", out);
  EXPECT_EQ(out, "1200");
}

TEST_F(Formatting, DefinitionTextDigitsAndClamps) {
  format_record f = build("A9 5 1~-.0 0.0");
  EXPECT_EQ(f.integer_digits, 9);  // above '9' reads as 9
  EXPECT_EQ(f.decimals, 9);
  EXPECT_EQ(f.min_integer_digits, 0);  // a blank reads as 0
  EXPECT_EQ(f.min_decimals, 5);
  EXPECT_FALSE(f.leading_zero);
  EXPECT_TRUE(f.trailing_zero);
  EXPECT_EQ(f.plus_char, ' ');
  EXPECT_STREQ(f.zero_text, "0.0");
  format_record clamped = build("2195001-.0");  // minimum digits above the maxima
  EXPECT_EQ(clamped.min_integer_digits, 2);
  EXPECT_EQ(clamped.min_decimals, 1);
}

TEST_F(Formatting, ReadsPrintedNumbersBack) {
  EXPECT_EQ(parse_formatted(nullptr, "-1.25"), -1.25);
  EXPECT_EQ(parse_formatted(nullptr, "1,25"), 0);
  EXPECT_EQ(parse_formatted(nullptr, "0.0"), 0);
  EXPECT_EQ(parse_formatted(nullptr, " 12 .5"), 12.5);
  format_record comma = build(definition(4, 3, 0, 0, false, false, '+', '-', ',', false, "ZERO"));
  EXPECT_EQ(parse_formatted(&comma, "+1,25"), 1.25);
  EXPECT_EQ(parse_formatted(&comma, "ZERO"), 0);
  EXPECT_EQ(parse_formatted(&comma, "1.25"), 0);
}

TEST_F(Formatting, RoundsAsPrinted) {
  format_record f = build(definition(4, 3, 0, 0, false, false, '~', '-', '.', false, "0"));
  EXPECT_EQ(round_as_printed(&f, 1.23456), 1.235);
  EXPECT_EQ(round_as_printed(&f, -0.0004), 0);
  EXPECT_EQ(round_as_printed(&f, 12345.6), 12345.6);  // too long: reported, value kept
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("digits of ?"), std::string::npos);
}

TEST_F(Formatting, PostFormatsOfVariables) {
  post_context* context = create_post_context("p");
  ASSERT_NE(context, nullptr);
  engine().current_post = context;
  build_format(context, FMT_COORDINATES, definition(4, 2, 0, 0, false, false, '~', '-', '.', false, "0").c_str());
  EXPECT_EQ(coordinate_eights(context), 8888);
  EXPECT_EQ(format_max_value(context, SV_X_CURPOS), 9999);
  EXPECT_EQ(round_to_variable_format(context, 1.006, SV_X_CURPOS), 1.01);
  EXPECT_EQ(format_max_value(context, SV_TOOL_NUM), 99);
  free_post();
}


// ---------------------------------------------------------------- the formatter against printf

// Doubles of every magnitude a format prints and beyond: uniform mantissas over binary exponents
// from the smallest subnormal to the largest finite, most of them where formats have digits;
// values that lie exactly half way between two printed ones at some count of decimals, and their
// neighbours; whole numbers; zeros of both signs.
class PrintedValues {
 public:
  explicit PrintedValues(uint32_t seed) : random_(seed) {}
  double next() {
    double value = 0;
    switch (pick(10)) {
      case 0: {  // any finite double
        uint64_t bits = random_() & ~(uint64_t{1} << 63);
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) value = 0;
        break;
      }
      case 1:
      case 2:
      case 3:
      case 4: value = std::ldexp(1 + unit(), static_cast<int>(pick(75)) - 40); break;  // 1e-12 to 1e10
      case 5:
      case 6: {  // half way at d decimals: an odd number over 2^(d+1) is (2k+1) / (2 * 10^d) * 5^d
        int d = static_cast<int>(pick(10));
        value = std::ldexp(static_cast<double>((random_() >> 20) | 1), -(d + 1) - static_cast<int>(pick(20)));
        if (pick(2)) value = std::nextafter(value, pick(2) ? 0.0 : 1e300);
        break;
      }
      case 7: value = static_cast<double>(random_() >> pick(64)); break;
      case 8: value = std::round(std::ldexp(1 + unit(), static_cast<int>(pick(34))) * 1000) / 1000; break;
      default: value = pick(4) == 0 ? 0.0 : std::ldexp(1 + unit(), static_cast<int>(pick(2098)) - 1074); break;
    }
    return pick(2) ? -value : value;
  }
  uint64_t pick(uint64_t n) { return random_() % n; }
  double unit() { return static_cast<double>(random_() >> 11) * 0x1p-53; }

 private:
  std::mt19937_64 random_;
};

TEST(PrintFixed, AgreesWithPrintfOnAMillionValues) {
  PrintedValues values(20240611);
  char ours[fixed_text_size];
  char theirs[400];
  int32_t failures = 0;
  for (int32_t i = 0; i < 1000000 && failures < 10; ++i) {
    double value = values.next();
    int32_t decimals = static_cast<int32_t>(values.pick(10));
    size_t length = print_fixed(value, decimals, ours);
    std::snprintf(theirs, sizeof theirs, "%.*f", decimals, value);
    if (std::strcmp(ours, theirs) != 0 || length != std::strlen(theirs)) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: " << ours << " against " << theirs;
    }
  }
  for (int32_t decimals = 0; decimals < 10; ++decimals) {
    for (double value : {0.0, -0.0, 0.5, -0.5, 2.5, 0.125, 1e-300, std::numeric_limits<double>::denorm_min(),
                         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
      print_fixed(value, decimals, ours);
      std::snprintf(theirs, sizeof theirs, "%.*f", decimals, value);
      EXPECT_STREQ(ours, theirs) << value << " " << decimals;
    }
  }
}

// How numbers were printed through "%.*f": the formatter's reference.
int32_t printf_format(const format_record& f, double value, std::string& out) {
  out.clear();
  if (value == 0) {
    out = f.zero_text;
    return 1;
  }
  if (!std::isfinite(value)) return 0;
  char sign = value < 0 ? f.minus_char : f.plus_char;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(f.decimals, 0, 9), std::fabs(value));
  std::string printed = buffer;
  if (printed.size() > 2 && printed[0] == '0' && printed[1] == '.') printed.erase(0, 1);
  std::string whole = printed, fraction;
  size_t point = printed.find('.');
  if (point != std::string::npos) {
    whole = printed.substr(0, point);
    fraction = printed.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (whole.empty() && fraction.empty()) {
      out = f.zero_text;
      return 1;
    }
  }
  if (whole.size() > static_cast<size_t>(f.integer_digits)) return 0;
  if (sign != ' ') out += sign;
  if (whole.size() < static_cast<size_t>(f.min_integer_digits))
    out.append(static_cast<size_t>(f.min_integer_digits) - whole.size(), f.leading_zero ? '0' : ' ');
  out += whole;
  if ((!fraction.empty() || (f.min_decimals > 0 && f.trailing_zero) || f.always_point) && f.point_char != ' ')
    out += f.point_char;
  out += fraction;
  if (fraction.size() < static_cast<size_t>(f.min_decimals))
    out.append(static_cast<size_t>(f.min_decimals) - fraction.size(), f.trailing_zero ? '0' : ' ');
  return 1;
}

// Formats of every digit count with flags and characters drawn at random, odd ones included
// (a point or sign that is a digit, a letter, or none).
format_record random_format(PrintedValues& values) {
  static const char characters[] = {' ', '+', '-', '.', ',', 'p', 'P', '0', '5', 'x'};
  format_record f{};
  f.integer_digits = static_cast<int32_t>(values.pick(10));
  f.decimals = static_cast<int32_t>(values.pick(10));
  f.min_integer_digits = static_cast<int32_t>(values.pick(static_cast<uint64_t>(f.integer_digits) + 1));
  f.min_decimals = static_cast<int32_t>(values.pick(static_cast<uint64_t>(f.decimals) + 1));
  f.leading_zero = values.pick(2) != 0;
  f.trailing_zero = values.pick(2) != 0;
  f.plus_char = characters[values.pick(sizeof characters)];
  f.minus_char = characters[values.pick(sizeof characters)];
  f.point_char = values.pick(3) ? '.' : characters[values.pick(sizeof characters)];
  f.always_point = values.pick(2) != 0;
  static const char* const zeros[] = {"0", "0.", "ZERO", "5", ""};
  std::strcpy(f.zero_text, zeros[values.pick(5)]);
  return f;
}

TEST_F(Formatting, PrintsComparesAndRoundsAsThePrintfFormatterDid) {
  PrintedValues values(7);
  std::string ours, theirs, second;
  for (int32_t i = 0; i < 100000; ++i) {
    format_record f = random_format(values);
    double value = values.next();
    // Nearby values print alike now and then.
    double other = values.pick(2) ? value : value + (values.pick(2) ? 1 : -1) * std::ldexp(1.0, -static_cast<int>(values.pick(40)));
    if (values.pick(4) == 0) other = -value;
    int32_t expected = printf_format(f, value, theirs);
    runtime_errors().clear();
    ASSERT_EQ(format_number(&f, value, "V", ours), expected) << std::hexfloat << value;
    ASSERT_EQ(ours, expected ? theirs : "") << std::hexfloat << value;
    ASSERT_EQ(runtime_errors().size(), expected ? 0u : 1u);

    // A variable's old and new value: both print and read alike without case.
    int32_t other_expected = expected ? printf_format(f, other, second) : 0;
    bool alike = expected && other_expected && equal_nocase(theirs.c_str(), second.c_str());
    runtime_errors().clear();
    ASSERT_EQ(same_printed_text(f, value, other, "V"), alike) << std::hexfloat << value << " " << other;
    ASSERT_EQ(runtime_errors().size(), !expected || !other_expected ? 1u : 0u);

    // The value read back as printed.
    format_record printing = {f.integer_digits, f.decimals, f.min_integer_digits, f.min_decimals, true, true, ' ',
                              '-', '.', true, "0.0"};
    double rounded = printf_format(printing, value, theirs) ? parse_formatted(&printing, theirs.c_str()) : value;
    double read = round_as_printed(&f, value);
    ASSERT_TRUE(read == rounded && std::signbit(read) == std::signbit(rounded)) << std::hexfloat << value;
  }
}

}  // namespace
