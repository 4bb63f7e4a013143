#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "suitelibs/geomprim/line_predicate.h"
#include "suitelibs/geomprim/pencil_offset.h"

namespace {

using P3 = CALVec3d<float>;
using P2 = CALVec2d<float>;
using Line = CALPolygon<3, float>;

// A predicate that asks a function about 3D moves; the 2D questions are not used here.
class CFnPredicate : public CALLinePredicate<float> {
 public:
  explicit CFnPredicate(std::function<bool(const P3&, const P3&)> fn) : mFn(std::move(fn)) {}
  using CALLinePredicate<float>::IsALegalLine;
  bool IsALegalLine(const P3& a, const P3& b) const override { return mFn(a, b); }
  bool IsALegalLine(const P2&, const P2&) const override { return true; }
  bool IsALegalLineWithSafeEnds(const P2&, const P2&) const override { return true; }
  bool IsALegalLineWithOneSafeEnds(const P2&, const P2&) const override { return true; }

 private:
  std::function<bool(const P3&, const P3&)> mFn;
};

// A pencil line: a curve rising from z = 0 to z = 3.
Line PencilLine() {
  Line line;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    line.AddPoint(P3(static_cast<float>(10 * t), static_cast<float>(3 * std::sin(2 * t)), static_cast<float>(3 * t)));
  }
  line.FinishInput(false);
  return line;
}

// Plan distance to the line, and the heights of its nearest points (several where edges on the
// inner side of a bend are equally near).
double PlanDistance(const Line& line, const P3& p, std::vector<float>* heights = nullptr) {
  std::vector<std::pair<double, float>> near;
  double best = 1e300;
  for (int i = 0; i + 1 < line.NumOfVertices(); ++i) {
    const CALVec2d<double> a(line[i].x, line[i].y), b(line[i + 1].x, line[i + 1].y), q(p.x, p.y);
    const double f = NALPolyGeom::ClosestFraction(a, b, q);
    const double d = NALPolyGeom::Dist(NALPolyGeom::Lerp(a, b, f), q);
    near.push_back({d, static_cast<float>(line[i].z + (double(line[i + 1].z) - line[i].z) * f)});
    best = std::min(best, d);
  }
  if (heights) {
    heights->clear();
    for (const auto& [d, z] : near)
      if (d <= best + 1e-5) heights->push_back(z);
  }
  return best;
}

TEST(PencilOffsetTest, EveryVertexLiesAtTheOffsetInPlanAtTheHeightOfTheLine) {
  const Line line = PencilLine();
  for (int round = 0; round < 2; ++round) {
    const float offset = 1.25f, tol = 0.01f;
    Line out;
    ASSERT_TRUE(CALPencilOffset::PencilOffset(line, offset, round == 1, tol, nullptr, out));
    ASSERT_GT(out.NumOfVertices(), 10);
    EXPECT_FALSE(out.Closed());
    EXPECT_EQ(out[0], out.LastPoint());  // once around
    EXPECT_LE(NALPolyGeom::Dist(P2(out[0].x, out[0].y), P2(line[0].x, line[0].y)), offset + tol);
    for (int i = 0; i < out.NumOfVertices(); ++i) {
      std::vector<float> heights;
      ASSERT_NEAR(PlanDistance(line, out[i], &heights), offset, tol + 1e-5) << i;
      ASSERT_TRUE(std::any_of(heights.begin(), heights.end(), [&](float z) { return std::fabs(z - out[i].z) < 1e-4; }))
          << i;
    }
    // Round ends go around the end points; flat ones cut across them.
    const double endDist = NALPolyGeom::Dist(P2(out[0].x, out[0].y), P2(line[0].x, line[0].y));
    if (round == 1) {
      EXPECT_NEAR(endDist, offset, tol + 1e-5);
    } else {
      EXPECT_GE(endDist, offset - 1e-5);
    }
  }
}

