#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "post/engine/language/declarations.h"
#include "post/engine/language/grammar.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;

class Declarations : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
  }
  // Parses a post as the current post, without the checks of a load that reset the variables;
  // the context, or null.
  post_context* parse(const std::string& text) {
    errors().clear();
    write("d.ex2", text);
    free_post();
    engine().current_post = create_post_context("d");
    if (!parse_post_file(engine().current_post, "d.ex2")) return nullptr;
    return engine().current_post;
  }
  // Loads a post for compiling, init files included; the context, or null.
  post_context* load(const std::string& text) {
    errors().clear();
    write("d.ex2", text);
    if (!load_post("d", true)) return nullptr;
    return engine().current_post;
  }
  std::string first_error() const { return errors().empty() ? "" : errors()[0]; }
};

TEST_F(Declarations, FormatCreatesAndRetypes) {
  post_context* context = parse(
      "FORMAT (COORDINATES) XA[3] B;\n"
      "FORMAT (REAL) XA;\n"
      "FORMAT (CHARACTER) MCH_FEED;\n"
      "FORMAT (ANGLES) X_CURPOS;\n");
  ASSERT_NE(context, nullptr) << first_error();
  int32_t xa = find_variable("xa");
  ASSERT_EQ(xa, 0);
  EXPECT_EQ(find_variable("B"), 3);  // after the three elements of XA
  EXPECT_EQ(context->user_count, 4);
  EXPECT_TRUE(is_array(xa));
  for (int32_t index = 1; index <= 3; ++index) {
    const post_variable* element = variable_record(xa, index);
    EXPECT_EQ(element->format_type, FMT_REAL) << index;
    EXPECT_EQ(element->value_type, VALUE_NUMBER) << index;
  }
  EXPECT_EQ(get_format_type(find_variable("B")), FMT_COORDINATES);
  // System variables take the format, and CHARACTER makes a text variable.
  EXPECT_EQ(get_value_type(SV_MCH_FEED), VALUE_TEXT);
  EXPECT_EQ(get_format_type(SV_X_CURPOS), FMT_ANGLES);

  // The nodes keep the format type and the list, with array sizes and numbers.
  const post_statement* first = context->declarations->statements;
  EXPECT_EQ(first->code, KW_FORMAT);
  EXPECT_EQ(first->line, 1);
  EXPECT_EQ(first->auxiliary, FMT_COORDINATES);
  ASSERT_NE(first->variables, nullptr);
  EXPECT_STREQ(first->variables->name, "XA");
  EXPECT_EQ(first->variables->array_size, 3);
  EXPECT_EQ(first->variables->next->number, 3);
  EXPECT_EQ(first->next->auxiliary, FMT_REAL);
  EXPECT_EQ(first->next->variables->number, xa);
  EXPECT_EQ(first->next->next->next->line, 4);
}

