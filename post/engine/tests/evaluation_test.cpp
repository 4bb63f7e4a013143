#include "post/engine/language/evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::messages;
using kvotest::runtime_errors;

constexpr double pi = 3.14159265358979323846;

// The unset-variable warning shows its arguments; the rest as the fixture gives them.
void message_texts(int32_t number, char* buffer) {
  if (number == MSG_UNSET_VARIABLE) {
    std::snprintf(buffer, message_buffer_size, "unset %%s%%s");
    return;
  }
  kvotest::test_message_text(number, buffer);
}

bool reported(int32_t number) {
  std::string tail = "msg " + std::to_string(number);
  for (const std::string& text : runtime_errors())
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) return true;
  return false;
}

class Evaluation : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    context = create_post_context("eval");
    ASSERT_NE(context, nullptr);
    engine().current_post = context;
    set_message_text_hook(message_texts);
  }
  void TearDown() override {
    set_load_file_handler(nullptr);
    set_tool_value_handler(nullptr);
    EngineTest::TearDown();
  }

  expression_node* node(int32_t kind, int32_t type) {
    expression_node& n = nodes.emplace_back();
    n.kind = kind;
    n.value_type = type;
    return &n;
  }
  expression_node* number(double value) {
    expression_node* n = node(-1, 0);
    n->number = value;
    return n;
  }
  expression_node* integer(int32_t value) {
    expression_node* n = node(-2, 0);
    n->integer_value = value;
    return n;
  }
  expression_node* text(const char* value) {
    expression_node* n = node(-1, 1);
    std::snprintf(n->text, sizeof n->text, "%s", value);
    return n;
  }
  expression_node* var(int32_t variable, expression_node* index = nullptr) {
    expression_node* n = node(-3, get_value_type(variable));
    n->variable = variable;
    n->first_child = index;
    return n;
  }
  expression_node* call(int32_t code, int32_t type, expression_node* a, expression_node* b = nullptr) {
    expression_node* n = node(code, type);
    n->first_child = a;
    a->next_sibling = b;
    return n;
  }
  expression_node* negate(expression_node* a) {
    expression_node* n = node(-4, 0);
    n->first_child = a;
    return n;
  }
  int32_t user(const char* name, int32_t format_type, int32_t size = 1) {
    int32_t number = create_user_variable(context, name, size, format_type);
    EXPECT_GE(number, 0);
    return number;
  }

  std::deque<expression_node> nodes;
  post_context* context = nullptr;
};

TEST_F(Evaluation, Arithmetic) {
  struct Case {
    int32_t op;
    double left, right, result;
    bool division_by_zero;
  } cases[] = {
      {KW_PLUS, 2, 3, 5, false},      {KW_MINUS, 2, 3, -1, false},     {KW_MULTIPLY, 2, 3, 6, false},
      {KW_DIVIDE, 7, 2, 3.5, false},  {KW_POWER, 2, 10, 1024, false},  {KW_POWER, 4, 0.5, 2, false},
      {KW_MOD, 7, -2, 1, false},      {KW_MOD, -7, 2, -1, false},      {KW_MOD, 7.5, 2, 1.5, false},
      {KW_DIVIDE, 5, 0, 0, true},     {KW_MOD, 5, 0, 0, true},
  };
  for (const Case& c : cases) {
    runtime_errors().clear();
    expression_node* tree = call(c.op, 0, number(c.left), number(c.right));
    ASSERT_EQ(evaluate(context, tree), 1) << c.op;
    EXPECT_DOUBLE_EQ(tree->number, c.result) << c.left << " op " << c.op << " " << c.right;
    EXPECT_EQ(reported(MSG_DIVISION_BY_ZERO), c.division_by_zero) << c.op;
  }
}

TEST_F(Evaluation, NestedTreesReadIntegerLiteralsAndNegation) {
  // -(2 ** 3 ** 2) with integer literals as the parser leaves them (integer field only)
  expression_node* power = call(KW_POWER, 0, integer(2), call(KW_POWER, 0, integer(3), integer(2)));
  expression_node* tree = negate(power);
  ASSERT_EQ(evaluate(context, tree), 1);
  EXPECT_DOUBLE_EQ(tree->number, -512);
}

