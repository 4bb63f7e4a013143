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

// ---------------------------------------------------------------- rapids of MW_5X procedures

// One procedure: three rapids approach the first feed motions along Z, then a link of rapids
// (each a tool axis) leads to two more feed motions. Every record sits at X = its block number.
std::vector<std::string> linked_procedure(const char* name, const std::vector<std::vector<double>>& link) {
  std::vector<std::string> records = {kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
                                      kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "2"}}),
                                      fiveaxistest::proc5(3, 100, name), fiveaxistest::feed(4, 100)};
  int32_t block = 5;
  for (double z : {30.0, 20.0, 10.0}) {
    records.push_back(fiveaxistest::motion5(block, block, 0, z, 0, 0, 1, true));
    ++block;
  }
  for (int32_t n = 0; n < 2; ++n, ++block) records.push_back(fiveaxistest::motion5(block, block, 0, 0, 0, 0, 1));
  for (const std::vector<double>& axis : link) {
    records.push_back(fiveaxistest::motion5(block, block, 0, 20, axis[0], axis[1], axis[2], true));
    ++block;
  }
  for (int32_t n = 0; n < 2; ++n, ++block) records.push_back(fiveaxistest::motion5(block, block, 0, 0, 0, 0, 1));
  records.push_back(kvotest::plain(BLOCK_END_OF_PROC, block++));
  records.push_back(kvotest::plain(BLOCK_END_OF_TOOLPATH, block++));
  records.push_back(kvotest::plain(BLOCK_END_OF_TAPE, block++));
  return records;
}

