#include "post/engine/run/motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/sample_run_env.h"

namespace {

using kvotest::line_to;
using kvotest::plain;
using kvotest::procedure_begin;
using kvotest::record;

// A post that writes the changed axes of every motion (and the A axis with rotary set) and names
// each connection by its kind.
std::string axes_post(bool rotary = false) {
  return std::string(rotary ? "MODAL X_CURPOS Y_CURPOS Z_CURPOS A_CURPOS;\n" : "MODAL X_CURPOS Y_CURPOS Z_CURPOS;\n") +
    "KVO_PROCDEF AXES;\n"
    "  IF_SET (X_CURPOS)\n    OUTPUT \" X\" X_CURPOS;\n  END_IF;\n"
    "  IF_SET (Y_CURPOS)\n    OUTPUT \" Y\" Y_CURPOS;\n  END_IF;\n"
    "  IF_SET (Z_CURPOS)\n    OUTPUT \" Z\" Z_CURPOS;\n  END_IF;\n" +
    (rotary ? "  IF_SET (A_CURPOS)\n    OUTPUT \" A\" A_CURPOS;\n  END_IF;\n" : "") +
    "BEGINNING OF PROC:\n  OUTPUT \"proc\" \\J;\n"
    "TOOL CHANGE:\n  OUTPUT \"tool\" \\J;\n  SET_ON X_CURPOS Y_CURPOS Z_CURPOS;\n"
    "LINEAR MOTION:\n  OUTPUT \"G1\";\n  KVO_CALLPROC AXES ();\n  OUTPUT \\J;\n"
    "LINEAR MOTION: fast:\n  OUTPUT \"G0\";\n  KVO_CALLPROC AXES ();\n  OUTPUT \\J;\n"
    "CIRCULAR MOTION:\n  OUTPUT \"G3\";\n  KVO_CALLPROC AXES ();\n  OUTPUT \\J;\n"
    "CYCLE:\n  OUTPUT \"G81\";\n  KVO_CALLPROC AXES ();\n  OUTPUT \\J;\n"
    "CYCLE: off:\n  OUTPUT \"G80\" \\J;\n"
    "CUTTER COMPENSATION:\n  OUTPUT \"G41\" \\J;\n"
    "BEGINNING OF CONNECT:\n  OUTPUT \"(\" CON_SCENARIO \")\" \\J;\n"
    "CONNECT IN PLACE:\n  OUTPUT \"(in place)\" \\J;\n";
}

std::string tool(int32_t block) { return kvotest::tool_change(block, 1); }

std::string cycle_at(int32_t block, const std::string& x) {
  return record(BLOCK_CYCLE, 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_CYC_CLEAR, "2"}, {SV_CYC_CODE, "\"1"},
                 {SV_CYC_DEPTH, "5"}, {SV_CYC_DZINIT, "10"}, {SV_CYC_RETR, "\"1"}, {SV_X_CURPOS, x},
                 {SV_Y_CURPOS, "0"}, {SV_Z_CURPOS, "0"}});
}

// An ORIGIN CHANGE whose Z axis is turned about X by 30 degrees (about Y when about_y is set).
std::string tilted_origin(int32_t block, bool about_y) {
  if (about_y)
    return record(BLOCK_ORIGIN_CHANGE, 0,
                  {{SV_BLOCK_NUM, std::to_string(block)}, {SV_CURR_ORIG, "2"}, {SV_I_ORIGIN, "0.5"},
                   {SV_K_ORIGIN, "0.8660254"}, {SV_IX_ORIG, "0.8660254"}, {SV_KX_ORIG, "-0.5"}});
  return record(BLOCK_ORIGIN_CHANGE, 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_CURR_ORIG, "2"}, {SV_J_ORIGIN, "-0.5"},
                 {SV_K_ORIGIN, "0.8660254"}, {SV_IX_ORIG, "1"}});
}

class ThreeAxisMotionTest : public kvotest::SampleRunTest {
 protected:
  // The records inside one toolpath of one tape.
  void tape(std::vector<std::string> body) {
    body.insert(body.begin(), {plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2)});
    for (int32_t code : {BLOCK_END_OF_TOOLPATH, BLOCK_END_OF_TAPE}) body.push_back(plain(code, 90 + code));
    toolpath(body);
  }
};

