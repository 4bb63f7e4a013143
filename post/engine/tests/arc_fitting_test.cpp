#include "post/engine/run/arc_fitting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/run/arcs.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

using point3 = std::array<double, 3>;
constexpr double pi = 3.14159265358979323846;

// A block the fitter ran.
struct fitted_block {
  int32_t code;
  int32_t block_num;
  int32_t plane;
  double angle;
  double helical;  // ARC_HELICAL while the block ran
  point3 centre;
  point3 end;
};

std::vector<fitted_block>& blocks() {
  static std::vector<fitted_block> list;
  return list;
}

int32_t capture_block(post_context*, int32_t code, int32_t, record_field* fields) {
  fitted_block b{};
  b.code = code;
  double value = 0;
  get_fields(fields, SV_BLOCK_NUM, 1, &value);
  b.block_num = static_cast<int32_t>(value);
  get_fields(fields, SV_X_CURPOS, 3, b.end.data());
  if (code == BLOCK_CIRCULAR_MOTION) {
    get_fields(fields, SV_ARC_PLN, 1, &value);
    b.plane = static_cast<int32_t>(value);
    get_fields(fields, SV_ARC_ANG, 1, &b.angle);
    get_fields(fields, SV_X_CENTER, 3, b.centre.data());
    b.helical = get_number(SV_ARC_HELICAL, 0);
  }
  blocks().push_back(b);
  return 1;
}

std::string fixed(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

// Points of an arc: centre (cx, cy), radius, from angle a0 in steps of `step` degrees, n points,
// z rising by `rise` per point; `swap` gives the points in the order of plane 12 (z, x, y).
std::vector<point3> arc_points(double cx, double cy, double radius, double a0, double step, int32_t n,
                               double z = 0, double rise = 0) {
  std::vector<point3> points;
  for (int32_t i = 0; i < n; ++i) {
    double a = (a0 + step * i) * pi / 180;
    points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z + rise * i});
  }
  return points;
}

void append(std::vector<point3>& to, const std::vector<point3>& more, bool skip_first = false) {
  to.insert(to.end(), more.begin() + (skip_first ? 1 : 0), more.end());
}

// In-plane coordinates of a point for plane 11, 12 or 13.
std::array<double, 3> in_plane(const point3& p, int32_t plane) {
  if (plane == 12) return {p[2], p[0], p[1]};
  if (plane == 13) return {p[1], p[2], p[0]};
  return {p[0], p[1], p[2]};
}

class ArcFitting : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    post = create_post_context("FIT");
    ASSERT_NE(post, nullptr);
    engine().current_post = post;
    blocks().clear();
    arc_links().run_block = capture_block;
    arc_links().to_output = nullptr;
    arc_links().from_output = nullptr;
    set_number(SV_ARCFIT_PLANES, 0, 2);
    set_number(SV_ARCFIT_MIN_CNT, 0, 6);
    set_number(SV_ARCFIT_TOL, 0, 0.05);
    set_number(SV_ARCFIT_HELICAL, 0, 0);
    set_number(SV_ARCS_CTRL_BYPLANE, 0, 4);
    set_text(SV_CODE_LIN_FEED, 0, "G1");
  }
  void TearDown() override {
    reset_arc_links();
    EngineTest::TearDown();
  }

  // Starts the fitter, pushes the points as LINEAR MOTION records (BLOCK_NUM 1, 2, ...) and
  // flushes it.
  void fit(const std::vector<point3>& points) {
    arcfit_start(post);
    for (size_t i = 0; i < points.size(); ++i) {
      std::string text = kvotest::record(BLOCK_LINEAR_MOTION, 0,
                                         {{SV_BLOCK_NUM, std::to_string(i + 1)},
                                          {SV_LIN_MOV, "\"2"},
                                          {SV_X_CURPOS, fixed(points[i][0])},
                                          {SV_Y_CURPOS, fixed(points[i][1])},
                                          {SV_Z_CURPOS, fixed(points[i][2])}});
      record_field fields[max_record_fields];
      int32_t code, qualifier;
      ASSERT_NE(read_record(text.c_str(), fields, &code, &qualifier), nullptr);
      ASSERT_EQ(arcfit_push(post, fields), 1);
      ASSERT_LE(arcfit_count(), arcfit_ring_size);
    }
    ASSERT_EQ(arcfit_process(post, true), 1);
    EXPECT_EQ(arcfit_count(), 0);
  }

  // The blocks as a short text: "L3" a line of point 3, "C3:95.000" an arc from point 3.
  static std::string summary() {
    std::string out;
    for (const fitted_block& b : blocks()) {
      char text[64];
      if (b.code == BLOCK_LINEAR_MOTION)
        std::snprintf(text, sizeof text, "L%d ", b.block_num);
      else
        std::snprintf(text, sizeof text, "C%d:%d:%.3f%s ", b.block_num, b.plane, b.angle, b.helical ? "h" : "");
      out += text;
    }
    if (!out.empty()) out.pop_back();
    return out;
  }

  post_context* post = nullptr;
};

