#include "post/engine/run/execution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/registry.h"
#include "post/engine/language/variables.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

namespace fs = std::filesystem;
using kvotest::messages;
using kvotest::plain;
using kvotest::record;
using kvotest::runtime_errors;

std::vector<std::string>& system_calls() {
  static std::vector<std::string> list;
  return list;
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

int count(const std::vector<std::string>& texts, const std::string& part) {
  int n = 0;
  for (const std::string& text : texts) n += text.find(part) != std::string::npos;
  return n;
}

std::string motion_at(int block, const std::string& x, int qualifier = 0) {
  return record(BLOCK_LINEAR_MOTION, qualifier,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_LIN_MOV, "\"2"}, {SV_X_CURPOS, x}, {SV_Y_CURPOS, "0"},
                 {SV_Z_CURPOS, "0"}});
}

// Added to a post whose cases look at the records' own blocks: the connection to the first motion
// writes nothing.
const char* const quiet_connections =
    "BEGINNING OF CONNECT:\n  OUTPUT_SUSPEND = 1;\nEND OF CONNECT:\n  OUTPUT_SUSPEND = 0;\n";

// A post of its own and a toolpath of its own, run into the output folder.
class ExecutionTest : public kvotest::RunFolderTest {
 protected:
  void SetUp() override {
    RunFolderTest::SetUp();
    system_calls().clear();
    set_system_calls_allowed(-1);
    set_system_call_time_limit(default_system_call_time_limit_ms);
  }
  void TearDown() override {
    set_system_call_hook(nullptr);
    set_system_calls_allowed(-1);
    RunFolderTest::TearDown();
  }

  // One procedure holding the records, inside a tape and a toolpath.
  void toolpath(const std::vector<std::string>& body) {
    std::vector<std::string> records = {plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2),
                                        kvotest::begin_proc(3, 1)};
    records.insert(records.end(), body.begin(), body.end());
    for (int32_t code : {BLOCK_END_OF_PROC, BLOCK_END_OF_TOOLPATH, BLOCK_END_OF_TAPE}) records.push_back(plain(code, 90 + code));
    write("toolpaths/t.KVO2", kvotest::toolpath_text(records));
    ASSERT_EQ(load_toolpath_file("t", 0), 1);
  }
  int32_t run(std::string& nc) {
    char name[run_name_size] = "NC";
    int32_t result = run_post(nullptr, name, nullptr, nullptr, 0.01, 0);
    nc = read((root / "out" / "NC").string());
    std::erase(nc, '\r');
    return result;
  }
  double number(const char* name) { return get_number(find_variable(name), 0); }
};

TEST_F(ExecutionTest, StatementsWriteWhatTheyCompute) {
  struct Case {
    const char* name;
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"split into two", "STR_SPLIT \"a,b,c\" \",\" A B; OUTPUT A \"|\" B \\J;", "a|b,c\n"},
      {"split into four", "STR_SPLIT \"a,b,c\" \",\" A B C D; OUTPUT A \"|\" B \"|\" C \"|\" D \"|\" \\J;", "a|b|c||\n"},
      {"split with a missing delimiter", "STR_SPLIT \"abc\" \";\" A B; OUTPUT A \"|\" B \"|\" \\J;", "abc||\n"},
      {"repeat runs the body first", "N = 5; REPEAT N = N + 1; UNTIL (N > 0); A = N; OUTPUT A \\J;", "6\n"},
      {"repeat until", "N = 0; REPEAT N = N + 1; UNTIL (N >= 3); A = N; OUTPUT A \\J;", "3\n"},
      {"if else", "N = 2; IF (N == 1) OUTPUT \"one\" \\J; ELSE OUTPUT \"other\" \\J; END_IF;", "other\n"},
      {"number into text", "N = 2.5; A = N; OUTPUT A \\J;", "2.5\n"},
      {"text into number", "N = \"12.5\"; A = N; N = \"abc\"; B = N; OUTPUT A \",\" B \\J;", "12.5,0\n"},
      {"procedure call", "KVO_CALLPROC SHOW (\"x\", 4); OUTPUT \"[\" KVO_PROC_NAME \"]\" \\J;", "x 4 SHOW\n[]\n"},
      {"sequence levels",
       "SEQ_START = 100; SEQ_NUM = 7; SEQ_LEVEL_NEXT; A = SEQ_NUM; SEQ_LEVEL_BACK; B = SEQ_NUM; OUTPUT A \",\" B \\J;",
       "100,7\n"},
      {"set flags", "A = \"v\"; SET_OFF A; IF_SET (A) OUTPUT \"set\" \\J; ELSE OUTPUT \"unset\" \\J; END_IF;", "unset\n"},
      {"indexed element", "L[2] = \"two\"; SET_ON L; OUTPUT L[2] \\J;", "two\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = std::string("FORMAT (CHARACTER) A B C D L[3];\nFORMAT (USER_1) N;\nMODAL A;\n") +
                         "KVO_PROCDEF SHOW;\nKVO_PROCPARAM (CHARACTER) P1;\nKVO_PROCPARAM (USER_1) P2;\n"
                         "  B = P2;\n  OUTPUT P1 \" \" B \" \" KVO_PROC_NAME \\J;\n"
                         "BEGINNING OF TAPE:\n  " + c.body + "\n";
    ASSERT_TRUE(load(source));
    toolpath({});
    std::string nc;
    EXPECT_EQ(run(nc), 1);
    EXPECT_EQ(nc, c.expected);
    EXPECT_TRUE(runtime_errors().empty()) << runtime_errors()[0];
    free_post();
  }
}

