#include "post/engine/run/motion.h"
#include "post/engine/run/motion_connections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/language/variables.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/machine_test_env.h"

namespace {

namespace fs = std::filesystem;
using machinetest::machine_spec;
using machinetest::vec3;

const fs::path samples = fs::path(KVO_EXAMPLE_POSTS);

// A run of a sample post over a sample toolpath in a folder of the test's own.
class FiveAxisRunTest : public kvotest::RunFolderTest {
 protected:
  // The post compiled and loaded with the 3-axis sample's definition file when it has none.
  ::testing::AssertionResult load_sample(const std::string& name) {
    fs::copy_file(samples / (name + ".ex2"), root / "posts" / (name + ".ex2"), fs::copy_options::overwrite_existing);
    fs::path definition = fs::exists(samples / (name + ".df2")) ? samples / (name + ".df2") : samples / "MILL3X.df2";
    fs::copy_file(definition, root / "posts" / (name + ".df2"), fs::copy_options::overwrite_existing);
    if (compile_post(name.c_str()) == 1 && load_post(name.c_str(), false) == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (kvotest::errors().empty() ? "no post" : kvotest::errors()[0]);
  }
  int32_t run(const std::string& name) {
    std::snprintf(output_name, sizeof output_name, "%s", name.c_str());
    return run_post(nullptr, output_name, nullptr, nullptr, 0.01, 0);
  }
  std::string output(const std::string& name) { return read((root / "out" / name).string()); }

  char output_name[run_name_size] = {};
};

// ---------------------------------------------------------------- the sample corpus

// A sample machine as its post defines it, and the letters its program writes the angles with.
struct corpus_case {
  const char* post;
  const char* toolpath;
  machine_spec spec;
  char alpha_letter;
  char beta_letter;  // 0: no B axis
  bool rtcp_table;
  bool rtcp_head;
  double angle_tolerance = 0.05;  // an indexing axis stops up to half a step off
};

machine_spec spec_of(int32_t style, int32_t a, int32_t b, vec3 centre_b, double a_min, double a_max, double b_min,
                     double b_max) {
  machine_spec s;
  s.style = style;
  s.code_a = a;
  s.code_b = b;
  s.centre_b = centre_b;
  s.a_min = a_min;
  s.a_max = a_max;
  s.b_min = b_min;
  s.b_max = b_max;
  return s;
}

const corpus_case corpus[] = {
    // The trunnion's table is compensated by the control: its centres do not show in the program.
    {"MILL5X_TABLETABLE", "MILL5X_SWEEP", spec_of(STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {}, -120, 30, 0, 360), 'A', 'C',
     true, false},
    {"MILL5X_HEADHEAD", "MILL5X_SWEEP", spec_of(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {0, 0, 180}, -360, 360, -110, 110),
     'C', 'B', false, true},
    // M5_RTCP_HEAD is on unless a post switches it off.
    {"MILL5X_TABLEHEAD", "MILL5X_SWEEP", spec_of(STYLE_TABLE_HEAD, AXIS_PZ, AXIS_PY, {0, 0, 150}, -720, 720, -95, 95),
     'C', 'B', false, true},
    {"MILL5X_CONNECT", "MILL5X_FACES", spec_of(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {0, 0, 180}, -360, 360, -110, 110),
     'C', 'B', false, true},
    // An MW_5X procedure whose links keep the rapids that leave along the pass's axis.
    {"MILL5X_TABLETABLE", "MILL5X_LINKS", spec_of(STYLE_TABLE_TABLE, AXIS_PX, AXIS_PZ, {}, -120, 30, 0, 360), 'A', 'C',
     true, false},
    {"MILL5X_HEADHEAD", "MILL5X_LINKS", spec_of(STYLE_HEAD_HEAD, AXIS_PZ, AXIS_PY, {0, 0, 180}, -360, 360, -110, 110),
     'C', 'B', false, true},
    {"MILL4X_INDEX", "MILL4X_FACES", spec_of(STYLE_TABLE_HEAD, AXIS_PX, AXIS_NONE, {}, 0, 360, 0, 0), 'A', 0, false,
     false, 2.55},
};

// A toolpath motion in the reference frame (the samples' origin is the identity).
struct path_point {
  vec3 position;
  vec3 direction;
  bool rapid;
  int32_t procedure;
};

std::vector<path_point> toolpath_points() {
  std::vector<path_point> points;
  int32_t procedure = 0;
  for (record_ref record = tp_index().buffer; record && *record; record = next_record(record)) {
    int32_t code = record_code(record);
    if (code == BLOCK_BEGINNING_OF_PROC) ++procedure;
    if (code != BLOCK_LINEAR_MOTION) continue;
    record_field fields[max_record_fields];
    int32_t c = 0, q = 0;
    if (!read_record(record, fields, &c, &q)) continue;
    double v[6] = {0, 0, 0, 0, 0, 1};
    get_fields(fields, SV_X_CURPOS, 3, v);
    get_fields(fields, SV_I_CURPOS, 3, v + 3);
    points.push_back({{v[0], v[1], v[2]}, machinetest::unit({v[3], v[4], v[5]}), q == 3, procedure});
  }
  return points;
}

// A motion block of the program with the axes in force.
struct program_block {
  std::string line;
  bool feed;
  double x, y, z, alpha, beta;
};

std::vector<program_block> motion_blocks(const std::string& program, char alpha_letter, char beta_letter) {
  std::vector<program_block> blocks;
  double axes[5] = {0, 0, 0, 0, 0};
  std::istringstream in(program);
  std::string line;
  bool connecting = false;  // between the connection marks of a post that writes them
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("(CONNECT ") != std::string::npos) connecting = true;
    if (line.find("(CONNECTED)") != std::string::npos) connecting = false;
    bool rapid = line.find(" G00") != std::string::npos, feed = line.find(" G01") != std::string::npos && !connecting;
    if ((!rapid && line.find(" G01") == std::string::npos) || line.find("G53") != std::string::npos) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      char letter = word[0];
      int32_t k = letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : letter == alpha_letter ? 3
                : beta_letter && letter == beta_letter ? 4 : -1;
      if (k >= 0) axes[k] = std::atof(word.c_str() + 1);
    }
    blocks.push_back({line, feed, axes[0], axes[1], axes[2], axes[3], axes[4]});
  }
  return blocks;
}