std::string lines(int32_t from, int32_t to) {
  std::string out;
  for (int32_t i = from; i <= to; ++i) out += (out.empty() ? "L" : " L") + std::to_string(i);
  return out;
}

TEST_F(ArcFitting, RulesOfTheFit) {
  struct fit_case {
    const char* name;
    std::function<void()> settings;
    std::vector<point3> points;
    std::string expected;
  };
  auto none = [] {};
  std::vector<point3> zx_arc;
  for (const point3& p : arc_points(0, 0, 10, 0, 5, 20)) zx_arc.push_back({p[1], 3, p[0]});  // x = sin, z = cos
  const fit_case cases[] = {
      {"20 points 5 degrees apart", none, arc_points(0, 0, 10, 0, 5, 20), "L1 C1:11:95.000"},
      {"clockwise", none, arc_points(0, 0, 10, 90, -5, 20), "L1 C1:11:-95.000"},
      {"rising without helical arcs", none, arc_points(0, 0, 10, 0, 5, 20, 0, 0.1), lines(1, 20)},
      {"rising with helical arcs", [] { set_number(SV_ARCFIT_HELICAL, 0, 1); }, arc_points(0, 0, 10, 0, 5, 20, 0, 0.1),
       "L1 C1:11:95.000h"},
      {"radius 2000", none, arc_points(0, 0, 2000, 0, 0.05, 20), lines(1, 20)},
      {"five points", none, arc_points(0, 0, 10, 0, 5, 5), lines(1, 5)},
      {"ZX arc with the XY plane only", none, zx_arc, lines(1, 20)},
      {"ZX arc with all planes",
       [] {
         set_number(SV_ARCFIT_PLANES, 0, 3);
         set_number(SV_ARCS_CTRL_BYPLANE, 0, 4);
       },
       zx_arc, "L1 C1:12:95.000"},
      {"more points than the minimum asks", [] { set_number(SV_ARCFIT_MIN_CNT, 0, 25); },
       arc_points(0, 0, 10, 0, 5, 20), lines(1, 20)},
      {"a straight line", none, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}},
       lines(1, 7)},
  };
  for (const fit_case& c : cases) {
    SCOPED_TRACE(c.name);
    blocks().clear();
    set_number(SV_ARCFIT_PLANES, 0, 2);
    set_number(SV_ARCFIT_MIN_CNT, 0, 6);
    set_number(SV_ARCFIT_HELICAL, 0, 0);
    c.settings();
    fit(c.points);
    EXPECT_EQ(summary(), c.expected);
  }
}

TEST_F(ArcFitting, ArcBlockCarriesEndCentreAndHelicalFlag) {
  set_number(SV_ARCFIT_HELICAL, 0, 1);
  fit(arc_points(2, 3, 10, 0, 5, 20, 1, 0.1));
  ASSERT_EQ(blocks().size(), 2u);
  const fitted_block& arc = blocks()[1];
  EXPECT_EQ(arc.block_num, 1);
  EXPECT_NEAR(arc.end[0], 2 + 10 * std::cos(95 * pi / 180), 1e-6);
  EXPECT_NEAR(arc.end[1], 3 + 10 * std::sin(95 * pi / 180), 1e-6);
  EXPECT_NEAR(arc.end[2], 1 + 1.9, 1e-6);
  // The centre at the height of the start, on the bisector of the arc within the tolerance.
  EXPECT_NEAR(std::hypot(arc.centre[0] - 2, arc.centre[1] - 3), 0, 0.05);
  EXPECT_NEAR(arc.centre[2], 1, 1e-9);
  EXPECT_EQ(arc.helical, 1);
  EXPECT_EQ(get_number(SV_ARC_HELICAL, 0), 0);  // cleared after the block
}

