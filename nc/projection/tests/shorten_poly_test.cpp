// Polygon shortening: the move rule, the run's ends and stop, the hold rule, and the tolerance
// band checked by brute force on random jagged polylines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "nc/projection/contours/shorten_poly.h"
#include "suitelibs/geomprim/box.h"

namespace {

using P2 = CALVec2d<float>;
using Vertices = CALVector<P2>;
using Shortener = CALShortenPoly<2, float>;

// Exposes the run state and counts the vertex moves.
class CountingShortener : public Shortener {
 public:
  using Shortener::Shortener;
  P2 MoveVertex(int prev, int vertex, int next) override {
    ++moves;
    return Shortener::MoveVertex(prev, vertex, next);
  }
  void SetTolerance(float tolerance) {
    mTolerance = tolerance;
    mToleranceSqr = tolerance * tolerance;
  }
  const CALVector<int32_t>& TurnCounts() const { return mTurnCounts; }
  const CALVector<int32_t>& PrevTurnCounts() const { return mPrevTurnCounts; }
  int moves = 0;
};

Vertices MakeVertices(const std::vector<P2>& points) {
  Vertices v;
  for (const P2& p : points) v.PushBack(p);
  return v;
}

// A closed polygon of n vertices round a circle of radius r, each pushed in or out by jitter.
Vertices JaggedCircle(int n, float r, float jitter, std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-jitter, jitter);
  Vertices v;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * i / n;
    const float rr = r + d(rng);
    v.PushBack(P2(static_cast<float>(rr * std::cos(a)), static_cast<float>(rr * std::sin(a))));
  }
  return v;
}

float Dist(const P2& a, const P2& b) { return std::sqrt((a - b).SqLength()); }

TEST(ShortenPolyTest, MoveRuleCases) {
  struct SCase {
    const char* name;
    P2 o, a, v, b;
    float tolerance;
    P2 expected;
  };
  const SCase cases[] = {
      // V within a tenth of the tolerance of the chord, the chord's midpoint inside its disc.
      {"near chord, midpoint", {1, 0.01f}, {0, 0}, {1, 0.01f}, {2, 0}, 0.5f, {1, 0}},
      // Far from the chord: halfway to its closest point, inside the disc.
      {"far, halfway", {1, 0.3f}, {0, 0}, {1, 0.3f}, {2, 0}, 0.5f, {1, 0.15f}},
      // Near the chord but its midpoint outside the disc: toward C only while s stays in [0, 1];
      // here the disc's edge lies beyond V, so V stays.
      {"near chord, midpoint outside, stays", {0.5f, 0.01f}, {0, 0}, {0.5f, 0.01f}, {4, 0}, 0.5f, {0.5f, 0.01f}},
      // Neighbours closer than 1e-4 stand for a chord of one point, their midpoint.
      {"one-point chord", {0, 0.1f}, {0, 0}, {0, 0.1f}, {0.00005f, 0}, 2.0f, {0.000025f, 0}},
  };
  for (const SCase& c : cases) {
    CountingShortener s(false);
    s.SetTolerance(c.tolerance);
    const P2 r = s.CalcNewPosition(c.o, c.a, c.v, c.b);
    EXPECT_NEAR(r.x, c.expected.x, 1e-6) << c.name;
    EXPECT_NEAR(r.y, c.expected.y, 1e-6) << c.name;
  }
}

TEST(ShortenPolyTest, MoveToTheDiscEdge) {
  // The input position O lies off the chord: V moves from C toward V only to the disc's edge.
  CountingShortener s(false);
  s.SetTolerance(0.5f);
  const P2 o(1, 1.2f), a(0, 0), v(1, 1), b(2, 0);
  const P2 r = s.CalcNewPosition(o, a, v, b);
  const P2 c = Shortener::ClosestPointOnSegment(a, v, b);
  EXPECT_NEAR(Dist(r, o), 0.5f, 1e-5);
  EXPECT_NEAR(r.x, 1.0f, 1e-6);  // on the segment from C = (1, 0) to V
  EXPECT_GT(r.y, c.y);
  EXPECT_LT(r.y, v.y);
}

TEST(ShortenPolyTest, ClosestPointOnSegment) {
  EXPECT_EQ(Shortener::ClosestPointOnSegment({0, 0}, {1, 5}, {2, 0}), P2(1, 0));
  EXPECT_EQ(Shortener::ClosestPointOnSegment({0, 0}, {-3, 1}, {2, 0}), P2(0, 0));
  EXPECT_EQ(Shortener::ClosestPointOnSegment({0, 0}, {9, 1}, {2, 0}), P2(2, 0));
  EXPECT_EQ(Shortener::ClosestPointOnSegment({1, 1}, {9, 9}, {1, 1.00005f}), P2(1, 1.000025f));
}

