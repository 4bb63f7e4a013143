#include "post/engine/run/simulation_export.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/sample_run_env.h"

namespace {

using kvotest::line_to;
using kvotest::plain;
using kvotest::procedure_begin;
using kvotest::record;

size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// A procedure with a tool of one holder stage, a rapid and a feed motion; extra records go before
// its END OF PROC. After the tool change the tool moves to the safe position (the post gives no
// safe height: Z 88888) and connects from there across and down to the rapid's point, in place of
// the rapid.
std::vector<std::string> toolpath_with(const std::vector<std::string>& extra) {
  std::vector<std::string> records = {
      plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2), procedure_begin(3, 1, "p"),
      record(BLOCK_TOOL_CHANGE, 0,
             {{SV_BLOCK_NUM, "4"}, {SV_TOOL_NUM, "1"}, {SV_TOOL_NAME, "\"Flat"}, {SV_DIAMETER_, "10"}, {SV_TOOL_RAD, "5"},
              {SV_CUT_LENGTH, "30"}, {SV_CLEAR_LENG, "40"}, {SV_HOLD_BOT01, "20"}, {SV_HOLD_TOP01, "30"},
              {SV_HOLD_CON01, "5"}, {SV_HOLD_TOT01, "25"}}),
      record(BLOCK_FEED, 0, {{SV_BLOCK_NUM, "8"}, {SV_MCH_FEED, "300"}}), line_to(5, "0", "0", "5", true), line_to(6, "10", "0", "5")};
  records.insert(records.end(), extra.begin(), extra.end());
  for (const std::string& r : {plain(BLOCK_END_OF_PROC, 30), plain(BLOCK_END_OF_TOOLPATH, 31), plain(BLOCK_END_OF_TAPE, 32)})
    records.push_back(r);
  return records;
}

class SimulationExportTest : public kvotest::SampleRunTest {};

