// Polygon tilting: a ball-end path along the foot of a filleted wall, and the steps of the
// calculation one by one.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nc/projection/tests/tilt_fixture.h"
#include "nc/projection/tilt/tilt_polygon.h"
#include "suitelibs/geomprim/multithreading_context.h"

// White-box access to the polygon's steps.
class CALTiltPolygonProbe {
 public:
  using Point = CALTiltPolygon::CTiltPointInfo;
  static CALVector<Point>& Points(CALTiltPolygon& p) { return p.mPoints; }
  static const CALVector<float>& DefaultAngleList(const CALTiltPolygon& p) { return p.mDefaultAngles; }
  static bool IsGouge(const CALTiltPolygon& p, const CALVec3d<float>& q) { return p.IsGouge(q); }
  static void Directions(CALTiltPolygon& p, const CALPolygon<3, float>& poly, const CALVector<float>& values) {
    p.mPoints.Clear();
    p.CalcTiltDirections(poly, values);
  }
  static void SmoothDirections(CALTiltPolygon& p) { p.SmoothTiltDirections(); }
  static void Angle(CALTiltPolygon& p, int k, bool retry) { p.CalcTiltAngle(p.mPoints[k], retry); }
  static void RetryProblems(CALTiltPolygon& p) { p.CalcProblematicTiltAngles(); }
  static void DefaultAngles(CALTiltPolygon& p) { p.SetDefaultTiltAngles(); }
  static void SmoothAngles(CALTiltPolygon& p) { p.SmoothTiltAngles(); }
  static bool Refine(CALTiltPolygon& p) { return p.AddMorePoints(); }
  static void Output(const CALTiltPolygon& p, CALVector<CALTiltPolygon::CTiltOutput>& out) { p.WriteOutput(out); }
};

