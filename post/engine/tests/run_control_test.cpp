#include "post/engine/run/run_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

namespace fs = std::filesystem;
using kvotest::begin_proc;
using kvotest::messages;
using kvotest::plain;
using kvotest::record;
using kvotest::runtime_errors;
using kvotest::tool_change;

std::vector<std::string>& scripts() {
  static std::vector<std::string> list;
  return list;
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

class RunControlTest : public kvotest::RunFolderTest {
 protected:
  void SetUp() override {
    RunFolderTest::SetUp();
    scripts().clear();
    set_system_call_hook([](const char* command) -> int32_t { return scripts().push_back(command), 1; });
  }
  void TearDown() override {
    set_system_call_hook(nullptr);
    set_progress_hook(nullptr);
    RunFolderTest::TearDown();
  }

  // A sample post compiled and loaded to run.
  ::testing::AssertionResult load_sample(const std::string& name) {
    for (const auto& entry : fs::directory_iterator(KVO_EXAMPLE_POSTS))
      if (entry.path().filename().string().rfind(name + ".", 0) == 0 ||
          entry.path().filename().string().rfind(name + "_setup", 0) == 0)
        fs::copy_file(entry.path(), root / "posts" / entry.path().filename(), fs::copy_options::overwrite_existing);
    if (compile_post(name.c_str()) == 1 && load_post(name.c_str(), false) == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (kvotest::errors().empty() ? "no post" : kvotest::errors()[0]);
  }
  int32_t run(const char* name = "NC", int32_t report_only = 0) {
    std::snprintf(output_name, sizeof output_name, "%s", name);
    return run_post(nullptr, output_name, nullptr, nullptr, 0.01, report_only);
  }
  std::string output(const std::string& name) { return without_cr(read((root / "out" / name).string())); }

  char output_name[run_name_size] = {};
};

// Every block names itself; POST SCRIPT reports through the system-call hook.
const char* const tracing_post =
    "FORMAT (CHARACTER) T;\n"
    "BEGINNING OF TAPE:\n  OUTPUT \"tape\" \\J;\n"
    "BEGINNING OF TLPATH:\n  OUTPUT \"toolpath \" TP_NAME \\J;\n"
    "BEGINNING OF PROC:\n  T = PROC_CNT;\n  OUTPUT \"proc \" PROC_NAME \" \" T \\J;\n"
    "TOOL CHANGE:\n  T = TOOL_NUM;\n  OUTPUT \"tool \" T \\J;\n"
    "LINEAR MOTION:\n  OUTPUT \"move\" \\J;\n"
    "BEGINNING OF CONNECT:\n  OUTPUT \"connect \" CON_SCENARIO \\J;\n"
    "END OF CONNECT:\n  OUTPUT \"connected\" \\J;\n"
    "END OF PROC:\n  OUTPUT \"end proc\" \\J;\n"
    "END OF TOOLPATH:\n  OUTPUT \"end toolpath\" \\J;\n"
    "END OF TAPE:\n  OUTPUT \"end tape\" \\J;\n"
    "END OF FILE:\n  OUTPUT \"end file\" \\J;\n"
    "POST SCRIPT:\n  SYSTEM_CALL \"script\";\n"
    "POST SCRIPT: stopped:\n  SYSTEM_CALL \"stopped\";\n";

std::string proc(int32_t block, int32_t uid, const char* name, int32_t inactive = 0) {
  return record(BLOCK_BEGINNING_OF_PROC, 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_AXIS_NUM, "3"}, {SV_PROC_NAME, std::string("\"") + name},
                 {SV_PROC_UID, std::to_string(uid)}, {SV_PRC_REFID, std::to_string(uid)},
                 {SV_PRC_INACTV, std::to_string(inactive)}});
}

std::string toolpath_begin(int32_t block, const char* name) {
  return record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, std::to_string(block)}, {SV_TP_NAME, std::string("\"") + name}});
}

