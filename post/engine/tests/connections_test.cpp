#include "post/engine/run/connections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "post/engine/tests/five_axis_run_env.h"

namespace {

using fiveaxistest::face;
using fiveaxistest::post_parts;

const double vertical[3] = {0, 0, 1};

face at(std::vector<std::vector<double>> points, double approach = 10) {
  face f{{vertical[0], vertical[1], vertical[2]}, std::move(points), approach};
  return f;
}

class ConnectionsTest : public fiveaxistest::FiveAxisPostTest {};

// The connection cases of the scenarios: each post over its faces, and what the second
// connection (the first one after the safe move of the tape) writes.
TEST_F(ConnectionsTest, ScenarioCases) {
  struct Case {
    const char* name;
    post_parts parts;
    std::vector<face> faces;
    std::vector<std::string> expected;  // the lines of the second connection
    size_t connections;                 // BOC lines in the program
    bool in_place;
  };
  const std::vector<face> two_apart = {at({{0, 0, 0}, {10, 0, 0}}), at({{30, 0, -10}, {40, 0, -10}}, 5)};
  const std::vector<face> joined = {at({{0, 0, 0}, {10, 0, 0}}), at({{10, 0, 0}, {20, 0, 0}}, 0)};
  const std::vector<face> far = {at({{0, 0, 0}, {10, 0, 0}}), at({{45, 0, 0}, {50, 0, 0}}, 0)};
  const Case cases[] = {
      {"a target where the tool is runs CONNECT IN PLACE", {}, joined, {}, 1, true},
      // MOVE_UP and MOVE_DOWN find Z where it is and write nothing; MOVE_ writes its axes.
      {"FORCE_CONNECT_IF_INPLACE connects all the same",
       {"", "  FORCE_CONNECT_IF_INPLACE = 1;\n", "", ""}, joined, {"R X10. Y0. B0. C0."}, 2, false},
      {"BEGINNING OF CONNECT chooses another scenario",
       {"CONNECTION_SCENARIO \"mine\" MACHINE_CONTROL (\"m1\", 7, 0, \"\");\n", "",
        "  IF (CON_SCENARIO == \"short\")\n    CON_SCENARIO = \"mine\";\n  END_IF;\n", ""},
       two_apart, {"MC 7"}, 2, false},
      {"MOVE_UP to a point below does nothing",
       {"CONNECTION_SCENARIO \"short\" MOVE_UP (CON_FAST, \"Z\", CON_P2);\n", "", "", ""}, two_apart, {}, 2, false},
      // The rotary axes stay where they are and are not written.
      {"a forced MOVE_UP moves all the same",
       {"CONNECTION_SCENARIO \"short\" FORCE_ACTION MOVE_UP (CON_FAST, \"Z\", CON_P2);\n", "", "", "", true},
       two_apart, {"R Z-5."}, 2, false},
      {"CON_MAX_DIST cuts a MOVE_ into steps",
       {"CONNECTION_SCENARIO \"short\" MOVE_ (CON_FAST, \"X\", CON_P2, 1);\n", "  CON_MAX_DIST = 10;\n", "", ""},
       far,
       {"R X18.75 B0. C0.", "R X27.5 B0. C0.", "R X36.25 B0. C0.", "R X45. B0. C0."}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(fiveaxistest::fork_post(c.parts)));
    toolpath(fiveaxistest::tape_of(c.faces));
    ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
    std::vector<std::string> all = lines();
    EXPECT_EQ(count(all, "BOC"), c.connections);
    EXPECT_EQ(count(all, "INPLACE"), c.in_place ? 1u : 0u);
    if (c.connections > 1) {
      EXPECT_EQ(connection(1), c.expected);
    }
    free_toolpath_index();
    free_post();
  }
}

// The tool-change connection: MOVE_ brings every axis to the connection point over it, then
// MOVE_DOWN moves Z alone and writes Z alone.
TEST_F(ConnectionsTest, MoveDownOfAToolChangeWritesItsAxisOnly) {
  post_parts parts;
  parts.rotary_when_set = true;
  ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
  toolpath(fiveaxistest::tape_of({at({{0, 0, 0}, {10, 0, 0}})}));
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(connection(0), (std::vector<std::string>{"R X0. Y0. Z100. B0. C0.", "R Z10."}));
}

// A SET_UCS action runs its block only when the qualifier or the angles change.
TEST_F(ConnectionsTest, SetUcsOnlyOnChange) {
  post_parts parts;
  parts.declarations = "CONNECTION_SCENARIO \"short\" SET_UCS (\"u1\", 0, 0, \"s\");\n";
  ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
  toolpath(fiveaxistest::tape_of({at({{0, 0, 0}, {10, 0, 0}}), at({{20, 0, 0}, {30, 0, 0}}),
                                  at({{40, 0, 0}, {50, 0, 0}})}));
  ASSERT_EQ(run(), 1);
  std::vector<std::string> all = lines();
  EXPECT_EQ(count(all, "BOC"), 3u);
  EXPECT_EQ(count(all, "UCS s"), 1u);
}

// Tilted faces after a tool change: the tool-change scenario sets every axis; a long rotation
// goes through the safe position when SWITCH_TO_SAFE_CONNECT asks for it.
TEST_F(ConnectionsTest, KindsByContextAndRotation) {
  post_parts parts;
  parts.startup = "  SWITCH_TO_SAFE_CONNECT = 2;\n  LONG_CON_B = 30;\n";
  ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
  const double s = 0.70710678118654752;
  face tilted{{s, 0, s}, {{10, 0, 0}, {20, 0, 0}}, 10};
  toolpath(fiveaxistest::tape_of({at({{0, 0, 0}, {10, 0, 0}}), tilted}));
  ASSERT_EQ(run(), 1);
  std::vector<std::string> all = lines();
  std::vector<std::string> kinds;
  for (const std::string& line : all)
    if (line.rfind("BOC", 0) == 0) kinds.push_back(line);
  EXPECT_EQ(kinds, (std::vector<std::string>{"BOC tool-change", "BOC through-safe"}));
  EXPECT_EQ(count(connection(1), "SAFE XYZ"), 1u);
}

// A connection procedure links two procedures: it connects in place, and the procedure after it
// connects to its own first motion, which the link has reached.
TEST_F(ConnectionsTest, ConnectionProcedureLinksInPlace) {
  ASSERT_TRUE(load(fiveaxistest::fork_post({})));
  using fiveaxistest::motion5;
  toolpath({kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
            kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "2"}}),
            fiveaxistest::proc5(3, 100), fiveaxistest::feed(4, 100), motion5(5, 0, 0, 10, 0, 0, 1, true),
            motion5(6, 0, 0, 0, 0, 0, 1), motion5(7, 10, 0, 0, 0, 0, 1), motion5(8, 10, 0, 10, 0, 0, 1, true),
            kvotest::plain(BLOCK_END_OF_PROC, 9),
            fiveaxistest::proc5(10, 101, "CONNECT"), motion5(11, 20, 0, 10, 0, 0, 1, true),
            motion5(12, 30, 0, 10, 0, 0, 1, true), kvotest::plain(BLOCK_END_OF_PROC, 13),
            fiveaxistest::proc5(14, 102), fiveaxistest::feed(15, 100), motion5(16, 30, 0, 10, 0, 0, 1, true),
            motion5(17, 30, 0, 0, 0, 0, 1), motion5(18, 40, 0, 0, 0, 0, 1), kvotest::plain(BLOCK_END_OF_PROC, 19),
            kvotest::plain(BLOCK_END_OF_TOOLPATH, 20), kvotest::plain(BLOCK_END_OF_TAPE, 21)});
  ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
  std::vector<std::string> all = lines();
  EXPECT_EQ(count(all, "BOC"), 1u);
  EXPECT_EQ(count(all, "INPLACE"), 2u);
  EXPECT_EQ(count(all, "R X20."), 1u);
  EXPECT_EQ(count(all, "R X30."), 1u);
  EXPECT_EQ(all.back(), "L X40. B0. C0.");
}