double angle_between(vec3 a, vec3 b) {
  double c = machinetest::dot(machinetest::unit(a), machinetest::unit(b));
  return std::acos(std::max(-1.0, std::min(1.0, c))) * 180 / 3.141592653589793;
}

double distance_to_segment(vec3 p, vec3 a, vec3 b) {
  vec3 ab = b - a;
  double l = machinetest::dot(ab, ab);
  double t = l > 0 ? std::max(0.0, std::min(1.0, machinetest::dot(p - a, ab) / l)) : 0;
  return machinetest::distance(p, a + t * ab);
}

// The part point and tool direction that the machine's chain gives for a block's axes.
void part_point_of(const corpus_case& c, const program_block& b, vec3& point, vec3& direction) {
  machine_spec s = c.spec;
  s.tool_length = get_number(SV_TOOL_TOTAL_LENGTH, 0);
  auto chain = [&](vec3 p) { return machinetest::evaluate_chain(s, p, b.alpha, b.beta); };
  machinetest::chain_result origin = chain({});
  vec3 columns[3] = {chain({1, 0, 0}).part_point - origin.part_point, chain({0, 1, 0}).part_point - origin.part_point,
                     chain({0, 0, 1}).part_point - origin.part_point};
  vec3 x{b.x, b.y, b.z};
  vec3 q = x - origin.part_point;
  if (!c.rtcp_head) q = q + origin.tip_offset;
  point = {machinetest::dot(columns[0], q), machinetest::dot(columns[1], q), machinetest::dot(columns[2], q)};
  direction = origin.direction;
}