TEST_F(ArcFitting, ToleranceSettingsAndWarnings) {
  struct tolerance_case {
    int32_t source;
    double arcfit, part, cont;  // a negative part or cont tolerance is not set
    int32_t planes, by_plane;
    double expected;
    size_t warnings;
  };
  const tolerance_case cases[] = {
      {0, 0.05, 0.2, 0.1, 2, 4, 0.05, 0},   {2, 0.05, 0.2, 0.1, 2, 4, 0.1, 0},  {2, 0.05, 0.2, -1, 2, 4, 0.2, 0},
      {2, 0.05, 0.01, 0.02, 2, 4, 0.05, 0}, {0, 0, -1, -1, 2, 4, 0.01, 1},      {0, 0.05, -1, -1, 3, 2, 0.05, 1},
  };
  for (const tolerance_case& c : cases) {
    kvotest::messages().clear();
    post->parameters[172].int_value = c.source;
    set_number(SV_ARCFIT_TOL, 0, c.arcfit);
    set_number(SV_PART_TOL, 0, c.part);
    set_set_flag(SV_PART_TOL, 0, c.part >= 0);
    set_number(SV_CONT_TOL, 0, c.cont);
    set_set_flag(SV_CONT_TOL, 0, c.cont >= 0);
    set_number(SV_ARCFIT_PLANES, 0, c.planes);
    set_number(SV_ARCS_CTRL_BYPLANE, 0, c.by_plane);
    arcfit_start(post);
    EXPECT_DOUBLE_EQ(arcfit_tolerance(), c.expected);
    EXPECT_EQ(kvotest::messages().size(), c.warnings);
  }
}

// ---- An independent fitter: a least-squares circle over each run of points ----

struct circle {
  double cx, cy, r;
  bool ok;
};

// The algebraic least-squares circle x^2 + y^2 + D x + E y + F = 0 of the points.
circle least_squares(const std::vector<std::array<double, 3>>& p) {
  double m[3][4] = {};
  for (const auto& q : p) {
    double row[3] = {q[0], q[1], 1};
    double rhs = -(q[0] * q[0] + q[1] * q[1]);
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t j = 0; j < 3; ++j) m[i][j] += row[i] * row[j];
      m[i][3] += row[i] * rhs;
    }
  }
  for (int32_t col = 0; col < 3; ++col) {
    int32_t pivot = col;
    for (int32_t r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (std::fabs(m[pivot][col]) < 1e-12) return {0, 0, 0, false};
    for (int32_t k = 0; k < 4; ++k) std::swap(m[col][k], m[pivot][k]);
    for (int32_t r = 0; r < 3; ++r) {
      if (r == col) continue;
      double f = m[r][col] / m[col][col];
      for (int32_t k = 0; k < 4; ++k) m[r][k] -= f * m[col][k];
    }
  }
  double d = m[0][3] / m[0][0], e = m[1][3] / m[1][1], f = m[2][3] / m[2][2];
  double cx = -d / 2, cy = -e / 2, r2 = cx * cx + cy * cy - f;
  if (r2 <= 0) return {0, 0, 0, false};
  return {cx, cy, std::sqrt(r2), true};
}

// The largest distance of the polyline (its points and the middles of its segments) from the
// circle.
double polyline_deviation(const std::vector<std::array<double, 3>>& p, double cx, double cy, double r) {
  double worst = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    worst = std::max(worst, std::fabs(std::hypot(p[i][0] - cx, p[i][1] - cy) - r));
    if (i + 1 < p.size()) {
      double mx = (p[i][0] + p[i + 1][0]) / 2, my = (p[i][1] + p[i + 1][1]) / 2;
      worst = std::max(worst, std::fabs(std::hypot(mx - cx, my - cy) - r));
    }
  }
  return worst;
}

// A run of points that one arc may replace: a circle within the tolerance, turning one way, with
// the third coordinate constant or rising evenly, radius and sweep in range.
bool run_fits(const std::vector<std::array<double, 3>>& p, double tolerance, bool helical) {
  circle c = least_squares(p);
  if (!c.ok || c.r > 1000 || c.r < 0.01 || c.r < 5 * tolerance) return false;
  if (polyline_deviation(p, c.cx, c.cy, c.r) > tolerance) return false;
  double turn = 0;
  int32_t side = 0;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    double a0 = std::atan2(p[i][1] - c.cy, p[i][0] - c.cx), a1 = std::atan2(p[i + 1][1] - c.cy, p[i + 1][0] - c.cx);
    double d = std::remainder(a1 - a0, 2 * pi);
    int32_t s = d > 0 ? 1 : -1;
    if (side != 0 && s != side) return false;
    side = s;
    turn += d;
    double rise = p[i + 1][2] - p[i][2];
    if (!helical && std::fabs(rise) > 1e-6) return false;
    if (helical && std::fabs(rise - (p[1][2] - p[0][2])) > 1e-6) return false;
  }
  double sweep = std::fabs(turn) * 180 / pi;
  return sweep >= 2 && sweep < 360;
}