// Which link rapids a procedure writes itself and where the connection to the second feed
// motions comes: the records written outside connections, as "R<x>" and "L<x>" by their X,
// and "BOC" for each connection.
TEST_F(FiveAxisRulesTest, RapidsOfMw5xProceduresJoinWhileTheyKeepTheAxis) {
  const std::vector<double> z = {0, 0, 1}, tilted = {0.34202, 0, 0.939693};
  struct Case {
    const char* name;
    const char* procedure;
    std::vector<std::vector<double>> link;
    const char* internal_rapid;
    std::vector<std::string> written;
  };
  // The first procedure's segment starts at its second approach rapid in an MW_5X procedure (three
  // go back), at its third in another (two go back).
  const std::vector<std::string> first = {"BOC", "R X6. Z20. B0. C0.", "R X7. Z10. B0. C0.", "L X8. Z0. B0. C0.",
                                          "L X9. B0. C0.", "R X10. Z20. B0. C0."};
  auto with = [&](std::vector<std::string> tail, bool mw_5x = true) {
    std::vector<std::string> all = first;
    if (!mw_5x) all.erase(all.begin() + 1);
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Case cases[] = {
      // 10 to 13 join; 14 approaches the second feed motions.
      {"another procedure: every rapid but the last joins", "CURVE_MX", {z, z, z, z, z}, "0",
       with({"R X11. B0. C0.", "R X12. B0. C0.", "R X13. B0. C0.", "BOC", "L X15. Z0. B0. C0.", "L X16. B0. C0."},
            false)},
      // 10 and 11 join (fewer than 3 - 1), 12 ends the segment; the three records after it join:
      // the connection goes to 15 where the tool is.
      {"MW_5X, a short link", "MW_5X", {z, z, z, z, z}, "0",
       with({"R X11. B0. C0.", "R X12. B0. C0.", "R X13. B0. C0.", "R X14. B0. C0.", "BOC", "L X16. B0. C0."})},
      // 15 and 16 approach the second feed motions: the connection goes to 15.
      {"MW_5X, a long link", "MW_5X", {z, z, z, z, z, z, z}, "0",
       with({"R X11. B0. C0.", "R X12. B0. C0.", "R X13. B0. C0.", "R X14. B0. C0.", "BOC", "R X16. B0. C0.",
             "L X17. Z0. B0. C0.", "L X18. B0. C0."})},
      // 11 turns the axis: it ends the segment; 11 to 13 join after it; 14 to 16 approach with the
      // feed motion's axis.
      {"MW_5X, the axis turns", "MW_5X", {z, tilted, tilted, tilted, tilted, tilted, tilted}, "0",
       with({"R X11. B20. C0.", "R X12. B20. C0.", "R X13. B20. C0.", "BOC", "R X15. B0. C0.", "R X16. B0. C0.",
             "L X17. Z0. B0. C0.", "L X18. B0. C0."})},
      // Every rapid joins; the tool turns back in steps on the way to 17.
      {"MW_5X with INTERNAL_5X_RAPID", "MW_5X", {z, tilted, tilted, tilted, tilted, tilted, tilted}, "1",
       with({"R X11. B20. C0.", "R X12. B20. C0.", "R X13. B20. C0.", "R X14. B20. C0.", "R X15. B20. C0.",
             "R X16. B20. C0.", "L X16.2 Z16. B16. C0.", "L X16.4 Z12. B12. C0.", "L X16.6 Z8. B8. C0.",
             "L X16.8 Z4. B4. C0.", "L X17. Z0. B0. C0.", "L X18. B0. C0."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    post_parts parts;
    parts.startup = std::string("  INTERNAL_5X_RAPID = ") + c.internal_rapid + ";\n";
    ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
    toolpath(linked_procedure(c.procedure, c.link));
    ASSERT_EQ(run(), 1) << first_error();
    std::vector<std::string> written;
    bool inside = false;
    for (const std::string& line : lines()) {
      if (line.rfind("BOC", 0) == 0) {
        written.push_back("BOC");
        inside = true;
      } else if (line == "EOC") {
        inside = false;
      } else if (!inside && (line[0] == 'L' || line[0] == 'R')) {
        written.push_back(line);
      }
    }
    EXPECT_EQ(written, c.written);
    free_toolpath_index();
    free_post();
  }
}

// ---------------------------------------------------------------- clearance moves of a retract

// A swap that moves away from the part: the feed moves around its connection. With
// X5_CON_TANGENT the tool leaves the part on the clearance curve towards the next motion, then
// goes up the tool axis from its end; it comes back the same way. A 5-axis CLEANUP procedure
// retracts along the axis only.
TEST_F(FiveAxisRulesTest, TangentClearanceMovesAroundASwap) {
  struct Case {
    const char* name;
    const char* tangent;
    const char* procedure;
    std::vector<std::string> moves;
  };
  // The swap comes at (20, 0, 0) before the move to (30, 0, 0), the tool tilted 10 degrees
  // towards +X: r = min(0.4 x 10, 10) / 2 = 2, so C1 = P + 2 (cos 3, 0, sin 3) and C2 = C1 +
  // 2 (cos 15, 0, sin 15); the retract points lie 2 and 10 up the tool axis.
  const std::vector<std::string> axial = {"L X20.347 Z1.97 B10. C0.", "L X21.736 Z9.848 B10. C0.", "BOC long", "EOC",
                                          "L X20.347 Z1.97 B-10. C180.", "L X20. Z0. B-10. C180."};
  const std::vector<std::string> tangent = {
      "L X21.997 Z0.105 B10. C0.",   "L X23.929 Z0.622 B10. C0.",   "L X24.276 Z2.592 B10. C0.",
      "L X25.666 Z10.47 B10. C0.",   "BOC long",                    "EOC",
      "L X24.276 Z2.592 B-10. C180.", "L X23.929 Z0.622 B-10. C180.", "L X21.997 Z0.105 B-10. C180.",
      "L X20. Z0. B-10. C180."};
  const std::vector<std::string> cut = {"L X10. Z0. B10. C0.", "L X20. B10. C0."};
  auto moves = [&](std::vector<std::string> head, const std::vector<std::string>& away) {
    head.insert(head.end(), cut.begin(), cut.end());
    head.insert(head.end(), away.begin(), away.end());
    for (const char* line : {"L X20.648 B-10.601 C201.458", "L X21.481 B-13.512 C224.605",
                             "L X22.87 B-22.313 C246.348", "L X30. B-80. C270."})
      head.push_back(line);
    return head;
  };
  const Case cases[] = {
      {"along the tool axis", "0", "CURVE_MX", moves({}, axial)},
      {"on the clearance curve first", "1", "CURVE_MX", moves({}, tangent)},
      // Its tilted approach rapid counts as a feed motion: the tool-change connection ends on it,
      // so it moves nowhere and writes nothing.
      {"a 5-axis CLEANUP", "1", "CLEANUP", moves({}, axial)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    post_parts parts;
    parts.startup = std::string("  M5_SWAP_INPLACE = 9;\n  X5_FEED_MAX_ALPHA = 30;\n  X5_FEED_MAX_BETA = 30;\n") +
                    "  X5_CON_RETRACT = 2;\n  X5_CON_CLEARANCE = 10;\n  X5_CON_RADIUS = 10;\n  X5_CON_TANGENT = " +
                    c.tangent + ";\n";
    ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
    const double s10 = 0.173648, c10 = 0.984808;
    toolpath({kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
              kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "2"}}),
              fiveaxistest::proc5(3, 100, c.procedure), fiveaxistest::feed(4, 100),
              fiveaxistest::motion5(5, 10 + 10 * s10, 0, 10 * c10, s10, 0, c10, true),
              fiveaxistest::motion5(6, 10, 0, 0, s10, 0, c10), fiveaxistest::motion5(7, 20, 0, 0, s10, 0, c10),
              fiveaxistest::motion5(8, 30, 0, 0, 0, 0.984808, 0.173648), kvotest::plain(BLOCK_END_OF_PROC, 9),
              kvotest::plain(BLOCK_END_OF_TOOLPATH, 10), kvotest::plain(BLOCK_END_OF_TAPE, 11)});
    ASSERT_EQ(run(), 1) << first_error();
    // The lines after the first connection, the rotation inside the swap's connection left out.
    std::vector<std::string> after;
    bool started = false, inside = false;
    for (const std::string& line : lines()) {
      if (!started) {
        started = line == "EOC";
        continue;
      }
      if (line.rfind("BOC", 0) == 0) inside = true;
      if (line == "EOC") inside = false;
      if (!inside || line.rfind("BOC", 0) == 0) after.push_back(line);
    }
    EXPECT_EQ(after, c.moves);
    free_toolpath_index();
    free_post();
  }
}

}  // namespace
