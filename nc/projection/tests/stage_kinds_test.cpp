// The measures, profiles and the named contact cases of the four stage kinds and of the torus
// contact solver.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "nc/projection/core/move_general_tool.h"
#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/conic_tool.h"
#include "nc/projection/cutters/find_root.h"
#include "nc/projection/cutters/flat_tool.h"
#include "nc/projection/cutters/move_bull_tool.h"

namespace {

using V3 = CALVec3d<double>;

// The bull-nose stage's smallest corner: 0.001 in single precision.
constexpr double kSmallestCorner = static_cast<double>(0.001f);

void ExpectNear(const V3& a, const V3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

bool Triangle(const CALTool& s, const V3& pos, const V3& a, const V3& b, const V3& c, const V3& dir, double& dist,
              V3& contact) {
  const V3* tri[3] = {&a, &b, &c};
  return s.MoveToolTriangle(pos, tri, dir, dist, contact);
}

bool Edge(const CALTool& s, const V3& pos, const V3& a, const V3& b, const V3& dir, double& dist, V3& contact) {
  const V3* edge[2] = {&a, &b};
  return s.MoveToolEdge(pos, edge, dir, dist, contact);
}

// Ball stage.

TEST(BallToolTest, TriangleCases) {
  const V3 down(0, 0, -1);
  const V3 t0(-10, -10, 0), t1(10, -10, 0), t2(0, 10, 0);
  struct SCase {
    double offset;
    V3 pos;
    V3 dir;
    bool hit;
    double dist;
    V3 contact;
  } cases[] = {
      {0, V3(0, 0, 20), down, true, 20, V3(0, 0, 0)},
      {1, V3(0, 0, 20), down, true, 19, V3(0, 0, 1)},
      {0, V3(0, 0, -20), V3(0, 0, 1), false, 0, V3()},  // from below: the upper hemisphere's
  };
  for (const SCase& c : cases) {
    CALBallTool ball(10, 0, true);
    ball.SetOffsetData(c.offset);
    double dist = 0;
    V3 contact;
    EXPECT_EQ(Triangle(ball, c.pos, t0, t1, t2, c.dir, dist, contact), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(dist, c.dist, 1e-12);
    ExpectNear(contact, c.contact, 1e-12);
  }
  // The equator meets a vertical wall.
  CALBallTool small(4, 0, true);
  double dist = 0;
  V3 contact;
  ASSERT_TRUE(Triangle(small, V3(0, 0, 0), V3(5, -10, -10), V3(5, 10, -10), V3(5, 0, 10), V3(1, 0, 0), dist, contact));
  EXPECT_NEAR(dist, 3, 1e-12);
  ExpectNear(contact, V3(5, 0, 2), 1e-12);
}

TEST(BallToolTest, EdgeAndVertexCases) {
  CALBallTool ball(10, 0, true);
  CALBallTool bare(10, 0, false);
  double dist = 0;
  V3 contact;
  V3 toolPoint;
  // A vertical edge is left to its end points.
  EXPECT_FALSE(Edge(ball, V3(-20, 0, 0), V3(0, 0, -5), V3(0, 0, 5), V3(1, 0, 0), dist, contact));
  ASSERT_TRUE(ball.MoveToolVertex(V3(-20, 0, 0), V3(0, 0, 5), V3(1, 0, 0), dist, contact));
  EXPECT_NEAR(dist, 15, 1e-12);
  // A tangent vertex (discriminant 0) is no touch.
  EXPECT_FALSE(ball.MoveToolVertex(V3(-20, 5, 0), V3(0, 0, 5), V3(1, 0, 0), dist, contact));
  // Horizontal motion towards a vertex above the centre: the cylinder's, with the flag and in the
  // five-argument form only.
  const V3 high(0, 1, 8);
  ASSERT_TRUE(ball.MoveToolVertex(V3(-20, 0, 0), high, V3(1, 0, 0), dist, contact));
  EXPECT_NEAR(dist, 20 - std::sqrt(24.0), 1e-12);
  EXPECT_FALSE(ball.MoveToolVertex(V3(-20, 0, 0), high, V3(1, 0, 0), dist, toolPoint, contact));
  EXPECT_FALSE(bare.MoveToolVertex(V3(-20, 0, 0), high, V3(1, 0, 0), dist, contact));
  // Straight up touches nothing.
  EXPECT_FALSE(ball.MoveToolVertex(V3(0, 0, -20), V3(0, 0, 0), V3(0, 0, 1), dist, contact));
  // An edge above the centre: the cylinder takes it with the flag; without, nothing.
  EXPECT_TRUE(Edge(ball, V3(-20, 0, 0), V3(0, -3, 8), V3(0, 3, 9), V3(1, 0, 0), dist, contact));
  EXPECT_NEAR(dist, 15, 1e-12);
  EXPECT_FALSE(Edge(bare, V3(-20, 0, 0), V3(0, -3, 8), V3(0, 3, 9), V3(1, 0, 0), dist, contact));
}

TEST(BallToolTest, ShapeQueries) {
  CALBallTool ball(10, 0, true);
  EXPECT_EQ(ball.ZValue(3, 4), 5);
  EXPECT_EQ(ball.ZValue(3, 5), CALTool::kMissingHeight);
  EXPECT_EQ(ball.ZValue(0, 0), 0);
  struct SScallop {
    double step;
    double value;
  } scallops[] = {{1, 0.025}, {5, 5 - std::sqrt(25 - 6.25)}, {12, 5}};
  for (const SScallop& s : scallops) EXPECT_NEAR(ball.Scallop(V3(0, s.step, 0)), s.value, 1e-12) << s.step;
  EXPECT_NEAR(ball.Scallop(V3(0, 5, 0)), 0.66987, 1e-5);
  EXPECT_EQ(ball.ToolRadiusOnHeight(0), 0);
  EXPECT_EQ(ball.ToolRadiusOnHeight(5), 5);
  EXPECT_NEAR(ball.ToolRadiusOnHeight(1), 3, 1e-12);
  ExpectNear(ball.Normal(V3(0, 0, 0)), V3(0, 0, 1), 1e-15);
  ExpectNear(ball.Normal(V3(5, 0, 8)), V3(-1, 0, 0), 1e-15);  // horizontal above the centre
  ball.SetOffsetData(1);
  ExpectNear(ball.PointByNormal(V3(0, 0, 1)), V3(0, 0, 1), 1e-15);
  ExpectNear(ball.PointByNormal(V3(1, 0, 0)), V3(6, 0, -5), 1e-15);
  EXPECT_EQ(ball.CornerRadius(), 5);
  EXPECT_EQ(ball.FlatRadius(), 0);
}

TEST(BallToolTest, CopiesAndEquality) {
  CALBallTool ball(10, 2, false);
  ball.SetOffsetData(0.5);
  ball.SetSilhouetteTol(0.1);
  std::unique_ptr<CALTool> copy(ball.NewCopy());
  EXPECT_TRUE(*copy == ball);
  EXPECT_EQ(copy->SilhouetteTol(), 0.1);
  EXPECT_FALSE(copy->IfCylinder());
  std::unique_ptr<CALTool> enlarged(ball.NewEnlargedTool(1));
  EXPECT_EQ(enlarged->Diameter(), 12);
  EXPECT_EQ(enlarged->Offset(), 0);
  EXPECT_EQ(enlarged->SilhouetteTol(), 0);
  std::unique_ptr<CALTool> offset(ball.NewOffset(0.25));
  EXPECT_EQ(offset->Offset(), 0.25);
  EXPECT_EQ(offset->Diameter(), 10);
  // Another kind of the same measures is another stage.
  CALBullNoseTool bull(10, 4, 2, true);
  bull.SetOffsetData(0.5);
  EXPECT_FALSE(ball == bull);
  EXPECT_FALSE(bull == ball);
}

// Bull-nose stage.

class CBullNoseProbe : public CALBullNoseTool {
 public:
  using CALBullNoseTool::CALBullNoseTool;
  using CALBullNoseTool::MoveToolTriangleInGivenBasis;
};

TEST(BullNoseToolTest, TriangleCases) {
  CALBullNoseTool bull(10, 2, 0, true);
  const V3 down(0, 0, -1);
  double dist = 0;
  V3 contact;
  ASSERT_TRUE(Triangle(bull, V3(0, 0, 10), V3(-10, -10, 0), V3(10, -10, 0), V3(0, 10, 0), down, dist, contact));
  EXPECT_NEAR(dist, 10, 1e-12);
  ExpectNear(contact, V3(0, 0, 0), 1e-12);
  // A face of the plane x + z = 0: the torus point (-4.4142, 0, 10.5858) touches it.
  V3 toolPoint;
  const V3 a(-4.4142135623730950 - 5, -5, 4.4142135623730950 + 5), b(-4.4142135623730950 - 5, 5, 4.4142135623730950 + 5),
      c(-4.4142135623730950 + 5, 0, 4.4142135623730950 - 5);
  const V3* tri[3] = {&a, &b, &c};
  ASSERT_TRUE(bull.MoveToolTriangle(V3(0, 0, 10), tri, down, dist, toolPoint, contact));
  ExpectNear(toolPoint, V3(-4.4142135623730950, 0, 10.585786437626905), 1e-12);
  EXPECT_NEAR(dist, 6.1715728752538099, 1e-12);
  ExpectNear(contact, V3(-4.4142135623730950, 0, 4.4142135623730950), 1e-12);
}

TEST(BullNoseToolTest, EdgeBandsOfOneBasis) {
  // A horizontal face whose edge along x lies at y = -beta; the touch point (0, 0) lies inside by
  // its distance from the edge, measured in the basis's units: y = |e2|_1 * beta.
  CBullNoseProbe bull(10, 2, 0, true);
  const double r = 5;
  struct SCase {
    double y;
    CALBullNoseTool::EMoveTriangleResult result;
  } cases[] = {{0.0001 * r, CALBullNoseTool::eTouch},
               {-0.0002 * r, CALBullNoseTool::eTouch},
               {-0.001 * r, CALBullNoseTool::eUndecided},
               {-0.002 * r, CALBullNoseTool::eNoTouch}};
  for (const SCase& c : cases) {
    // Origin (x0, y0) with e1 = (20, 0, 0), e2 = (0, 10, 0): beta = -y0 / 10, y = 10 * beta.
    const double beta = c.y / 10;
    const V3 origin(-10, -10 * beta, 0);
    double dist;
    V3 toolPoint;
    V3 contact;
    EXPECT_EQ(bull.MoveToolTriangleInGivenBasis(V3(0, 0, 5), origin, V3(0, 0, -1), V3(20, 0, 0), V3(0, 10, 0), dist,
                                                toolPoint, contact),
              c.result)
        << c.y;
  }
}

TEST(BullNoseToolTest, OffsetsAndEnlargement) {
  CALBullNoseTool bull(10, 1, 0, true);
  bull.SetOffsetData(-1.5);
  EXPECT_EQ(bull.OffsetCornerRadius(), static_cast<double>(0.001f));
  EXPECT_NEAR(bull.CornerRadius(), 1.501, 1e-9);
  EXPECT_NEAR(bull.FlatRadius(), 3.499, 1e-9);
  EXPECT_EQ(bull.Offset(), -1.5);
  EXPECT_EQ(bull.OffsetRadius(), 3.5);

  struct SCase {
    double corner, height, amount;
    double newCorner, newHeight;
  } cases[] = {{0.5, 0, -1, kSmallestCorner, 0},
               {0.5, 0.000001, 1, 1.5, 0},
               {0.5, 3, -1, kSmallestCorner, 4},
               {0.5, 3, 1, 1.5, 2}};
  for (const SCase& c : cases) {
    std::unique_ptr<CALTool> grown(CALBullNoseTool(10, c.corner, c.height, true).NewEnlargedTool(c.amount));
    EXPECT_NEAR(grown->CornerRadius(), c.newCorner, 1e-12);
    EXPECT_NEAR(grown->Height(), c.newHeight, 1e-12);
    EXPECT_EQ(grown->Diameter(), 10 + 2 * c.amount);
  }
  // The solid the solver sees.
  CALBullNoseTool flatEnd(10, 0.001, 0, true);
  EXPECT_EQ(flatEnd.Shape().kind, CALBullShape::eTorus);
  CALBullNoseTool round(10, 5, 0, true);
  EXPECT_EQ(round.Shape().kind, CALBullShape::eSphere);
  CALBullNoseTool sharp(10, 0.00001, 0, true);
  EXPECT_EQ(sharp.Shape().kind, CALBullShape::eTorus);  // an offset of 0 still leaves 0.001
}

TEST(BullNoseToolTest, ShapeQueries) {
  CALBullNoseTool bull(10, 2, 1, true);
  EXPECT_EQ(bull.ZValue(3, 0), 1);
  EXPECT_NEAR(bull.ZValue(5, 0), 3, 1e-12);
  EXPECT_EQ(bull.ZValue(5.000001, 0), CALTool::kMissingHeight);
  EXPECT_EQ(bull.ToolRadiusOnHeight(0.5), 0);
  EXPECT_EQ(bull.ToolRadiusOnHeight(1), 3);
  EXPECT_EQ(bull.ToolRadiusOnHeight(3), 5);
  ExpectNear(bull.Normal(V3(1, 0, 1)), V3(0, 0, 1), 1e-15);
  ExpectNear(bull.Normal(V3(5, 0, 3)), V3(-1, 0, 0), 1e-15);
  const double s = std::sqrt(0.5);
  ExpectNear(bull.PointByNormal(V3(s, 0, s)), V3(2 * s + 3, 0, 2 * s - 3), 1e-14);
  ExpectNear(bull.PointByNormal(V3(0, 0, 1)), V3(0, 0, -1), 1e-15);
  const double t = 2 - std::sqrt(4 - 0.25);
  const double m = 5 - std::sqrt(25 - 0.25);
  EXPECT_NEAR(CALBullNoseTool(10, 2, 0, true).Scallop(V3(1, 0, 0)), std::fmax(t, m), 1e-12);
  EXPECT_EQ(bull.Scallop(V3(6, 0, 0)), 5);
  EXPECT_EQ(bull.Scallop(V3(0, 0, 0)), 0);
}

TEST(BullNoseToolTest, AHorizontalEdgeBesideTheFlatIsNotTouchedAtItsEnd) {
  // Dropping onto a horizontal edge: where the plane it sweeps cuts the bottom, the chord lies
  // wholly before the edge's start, out of the stage's reach: no touch.
  CALBullNoseTool bull(10, 1, 0, true);
  double dist = 0;
  V3 contact;
  EXPECT_FALSE(Edge(bull, V3(0, 0, 10), V3(10, 0, 0), V3(6, 0, 0), V3(0, 0, -1), dist, contact));
  EXPECT_FALSE(Edge(bull, V3(0, 0, 10), V3(6, 0, 0), V3(10, 0, 0), V3(0, 0, -1), dist, contact));
  // An edge reaching under the flat is touched at its end there.
  ASSERT_TRUE(Edge(bull, V3(0, 0, 10), V3(6, 0, 0), V3(2, 0, 0), V3(0, 0, -1), dist, contact));
  EXPECT_NEAR(dist, 10, 1e-12);
  ExpectNear(contact, V3(2, 0, 0), 1e-12);
}

// Torus contact solver.

struct SLine {
  double root;
  int* calls;
  double operator()(double x) const {
    ++*calls;
    return x - root;
  }
};

TEST(TorusSolverTest, FindRoot) {
  int calls = 0;
  CALFindRoot<SLine> finder(SLine{0.3, &calls});
  EXPECT_EQ(finder.Tolerance(), 1e-11);
  for (auto [a, b] : {std::pair{-1.0, 1.0}, std::pair{1.0, -1.0}}) {
    const double x = finder.FindRoot(a, b);
    EXPECT_LT(std::fabs(x - 0.3), 1e-11) << a << " " << b;
  }
  // A root at an end is returned at once.
  calls = 0;
  CALFindRoot<SLine> atLow(SLine{-1, &calls});
  EXPECT_EQ(atLow.FindRoot(1, -1), -1);
  EXPECT_EQ(calls, 1);
  calls = 0;
  CALFindRoot<SLine> atHigh(SLine{1, &calls});
  EXPECT_EQ(atHigh.FindRoot(-1, 1), 1);
  EXPECT_EQ(calls, 2);
  // Without a root in the bracket the search ends after its 100 steps.
  calls = 0;
  CALFindRoot<SLine> none(SLine{5, &calls});
  none.FindRoot(-1, 1);
  EXPECT_LE(calls, 102);
}

TEST(TorusSolverTest, VerticalAndHorizontalModes) {
  CALBullShape torus;
  torus.Set(5, 2);
  ASSERT_EQ(torus.kind, CALBullShape::eTorus);
  const V3 start(0, 0, 10);
  double travel = 0;
  // Straight below the axis: the bottom point above it.
  CALMoveBullTool a(torus);
  ASSERT_TRUE(a.MoveVertex(start, V3(1, 1, 0), V3(0, 0, -1), travel));
  ExpectNear(a.TouchPoint(), V3(1, 1, 10), 1e-15);
  EXPECT_EQ(travel, 10);
  ExpectNear(a.OutwardNormal(), V3(0, 0, -1), 1e-15);
  // At horizontal distance A or more: nothing.
  CALMoveBullTool b(torus);
  EXPECT_FALSE(b.MoveVertex(start, V3(5, 0, 0), V3(0, 0, -1), travel));
  // Horizontal motion with the vertex at the bottom height: nothing.
  CALMoveBullTool c(torus);
  EXPECT_FALSE(c.MoveVertex(start, V3(20, 0, 10), V3(-1, 0, 0), travel));
  // A direction with |d.z| below 1e-8 is made horizontal. The vertex lies behind: the solid's
  // front first reaches it 25 back.
  CALMoveBullTool d(torus);
  ASSERT_TRUE(d.MoveVertex(start, V3(20, 0, 13), V3(-2, 0, 1e-9), travel));
  ExpectNear(d.Direction(), V3(-1, 0, 0), 1e-15);
  EXPECT_NEAR(travel, -25, 1e-12);
  // An edge along the motion: nothing.
  CALMoveBullTool e(torus);
  EXPECT_FALSE(e.MoveEdge(start, V3(20, 0, 13), V3(30, 0, 13), V3(-1, 0, 0), travel));
  // Nearly straight up touches nothing, and is never taken for straight down.
  CALMoveBullTool f(torus);
  EXPECT_FALSE(f.MoveVertex(start, V3(0, 0, 20), V3(1e-9, 0, 1), travel));
}

// General stage solver.

TEST(GeneralSolverTest, NamedCases) {
  double travel = 0;
  V3 contact;
  // A flat stage dropped onto a horizontal triangle touches with its lowest point.
  CALMoveGeneralTool flat(8, 0, 0, 0, 0);
  EXPECT_EQ(flat.Solid().kind, CALBullShape::eFlat);
  const V3 tri[3] = {V3(-10, -10, 1), V3(10, -10, 1), V3(0, 10, 1)};
  ASSERT_TRUE(flat.MoveToolTriangle(V3(2, 3, 7), tri, V3(0, 0, -1), travel, contact));
  EXPECT_NEAR(travel, 6, 1e-12);
  ExpectNear(contact, V3(2, 3, 1), 1e-12);
  // Seen edge-on: never.
  EXPECT_FALSE(flat.MoveToolTriangle(V3(2, 3, 7), tri, V3(1, 0, 0), travel, contact));
  // A ball moving sideways against a vertical triangle: the cylinder point facing it.
  CALMoveGeneralTool ball(10, 5, 0, 0, 0);
  EXPECT_EQ(ball.Solid().kind, CALBullShape::eSphere);
  const V3 wall[3] = {V3(20, -30, -30), V3(20, 30, -30), V3(20, 0, 60)};
  ASSERT_TRUE(ball.MoveToolTriangle(V3(0, 0, 0), wall, V3(1, 0, 0), travel, contact));
  EXPECT_NEAR(travel, 15, 1e-12);
  ExpectNear(ball.TouchPoint(), V3(5, 0, 15), 1e-12);
  // Straight up: nothing at all.
  CALMoveGeneralTool bull(10, 2, 0, 0, 0.5);
  const V3 up(0, 0, 1);
  const V3 edge[2] = {V3(-3, -3, 10), V3(3, 4, 11)};
  EXPECT_FALSE(bull.MoveToolTriangle(V3(0, 0, 0), tri, up, travel, contact));
  EXPECT_FALSE(bull.MoveToolEdge(V3(0, 0, 0), edge, up, travel, contact));
  EXPECT_FALSE(bull.MoveToolVertex(V3(0, 0, 0), V3(1, 1, 5), up, travel, contact));
  // A conic stage is not offered.
  CALMoveGeneralTool conic(10, 1, 0.2, 10, 0);
  EXPECT_FALSE(conic.MoveToolVertex(V3(0, 0, 10), V3(0, 0, 0), V3(0, 0, -1), travel, contact));
}

// Flat stage.

TEST(FlatToolTest, ProfileQueriesAndCopies) {
  CALFlatTool flat(10, 2, true);
  EXPECT_EQ(flat.ZValue(5, 0), 2);
  EXPECT_EQ(flat.ZValue(5 + 1e-9, 0), CALTool::kMissingHeight);
  EXPECT_EQ(flat.ToolRadiusOnHeight(2 - 1e-12), 0);
  EXPECT_EQ(flat.ToolRadiusOnHeight(2), 5);
  EXPECT_EQ(flat.Scallop(V3(0.0005, 0.0005, 0)), 0);
  EXPECT_EQ(flat.Scallop(V3(20, 0, 0)), 5);
  ExpectNear(flat.Normal(V3(5, 0, 3)), V3(-1, 0, 0), 1e-15);
  ExpectNear(flat.Normal(V3(2, 0, 2)), V3(0, 0, 1), 1e-15);
  flat.SetOffsetData(0.5);
  ExpectNear(flat.PointByNormal(V3(0, 0.6, 0.8)), V3(0, 5.5, -1.5), 1e-14);
  ExpectNear(flat.PointByNormal(V3(0, 0, 1)), V3(0, 0, -1.5), 1e-15);

  std::unique_ptr<CALTool> zero(CALFlatTool(10, 0, true).NewEnlargedTool(0));
  EXPECT_TRUE(zero->IsBullNoseTool());
  EXPECT_EQ(zero->CornerRadius(), kSmallestCorner);  // a corner of 0 becomes the smallest one
  std::unique_ptr<CALTool> shrunk(CALFlatTool(10, 0, true).NewEnlargedTool(-0.5));
  EXPECT_FALSE(shrunk->IsBullNoseTool());
  EXPECT_EQ(shrunk->Diameter(), 9);
  std::unique_ptr<CALTool> offset(flat.NewOffset(0.5));
  EXPECT_TRUE(offset->IsBullNoseTool());
  EXPECT_EQ(offset->Offset(), 0.5);
}

TEST(FlatToolTest, TriangleCases) {
  CALFlatTool flat(10, 0, true);
  const V3 down(0, 0, -1);
  double dist = 0;
  V3 contact;
  // An exactly horizontal face away from the axis: the face's own query answers no; its edges do.
  EXPECT_FALSE(Triangle(flat, V3(0, 0, 5), V3(1, 1, 0), V3(10, 1, 0), V3(1, 10, 0), down, dist, contact));
  // Tilted by less than 1e-4: the rim point misses, the bottom centre touches.
  const double tilt = 5e-5;
  ASSERT_TRUE(Triangle(flat, V3(0, 0, 5), V3(-1, -20, -1 * tilt), V3(1, -20, tilt), V3(0, 20, 0), down, dist, contact));
  EXPECT_NEAR(dist, 5, 1e-12);
  ExpectNear(contact, V3(0, 0, 0), 1e-12);
  // With an offset the contact lies that much above the touched point.
  flat.SetOffsetData(0.5);
  ASSERT_TRUE(Triangle(flat, V3(0, 0, 5), V3(-20, -20, 0), V3(20, -20, 0), V3(0, 20, 0), V3(0, 0, -1), dist, contact));
  EXPECT_NEAR(dist, 4.5, 1e-12);
  EXPECT_NEAR(contact.z, 0.5, 1e-12);
}

TEST(FlatToolTest, EdgeAndVertexCases) {
  CALFlatTool flat(10, 0, true);
  double dist = 0;
  V3 contact;
  EXPECT_FALSE(Edge(flat, V3(0, 0, 5), V3(0, 0, 1), V3(0, 0, -3), V3(0, 0, -1), dist, contact));  // along d
  EXPECT_FALSE(Edge(flat, V3(0, 0, 5), V3(1, 0, 1), V3(1.00001, 0, 3), V3(1, 0, 0), dist, contact));  // vertical
  // The vertical vertex query reaches 1.00001 times the squared radius.
  EXPECT_TRUE(flat.MoveToolVertex(V3(0, 0, 5), V3(5 * (1 + 4e-6), 0, 0), V3(0, 0, -1), dist, contact));
  EXPECT_EQ(dist, 5);
  EXPECT_FALSE(flat.MoveToolVertex(V3(0, 0, 5), V3(5 * (1 + 1e-5), 0, 0), V3(0, 0, -1), dist, contact));
  // A vertex tangent to the wall is no touch.
  EXPECT_FALSE(flat.MoveToolVertex(V3(-20, 0, 0), V3(0, 5, 2), V3(1, 0, 0), dist, contact));
  ASSERT_TRUE(flat.MoveToolVertex(V3(-20, 0, 0), V3(0, 3, 2), V3(1, 0, 0), dist, contact));
  EXPECT_NEAR(dist, 16, 1e-12);
  // Offset contacts lie the offset above the touched point.
  flat.SetOffsetData(0.25);
  ASSERT_TRUE(flat.MoveToolVertex(V3(0, 0, 5), V3(1, 1, 0), V3(0, 0, -1), dist, contact));
  EXPECT_EQ(dist, 4.75);
  ExpectNear(contact, V3(1, 1, 0.25), 1e-15);
  ASSERT_TRUE(Edge(flat, V3(0, 0, 5), V3(-3, -8, 0), V3(-3, 8, 1), V3(0, 0, -1), dist, contact));
  EXPECT_NEAR(contact.z - 0.25, (contact.y + 8) / 16, 1e-12);  // on the edge, raised by the offset
}

TEST(FlatToolTest, AnEdgeBeyondTheWallTouchIsLeftToItsEndPoint) {
  // Moving sideways nearly along an edge that rises beyond the wall: the wall's leading line
  // meets the edge's line outside the edge, so the edge's first touch is its upper end (the
  // vertex query's); the edge query must not answer the later touch at the bottom rim.
  CALFlatTool flat(8.2824715462413501, 1.0754349825602745, true);
  const V3 pos(-2.5087989018050245, -0.63090704817766996, 2.5548323539221034);
  const V3 dir(-0.2280671470238731, 0.97364540590935422, 0);
  const V3 a(-3.2768318022272793, -0.97824992333852112, 9.95934073183248);
  const V3 b(-4.1322831532574877, 5.3391449287577384, 2.7216085091667712);
  double dist = 0;
  V3 contact;
  EXPECT_FALSE(Edge(flat, pos, a, b, dir, dist, contact));
  ASSERT_TRUE(flat.MoveToolVertex(pos, a, dir, dist, contact));
  EXPECT_NEAR(dist, -4.220844040716662, 1e-9);
}

// Conic stage.

TEST(ConicToolTest, Measures) {
  CALConicTool conic(10, 20, 0.1, 1, 0, true);
  const double rt = 5 + 20 * std::tan(0.1);
  EXPECT_NEAR(conic.Radius(), rt, 1e-14);
  EXPECT_NEAR(conic.Diameter(), 2 * rt, 1e-14);
  EXPECT_NEAR(conic.FlatRadius(), 5 - std::cos(0.1), 1e-14);
  EXPECT_NEAR(conic.GetLowerCutLength(), 1 - std::sin(0.1), 1e-14);
  EXPECT_NEAR(conic.GetCutLength(), 1 - std::sin(0.1) + 20, 1e-13);
  EXPECT_EQ(conic.BottomKind(), 1);
  EXPECT_NEAR(conic.TriangleTolerance(), -3e-4 * (1 + 5 - std::cos(0.1)), 1e-16);
  EXPECT_EQ(conic.LowerDiameter(), 10);
  EXPECT_EQ(conic.Angle(), 0.1);
  EXPECT_EQ(conic.CosAngle(), std::cos(0.1));

  CALConicTool sharp(10, 20, 0.1, 0, 0, true);
  EXPECT_EQ(sharp.CornerRadius(), 0.001);
  EXPECT_NEAR(sharp.FlatRadius(), 5 - 0.001 * std::cos(0.1), 1e-14);
  EXPECT_EQ(sharp.BottomKind(), 1);
  EXPECT_EQ(CALConicTool(10, 20, 0.1, 6, 0, true).BottomKind(), 0);
  EXPECT_EQ(CALConicTool(10, 20, 0.1, 6, 2, true).BottomKind(), 1);

  // Offset: the flank band and the top rounding.
  CALConicTool offset(10, 20, 0.1, 1, 0, true);
  static_cast<CALTool&>(offset).SetOffsetData(0.5);
  EXPECT_NEAR(offset.OffsetLowerRadius(), 5 + 0.5 * std::cos(0.1), 1e-14);
  EXPECT_NEAR(offset.OffsetFlankBottom(), 1 - 1.5 * std::sin(0.1), 1e-14);
  EXPECT_NEAR(offset.OffsetFlankTop(),
              (rt + 0.5 - offset.OffsetLowerRadius()) / std::tan(0.1) + offset.OffsetFlankBottom(), 1e-12);
  EXPECT_EQ(offset.TopRoundingRadius(), 0.001);
  EXPECT_NEAR(offset.TopRoundingCentre(), std::tan(0.05) * 0.001 + offset.GetCutLength(), 1e-14);
}

TEST(ConicToolTest, ProfileQueries) {
  CALConicTool conic(10, 20, 0.1, 1, 0, true);
  const double rf = 5 - std::cos(0.1);
  EXPECT_EQ(conic.ZValue(conic.Radius() + 1e-9, 0), CALTool::kMissingHeight);
  EXPECT_EQ(conic.ZValue(rf, 0), 0);  // the corner's formula at the flat's edge
  EXPECT_EQ(conic.ZValue(1, 0), 0);
  EXPECT_NEAR(conic.ZValue(6, 0), 1 - std::sin(0.1) + (6 - 5) / std::tan(0.1), 1e-12);
  EXPECT_EQ(conic.ToolRadiusOnHeight(5e-5), rf);
  EXPECT_EQ(conic.ToolRadiusOnHeight(-2e-4), 0);
  EXPECT_EQ(conic.ToolRadiusOnHeight(conic.GetCutLength()), conic.Radius());
  EXPECT_EQ(conic.ToolRadiusOnHeight(100), conic.Radius());
  static_cast<CALTool&>(conic).SetOffsetData(0.5);
  ExpectNear(conic.PointByNormal(V3(1, 0, 0)), V3(conic.Radius() + 0.5, 0, -conic.OffsetFlankTop()), 1e-13);
  ExpectNear(conic.PointByNormal(V3(0, 0, 1)), V3(0, 0, 0.5), 1e-15);
  // The flank's own normal: the generator's lower end.
  ExpectNear(conic.PointByNormal(V3(std::cos(0.1), 0, std::sin(0.1))),
             V3(conic.OffsetLowerRadius(), 0, -conic.OffsetFlankBottom()), 1e-6);
}

TEST(ConicToolTest, CopiesAndEquality) {
  CALConicTool conic(10, 20, 0.1, 0.002, 0, true);
  std::unique_ptr<CALTool> small(conic.NewOffset(5e-6));
  EXPECT_EQ(small->Offset(), 0);
  std::unique_ptr<CALTool> offset(conic.NewOffset(0.3));
  EXPECT_EQ(offset->Offset(), 0.3);
  std::unique_ptr<CALTool> shrunk(conic.NewEnlargedTool(-0.002));
  EXPECT_EQ(shrunk->CornerRadius(), 0.001);
  EXPECT_NEAR(shrunk->Radius(), conic.Radius() - 0.002, 1e-12);
  std::unique_ptr<CALTool> copy(conic.NewCopy());
  EXPECT_TRUE(*copy == conic);
  CALBullNoseTool bull(conic.Diameter(), 0.002, 0, true);
  EXPECT_FALSE(conic == bull);
  EXPECT_FALSE(CALConicTool(10, 20, 0.1 + 2e-6, 0.002, 0, true) == conic);
}

TEST(ConicToolTest, ContactCases) {
  CALConicTool conic(10, 20, 0.3, 1, 0, true);
  static_cast<CALTool&>(conic).SetOffsetData(0.25);
  double dist = 0;
  V3 contact;
  // A face met at d . n = -5e-8 is not touched.
  const double tilt = 5e-8;
  EXPECT_FALSE(Triangle(conic, V3(0, 0, 5), V3(-20, -20, 0), V3(20, -20, 0), V3(0, 20, 40 * tilt),
                        V3(0, std::sqrt(1 - tilt * tilt), -tilt), dist, contact));
  // A horizontal face under the stage moving down: touched at the centre of the offset bottom.
  ASSERT_TRUE(Triangle(conic, V3(1, 2, 5), V3(-20, -20, 0), V3(20, -20, 0), V3(0, 20, 0), V3(0, 0, -1), dist, contact));
  EXPECT_NEAR(dist, 4.75, 1e-12);
  ExpectNear(contact, V3(1, 2, 0.25), 1e-12);
  // A vertical edge and a motion straight up touch nothing.
  EXPECT_FALSE(Edge(conic, V3(-20, 0, 0), V3(0, 0, -5), V3(0, 0, 5), V3(1, 0, 0), dist, contact));
  EXPECT_FALSE(conic.MoveToolVertex(V3(0, 0, -5), V3(0, 0, 0), V3(0, 0, 1), dist, contact));
  // A vertex met by the flank.
  const double zf0 = conic.OffsetFlankBottom();
  const V3 onFlank(conic.OffsetLowerRadius() + 3 * std::tan(0.3), 0, zf0 + 3);
  ASSERT_TRUE(conic.MoveToolVertex(V3(-10, 0, 0), onFlank, V3(1, 0, 0), dist, contact));
  EXPECT_NEAR(dist, 10, 1e-9);
  EXPECT_NEAR((onFlank - contact).Length(), 0.25, 1e-12);
}

TEST(ConicToolTest, AFlankTouchJustBeyondTheEdgeIsNotTheFlanks) {
  // An edge whose line the flank touches: on a shorter edge ending where the touch parameter is
  // 1.0000001 the flank does not take it (the end point's vertex query does).
  CALConicTool conic(8, 20, 0.3, 1, 0, true);
  const V3 pos(-15, 0, 0);
  const V3 dir(1, 0, 0);
  const V3 a(0, -6, 6);
  const V3 far(0, 6, 9);
  double dist = 0;
  V3 contact;
  ASSERT_TRUE(Edge(conic, pos, a, far, dir, dist, contact));
  const double flankDist = dist;
  ASSERT_GT(contact.z, conic.OffsetFlankBottom());  // a flank touch
  ASSERT_LT(contact.z, conic.OffsetFlankTop());
  const double lambda = (contact - a).Dot(far - a) / (far - a).SqLength();
  const V3 b = a + (far - a) * (lambda / 1.0000001);
  const bool hit = Edge(conic, pos, a, b, dir, dist, contact);
  EXPECT_TRUE(!hit || std::fabs(dist - flankDist) > 1e-9);
}

TEST(ConicToolTest, CornersOfBothBottomKinds) {
  // Kind 0: a ball corner on the axis (the flank starting where it is tangent); kind 1: a
  // bull-nose corner around the flat. A vertex below the axis and one below the corner.
  const double alpha = 0.3;
  struct SCase {
    double lowerDiameter;
    int kind;
  } cases[] = {{2 * 2 * std::cos(alpha), 0}, {10, 1}};
  for (const SCase& c : cases) {
    CALConicTool conic(c.lowerDiameter, 10, alpha, 2, 0, true);
    ASSERT_EQ(conic.BottomKind(), c.kind);
    double dist = 0;
    V3 contact;
    ASSERT_TRUE(conic.MoveToolVertex(V3(0, 0, 5), V3(0, 0, 0), V3(0, 0, -1), dist, contact));
    EXPECT_NEAR(dist, 5, 1e-12);
    // Under the corner, whose surface lies 2 - 2 cos(0.5) above the tip there.
    const double q = conic.FlatRadius() + 2 * std::sin(0.5);
    ASSERT_TRUE(conic.MoveToolVertex(V3(0, 0, 5), V3(q, 0, 0), V3(0, 0, -1), dist, contact));
    EXPECT_NEAR(dist, 5 + (2 - 2 * std::cos(0.5)), 1e-9) << c.kind;
  }
}

}  // namespace
