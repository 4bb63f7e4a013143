#include "post/engine/run/arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

using kvotest::record;

// What the arc processing handed on, one text per block, extent point or time.
std::vector<std::string>& blocks() {
  static std::vector<std::string> list;
  return list;
}
std::vector<std::array<double, 3>>& extent_points() {
  static std::vector<std::array<double, 3>> list;
  return list;
}
double& feed_time() {
  static double minutes = 0;
  return minutes;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  return out == "-0.000" ? "0.000" : out;
}

std::string point_of(const record_field* fields, int32_t first) {
  double p[3] = {};
  get_fields(fields, first, 3, p);
  return "(" + number(p[0]) + "," + number(p[1]) + "," + number(p[2]) + ")";
}

int32_t capture_block(post_context*, int32_t code, int32_t qualifier, record_field* fields) {
  if (code == BLOCK_CIRCULAR_MOTION) {
    double angle = 0;
    get_fields(fields, SV_ARC_ANG, 1, &angle);
    blocks().push_back("C" + std::to_string(qualifier) + " " + number(angle) + " c" + point_of(fields, SV_X_CENTER) +
                       " e" + point_of(fields, SV_X_CURPOS) + " st " + number(get_number(SV_ST_ANG, 0)) + " end " +
                       number(get_number(SV_END_ANG, 0)) + " r " + number(get_number(SV_RADIUS_, 0)));
  } else {
    blocks().push_back("L" + std::to_string(qualifier) + " " + point_of(fields, SV_X_CURPOS) + " " +
                       field_text(fields, SV_LIN_MOV));
  }
  // The next arc starts where this block ended.
  double end[3];
  get_fields(fields, SV_X_CURPOS, 3, end);
  set_point_vars(SV_X_LASTPOS, end);
  return 1;
}

class Arcs : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    post = create_post_context("ARCS");
    ASSERT_NE(post, nullptr);
    engine().current_post = post;
    blocks().clear();
    extent_points().clear();
    feed_time() = 0;
    arc_links().run_block = capture_block;
    arc_links().add_feed_time = [](double minutes) { feed_time() += minutes; };
    arc_links().widen_extents = [](const double p[3]) { extent_points().push_back({p[0], p[1], p[2]}); };
    arc_links().from_output = nullptr;
    arc_links().to_output = nullptr;
    set_arc_check_tolerance(0.0001);
    set_number(SV_CIRC_TOL, 0, 0.01);
    set_number(SV_ARCS_MAX_ANGLE, 0, 360);
    set_number(SV_ARCS_CTRL_BYPLANE, 0, DEF_ANYPLANE);
    set_number(SV_ARCS_MIN_SEGS, 0, 1);
    set_number(SV_ARCS_SMALL_RAD, 0, 0.003);
    set_number(SV_ARCS_SMALL_LEN, 0, 0.005);
    set_text(SV_CODE_LIN_FEED, 0, "G1");
  }
  void TearDown() override {
    reset_arc_links();
    EngineTest::TearDown();
  }

  // Runs one CIRCULAR MOTION record from `start`: the result of process_arc.
  int32_t arc(const double start[3], double angle, int32_t plane, const double centre[3], const double end[3],
              int32_t axis_num = 3, const double* ucs = nullptr, double procedure_tolerance = 1) {
    set_point_vars(SV_X_LASTPOS, start);
    auto text = [](double v) { return number(v); };
    std::string r = record(BLOCK_CIRCULAR_MOTION, 0,
                           {{SV_BLOCK_NUM, "7"},
                            {SV_ARC_ANG, text(angle)},
                            {SV_ARC_PLN, std::to_string(plane)},
                            {SV_X_CENTER, text(centre[0])},
                            {SV_Y_CENTER, text(centre[1])},
                            {SV_Z_CENTER, text(centre[2])},
                            {SV_X_CURPOS, text(end[0])},
                            {SV_Y_CURPOS, text(end[1])},
                            {SV_Z_CURPOS, text(end[2])}});
    record_field fields[max_record_fields];
    int32_t code = 0, qualifier = 0;
    EXPECT_NE(read_record(r.c_str(), fields, &code, &qualifier), nullptr);
    return process_arc(post, 0, fields, axis_num, ucs, procedure_tolerance);
  }

  post_context* post = nullptr;
};