TEST_F(ExecutionTest, FailingStatementsStopTheRun) {
  struct Case {
    const char* body;
    const char* message;
  };
  std::string elevens;
  for (int i = 0; i < 11; ++i) elevens += "SEQ_LEVEL_NEXT; ";
  const Case cases[] = {
      {"N = 0; REPEAT N = N + 1; UNTIL (N < 0);", "msg 1132"},
      {elevens.c_str(), "msg 1134"},
      {"SEQ_LEVEL_BACK;", "msg 1135"},
      {"SET_OUTPUT_UCS 9 1;", "msg 1136"},
      {"SET_OUTPUT_UCS 1 9;", "msg 1137"},
      {"X_OUTPUT_UCS = 0; I_OUTPUT_UCS = 0; K_OUTPUT_UCS = 0; SET_OUTPUT_UCS 1 5;", "msg 1138"},
      {"K_OUTPUT_UCS = 1; IX_OUTPUT_UCS = 0; SET_OUTPUT_UCS 1 5;", "msg 1139"},
      {"K_OUTPUT_UCS = 1; IX_OUTPUT_UCS = 1; KX_OUTPUT_UCS = 1; SET_OUTPUT_UCS 1 5;", "msg 1140"},
      {"DEFINE_MACHINE 5 0 0;", "msg 1141"},
      {"DEFINE_MACHINE 0 21 0;", "msg 1142"},
      {"M5_A_MIN_ANG = 0; M5_A_MAX_ANG = 10; MOVE_MANUAL 0 0 0 20 0;", "msg 1144"},
      {"M5_B_MIN_ANG = 10; M5_B_MAX_ANG = 20; MOVE_MANUAL 0 0 0 0 5;", "msg 1145"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(load(std::string("FORMAT (USER_1) N;\nBEGINNING OF TAPE:\n  ") + c.body +
                     "\n  OUTPUT \"after\" \\J;\nEND OF FILE:\n  OUTPUT \"end\" \\J;\n"));
    toolpath({});
    runtime_errors().clear();
    std::string nc;
    EXPECT_EQ(run(nc), 0);
    EXPECT_EQ(nc.find("after"), std::string::npos);
    EXPECT_EQ(nc.find("end"), std::string::npos);
    EXPECT_TRUE(contains(runtime_errors(), c.message)) << (runtime_errors().empty() ? "none" : runtime_errors()[0]);
    free_post();
  }
}

TEST_F(ExecutionTest, RepeatEndsAfterItsRoundLimit) {
  ASSERT_TRUE(load("FORMAT (USER_1) N;\nBEGINNING OF TAPE:\n  N = 0;\n  REPEAT N = N + 1; UNTIL (N < 0);\n"));
  toolpath({});
  std::string nc;
  EXPECT_EQ(run(nc), 0);
  EXPECT_EQ(number("N"), 100001);  // the round that passes the limit still runs
  EXPECT_EQ(count(runtime_errors(), "msg 1132"), 1);
}

TEST_F(ExecutionTest, StopWritesItsLineAndText) {
  ASSERT_TRUE(load("BEGINNING OF TAPE:\n  OUTPUT \"a\" \\J;\n\n  KVO_STOP \"tool missing\";\n  OUTPUT \"b\" \\J;\n"));
  toolpath({});
  std::string nc;
  EXPECT_EQ(run(nc), 0);
  EXPECT_EQ(nc, "a\n");
  EXPECT_TRUE(contains(messages(), "Execution stopped at line 4: tool missing.\n"));
}

TEST_F(ExecutionTest, BlocksFallBackToTheirPlainForm) {
  struct Case {
    const char* name;
    const char* blocks;
    std::vector<std::string> records;
    const char* expected;
    int missing_warnings;
  };
  const Case cases[] = {
      {"fast3d runs the fast block", "LINEAR MOTION:\n OUTPUT \"P\" \\J;\nLINEAR MOTION: fast:\n OUTPUT \"F\" \\J;\n",
       {motion_at(10, "1", 2)}, "F\n", 0},
      {"fast3d runs the plain block", "LINEAR MOTION:\n OUTPUT \"P\" \\J;\n", {motion_at(10, "1", 2)}, "P\n", 0},
      // After a feed motion: a procedure of rapids alone has nothing to machine.
      {"a rapid record runs the fast block", "LINEAR MOTION:\n OUTPUT \"P\" \\J;\nLINEAR MOTION: fast:\n OUTPUT \"F\" \\J;\n",
       {motion_at(10, "1"), record(BLOCK_LINEAR_MOTION, 0, {{SV_BLOCK_NUM, "11"}, {SV_LIN_MOV, "\"1"}, {SV_X_CURPOS, "2"}})},
       "P\nF\n", 0},
      {"cycle off without its block", "CYCLE:\n OUTPUT \"C\" \\J;\n",
       {record(BLOCK_CYCLE, 1, {{SV_BLOCK_NUM, "10"}})}, "", 0},
      {"a missing motion block warns once", "STARTUP:\n N = 0;\n",
       {motion_at(10, "1"), motion_at(11, "2"), motion_at(12, "3")}, "", 1},
      {"a repeated position runs no block", "LINEAR MOTION:\n OUTPUT \"L\" X_CURPOS Y_CURPOS Z_CURPOS \\J;\n",
       {motion_at(10, "1"), motion_at(11, "1"), motion_at(12, "2")}, "L1.0.0.\nL2.0.0.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(std::string("FORMAT (USER_1) N;\nMODAL X_CURPOS Y_CURPOS Z_CURPOS;\n") + c.blocks +
                     quiet_connections));
    toolpath(c.records);
    messages().clear();
    std::string nc;
    EXPECT_EQ(run(nc), 1);
    EXPECT_EQ(nc, c.expected);
    EXPECT_EQ(count(messages(), "msg 1199"), c.missing_warnings);
    free_post();
  }
}