TEST_F(FiveAxisRunTest, CorpusFollowsTheToolpathThroughTheMachineChain) {
  for (const corpus_case& c : corpus) {
    SCOPED_TRACE(c.post);
    ASSERT_TRUE(load_sample(c.post));
    ASSERT_TRUE(load_sample_toolpath(c.toolpath));
    ASSERT_EQ(run(c.toolpath), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
    std::vector<path_point> path = toolpath_points();
    std::vector<program_block> blocks = motion_blocks(output(c.toolpath), c.alpha_letter, c.beta_letter);
    std::vector<bool> reached(path.size(), false);
    int32_t checked = 0;
    for (const program_block& b : blocks) {
      // Rotary limits hold in every block.
      EXPECT_GE(b.alpha, c.spec.a_min - 1e-9) << b.line;
      EXPECT_LE(b.alpha, c.spec.a_max + 1e-9) << b.line;
      if (c.beta_letter) {
        EXPECT_GE(b.beta, c.spec.b_min - 1e-9) << b.line;
        EXPECT_LE(b.beta, c.spec.b_max + 1e-9) << b.line;
      }
      if (!b.feed) continue;
      vec3 p, d;
      part_point_of(c, b, p, d);
      bool on_path = false;
      for (size_t i = 0; i < path.size(); ++i) {
        const path_point& here = path[i];
        if (machinetest::distance(p, here.position) < 0.01 && angle_between(d, here.direction) < c.angle_tolerance) {
          reached[i] = true;
          on_path = true;
        }
        // Between two motions of a procedure: on the line, the axis between the two axes.
        if (i + 1 < path.size() && path[i + 1].procedure == here.procedure) {
          const path_point& next = path[i + 1];
          double span = angle_between(here.direction, next.direction);
          if (distance_to_segment(p, here.position, next.position) < 0.02 &&
              angle_between(d, here.direction) + angle_between(d, next.direction) < span + 0.2 + 2 * c.angle_tolerance)
            on_path = true;
        }
        // Away from the part along the axis (a swap's retract).
        vec3 off = p - here.position;
        double along = machinetest::dot(off, here.direction);
        if (along >= 0 && machinetest::distance(p, here.position + along * here.direction) < 0.01 &&
            angle_between(d, here.direction) < c.angle_tolerance)
          on_path = true;
      }
      EXPECT_TRUE(on_path) << b.line << " gives " << p.x << " " << p.y << " " << p.z << " / " << d.x << " " << d.y
                           << " " << d.z;
      ++checked;
    }
    EXPECT_GT(checked, 0);
    for (size_t i = 0; i < path.size(); ++i) {
      if (!path[i].rapid) {
        EXPECT_TRUE(reached[i]) << "motion " << i << " at " << path[i].position.x << " " << path[i].position.y << " "
                                << path[i].position.z;
      }
    }
    free_toolpath_index();
    free_post();
  }
}

// The corpus programs against their golden copies (KVO_UPDATE_GOLDEN=1 writes them).
TEST_F(FiveAxisRunTest, CorpusMatchesGoldenPrograms) {
  for (const corpus_case& c : corpus) {
    std::string name = std::string(c.post) + "_" + c.toolpath;
    SCOPED_TRACE(name);
    ASSERT_TRUE(load_sample(c.post));
    ASSERT_TRUE(load_sample_toolpath(c.toolpath));
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    EXPECT_EQ(run(c.toolpath), 1);
    expect_golden_outputs(name);
    free_toolpath_index();
    free_post();
  }
}

}  // namespace

// ---------------------------------------------------------------- motion rules

#include "post/engine/tests/five_axis_run_env.h"