TEST_F(Evaluation, NumbersCompareAsPrinted) {
  int32_t x = user("X", FMT_COORDINATES);  // 3 decimals
  int32_t y = user("Y", FMT_FEED);         // 1 decimal
  set_number(x, 0, 1.0001);
  set_number(y, 0, 1.04);
  auto check = [&](const char* what, int32_t op, expression_node* left, expression_node* right, bool result) {
    expression_node* tree = call(op, 2, left, right);
    ASSERT_EQ(evaluate(context, tree), 1) << what;
    EXPECT_EQ(tree->boolean_value, result) << what;
  };
  check("X == 1.0002 by X's three decimals", KW_EQ, var(x), number(1.0002), true);
  check("X < 1.0002 is not below once printed", KW_LT, var(x), number(1.0002), false);
  check("X <= 1.0002", KW_LE, var(x), number(1.0002), true);
  check("X != 1.0006", KW_NE, var(x), number(1.0006), true);
  check("X > 0.9996", KW_GT, var(x), number(0.9996), false);
  check("1.0004 >= X, the variable lends its format on the right too", KW_GE, number(1.0004), var(x), true);
  check("two variables each print with their own format", KW_EQ, var(x), var(y), true);
  check("literals use the REAL format", KW_EQ, number(1.0000001), number(1.0), true);
  check("literals use the REAL format, six decimals", KW_LT, number(1.000001), number(1.000002), true);
  check("a text reads back as a number", KW_EQ, text("12.50"), number(12.5), true);
  check("a text below a number", KW_LT, text("-3"), number(2), true);
}

TEST_F(Evaluation, TextAgainstVariableComparesByValue) {
  int32_t v = user("V", FMT_FEED);
  set_number(v, 0, 12.5);
  expression_node* tree = call(KW_EQ, 2, text("12.50"), var(v));
  ASSERT_EQ(evaluate(context, tree), 1);
  EXPECT_TRUE(tree->boolean_value);
}

TEST_F(Evaluation, TextsAndBooleans) {
  struct Case {
    const char* left;
    int32_t op;
    const char* right;
    bool result;
  } cases[] = {
      {"abc", KW_EQ, "abc", true}, {"abc", KW_EQ, "ABC", false}, {"B", KW_LT, "a", true},
      {"b", KW_GE, "a", true},     {"ab", KW_LE, "a", false},    {"x", KW_NE, "y", true},
  };
  for (const Case& c : cases) {
    expression_node* tree = call(c.op, 2, text(c.left), text(c.right));
    ASSERT_EQ(evaluate(context, tree), 1);
    EXPECT_EQ(tree->boolean_value, c.result) << c.left << " " << c.op << " " << c.right;
  }
  expression_node* both = call(KW_AND, 2, call(KW_EQ, 2, text("a"), text("a")), call(KW_LT, 2, number(2), number(1)));
  ASSERT_EQ(evaluate(context, both), 1);
  EXPECT_FALSE(both->boolean_value);
  expression_node* either = call(KW_OR, 2, call(KW_EQ, 2, text("a"), text("a")), call(KW_LT, 2, number(2), number(1)));
  ASSERT_EQ(evaluate(context, either), 1);
  EXPECT_TRUE(either->boolean_value);
}

TEST_F(Evaluation, NumericFunctions) {
  struct Case {
    int32_t function;
    double argument;
    double second;
    double result;
    bool sqrt_message;
  } cases[] = {
      {KW_SIN, 90, 0, 1, false},
      {KW_COS, 180, 0, -1, false},
      {KW_TAN, 45, 0, 1, false},
      {KW_ASIN, 1, 0, 90, false},
      {KW_ACOS, 0, 0, 90, false},
      {KW_ATAN, 1, 0, 45, false},
      {KW_ATAN2, 1, 0, 90, false},
      {KW_ATAN2, 0, -1, 180, false},
      {KW_ATAN2, -1, -1, -135, false},
      {KW_SINH, 1, 0, std::sinh(pi / 180), false},
      {KW_COSH, 1, 0, std::cosh(pi / 180), false},
      {KW_TANH, 1, 0, std::tanh(pi / 180), false},
      {KW_DEGREE, pi, 0, 180, false},
      {KW_RADIAN, 180, 0, pi, false},
      {KW_SQRT, 16, 0, 4, false},
      {KW_SQRT, -4, 0, 0, true},
      {KW_ABS, -2.5, 0, 2.5, false},
      {KW_INT, -2.7, 0, -2, false},
      {KW_INT, 2.7, 0, 2, false},
      {KW_FRAC, -2.5, 0, -0.5, false},
      {KW_FRAC, 2.25, 0, 0.25, false},
  };
  for (const Case& c : cases) {
    runtime_errors().clear();
    expression_node* tree = c.function == KW_ATAN2 ? call(c.function, 0, number(c.argument), number(c.second))
                                                   : call(c.function, 0, number(c.argument));
    ASSERT_EQ(evaluate(context, tree), 1) << c.function;
    EXPECT_NEAR(tree->number, c.result, 1e-12) << c.function << "(" << c.argument << ")";
    EXPECT_EQ(reported(MSG_SQRT_NEGATIVE), c.sqrt_message) << c.function;
  }
}

