#include <gtest/gtest.h>

#include <string>

#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;
using kvotest::messages;
using kvotest::runtime_errors;
using kvotest::warnings;

class Errors : public kvotest::EngineTest {
 protected:
  // Positions the lexer on the second line of a small source.
  void at_line_two() {
    ASSERT_TRUE(lexer_start_file(write("e.ex2", "A;\nB C;\n").c_str()));
    for (int i = 0; i < 3; ++i) lexer_advance();  // consumes A, ';' and B
  }
};

TEST_F(Errors, OnlyTheFirstErrorOfAParseIsPrinted) {
  at_line_two();
  EXPECT_EQ(record_first_error("first"), 0);
  record_first_error("second");
  EXPECT_TRUE(error_pending());
  EXPECT_TRUE(errors().empty());  // nothing printed before the flush
  EXPECT_EQ(flush_error(), 0);
  EXPECT_EQ(flush_error(), 1);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "E|2|B C;|first");
}

TEST_F(Errors, WithoutMessageTextsEveryHeaderReadsQuestionMarks) {
  set_message_text_hook(nullptr);
  at_line_two();
  record_first_error("x");
  flush_error();
  parse_warning("w");
  runtime_error("r");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "???");
  EXPECT_EQ(warnings(), std::vector<std::string>{"???"});
  EXPECT_EQ(runtime_errors(), std::vector<std::string>{"???"});
  EXPECT_STREQ(message_text(1183), "???");
}

TEST_F(Errors, AbsentPrintersDropTheirTexts) {
  set_warning_hook(nullptr);
  at_line_two();
  parse_warning("dropped");
  record_first_error("kept");
  flush_error();
  EXPECT_EQ(errors().size(), 1u);
  EXPECT_TRUE(warnings().empty());

  // print_text falls back to the message printer.
  print_text("hello");
  EXPECT_EQ(messages(), std::vector<std::string>{"hello"});

  set_runtime_error_hook(nullptr);
  set_error_occurred(false);
  runtime_error("unprinted");
  EXPECT_TRUE(error_occurred());  // unprinted, the error still fails the run
}

TEST_F(Errors, RunTimeHeadersQuoteWhereTheRunIs) {
  set_text(SV_TP_NAME, 0, "TP1");
  set_text(SV_PROC_LONGNAME, 0, "Roughing");
  set_number(SV_PROC_NUM, 0, 2.6);
  set_text(SV_PROC_UCSNAME, 0, "Top");
  engine().last_block_num = 17;
  engine().statement_line = 42;
  set_error_occurred(false);
  runtime_error("boom");
  EXPECT_TRUE(error_occurred());
  set_number(SV_TRACE_EXECUTE, 0, 1);
  runtime_warning("careful");
  report_error_int(31);
  ASSERT_EQ(runtime_errors().size(), 2u);
  EXPECT_EQ(runtime_errors()[0], "R|TP1|Roughing|3|Top|17|boom");
  EXPECT_EQ(messages(), std::vector<std::string>{"R|TP1|Roughing|3|Top|17|42|careful"});
  EXPECT_EQ(runtime_errors()[1], "R|TP1|Roughing|3|Top|17|42|int 31");
}

TEST_F(Errors, StopMessage) {
  engine().statement_line = 12;
  stop_message("");
  stop_message("X");
  EXPECT_EQ(messages(), (std::vector<std::string>{"Execution stopped at line 12.\n",
                                                   "Execution stopped at line 12: X.\n"}));
  EXPECT_TRUE(error_occurred());
}

TEST_F(Errors, WarnOnceRemembersUpTo999Variables) {
  for (int32_t v = 0; v < 999; ++v) warn_once(v, "w");
  warn_once(5, "w");
  EXPECT_EQ(messages().size(), 999u);
  warn_once(1000, "w");
  warn_once(1000, "w");  // not listed: warned again
  EXPECT_EQ(messages().size(), 1001u);
  clear_errors();
  warn_once(5, "w");
  EXPECT_EQ(messages().size(), 1002u);
}

TEST_F(Errors, MessageTextsAreCheckedBeforeFormatting) {
  EXPECT_EQ(format_message("line %d: %s", "ds", 7, "x"), "line 7: x");
  EXPECT_EQ(format_message("%5.2f%%", "f", 1.5), " 1.50%");
  struct Case {
    const char* format;
    const char* kinds;
  } refused[] = {{"%s%s", "s"}, {"%d", "s"}, {"%n", "d"}, {"%*d", "dd"}, {"%ld", "d"}, {"end %", ""}, {"%s", ""}};
  for (const Case& c : refused) EXPECT_EQ(format_message(c.format, c.kinds, "a", "b"), c.format) << c.format;
}

TEST_F(Errors, Progress) {
  EXPECT_EQ(call_progress(10), 1);
  set_progress_hook([](int32_t count) { return count < 100 ? 1 : 0; });
  EXPECT_EQ(call_progress(10), 1);
  EXPECT_EQ(call_progress(100), 0);
  set_progress_hook(nullptr);
}

}  // namespace