TEST(PencilOffsetTest, SegmentsThePredicateRejectsAreLeftOut) {
  const Line line = PencilLine();
  Line loop;
  ASSERT_TRUE(CALPencilOffset::PencilOffset(line, 1.0f, true, 0.01f, nullptr, loop));
  const int loopSegments = loop.NumOfVertices() - 1;

  // One rejected stretch (every move reaching beyond x = 6): the rest is one run that keeps every
  // accepted segment.
  auto beyond6 = [](const P3& a, const P3& b) { return a.x <= 6 && b.x <= 6; };
  const CFnPredicate one(beyond6);
  int accepted = 0;
  for (int i = 0; i < loopSegments; ++i) accepted += beyond6(loop[i], loop[i + 1]);
  Line out;
  ASSERT_TRUE(CALPencilOffset::PencilOffset(line, 1.0f, true, 0.01f, &one, out));
  ASSERT_GT(out.NumOfVertices(), 2);
  EXPECT_EQ(out.NumOfVertices() - 1, accepted);
  for (int i = 0; i + 1 < out.NumOfVertices(); ++i) ASSERT_TRUE(beyond6(out[i], out[i + 1])) << i;

  // Two rejected stretches: the longer run stays, and nothing in either stretch.
  auto twoGaps = [](const P3& a, const P3& b) {
    auto in = [](const P3& p) { return (p.x > 3 && p.x < 4) || (p.x > 7 && p.x < 8); };
    return !in(a) && !in(b) && !((a.x < 3.5f) != (b.x < 3.5f)) && !((a.x < 7.5f) != (b.x < 7.5f));
  };
  const CFnPredicate two(twoGaps);
  ASSERT_TRUE(CALPencilOffset::PencilOffset(line, 1.0f, true, 0.01f, &two, out));
  ASSERT_GT(out.NumOfVertices(), 2);
  for (int i = 0; i + 1 < out.NumOfVertices(); ++i) ASSERT_TRUE(twoGaps(out[i], out[i + 1])) << i;
  // The runs: around the start (about 3 + 3 + pi long), both sides of the middle (3 each) and
  // around the end (2 + 2 + pi): the one around the start stays.
  for (int i = 0; i < out.NumOfVertices(); ++i) EXPECT_LE(out[i].x, 3.0f);

  // Everything rejected: no pass.
  const CFnPredicate none([](const P3&, const P3&) { return false; });
  ASSERT_TRUE(CALPencilOffset::PencilOffset(line, 1.0f, true, 0.01f, &none, out));
  EXPECT_EQ(out.NumOfVertices(), 0);
}

TEST(PencilOffsetTest, NoOffsetGivesTheLineAndAnEmptyLineFails) {
  const Line line = PencilLine();
  Line out;
  for (float offset : {0.0f, -1.0f, std::nanf("")}) {
    ASSERT_TRUE(CALPencilOffset::PencilOffset(line, offset, true, 0.01f, nullptr, out));
    ASSERT_EQ(out.NumOfVertices(), line.NumOfVertices());
    EXPECT_EQ(out[7], line[7]);
  }
  EXPECT_FALSE(CALPencilOffset::PencilOffset(Line(), 1.0f, true, 0.01f, nullptr, out));
  // A single point becomes a circle around it.
  Line point;
  point.AddPoint(P3(1, 2, 3));
  point.FinishInput(false);
  ASSERT_TRUE(CALPencilOffset::PencilOffset(point, 0.5f, true, 0.001f, nullptr, out));
  ASSERT_GT(out.NumOfVertices(), 8);
  for (int i = 0; i < out.NumOfVertices(); ++i) {
    EXPECT_NEAR(NALPolyGeom::Dist(P2(out[i].x, out[i].y), P2(1, 2)), 0.5, 1e-5);
    EXPECT_EQ(out[i].z, 3.0f);
  }
}

TEST(LinePredicateTest, TheInterfaceDefaults) {
  const CFnPredicate p([](const P3&, const P3&) { return true; });
  CFnPredicate q = p;
  q.Prepare();
  q.AddPredicate(nullptr);
  q.RemoveLastPredicate();
  EXPECT_TRUE(q.IsALegalLine(P3(), P3(1, 1, 1)));
  // A predicate that leaves the 3D question alone answers false to it.
  class C2d : public CALLinePredicate<float> {
   public:
    using CALLinePredicate<float>::IsALegalLine;
    bool IsALegalLine(const P2&, const P2&) const override { return true; }
    bool IsALegalLineWithSafeEnds(const P2&, const P2&) const override { return true; }
    bool IsALegalLineWithOneSafeEnds(const P2&, const P2&) const override { return false; }
  } only2d;
  const CALLinePredicate<float>& base = only2d;
  EXPECT_FALSE(base.IsALegalLine(P3(), P3(1, 0, 0)));
  EXPECT_TRUE(base.IsALegalLine(P2(), P2(1, 0)));
  EXPECT_FALSE(base.IsALegalLineWithOneSafeEnds(P2(), P2(1, 0)));
}

}  // namespace
