#include "post/engine/run/subroutines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/language/vocabulary.h"
#include "post/engine/tests/sample_run_env.h"

namespace {

namespace fs = std::filesystem;
using kvotest::line_to;
using kvotest::plain;
using kvotest::procedure_begin;
using kvotest::record;
using kvotest::subroutine_call;

// Every block that subroutines and transformations reach names itself and its values.
const char* const marking_post =
    "BEGINNING OF PROC:\n  OUTPUT \"proc \" PROC_NAME \" source \" PROC_IS_SOURCE \" copy \" PROC_IS_TRANSF \\J;\n"
    "PROC TRANS:\n  OUTPUT \"trans \" PROC_LONGNAME \\J;\n"
    "ORIGIN CHANGE:\n  OUTPUT \"origin \" X_ORIGIN \" \" Y_ORIGIN \" ucs \" UCS_COUNT \\J;\n"
    "LINEAR MOTION:\n  OUTPUT \"G1 X\" X_CURPOS \" Y\" Y_CURPOS \" Z\" Z_CURPOS \\J;\n"
    "LINEAR MOTION: fast:\n  OUTPUT \"G0 X\" X_CURPOS \" Y\" Y_CURPOS \" Z\" Z_CURPOS \\J;\n"
    "MESSAGE:\n  OUTPUT \"at \" X_CURPOS \" \" Y_CURPOS \" \" Z_CURPOS \\J;\n"
    "BEGINNING OF SUB:\n  OUTPUT \"O\" SUB_NUMBER \" transform \" SUB_TRANSFORM \\J;\n"
    "END OF SUB:\n  OUTPUT \"M99\" \\J;\n"
    "SUBROUTINE CALL:\n  OUTPUT \"call \" SUB_NUMBER \" layer \" LAYER_Z \" transform \" SUB_TRANSFORM \\J;\n"
    "HOME SHIFT:\n  OUTPUT \"shift \" X_SHIFT \" \" Y_SHIFT \" total \" X_TOTAL_SHIFT \" \" Y_TOTAL_SHIFT \" back \" "
    "TRANSF_SHIFT_BACK \\J;\n"
    "END OF PROC:\n  OUTPUT \"end \" FEED_TIME \\J;\n";

std::string message(int32_t block) {
  return record(BLOCK_MESSAGE, 0, {{SV_BLOCK_NUM, std::to_string(block)}, {SV_MESS_STR, "\"m"}});
}

// A body that goes down to its layer, across by 10 and back up, ending 10 to the right of where
// it began; called for five layers, each call followed by a message that shows the position.
std::vector<std::string> layered_toolpath() {
  std::vector<std::string> records = {plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2),
                                      procedure_begin(3, 1, "layers"),
                                      record(BLOCK_FEED, 0, {{SV_BLOCK_NUM, "33"}, {SV_MCH_FEED, "100"}}),
                                      line_to(4, "0", "0", "5", true),
                                      plain(BLOCK_BEGINNING_OF_SUB, 5), line_to(6, "0", "0", "-1"),
                                      line_to(7, "10", "0", "-1"), line_to(8, "10", "0", "5", true),
                                      plain(BLOCK_SUBROUTINE_RETURN, 9), plain(BLOCK_END_OF_SUB, 10)};
  for (int32_t layer = 1; layer <= 5; ++layer) {
    records.push_back(subroutine_call(10 + 2 * layer, 1, std::to_string(-layer) + "."));
    records.push_back(message(11 + 2 * layer));
  }
  for (const std::string& r : {plain(BLOCK_END_OF_PROC, 30), plain(BLOCK_END_OF_TOOLPATH, 31), plain(BLOCK_END_OF_TAPE, 32)})
    records.push_back(r);
  return records;
}

class SubroutinesTest : public kvotest::SampleRunTest {
 protected:
  post_context* post() { return engine().current_post; }
  // SUBS_CTRL_BYPLANE and TRANSF_MODE of the run come from definition parameters 100 and 179.
  void set_modes(int32_t by_plane, int32_t transformation_mode) {
    post()->parameters[100].int_value = by_plane;
    post()->parameters[179].int_value = transformation_mode + 1;
  }
};

