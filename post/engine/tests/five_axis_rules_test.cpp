// Rules of 5-axis runs around the motion segments: the tool-point mode switched by M5_RTCP_M128,
// the rotary-axis locks, the rapids of MW_5X procedures and the clearance moves of a retract.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/language/variables.h"
#include "post/engine/tests/five_axis_run_env.h"

namespace {

using fiveaxistest::post_parts;

class FiveAxisRulesTest : public fiveaxistest::FiveAxisPostTest {
 protected:
  static std::string first_error() {
    return kvotest::runtime_errors().empty() ? std::string() : kvotest::runtime_errors()[0];
  }
  // The lines that begin with one of the prefixes, in order.
  std::vector<std::string> lines_starting(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      for (const std::string& prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) {
          out.push_back(line);
          break;
        }
    return out;
  }
};

// ---------------------------------------------------------------- M5_RTCP_M128

// A trunnion whose table the control does not compensate, with the table centres at the machine
// zero: the program's X, Y, Z are the part point turned with the table. The LINEAR MOTION block
// of record 7 switches the tool-point mode on and off and writes the positions and directions
// after each switch.
std::string trunnion_post() {
  return "FORMAT (ANGLES) A_OUT C_OUT;\n"
         "FORMAT (COORDINATES) PX PY PZ LX LY LZ;\n"
         "FORMAT (REAL) DI DJ DK;\n"
         "MODAL X_CURPOS Y_CURPOS Z_CURPOS A_OUT C_OUT;\n"
         "KVO_PROCDEF SHOW;\n"
         "  PX = X_CURPOS;\n  PY = Y_CURPOS;\n  PZ = Z_CURPOS;\n"
         "  LX = X_LASTPOS;\n  LY = Y_LASTPOS;\n  LZ = Z_LASTPOS;\n"
         "  DI = I_CURPOS;\n  DJ = J_CURPOS;\n  DK = K_CURPOS;\n"
         "  OUTPUT \" P\" PX \",\" PY \",\" PZ \" L\" LX \",\" LY \",\" LZ \" D\" DI \",\" DJ \",\" DK \\J;\n"
         "STARTUP:\n"
         "  M5_TOOL_K = 1;\n  M5_A_MIN_ANG = -120;\n  M5_A_MAX_ANG = 120;\n"
         "  M5_B_CYCLIC = 1;\n  M5_B_MIN_ANG = 0;\n  M5_B_MAX_ANG = 360;\n  M5_RTCP_TAB = 0;\n"
         "  DEFINE_MACHINE TABLE_TABLE AX5_PX AX5_PZ;\n"
         "  Z_SAFE_POS = 100;\n  X5_FEED_MAX_ALPHA = 90;\n  X5_FEED_MAX_BETA = 90;\n  X5_FEED_BY_TOL = 0;\n"
         "BEGINNING OF CONNECT:\n  OUTPUT \"BOC\" \\J;\n"
         "END OF CONNECT:\n  OUTPUT \"EOC\" \\J;\n"
         "LINEAR MOTION:\n"
         "  A_OUT = A_CURPOS;\n  C_OUT = B_CURPOS;\n"
         "  OUTPUT \"L\";\n  KVO_CALLPROC SHOW ();\n"
         "  IF (BLOCK_NUM == 7)\n"
         "    M5_RTCP_M128 = 1;\n    OUTPUT \"ON\";\n    KVO_CALLPROC SHOW ();\n"
         "    M5_RTCP_M128 = 1;\n    OUTPUT \"AGAIN\";\n    KVO_CALLPROC SHOW ();\n"
         "    M5_RTCP_M128 = 0;\n    OUTPUT \"OFF\";\n    KVO_CALLPROC SHOW ();\n"
         "  END_IF;\n"
         "LINEAR MOTION: fast:\n  OUTPUT \"R\";\n  KVO_CALLPROC SHOW ();\n";
}

// Switching the tool-point mode on re-expresses the current and last positions and the tool
// direction in the part's frame (the toolpath's own values); setting it again to the same value
// changes nothing; switching it off gives back the machine's values.
TEST_F(FiveAxisRulesTest, ToolPointModeReExpressesPositions) {
  ASSERT_TRUE(load(trunnion_post()));
  // Two feed motions along X with the tool tilted 30 degrees towards -Y.
  std::vector<std::string> records = {kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
                                      kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "2"}}),
                                      fiveaxistest::proc5(3, 100), fiveaxistest::feed(4, 100),
                                      fiveaxistest::motion5(5, 10, 5, 8.660254, 0, -0.5, 0.866025, true),
                                      fiveaxistest::motion5(6, 10, 10, 0, 0, -0.5, 0.866025),
                                      fiveaxistest::motion5(7, 20, 10, 0, 0, -0.5, 0.866025),
                                      kvotest::plain(BLOCK_END_OF_PROC, 8),
                                      kvotest::plain(BLOCK_END_OF_TOOLPATH, 9),
                                      kvotest::plain(BLOCK_END_OF_TAPE, 10)};
  toolpath(records);
  ASSERT_EQ(run(), 1) << first_error();
  // The table turns the part by 30 degrees about X: the machine sees the tool along Z.
  EXPECT_EQ(lines_starting({"L P", "ON", "AGAIN", "OFF"}),
            (std::vector<std::string>{"L P10.,8.66,-5. L10.,8.66,5. D0,0,1", "L P20.,8.66,-5. L10.,8.66,-5. D0,0,1",
                                      "ON P20.,10.,0. L10.,10.,0. D0,-0.5,0.866025",
                                      "AGAIN P20.,10.,0. L10.,10.,0. D0,-0.5,0.866025",
                                      "OFF P20.,8.66,-5. L10.,8.66,-5. D0,0,1"}));
}

}  // namespace
