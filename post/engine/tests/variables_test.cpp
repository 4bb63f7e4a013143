#include <gtest/gtest.h>

#include <string>

#include "post/engine/language/memory_pool.h"
#include "post/engine/language/variables.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;
using kvotest::runtime_errors;

class Variables : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    context = create_post_context("p");
    ASSERT_NE(context, nullptr);
    engine().current_post = context;
  }
  identical_group* group_of(std::initializer_list<int32_t> numbers) {
    auto* group = static_cast<identical_group*>(pool_alloc(&context->pool, sizeof(identical_group), 8));
    for (int32_t number : numbers) {
      auto* member = static_cast<identical_member*>(pool_alloc(&context->pool, sizeof(identical_member), 8));
      member->number = number;
      member->next = group->members;
      group->members = member;
      set_group(number, group);
    }
    return group;
  }
  post_context* context = nullptr;
};

TEST_F(Variables, CompareFormattedKeepsTheSetFlagWhenThePrintedFormIsTheSame) {
  set_number(SV_X_CURPOS, 0, 1.0);
  set_set_flag(SV_X_CURPOS, 0, false);
  set_number(SV_X_CURPOS, 0, 1.0001);  // prints as "1." like 1.0
  EXPECT_FALSE(is_set(SV_X_CURPOS, 0));
  EXPECT_EQ(get_number(SV_X_CURPOS, 0), 1.0001);
  set_number(SV_X_CURPOS, 0, 1.01);
  EXPECT_TRUE(is_set(SV_X_CURPOS, 0));

  // Without a value the flag is raised; other variables raise it on their own value too.
  set_number(SV_Y_CURPOS, 0, 0);
  EXPECT_TRUE(is_set(SV_Y_CURPOS, 0));
  int32_t a = create_user_variable(context, "A", 1, FMT_COORDINATES);
  set_number(a, 0, 2);
  set_set_flag(a, 0, false);
  set_number(a, 0, 2);
  EXPECT_TRUE(is_set(a, 0));

  set_text(SV_LIN_MOV, 0, "G01");
  set_set_flag(SV_LIN_MOV, 0, false);
  set_text(SV_LIN_MOV, 0, "G01");
  EXPECT_FALSE(is_set(SV_LIN_MOV, 0));
  set_text(SV_LIN_MOV, 0, "g01");  // texts compare exactly
  EXPECT_TRUE(is_set(SV_LIN_MOV, 0));
}

TEST_F(Variables, IdenticalGroupsShareValueAndSetFlag) {
  int32_t a = create_user_variable(context, "A", 1, FMT_REAL);
  int32_t b = create_user_variable(context, "B", 1, FMT_REAL);
  int32_t c = create_user_variable(context, "C", 1, FMT_REAL);
  group_of({a, b});
  set_number(a, 0, 5);
  EXPECT_EQ(get_number(b, 0), 5);
  EXPECT_TRUE(is_set(b, 0));
  EXPECT_TRUE(has_value(b, 0));
  EXPECT_FALSE(has_value(c, 0));
  set_set_flag(b, 0, false);
  EXPECT_FALSE(is_set(a, 0));

  int32_t s = create_user_variable(context, "S", 1, FMT_CHARACTER);
  int32_t t = create_user_variable(context, "T", 1, FMT_CHARACTER);
  group_of({s, t});
  set_text(t, 0, "abc");
  EXPECT_STREQ(get_text(s, 0), "abc");
}

TEST_F(Variables, ArraysAndTheirElements) {
  int32_t before = create_user_variable(context, "BEFORE", 1, FMT_REAL);
  int32_t xa = create_user_variable(context, "XA", 3, FMT_COORDINATES);
  int32_t after = create_user_variable(context, "AFTER", 1, FMT_REAL);
  EXPECT_EQ(xa, before + 1);
  EXPECT_EQ(after, xa + 3);
  EXPECT_TRUE(is_array(xa));
  EXPECT_EQ(find_variable("xa"), xa);

  set_number(xa, 2, 7);
  EXPECT_EQ(get_number(xa, 2), 7);
  EXPECT_EQ(get_number(xa, 1), 0);
  EXPECT_TRUE(runtime_errors().empty());
  set_number(xa, 1, 4);
  EXPECT_EQ(get_number(xa, 4), 4);  // outside: message 1181 and the first element
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1181"), std::string::npos);

  set_set_flag(200000, 0, false);
  set_set_flag_all_elements(xa, true);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(is_set(xa, i)) << i;
  EXPECT_FALSE(is_set(before, 0));
  EXPECT_FALSE(is_set(after, 0));

  set_format_type(xa, FMT_CHARACTER);
  EXPECT_EQ(variable_record(xa, 3)->value_type, VALUE_TEXT);
  EXPECT_EQ(get_value_type(after), VALUE_NUMBER);
}