namespace {

using fiveaxistest::post_parts;

class FiveAxisMotionTest : public fiveaxistest::FiveAxisPostTest {
 protected:
  // A tool axis tilted by tilt towards the azimuth (degrees).
  static std::vector<double> cone(double tilt, double azimuth) {
    double t = tilt * 3.141592653589793 / 180, a = azimuth * 3.141592653589793 / 180;
    return {std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)};
  }
  // One procedure: a rapid approach and feed motions through (x, y, z, axis) points.
  static std::vector<std::string> one_procedure(const std::vector<std::pair<std::vector<double>, std::vector<double>>>& points) {
    std::vector<std::string> records = {kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
                                        kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "2"}}),
                                        fiveaxistest::proc5(3, 100), fiveaxistest::feed(4, 100)};
    int32_t block = 5;
    const auto& [p0, d0] = points.front();
    records.push_back(fiveaxistest::motion5(block++, p0[0] + 10 * d0[0], p0[1] + 10 * d0[1], p0[2] + 10 * d0[2], d0[0],
                                            d0[1], d0[2], true));
    for (const auto& [p, d] : points) records.push_back(fiveaxistest::motion5(block++, p[0], p[1], p[2], d[0], d[1], d[2]));
    records.push_back(kvotest::plain(BLOCK_END_OF_PROC, block++));
    records.push_back(kvotest::plain(BLOCK_END_OF_TOOLPATH, block++));
    records.push_back(kvotest::plain(BLOCK_END_OF_TAPE, block++));
    return records;
  }
  // Feed lines after the last connection.
  size_t feed_lines_after_connection() {
    std::vector<std::string> all = lines();
    size_t n = 0;
    for (const std::string& line : all) {
      if (line == "EOC") n = 0;
      if (line.rfind("L", 0) == 0) ++n;
    }
    return n;
  }
};

// The A limit of a procedure is X5_FEED_MAX_ALPHA times 0.95: a turn of 10 degrees at 2 degrees
// takes 6 blocks; a move of more than 1000 steps is written in 1000.
TEST_F(FiveAxisMotionTest, StepsByTheRotaryFeedLimits) {
  struct Case {
    const char* limit;
    size_t blocks;
  };
  const Case cases[] = {{"2", 1 + 6}, {"0.001", 1 + 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    post_parts parts;
    parts.startup = std::string("  X5_FEED_MAX_ALPHA = ") + c.limit + ";\n";
    ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
    toolpath(one_procedure({{{10, 0, 0}, cone(30, 0)}, {{10, 1, 0}, cone(30, 10)}}));
    ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
    EXPECT_EQ(feed_lines_after_connection(), c.blocks);
    EXPECT_NEAR(feed_limits().alpha, 0.95 * std::atof(c.limit), 1e-12);
    free_toolpath_index();
    free_post();
  }
}

// A swap that turns A by 180 and B by 20 degrees: in place with M5_SWAP_INPLACE 10 (half the
// smaller turn is 10), away from the part and back through a connection with 9.
TEST_F(FiveAxisMotionTest, SwapInPlaceOrThroughAConnection) {
  struct Case {
    const char* inplace;
    size_t connections;
  };
  const Case cases[] = {{"10", 1}, {"9", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inplace);
    post_parts parts;
    parts.startup = std::string("  M5_SWAP_INPLACE = ") + c.inplace + ";\n  X5_FEED_MAX_ALPHA = 30;\n  X5_FEED_MAX_BETA = 30;\n";
    ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
    toolpath(one_procedure({{{10, 0, 0}, cone(10, 0)}, {{11, 0, 0}, cone(10, 0)}, {{12, 0, 0}, cone(80, 90)}}));
    ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
    std::vector<std::string> all = lines();
    EXPECT_EQ(count(all, "BOC"), c.connections);
    // The swap happens at the second motion: its A turns half round there.
    EXPECT_EQ(count(all, "L B-10. C180."), c.connections == 1 ? 1u : 0u);
    free_toolpath_index();
    free_post();
  }
}

// A 5-axis series of drill cycles: the next cycle on the same axis close by runs on; one on a
// turned axis is CYC_ROTATED and connected to before it.
TEST_F(FiveAxisMotionTest, DrillCycleSeriesConnectsToATurnedCycle) {
  post_parts parts;
  parts.startup = "  CYC_CON_DIST = 100;\n  CYC_CON_MINZ = -10;\n  CYC_CON_MAXZ = 10;\n  CYC_CON_ALPHA = 1;\n"
                  "  CYC_CON_BETA = 1;\n";
  parts.declarations = "FORMAT (COORDINATES) IZ;\n";
  parts.blocks = "CYCLE:\n  IZ = Z_CYC_DZINIT;\n  OUTPUT \"CYC \" CYC_NEXT \" \" CYC_NEXT_CONNECT \" \" IZ \\J;\n"
                 "CYCLE: off:\n  OUTPUT \"OFF\" \\J;\n";
  ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
  auto cycle = [](int32_t block, double x, const std::vector<double>& d) {
    return kvotest::record(BLOCK_CYCLE, 0,
                           {{SV_BLOCK_NUM, std::to_string(block)}, {SV_CYC_CLEAR, "2"}, {SV_CYC_CODE, "\"1"},
                            {SV_CYC_DEPTH, "5"}, {SV_CYC_DZINIT, "10"}, {SV_CYC_RETR, "\"1"},
                            {SV_X_CURPOS, fiveaxistest::number(x)}, {SV_Y_CURPOS, "0"}, {SV_Z_CURPOS, "0"},
                            {SV_I_CURPOS, fiveaxistest::number(d[0])}, {SV_J_CURPOS, fiveaxistest::number(d[1])},
                            {SV_K_CURPOS, fiveaxistest::number(d[2])}});
  };
  toolpath({kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
            kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0, {{SV_BLOCK_NUM, "2"}}), fiveaxistest::proc5(3, 100),
            fiveaxistest::feed(4, 100), cycle(5, 0, {0, 0, 1}), cycle(6, 50, {0, 0, 1}), cycle(7, 60, cone(30, 0)),
            kvotest::record(BLOCK_CYCLE, 1, {{SV_BLOCK_NUM, "8"}}), kvotest::plain(BLOCK_END_OF_PROC, 9),
            kvotest::plain(BLOCK_END_OF_TOOLPATH, 10), kvotest::plain(BLOCK_END_OF_TAPE, 11)});
  ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
  std::vector<std::string> all = lines(), cycles;
  for (const std::string& line : all)
    if (line.rfind("CYC", 0) == 0 || line == "OFF" || line.rfind("BOC", 0) == 0) cycles.push_back(line);
  // The head compensated: the initial point of every cycle lies 10 along its own axis above it.
  EXPECT_EQ(cycles, (std::vector<std::string>{"BOC tool-change", "CYC 2 0 10.", "CYC 3 1 10.", "BOC short",
                                              "CYC 1 0 8.66", "OFF"}));
}