struct arc_case {
  const char* name;
  std::function<void(post_context*)> settings;
  double start[3];
  double angle;
  int32_t plane;
  double centre[3];
  double end[3];
  std::vector<std::string> expected;
};

TEST_F(Arcs, GoldenArcs) {
  const double flip_z[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  auto none = [](post_context*) {};
  const arc_case cases[] = {
      {"XY quarter", none, {10, 0, 0}, 90, 1, {0, 0, 0}, {0, 10, 0},
       {"C0 90.000 c(0.000,0.000,0.000) e(0.000,10.000,0.000) st 0.000 end 90.000 r 10.000"}},
      {"XY clockwise", none, {0, 10, 1}, -90, 1, {0, 0, 1}, {10, 0, 1},
       {"C0 -90.000 c(0.000,0.000,1.000) e(10.000,0.000,1.000) st 90.000 end 0.000 r 10.000"}},
      {"ZX quarter", none, {0, 2, 10}, 90, 2, {0, 2, 0}, {10, 2, 0},
       {"C0 90.000 c(0.000,2.000,0.000) e(10.000,2.000,0.000) st 0.000 end 90.000 r 10.000"}},
      {"YZ quarter", none, {3, 10, 0}, 90, 3, {3, 0, 0}, {3, 0, 10},
       {"C0 90.000 c(3.000,0.000,0.000) e(3.000,0.000,10.000) st 0.000 end 90.000 r 10.000"}},
      {"YZ unturned plane 13", none, {3, 0, 10}, -90, 13, {3, 0, 0}, {3, 10, 0},
       {"C0 -90.000 c(3.000,0.000,0.000) e(3.000,10.000,0.000) st 90.000 end 0.000 r 10.000"}},
      {"full circle as one", none, {5, 0, 0}, 360, 1, {0, 0, 0}, {5, 0, 0},
       {"C0 360.000 c(0.000,0.000,0.000) e(5.000,0.000,0.000) st 0.000 end 360.000 r 5.000"}},
      {"full circle split at the axes", [](post_context* p) { p->parameters[56].int_value = 1; }, {5, 0, 0}, 360, 1,
       {0, 0, 0}, {5, 0, 0},
       {"C0 90.000 c(0.000,0.000,0.000) e(0.000,5.000,0.000) st 0.000 end 90.000 r 5.000",
        "C0 90.000 c(0.000,0.000,0.000) e(-5.000,0.000,0.000) st 90.000 end 180.000 r 5.000",
        "C0 90.000 c(0.000,0.000,0.000) e(0.000,-5.000,0.000) st 180.000 end 270.000 r 5.000",
        "C0 90.000 c(0.000,0.000,0.000) e(5.000,0.000,0.000) st 270.000 end 360.000 r 5.000"}},
      {"clockwise half split at the axes", [](post_context* p) { p->parameters[56].int_value = 1; }, {0, 5, 0}, -180,
       1, {0, 0, 0}, {0, -5, 0},
       {"C0 -90.000 c(0.000,0.000,0.000) e(5.000,0.000,0.000) st 90.000 end 0.000 r 5.000",
        "C0 -90.000 c(0.000,0.000,0.000) e(0.000,-5.000,0.000) st 0.000 end -90.000 r 5.000"}},
      {"ZX full circle split at the axes from 45 degrees", [](post_context* p) { p->parameters[56].int_value = 1; },
       {4, 0, 4}, 360, 2, {0, 0, 0}, {4, 0, 4},
       {"C0 45.000 c(0.000,0.000,0.000) e(5.657,0.000,0.000) st -315.000 end -270.000 r 5.657",
        "C0 90.000 c(0.000,0.000,0.000) e(0.000,0.000,-5.657) st -270.000 end -180.000 r 5.657",
        "C0 90.000 c(0.000,0.000,0.000) e(-5.657,0.000,0.000) st -180.000 end -90.000 r 5.657",
        "C0 90.000 c(0.000,0.000,0.000) e(0.000,0.000,5.657) st -90.000 end 0.000 r 5.657",
        "C0 45.000 c(0.000,0.000,0.000) e(4.000,0.000,4.000) st 0.000 end 45.000 r 5.657"}},
      {"inside one quadrant not split", [](post_context* p) { p->parameters[56].int_value = 1; }, {10, 0, 0}, 45, 1,
       {0, 0, 0}, {7.0710678, 7.0710678, 0},
       {"C0 45.000 c(0.000,0.000,0.000) e(7.071,7.071,0.000) st 0.000 end 45.000 r 10.000"}},
      {"250 degrees at most 100", [](post_context*) { set_number(SV_ARCS_MAX_ANGLE, 0, 100); }, {10, 0, 0}, 250, 1,
       {0, 0, 0}, {-3.4202014, -9.3969262, 0},
       {"C0 83.333 c(0.000,0.000,0.000) e(1.161,9.932,0.000) st 0.000 end 83.333 r 10.000",
        "C0 83.333 c(0.000,0.000,0.000) e(-9.730,2.306,0.000) st 83.333 end 166.667 r 10.000",
        "C0 83.333 c(0.000,0.000,0.000) e(-3.420,-9.397,0.000) st 166.667 end 250.000 r 10.000"}},
      {"helix of one turn in halves",
       [](post_context*) {
         set_number(SV_ARC_HELICAL, 0, 1);
         set_number(SV_ARCS_MAX_ANGLE, 0, 180);
       },
       {10, 0, 0}, 360, 1, {0, 0, 0}, {10, 0, 5},
       {"C0 180.000 c(0.000,0.000,0.000) e(-10.000,0.000,2.500) st 0.000 end 180.000 r 10.000",
        "C0 180.000 c(0.000,0.000,2.500) e(10.000,0.000,5.000) st 180.000 end 360.000 r 10.000"}},
      {"ZX helix along Y", [](post_context*) { set_number(SV_ARC_HELICAL, 0, 1); }, {0, 0, 10}, 90, 2, {0, 0, 0},
       {10, -3, 0}, {"C0 90.000 c(0.000,0.000,0.000) e(10.000,-3.000,0.000) st 0.000 end 90.000 r 10.000"}},
      {"centre relative to the start", [](post_context* p) { p->parameters[116].int_value = 2; }, {10, 0, 0}, 90, 1,
       {0, 0, 0}, {0, 10, 0},
       {"C0 90.000 c(-10.000,0.000,0.000) e(0.000,10.000,0.000) st 0.000 end 90.000 r 10.000"}},
      {"start relative to the centre, negative radius",
       [](post_context* p) {
         p->parameters[116].int_value = 3;
         p->parameters[117].int_value = 1;
       },
       {10, 0, 0}, 270, 1, {0, 0, 0}, {0, -10, 0},
       {"C0 270.000 c(10.000,0.000,0.000) e(0.000,-10.000,0.000) st 0.000 end 270.000 r -10.000"}},
      {"small arc as one move", [](post_context* p) { p->parameters[111].int_value = 1; }, {0.002, 0, 0}, 90, 1,
       {0, 0, 0}, {0, 0.002, 0}, {"L0 (0.000,0.002,0.000) G1"}},
      {"ZX arc with arcs in XY only", [](post_context*) { set_number(SV_ARCS_CTRL_BYPLANE, 0, DEF_XYONLY); },
       {0, 0, 10}, 90, 2, {0, 0, 0}, {10, 0, 0},
       {"L0 (2.588,0.000,9.659) G1", "L0 (5.000,0.000,8.660) G1", "L0 (7.071,0.000,7.071) G1",
        "L0 (8.660,0.000,5.000) G1", "L0 (9.659,0.000,2.588) G1", "L0 (10.000,0.000,0.000) G1"}},
      {"arc in a turned UCS with Z down", none, {10, 0, 0}, -90, 1, {0, 0, 0}, {0, -10, 0},
       {"C0 90.000 c(0.000,0.000,0.000) e(0.000,-10.000,0.000) st 180.000 end 270.000 r 10.000"}},
  };
  for (const arc_case& c : cases) {
    SCOPED_TRACE(c.name);
    blocks().clear();
    set_number(SV_ARC_HELICAL, 0, 0);
    set_number(SV_ARCS_MAX_ANGLE, 0, 360);
    set_number(SV_ARCS_CTRL_BYPLANE, 0, DEF_ANYPLANE);
    for (int32_t p : {56, 109, 111, 116, 117}) post->parameters[p].int_value = 0;
    c.settings(post);
    set_number(SV_CIRC_TOL, 0, 0.1);  // steps of about 16.2 degrees on a radius of 10
    bool flipped = std::string(c.name).find("Z down") != std::string::npos;
    EXPECT_EQ(arc(c.start, c.angle, c.plane, c.centre, c.end, 3, flipped ? flip_z : nullptr), 1);
    EXPECT_EQ(blocks(), c.expected);
    EXPECT_TRUE(kvotest::runtime_errors().empty());
  }
}

TEST_F(Arcs, LinesByToleranceAndMinimumCount) {
  struct lines_case {
    double tolerance;
    double minimum;
    double longest;
    int32_t axis_num;
    size_t lines;
  };
  // 2 acos(1 - 0.01 / 10) is about 5.125 degrees: a quarter needs 18 lines.
  const lines_case cases[] = {
      {0.01, 1, 0, 5, 18}, {0.01, 25, 0, 5, 25}, {0.01, 1, 0.5, 5, 32}, {0, 1, 0, 5, 18}, {0.01, 1, 100, 5, 18},
  };
  const double start[3] = {10, 0, 0}, centre[3] = {0, 0, 0}, end[3] = {0, 10, 0};
  for (const lines_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tolerance) + " min " + std::to_string(c.minimum) + " seg " + std::to_string(c.longest));
    blocks().clear();
    kvotest::messages().clear();
    set_number(SV_CIRC_TOL, 0, c.tolerance);
    set_number(SV_ARCS_MIN_SEGS, 0, c.minimum);
    set_number(SV_ARCS_MAX_SEGLEN, 0, c.longest);
    ASSERT_EQ(arc(start, 90, 1, centre, end, c.axis_num), 1);
    ASSERT_EQ(blocks().size(), c.lines);
    EXPECT_EQ(blocks().back(), "L0 (0.000,10.000,0.000) G1");
    // A tolerance of 0 is warned of and taken as 0.01.
    EXPECT_EQ(kvotest::messages().size(), c.tolerance <= 0 ? 1u : 0u);
  }
}