TEST_F(ConnectionsTest, RefusedScenarios) {
  struct Case {
    const char* declarations;
    const char* startup;
    const char* connect;
    const char* message;
  };
  const Case cases[] = {
      {"", "", "  CON_SCENARIO = \"nowhere\";\n", "msg 1118"},
      {"CONNECTION_SCENARIO \"short\" MOVE_ (CON_FAST, \"XQ\", CON_P2, 0);\n", "", "", "msg 1121"},
      {"CONNECTION_SCENARIO \"short\" MOVE_UP (CON_FAST, \"XZ\", CON_P2);\n", "", "", "msg 1124"},
      {"CONNECTION_SCENARIO \"short\" MOVE_DOWN (CON_FAST, \"Q\", CON_P2, 0);\n", "", "", "msg 1123"},
      {"CONNECTION_SCENARIO \"short\" MOVE_SAFE (\"TX\");\n", "", "", "msg 1117"},
      {"CONNECTION_SCENARIO \"short\" MOVE_ (CON_FAST, \"X\", CON_P2, 1);\n", "  CON_MAX_DIST = 0.001;\n", "",
       "msg 1127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(load(fiveaxistest::fork_post({c.declarations, c.startup, c.connect, ""})));
    toolpath(fiveaxistest::tape_of({at({{0, 0, 0}, {10, 0, 0}}), at({{30, 0, 0}, {40, 0, 0}})}));
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(reported(c.message)) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
    free_toolpath_index();
    free_post();
  }
}

TEST_F(ConnectionsTest, RetractAndClearancePoints) {
  ASSERT_TRUE(load(fiveaxistest::fork_post({})));
  set_number(SV_X5_CON_RETRACT, 0, 5);
  set_number(SV_X5_CON_CLEARANCE, 0, 20);
  const double p[3] = {1, 2, 3}, d[3] = {0, 0, 1};
  double first[3], second[3];
  retract_points(p, d, first, second);
  EXPECT_DOUBLE_EQ(first[2], 8);
  EXPECT_DOUBLE_EQ(second[2], 23);
  set_number(SV_X5_CON_CLEARANCE, 0, -1);  // a negative clearance counts as 0
  retract_points(p, d, first, second);
  EXPECT_DOUBLE_EQ(first[2], 3);
  EXPECT_DOUBLE_EQ(second[2], 3);
  // The clearance curve leaves along the move and bends towards the tool axis.
  set_number(SV_X5_CON_RADIUS, 0, 50);
  const double q[3] = {101, 2, 3};
  clearance_points(p, q, d, first, second);
  EXPECT_NEAR(first[0] - 1, 10 * std::cos(3 * 3.141592653589793 / 180), 1e-9);
  EXPECT_NEAR(first[2] - 3, 10 * std::sin(3 * 3.141592653589793 / 180), 1e-9);
  EXPECT_GT(second[2], first[2]);
}

}  // namespace
