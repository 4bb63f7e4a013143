#include "post/engine/run/nc_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "post/engine/language/checks.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/gcode_checker.h"

namespace {

using kvotest::messages;
using kvotest::runtime_errors;

void message_texts(int32_t number, char* buffer) {
  if (number == MSG_UNSET_VARIABLE) {
    std::snprintf(buffer, message_buffer_size, "unset %%s%%s");
    return;
  }
  if (number == MSG_CUT_NEXT_FILE) {
    std::snprintf(buffer, message_buffer_size, "next file %%d");
    return;
  }
  if (number == MSG_REDIRECTED_ALREADY) {
    std::snprintf(buffer, message_buffer_size, "msg 1148 letter %%s");
    return;
  }
  if (number == MSG_CUT_LINES_OVER) {
    std::snprintf(buffer, message_buffer_size, "lines over");
    return;
  }
  kvotest::test_message_text(number, buffer);
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// How many of the texts end with the message of this number.
int32_t count_of(const std::vector<std::string>& texts, const std::string& tail) {
  int32_t n = 0;
  for (const std::string& text : texts) n += ends_with(text, tail) ? 1 : 0;
  return n;
}

std::vector<std::string>& message_file_texts() {
  static std::vector<std::string> list;
  return list;
}

class NcOutput : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_message_text_hook(message_texts);
    set_post_dir((root.string() + "/").c_str());
    out = root / "out";
    std::filesystem::create_directories(out);
    set_output_dir((out.string() + "/").c_str());
    std::snprintf(engine().output_name, sizeof engine().output_name, "OUT");
    message_file_texts().clear();
    set_message_output_hook([](const char* text) { message_file_texts().push_back(text); });
    set_error_occurred(false);
  }
  void TearDown() override {
    close_all_outputs();
    flush_subroutine_buffer();
    flush_transformation_buffer();
    set_output_report_only(false);
    set_message_output_hook(nullptr);
    EngineTest::TearDown();
  }

  // Loads the post, gives it definition parameters and starts the output as a run does.
  post_context* load(const std::string& text, const std::function<void(post_context*)>& parameters = {}) {
    write("t.ex2", text);
    if (!load_post("t", true)) {
      ADD_FAILURE() << (kvotest::errors().empty() ? "not loaded" : kvotest::errors()[0]);
      return nullptr;
    }
    post_context* context = engine().current_post;
    if (parameters) parameters(context);
    init_post_variables(context, false);
    apply_declarations(context);
    reset_output(context);
    set_error_occurred(false);
    return context;
  }
  static void set_text_parameter(post_context* context, int32_t number, const char* text) {
    context->parameters[number].text = text;
  }
  int32_t run(const char* block) {
    post_context* context = engine().current_post;
    std::string name = block;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    int32_t row = find_block_row(name.c_str(), "");
    const post_section* section = row >= 0 ? context->block_slots[row] : nullptr;
    if (!section) {
      ADD_FAILURE() << "no block " << block;
      return 0;
    }
    return execute_statements(section->statements, context, 0);
  }
  std::string output(const std::string& name) { return read((out / name).string()); }
  std::set<std::string> files() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) names.insert(entry.path().filename().string());
    return names;
  }

  std::filesystem::path out;
};