TEST_F(Evaluation, TextFunctions) {
  struct Case {
    int32_t function;
    const char* argument;
    double count;  // the second argument of STR_LEFT and STR_RIGHT
    const char* text;
    int32_t message;
  } cases[] = {
      {KW_STR_LEFT, "abcdef", 2, "ab", 0},
      {KW_STR_LEFT, "abc", 10, "abc", 0},
      {KW_STR_LEFT, "abc", 1.5, "ab", 0},  // rounded half up
      {KW_STR_LEFT, "abc", -1, "", MSG_STR_LENGTH},
      {KW_STR_RIGHT, "abcdef", 2, "ef", 0},
      {KW_STR_RIGHT, "abc", 3, "abc", 0},
      {KW_STR_RIGHT, "abc", 4, "", MSG_STR_START},
      {KW_STR_UPPER, "Mix 1a", 0, "MIX 1A", 0},
      {KW_STR_LOWER, "Mix 1A", 0, "mix 1a", 0},
      {KW_STR_CLEAN, " a b  c ", 0, "abc", 0},
  };
  for (const Case& c : cases) {
    runtime_errors().clear();
    bool two = c.function == KW_STR_LEFT || c.function == KW_STR_RIGHT;
    expression_node* tree = two ? call(c.function, 1, text(c.argument), number(c.count)) : call(c.function, 1, text(c.argument));
    ASSERT_EQ(evaluate(context, tree), 1);
    EXPECT_STREQ(tree->text, c.text) << c.function << "(" << c.argument << ", " << c.count << ")";
    EXPECT_EQ(c.message != 0 && reported(c.message), c.message != 0) << c.function;
    if (c.message == 0) {
      EXPECT_TRUE(runtime_errors().empty());
    }
  }

  struct Number {
    int32_t function;
    const char* a;
    const char* b;
    double result;
  } numbers[] = {
      {KW_STR_SEARCH, "abcabc", "ca", 3}, {KW_STR_SEARCH, "abc", "x", 0}, {KW_STR_LEN, "abcd", nullptr, 4},
      {KW_STR_LEN, "", nullptr, 0},       {KW_STR_NUM, " 12.5mm", nullptr, 12.5}, {KW_STR_NUM, "mm", nullptr, 0},
      {KW_STR_NUM, "-3e2", nullptr, -300},
  };
  for (const Number& c : numbers) {
    expression_node* tree = c.b ? call(c.function, 0, text(c.a), text(c.b)) : call(c.function, 0, text(c.a));
    ASSERT_EQ(evaluate(context, tree), 1);
    EXPECT_DOUBLE_EQ(tree->number, c.result) << c.function << "(" << c.a << ")";
  }
}

TEST_F(Evaluation, ConcatenationStopsAt256Characters) {
  std::string half(128, 'a');
  expression_node* fits = call(KW_PLUS, 1, text(half.c_str()), text(half.c_str()));
  ASSERT_EQ(evaluate(context, fits), 1);
  EXPECT_EQ(std::strlen(fits->text), 256u);

  std::string long_text(200, 'b');
  expression_node* too_long = call(KW_PLUS, 1, text(long_text.c_str()), text(long_text.c_str()));
  EXPECT_EQ(evaluate(context, too_long), 0);
  EXPECT_TRUE(reported(MSG_TEXT_TOO_LONG));

  // A failing child fails its parents.
  runtime_errors().clear();
  expression_node* outer = call(KW_EQ, 2, call(KW_PLUS, 1, text(long_text.c_str()), text(long_text.c_str())), text("x"));
  EXPECT_EQ(evaluate(context, outer), 0);
}

