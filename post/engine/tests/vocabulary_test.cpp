#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <numbers>

#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"

namespace {

TEST(Vocabulary, TablesHaveTheirSizesAndEnds) {
  int32_t rows = 0;
  while (keyword_table[rows].text) ++rows;
  EXPECT_EQ(rows, keyword_row_count);
  EXPECT_STREQ(system_variable_table[0].name, "ANGLE_INCR");
  EXPECT_STREQ(system_variable_table[SV_X5_FEED_DIVIDE_BY_ANGLE - first_system_variable].name,
               "X5_FEED_DIVIDE_BY_ANGLE");
  EXPECT_EQ(SV_X5_FEED_DIVIDE_BY_ANGLE, 100722);
  // Row number = block code + qualifier index, and rows of one name are consecutive.
  for (int32_t row = 0; row < block_row_count; ++row) {
    EXPECT_EQ(block_table[row].code + block_table[row].qualifier_index, row) << row;
    if (block_table[row].qualifier_index > 0) {
      EXPECT_STREQ(block_table[row].name, block_table[row - 1].name);
    }
  }
}

// Every row of the system variable table against the list it is made from: its name, its number
// and its format, and the engine's lookup by name (hidden rows are not found) and by number.
TEST(Vocabulary, EverySystemVariableRowHasItsNameAndNumber) {
  struct listed {
    int32_t number;
    const char* name;
    int32_t format;
  };
  const listed rows[] = {
#define SYSTEM_VARIABLE(name, format) {SV_##name, #name, format},
#include "post/engine/language/system_variables.def"
#undef SYSTEM_VARIABLE
  };
  ASSERT_EQ(std::size(rows), 723u);
  ASSERT_EQ(system_variable_row_count, 723);
  engine_init("kvobuild", false);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const listed& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.number, first_system_variable + static_cast<int32_t>(i));
    const system_variable_row& table = system_variable_table[row.number - first_system_variable];
    EXPECT_STREQ(table.name, row.name);
    EXPECT_EQ(table.format_type, row.format);
    EXPECT_STREQ(get_name(row.number), row.name);
    EXPECT_EQ(find_variable(row.name), is_hidden_variable(row.number) ? -1 : row.number);
  }
}

TEST(Vocabulary, KeywordsByTextAndCode) {
  struct Case {
    const char* text;
    int32_t code;
  } cases[] = {{"_lt_", 99}, {"<", 99}, {"<=", 100}, {"_MOD_", 96}, {"print10", 34}, {"YES_", 303},
               {"NO_", 304}, {"//", 3},   {"ROT_NO_CHANGE", 366}, {"TR_ARRAY_PRIME_Y", 401}};
  for (const Case& c : cases) {
    const keyword_row* row = find_keyword(c.text);
    ASSERT_NE(row, nullptr) << c.text;
    EXPECT_EQ(row->code, c.code) << c.text;
  }
  EXPECT_EQ(find_keyword("PRINT11"), nullptr);
  EXPECT_STREQ(keyword_text(99), "<");
  EXPECT_STREQ(keyword_text(303), "TRUE_");
  EXPECT_STREQ(keyword_text(304), "FALSE_");
  EXPECT_EQ(keyword_text(5), nullptr);
}

TEST(Vocabulary, NamedConstants) {
  EXPECT_EQ(constant_value(KW_TRUE), 1);
  EXPECT_EQ(constant_value(find_keyword("YES_")->code), 1);
  EXPECT_EQ(constant_value(KW_FALSE), 0);
  EXPECT_EQ(constant_value(KW_PI), std::numbers::pi);
  EXPECT_EQ(constant_value(KW_INCH), 25.4);
  EXPECT_EQ(constant_value(KW_POS_REF), 2);
  EXPECT_EQ(constant_value(KW_ROT_CURPOS), 4);
  EXPECT_EQ(constant_value(KW_TR_ARRAY_PRIME_Y), 2);
  EXPECT_EQ(constant_value(300), 0);
  EXPECT_EQ(constant_value(402), 0);
}

TEST(Vocabulary, BlockRowsAndFieldLists) {
  EXPECT_EQ(find_block_row("CYCLE", "specialoff"), 17);
  EXPECT_EQ(find_block_row("LinearMotion", "fast"), 31);
  EXPECT_EQ(find_block_row("BEGINNINGOFTAPE", ""), 3);
  EXPECT_EQ(find_block_row("CYCLE", "sideways"), -1);
  EXPECT_STREQ(block_display_name(17), "CYCLE");
  EXPECT_STREQ(block_display_name(70), "CONNECT IN PLACE");
  EXPECT_EQ(block_display_name(71), nullptr);
  EXPECT_EQ(block_field_list(71), nullptr);
  EXPECT_EQ(block_field_list(-1), nullptr);

  const int32_t circular[] = {SV_BLOCK_NUM, SV_ARC_ANG, SV_ARC_PLN, FIELD_POINT, SV_X_CENTER, SV_Y_CENTER,
                              SV_Z_CENTER, FIELD_POINT, SV_X_CURPOS, SV_Y_CURPOS, SV_Z_CURPOS, FIELD_END};
  const int32_t* fields = block_field_list(find_block_row("CIRCULARMOTION", "ctangretr"));
  ASSERT_NE(fields, nullptr);
  for (size_t i = 0; i < std::size(circular); ++i) EXPECT_EQ(fields[i], circular[i]) << i;
  // The block variables follow and end with a second -1.
  EXPECT_EQ(fields[std::size(circular)], SV_CIRC_MOV);

  const int32_t* insert = block_field_list(BLOCK_INSERT_WITHOUT);
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert[1], SV_INS_STR);
  EXPECT_TRUE(is_builtin_block(BLOCK_SPIN));
  EXPECT_FALSE(is_builtin_block(BLOCK_STARTUP));
}

TEST(Vocabulary, HiddenVariablesAreNotFoundByName) {
  engine_init("kvobuild", false);
  EXPECT_TRUE(is_hidden_variable(SV_TP_NAM1));
  EXPECT_TRUE(is_hidden_variable(SV_PART_PAT13));
  EXPECT_FALSE(is_hidden_variable(SV_TP_NAME));
  EXPECT_EQ(find_variable("TP_NAM1"), -1);
  EXPECT_EQ(find_variable("tp_name"), SV_TP_NAME);
  EXPECT_TRUE(is_compare_formatted_variable(SV_CYC_TIMES));
  EXPECT_FALSE(is_compare_formatted_variable(SV_TOOL_NUM));
}

TEST(Vocabulary, SetBlockNamesFillsTheSystemVariables) {
  engine_init("kvobuild", false);
  set_block_names(find_block_row("TOOLCHANGE", "first"));
  EXPECT_STREQ(get_text(SV_BLOCK_NAME, 0), "TOOL CHANGE");
  EXPECT_STREQ(get_text(SV_QUALIFIER_NAME, 0), "first");
}

TEST(Vocabulary, ScenarioActions) {
  const scenario_action_row* move = find_scenario_action(KW_MOVE_DOWN);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->argument_count, 4);
  EXPECT_EQ(move->argument_kinds[1], ARGUMENT_TEXT);
  EXPECT_EQ(find_scenario_action(KW_MOVE_UP_VAR), nullptr);
  EXPECT_STREQ(builtin_scenarios[3].name, "through-safe");
  EXPECT_EQ(builtin_scenarios[3].actions[0].code, KW_MOVE_SAFE);
  EXPECT_STREQ(builtin_scenarios[3].actions[0].arguments[0].text, "XYZ");
}

}  // namespace
