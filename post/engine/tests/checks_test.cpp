#include "post/engine/language/checks.h"

#include <gtest/gtest.h>

#include <string>

#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;
using kvotest::runtime_errors;

class Checks : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
  }
  int32_t load(const std::string& text) {
    errors().clear();
    write("t.ex2", text);
    return load_post("t", true);
  }
  post_context* post() { return engine().current_post; }
  const connection_scenario* scenario(const char* name) {
    const name_entry* entry = name_table_find(post()->scenario_names, name);
    return entry ? static_cast<const connection_scenario*>(entry->data) : nullptr;
  }
};

int32_t action_count(const connection_scenario* scenario) {
  int32_t n = 0;
  for (const scenario_action* action = scenario ? scenario->actions : nullptr; action; action = action->next) ++n;
  return n;
}

TEST_F(Checks, ScenarioActionsNeedTheirBlocks) {
  struct Case {
    const char* what;
    std::string post;
    const char* error;  // null when the post loads
  } cases[] = {
      {"MOVE_SAFE without the block", "CONNECTION_SCENARIO \"up\" MOVE_SAFE (\"Z\");\nSTARTUP:\n  SET_ON X_CURPOS;\n",
       "Action MOVE_SAFE is used in scenario \"up\", but block is NOT defined"},
      {"MOVE_SAFE with the block",
       "CONNECTION_SCENARIO \"up\" MOVE_SAFE (\"Z\");\nMOVE TO SAFE:\n  SET_ON X_CURPOS;\n", nullptr},
      {"the built-in through-safe is not checked", "FORMAT (REAL) A;\nSTARTUP:\n  A = 1;\n", nullptr},
      {"a SET_UCS qualifier with a blank", "CONNECTION_SCENARIO \"u\" SET_UCS (\"my ucs\", 1, 0, \"\");\n"
                                           "SET UCS: MYUCS:\n  SET_ON X_CURPOS;\n", nullptr},
      {"a SET_UCS qualifier without its block",
       "CONNECTION_SCENARIO \"u\" MOVE_UP (1, \"Z\", 1) SET_UCS (\"other\", 1, 0, \"\");\n"
       "SET UCS: myucs:\n  SET_ON X_CURPOS;\n",
       "Action SETUCS with qualifier \"other\" is used in scenario \"u\" but block is NOT defined"},
      {"a SET UCS block does not serve MACHINE_CONTROL",
       "CONNECTION_SCENARIO \"m\" MACHINE_CONTROL (\"clamp\", 0, 0, \"\");\nSET UCS: clamp:\n  SET_ON X_CURPOS;\n",
       "Action MACHINECONTROL with qualifier \"clamp\" is used in scenario \"m\" but block is NOT defined"},
      {"a MACHINE CONTROL block by its qualifier",
       "CONNECTION_SCENARIO \"m\" FORCE_ACTION MACHINE_CONTROL (\"clamp\", 0, 0, \"\");\n"
       "MACHINE CONTROL: Clamp:\n  SET_ON X_CURPOS;\n", nullptr},
  };
  for (const Case& c : cases) {
    int32_t loaded = load(c.post);
    if (!c.error) {
      EXPECT_EQ(loaded, 1) << c.what << (errors().empty() ? "" : ": " + errors()[0]);
      continue;
    }
    EXPECT_EQ(loaded, 0) << c.what;
    EXPECT_EQ(post(), nullptr) << c.what;
    ASSERT_EQ(errors().size(), 1u) << c.what;
    EXPECT_NE(errors()[0].find(c.error), std::string::npos) << c.what << ": " << errors()[0];
  }
}

TEST_F(Checks, BuiltinScenariosFillTheGaps) {
  ASSERT_EQ(load("CONNECTION_SCENARIO \"SHORT\" MOVE_UP (1, \"Z\", 3);\nSTARTUP:\n  SET_ON X_CURPOS;\n"), 1);
  // The post's own "short" (names compare without case) stays; the others are the built-ins.
  const connection_scenario* own = scenario("short");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(action_count(own), 1);
  EXPECT_EQ(own->actions->arguments->next->next->value, 3);
  struct Case {
    const char* name;
    int32_t actions;
    int32_t first_code;
  } cases[] = {{"long", 3, KW_MOVE_UP}, {"tool-change", 2, KW_MOVE}, {"through-safe", 3, KW_MOVE_SAFE}};
  for (const Case& c : cases) {
    const connection_scenario* builtin = scenario(c.name);
    ASSERT_NE(builtin, nullptr) << c.name;
    EXPECT_EQ(action_count(builtin), c.actions) << c.name;
    EXPECT_EQ(builtin->actions->code, c.first_code) << c.name;
  }
  const scenario_action* move_safe = scenario("through-safe")->actions;
  ASSERT_NE(move_safe->arguments, nullptr);
  EXPECT_EQ(move_safe->arguments->kind, ARGUMENT_TEXT);
  EXPECT_STREQ(move_safe->arguments->text, "XYZ");

  // Adding again changes nothing.
  add_builtin_scenarios(post());
  EXPECT_EQ(scenario("short"), own);
}