// Kept, the body is written once (after the program) and each layer is a call; the position after
// a call is the call's position plus the body's displacement, and each call adds the body's time
// (16 mm at F100, five times: 48 s). Expanded, the body runs five times in place, each time on its
// own layer and from where the last one ended, and no subroutine block runs. The connection from
// the safe position (Z 88888) comes down to the procedure's approach point first.
TEST_F(SubroutinesTest, LayeredSubroutineKeptOrExpanded) {
  struct Case {
    int32_t by_plane;
    const char* program;
  };
  const Case cases[] = {
      {4,
       "proc layers source 0 copy 0\nG0 X0. Y0. Z88888.\nG0 X0. Y0. Z5.\n"
       "call 1 layer -1. transform 0\nat 10. 0. 5.\ncall 1 layer -2. transform 0\nat 20. 0. 5.\n"
       "call 1 layer -3. transform 0\nat 30. 0. 5.\ncall 1 layer -4. transform 0\nat 40. 0. 5.\n"
       "call 1 layer -5. transform 0\nat 50. 0. 5.\nend 00:00:48\n"
       "O1 transform 0\nG1 X0. Y0. Z-1.\nG1 X10. Y0. Z-1.\nG0 X10. Y0. Z5.\nM99\n"},
      {1,
       "proc layers source 0 copy 0\nG0 X0. Y0. Z88888.\nG0 X0. Y0. Z5.\n"
       "G1 X0. Y0. Z-1.\nG1 X10. Y0. Z-1.\nG0 X10. Y0. Z5.\nat 10. 0. 5.\n"
       "G1 X0. Y0. Z-2.\nG1 X10. Y0. Z-2.\nG0 X10. Y0. Z5.\nat 10. 0. 5.\n"
       "G1 X0. Y0. Z-3.\nG1 X10. Y0. Z-3.\nG0 X10. Y0. Z5.\nat 10. 0. 5.\n"
       "G1 X0. Y0. Z-4.\nG1 X10. Y0. Z-4.\nG0 X10. Y0. Z5.\nat 10. 0. 5.\n"
       "G1 X0. Y0. Z-5.\nG1 X10. Y0. Z-5.\nG0 X10. Y0. Z5.\nat 10. 0. 5.\nend 00:01:05\n"},
  };
  ASSERT_TRUE(load(marking_post));
  toolpath(layered_toolpath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by_plane);
    set_modes(c.by_plane, 0);
    ASSERT_EQ(run(), 1) << reported();
    EXPECT_EQ(output("NC"), c.program);
  }
}

// A 2 x 3 array of copies of one procedure: written in full, each copy runs in its own frame;
// written with subroutines, the source becomes subroutine 100 with its own call and every copy a
// call between two HOME SHIFT blocks. Each procedure first connects to its approach point: the
// source from the safe position (Z 88888), every copy up from the last cut and across; a copy
// written as a call connects in its own frame before the shift.
TEST_F(SubroutinesTest, ArrayCopiesInFullOrAsCalls) {
  ASSERT_TRUE(load(marking_post));
  const std::string origin = record(BLOCK_ORIGIN_CHANGE, 0,
                                    {{SV_BLOCK_NUM, "4"}, {SV_CURR_ORIG, "1"}, {SV_K_ORIGIN, "1"}, {SV_IX_ORIG, "1"}});
  toolpath({plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2), procedure_begin(3, 1, "holes", 3, 7),
            origin, line_to(5, "1", "2", "5", true), line_to(55, "1", "2", "0"), plain(BLOCK_END_OF_PROC, 6),
            procedure_begin(7, 2, "array", 3, 8),
            record(BLOCK_PROC_TRANS, 0,
                   {{SV_BLOCK_NUM, "8"}, {SV_TRANS_TYPE, "1"}, {SV_K_TRANS, "1"}, {SV_IX_TRANS, "1"}, {SV_X_DELTA, "50"},
                    {SV_X_CNT, "2"}, {SV_Y_DELTA, "40"}, {SV_Y_CNT, "3"}}),
            kvotest::proc_ref(9, 7), plain(BLOCK_END_OF_PROC, 10), plain(BLOCK_END_OF_TOOLPATH, 11),
            plain(BLOCK_END_OF_TAPE, 12)});
  const std::string from_safe = "G0 X1. Y2. Z88888.\nG0 X1. Y2. Z5.\n";
  std::string full =
      "proc holes source 1 copy 0\norigin 0. 0. ucs 1\n" + from_safe + "G1 X1. Y2. Z0.\nend 00:00:00\ntrans array\n";
  // The transformation subroutine follows the program.
  std::string calls = "proc holes source 1 copy 0\norigin 0. 0. ucs 1\n" + from_safe +
                      "call 100 layer 0. transform 1\nend 00:00:00\ntrans array\n";
  std::string last_x = "1.", last_y = "2.";
  const int32_t order[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
  for (const auto& [x, y] : order) {
    std::string dx = x ? "50." : "0.", dy = y == 0 ? "0." : y == 1 ? "40." : "80.";
    std::string px = x ? "51." : "1.", py = y == 0 ? "2." : y == 1 ? "42." : "82.";
    // Up from the last cut, across to the copy's approach point.
    std::string connection = "G0 X" + last_x + " Y" + last_y + " Z5.\nG0 X" + px + " Y" + py + " Z5.\n";
    last_x = px;
    last_y = py;
    full += "proc holes source 0 copy 1\n";
    if (x || y) full += "origin " + dx + " " + dy + " ucs " + std::to_string(2 + x + 2 * y - 1) + "\n";
    full += connection + "G1 X" + px + " Y" + py + " Z0.\nend 00:00:00\n";
    calls += "proc holes source 0 copy 1\norigin 0. 0. ucs 1\n" + connection + "shift " + dx + " " + dy + " total " +
             dx + " " + dy + " back 0\ncall 100 layer 0. transform 1\nshift " + (x ? "-" : "") + dx + " " +
             (y ? "-" : "") + dy + " total 0. 0. back 1\nend 00:00:00\n";
  }
  calls += "O100 transform 1\nG1 X1. Y2. Z0.\nM99\n";
  set_modes(4, 0);
  ASSERT_EQ(run(), 1) << reported();
  EXPECT_EQ(output("NC"), full);
  set_modes(4, 1);
  post()->parameters[181].real_value = 100;
  ASSERT_EQ(run(), 1) << reported();
  EXPECT_EQ(output("NC"), calls);
}