// Greedy runs from each point: the longest run that fits; the last point of an arc starts the
// next try. The number of arcs.
int32_t brute_force_arcs(const std::vector<point3>& points, int32_t plane, double tolerance, int32_t minimum,
                         bool helical) {
  std::vector<std::array<double, 3>> p;
  for (const point3& q : points) p.push_back(in_plane(q, plane));
  int32_t arcs = 0;
  int32_t n = static_cast<int32_t>(p.size());
  for (int32_t i = 0; i + minimum <= n;) {
    int32_t best = -1;
    for (int32_t j = n - 1; j >= i + minimum - 1 && best < 0; --j)
      if (run_fits(std::vector<std::array<double, 3>>(p.begin() + i, p.begin() + j + 1), tolerance, helical)) best = j;
    if (best < 0) {
      ++i;
      continue;
    }
    ++arcs;
    i = best;
  }
  return arcs;
}

TEST_F(ArcFitting, AgreesWithABruteForceFitter) {
  struct path_case {
    const char* name;
    std::vector<point3> points;
    int32_t plane;
    bool helical;
  };
  std::vector<point3> s_curve;
  for (int32_t i = 0; i < 8; ++i) s_curve.push_back({-8.0 + i, -5, 0});
  append(s_curve, arc_points(0, 0, 5, -90, 3, 41));        // counterclockwise to 30 degrees
  append(s_curve, arc_points(0 + 13 * std::cos(pi / 6), 13 * std::sin(pi / 6), 8, 210, -2, 46), true);
  std::vector<point3> zigzag;
  for (int32_t i = 0; i < 40; ++i) zigzag.push_back({i * 1.0, (i % 2) * 0.8, 0});
  std::vector<point3> noisy = arc_points(5, 5, 20, 10, 1.5, 120);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i][1] += (static_cast<int32_t>(i * 7919 % 11) - 5) * 0.002;
  std::vector<point3> zx;
  for (const point3& p : arc_points(0, 0, 12, 0, 2.5, 90)) zx.push_back({p[1], -4, p[0]});
  const path_case cases[] = {
      {"densified circle of 200 degrees", arc_points(1, -2, 10, 20, 2, 101), 11, false},
      {"line, arc, reversed arc", s_curve, 11, false},
      {"zigzag", zigzag, 11, false},
      {"noisy arc", noisy, 11, false},
      {"helix", arc_points(0, 0, 10, 0, 3, 91, 0, 0.02), 11, true},
      {"ZX arc", zx, 12, false},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.name);
    blocks().clear();
    set_number(SV_ARCFIT_HELICAL, 0, c.helical ? 1 : 0);
    set_number(SV_ARCFIT_PLANES, 0, c.plane == 11 ? 2 : 3);
    fit(c.points);

    // Every point once: as its line, or inside or at the end of an arc.
    int32_t next = 1;  // the next point not yet reached
    int32_t arcs = 0;
    for (const fitted_block& b : blocks()) {
      if (b.code == BLOCK_LINEAR_MOTION) {
        ASSERT_EQ(b.block_num, next);
        ++next;
        continue;
      }
      ++arcs;
      ASSERT_EQ(b.block_num, next - 1);  // from the point reached last
      ASSERT_EQ(b.plane, c.plane);
      int32_t first = b.block_num - 1;
      int32_t last = first;
      while (last + 1 < static_cast<int32_t>(c.points.size()) &&
             std::hypot(c.points[last][0] - b.end[0], c.points[last][1] - b.end[1], c.points[last][2] - b.end[2]) >
                 1e-6)
        ++last;
      ASSERT_LT(last, static_cast<int32_t>(c.points.size()));
      EXPECT_GE(last - first + 1, 6);
      // The polyline keeps within the tolerance of the arc it became.
      std::vector<std::array<double, 3>> run;
      for (int32_t i = first; i <= last; ++i) run.push_back(in_plane(c.points[i], c.plane));
      auto centre = in_plane(b.centre, c.plane);
      double radius = std::hypot(run[0][0] - centre[0], run[0][1] - centre[1]);
      EXPECT_LE(polyline_deviation(run, centre[0], centre[1], radius), 0.05 + 1e-9);
      // The sweep goes from the first to the last point the way the points turn.
      double turn = 0;
      for (size_t i = 0; i + 1 < run.size(); ++i)
        turn += std::remainder(std::atan2(run[i + 1][1] - centre[1], run[i + 1][0] - centre[0]) -
                                   std::atan2(run[i][1] - centre[1], run[i][0] - centre[0]),
                               2 * pi);
      EXPECT_NEAR(b.angle, turn * 180 / pi, 1e-6);
      EXPECT_EQ(b.helical != 0, c.helical);
      next = last + 2;
    }
    EXPECT_EQ(next, static_cast<int32_t>(c.points.size()) + 1);
    EXPECT_EQ(arcs, brute_force_arcs(c.points, c.plane, 0.05, 6, c.helical));
  }
}