// The lines a post's settings give in NAME.sim and NAME.asc, counted.
TEST_F(SimulationExportTest, LinesOfSmallRuns) {
  struct Case {
    const char* name;
    std::string blocks;  // added to the post
    std::function<void(post_context*)> parameters;
    std::vector<std::string> extra_records;
    const char* error;  // the run-time error that fails the run, or null
    std::vector<std::pair<std::string, size_t>> sim;  // pieces of NAME.sim and how often they occur
    std::vector<std::pair<std::string, size_t>> asc;
  };
  auto none = [](post_context*) {};
  const std::string unknown_call =
      record(BLOCK_SUBROUTINE_CALL, 0, {{SV_BLOCK_NUM, "7"}, {SV_LAYER_Z, "0"}, {SV_SUB_NUMBER, "9"}});
  const Case cases[] = {
      {"operation, tool and motions", "", none, {}, nullptr,
       {{"MW_UNITS_METRIC 1\nMW_OP_START\nMW_OP_NUMBER 1\nMW_OP_COMMENT \" \"\nMW_TOOL_NUMBER 1\n"
         "MW_TOOL_COMMENT \"Flat (tool change)\"\nMW_TOOL_HLD_DEF 20  0 30  5  30  25 \n"
         "MW_TOOL_ARB_DEF 0 0 0 0 0 0\n"
         "MW_TOOL_DEF_APT 10.000000 30.000000 40.000000 5.000000 0.000000 0.000000 0\n"
         "MW_TOOL_PROFILE_CHORDAL_TOL 0.010000\nMW_TOOL_LEN_COMPENSATION 65 \n"
         "MW_MACHMOVE RAPID X0. Y0. Z88888.  A0. B0. F0 BLK4\n"
         "MW_MACHMOVE RAPID X0. Y0. Z88888.  A0. B0. F0 BLK4 # safe pos. XYZAB\n"
         "MW_MACHMOVE RAPID X0. Y0. Z88888.  A0. B0. F0 BLK4\nMW_MACHMOVE RAPID X0. Y0. Z5.  A0. B0. F0 BLK4\n"
         "MW_MACHMOVE FEED X10.  Y0. Z5.  A0. B0. F300 BLK6\nMW_OP_END\n",
         1}},
       // The first connection of the preview is not drawn.
       {{"RGB 0 255 255\nPA 0.00000 0.00000 5.00000\nPE 10.00000 0.00000 5.00000\n", 1}, {"RGB 255 255 0\n", 0}}},
      {"threshold angle and spindle", "STARTUP:\n  SIM_IN_MOTION_CHECK = 2.5;\n  SIM_SPINDLE_NUM = 2;\n", none, {}, nullptr,
       {{"MW_OP_COMMENT \" \"\nMW_MACHINE_AXIS_INTERPOLATION_BY_THRESHOLD_ANGLE 2.500000\nMW_TOOL_NUMBER 1\n", 1},
        {"(tool change)\"\nMW_TOOL_ID 2\nMW_TOOL_HLD_DEF", 1}},
       {}},
      // A cutter of 10 degrees: its width at the end of the cutting length is 10 + 2 * 30 * tan 10,
      // the 10 mm above it an extension, and the APT diameter 10 + 2 * 5 * (1 - tan 40).
      {"conical cutter", "TOOL CHANGE:\n  CON_ANG = 10;\n", none, {}, nullptr,
       {{"MW_TOOL_ARB_DEF 20.58 0 20.58 10  0 10  0 10  0 10 \n"
         "MW_TOOL_DEF_APT 11.609004 30.000000 30.000000 5.000000 0.000000 10.000000 0\n"
         "MW_TOOL_PROFILE_CHORDAL_TOL 0.010000\nMW_TOOL_LEN_COMPENSATION 65 \n",
         1}},
       {}},
      {"rapids at the rapid feed",
       "",
       [](post_context* post) {
         post->parameters[52].int_value = 1;
         post->parameters[53].real_value = 5000;
       },
       {line_to(7, "10", "0", "20", true)}, nullptr,
       {{"MW_MACHMOVE FEED X0. Y0. Z5.  A0. B0. F5000 BLK4\n", 1},
        {"MW_MACHMOVE FEED X10.  Y0. Z20.  A0. B0. F5000 BLK7\n", 1},
        {"RAPID", 0}},
       {{"RGB 0 255 0\n", 1}}},
      {"axis order and letters", "STARTUP:\n  MACH_SIM_ORDER = \"ZXB2\";\n  M5_B_LETTER = \"C\";\n  MACH_SIM_LETTER2 = \"U\";\n",
       none, {}, nullptr, {{"MW_MACHMOVE FEED Z5.  X10.  C0. U0. F300 BLK6\n", 1}}, {}},
      // Every motion of the operation: the safe move (twice), the connection and the feed motion.
      {"reversed A with its zero", "START PROC:\n  M5_A_REVERSED = 1;\n  M5_A_ZERO = 10;\n  A_CURPOS = 30;\n", none, {},
       nullptr, {{" A40.  B0. F", 5}}, {}},
      {"comments waiting for the first motion",
       "FORMAT (USER_1) N;\nBEGINNING OF PROC:\n  N = 0;\n  REPEAT\n    SIM_COMMENT \"c\";\n    N = N + 1;\n"
       "  UNTIL (N == 101);\n",
       none, {}, nullptr,
       {{"MW_MACHMOVE RAPID X0. Y0. Z88888.  A0. B0. F0 BLK4 # c\n", 99},
        {"MW_MACHMOVE RAPID X0. Y0. Z88888.  A0. B0. F0 BLK4too many comments...\n", 1}},
       {}},
      {"comment on the last motion", "LINEAR MOTION:\n  SIM_COMMENT \"at %X_CURPOS, %NOT_A_NAME\";\n", none, {}, nullptr,
       // The block runs before its motion is written: the comment goes with the motion before.
       {{"BLK4\nMW_MACHMOVE RAPID X0. Y0. Z5.  A0. B0. F0 BLK4 # at 10., %NOT_A_NAME\n", 1}}, {}},
      {"G-code echo",
       "STARTUP:\n  SIM_SHOW_GCODE_OUTPUT = 1;\n  SIM_SHOW_GCODE_FORMAT = \"%K:%L%MX%MY%MZ%F%\";\n"
       "  SIM_SHOW_GCODE_RAPID = \"-%Mfast\";\n",
       none, {}, nullptr,
       {{"BLK4 #     4:G00 X0. Y0. Z88888. fast (safe pos. XYZAB)\n", 1}, {"BLK4 #     4:G00 Z5. fast\n", 1},
        {"BLK6 #     6:G01 X10. F300 \n", 1}},
       {}},
      {"the safe move of a rotary machine", "STARTUP:\n  DEFINE_MACHINE TABLE_HEAD AX5_PX AX5_NONE;\n", none, {}, nullptr,
       {{"F0 BLK4 # safe pos. XYZAB\n", 1}}, {}},
      {"a manual move", "START PROC:\n  MOVE_MANUAL 1 2 50 0 0;\n", none, {}, nullptr,
       {{"MW_MACHMOVE FEED X1.  Y2.  Z50.  A0. B0. F300 BLK4\nMW_MACHMOVE FEED X1.  Y2.  Z50.  A0. B0. F300 BLK4 # Manual Move\n"
         "MW_MACHMOVE RAPID X0. Y0. Z88888. ",
         1}},
       {}},
      // The simulator sees the machine: the machine zero (-100, -50, -200) taken off and the tool
      // length (65) added.
      {"machine zero and tool length",
       "STARTUP:\n  M5_USE_MACH = 1;\n  X_MACH = -100;\n  Y_MACH = -50;\n  Z_MACH = -200;\n  MACH_SIM_TOOLCOMP = 1;\n"
       "  DEFINE_MACHINE TABLE_HEAD AX5_PX AX5_NONE;\n",
       none, {}, nullptr, {{"MW_MACHMOVE FEED X110.  Y50.  Z270.  A0. B0. F300 BLK6\n", 1}}, {{"PE 10.00000 0.00000 5.00000\n", 1}}},
      {"simulation output suppressed", "STARTUP:\n  SIM_SUPPRESS_OUTPUT = 1;\n", none, {}, nullptr, {{"MW_", 0}},
       {{"PE 10.00000 0.00000 5.00000\n", 1}}},
      {"no simulation switch", "", [](post_context* post) { post->parameters[149].int_value = 0; }, {}, nullptr, {}, {}},
      {"a failed run keeps and closes its files", "", none, {unknown_call}, "msg 1169",
       {{"BLK6\nMW_OP_END\n", 1}}, {{"PE 10.00000 0.00000 5.00000\n", 1}}},
      {"a value too long for the simulator", "STARTUP:\n  X_SIM_OFFSET = 100000 * 100000;\n", none, {}, "digits of MW_MACHMOVE", {{"MW_MACHMOVE", 0}},
       {}},
      {"the program cut after a motion", "LINEAR MOTION:\n  CUT_FILE = 1;\n", none, {}, nullptr,
       {{"MW_UNITS_METRIC", 1}, {"BLK6\nMW_OP_END\n", 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_post();
    ASSERT_TRUE(load(c.blocks + "END OF PROC:\n  OUTPUT \"end\" \\J;\n"));
    c.parameters(engine().current_post);
    free_toolpath_index();
    toolpath(toolpath_with(c.extra_records));
    EXPECT_EQ(run(), c.error ? 0 : 1) << reported();
    if (c.error) {
      EXPECT_NE(kvotest::runtime_errors().at(0).find(c.error), std::string::npos) << reported();
    }
    bool files = engine().current_post->parameters[149].int_value != 0;
    EXPECT_EQ(written("NC.sim"), files);
    EXPECT_EQ(written("NC.asc"), files);
    std::string sim = output("NC.sim"), asc = output("NC.asc");
    for (const auto& [piece, count] : c.sim) EXPECT_EQ(count_of(sim, piece), count) << piece << "\n---\n" << sim;
    for (const auto& [piece, count] : c.asc) EXPECT_EQ(count_of(asc, piece), count) << piece << "\n---\n" << asc;
  }
}

}  // namespace