// A kept subroutine called inside a transformation subroutine: its calls go into the
// transformation subroutine (the return record hands the current subroutine back to it), its body
// into the subroutine buffer, which comes first after the program. The connection to the approach
// point stays outside the transformation subroutine: before the source's call from the safe
// position, before each copy's shift up and across.
TEST_F(SubroutinesTest, SubroutineInsideTransformationSubroutine) {
  ASSERT_TRUE(load(marking_post));
  toolpath({plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2), procedure_begin(3, 1, "pocket", 3, 7),
            line_to(4, "0", "0", "5", true), plain(BLOCK_BEGINNING_OF_SUB, 5), line_to(6, "0", "0", "-1"),
            plain(BLOCK_SUBROUTINE_RETURN, 7), plain(BLOCK_END_OF_SUB, 8), subroutine_call(9, 1, "-1."),
            subroutine_call(10, 1, "-2."), plain(BLOCK_END_OF_PROC, 11), procedure_begin(12, 2, "row", 3, 8),
            record(BLOCK_PROC_TRANS, 0,
                   {{SV_BLOCK_NUM, "13"}, {SV_TRANS_TYPE, "1"}, {SV_X_DELTA, "30"}, {SV_X_CNT, "2"}, {SV_Y_CNT, "1"}}),
            kvotest::proc_ref(14, 7), plain(BLOCK_END_OF_PROC, 15), plain(BLOCK_END_OF_TOOLPATH, 16),
            plain(BLOCK_END_OF_TAPE, 17)});
  set_modes(4, 1);
  post()->parameters[181].real_value = 100;
  ASSERT_EQ(run(), 1) << reported();
  EXPECT_EQ(output("NC"),
            "proc pocket source 1 copy 0\nG0 X0. Y0. Z88888.\nG0 X0. Y0. Z5.\ncall 100 layer 0. transform 1\n"
            "end 00:00:00\ntrans row\n"
            "proc pocket source 0 copy 1\nG0 X0. Y0. Z5.\nG0 X0. Y0. Z5.\nshift 0. 0. total 0. 0. back 0\n"
            "call 100 layer 0. transform 1\nshift 0. 0. total 0. 0. back 1\nend 00:00:00\n"
            "proc pocket source 0 copy 1\nG0 X0. Y0. Z5.\nG0 X30. Y0. Z5.\nshift 30. 0. total 30. 0. back 0\n"
            "call 100 layer 0. transform 1\nshift -30. 0. total 0. 0. back 1\nend 00:00:00\n"
            "O1 transform 0\nG1 X0. Y0. Z-1.\nM99\n"
            "O100 transform 1\ncall 1 layer -1. transform 0\ncall 1 layer -2. transform 0\nM99\n");
}