// A post that reconfigures the machine when a connection of the given context asks for it: the
// connection runs again after RECONFIG MACHINE (with CON_AFTR_RECONFIG), and at a swap the rest
// of the segment is planned again on the reconfigured machine.
TEST_F(FiveAxisMotionTest, ReconfigurationAsked) {
  struct Case {
    const char* context;
    std::vector<std::string> marks;
  };
  const Case cases[] = {
      {"CON_AFTER_TOOL", {"BOC tool-change", "RECONFIG", "BOC tool-change", "EOC", "BOC long", "EOC"}},
      // The new plan starts at the previous record as the old one did, so its swap follows.
      {"CON_5X_SWAP", {"BOC tool-change", "EOC", "BOC long", "RECONFIG", "BOC short", "EOC", "BOC long", "EOC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    post_parts parts;
    parts.startup = "  X5_FEED_MAX_ALPHA = 30;\n  X5_FEED_MAX_BETA = 30;\n";
    parts.declarations = "FORMAT (SEQUENCING) DONE;\n";
    parts.connect = std::string("  IF (CON_CONTEXT == ") + c.context +
                    " && DONE == 0)\n    REQUEST_RECONFIG = 1;\n  END_IF;\n";
    parts.blocks = "RECONFIG MACHINE:\n  DONE = 1;\n  OUTPUT \"RECONFIG\" \\J;\n";
    ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
    toolpath(one_procedure({{{10, 0, 0}, cone(10, 0)}, {{11, 0, 0}, cone(10, 0)}, {{12, 0, 0}, cone(80, 90)}}));
    ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
    std::vector<std::string> all = lines(), marks;
    for (const std::string& line : all)
      if (line.rfind("BOC", 0) == 0 || line == "EOC" || line == "RECONFIG") marks.push_back(line);
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(all.back(), "L X12. B-80. C270.");
    free_toolpath_index();
    free_post();
  }
}

// An axis reset asked for by the connection of a swap re-seats the axis there, and the swap's
// connection then runs: the long turn is not left to the cutting move.
TEST_F(FiveAxisMotionTest, AxisResetAskedAtASwap) {
  post_parts parts;
  parts.startup = "  M5_SWAP_INPLACE = -1;\n  X5_FEED_MAX_ALPHA = 30;\n  X5_FEED_MAX_BETA = 30;\n"
                  "  M5_A_RESETABLE = 1;\n  M5_A_RESET_FROM = -360;\n  M5_A_RESET_TO = 360;\n"
                  "  DEFINE_MACHINE HEAD_HEAD AX5_PZ AX5_PY;\n";
  parts.declarations = "FORMAT (SEQUENCING) DONE;\n";
  parts.connect = "  IF (CON_CONTEXT == CON_5X_SWAP && DONE == 0)\n    A_RESET_AXIS = 1;\n  END_IF;\n";
  parts.blocks = "RESET AXIS: alpha:\n  DONE = 1;\n  OUTPUT \"RESET\" \\J;\n";
  ASSERT_TRUE(load(fiveaxistest::fork_post(parts)));
  toolpath(one_procedure({{{10, 0, 0}, cone(10, 0)}, {{11, 0, 0}, cone(10, 0)}, {{12, 0, 0}, cone(80, 90)}}));
  ASSERT_EQ(run(), 1) << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
  std::vector<std::string> all = lines(), marks;
  for (const std::string& line : all)
    if (line.rfind("BOC", 0) == 0 || line == "EOC" || line == "RESET") marks.push_back(line);
  EXPECT_EQ(marks, (std::vector<std::string>{"BOC tool-change", "EOC", "BOC long", "RESET", "BOC long", "EOC"}));
  // The swap's connection has brought the head to the other solution before the tool comes back.
  auto last_eoc = std::find(all.rbegin(), all.rend(), "EOC");
  ASSERT_NE(last_eoc + 1, all.rend());
  EXPECT_NE((last_eoc + 1)->find("B-10. C180."), std::string::npos) << *(last_eoc + 1);
}

TEST_F(FiveAxisMotionTest, FeedLimitsWithoutToleranceKeepTheMaximum) {
  ASSERT_TRUE(load(fiveaxistest::fork_post({})));
  set_number(SV_X5_FEED_MAX_ALPHA, 0, 4);
  set_number(SV_X5_FEED_MAX_BETA, 0, 3);
  set_number(SV_X5_FEED_BY_TOL, 0, 0);
  rotary_feed_limits limits = compute_feed_limits();
  EXPECT_DOUBLE_EQ(limits.alpha, 4 * 0.95);
  EXPECT_DOUBLE_EQ(limits.beta, 3 * 0.95);
}

// Two drill cycles 50 apart with CYC_CON_DIST 100, equal angles and a height difference inside
// the range need no connection; 150 apart they do, and so do turned ones.
TEST_F(FiveAxisMotionTest, DrillCyclesConnectByDistanceAndRotation) {
  ASSERT_TRUE(load(fiveaxistest::fork_post({})));
  set_number(SV_CYC_CON_DIST, 0, 100);
  set_number(SV_CYC_CON_MINZ, 0, -10);
  set_number(SV_CYC_CON_MAXZ, 0, 10);
  set_number(SV_CYC_CON_ALPHA, 0, 5);
  set_number(SV_CYC_CON_BETA, 0, 5);
  const double p1[3] = {0, 0, 0}, v1[3] = {0, 0, 1}, near[3] = {50, 0, 2}, far[3] = {150, 0, 2}, deep[3] = {50, 0, -20};
  bool rotated = true;
  EXPECT_FALSE(cycles_need_connection(p1, v1, 0, 0, near, 0, 0, &rotated));
  EXPECT_FALSE(rotated);
  EXPECT_TRUE(cycles_need_connection(p1, v1, 0, 0, far, 0, 0, &rotated));
  EXPECT_TRUE(cycles_need_connection(p1, v1, 0, 0, deep, 0, 0, &rotated));
  EXPECT_TRUE(cycles_need_connection(p1, v1, 0, 0, near, 20, 0, &rotated));
  EXPECT_TRUE(rotated);
  EXPECT_FALSE(cycles_need_connection(p1, v1, 0, 0, near, 3, 0, &rotated));
  EXPECT_TRUE(rotated);
}

}  // namespace