TEST_F(Declarations, Interactions) {
  std::string prompt249(249, 'p'), prompt250(250, 'p');
  struct Case {
    std::string declaration;
    int32_t kind;  // as handed to a host: yes/no comes as a choice of 1 (No) and 2 (Yes)
    int32_t format_type;
    std::string prompt;
    double number;
    std::string text;
  } cases[] = {
      {"INTERACTION (CHARACTER) \"Name\" V = \"mill\";", INTERACTION_TEXT, FMT_CHARACTER, "Name", 0, "mill"},
      {"INTERACTION (COORDINATES) \"Z\" V = -5.5;", INTERACTION_NUMBER, FMT_COORDINATES, "Z", -5.5, ""},
      {"INTERACTION (TOOLS) \"T\" V = TRUE_;", INTERACTION_NUMBER, FMT_TOOLS, "T", 1, ""},
      {"INTERACTION (MULTI_CHOICE) \"Mode/Fast/Slow\" V = 2;", INTERACTION_CHOICE, FMT_SEQUENCING, "Mode/Fast/Slow", 2,
       ""},
      {"INTERACTION (BOOLEAN_) \"Stop\" V = YES_;", INTERACTION_CHOICE, FMT_SEQUENCING, "Stop/No/Yes", 2, ""},
      {"INTERACTION (BOOLEAN_) \"Stop\" V = 0;", INTERACTION_CHOICE, FMT_SEQUENCING, "Stop/No/Yes", 1, ""},
      {"INTERACTION (BOOLEAN_) \"" + prompt249 + "\" V = NO_;", INTERACTION_CHOICE, FMT_SEQUENCING,
       prompt249 + "/No/Yes", 1, ""},
      {"INTERACTION (BOOLEAN_) \"" + prompt250 + "\" V = NO_;", INTERACTION_CHOICE, FMT_SEQUENCING, prompt250, 1, ""},
  };
  for (const Case& c : cases) {
    post_context* context = parse(c.declaration + "\n");
    ASSERT_NE(context, nullptr) << c.declaration << ": " << first_error();
    int32_t number = find_variable("V");
    ASSERT_EQ(number, 0) << c.declaration;
    EXPECT_EQ(get_format_type(number), c.format_type) << c.declaration;
    interaction_item items[2];
    ASSERT_EQ(get_interaction_values(items), 1);
    EXPECT_EQ(items[0].kind, c.kind) << c.declaration;
    EXPECT_EQ(items[0].variable, number);
    EXPECT_EQ(items[0].prompt, c.prompt) << c.declaration;
    EXPECT_EQ(items[0].number, c.number) << c.declaration;
    EXPECT_EQ(items[0].text, c.text) << c.declaration;
    EXPECT_EQ(items[1].kind, 0);
    const post_statement* node = context->declarations->statements;
    EXPECT_EQ(node->code, KW_INTERACTION);
    EXPECT_EQ(node->auxiliary, c.format_type);
    EXPECT_EQ(node->variable, number);
    EXPECT_STREQ(node->variables->name, "V");
  }

  // A system variable is taken as it is, in declaration order with the others.
  post_context* context = parse("INTERACTION (REAL) \"a\" A = 1;\nINTERACTION (CHARACTER) \"Part\" PART_NAME;\n");
  ASSERT_NE(context, nullptr) << first_error();
  ASSERT_EQ(context->interaction_count, 2);
  EXPECT_EQ(context->interaction_variables[1], SV_PART_NAME);
  EXPECT_EQ(context->user_count, 1);
}

TEST_F(Declarations, FlagsReachEveryElement) {
  post_context* context = parse("FORMAT (REAL) ARR[3] ONE;\nMODAL ARR X_CURPOS;\nALWAYS_FORMATTED ARR ONE;\n");
  ASSERT_NE(context, nullptr) << first_error();
  int32_t arr = find_variable("ARR");
  for (int32_t index = 1; index <= 3; ++index) {
    EXPECT_TRUE(variable_record(arr, index)->modal) << index;
    EXPECT_TRUE(variable_record(arr, index)->always_formatted) << index;
  }
  EXPECT_TRUE(is_modal(SV_X_CURPOS));
  EXPECT_FALSE(is_modal(find_variable("ONE")));
  EXPECT_TRUE(variable_record(find_variable("ONE"), 0)->always_formatted);
  EXPECT_FALSE(is_modal(SV_Y_CURPOS));
}

TEST_F(Declarations, IdenticalGroupsMerge) {
  struct Case {
    std::string declarations;
    std::vector<std::set<std::string>> groups;  // in list order
  } cases[] = {
      {"IDENTICAL A B;\nIDENTICAL C D;\nIDENTICAL B C;\n", {{"A", "B", "C", "D"}}},
      {"IDENTICAL A B;\nIDENTICAL B C;\n", {{"B", "C", "A"}}},
      {"IDENTICAL A B;\nIDENTICAL C D;\n", {{"C", "D"}, {"A", "B"}}},
      {"IDENTICAL A B A;\nIDENTICAL B A;\n", {{"B", "A"}}},
      {"IDENTICAL A X_CURPOS;\nIDENTICAL C D;\nIDENTICAL D X_CURPOS;\n", {{"D", "X_CURPOS", "C", "A"}}},
  };
  for (const Case& c : cases) {
    post_context* context = parse("FORMAT (REAL) A B C D;\n" + c.declarations);
    ASSERT_NE(context, nullptr) << c.declarations << first_error();
    std::vector<std::set<std::string>> groups;
    size_t members = 0;
    for (const identical_group* group = context->identical_groups; group; group = group->next) {
      groups.emplace_back();
      for (const identical_member* member = group->members; member; member = member->next, ++members)
        groups.back().insert(get_name(member->number));
    }
    EXPECT_EQ(groups, c.groups) << c.declarations;
    size_t expected = 0;
    for (const auto& group : c.groups) expected += group.size();
    EXPECT_EQ(members, expected) << c.declarations << ": a member repeated";
  }
}