// The first transformation subroutine takes the next number above the toolpath's own subroutines
// when TRANSF_SUB_INIT_NUM is not above them (message 1206); a copy that turns is written in full
// (message 1210).
TEST_F(SubroutinesTest, TransformationNumbersAndTurnedCopies) {
  ASSERT_TRUE(load(marking_post));
  std::vector<std::string> records = {plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2),
                                      procedure_begin(3, 1, "source", 3, 7)};
  for (int32_t sub = 0; sub < 3; ++sub) {
    records.push_back(plain(BLOCK_BEGINNING_OF_SUB, 10 + 3 * sub));
    records.push_back(line_to(11 + 3 * sub, "1", "0", "0"));
    records.push_back(plain(BLOCK_END_OF_SUB, 12 + 3 * sub));
  }
  for (const std::string& r :
       {line_to(19, "1", "0", "5", true), line_to(20, "1", "0", "0"), plain(BLOCK_END_OF_PROC, 21),
        procedure_begin(22, 2, "turned", 3, 8),
        record(BLOCK_PROC_TRANS, 0, {{SV_BLOCK_NUM, "23"}, {SV_TRANS_TYPE, "0"}, {SV_K_TRANS, "1"}, {SV_JX_TRANS, "1"}}),
        kvotest::proc_ref(24, 7), plain(BLOCK_END_OF_PROC, 25), plain(BLOCK_END_OF_TOOLPATH, 26), plain(BLOCK_END_OF_TAPE, 27)})
    records.push_back(r);
  toolpath(records);
  set_modes(4, 1);
  post()->parameters[181].real_value = 2;
  ASSERT_EQ(run(), 1) << reported();
  EXPECT_NE(reported().find("msg 1206"), std::string::npos) << reported();
  EXPECT_NE(reported().find("msg 1210"), std::string::npos) << reported();
  EXPECT_EQ(output("NC"),
            "proc source source 1 copy 0\nG0 X1. Y0. Z88888.\nG0 X1. Y0. Z5.\ncall 4 layer 0. transform 1\n"
            "end 00:00:00\ntrans turned\n"
            "proc source source 0 copy 1\nG0 X1. Y0. Z5.\nG0 X0. Y1. Z5.\nG1 X0. Y1. Z0.\nend 00:00:00\n"
            "O4 transform 1\nG1 X1. Y0. Z0.\nM99\n");
}

// Calls the run cannot make stop it with their message.
TEST_F(SubroutinesTest, CallsThatStopTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> body;  // records of the procedure after its first motion
    int32_t axes;
    const char* message;
  };
  const std::string begin = plain(BLOCK_BEGINNING_OF_SUB, 5), end = plain(BLOCK_END_OF_SUB, 9);
  const Case cases[] = {
      {"unknown number", {begin, line_to(6, "0", "0", "-1"), end, subroutine_call(10, 2, "-1.")}, 3, "msg 1169"},
      {"more than 3 axes",
       {begin, line_to(6, "0", "0", "-1"), end, line_to(7, "0", "0", "-1"), subroutine_call(10, 1, "-1."),
        line_to(11, "1", "0", "-1")},
       5,
       "msg 1204"},
      {"up and sideways on a lower layer",
       {begin, line_to(6, "0", "0", "-1"), line_to(7, "5", "0", "2"), end, subroutine_call(10, 1, "-1."),
        subroutine_call(11, 1, "-2.")},
       3,
       "msg 1205"},
      {"a call inside a body", {begin, subroutine_call(6, 1, "-1."), end, subroutine_call(10, 1, "-1.")}, 3, "int 41"},
  };
  ASSERT_TRUE(load(marking_post));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records = {plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2),
                                        procedure_begin(3, 1, "p", c.axes), line_to(4, "0", "0", "5", true)};
    records.insert(records.end(), c.body.begin(), c.body.end());
    for (const std::string& r : {plain(BLOCK_END_OF_PROC, 20), plain(BLOCK_END_OF_TOOLPATH, 21), plain(BLOCK_END_OF_TAPE, 22)})
      records.push_back(r);
    free_toolpath_index();
    toolpath(records);
    set_modes(1, 0);
    EXPECT_EQ(run(), 0);
    EXPECT_NE(reported().find(c.message), std::string::npos) << reported();
  }
}

// The sample post over the demo toolpath: subroutines and the hole array as calls, and everything
// in full, each with its program and simulation files (KVO_UPDATE_GOLDEN=1 writes them).
TEST_F(SubroutinesTest, SamplesMatchTheirGoldenOutputs) {
  struct Case {
    const char* folder;
    int32_t by_plane;
    int32_t transformation_mode;
  };
  const Case cases[] = {{"MILL3X_SUBS_MILL3X_DEMO", 4, 1}, {"MILL3X_SUBS_FULL_MILL3X_DEMO", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(load_sample("MILL3X_SUBS"));
    ASSERT_TRUE(load_sample_toolpath("MILL3X_DEMO"));
    set_modes(c.by_plane, c.transformation_mode);
    ASSERT_EQ(run("MILL3X_DEMO"), 1) << reported();
    expect_golden_outputs(c.folder);
    free_post();
  }
}

}  // namespace