std::string move(int32_t block, int32_t x) {
  return record(BLOCK_LINEAR_MOTION, 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_LIN_MOV, "\"2"}, {SV_X_CURPOS, std::to_string(x)},
                 {SV_Y_CURPOS, "0"}, {SV_Z_CURPOS, "0"}});
}

// Two toolpaths of three procedures; the second procedure of the first is inactive and the third
// has no TOOL CHANGE of its own.
std::vector<std::string> two_toolpaths() {
  return {plain(BLOCK_BEGINNING_OF_TAPE, 1),
          toolpath_begin(2, "first"),
          proc(3, 1, "a"), tool_change(4, 1), move(5, 1), plain(BLOCK_END_OF_PROC, 6),
          proc(7, 2, "b", 1), move(9, 2), plain(BLOCK_END_OF_PROC, 10),
          proc(11, 3, "c"), move(12, 3), plain(BLOCK_END_OF_PROC, 13),
          plain(BLOCK_END_OF_TOOLPATH, 14),
          toolpath_begin(15, "second"),
          proc(16, 4, "d"), tool_change(17, 1), move(18, 4), plain(BLOCK_END_OF_PROC, 19),
          proc(20, 5, "e"), tool_change(21, 3), move(22, 5), plain(BLOCK_END_OF_PROC, 23),
          proc(24, 6, "f"), move(25, 6), plain(BLOCK_END_OF_PROC, 26),
          plain(BLOCK_END_OF_TOOLPATH, 27),
          plain(BLOCK_END_OF_TAPE, 28)};
}

// Each procedure connects to its motion first: after a tool change across and down to it (the
// motion then runs at the place reached), otherwise across to it (and the motion, already there,
// runs no block).
const char* const two_toolpaths_output =
    "tape\n"
    "toolpath first\nproc a 1\ntool 1\nconnect tool-change\nmove\nmove\nconnected\nmove\nend proc\n"
    "proc c 2\nconnect short\nmove\nconnected\nend proc\nend toolpath\n"
    "toolpath second\nproc d 3\ntool 1\nconnect tool-change\nmove\nmove\nconnected\nmove\nend proc\n"
    "proc e 4\ntool 3\nconnect tool-change\nmove\nmove\nconnected\nmove\nend proc\n"
    "proc f 5\nconnect short\nmove\nconnected\nend proc\n"
    "end toolpath\nend tape\nend file\n";

TEST_F(RunControlTest, RunsTheTapeInOrder) {
  ASSERT_TRUE(load(tracing_post));
  toolpath(two_toolpaths());
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output("NC"), two_toolpaths_output);
  EXPECT_EQ(scripts(), std::vector<std::string>{"script"});
  EXPECT_EQ(std::string(output_name), "NC");  // FILE_NAME and OUTPUT_DIR unchanged
  // The run state starts afresh: a second run writes the same.
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(output("NC"), two_toolpaths_output);
}