TEST_F(NcOutput, StatementsWriteTheirItems) {
  struct Case {
    const char* what;
    std::string post;
    std::function<void(post_context*)> parameters;
    std::string expected;
    int32_t unset_warnings;
  } cases[] = {
      {"line ends never make an empty line",
       "STARTUP:\n  OUTPUT \"G0\" \\J;\n  OUTPUT \\J;\n  OUTPUT \"G1\" \\J \\J;\n", {}, "G0\r\nG1\r\n", 0},
      {"the new-line block numbers lines and wraps at SEQ_MAX",
       "NEW_LINE_IS $;\n  OUTPUT \\J \"N\" SEQ_NUM \" \";\nSTARTUP:\n  SEQ_START = 10;\n  SEQ_INC = 10;\n"
       "  SEQ_MAX = 30;\n  SEQ_NUM = 20;\n  OUTPUT $ \"A\";\n  OUTPUT $ \"B\";\n  OUTPUT $ \"C\" \\J;\n",
       {}, "N20 A\r\nN30 B\r\nN10 C\r\n", 0},
      {"upper case leaves the line prefix alone", "STARTUP:\n  TRACE_LINENO = 1;\n  OUTPUT \"g1 x10\" \\J;\n",
       [](post_context* c) { c->parameters[108].int_value = 2; }, "[L0003] G1 X10\r\n", 0},
      {"lower case leaves the line prefix alone", "STARTUP:\n  TRACE_LINENO = 1;\n  OUTPUT \"G1 X10\" \\J;\n",
       [](post_context* c) { c->parameters[108].int_value = 3; }, "[L0003] g1 x10\r\n", 0},
      {"line and block prefixes", "STARTUP:\n  TRACE_LINENO = 1;\n  TRACE_TPBLOCK = 1;\n  OUTPUT \"A\" \\J;\n"
       "  TRACE_LINENO = 0;\n  OUTPUT \"B\";\n  OUTPUT \"C\" \\J;\n",
       {}, "[L0004, B000012] A\r\n[B000012] BC\r\n", 0},
      {"TAB_ moves to the next position, again to the one after",
       "SET_TABS 8 16;\nSTARTUP:\n  OUTPUT \"ab\" TAB_ TAB_ \"x\" \\J;\n  OUTPUT \"12345678901234567\" TAB_ \"y\" \\J;\n",
       {}, "ab" + std::string(13, ' ') + "x\r\n12345678901234567y\r\n", 0},
      {"SUPPRESS_BLANKS drops blanks at the start of a line",
       "STARTUP:\n  SUPPRESS_BLANKS = 1;\n  OUTPUT \"  G1\" \" X1\" \\J;\n  OUTPUT \" \" \"  \" \"G2\" \\J;\n", {},
       "G1 X1\r\nG2\r\n", 0},
      {"a variable without a value writes nothing and warns once",
       "FORMAT (COORDINATES) NEVER;\nSTARTUP:\n  OUTPUT \"X\" NEVER \"Y\" NEVER \\J;\n", {}, "XY\r\n", 1},
      {"a modal variable is not set after it is written",
       "FORMAT (USER_1) COUNT;\nMODAL COUNT;\nSTARTUP:\n  COUNT = 7;\n  OUTPUT \"C\" COUNT;\n  IF_SET (COUNT)\n"
       "    OUTPUT \" again\";\n  END_IF;\n  OUTPUT \\J;\n",
       {}, "C7\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages().clear();
    ASSERT_NE(load(c.post, c.parameters), nullptr);
    set_number(SV_BLOCK_NUM, 0, 12);
    EXPECT_EQ(run("STARTUP"), 1) << (runtime_errors().empty() ? "" : runtime_errors()[0]);
    close_all_outputs();
    EXPECT_EQ(output("OUT"), c.expected);
    EXPECT_EQ(count_of(messages(), "unset NEVER"), c.unset_warnings);
    free_post();
    std::filesystem::remove(out / "OUT");
  }
}

TEST_F(NcOutput, RedirectionsWriteNumberedLetterFiles) {
  ASSERT_NE(load("STARTUP:\n  OUTPUT \"main\" \\J;\n  OUTPUT_REDIRECT \"B\";\n  OUTPUT \"first \" OUTPUT_EXTENSION \\J;\n"
                 "  OUTPUT_CLOSE;\n  OUTPUT_BACK;\n  OUTPUT_REDIRECT \"b\";\n  OUTPUT \"second\" \\J;\n"
                 "  OUTPUT_BACK;\n  OUTPUT \"main again\" OUTPUT_EXTENSION \\J;\n"),
            nullptr);
  EXPECT_EQ(run("STARTUP"), 1);
  EXPECT_TRUE(output_is_main());
  close_all_outputs();
  EXPECT_EQ(output("OUT"), "main\r\nmain again\r\n");
  EXPECT_EQ(output("OUT._b01"), "first b\r\n");
  EXPECT_EQ(output("OUT._b02"), "second\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"OUT", "OUT._b01", "OUT._b02"}));
}

TEST_F(NcOutput, RedirectionMistakes) {
  struct Case {
    const char* what;
    const char* statements;
    int32_t result;
    const char* message;  // the tail of the run-time error or warning
    bool error;
  } cases[] = {
      {"the same letter twice", "  OUTPUT_REDIRECT \"b\";\n  OUTPUT_REDIRECT \"B\";\n", 0, "msg 1148 letter b", true},
      {"twelve letters",
       "  OUTPUT_REDIRECT \"a\";\n  OUTPUT_REDIRECT \"b\";\n  OUTPUT_REDIRECT \"c\";\n  OUTPUT_REDIRECT \"d\";\n"
       "  OUTPUT_REDIRECT \"e\";\n  OUTPUT_REDIRECT \"f\";\n  OUTPUT_REDIRECT \"g\";\n  OUTPUT_REDIRECT \"h\";\n"
       "  OUTPUT_REDIRECT \"i\";\n  OUTPUT_REDIRECT \"j\";\n  OUTPUT_REDIRECT \"k\";\n  OUTPUT_REDIRECT \"l\";\n",
       0, "msg 1149", true},
      {"OUTPUT_BACK without a redirection", "  OUTPUT_BACK;\n  OUTPUT \"x\";\n", 1, "msg 1150", false},
      {"OUTPUT_CLOSE without a redirection", "  OUTPUT_CLOSE;\n  OUTPUT \"x\";\n", 1, "msg 1151", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime_errors().clear();
    messages().clear();
    ASSERT_NE(load(std::string("STARTUP:\n") + c.statements), nullptr);
    EXPECT_EQ(run("STARTUP"), c.result);
    EXPECT_EQ(count_of(c.error ? runtime_errors() : messages(), c.message), 1);
    EXPECT_EQ(error_occurred(), c.error);
    close_all_outputs();
    free_post();
  }
}

TEST_F(NcOutput, PrintChannelsAndTheMessageFile) {
  // PRINT0 writes Print0.txt into the current folder; the test's folder is removed after it, so
  // the folder before comes back at the end.
  struct folder_back {
    std::filesystem::path folder;
    ~folder_back() {
      std::error_code ignored;
      std::filesystem::current_path(folder, ignored);
    }
  } back{std::filesystem::current_path()};
  ASSERT_EQ(chdir(root.c_str()), 0);
  ASSERT_NE(load("STARTUP:\n  PRINT0 \"zero\" \\J;\n  PRINT1 \"tools\" \\J;\n  PRINT2 \"nowhere\" \\J;\n"
                 "  PRINT \"note\";\n  OUTPUT \"nc\" \\J;\n",
                 [](post_context* c) {
                   set_text_parameter(c, 82, " t l s");
                   c->parameters[80].int_value = 1;
                 }),
            nullptr);
  EXPECT_EQ(run("STARTUP"), 1);
  close_all_outputs();
  EXPECT_EQ(read((root / "Print0.txt").string()), "zero\r\n");
  EXPECT_EQ(output("OUT.tls"), "tools\r\n");
  EXPECT_EQ(output("OUT.msg.txt"), "note\r\n");
  EXPECT_EQ(message_file_texts(), (std::vector<std::string>{"note", "\n"}));
  EXPECT_EQ(files(), (std::set<std::string>{"OUT", "OUT.tls", "OUT.msg.txt"}));
}

TEST_F(NcOutput, LimitsCutTheNcProgram) {
  struct Case {
    const char* what;
    int32_t lines;
    double tape_metres;
    const char* statements;
    bool cut;
    int32_t lines_over;
  } cases[] = {
      {"two lines of three", 3, 0, "  OUTPUT \"1\" \\J;\n", false, 0},
      {"the line limit reached", 3, 0, "  OUTPUT \"1\" \\J \"2\" \\J;\n", true, 0},
      {"more than one line over the limit", 3, 0, "  OUTPUT \"1\" \\J \"2\" \\J \"3\" \\J \"4\" \\J;\n", true, 1},
      {"a limit of 1 is no limit", 1, 0, "  OUTPUT \"1\" \\J \"2\" \\J \"3\" \\J;\n", false, 0},
      {"the tape length reached (0.01 m is 4 characters)", 0, 0.01, "  OUTPUT \"123\" \\J;\n", true, 0},
      {"below the tape length", 0, 0.01, "  OUTPUT \"12\";\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages().clear();
    ASSERT_NE(load(std::string("STARTUP:\n") + c.statements + "BEGINNING OF TAPE:\n  OUTPUT \"next\" \\J;\n",
                   [&](post_context* context) {
                     context->parameters[1].int_value = c.lines;
                     context->parameters[2].real_value = c.tape_metres;
                   }),
              nullptr);
    set_number(SV_CUT_FILE, 0, 0);
    EXPECT_EQ(run("STARTUP"), 1);
    EXPECT_EQ(get_int(SV_CUT_FILE), c.cut ? 1 : 0);
    if (c.cut) {
      cut_report();
      close_current_output();
      EXPECT_EQ(run("BEGINNING OF TAPE"), 1);
      close_all_outputs();
      EXPECT_EQ(output("OUT._01"), "next\r\n");
      EXPECT_EQ(count_of(messages(), "next file 1"), 1);
      EXPECT_EQ(count_of(messages(), "lines over"), c.lines_over);
    }
    close_all_outputs();
    free_post();
    for (const char* name : {"OUT", "OUT._01"}) std::filesystem::remove(out / name);
  }
}

// The next NC file that cannot be created stops the run instead of dropping what follows.
TEST_F(NcOutput, NextFileThatCannotBeCreatedIsAnError) {
  ASSERT_NE(load("STARTUP:\n  OUTPUT \"1\" \\J \"2\" \\J;\nBEGINNING OF TAPE:\n  OUTPUT \"3\" \\J;\n",
                 [](post_context* c) { c->parameters[1].int_value = 2; }),
            nullptr);
  std::filesystem::create_directory(out / "OUT._01");
  EXPECT_EQ(run("STARTUP"), 1);
  ASSERT_EQ(get_int(SV_CUT_FILE), 1);
  cut_report();
  close_current_output();
  EXPECT_EQ(run("BEGINNING OF TAPE"), 0);
  EXPECT_TRUE(error_occurred());
  EXPECT_EQ(count_of(runtime_errors(), "msg 1153"), 1);
  EXPECT_EQ(output("OUT"), "1\r\n2\r\n");
}

TEST_F(NcOutput, SubroutinesCollectedInTheBufferFollowTheProgram) {
  ASSERT_NE(load("STARTUP:\n  OUTPUT \"SUB\";\nBEGINNING OF TAPE:\n  OUTPUT \"A\";\nEND OF TAPE:\n  OUTPUT \"B\" \\J;\n"),
            nullptr);
  ASSERT_EQ(open_subroutine_buffer(2), 1);
  EXPECT_TRUE(std::filesystem::exists(out / "kvo2subs_temp_buff.txt"));
  EXPECT_EQ(run("BEGINNING OF TAPE"), 1);
  EXPECT_EQ(set_subroutine_output(true), 1);
  EXPECT_EQ(run("STARTUP"), 1);
  EXPECT_EQ(set_subroutine_output(false), 1);
  EXPECT_EQ(run("END OF TAPE"), 1);
  EXPECT_EQ(flush_subroutine_buffer(), 1);
  close_all_outputs();
  EXPECT_EQ(output("OUT"), "AB\r\nSUB\r\n");
  EXPECT_EQ(files(), std::set<std::string>{"OUT"});
}

TEST_F(NcOutput, SubroutinesInFilesOfTheirOwn) {
  ASSERT_NE(load("STARTUP:\n  OUTPUT \"in \" OUTPUT_EXTENSION \\J;\nBEGINNING OF TAPE:\n  OUTPUT_REDIRECT \"c\";\n",
                 [](post_context* c) { c->parameters[3].int_value = 1; }),
            nullptr);
  ASSERT_EQ(open_subroutine_buffer(120), 1);  // 120 subroutines: three digits
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(set_subroutine_output(true), 1);
    EXPECT_EQ(run("STARTUP"), 1);
    EXPECT_EQ(set_subroutine_output(false), 1);
  }
  EXPECT_TRUE(output_is_main());
  EXPECT_EQ(output("OUT._s001"), "in s\r\n");
  EXPECT_EQ(output("OUT._s002"), "in s\r\n");

  // No redirection inside a subroutine unless the definition allows it.
  EXPECT_EQ(set_subroutine_output(true), 1);
  EXPECT_EQ(run("BEGINNING OF TAPE"), 0);
  EXPECT_EQ(count_of(runtime_errors(), "msg 1211"), 1);
  engine().current_post->parameters[100].int_value = 1;
  engine().current_post->parameters[179].int_value = 1;
  reset_output(engine().current_post);
  set_error_occurred(false);
  EXPECT_EQ(set_subroutine_output(true), 1);
  EXPECT_EQ(run("BEGINNING OF TAPE"), 1);
}

TEST_F(NcOutput, AppendedFilesKeepTheirLinesAndTakeTheCase) {
  ASSERT_NE(load("STARTUP:\n  OUTPUT \"G1\";\n", [](post_context* c) { c->parameters[108].int_value = 2; }), nullptr);
  std::string long_line(700, 'x');
  std::string path = write("part.txt", "first line\r\n" + long_line + "\r\nlast");
  EXPECT_EQ(run("STARTUP"), 1);
  EXPECT_EQ(append_file_to_output(path.c_str()), 1);
  EXPECT_EQ(append_file_to_output((root / "missing.txt").c_str()), 0);
  EXPECT_EQ(count_of(messages(), "msg 1152"), 1);
  close_all_outputs();
  EXPECT_EQ(output("OUT"), "G1\r\nFIRST LINE\r\n" + std::string(700, 'X') + "\r\nLAST");
}

TEST_F(NcOutput, NothingIsWrittenForReportsOrWhileSuspended) {
  for (bool report_only : {true, false}) {
    SCOPED_TRACE(report_only ? "report only" : "OUTPUT_SUSPEND");
    std::string suspend = report_only ? "" : "  OUTPUT_SUSPEND = 1;\n";
    ASSERT_NE(load("STARTUP:\n" + suspend + "  OUTPUT \"x\" \\J;\n  PRINT1 \"y\";\n",
                   [](post_context* c) { set_text_parameter(c, 82, "tls"); }),
              nullptr);
    set_output_report_only(report_only);
    EXPECT_EQ(run("STARTUP"), 1);
    close_all_outputs();
    EXPECT_TRUE(files().empty());
    set_output_report_only(false);
    free_post();
  }
}

TEST_F(NcOutput, SequenceLevelsNestTenDeep) {
  ASSERT_NE(load("STARTUP:\n  SEQ_START = 1;\n"), nullptr);
  EXPECT_EQ(run("STARTUP"), 1);
  set_number(SV_SEQ_NUM, 0, 50);
  for (int32_t i = 0; i < max_sequence_levels; ++i) EXPECT_EQ(seq_level_next(), 1);
  EXPECT_EQ(get_int(SV_SEQ_NUM), 1);
  EXPECT_EQ(seq_level_next(), 0);
  EXPECT_EQ(count_of(runtime_errors(), "msg 1134"), 1);
  for (int32_t i = 0; i < max_sequence_levels; ++i) EXPECT_EQ(seq_level_back(), 1);
  EXPECT_EQ(get_int(SV_SEQ_NUM), 50);
  EXPECT_EQ(seq_level_back(), 0);
  EXPECT_EQ(count_of(runtime_errors(), "msg 1135"), 1);
}

}  // namespace

// Sample posts run over the sample toolpaths (their files against golden copies are the run tests'
// part): every NC program must pass the G-code checker with CR LF line ends.
class NcRuns : public kvotest::RunFolderTest {
 protected:
  void SetUp() override {
    RunFolderTest::SetUp();
    set_message_text_hook(message_texts);
    message_file_texts().clear();
    set_message_output_hook([](const char* text) { message_file_texts().push_back(text); });
  }
  void TearDown() override {
    set_message_output_hook(nullptr);
    RunFolderTest::TearDown();
  }
  // Compiles the sample post, loads it to run and loads the sample toolpath.
  bool load_sample(const std::string& post, const std::string& toolpath) {
    free_toolpath_index();
    return RunFolderTest::load_sample(post) && load_sample_toolpath(toolpath);
  }
  int32_t run() {
    std::filesystem::remove_all(root / "out");
    std::filesystem::create_directories(root / "out");
    messages().clear();
    runtime_errors().clear();
    char name[run_name_size] = "OUT";
    return run_post(nullptr, name, nullptr, nullptr, 0.01, 0);
  }
  std::map<std::string, std::string> written() { return folder_files(root / "out"); }

  static std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files[entry.path().filename().string()] = read(entry.path().string());
    return files;
  }
};

bool only_crlf_line_ends(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

// The standard post's program parses cleanly, with the motion blocks of the toolpath and of the
// connections to its procedures: rapid moves, feed moves, the arc and the drill cycles of the hole
// array. The connections bring 14 rapid moves (across and down after each of the four tool changes
// that machining follows, across to each of the six copies of the holes) and take the place of
// the toolpath's approaches to the first cuts (two rapid and two feed moves).
TEST_F(NcRuns, StandardPostPassesTheGcodeChecker) {
  ASSERT_TRUE(load_sample("MILL3X", "MILL3X_DEMO")) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
  ASSERT_EQ(run(), 1) << (runtime_errors().empty() ? "" : runtime_errors()[0]);
  std::string program = written()["OUT"];
  EXPECT_TRUE(only_crlf_line_ends(program));
  gcode::report report = gcode::check(program);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_TRUE(report.ended);
  EXPECT_EQ(report.rapid_moves, 29);
  EXPECT_EQ(report.feed_moves, 30);
  EXPECT_EQ(report.arc_moves, 1);
  EXPECT_EQ(report.cycles, 21);
  EXPECT_EQ(report.tool_changes, 6);
}

// The demo part of the README (a face, a pocket with its contour, four holes) makes a program a
// control takes: three tool changes, the pocket's corners as arcs, the holes drilled to their
// bottom below the top with the R plane above it, and no warning of an unknown procedure.
TEST_F(NcRuns, SamplePlateMakesACleanProgram) {
  ASSERT_TRUE(load_sample("MILL3X", "MILL3X_PLATE")) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
  ASSERT_EQ(run(), 1) << (runtime_errors().empty() ? "" : runtime_errors()[0]);
  std::string program = written()["OUT"];
  gcode::report report = gcode::check(program);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_TRUE(report.ended);
  EXPECT_EQ(report.tool_changes, 3);
  EXPECT_EQ(report.arc_moves, 8);
  EXPECT_EQ(report.cycles, 4);
  auto occurrences = [&](const std::string& text) {
    int32_t n = 0;
    for (size_t at = program.find(text); at != std::string::npos; at = program.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences("G99 G81"), 4);
  EXPECT_EQ(occurrences(" Z-17. R2. F180\r\n"), 4);
  for (const std::string& warning : kvotest::warnings()) EXPECT_EQ(warning.find("msg 1197"), std::string::npos);
}

// A definition file of 40 lines and 2 m of tape cuts the program into OUT, OUT._01 ...: each file a
// program of its own, its warnings given, and the message file written beside them.
TEST_F(NcRuns, CutPostWritesProgramsOfTheirOwn) {
  ASSERT_TRUE(load_sample("MILL3X_CUT", "MILL3X_DEMO")) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
  engine().current_post->parameters[80].int_value = 1;  // the message file
  ASSERT_EQ(run(), 1) << (runtime_errors().empty() ? "" : runtime_errors()[0]);
  std::map<std::string, std::string> files = written();

  std::vector<std::string> programs;
  for (const auto& [file, text] : files)
    if (file == "OUT" || file.rfind("OUT._", 0) == 0) programs.push_back(file);
  ASSERT_GT(programs.size(), 2u);
  int32_t motions = 0;
  for (size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(programs[i]);
    const std::string& text = files[programs[i]];
    EXPECT_TRUE(only_crlf_line_ends(text));
    gcode::report report = gcode::check(text);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_TRUE(report.ended);
    // Every program but the last reached the line limit (40) or the tape length (787 characters).
    if (i + 1 < programs.size()) {
      size_t line_ends = std::count(text.begin(), text.end(), '\n');
      size_t characters = text.size() - std::count(text.begin(), text.end(), '\r');
      EXPECT_TRUE(line_ends >= 39 || characters >= 787) << line_ends << " lines, " << characters << " characters";
    }
    motions += report.motions();
    if (i > 0) {
      EXPECT_EQ(count_of(messages(), "next file " + std::to_string(i)), 1);
    }
  }
  EXPECT_NE(files["OUT.pr2"].find("Programs: " + std::to_string(programs.size()) + "\r\n"), std::string::npos);
  EXPECT_NE(files["OUT.pr2"].find("Motion blocks: " + std::to_string(motions) + "\r\n"), std::string::npos);
  EXPECT_NE(files["OUT.msg.txt"].find("check the clamps, then go on\r\n"), std::string::npos);
  std::string handed;
  for (const std::string& text : message_file_texts()) handed += text;
  EXPECT_NE(handed.find("check the clamps, then go on\n"), std::string::npos);
}

// The programs after a cut begin with the part of the run: BEGINNING OF TAPE "aftercut" runs with
// no record, and the part's name and path stay those of the toolpath.
TEST_F(NcRuns, ProgramsAfterACutKeepThePart) {
  ASSERT_TRUE(load_sample("MILL3X_CUT", "MILL3X_DEMO")) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
  std::string source = read((root / "posts" / "MILL3X_CUT.ex2").string());
  const std::string start = "  KVO_CALLPROC PROGRAM_START ();\n";
  size_t at = source.find(start, source.find("BEGINNING OF TAPE: aftercut:"));
  ASSERT_NE(at, std::string::npos);
  source.insert(at + start.size(), "  OUTPUT $ \"(PART \" PART_NAME \" IN \" PART_PATH \")\";\n");
  write("posts/MILL3X_CUT.ex2", source);
  ASSERT_EQ(compile_post("MILL3X_CUT"), 1);
  ASSERT_EQ(load_post("MILL3X_CUT", false), 1);
  ASSERT_EQ(run(), 1) << (runtime_errors().empty() ? "" : runtime_errors()[0]);
  std::map<std::string, std::string> files = written();
  ASSERT_NE(files["OUT"].find("(PART bracket, left side)"), std::string::npos);
  for (const char* next : {"OUT._01", "OUT._02"})
    EXPECT_NE(files[next].find("(PART bracket, left side IN C:\\parts\\brackets\\)"), std::string::npos)
        << next << ":\n" << files[next].substr(0, 200);
}

// The checker itself: a clean program with its counts, and one fault per program.
TEST(GcodeChecker, CountsMovesAndFindsFaults) {
  gcode::report good = gcode::check(
      "%\r\nO1000 (SAMPLE)\r\nN10 G17 G21 G90 G40\r\nN20 T01 M06 (TOOL, 10 MM)\r\nN30 S3000 M03 M08\r\n"
      "N40 G00 X0. Y0. Z5.\r\nN50 G01 Z-1. F800\r\nN60 X40.\r\nN70 G03 X40. Y20. I0. J10.\r\n"
      "N80 G99 G81 X10. Y10. Z-12. R2. F150\r\nN90 X20.\r\nN100 G80\r\nN110 G91 G28 Z0\r\nN120 M30\r\n%\r\n");
  EXPECT_TRUE(good.errors.empty()) << good.errors.front();
  EXPECT_EQ(good.rapid_moves, 1);
  EXPECT_EQ(good.feed_moves, 2);
  EXPECT_EQ(good.arc_moves, 1);
  EXPECT_EQ(good.cycles, 2);
  EXPECT_EQ(good.tool_changes, 1);
  EXPECT_TRUE(good.ended);

  struct Case {
    const char* program;
    const char* error;
  } cases[] = {
      {"G00 X1.\n\nG00 X2.\n", "empty line"},
      {"G00 G01 X1.\n", "two G codes of one modal group"},
      {"G17 G18\n", "two G codes of one modal group"},
      {"G20 G21\n", "two G codes of one modal group"},
      {"G90 G91\n", "two G codes of one modal group"},
      {"G00 X1.2.3\n", "malformed number"},
      {"G00 X-\n", "malformed number"},
      {"G00 X1. X2.\n", "letter twice"},
      {"G01 X1. F0\n", "feed not above 0"},
      {"G01 X1.\n", "feed motion without a feed"},
      {"F100\nG02 X1. Y1.\n", "arc without a centre"},
      {"G07 X1.\n", "unknown G code"},
      {"M123\n", "unknown M code"},
      {"M03 M05\n", "two M codes of one group"},
      {"T1.5 M06\n", "integer expected"},
      {"X1.\n", "axis words without a motion mode"},
      {"G00 X1. (open\n", "unbalanced comment"},
      {"G00 E1.\n", "unknown letter"},
      {"S-100 M03\n", "negative spindle speed"},
      {"G00 N10 X1.\n", "block number not first"},
  };
  for (const Case& c : cases) {
    gcode::report bad = gcode::check(c.program);
    ASSERT_EQ(bad.errors.size(), 1u) << c.program;
    EXPECT_NE(bad.errors[0].find(c.error), std::string::npos) << bad.errors[0];
  }
}