TEST_F(Variables, UserTableLimit) {
  ASSERT_EQ(create_user_variable(context, "BIG", 24998, FMT_REAL), 0);
  EXPECT_EQ(create_user_variable(context, "LAST", 1, FMT_REAL), 24998);  // 24,999 records fit
  EXPECT_EQ(create_user_variable(context, "ONE_MORE", 1, FMT_REAL), -1);
  flush_error();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("too many user variables"), std::string::npos);
}

TEST_F(Variables, CreationErrors) {
  ASSERT_GE(create_user_variable(context, "A", 1, FMT_REAL), 0);
  EXPECT_EQ(create_user_variable(context, "a", 1, FMT_REAL), -1);
  flush_error();
  EXPECT_EQ(create_user_variable(context, "X_CURPOS", 1, FMT_REAL), -1);
  flush_error();
  EXPECT_EQ(create_user_variable(context, "B", 1, 19), -1);  // quietly
  flush_error();
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_NE(errors()[0].find("variable already defined"), std::string::npos);
  EXPECT_NE(errors()[1].find("variable already defined"), std::string::npos);
}

TEST_F(Variables, ProcedureNamesComeFirstWhileItsBodyIsParsed) {
  int32_t plain = create_user_variable(context, "H", 1, FMT_REAL);
  int32_t scoped = create_user_variable(context, "RAPID.H", 1, FMT_REAL);
  set_lookup_procedure("RAPID");
  EXPECT_EQ(find_variable("h"), scoped);
  set_lookup_procedure(nullptr);
  EXPECT_EQ(find_variable("h"), plain);
  EXPECT_EQ(find_variable("nothing"), -1);
}

TEST_F(Variables, TextsAndTimes) {
  int32_t s = create_user_variable(context, "S", 1, FMT_CHARACTER);
  set_text(s, 0, std::string(256, 'a').c_str());
  EXPECT_EQ(std::string(get_text(s, 0)).size(), 256u);
  set_text(s, 0, std::string(257, 'b').c_str());
  EXPECT_EQ(get_text(s, 0)[0], 'a');
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1156"), std::string::npos);

  set_time_text(s, 0, 125.5);
  EXPECT_STREQ(get_text(s, 0), "02:05:30");
  set_time_text(s, 0, 0.01);
  EXPECT_STREQ(get_text(s, 0), "00:00:01");
}

TEST_F(Variables, AlwaysFormattedStoresThePrintedValue) {
  int32_t v = create_user_variable(context, "V", 1, FMT_COORDINATES);
  set_always_formatted(v, true);
  set_number(v, 0, 1.23456);
  EXPECT_EQ(get_number(v, 0), 1.235);
  set_number(SV_Z_CURPOS, 0, 1.23456);
  EXPECT_EQ(get_number(SV_Z_CURPOS, 0), 1.23456);
}

TEST_F(Variables, RoundingAndSettingsSwitches) {
  struct Case {
    double value;
    int32_t rounded;
  } cases[] = {{2.5, 3}, {2.4999, 2}, {-2.5, -2}, {-2.6, -3}, {1e12, 2147483647}};
  for (const Case& c : cases) {
    set_number(SV_SEQ_NUM, 0, c.value);
    EXPECT_EQ(get_int(SV_SEQ_NUM), c.rounded) << c.value;
  }
  set_number(SV_TRACE_LINENO, 0, 0.6);
  EXPECT_TRUE(engine().trace_lines);
  set_number(SV_TRACE_LINENO, 0, 0.4);
  EXPECT_FALSE(engine().trace_lines);
}

TEST_F(Variables, AllVariablesAndTheFirstSystemRow) {
  int32_t a = create_user_variable(context, "A", 1, FMT_REAL);
  set_modal(200000, true);
  EXPECT_TRUE(is_modal(a));
  EXPECT_TRUE(is_modal(SV_X5_FEED_DIVIDE_BY_ANGLE));
  EXPECT_EQ(variable_record(-1, 0), variable_record(SV_ANGLE_INCR, 0));
  EXPECT_EQ(variable_record(200000, 0), variable_record(SV_ANGLE_INCR, 0));
  EXPECT_EQ(variable_record(99999, 0), nullptr);
  EXPECT_EQ(get_number(99999, 0), 0);
}

TEST_F(Variables, ReportVariables) {
  int32_t first = add_report_variable("SETUP_SHEET", FMT_CHARACTER);
  EXPECT_EQ(first, 100723);
  EXPECT_EQ(add_report_variable("setup_sheet", FMT_REAL), first);
  EXPECT_EQ(add_report_variable("TP_NAME", FMT_CHARACTER), -1);
  EXPECT_EQ(find_variable("SETUP_SHEET"), first);
  set_text(first, 0, "x");
  clear_report_variables();
  EXPECT_FALSE(has_value(first, 0));
  EXPECT_STREQ(get_text(first, 0), "");
  for (int32_t i = system_variable_count(); i < max_system_rows; ++i)
    ASSERT_GT(add_report_variable(("R" + std::to_string(i)).c_str(), FMT_REAL), 0);
  EXPECT_EQ(add_report_variable("FULL", FMT_REAL), -1);
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("msg 1180"), std::string::npos);
}