TEST_F(ArcFitting, LongArcsPassThroughTheRing) {
  // 601 points: the ring of 256 fills and runs rounds while points come in.
  std::vector<point3> points = arc_points(0, 0, 100, 0, 0.5, 601);
  fit(points);
  int32_t covered = 0;
  for (const fitted_block& b : blocks()) {
    if (b.code == BLOCK_LINEAR_MOTION) {
      ++covered;
      continue;
    }
    EXPECT_NEAR(std::hypot(b.centre[0], b.centre[1]), 0, 0.05);
    covered += static_cast<int32_t>(std::lround(std::fabs(b.angle) / 0.5));
  }
  EXPECT_EQ(covered, 601);
  EXPECT_EQ(blocks().front().code, BLOCK_LINEAR_MOTION);
  EXPECT_NEAR(blocks().back().end[0], points.back()[0], 1e-6);
}

// A run of a post with arc fitting on: the points of a circle reach the post as one arc.
TEST_F(ArcFitting, RunGivesThePostOneArcForThePointsOfACircle) {
  namespace fs = std::filesystem;
  for (const char* sub : {"posts", "out"}) fs::create_directories(root / sub);
  set_post_dir((root / "posts").string().append("/").c_str());
  set_toolpath_dir(root.string().append("/").c_str());
  set_output_dir((root / "out").string().append("/").c_str());
  write("posts/FIT.ex2",
        "STARTUP:\n  ARCFIT_PLANES = 2;\n  ARCFIT_TOL = 0.05;\n  ARCFIT_MIN_CNT = 6;\n"
        "LINEAR MOTION:\n  OUTPUT \"L \" X_CURPOS \" \" Y_CURPOS \\J;\n"
        "CIRCULAR MOTION:\n  OUTPUT \"C \" ARC_ANG \" \" X_CURPOS \" \" Y_CURPOS \" \" X_CENTER \" \" RADIUS_ \\J;\n"
        // The connection to the first point writes nothing here.
        "BEGINNING OF CONNECT:\n  OUTPUT_SUSPEND = 1;\nEND OF CONNECT:\n  OUTPUT_SUSPEND = 0;\n");
  fs::copy_file(fs::path(KVO_EXAMPLE_POSTS) / "MILL3X.df2", root / "posts" / "FIT.df2");
  ASSERT_EQ(compile_post("FIT"), 1) << (kvotest::errors().empty() ? "" : kvotest::errors()[0]);
  ASSERT_EQ(load_post("FIT", false), 1);

  std::vector<std::string> records = {kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
                                      kvotest::plain(BLOCK_BEGINNING_OF_TLPATH, 2), kvotest::begin_proc(3, 10),
                                      kvotest::tool_change(4, 1)};
  std::vector<point3> points = arc_points(0, 0, 10, 0, 5, 20);
  for (size_t i = 0; i < points.size(); ++i)
    records.push_back(kvotest::record(BLOCK_LINEAR_MOTION, 0,
                                      {{SV_BLOCK_NUM, std::to_string(10 + i)},
                                       {SV_LIN_MOV, "\"2"},
                                       {SV_X_CURPOS, fixed(points[i][0])},
                                       {SV_Y_CURPOS, fixed(points[i][1])},
                                       {SV_Z_CURPOS, "0."}}));
  for (const std::string& r : {kvotest::plain(BLOCK_END_OF_PROC, 40), kvotest::plain(BLOCK_END_OF_TOOLPATH, 41),
                               kvotest::plain(BLOCK_END_OF_TAPE, 42)})
    records.push_back(r);
  write("FIT.KVO2", kvotest::toolpath_text(records));
  ASSERT_EQ(load_toolpath_file("FIT", 0), 1);
  char output_name[run_name_size] = "FIT";
  ASSERT_EQ(run_post(nullptr, output_name, nullptr, nullptr, 0.01, 0), 1)
      << (kvotest::runtime_errors().empty() ? "" : kvotest::runtime_errors()[0]);
  free_toolpath_index();

  std::string program;
  for (const auto& entry : fs::directory_iterator(root / "out"))
    if (entry.path().filename().string().rfind("FIT", 0) == 0) program += read(entry.path().string());
  // The motion to the first point, then the arc to the last with its centre and radius.
  EXPECT_EQ(program, "L 10. 0.\r\nC 95. -0.872 9.962 0. 10.\r\n") << program;
}

}  // namespace
