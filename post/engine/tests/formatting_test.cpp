#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "post/engine/language/formatting.h"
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

}  // namespace