TEST_F(Variables, FormatVariable) {
  std::string out;
  set_number(SV_X_CURPOS, 0, -2.5);
  EXPECT_EQ(format_variable(context, SV_X_CURPOS, 0, out), 1);
  EXPECT_EQ(out, "-2.5");
  set_text(SV_TOOL_NAME, 0, "end mill");
  EXPECT_EQ(format_variable(context, SV_TOOL_NAME, 0, out), 1);
  EXPECT_EQ(out, "end mill");
  set_number(SV_TOOL_NUM, 0, 123);
  EXPECT_EQ(format_variable(context, SV_TOOL_NUM, 0, out), 0);
  EXPECT_EQ(out, "");
}

TEST_F(Variables, AxisConventions) {
  set_number(SV_X_CURPOS, 0, 0);
  set_number(SV_REVERSE_X_AXIS, 0, 1);
  set_reversed(SV_X_CURPOS, 4);
  EXPECT_EQ(get_number(SV_X_CURPOS, 0), -4);
  set_reversed(SV_Y_CURPOS, 4);
  EXPECT_EQ(get_number(SV_Y_CURPOS, 0), 4);
  set_number(SV_REVERSE_Z_AXIS, 0, 1);
  set_z_reversed(SV_Z_CURPOS, 3);
  EXPECT_EQ(get_number(SV_Z_CURPOS, 0), -3);
  EXPECT_EQ(get_z_reversed(SV_Z_CURPOS), 3);

  set_number(SV_M5_A_ZERO, 0, 10);
  set_number(SV_M5_A_REVERSED, 0, 1);
  set_number(SV_A_CURPOS, 0, 20);
  EXPECT_EQ(get_machine_a(SV_A_CURPOS), -30);
  set_from_machine_a(SV_A_CURPOS, -30);  // no active A axis: nothing changes
  EXPECT_EQ(get_number(SV_A_CURPOS, 0), 20);
  engine().machine_axis_active[0] = true;
  set_from_machine_a(SV_A_CURPOS, -50);
  EXPECT_EQ(get_number(SV_A_CURPOS, 0), 40);

  set_feed(-300);
  EXPECT_EQ(get_number(SV_MCH_FEED, 0), 300);
  EXPECT_EQ(get_feed(), -300);
}

TEST_F(Variables, InteractionValues) {
  int32_t mode = create_user_variable(context, "MODE", 1, FMT_SEQUENCING);
  int32_t flag = create_user_variable(context, "FLAG", 1, FMT_SEQUENCING);
  int32_t name = create_user_variable(context, "NAME", 1, FMT_CHARACTER);
  ASSERT_TRUE(add_interaction_variable(context, mode, INTERACTION_CHOICE, "Mode/Fast/Slow", true, 2, nullptr));
  ASSERT_TRUE(add_interaction_variable(context, flag, INTERACTION_YES_NO, "Flag/No/Yes", true, 1, nullptr));
  ASSERT_TRUE(add_interaction_variable(context, name, INTERACTION_TEXT, "Name", true, 0, "abc"));
  EXPECT_TRUE(is_set(name, 0));
  interaction_item items[4];
  ASSERT_EQ(get_interaction_values(items), 1);
  EXPECT_EQ(items[0].kind, INTERACTION_CHOICE);
  EXPECT_EQ(items[0].number, 2);
  EXPECT_EQ(items[1].kind, INTERACTION_CHOICE);  // yes/no goes out as a choice, one up
  EXPECT_EQ(items[1].number, 2);
  EXPECT_EQ(items[2].variable, name);
  EXPECT_STREQ(items[2].prompt, "Name");
  EXPECT_STREQ(items[2].text, "abc");
  EXPECT_EQ(items[3].kind, 0);

  set_text(name, 0, "changed");
  set_number(mode, 0, 1);
  ASSERT_EQ(reset_interaction_values(items), 1);
  EXPECT_STREQ(items[2].text, "abc");
  EXPECT_EQ(items[0].number, 2);

  for (int32_t i = 3; i < max_interaction_variables; ++i)
    ASSERT_TRUE(add_interaction_variable(context, mode, INTERACTION_NUMBER, "p", false, 0, nullptr));
  EXPECT_EQ(add_interaction_variable(context, mode, INTERACTION_NUMBER, "p", false, 0, nullptr), 0);
  flush_error();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("too many interaction variables"), std::string::npos);
}

}  // namespace