namespace {

using namespace tilttest;
using V3 = CALVec3d<float>;
using Probe = CALTiltPolygonProbe;
using Point = CALTiltPolygon::CTiltPointInfo;
using Output = CALVector<CALTiltPolygon::CTiltOutput>;

V3 AxisOf(float direction, float angle) {
  return V3(std::cos(direction) * std::sin(angle), std::sin(direction) * std::sin(angle), std::cos(angle));
}

// The tilt (radians) of an output axis.
float Tilt(const CALTiltPolygon::CTiltOutput& o) { return std::acos(std::min(1.0f, o.mAxis.z)); }

// The 2000-point path: every point leans away from the wall and the tilted shank and holder stay
// clear of the grid. A tilt 3 degrees short of the steepest one meets the wall: the check sees what
// the tilt is for, and the testers' margin (about a cell at the holder's rim) stays below that.
TEST(TiltPolygonTest, WallPathStaysClear) {
  const SWallPath scene(2000);
  auto polygon = scene.Polygon(scene.Parameters());
  Output out;
  polygon->CalculateIJK(scene.path, scene.values, nullptr, out);
  ASSERT_EQ(out.Count(), 2000);
  int steepest = 0;
  for (int k = 0; k < out.Count(); ++k) {
    const auto& o = out[k];
    ASSERT_TRUE(o.mTilted) << k;
    ASSERT_FALSE(o.mProblem) << k;
    EXPECT_LT(o.mAxis.x, 0.0f) << k;  // away from the wall
    EXPECT_EQ(o.mVertexIndex, k);
    EXPECT_EQ(BodyDepth(scene.tool, scene.grid, o.mPosition, o.mAxis, 3.0f), 0.0f) << k;
    // The ball centre stays where it was.
    const V3 centre = o.mPosition + o.mAxis * scene.tool.radius;
    EXPECT_NEAR(centre.x, o.mContact.x, 1e-5f);
    EXPECT_NEAR(centre.z, o.mContact.z + scene.tool.radius, 1e-5f);
    if (Tilt(o) > Tilt(out[steepest])) steepest = k;
  }
  const auto& o = out[steepest];
  const float tilt = Tilt(o), direction = std::atan2(o.mAxis.y, o.mAxis.x);
  EXPECT_GT(tilt, 12 * kDeg);
  const V3 shortAxis = AxisOf(direction, tilt - 3 * kDeg);
  const V3 centre = o.mContact + V3(0, 0, scene.tool.radius);
  EXPECT_GT(BodyDepth(scene.tool, scene.grid, centre - shortAxis * scene.tool.radius, shortAxis, 3.0f), 0.1f);
}

// Without the gouge check every leaning point gets the preferred angle (admissible 0 .. preferred),
// the angles are smoothed once and no point is added.
TEST(TiltPolygonTest, NoGougeCheckGivesThePreferredAngle) {
  const SWallPath scene(200);
  CALTiltPolygon::CTiltParameters params = scene.Parameters();
  params.mNoGougeCheck = true;
  params.mPreferredAngle = 25 * kDeg;
  auto polygon = scene.Polygon(params);
  Output out;
  polygon->CalculateIJK(scene.path, scene.values, nullptr, out);
  ASSERT_EQ(out.Count(), 200);
  ASSERT_EQ(polygon->Points().Count(), 200);
  for (const Point& p : polygon->Points()) {
    ASSERT_TRUE(p.mTilt);
    EXPECT_EQ(p.mAngle, 25 * kDeg);
    EXPECT_EQ(p.mMinAngle, 0.0f);
    EXPECT_EQ(p.mMaxAngle, 25 * kDeg);
  }
  for (const auto& o : out) EXPECT_FLOAT_EQ(o.mAxis.z, std::cos(25 * kDeg));
}

// Points of segments longer than one unit: 1 stays whole, 1.5 gets its middle, 3.2 four equal
// parts; added points belong to the segment's end vertex and take its value. Values 0 and -1 test
// the cutter on the obstacle grid.
TEST(TiltPolygonTest, Densification) {
  const SWallPath scene(10);
  auto polygon = scene.Polygon(scene.Parameters());
  CALPolygon<3, float> poly;
  for (float x : {0.0f, 1.0f, 2.5f, 5.7f}) poly.AddPoint(V3(x, 40.0f, 9.0f));
  poly.FinishInput(false);
  CALVector<float> values;
  for (float v : {5.0f, 0.0f, -1.0f, 2.0f}) values.PushBack(v);
  Probe::Directions(*polygon, poly, values);
  const auto& points = Probe::Points(*polygon);
  struct Want {
    float x;
    bool added;
    int vertex;
    bool obstacle;
  };
  const Want want[] = {{0.0f, false, 0, false}, {1.0f, false, 1, true},  {1.75f, true, 2, true},
                       {2.5f, false, 2, true},  {3.3f, true, 3, false},  {4.1f, true, 3, false},
                       {4.9f, true, 3, false},  {5.7f, false, 3, false}};
  ASSERT_EQ(points.Count(), 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(points[k].mPoint.x, want[k].x, 1e-5f) << k;
    EXPECT_EQ(points[k].mAdded, want[k].added) << k;
    EXPECT_EQ(points[k].mVertexIndex, want[k].vertex) << k;
    EXPECT_EQ(points[k].mObstacleCheck, want[k].obstacle) << k;
  }

  // No vertex: nothing; one vertex: one point, one output.
  Output out;
  polygon->CalculateIJK(CALPolygon<3, float>(), values, nullptr, out);
  EXPECT_EQ(out.Count(), 0);
  CALPolygon<3, float> single;
  single.AddPoint(scene.path[3]);
  single.FinishInput(false);
  polygon->CalculateIJK(single, values, nullptr, out);
  ASSERT_EQ(polygon->Points().Count(), 1);
  ASSERT_EQ(out.Count(), 1);
  EXPECT_TRUE(out[0].mTilted);
}

// In tilt-everywhere mode a polygon that nowhere gouges keeps no lean direction, though the
// direction map finds the wall all along it; once the points gouge they lean.
TEST(TiltPolygonTest, GougeFreePolygonStaysVerticalEverywhere) {
  SWallPath scene(100);
  CALTiltPolygon::CTiltParameters params = scene.Parameters();
  params.mTiltBackIfNoNeed = false;
  const CALGrid<float> low = MakeGrid(SWallPath::kCell, scene.gouge.Origin(), scene.gouge.Rows(), scene.gouge.Columns(),
                                      [](float, float) { return -10.0f; });
  CALTiltPolygon free(*scene.fine, *scene.coarsePoint, low, low, params);
  CALTiltAngleRange range;
  ASSERT_TRUE(scene.fine->GetTiltDirection(scene.path[50], true, range));
  Output out;
  free.CalculateIJK(scene.path, scene.values, nullptr, out);
  ASSERT_EQ(out.Count(), 100);
  for (const auto& o : out) {
    EXPECT_FALSE(o.mTilted);
    EXPECT_EQ(o.mAxis, V3(0, 0, 1));
    EXPECT_EQ(o.mPosition, o.mContact);
  }
  for (const Point& p : free.Points()) EXPECT_FALSE(p.mTilt);

  auto gouging = scene.Polygon(params);
  gouging->CalculateIJK(scene.path, scene.values, nullptr, out);
  for (const auto& o : out) EXPECT_TRUE(o.mTilted);
}

// The gouge test looks at the point's cell and its neighbours that exist (only the cell in mode
// 1); a point whose cell lies outside the grid gouges.
TEST(TiltPolygonTest, GougeTestAtTheGridBorder) {
  const SWallPath scene(10);
  CALGrid<float> gouge(5, 5, {0, 0}, 1.0f, 1.0f);
  gouge.Fill(0.0f);
  gouge(4, 2) = 5.0f;
  struct Case {
    float x, y;
    int mode;
    bool gouges;
  };
  for (const Case& c : {Case{4.0f, 2.0f, 0, true}, Case{3.0f, 2.0f, 0, true}, Case{3.0f, 2.0f, 1, false},
                        Case{4.2f, 0.0f, 0, false}, Case{4.0f, 4.4f, 0, false}, Case{-0.4f, 2.0f, 0, false},
                        Case{-0.6f, 2.0f, 0, true}, Case{2.0f, 4.6f, 0, true}, Case{1.0f, 1.0f, 0, false}}) {
    CALTiltPolygon::CTiltParameters params = scene.Parameters();
    params.mMode = c.mode;
    const CALTiltPolygon polygon(*scene.fine, *scene.coarsePoint, gouge, gouge, params);
    EXPECT_EQ(Probe::IsGouge(polygon, V3(c.x, c.y, 1.0f)), c.gouges) << c.x << ", " << c.y << " mode " << c.mode;
  }
  // Heights within 0.1 below the point still gouge.
  CALTiltPolygon polygon(*scene.fine, *scene.coarsePoint, gouge, gouge, scene.Parameters());
  EXPECT_TRUE(Probe::IsGouge(polygon, V3(1.0f, 1.0f, 0.05f)));
  EXPECT_FALSE(Probe::IsGouge(polygon, V3(1.0f, 1.0f, 0.15f)));
}

// Direction smoothing moves the inner directions towards their neighbours' but never out of their
// ranges; the end points keep theirs.
TEST(TiltPolygonTest, DirectionSmoothingStaysInTheRanges) {
  const SWallPath scene(10);
  auto polygon = scene.Polygon(scene.Parameters());
  auto& points = Probe::Points(*polygon);
  for (int k = 0; k < 20; ++k) {
    Point p(V3(0.0f, 0.1f * static_cast<float>(k), 0.0f), false, k, false);
    p.mTilt = true;
    const float centre = 3.1415927f + (k % 2 ? 0.25f : -0.25f);  // zigzag
    p.mRange.Set(centre, 0.1f + 0.01f * static_cast<float>(k % 5));
    p.mRange.mOffset = (k % 3 - 1) * 0.05f;
    points.PushBack(p);
  }
  points[7].mTilt = false;  // a gap: its neighbours lean on one side only
  const Point first = points[0], last = points[19];
  float spreadBefore = 0, spreadAfter = 0;
  for (int k = 1; k < 19; ++k) spreadBefore += std::fabs(points[k].mRange.CurrentAngle() - 3.1415927f);
  Probe::SmoothDirections(*polygon);
  for (int k = 1; k < 19; ++k) {
    const CALTiltAngleRange& r = points[k].mRange;
    EXPECT_LE(std::fabs(r.mOffset), r.mHalfWidth) << k;
    spreadAfter += std::fabs(r.CurrentAngle() - 3.1415927f);
  }
  EXPECT_LT(spreadAfter, 0.8f * spreadBefore);
  EXPECT_EQ(points[0].mRange.mOffset, first.mRange.mOffset);
  EXPECT_EQ(points[19].mRange.mOffset, last.mRange.mOffset);
}

// One point's tilt angle, by what it allows and what the parameters ask.
TEST(TiltPolygonTest, TiltAngleOfOnePoint) {
  const SWallPath scene(10);
  struct Case {
    const char* what;
    bool preferredOnly;
    float preferred;
    bool noGouge;
    float centre;  // of the point's range
    bool tilt, problem;
    float angle;  // < 0: the smallest admissible one
  };
  const float away = 3.1415927f, towards = 0.0f;
  for (const Case& c : {Case{"away", false, 5 * kDeg, false, away, true, false, -1},
                        Case{"preferred fits", true, 20 * kDeg, false, away, true, false, 20 * kDeg},
                        Case{"preferred below, free", true, 5 * kDeg, true, away, true, true, 0},
                        Case{"towards, free", false, 5 * kDeg, true, towards, false, false, 0},
                        Case{"towards, gouging", false, 5 * kDeg, false, towards, true, true, 0}}) {
    CALTiltPolygon::CTiltParameters params = scene.Parameters();
    params.mPrefferedOnly = c.preferredOnly;
    params.mPreferredAngle = c.preferred;
    auto polygon = scene.Polygon(params);
    Point p(scene.path[5], false, 5, false);
    p.mTilt = true;
    p.mNoGouge = c.noGouge;
    p.mRange.Set(c.centre, 0.1f);
    Probe::Points(*polygon).PushBack(p);
    Probe::Angle(*polygon, 0, false);
    const Point& q = Probe::Points(*polygon)[0];
    EXPECT_EQ(q.mTilt, c.tilt) << c.what;
    EXPECT_EQ(q.mProblem, c.problem) << c.what;
    if (c.problem || !c.tilt) continue;
    EXPECT_GT(q.mMinAngle, 10 * kDeg) << c.what;
    EXPECT_EQ(q.mMaxAngle, scene.maxAngle) << c.what;
    EXPECT_EQ(q.mAngle, c.angle < 0 ? q.mMinAngle : c.angle) << c.what;
    EXPECT_NEAR(q.mDirAngle, away, 1e-6f) << c.what;
    EXPECT_FLOAT_EQ(q.mDirX, -1.0f) << c.what;
  }
}

// Runs of problem points are retried from both ends, each point blended towards the neighbour it
// was reached from; a point fixed from one end is not taken up from the other. A problem point that
// is the last point alone is not retried.
TEST(TiltPolygonTest, ProblemRunsAreRetriedFromBothEnds) {
  const SWallPath scene(20);
  const float pi = 3.1415927f;
  struct Case {
    int first, last;  // the run
  };
  for (const Case& c : {Case{3, 6}, Case{3, 5}, Case{3, 3}}) {
    auto polygon = scene.Polygon(scene.Parameters());
    auto& points = Probe::Points(*polygon);
    for (int k = 0; k < 10; ++k) {
      Point p(scene.path[k], false, k, false);
      p.mTilt = true;
      p.mRange.Set(pi, 1.0f);
      points.PushBack(p);
    }
    // The valid points lean 10 degrees to one side before the run and to the other after it.
    for (int k = 0; k < 10; ++k) {
      if (k >= c.first && k <= c.last) continue;
      points[k].mRange.mOffset = (k < c.first ? -10 : 10) * kDeg;
      Probe::Angle(*polygon, k, false);
      ASSERT_FALSE(points[k].mProblem);
    }
    for (int k = c.first; k <= c.last; ++k) points[k].mProblem = true;
    Probe::RetryProblems(*polygon);
    // The front reaches the first half (the middle one first), the back the rest. A fixed point
    // leans where its blended direction pointed: 95 % of the way from the range's centre to its
    // neighbour's direction.
    const int middle = (c.first + c.last) / 2;
    for (int k = c.first; k <= c.last; ++k) {
      EXPECT_FALSE(points[k].mProblem) << k;
      const int from = k <= middle ? k - 1 : k + 1;
      EXPECT_NEAR(points[k].mDirAngle, 0.05f * pi + 0.95f * points[from].mDirAngle, 2e-6f)
          << c.first << ".." << c.last << " at " << k;
      EXPECT_EQ(points[k].mDirAngle < pi, k <= middle);
    }
  }

  auto polygon = scene.Polygon(scene.Parameters());
  auto& points = Probe::Points(*polygon);
  for (int k = 0; k < 10; ++k) {
    Point p(scene.path[k], false, k, false);
    p.mTilt = true;
    p.mRange.Set(pi, 1.0f);
    points.PushBack(p);
    Probe::Angle(*polygon, k, false);
  }
  points[9].mProblem = true;
  Probe::RetryProblems(*polygon);
  EXPECT_TRUE(points[9].mProblem);
}

// The classes of the default angles: a run of optional points takes its class from the points
// around it; needed and optional points get the preferred angle within what they admit.
TEST(TiltPolygonTest, DefaultAngles) {
  const SWallPath scene(10);
  using T = CALTiltPolygon::ETiltType;
  struct Case {
    std::vector<int> before;  // classes from the flags: 0 none, 1 needed, 2 optional, 3 problem
    std::vector<int> after;
  };
  const Case cases[] = {{{1, 2, 2, 1}, {1, 1, 1, 1}}, {{0, 2, 0}, {0, 0, 0}}, {{3, 2, 3}, {3, 0, 3}},
                        {{3, 2, 1}, {3, 1, 1}},       {{0, 2, 3}, {0, 0, 3}}, {{0, 2, 2, 1}, {0, 2, 2, 1}},
                        {{2, 1}, {2, 1}},             {{2, 2}, {0, 0}}};
  for (const Case& c : cases) {
    auto polygon = scene.Polygon(scene.Parameters());
    auto& points = Probe::Points(*polygon);
    for (size_t k = 0; k < c.before.size(); ++k) {
      Point p(V3(0.0f, 0.05f * static_cast<float>(k), 0.0f), false, static_cast<int>(k), false);
      p.mTilt = c.before[k] != 0;
      p.mProblem = c.before[k] == 3;
      p.mMinAngle = c.before[k] == 1 ? 13 * kDeg : 0.0f;
      p.mMaxAngle = scene.maxAngle;
      points.PushBack(p);
    }
    Probe::DefaultAngles(*polygon);
    for (size_t k = 0; k < c.after.size(); ++k) {
      EXPECT_EQ(points[static_cast<int>(k)].mType, static_cast<T>(c.after[k])) << "case of " << c.before.size() << " at " << k;
      const float angle = points[static_cast<int>(k)].mAngle;
      if (c.after[k] == 1) {
        EXPECT_NEAR(angle, c.before[k] == 1 ? 13 * kDeg : 5 * kDeg, scene.maxAngle / 2000 + 1e-6f);
      } else if (c.after[k] == 2) {
        EXPECT_NEAR(angle, 5 * kDeg, 1e-6f);
      } else {
        EXPECT_EQ(angle, points[static_cast<int>(k)].mMinAngle);
      }
    }
  }
  // The candidate list: the preferred angle, then down to 0, then up to the maximum.
  auto polygon = scene.Polygon(scene.Parameters());
  const CALVector<float>& defaults = Probe::DefaultAngleList(*polygon);
  EXPECT_NEAR(defaults[0], 5 * kDeg, 1e-6f);
  EXPECT_LT(defaults[1], defaults[0]);
  EXPECT_GT(defaults[defaults.Count() - 1], 39.9f * kDeg);
  EXPECT_LE(defaults[defaults.Count() - 1], scene.maxAngle + 1e-6f);
}

// A run of more than 11 points of one class and one angle keeps its angles through the long
// smoothing; the same run rising by 0.0005 a point is smoothed towards its neighbours.
TEST(TiltPolygonTest, LongRunsKeepTheirAnglesThroughSmoothing) {
  const SWallPath scene(10);
  for (const bool equal : {true, false}) {
    auto polygon = scene.Polygon(scene.Parameters());
    auto& points = Probe::Points(*polygon);
    for (int k = 0; k < 80; ++k) {
      Point p(V3(0.0f, 0.05f * static_cast<float>(k), 0.0f), false, k, false);
      p.mTilt = true;
      p.mType = CALTiltPolygon::eTiltNeeded;
      p.mMinAngle = 0.0f;
      p.mMaxAngle = 1.0f;
      const bool run = k >= 20 && k < 60;
      p.mAngle = run ? 0.2f + (equal ? 0.0f : 5e-4f * static_cast<float>(k - 40)) : 0.4f;
      points.PushBack(p);
    }
    Probe::SmoothAngles(*polygon);
    const float centre = points[40].mAngle;
    if (equal) {
      EXPECT_NEAR(centre, 0.2f, 1e-4f);
    } else {
      EXPECT_GT(centre, 0.25f);
    }
  }
}

// Neighbours whose axes differ by more than arccos 0.995 get midpoints until every step is below it.
TEST(TiltPolygonTest, RefinementBelowArccos0995) {
  const SWallPath scene(20);
  auto polygon = scene.Polygon(scene.Parameters());
  auto& points = Probe::Points(*polygon);
  for (int k = 0; k < 4; ++k) {
    Point p(scene.path[4 * k], false, 4 * k, false);
    p.mTilt = true;
    p.mRange.Set(3.1415927f, 1.0f);
    points.PushBack(p);
    Probe::Angle(*polygon, k, false);
  }
  points[1].mAngle = 30 * kDeg;
  points[2].mAngle = 14 * kDeg;
  ASSERT_TRUE(Probe::Refine(*polygon));
  ASSERT_GT(points.Count(), 4);
  int added = 0;
  for (int k = 0; k + 1 < points.Count(); ++k) {
    const Point& p = points[k];
    const Point& q = points[k + 1];
    EXPECT_GE(AxisOf(p.mDirAngle, p.mAngle).Dot(AxisOf(q.mDirAngle, q.mAngle)), 0.995f) << k;
    EXPECT_FALSE(p.mProblem);
    if (p.mAdded) {
      ++added;
      int next = k + 1;
      while (points[next].mAdded) ++next;
      EXPECT_EQ(p.mVertexIndex, points[next].mVertexIndex);  // the segment's end
    }
  }
  EXPECT_EQ(added, points.Count() - 4);
}

// A midpoint without an admissible tilt next to gouge-free points drops their tilt, at most 10
// points each way, and the refinement reports the failure; next to gouging points the midpoint
// goes in as a problem point.
TEST(TiltPolygonTest, RefinementFailureDropsTilts) {
  const SWallPath scene(40);
  for (const bool free : {true, false}) {
    CALTiltPolygon::CTiltParameters params = scene.Parameters();
    params.mPrefferedOnly = true;  // 5 degrees never fits here: every midpoint fails
    auto polygon = scene.Polygon(params);
    auto& points = Probe::Points(*polygon);
    for (int k = 0; k < 30; ++k) {
      Point p(scene.path[k], false, k, false);
      p.mTilt = true;
      p.mNoGouge = free;
      p.mRange.Set(3.1415927f, 1.0f);
      p.mDirAngle = 3.1415927f;
      p.mDirX = -1.0f;
      p.mAngle = 15 * kDeg;
      points.PushBack(p);
    }
    points[14].mAngle = 30 * kDeg;
    if (free) {
      EXPECT_FALSE(Probe::Refine(*polygon));
      ASSERT_EQ(points.Count(), 30);
      for (int k = 0; k < 30; ++k) {
        const bool dropped = k >= 4 && k < 24;  // the pair (13, 14) fails: 13 back to 4, 14 on to 23
        EXPECT_EQ(points[k].mTilt, !dropped) << k;
        EXPECT_EQ(points[k].mNoGouge, !dropped) << k;
        EXPECT_EQ(points[k].mAngle, dropped ? 0.0f : (k == 14 ? 30 : 15) * kDeg) << k;
      }
    } else {
      EXPECT_TRUE(Probe::Refine(*polygon));
      ASSERT_EQ(points.Count(), 32);  // one before and one after the steep point 14
      EXPECT_TRUE(points[14].mProblem);
      EXPECT_TRUE(points[16].mProblem);
      EXPECT_TRUE(points[14].mAdded && points[16].mAdded);
    }
  }
}

// Added points with the axis last written, leaning like both neighbours and with no problem point
// around, are left out; input vertices and the points around a problem point are written.
TEST(TiltPolygonTest, OutputLeavesOutRepeatedAddedPoints) {
  const SWallPath scene(10);
  struct Case {
    int problem;  // the index of a problem point, -1 for none
    std::vector<int> written;
  };
  for (const Case& c : {Case{-1, {0, 4}}, Case{2, {0, 1, 2, 3, 4}}, Case{3, {0, 2, 3, 4}}}) {
    auto polygon = scene.Polygon(scene.Parameters());
    auto& points = Probe::Points(*polygon);
    for (int k = 0; k < 5; ++k) {
      Point p(V3(0.0f, 0.1f * static_cast<float>(k), 0.0f), k != 0 && k != 4, 0, false);
      p.mTilt = true;
      p.mDirAngle = 3.1415927f;
      p.mDirX = -1.0f;
      p.mAngle = 0.2f;
      p.mProblem = k == c.problem;
      points.PushBack(p);
    }
    Output out;
    Probe::Output(*polygon, out);
    ASSERT_EQ(out.Count(), static_cast<int>(c.written.size())) << c.problem;
    for (int k = 0; k < out.Count(); ++k) {
      EXPECT_FLOAT_EQ(out[k].mContact.y, 0.1f * static_cast<float>(c.written[k])) << c.problem;
      EXPECT_EQ(out[k].mProblem, c.written[k] == c.problem);
      EXPECT_TRUE(out[k].mTilted);
      EXPECT_FLOAT_EQ(out[k].mAxis.x, -std::sin(0.2f));
      EXPECT_FLOAT_EQ(out[k].mPosition.x, std::sin(0.2f) * 0.5f);
      EXPECT_FLOAT_EQ(out[k].mPosition.z, 0.5f - std::cos(0.2f) * 0.5f);
    }
  }
}

}  // namespace