TEST_F(RunControlTest, StopsThroughTheProgressHook) {
  struct Case {
    const char* name;
    progress_hook hook;
  };
  const Case cases[] = {
      {"the hook answers 0", [](int32_t) -> int32_t { return 0; }},
      {"a stop request", [](int32_t) -> int32_t { return request_run_stop(current_session()), 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(tracing_post));
    toolpath(two_toolpaths());
    scripts().clear();
    set_progress_hook(c.hook);
    EXPECT_EQ(run(), 0);
    set_progress_hook(nullptr);
    std::string nc = output("NC");
    EXPECT_EQ(nc.find("end file"), std::string::npos);
    EXPECT_EQ(nc.find("end tape"), std::string::npos);
    EXPECT_EQ(scripts(), std::vector<std::string>{"stopped"});
    // The outputs are closed: a new run starts from an empty program.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(output("NC"), two_toolpaths_output);
    free_post();
    free_toolpath_index();
  }
}

TEST_F(RunControlTest, FailsWithoutPostOrToolpath) {
  EXPECT_EQ(run(), 0);
  EXPECT_NE(runtime_errors().back().find("msg 1114"), std::string::npos);
  ASSERT_TRUE(load(tracing_post));
  EXPECT_EQ(run(), 0);
  EXPECT_NE(runtime_errors().back().find("msg 1164"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "out" / "NC"));
}

TEST_F(RunControlTest, RunOptions) {
  ASSERT_TRUE(load(std::string(tracing_post) + "START OF LOOP:\n  OUTPUT \"never\" \\J;\n"));
  std::vector<std::string> records = two_toolpaths();
  // After the first motion: records before it that are no messages are stepped over.
  records.insert(records.begin() + 5, plain(BLOCK_START_OF_LOOP, 40));
  records.insert(records.begin() + 6, plain(BLOCK_START_OF_LOOP, 41));
  toolpath(records);
  // The tolerance is held to 0.1.
  std::snprintf(output_name, sizeof output_name, "NC");
  EXPECT_EQ(run_post(nullptr, output_name, nullptr, nullptr, 0.5, 0), 1);
  EXPECT_EQ(::run().tolerance, 0.1);
  int loops = 0;
  for (const std::string& text : kvotest::warnings()) loops += text == "Blocks START LOOP and END LOOP are not supported yet!\n";
  EXPECT_EQ(loops, 2);
  // Report only: the NC program stays empty.
  EXPECT_EQ(run("REPORT", 1), 1);
  EXPECT_EQ(output("REPORT"), "");
  EXPECT_EQ(scripts().back(), "script");
}

TEST_F(RunControlTest, NewFileNameComesBack) {
  ASSERT_TRUE(load("STARTUP:\n  FILE_NAME = \"renamed\";\nBEGINNING OF TAPE:\n  OUTPUT \"x\" \\J;\n"));
  toolpath(two_toolpaths());
  EXPECT_EQ(run("NC"), 1);
  EXPECT_EQ(std::string(output_name), (root / "out" / "renamed").string());
}

// While a procedure runs, the run notes whether the procedure after it is named CONNECT (whole
// name, any case); the last procedure of a toolpath has none after it.
TEST_F(RunControlTest, FollowingConnectProcedureIsNotedByItsWholeName) {
  static std::map<std::string, bool> noted;
  noted.clear();
  ASSERT_TRUE(load(tracing_post));
  toolpath({plain(BLOCK_BEGINNING_OF_TAPE, 1),
            toolpath_begin(2, "first"),
            proc(3, 1, "a"), tool_change(4, 1), move(5, 1), plain(BLOCK_END_OF_PROC, 6),
            proc(7, 2, "connect"), move(8, 2), plain(BLOCK_END_OF_PROC, 9),
            proc(10, 3, "b"), move(11, 3), plain(BLOCK_END_OF_PROC, 12),
            proc(13, 4, "CONNECTOR"), move(14, 4), plain(BLOCK_END_OF_PROC, 15),
            plain(BLOCK_END_OF_TOOLPATH, 16),
            toolpath_begin(17, "second"),
            proc(18, 5, "c"), move(19, 5), plain(BLOCK_END_OF_PROC, 20),
            proc(21, 6, "CONNECT"), move(22, 6), plain(BLOCK_END_OF_PROC, 23),
            plain(BLOCK_END_OF_TOOLPATH, 24),
            plain(BLOCK_END_OF_TAPE, 25)});
  // The progress hook sees every record; what it notes last for a procedure is what its records saw.
  set_progress_hook([](int32_t) -> int32_t {
    if (*get_text(SV_PROC_NAME, 0)) noted[get_text(SV_PROC_NAME, 0)] = ::run().next_is_connection;
    return 1;
  });
  EXPECT_EQ(run(), 1);
  const std::map<std::string, bool> expected = {{"a", true},          {"connect", false}, {"b", false},
                                                 {"CONNECTOR", false}, {"c", true},        {"CONNECT", false}};
  EXPECT_EQ(noted, expected);
}

TEST_F(RunControlTest, InteractionValuesAndRunInfo) {
  ASSERT_TRUE(load("KVO_TITLE \"traced\";\nINTERACTION (CHARACTER) \"Name\" NAME = \"a\";\n"
                   "INTERACTION (BOOLEAN_) \"Flag\" FLAG = NO_;\nFORMAT (CHARACTER) T;\n"
                   "BEGINNING OF TAPE:\n  T = FLAG;\n  OUTPUT NAME \" \" T \\J;\n"));
  toolpath(two_toolpaths());
  interaction_item items[3] = {};
  ASSERT_EQ(get_interaction_values(items), 1);
  std::snprintf(items[0].text, sizeof items[0].text, "b");
  items[1].number = 2;  // Yes, as the host's 1-based choice
  std::snprintf(output_name, sizeof output_name, "NC");
  EXPECT_EQ(run_post(items, output_name, nullptr, nullptr, 0.01, 0), 1);
  EXPECT_EQ(output("NC"), "b 1\n");
  run_info info{};
  ASSERT_EQ(get_run_info(&info), 1);
  EXPECT_STREQ(info.title, "traced");
  EXPECT_EQ(info.record_count, static_cast<int32_t>(two_toolpaths().size()));
  EXPECT_EQ(info.machine_offset[0], 0);
  free_post();
  // The machine offset is the defined machine's zero, negated, though the BEGINNING OF TAPE record
  // (here without values) has set X_MACH ... since.
  ASSERT_TRUE(load("STARTUP:\n  M5_USE_MACH = 1;\n  X_MACH = -250;\n  Y_MACH = -180;\n  Z_MACH = -420;\n"
                   "  DEFINE_MACHINE TABLE_TABLE AX5_PX AX5_PZ;\n"));
  EXPECT_EQ(run(), 1);
  ASSERT_EQ(get_run_info(&info), 1);
  EXPECT_EQ(info.machine_offset[0], 250);
  EXPECT_EQ(info.machine_offset[1], 180);
  EXPECT_EQ(info.machine_offset[2], 420);
}

// The sample posts over the sample toolpaths: every output file against its golden copy
// (KVO_UPDATE_GOLDEN=1 writes them).
TEST_F(RunControlTest, SamplesMatchTheirGoldenOutputs) {
  struct Case {
    const char* post;
    const char* toolpath;
    int32_t result;
    const char* error;  // the run-time error that ends a failing run
    bool message_file = false;  // turned on over the definition file
  };
  // BLOCKS calls a subroutine the file does not hold: the run stops there, its files kept.
  const Case cases[] = {{"MILL3X", "MILL3X_PLATE", 1, nullptr},
                        {"MILL3X", "MILL3X_DEMO", 1, nullptr},
                        {"MILL3X", "MILL3X_INCH", 1, nullptr},
                        {"MILL3X", "BLOCKS", 0, "msg 1169"},
                        {"MILL3X_CUT", "MILL3X_DEMO", 1, nullptr, true}};
  for (const Case& c : cases) {
    std::string name = std::string(c.post) + "_" + c.toolpath;
    SCOPED_TRACE(name);
    ASSERT_TRUE(load_sample(c.post));
    ASSERT_TRUE(load_sample_toolpath(c.toolpath));
    if (c.message_file) engine().current_post->parameters[80].int_value = 1;
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    runtime_errors().clear();
    EXPECT_EQ(run(c.toolpath), c.result);
    if (c.error) {
      ASSERT_EQ(runtime_errors().size(), 1u);
      EXPECT_NE(runtime_errors()[0].find(c.error), std::string::npos) << runtime_errors()[0];
    } else {
      EXPECT_TRUE(runtime_errors().empty()) << runtime_errors()[0];
    }
    expect_golden_outputs(name);
    free_post();
  }
}

}  // namespace