TEST_F(Evaluation, UnsetVariablesWarnOncePerVariable) {
  int32_t a = user("A", FMT_COORDINATES);
  int32_t arr = user("ARR", FMT_REAL, 3);
  int32_t s = user("S", FMT_CHARACTER);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(evaluate(context, var(a)), 1);
    ASSERT_EQ(evaluate(context, var(arr, integer(2))), 1);
    ASSERT_EQ(evaluate(context, var(arr, number(2.6))), 1);  // the same variable, element 3
  }
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_NE(messages()[0].find("unset A"), std::string::npos) << messages()[0];
  EXPECT_NE(messages()[1].find("unset ARR[2]"), std::string::npos) << messages()[1];

  set_text(s, 0, "txt");
  set_number(arr, 3, 7);
  expression_node* element = var(arr, call(KW_PLUS, 0, integer(1), number(1.5)));  // index 2.5 rounds to 3
  ASSERT_EQ(evaluate(context, element), 1);
  EXPECT_EQ(element->number, 7);
  expression_node* text_value = var(s);
  ASSERT_EQ(evaluate(context, text_value), 1);
  EXPECT_STREQ(text_value->text, "txt");
  EXPECT_EQ(messages().size(), 2u);
}

TEST_F(Evaluation, VarSetReadsTheFlagWithoutReadingTheValue) {
  int32_t arr = user("ARR", FMT_REAL, 3);
  set_number(arr, 2, 5);
  struct Case {
    int32_t function;
    int32_t element;
    bool result;
  } cases[] = {{KW_VAR_SET, 2, true}, {KW_VAR_SET, 1, false}, {KW_VAR_NOTSET, 2, false}, {KW_VAR_NOTSET, 3, true}};
  for (const Case& c : cases) {
    expression_node* tree = call(c.function, 2, var(arr, call(KW_PLUS, 0, integer(c.element), integer(0))));
    ASSERT_EQ(evaluate(context, tree), 1);
    EXPECT_EQ(tree->boolean_value, c.result) << c.function << " element " << c.element;
  }
  EXPECT_TRUE(messages().empty());  // no unset warning: the value is never read
}

TEST_F(Evaluation, FormatFunctions) {
  int32_t x = user("X", FMT_COORDINATES);  // 5 digits, 3 decimals, always point
  set_number(x, 0, 1.23456);
  expression_node* formatted = call(KW_FORMATTED_NUM, 0, var(x));
  ASSERT_EQ(evaluate(context, formatted), 1);
  EXPECT_DOUBLE_EQ(formatted->number, 1.235);
  expression_node* digits = call(KW_FRAC_DIGITS, 0, var(x));
  ASSERT_EQ(evaluate(context, digits), 1);
  EXPECT_EQ(digits->number, 3);
  expression_node* printed = call(KW_STR_FORMAT, 1, var(x));
  ASSERT_EQ(evaluate(context, printed), 1);
  EXPECT_STREQ(printed->text, "1.235");

  set_number(x, 0, 123456.5);  // too many integer digits
  runtime_errors().clear();
  expression_node* too_long = call(KW_FORMATTED_NUM, 0, var(x));
  ASSERT_EQ(evaluate(context, too_long), 1);
  EXPECT_DOUBLE_EQ(too_long->number, 123456.5);
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("digits of X"), std::string::npos) << runtime_errors()[0];
}

TEST_F(Evaluation, ToolAndFileFunctionsGoThroughTheRun) {
  expression_node* first = call(KW_FIRST_TOOL, 0, var(SV_TOOL_NUM));
  ASSERT_EQ(evaluate(context, first), 1);
  EXPECT_EQ(first->number, 0);
  EXPECT_TRUE(reported(1172));  // no toolpath: no reference

  set_tool_value_handler([](int32_t function, int32_t variable, double* number, char* text) -> int32_t {
    *number = function == KW_LAST_TOOL ? 9 : 1;
    std::snprintf(text, 257, "%s", variable == SV_TOOL_NAME ? "drill" : "");
    return 1;
  });
  expression_node* last = call(KW_LAST_TOOL, 0, var(SV_TOOL_NUM));
  ASSERT_EQ(evaluate(context, last), 1);
  EXPECT_EQ(last->number, 9);
  expression_node* name = call(KW_NEXT_TOOL, 1, var(SV_TOOL_NAME));
  ASSERT_EQ(evaluate(context, name), 1);
  EXPECT_STREQ(name->text, "drill");

  expression_node* no_output = call(KW_LOAD_FILE, 0, text("part.txt"));
  ASSERT_EQ(evaluate(context, no_output), 1);
  EXPECT_EQ(no_output->number, 0);
  set_load_file_handler([](const char* name) -> int32_t { return std::strcmp(name, "part.txt") == 0; });
  expression_node* loaded = call(KW_LOAD_FILE, 0, text("part.txt"));
  ASSERT_EQ(evaluate(context, loaded), 1);
  EXPECT_EQ(loaded->number, 1);
}

}  // namespace
