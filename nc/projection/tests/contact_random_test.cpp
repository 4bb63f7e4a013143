// The contact queries of every stage kind against the independent reference, on random cases:
// ball, bull-nose, flat and conic stages, with and without offset and cylinder flag, moving down,
// sideways and slanted (downward).
//
// Each case is classified by the reference as a touch (the query must touch at the same travel
// within 1e-7), a miss (the query must not touch, unless it touches an end of the element at the
// minimum travel), or left out: a grazing case (the element passes the solid within the grazing
// distance), a touch inside a band that the stage deliberately answers its own way (edge bands of
// the triangle queries, the ball's centre height without cylinder, the conic stage's top rim), or
// a touch at the very end of an edge. Left-out cases stay a small share of the whole.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "nc/projection/core/move_general_tool.h"
#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/conic_tool.h"
#include "nc/projection/cutters/flat_tool.h"
#include "nc/projection/tests/contact_reference.h"

namespace {

using V3 = CALVec3d<double>;
using cutter_ref::CProfileSolid;
using cutter_ref::SMotion;

constexpr double kDistTol = 1e-7;
constexpr double kTwoPi = 6.283185307179586;

enum class EKind { eBall, eBullNose, eFlat, eConic };
enum class EMotion { eDown, eSideways, eSlanted };

// One random stage with its reference solid and the bands the comparison leaves out.
struct SStageCase {
  std::unique_ptr<CALTool> stage;
  CProfileSolid solid;
  double ownTop = 1e300;      // touches above this height belong to another stage
  double windowLow = 1e300;   // touches between windowLow and windowHigh are left out
  double windowHigh = -1e300;
  double triangleBand = 0;    // how far outside a triangle the stage may still take a touch
  double edgeEndBand = 1e-6;  // edge parameters this close to an end are left to the vertices
  double approachTol = 1e-7;  // faces approached more slowly than this are not touched
  double graze = 1e-6;
  double reach = 0;           // the largest radius of the solid
  double bottom = 0;
  double top = 0;             // the height up to which elements are placed
  std::string text;
};

double Uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

SStageCase MakeStage(EKind kind, bool withOffset, bool cylinder, std::mt19937_64& rng) {
  SStageCase c;
  const double o = withOffset ? Uniform(rng, 0.05, 0.5) : 0.0;
  const double h = Uniform(rng, 0, 1) < 0.5 ? 0.0 : Uniform(rng, 0.5, 5);
  std::ostringstream text;
  text.precision(17);
  switch (kind) {
    case EKind::eBall: {
      const double d = Uniform(rng, 4, 12);
      auto* ball = new CALBallTool(d, h, cylinder);
      ball->SetOffsetData(o);
      c.stage.reset(ball);
      c.solid = cutter_ref::BallSolid(d, h, o, cylinder);
      const double centre = h + d / 2;
      if (!cylinder) {
        // Without cylinder the stage owns the lower half; edges take touches up to 1e-4 above.
        c.ownTop = centre;
        c.windowLow = centre - 1e-6;
        c.windowHigh = centre + 1e-4 + 1e-6;
      }
      c.reach = d / 2 + o;
      c.bottom = h - o;
      c.top = centre + d / 2 + 2;
      text << "ball D=" << d;
      break;
    }
    case EKind::eBullNose: {
      const double d = Uniform(rng, 4, 12);
      const double r = Uniform(rng, 0, 1) < 0.2 ? 0.001 : Uniform(rng, 0.2, 0.45 * d);
      auto* bull = new CALBullNoseTool(d, r, h, cylinder);
      bull->SetOffsetData(o);
      c.stage.reset(bull);
      c.solid = cutter_ref::BullNoseSolid(d / 2 + o, d / 2 - r, r + o, h - o);
      c.triangleBand = 0.0015 * d / 2 + 1e-6;
      c.reach = d / 2 + o;
      c.bottom = h - o;
      c.top = h + r + 3;
      text << "bull-nose D=" << d << " r=" << r;
      break;
    }
    case EKind::eFlat: {
      const double d = Uniform(rng, 4, 12);
      auto* flat = new CALFlatTool(d, h, cylinder);
      flat->SetOffsetData(o);
      c.stage.reset(flat);
      c.solid = cutter_ref::FlatSolid(d, h, o, cylinder);
      c.triangleBand = 1e-4 * d / 2 + 1e-6;
      c.edgeEndBand = 2e-5;
      c.approachTol = 1e-4;
      // The vertical vertex query reaches 1.00001 times the squared offset radius.
      c.graze = 1e-4;
      c.reach = d / 2 + o;
      c.bottom = h - o;
      c.top = h + 3;
      text << "flat D=" << d;
      break;
    }
    case EKind::eConic: {
      const double alpha = Uniform(rng, 0.05, 0.6);
      const double r = Uniform(rng, 0.2, 2);
      const double coneHeight = Uniform(rng, 3, 12);
      double hh = h;
      double rl;
      if (Uniform(rng, 0, 1) < 0.25) {
        // A ball corner on the axis, tangent to the flank.
        hh = 0;
        rl = r * std::cos(alpha);
      } else {
        rl = (hh == 0 ? r : r * std::cos(alpha)) + Uniform(rng, 0.3, 4);
      }
      auto* conic = new CALConicTool(2 * rl, coneHeight, alpha, r, hh, cylinder);
      static_cast<CALTool*>(conic)->SetOffsetData(o);
      c.stage.reset(conic);
      const cutter_ref::SConicMeasures m = cutter_ref::ConicMeasures(2 * rl, coneHeight, alpha, r, hh, o);
      c.solid = cutter_ref::ConicSolid(m);
      // The sharp top rim is answered through the top rounding.
      const double g = std::fmin(0.4 * 2 * m.rt, 0.001);
      const double zt = hh + r * (1 - std::sin(alpha)) + coneHeight;
      const double zr = std::tan(alpha / 2) * g + zt;
      c.windowLow = zr - (g + o) * std::sin(alpha) - 1e-6;
      c.windowHigh = zr + 1e-6;
      if (!cylinder) c.ownTop = m.zf1;
      c.triangleBand = 3e-4 * (r + m.rf) + 1e-6;
      c.reach = m.rt + o;
      c.bottom = hh - o;
      c.top = m.zf1 + 2;
      text << "conic Dl=" << 2 * rl << " H=" << coneHeight << " alpha=" << alpha << " r=" << r
           << " kind=" << conic->BottomKind();
      break;
    }
  }
  text << " h=" << c.stage->Height() << " o=" << o << " cyl=" << cylinder;
  c.text = text.str();
  return c;
}

V3 Direction(EMotion motion, std::mt19937_64& rng) {
  const double a = Uniform(rng, 0, kTwoPi);
  switch (motion) {
    case EMotion::eDown:
      return {0, 0, -1};
    case EMotion::eSideways:
      return {std::cos(a), std::sin(a), 0};
    case EMotion::eSlanted: {
      V3 d(std::cos(a), std::sin(a), -Uniform(rng, 0.2, 3));
      d.Normalize();
      return d;
    }
  }
  return {0, 0, -1};
}

V3 RandomUnit(std::mt19937_64& rng) {
  for (;;) {
    V3 v(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
    const double l = v.Length();
    if (l > 0.1 && l <= 1) return v / l;
  }
}

// A point that the moving stage passes near: a point near the solid at the start, moved ahead.
V3 NearPoint(const SStageCase& c, const SMotion& m, std::mt19937_64& rng) {
  const double q = Uniform(rng, 0, 1.3 * c.reach);
  const double a = Uniform(rng, 0, kTwoPi);
  const V3 rel(q * std::cos(a), q * std::sin(a), Uniform(rng, c.bottom - 1, c.top));
  return m.pos + rel + m.dir * Uniform(rng, -2, 15);
}

enum class EExpect { eTouch, eMiss, eEndTouch, eLeftOut };

struct SExpectation {
  EExpect expect = EExpect::eLeftOut;
  double travel = 0;
};

SExpectation Classify(const SStageCase& c, const cutter_ref::SPointHit& h, bool window = true) {
  SExpectation e;
  if (std::fabs(h.depth) <= c.graze) return e;
  if (!h.hit) {
    e.expect = EExpect::eMiss;
    return e;
  }
  if (window && h.touch.z >= c.windowLow && h.touch.z <= c.windowHigh) return e;
  e.travel = h.travel;
  e.expect = h.touch.z > c.ownTop + 1e-9 ? EExpect::eMiss : EExpect::eTouch;
  return e;
}

struct STally {
  int touches = 0;
  int misses = 0;
  int endTouches = 0;
  int leftOut = 0;
  int failures = 0;
  std::string firstFailures;

  void Check(const SExpectation& e, bool hit, double dist, const std::string& what) {
    bool ok = true;
    switch (e.expect) {
      case EExpect::eTouch:
        ++touches;
        ok = hit && std::fabs(dist - e.travel) <= kDistTol;
        break;
      case EExpect::eMiss:
        ++misses;
        ok = !hit;
        break;
      case EExpect::eEndTouch:
        ++endTouches;
        ok = !hit || std::fabs(dist - e.travel) <= kDistTol;
        break;
      case EExpect::eLeftOut:
        ++leftOut;
        return;
    }
    if (!ok) {
      if (failures < 8) {
        std::ostringstream s;
        s.precision(17);
        s << what << "\n  expected " << static_cast<int>(e.expect) << " travel " << e.travel << ", got hit " << hit
          << " dist " << dist << "\n";
        firstFailures += s.str();
      }
      ++failures;
    }
  }
  void Report(const std::string& name) const {
    std::printf("%s: %d touches, %d misses, %d end touches, %d left out, %d failures\n", name.c_str(), touches,
                misses, endTouches, leftOut, failures);
  }
};

std::string Describe(const SStageCase& c, const SMotion& m, std::initializer_list<V3> points) {
  std::ostringstream s;
  s.precision(17);
  s << c.text << " pos=(" << m.pos.x << "," << m.pos.y << "," << m.pos.z << ") dir=(" << m.dir.x << "," << m.dir.y
    << "," << m.dir.z << ")";
  for (const V3& p : points) s << " (" << p.x << "," << p.y << "," << p.z << ")";
  return s.str();
}

// Runs `cases` random cases of one query over all configurations of one stage kind.
void RunRandom(EKind kind, int cases, const std::function<void(const SStageCase&, const SMotion&,
                                                              std::mt19937_64&, STally&)>& one,
               const std::string& name, uint64_t seed) {
  std::mt19937_64 rng(seed);
  STally tally;
  const int configs = 12;
  for (int k = 0; k < cases; ++k) {
    const int config = k % configs;
    const bool withOffset = config & 1;
    const bool cylinder = config & 2;
    const EMotion motion = static_cast<EMotion>(config / 4);
    // A new stage every few cases keeps the measures varied.
    const SStageCase c = MakeStage(kind, withOffset, cylinder, rng);
    SMotion m;
    m.pos = V3(Uniform(rng, -3, 3), Uniform(rng, -3, 3), Uniform(rng, -3, 3));
    m.dir = Direction(motion, rng);
    one(c, m, rng, tally);
  }
  tally.Report(name);
  EXPECT_EQ(tally.failures, 0) << tally.firstFailures;
  // The left-out cases stay a small share.
  EXPECT_LT(tally.leftOut, cases / 20 + 5);
  // Enough touches and other answers that both are exercised.
  EXPECT_GT(tally.touches, cases / 10);
  EXPECT_GT(tally.misses + tally.endTouches, cases / 10);
}

void VertexCase(const SStageCase& c, const SMotion& m, std::mt19937_64& rng, STally& tally) {
  const V3 v = NearPoint(c, m, rng);
  const SExpectation e = Classify(c, cutter_ref::PointHit(c.solid, m, v));
  double dist = 0;
  V3 contact;
  const bool hit = c.stage->MoveToolVertex(m.pos, v, m.dir, dist, contact);
  tally.Check(e, hit, dist, Describe(c, m, {v}));
}

void EdgeCase(const SStageCase& c, const SMotion& m, std::mt19937_64& rng, STally& tally) {
  const V3 x0 = NearPoint(c, m, rng);
  const V3 dir = RandomUnit(rng);
  const double len = Uniform(rng, 1, 12);
  const double s = Uniform(rng, 0, len);
  const V3 a = x0 + dir * s;
  const V3 b = x0 - dir * (len - s);
  const cutter_ref::SElementHit ref = cutter_ref::EdgeHit(c.solid, m, a, b);
  SExpectation e = Classify(c, ref.hit);
  if (e.expect == EExpect::eTouch && (ref.lambda <= c.edgeEndBand || ref.lambda >= 1 - c.edgeEndBand)) {
    e.expect = EExpect::eEndTouch;
  }
  const V3* edge[2] = {&a, &b};
  double dist = 0;
  V3 contact;
  const bool hit = c.stage->MoveToolEdge(m.pos, edge, m.dir, dist, contact);
  tally.Check(e, hit, dist, Describe(c, m, {a, b}));
}

// The triangle grown outward by w on every side.
void Grow(const V3 p[3], double w, V3 out[3]) {
  const V3 n = (p[1] - p[0]).Cross(p[2] - p[0]);
  V3 base[3];
  V3 along[3];
  for (int i = 0; i < 3; ++i) {
    const V3& a = p[i];
    const V3& b = p[(i + 1) % 3];
    V3 outward = (b - a).Cross(n);
    outward.Normalize();
    if (outward.Dot(p[(i + 2) % 3] - a) > 0) outward = -outward;
    base[i] = a + outward * w;
    along[i] = b - a;
  }
  for (int i = 0; i < 3; ++i) {
    // Vertex i + 1 lies on the lines of edges i and i + 1.
    const int j = (i + 1) % 3;
    const V3 cr = along[i].Cross(along[j]);
    const double t = (base[j] - base[i]).Cross(along[j]).Dot(cr) / cr.SqLength();
    out[j] = base[i] + along[i] * t;
  }
}

// The distance of x (in the plane) from the triangle's boundary, positive inside.
double InsideDistance(const V3 p[3], const V3& x) {
  const V3 n = (p[1] - p[0]).Cross(p[2] - p[0]);
  double d = 1e300;
  for (int i = 0; i < 3; ++i) {
    const V3& a = p[i];
    const V3& b = p[(i + 1) % 3];
    V3 inward = n.Cross(b - a);
    inward.Normalize();
    if (inward.Dot(p[(i + 2) % 3] - a) < 0) inward = -inward;
    d = std::fmin(d, (x - a).Dot(inward));
  }
  return d;
}

void TriangleCase(const SStageCase& c, const SMotion& m, std::mt19937_64& rng, STally& tally) {
  // The plane faces the motion mostly; most triangles are laid around the point where the stage
  // would touch the plane, the others anywhere near the stage's path.
  V3 n = RandomUnit(rng);
  if (n.Dot(m.dir) > 0 && Uniform(rng, 0, 1) < 0.8) n = -n;
  V3 x0 = NearPoint(c, m, rng);
  if (Uniform(rng, 0, 1) < 0.7) {
    const V3 up = n.z < 0 ? -n : n;
    x0 = m.pos - c.stage->PointByNormal(up) + m.dir * Uniform(rng, -2, 10);
  }
  V3 u = n.Cross(std::fabs(n.x) < 0.9 ? V3(1, 0, 0) : V3(0, 1, 0));
  u.Normalize();
  const V3 v = n.Cross(u);
  V3 p[3];
  const double start = Uniform(rng, 0, kTwoPi);
  for (int i = 0; i < 3; ++i) {
    const double a = start + i * kTwoPi / 3 + Uniform(rng, -0.6, 0.6);
    const double r = Uniform(rng, 0.5, 8);
    p[i] = x0 + u * (r * std::cos(a)) + v * (r * std::sin(a));
  }
  V3 grown[3];
  Grow(p, c.triangleBand + 1e-6, grown);
  const cutter_ref::SElementHit ref = cutter_ref::TriangleHit(c.solid, m, grown[0], grown[1], grown[2]);
  // Faces touch the conic stage's sharp top rim through PointByNormal, not through the rounding:
  // the window of the rim is not left out here.
  SExpectation e = Classify(c, ref.hit, false);
  if (e.expect == EExpect::eTouch) {
    V3 nUp = (p[1] - p[0]).Cross(p[2] - p[0]);
    nUp.Normalize();
    if (nUp.z < 0) nUp = -nUp;
    const double approach = m.dir.Dot(nUp);
    if (InsideDistance(grown, ref.point) < 1e-7) {
      // The first touch is on the boundary: an edge's or a vertex's.
      e.expect = EExpect::eEndTouch;
    } else if (approach >= 0) {
      // A face is touched from its upper side only; from below it is the upper stages'.
      e.expect = EExpect::eMiss;
    } else if (approach > -c.approachTol || InsideDistance(p, ref.point) <= 1e-6) {
      e.expect = EExpect::eLeftOut;
    } else {
      // The face is touched inside: the plane's first touch, which the search approaches from
      // above (steeply so where the motion nearly runs along the face), is the travel.
      const double plane = cutter_ref::PlaneTouch(c.solid, m, p[0], nUp);
      EXPECT_LE(plane, e.travel + 1e-9);
      EXPECT_GT(plane, e.travel - 1e-5);
      e.travel = plane;
    }
  }
  const V3* tri[3] = {&p[0], &p[1], &p[2]};
  double dist = 0;
  V3 contact;
  const bool hit = c.stage->MoveToolTriangle(m.pos, tri, m.dir, dist, contact);
  tally.Check(e, hit, dist, Describe(c, m, {p[0], p[1], p[2]}));
}

constexpr int kVertexCases = 10000;
constexpr int kEdgeCases = 10000;
constexpr int kTriangleCases = 1000;

struct SKindName {
  EKind kind;
  const char* name;
  uint64_t seed;
};

void PrintTo(const SKindName& k, std::ostream* os) { *os << k.name; }

class ContactRandomTest : public ::testing::TestWithParam<SKindName> {};

TEST_P(ContactRandomTest, VerticesAgreeWithReference) {
  const SKindName& k = GetParam();
  RunRandom(k.kind, kVertexCases, VertexCase, std::string(k.name) + " vertices", k.seed);
}

TEST_P(ContactRandomTest, EdgesAgreeWithReference) {
  const SKindName& k = GetParam();
  RunRandom(k.kind, kEdgeCases, EdgeCase, std::string(k.name) + " edges", k.seed + 1);
}

TEST_P(ContactRandomTest, TrianglesAgreeWithReference) {
  const SKindName& k = GetParam();
  RunRandom(k.kind, kTriangleCases, TriangleCase, std::string(k.name) + " triangles", k.seed + 2);
}

// The general stage solver, built from the measures of a bull-nose, a ball and a flat stage (its
// solid always continues as the cylinder), against the reference and against the stage.
struct SGeneralTally {
  STally reference;
  int bothTouch = 0;
  int disagreements = 0;
  std::string first;
};

void GeneralCase(EKind kind, int query, std::mt19937_64& rng, SGeneralTally& t) {
  const int config = static_cast<int>(rng() % 6);
  // The flat stage models its offset with a sharp rim, the solver grows a rounded corner of the
  // offset's radius (as a bull-nose stage of corner 0 does): flat measures are taken unoffset.
  const SStageCase c = MakeStage(kind, kind != EKind::eFlat && (config & 1), true, rng);
  SMotion m;
  m.pos = V3(Uniform(rng, -3, 3), Uniform(rng, -3, 3), Uniform(rng, -3, 3));
  m.dir = Direction(static_cast<EMotion>(config / 2), rng);
  const CALTool& stage = *c.stage;
  CALMoveGeneralTool general(stage.Diameter(), stage.CornerRadius(), 0, 0, stage.Offset());
  const V3 start = m.pos + V3(0, 0, stage.Height() - stage.Offset());
  double travel = 0;
  double dist = 0;
  V3 contact;
  bool generalHit = false;
  bool stageHit = false;
  std::string what;
  SExpectation e;
  if (query == 0) {
    const V3 v = NearPoint(c, m, rng);
    e = Classify(c, cutter_ref::PointHit(c.solid, m, v));
    generalHit = general.MoveToolVertex(start, v, m.dir, travel, contact);
    stageHit = stage.MoveToolVertex(m.pos, v, m.dir, dist, contact);
    what = Describe(c, m, {v});
  } else if (query == 1) {
    const V3 x0 = NearPoint(c, m, rng);
    const V3 dir = RandomUnit(rng);
    const double len = Uniform(rng, 1, 12);
    const V3 ends[2] = {x0 + dir * (len / 2), x0 - dir * (len / 2)};
    const cutter_ref::SElementHit ref = cutter_ref::EdgeHit(c.solid, m, ends[0], ends[1]);
    e = Classify(c, ref.hit);
    if (e.expect == EExpect::eTouch && (ref.lambda <= c.edgeEndBand || ref.lambda >= 1 - c.edgeEndBand)) {
      e.expect = EExpect::eEndTouch;
    }
    generalHit = general.MoveToolEdge(start, ends, m.dir, travel, contact);
    const V3* edge[2] = {&ends[0], &ends[1]};
    stageHit = stage.MoveToolEdge(m.pos, edge, m.dir, dist, contact);
    what = Describe(c, m, {ends[0], ends[1]});
  } else {
    V3 n = RandomUnit(rng);
    if (n.z < 0) n = -n;
    const V3 x0 = m.pos - stage.PointByNormal(n) + m.dir * Uniform(rng, -2, 10);
    V3 u = n.Cross(V3(1, 0, 0));
    u.Normalize();
    const V3 w = n.Cross(u);
    V3 p[3];
    for (int i = 0; i < 3; ++i) {
      const double a = i * kTwoPi / 3 + Uniform(rng, -0.6, 0.6);
      const double r = Uniform(rng, 0.5, 8);
      p[i] = x0 + u * (r * std::cos(a)) + w * (r * std::sin(a));
    }
    const cutter_ref::SElementHit ref = cutter_ref::TriangleHit(c.solid, m, p[0], p[1], p[2]);
    e = Classify(c, ref.hit, false);
    if (e.expect == EExpect::eTouch) {
      if (InsideDistance(p, ref.point) < 1e-6) {
        e.expect = InsideDistance(p, ref.point) < 1e-7 ? EExpect::eEndTouch : EExpect::eLeftOut;
      } else if (m.dir.Dot(n) > -1e-9) {
        e.expect = m.dir.Dot(n) >= 0 ? EExpect::eMiss : EExpect::eLeftOut;
      } else {
        e.travel = cutter_ref::PlaneTouch(c.solid, m, p[0], n);
      }
    }
    generalHit = general.MoveToolTriangle(start, p, m.dir, travel, contact);
    const V3* tri[3] = {&p[0], &p[1], &p[2]};
    stageHit = stage.MoveToolTriangle(m.pos, tri, m.dir, dist, contact);
    what = Describe(c, m, {p[0], p[1], p[2]});
  }
  t.reference.Check(e, generalHit, travel, what);
  if (generalHit && stageHit) {
    ++t.bothTouch;
    if (std::fabs(travel - dist) > kDistTol) {
      if (t.disagreements++ < 5) t.first += what + "\n";
    }
  }
}

class GeneralSolverRandomTest : public ::testing::TestWithParam<SKindName> {};

TEST_P(GeneralSolverRandomTest, AgreesWithReferenceAndWithTheStageItImitates) {
  const SKindName& k = GetParam();
  std::mt19937_64 rng(k.seed);
  const int counts[3] = {3000, 3000, 300};
  const char* queries[3] = {"vertices", "edges", "triangles"};
  for (int q = 0; q < 3; ++q) {
    SGeneralTally t;
    for (int i = 0; i < counts[q]; ++i) GeneralCase(k.kind, q, rng, t);
    t.reference.Report(std::string("general ") + k.name + " " + queries[q]);
    EXPECT_EQ(t.reference.failures, 0) << t.reference.firstFailures;
    EXPECT_LT(t.reference.leftOut, counts[q] / 20 + 5);
    EXPECT_GT(t.bothTouch, counts[q] / 10);
    EXPECT_EQ(t.disagreements, 0) << t.first;
  }
}

INSTANTIATE_TEST_SUITE_P(ImitatedStages, GeneralSolverRandomTest,
                         ::testing::Values(SKindName{EKind::eBullNose, "BullNose", 5000},
                                           SKindName{EKind::eBall, "Ball", 5001}, SKindName{EKind::eFlat, "Flat", 5002}),
                         [](const ::testing::TestParamInfo<SKindName>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(StageKinds, ContactRandomTest,
                         ::testing::Values(SKindName{EKind::eBall, "Ball", 1000}, SKindName{EKind::eBullNose, "BullNose", 2000},
                                           SKindName{EKind::eFlat, "Flat", 3000}, SKindName{EKind::eConic, "Conic", 4000}),
                         [](const ::testing::TestParamInfo<SKindName>& info) { return std::string(info.param.name); });

}  // namespace