TEST_F(Declarations, TabsAndTitle) {
  post_context* context = parse("SET_TABS 6 30 44;\nKVO_TITLE \"3-axis mill\";\n");
  ASSERT_NE(context, nullptr) << first_error();
  EXPECT_EQ(context->tab_count, 3);
  EXPECT_EQ(std::vector<int32_t>(context->tabs, context->tabs + 3), (std::vector<int32_t>{6, 30, 44}));
  EXPECT_STREQ(context->title, "3-axis mill");

  std::string twenty = "SET_TABS";
  for (int32_t i = 1; i <= 20; ++i) twenty += " " + std::to_string(i * 5);
  context = parse(twenty + ";\n");
  ASSERT_NE(context, nullptr) << first_error();
  EXPECT_EQ(context->tab_count, 20);
  EXPECT_EQ(context->tabs[19], 100);
}

TEST_F(Declarations, ConnectionScenarios) {
  post_context* context = parse(
      "CONNECTION_SCENARIO \"Lift\" MOVE_UP (CON_HOME, \"Z\", 2)\n"
      "  FORCE_ACTION MOVE_ (1 \"XYAB\" PI, INCH) MOVE_DOWN (1, \"Z\", 1, 0);\n"
      "CONNECTION_SCENARIO \"lift\" MOVE_UP (1, \"Z\", 1);\n");
  ASSERT_NE(context, nullptr) << first_error();
  const post_statement* node = context->declarations->statements;
  ASSERT_EQ(node->code, KW_CONNECTION_SCENARIO);
  const connection_scenario* scenario = node->scenario;
  ASSERT_NE(scenario, nullptr);
  EXPECT_STREQ(scenario->name, "Lift");

  std::vector<std::string> actions;
  for (const scenario_action* action = scenario->actions; action; action = action->next) {
    std::string text = std::string(action->forced ? "!" : "") + keyword_text(action->code) + "(";
    for (const action_argument* argument = action->arguments; argument; argument = argument->next)
      text += (argument->kind == ARGUMENT_TEXT ? std::string(argument->text) : std::to_string(argument->value)) +
              (argument->next ? "," : "");
    actions.push_back(text + ")");
  }
  // Named constants give their value rounded to an integer.
  EXPECT_EQ(actions, (std::vector<std::string>{"MOVE_UP(2,Z,2)", "!MOVE_(1,XYAB,3,25)", "MOVE_DOWN(1,Z,1,0)"}));

  // The first scenario of a name (without regard to case) stays in force.
  const name_entry* entry = name_table_find(context->scenario_names, "LIFT");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->data, scenario);
  ASSERT_NE(node->next, nullptr);
  EXPECT_STREQ(node->next->scenario->name, "lift");
}

TEST_F(Declarations, InitFileNamesAreKept) {
  write("d_units.txt", "A = 2;\n");
  write("shared.txt", "B = 3;\n");
  post_context* context = load("FORMAT (REAL) A B;\nINIT_FILE \"*_units.txt\";\nINIT_FILE \"shared.txt\";\n");
  ASSERT_NE(context, nullptr) << first_error();
  const post_statement* node = context->declarations->statements->next;
  EXPECT_EQ(node->code, KW_INIT_FILE);
  EXPECT_STREQ(node->text, "*_units.txt");
  EXPECT_STREQ(node->next->text, "shared.txt");
  // Read in declaration order, the '*' standing for the post's name.
  ASSERT_NE(context->init_files, nullptr);
  EXPECT_STREQ(context->init_files->name, "d_units.txt");
  ASSERT_NE(context->init_files->next, nullptr);
  EXPECT_STREQ(context->init_files->next->name, "shared.txt");
  EXPECT_EQ(context->init_files->next->statements->variable, find_variable("B"));
}

TEST_F(Declarations, CountChoices) {
  struct Case {
    const char* prompt;
    int32_t choices;
  } cases[] = {{"Mode/Fast/Slow", 2}, {"Mode", 0}, {"", 0}, {"a/b/c/d/", 4}};
  for (const Case& c : cases) EXPECT_EQ(count_choices(c.prompt), c.choices) << c.prompt;
}

}  // namespace