TEST_F(Checks, InitialisationResetsAndSetsDefaults) {
  write("t.ini", "S = \"from init\";\nQ = 1 / 0;\nR = 2;\n");
  ASSERT_EQ(load("INTERACTION (REAL) \"Keep\" K = 5;\n"
                 "FORMAT (REAL) P B Q R;\nFORMAT (CHARACTER) S;\n"
                 "IDENTICAL P B;\nMODAL P;\nINIT_FILE \"*.ini\";\n"
                 "STARTUP:\n  P = 1;\n"),
            1);
  int32_t k = find_variable("K"), p = find_variable("P"), b = find_variable("B"), r = find_variable("R");
  int32_t s = find_variable("S");
  EXPECT_EQ(get_number(k, 0), 5);
  // The init file ran in file order: its failing line was reported and the next one still ran.
  EXPECT_STREQ(get_text(s, 0), "from init");
  EXPECT_EQ(get_number(r, 0), 2);
  ASSERT_EQ(runtime_errors().size(), 2u);  // the division by zero, then the init-file line
  EXPECT_NE(runtime_errors()[0].find("msg 1160"), std::string::npos);
  EXPECT_NE(runtime_errors()[1].find("msg 1191"), std::string::npos);
  // Compile mode: no run defaults.
  EXPECT_FALSE(has_value(SV_SEQ_NUM, 0));
  EXPECT_STREQ(get_text(SV_M5_A_LETTER, 0), "");
  EXPECT_STREQ(get_text(SV_DBL_QUOTE, 0), "\"");
  EXPECT_DOUBLE_EQ(get_number(SV_VALIDITY_ERR_VALUE, 0), 0.01);

  post_context* context = post();
  context->parameters[102].int_value = 10;  // sequence start
  context->parameters[42].text = "G00";     // rapid code
  context->parameters[57].real_value = 0.005;
  context->parameters[179].int_value = 2;
  set_number(k, 0, 9);
  set_number(p, 0, 3);
  set_modal(p, true);
  set_number(SV_ARC_ANG, 0, 45);
  runtime_errors().clear();
  init_post_variables(context, false);

  EXPECT_EQ(get_number(k, 0), 9);  // an interaction variable keeps its value
  EXPECT_TRUE(is_set(k, 0));
  EXPECT_EQ(get_number(p, 0), 0);
  EXPECT_FALSE(has_value(p, 0));
  EXPECT_FALSE(is_modal(p));
  EXPECT_EQ(get_number(SV_ARC_ANG, 0), 0);
  EXPECT_FALSE(is_set(SV_ARC_ANG, 0));
  // The identical group is linked again: setting one member sets the other.
  set_number(b, 0, 4);
  EXPECT_EQ(get_number(p, 0), 4);

  struct Number {
    int32_t variable;
    double value;
  } numbers[] = {
      {SV_SEQ_START, 10}, {SV_SEQ_NUM, 10},       {SV_CIRC_TOL, 0.005},      {SV_TRANSF_MODE, 1},
      {SV_Z_SAFE_POS, 88888}, {SV_M5_A_RESET_FROM, -360}, {SV_K_OUTPUT_UCS, 1}, {SV_IX_OUTPUT_UCS, 1},
      {SV_M5_SWAP_INPLACE, -0.1}, {SV_UCS_COUNT, -1},     {SV_MACH_MAJOR_AXIS, 5}, {SV_TRANSF_SUB_CONTENT, 2},
      {SV_TRACE_EXECUTE, 0},
  };
  for (const Number& n : numbers) {
    EXPECT_DOUBLE_EQ(get_number(n.variable, 0), n.value) << get_name(n.variable);
    EXPECT_TRUE(is_set(n.variable, 0)) << get_name(n.variable);
  }
  struct Text {
    int32_t variable;
    const char* value;
  } texts[] = {
      {SV_CODE_LIN_FAST, "G00"}, {SV_CODE_LIN_FEED, ""},         {SV_M5_B_LETTER, "B"},
      {SV_MACH_SIM_ORDER, "XYZAB"}, {SV_ASC_COLOR_CYCLE, "0 50 255"}, {SV_SIM_SHOW_GCODE_FORMAT, "BLK%K   %X %Y %Z %A %B"},
  };
  for (const Text& t : texts) EXPECT_STREQ(get_text(t.variable, 0), t.value) << get_name(t.variable);
}

TEST_F(Checks, FileNameAndOutputDirectoryComeFromTheRun) {
  set_output_dir((root.string() + "/out").c_str());
  std::snprintf(engine().output_name, sizeof engine().output_name, "%s", "PART1");
  ASSERT_EQ(load("STARTUP:\n  SET_ON X_CURPOS;\n"), 1);
  EXPECT_STREQ(get_text(SV_FILE_NAME, 0), "PART1");
  EXPECT_EQ(std::string(get_text(SV_OUTPUT_DIR, 0)), root.string() + "/out/");
}

TEST_F(Checks, ResettingInteractionValuesRunsTheInitFilesAgain) {
  write("t.ini", "K = 8;\n");
  ASSERT_EQ(load("INTERACTION (REAL) \"Keep\" K = 5;\nINTERACTION (REAL) \"Other\" L = 6;\n"
                 "INIT_FILE \"t.ini\";\nSTARTUP:\n  K = 1;\n"),
            1);
  int32_t k = find_variable("K"), l = find_variable("L");
  set_number(k, 0, 1);
  set_number(l, 0, 1);
  interaction_item items[3];
  ASSERT_EQ(reset_interaction_values(items), 1);
  EXPECT_EQ(items[0].number, 8);  // the init file wins over the declared default
  EXPECT_EQ(items[1].number, 6);
  EXPECT_EQ(items[2].kind, 0);
}

}  // namespace