// Procedures of 3 axes run by segments: each segment is connected to first, by the post's
// connection scenario (here the built-in ones), and the approach that the connection takes the
// place of is not written.
TEST_F(ThreeAxisMotionTest, SegmentsAreConnectedTo) {
  struct Case {
    const char* name;
    const char* startup;
    std::vector<std::string> records;
    const char* program;
  };
  const Case cases[] = {
      {"after a tool change: across at the safe height and down to the approach point", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "0", "0", "5", true), line_to(6, "0", "0", "-1"),
        line_to(7, "10", "0", "-1"), plain(BLOCK_END_OF_PROC, 8)},
       "proc\ntool\n(tool-change)\nG0 X0. Y0. Z50.\nG0 Z5.\nG1 Z-1.\nG1 X10.\n"},
      {"two approach rapids: the connection goes to the first", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "0", "0", "20", true), line_to(6, "0", "0", "5", true),
        line_to(7, "0", "0", "-1"), plain(BLOCK_END_OF_PROC, 8)},
       "proc\ntool\n(tool-change)\nG0 X0. Y0. Z50.\nG0 Z20.\nG0 Z5.\nG1 Z-1.\n"},
      {"the same tool: up and across, the moves down are the toolpath's", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "0", "0", "5", true), line_to(6, "0", "0", "-1"),
        plain(BLOCK_END_OF_PROC, 7), procedure_begin(8, 2, "q"), line_to(9, "30", "0", "5", true),
        line_to(10, "30", "0", "-1"), plain(BLOCK_END_OF_PROC, 11)},
       "proc\ntool\n(tool-change)\nG0 X0. Y0. Z50.\nG0 Z5.\nG1 Z-1.\n"
       "proc\n(short)\nG0 Z5.\nG0 X30. Y0.\nG1 Z-1.\n"},
      {"rapids alone: nothing to machine, nothing written", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "0", "0", "5", true), line_to(6, "7", "0", "5", true),
        plain(BLOCK_END_OF_PROC, 7)},
       "proc\ntool\n"},
      {"drill cycles after cutting: a segment of their own, connected to at the initial height", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "0", "0", "5", true), line_to(6, "0", "0", "-1"),
        cycle_at(7, "20"), cycle_at(8, "30"), record(BLOCK_CYCLE, 1, {{SV_BLOCK_NUM, "9"}}), plain(BLOCK_END_OF_PROC, 10)},
       "proc\ntool\n(tool-change)\nG0 X0. Y0. Z50.\nG0 Z5.\nG1 Z-1.\n(short)\nG0 Z10.\nG0 X20. Y0.\nG81 Z0.\nG81 X30. Z0.\nG80\n"},
      {"a rapid before drill cycles: the cycles are still drilled", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "20", "0", "20", true), cycle_at(6, "20"), cycle_at(7, "30"),
        record(BLOCK_CYCLE, 1, {{SV_BLOCK_NUM, "8"}}), plain(BLOCK_END_OF_PROC, 9)},
       "proc\ntool\n(tool-change)\nG0 X20. Y0. Z50.\nG0 Z10.\nG81 Z0.\nG81 X30. Z0.\nG80\n"},
      {"an arc first: it starts where the tool is", "",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "0", "0", "5", true), line_to(6, "10", "0", "5"),
        plain(BLOCK_END_OF_PROC, 7), procedure_begin(8, 2, "q"),
        record(BLOCK_CIRCULAR_MOTION, 0,
               {{SV_BLOCK_NUM, "9"}, {SV_ARC_ANG, "90"}, {SV_ARC_PLN, "1"}, {SV_X_CENTER, "0"}, {SV_Y_CENTER, "0"},
                {SV_Z_CENTER, "5"}, {SV_X_CURPOS, "0"}, {SV_Y_CURPOS, "10"}, {SV_Z_CURPOS, "5"}}),
        plain(BLOCK_END_OF_PROC, 10)},
       "proc\ntool\n(tool-change)\nG0 X0. Y0. Z50.\nG0 Z5.\nG1 X10.\nproc\n(in place)\nG3 X0. Y10.\n"},
      {"a cutter compensation before the approach runs after the connection", "",
       {procedure_begin(3, 1, "p"), tool(4), record(BLOCK_CUTTER_COMPENSATION, 0, {{SV_BLOCK_NUM, "5"}, {SV_CUTCOM_ON, "\"2"}}),
        line_to(6, "0", "0", "5", true), line_to(7, "0", "0", "-1"), plain(BLOCK_END_OF_PROC, 8)},
       "proc\ntool\n(tool-change)\nG0 X0. Y0. Z50.\nG0 Z5.\nG41\nG1 Z-1.\n"},
      {"a reversed X axis: the connection goes where the motions go", "  REVERSE_X_AXIS = 1;\n",
       {procedure_begin(3, 1, "p"), tool(4), line_to(5, "10", "0", "5", true), line_to(6, "10", "0", "-1"),
        line_to(7, "20", "0", "-1"), plain(BLOCK_END_OF_PROC, 8)},
       "proc\ntool\n(tool-change)\nG0 X-10. Y0. Z50.\nG0 Z5.\nG1 Z-1.\nG1 X-20.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_post();
    ASSERT_TRUE(load(axes_post() + "STARTUP:\n  Z_SAFE_POS = 50;\n" + c.startup));
    free_toolpath_index();
    tape(c.records);
    ASSERT_EQ(run(), 1) << reported();
    EXPECT_EQ(output("NC"), c.program);
  }
}

// The one solution of a 3-axis procedure is that of its origin's Z axis: a machine that turns
// about X reaches a UCS turned about X at its A angle; one turned about Y it cannot reach.
TEST_F(ThreeAxisMotionTest, FixedSolutionOfTheOriginsZAxis) {
  struct Case {
    const char* name;
    bool about_y;
    int32_t result;
    const char* expected;  // a line of the program, or the message that stops the run
  };
  const Case cases[] = {
      {"reachable", false, 1, "G0 X0. Y0. Z50. A-30.\n"},
      {"not reachable: message 1166", true, 0, "msg 1166"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_post();
    ASSERT_TRUE(load(axes_post(true) +
                     "STARTUP:\n  Z_SAFE_POS = 50;\n  M5_A_MIN_ANG = -90;\n  M5_A_MAX_ANG = 90;\n"
                     "  DEFINE_MACHINE TABLE_HEAD AX5_PX AX5_NONE;\n"));
    free_toolpath_index();
    tape({procedure_begin(3, 1, "p"), tilted_origin(4, c.about_y), tool(5), line_to(6, "0", "0", "5", true),
          line_to(7, "0", "0", "-1"), plain(BLOCK_END_OF_PROC, 8)});
    EXPECT_EQ(run(), c.result) << reported();
    if (c.result) {
      EXPECT_NE(output("NC").find(c.expected), std::string::npos) << output("NC");
    } else {
      EXPECT_NE(reported().find(c.expected), std::string::npos) << reported();
    }
  }
}

}  // namespace