TEST_F(Arcs, ProcedureToleranceIsTheSmallerUnlessTheSourceIsCircTol) {
  const double start[3] = {10, 0, 0}, centre[3] = {0, 0, 0}, end[3] = {0, 10, 0};
  set_number(SV_CIRC_TOL, 0, 0.1);
  ASSERT_EQ(arc(start, 90, 1, centre, end, 5, nullptr, 0.01), 1);
  EXPECT_EQ(blocks().size(), 18u);
  blocks().clear();
  post->parameters[114].int_value = 1;
  ASSERT_EQ(arc(start, 90, 1, centre, end, 5, nullptr, 0.01), 1);
  EXPECT_EQ(blocks().size(), 6u);
}

TEST_F(Arcs, TimeAndExtentsOfAnArc) {
  set_number(SV_MCH_FEED, 0, 100);
  const double start[3] = {10, 0, 0}, centre[3] = {0, 0, 0}, end[3] = {0, 10, 0};
  ASSERT_EQ(arc(start, 90, 1, centre, end), 1);
  EXPECT_NEAR(feed_time(), 10 * M_PI / 2 / 100, 1e-12);
  // (90 + 5) / 10 intervals of the sweep, both ends included.
  ASSERT_EQ(extent_points().size(), 10u);
  for (const auto& p : extent_points()) EXPECT_NEAR(std::hypot(p[0], p[1]), 10, 1e-9);
  EXPECT_NEAR(extent_points().back()[1], 10, 1e-9);
}