TEST(ShortenPolyTest, OpenEndsStayAndShortInputsAreReturned) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  Vertices in;
  for (int i = 0; i < 40; ++i) in.PushBack(P2(static_cast<float>(i) * 0.5f, d(rng)));
  Shortener s(false);
  Vertices out;
  s.Shorten(in, false, 0.4f, out);
  ASSERT_EQ(out.Count(), in.Count());
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[39], in[39]);
  bool moved = false;
  for (int i = 1; i < 39; ++i) moved |= out[i] != in[i];
  EXPECT_TRUE(moved);

  for (int n : {1, 2}) {
    Vertices shortIn = MakeVertices({{0, 0}, {3, 1}});
    shortIn.Resize(n);
    s.Shorten(shortIn, false, 0.4f, out);
    ASSERT_EQ(out.Count(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], shortIn[i]);
  }
}

TEST(ShortenPolyTest, ToleranceZeroStaysAndMakesEveryPass) {
  std::mt19937 rng(9);
  const Vertices in = JaggedCircle(20, 5, 0.5f, rng);
  CountingShortener s(false);
  Vertices out;
  s.Shorten(in, true, 0.0f, out);
  for (int i = 0; i < in.Count(); ++i) EXPECT_EQ(out[i], in[i]);
  EXPECT_EQ(s.moves, 50 * 20);  // the stop test is strict: 0 < 0 never holds
}

TEST(ShortenPolyTest, ZeroIterationsCopiesTheInput) {
  std::mt19937 rng(3);
  const Vertices in = JaggedCircle(12, 5, 0.5f, rng);
  for (int limit : {0, -3}) {
    CountingShortener s(false);
    s.mMaxIterations = limit;
    Vertices out;
    s.Shorten(in, true, 1.0f, out);
    EXPECT_EQ(s.moves, 0);
    ASSERT_EQ(out.Count(), in.Count());
    for (int i = 0; i < in.Count(); ++i) EXPECT_EQ(out[i], in[i]);
  }
}

TEST(ShortenPolyTest, TwoVertexClosedPolygonPullsTogether) {
  Shortener s(false);
  const Vertices in = MakeVertices({{0, 0}, {1, 0}});
  Vertices out;
  s.Shorten(in, true, 0.3f, out);
  EXPECT_NEAR(out[0].x, 0.3f, 1e-5);
  EXPECT_NEAR(out[1].x, 0.7f, 1e-5);
  EXPECT_EQ(out[0].y, 0.0f);
  EXPECT_EQ(out[1].y, 0.0f);
  // The polygon form refuses a closed polygon of two vertices.
  CALPolygon<2, float> polygon;
  polygon.AddPoint({0, 0});
  polygon.AddPoint({1, 0});
  polygon.FinishInput(true);
  CALPolygon<2, float> result;
  EXPECT_FALSE(s.ShortenPolygon(polygon, 0.3f, result));
  EXPECT_TRUE(result.IsEmpty());
}

TEST(ShortenPolyTest, CountersOnlyWithHoldTurns) {
  std::mt19937 rng(4);
  const Vertices in = JaggedCircle(16, 5, 0.4f, rng);
  Vertices out;
  CountingShortener plain(false);
  plain.Shorten(in, true, 0.5f, out);
  EXPECT_EQ(plain.TurnCounts().Count(), 0);
  EXPECT_EQ(plain.PrevTurnCounts().Count(), 0);
  CountingShortener holding(true);
  holding.Shorten(in, true, 0.5f, out);
  EXPECT_EQ(holding.TurnCounts().Count(), 16);
  EXPECT_EQ(holding.PrevTurnCounts().Count(), 16);
}

TEST(ShortenPolyTest, ConvexVerticesAreHeldFromTheSeventhPass) {
  // A regular polygon turns left everywhere: after six passes every counter is 6, and from the
  // seventh pass on every vertex is held, so more passes change nothing.
  Vertices in;
  for (int i = 0; i < 24; ++i) {
    const double a = 2 * 3.14159265358979 * i / 24;
    in.PushBack(P2(static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a))));
  }
  auto run = [&](bool hold, int passes, int* moves) {
    CountingShortener s(hold);
    s.mMaxIterations = passes;
    s.mStopFactor = 0;
    Vertices out;
    s.Shorten(in, true, 2.0f, out);
    if (moves) *moves = s.moves;
    return out;
  };
  const Vertices six = run(true, 6, nullptr);
  const Vertices sixPlain = run(false, 6, nullptr);
  int moves = 0;
  const Vertices twelve = run(true, 12, &moves);
  const Vertices twelvePlain = run(false, 12, nullptr);
  for (int i = 0; i < in.Count(); ++i) {
    EXPECT_EQ(six[i], sixPlain[i]);
    EXPECT_EQ(twelve[i], six[i]);
  }
  EXPECT_NE(twelvePlain[0], six[0]);
  EXPECT_EQ(moves, 12 * 24);

  // Held vertices still propose moves, so holding alone does not end a run.
  CountingShortener s(true);
  s.mMaxIterations = 30;
  Vertices out;
  s.Shorten(in, true, 2.0f, out);
  EXPECT_EQ(s.moves, 30 * 24);
}