TEST_F(ExecutionTest, RecordsLoadIntoTheirVariables) {
  const std::string source =
      "FORMAT (CHARACTER) A;\nMODAL X_CURPOS Y_CURPOS Z_CURPOS;\n"
      "STARTUP:\n  REVERSE_X_AXIS = R;\n"
      "LINEAR MOTION:\n  A = X_CURPOS;\n  OUTPUT \"L \" A \" \" MCH_COOL \\J;\n"
      "CUTTER COMPENSATION:\n  OUTPUT \"comp\" \\J;\n"
      "MESSAGE:\n  OUTPUT \"[\" MESS_STR \"]\";\n" +
      std::string(quiet_connections);
  struct Case {
    const char* name;
    const char* reverse;
    std::vector<std::string> records;
    const char* expected;
  };
  const Case cases[] = {
      {"reversed X", "1", {motion_at(10, "5")}, "L -5 \n"},
      {"compensation 0 runs no block", "0",
       {record(BLOCK_CUTTER_COMPENSATION, 0, {{SV_BLOCK_NUM, "9"}, {SV_CUTCOM_ON, "\"0"}}), motion_at(10, "5")},
       "L 5 \n"},
      {"compensation on runs its block", "0",
       {record(BLOCK_CUTTER_COMPENSATION, 0, {{SV_BLOCK_NUM, "9"}, {SV_CUTCOM_ON, "\"2"}}), motion_at(10, "5")},
       "comp\nL 5 \n"},
      // Coolant records before the first motion are in force for the procedure; these come after.
      {"coolant off to off changes nothing", "0",
       {motion_at(10, "5"), record(BLOCK_COOLANT, 0, {{SV_BLOCK_NUM, "11"}, {SV_MCH_COOL, "\"1"}}), motion_at(12, "6")},
       "L 5 \nL 6 \n"},
      {"flood then off takes the flood-off code", "0",
       {motion_at(10, "5"), record(BLOCK_COOLANT, 0, {{SV_BLOCK_NUM, "11"}, {SV_MCH_COOL, "\"2"}}),
        record(BLOCK_COOLANT, 0, {{SV_BLOCK_NUM, "12"}, {SV_MCH_COOL, "\"1"}}), motion_at(13, "6")},
       "L 5 \nL 6 FLOODOFF\n"},
      {"a long message in pieces", "0",
       {record(BLOCK_MESSAGE, 0, {{SV_BLOCK_NUM, "9"}, {SV_MESS_STR, "\"0123456789abcdefghijKLMNO"}})},
       "[0123456789][abcdefghij][KLMNO]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = source;
    text.replace(text.find("= R;"), 4, std::string("= ") + c.reverse + ";");
    ASSERT_TRUE(load(text));
    post_context* post = engine().current_post;
    post->parameters[30].int_value = 10;  // longest message
    post->parameters[119].text = "FLOODOFF";
    toolpath(c.records);
    std::string nc;
    EXPECT_EQ(run(nc), 1);
    EXPECT_EQ(nc, c.expected);
    free_post();
  }
}

TEST_F(ExecutionTest, DrillCyclesRunAsASeries) {
  ASSERT_TRUE(load("FORMAT (CHARACTER) A B;\n"
                   "CYCLE: on:\n  A = CYC_NEXT; B = ZCYC_INIT_FIRST;\n  OUTPUT \"on \" A \" \" B \\J;\n"
                   "CYCLE:\n  A = CYC_NEXT;\n  OUTPUT \"cycle \" A \\J;\n"
                   "CYCLE: off:\n  OUTPUT \"off\" \\J;\n"));
  auto cycle = [](int block, const char* x) {
    return record(BLOCK_CYCLE, 0,
                  {{SV_BLOCK_NUM, std::to_string(block)}, {SV_CYC_CLEAR, "2"}, {SV_CYC_CODE, "\"1"},
                   {SV_CYC_DEPTH, "12"}, {SV_CYC_DZINIT, "10"}, {SV_CYC_RETR, "\"2"}, {SV_X_CURPOS, x},
                   {SV_Y_CURPOS, "0"}, {SV_Z_CURPOS, "0"}, {SV_I_CURPOS, "0"}, {SV_J_CURPOS, "0"}, {SV_K_CURPOS, "1"}});
  };
  toolpath({cycle(10, "1"), cycle(11, "2"), cycle(12, "3"), record(BLOCK_CYCLE, 1, {{SV_BLOCK_NUM, "13"}})});
  std::string nc;
  EXPECT_EQ(run(nc), 1);
  EXPECT_EQ(nc, "on 2 10\ncycle 2\ncycle 1\noff\n");
  EXPECT_EQ(get_number(SV_CYCLE_1, 0), 0);  // the off record clears the cycle flags
}

TEST_F(ExecutionTest, TraceFollowsTheStatements) {
  ASSERT_TRUE(load("FORMAT (CHARACTER) A;\nSTARTUP:\n  TRACE_EXECUTE = 1;\n"
                   "LINEAR MOTION:\n  A = \"x\";\n  IF (A == \"x\") STR_SPLIT \"p;q\" \";\" A A; END_IF;\n"));
  toolpath({motion_at(10, "1")});
  std::string nc;
  EXPECT_EQ(run(nc), 1);
  std::string trace = read((root / "out" / "kvo2trace.txt").string());
  for (const char* part : {"\nBlock: LINEAR MOTION ()\n-------------------------\n", "\nExecuting: ",
                           "Result:    A = \"x\"\n", "Condition: TRUE\n",
                           "Source string: \"p;q\", Delimiter: \";\", A = \"p\", A = \"q\"\n"})
    EXPECT_NE(trace.find(part), std::string::npos) << part;
}

TEST_F(ExecutionTest, SingleStepHookAnswers) {
  struct Case {
    int32_t answer;
    int32_t result;
    const char* expected;
  };
  const Case cases[] = {{1, 1, "a\nb\n"}, {2, 1, "a\nb\n"}, {0, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    static int32_t answer, calls;
    answer = c.answer;
    calls = 0;
    set_single_step_hook([](int32_t) -> int32_t { return ++calls, answer; });
    ASSERT_TRUE(load("STARTUP:\n  TRACE_SINGLESTEP = 1;\nBEGINNING OF TAPE:\n  OUTPUT \"a\" \\J;\n  OUTPUT \"b\" \\J;\n"));
    toolpath({});
    std::string nc;
    EXPECT_EQ(run(nc), c.result);
    EXPECT_EQ(nc, c.expected);
    // Answer 2 switches single steps off after the first.
    EXPECT_EQ(calls, c.answer == 1 ? 3 : 1);
    set_single_step_hook(nullptr);
    free_post();
  }
}

// ---------------------------------------------------------------- system calls

class SystemCallTest : public ExecutionTest {
 protected:
  // A POST SCRIPT that runs the command; the run's result.
  int32_t run_script(const std::string& command) {
    EXPECT_TRUE(load("POST SCRIPT:\n  SYSTEM_CALL \"" + command + "\";\n"));
    toolpath({});
    std::string nc;
    return run(nc);
  }
  std::string marker() { return (root / "out" / "marker").string(); }
};

TEST_F(SystemCallTest, RefusedUnlessAllowed) {
  set_system_calls_allowed(0);
  EXPECT_EQ(run_script("/usr/bin/touch " + marker()), 0);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(contains(runtime_errors(), "msg 1133"));
}

TEST_F(SystemCallTest, RunsWithoutAShellWhenAllowed) {
  set_system_calls_allowed(1);
  // A shell would end the command at ';'; an argument vector hands the whole word to touch.
  EXPECT_EQ(run_script("/usr/bin/touch " + marker() + ";b"), 1);
  EXPECT_TRUE(fs::exists(marker() + ";b"));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(runtime_errors().empty());
}

TEST_F(SystemCallTest, RegistryValueAllows) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, system_call_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, system_call_value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(system_calls_allowed());
  EXPECT_EQ(run_script("/usr/bin/touch " + marker()), 1);
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(SystemCallTest, FailingOrSlowCommandsFailTheRun) {
  set_system_calls_allowed(1);
  set_system_call_time_limit(200);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_script("/bin/sleep 5"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(run_script("/bin/false"), 0);
  EXPECT_EQ(count(runtime_errors(), "msg 1133"), 2);
}

TEST_F(SystemCallTest, TheHostHookDecides) {
  set_system_calls_allowed(0);
  set_system_call_hook([](const char* command) -> int32_t {
    system_calls().push_back(command);
    return std::string(command).find("no") == std::string::npos;
  });
  EXPECT_EQ(run_script("yes please"), 1);
  EXPECT_EQ(run_script("no thanks"), 0);
  EXPECT_EQ(system_calls(), (std::vector<std::string>{"yes please", "no thanks"}));
}

TEST_F(SystemCallTest, LongCommandsAreRefused) {
  set_system_call_hook([](const char* command) -> int32_t { return system_calls().push_back(command), 1; });
  ASSERT_TRUE(load("FORMAT (CHARACTER) A;\nSTARTUP:\n  A = \"" + std::string(250, 'x') +
                   "\";\nPOST SCRIPT:\n  SYSTEM_CALL A A A A A;\n"));
  toolpath({});
  std::string nc;
  EXPECT_EQ(run(nc), 0);
  EXPECT_TRUE(system_calls().empty());
  EXPECT_TRUE(contains(runtime_errors(), "msg 1201"));
}

}  // namespace