TEST_F(Arcs, FaultyArcsStopTheRun) {
  struct fault_case {
    const char* name;
    double end[3];
    double tolerance;
    int32_t by_plane;
    int32_t result;
    const char* error;    // in the run-time error, or empty
    const char* warning;  // in the message printer, or empty
  };
  const fault_case cases[] = {
      // 0.1 off the radius of 50 with a relative tolerance of 0.0001.
      {"radius", {0, 50.1, 0}, 0.01, DEF_ANYPLANE, 0, "int 11", ""},
      // The end lies at 80 degrees while the sweep says 90.
      {"angle off", {8.6824089, 49.2403877, 0}, 0.01, DEF_ANYPLANE, 0, "msg 1116", ""},
      {"angle off of a small arc", {8.6824089, 49.2403877, 0}, 30, DEF_ANYPLANE, 1, "", "msg 1116"},
      {"unequal lines", {8.6824089, 49.2403877, 0}, 0.01, DEF_NONE, 0, "int 10", ""},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    blocks().clear();
    kvotest::runtime_errors().clear();
    kvotest::messages().clear();
    set_number(SV_CIRC_TOL, 0, c.tolerance);
    set_number(SV_ARCS_CTRL_BYPLANE, 0, c.by_plane);
    const double start[3] = {50, 0, 0}, centre[3] = {0, 0, 0};
    EXPECT_EQ(arc(start, 90, 1, centre, c.end, 3, nullptr, 100), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(blocks().empty());
    }
    ASSERT_EQ(kvotest::runtime_errors().size(), *c.error ? 1u : 0u);
    if (*c.error) {
      EXPECT_NE(kvotest::runtime_errors()[0].find(c.error), std::string::npos);
    }
    ASSERT_EQ(kvotest::messages().size(), *c.warning ? 1u : 0u);
    if (*c.warning) {
      EXPECT_NE(kvotest::messages()[0].find(c.warning), std::string::npos);
    }
  }
  // A plane number outside 1 to 3 and 11 to 13 ends the processing with an error.
  kvotest::runtime_errors().clear();
  const double start[3] = {50, 0, 0}, centre[3] = {0, 0, 0}, end[3] = {0, 50, 0};
  EXPECT_EQ(arc(start, 90, 4, centre, end), 0);
  ASSERT_EQ(kvotest::runtime_errors().size(), 1u);
  EXPECT_NE(kvotest::runtime_errors()[0].find("msg 1116"), std::string::npos);
}

TEST_F(Arcs, RecordWithoutEndPointGoesToTheBlockExecutor) {
  std::string r = record(BLOCK_CIRCULAR_MOTION, 0, {{SV_BLOCK_NUM, "5"}});
  record_field fields[max_record_fields];
  int32_t code = 0, qualifier = 0;
  ASSERT_NE(read_record(r.c_str(), fields, &code, &qualifier), nullptr);
  EXPECT_EQ(process_arc(post, 2, fields, 3, nullptr, 1), 1);
  ASSERT_EQ(blocks().size(), 1u);
  EXPECT_EQ(blocks()[0].substr(0, 3), "C2 ");
  EXPECT_TRUE(kvotest::runtime_errors().empty());
}

}  // namespace