TEST(ShortenPolyTest, HoldRuleAndTurnCounters) {
  // Vertex 1 between 0 and 2; the previous counters of the three, the turn at vertex 1, and
  // whether it is held with the counter it gets.
  struct SCase {
    const char* name;
    P2 next;  // (1, 1) turns left from (0, 0) -> (1, 0), (1, -1) right, (2, 0) not at all
    int q0, q1, q2;
    bool held;
    int counter;
  };
  const SCase cases[] = {
      {"left, all beyond 5", {1, 1}, 6, 6, 6, true, 6},
      {"left, a neighbour at 5", {1, 1}, 5, 9, 6, false, 10},
      {"left after right", {1, 1}, 6, -4, 6, false, 1},
      {"right, all beyond -5", {1, -1}, -6, -7, -6, true, -7},
      {"right after left", {1, -1}, -6, 3, -6, false, -1},
      {"right, counting on", {1, -1}, 0, -2, 0, false, -3},
      {"straight keeps the counter", {2, 0}, 6, 6, 6, false, 6},
  };
  for (const SCase& c : cases) {
    class CProbe : public CountingShortener {
     public:
      CProbe() : CountingShortener(true) {}
      P2 Run(Vertices& p, int q0, int q1, int q2, int& counter) {
        mOutputVertices = &p;
        mPrevTurnCounts = CALVector<int32_t>(3, 0);
        mTurnCounts = CALVector<int32_t>(3, 0);
        mPrevTurnCounts[0] = q0;
        mPrevTurnCounts[1] = q1;
        mPrevTurnCounts[2] = q2;
        P2 proposed(0.5f, 0.5f);
        UpdateTurnCounter(0, 1, 2, proposed);
        counter = mTurnCounts[1];
        return proposed;
      }
    } probe;
    Vertices p = MakeVertices({{0, 0}, {1, 0}, c.next});
    int counter = 0;
    const P2 result = probe.Run(p, c.q0, c.q1, c.q2, counter);
    EXPECT_EQ(result, c.held ? P2(1, 0) : P2(0.5f, 0.5f)) << c.name;
    EXPECT_EQ(counter, c.counter) << c.name;
  }
}

TEST(ShortenPolyTest, EveryVertexStaysWithinTheTolerance) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> count(3, 80);
  std::uniform_real_distribution<float> tol(0.01f, 2.0f);
  std::uniform_real_distribution<float> coord(-0.8f, 0.8f);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = count(rng);
    const bool closed = trial % 2 == 0;
    const bool hold = trial % 3 == 0;
    Vertices in;
    if (closed) {
      in = JaggedCircle(n, 6, 1.0f, rng);
    } else {
      for (int i = 0; i < n; ++i) in.PushBack(P2(0.7f * static_cast<float>(i), coord(rng)));
    }
    const float tolerance = tol(rng);
    Shortener s(hold);
    Vertices out;
    s.Shorten(in, closed, tolerance, out);
    ASSERT_EQ(out.Count(), n);
    // The band holds up to rounding: the move rule's terms are single precision, and near the
    // disc's edge their rounding (a few ulps of |V - C|^2) grows by |V - C| / tolerance. Here
    // |V - C| stays below the input's extent D.
    const CALBox2d<float> box = [&] {
      CALBox2d<float> b = CALBox2d<float>::Empty();
      for (const P2& p : in) b.Extend(p);
      return b;
    }();
    const double extent = std::hypot(box.Width(), box.Height());
    const double slack = 4 * std::numeric_limits<float>::epsilon() * extent * extent / tolerance;
    for (int i = 0; i < n; ++i) {
      ASSERT_LE(Dist(out[i], in[i]), tolerance + slack) << "trial " << trial << " vertex " << i;
    }
    // Shortening never lengthens the polyline.
    double before = 0, after = 0;
    for (int i = 0; i < (closed ? n : n - 1); ++i) {
      before += Dist(in[i], in[(i + 1) % n]);
      after += Dist(out[i], out[(i + 1) % n]);
    }
    EXPECT_LE(after, before * (1 + 1e-6)) << "trial " << trial;
  }
}

}  // namespace
