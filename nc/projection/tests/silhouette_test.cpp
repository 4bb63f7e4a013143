// Stage silhouettes: the boxes cover PointByNormal over the range of normals, each box is at most
// the tolerance across, and every silhouette piece closes one group.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <iomanip>

#include "foundation/threads/job_handlers.h"
#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/compound_tool.h"
#include "nc/projection/cutters/conic_tool.h"
#include "nc/projection/cutters/flat_tool.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/threads.h"

namespace {

using V3 = CALVec3d<double>;
using CSilhouette = CALTool::CSilhouette;

constexpr double kPi = 3.141592653589793;

double Uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

V3 Unit(V3 v) {
  v.Normalize();
  return v;
}

// Whether p lies in one of the boxes, grown by slack; the z extent is checked when asked.
bool Covered(const CSilhouette& s, const V3& p, double slack, bool withZ) {
  for (const CALBox3d<float>& b : s.boxes) {
    if (p.x < b.mMin.x - slack || p.x > b.mMax.x + slack) continue;
    if (p.y < b.mMin.y - slack || p.y > b.mMax.y + slack) continue;
    if (withZ && (p.z < b.mMin.z - slack || p.z > b.mMax.z + slack)) continue;
    return true;
  }
  return false;
}

std::unique_ptr<CALTool> RandomStage(int kind, std::mt19937_64& rng) {
  const double offset = Uniform(rng, 0, 1) < 0.5 ? 0.0 : Uniform(rng, 0.05, 0.5);
  const double h = Uniform(rng, 0, 1) < 0.5 ? 0.0 : Uniform(rng, 0.5, 5);
  std::unique_ptr<CALTool> stage;
  switch (kind) {
    case 0:
      stage.reset(new CALBallTool(Uniform(rng, 4, 12), h, true));
      break;
    case 1: {
      const double d = Uniform(rng, 4, 12);
      stage.reset(new CALBullNoseTool(d, Uniform(rng, 0.5, 0.35 * d), h, true));
      break;
    }
    case 2:
      stage.reset(new CALFlatTool(Uniform(rng, 4, 12), h, true));
      break;
    default: {
      const double alpha = Uniform(rng, 0.05, 0.6);
      const double r = Uniform(rng, 0.5, 2);
      const bool ballCorner = Uniform(rng, 0, 1) < 0.3;
      const double rl = ballCorner ? r * std::cos(alpha) : r + Uniform(rng, 0.3, 4);
      stage.reset(new CALConicTool(2 * rl, Uniform(rng, 3, 12), alpha, r, ballCorner ? 0.0 : h, true));
      break;
    }
  }
  stage->SetOffsetData(offset);
  return stage;
}

// A unit axis of one of the families: vertical, horizontal, tilted, nearly horizontal.
V3 RandomAxis(int family, std::mt19937_64& rng) {
  const double a = Uniform(rng, 0, 2 * kPi);
  switch (family) {
    case 0:
      return {0, 0, Uniform(rng, 0, 1) < 0.5 ? 1.0 : -1.0};
    case 1:
      return {std::cos(a), std::sin(a), 0};
    case 2:
      return Unit(V3(std::cos(a), std::sin(a), Uniform(rng, -3, 3)));
    default:
      return Unit(V3(std::cos(a), std::sin(a), Uniform(rng, -0.0009, 0.0009)));
  }
}

TEST(SilhouetteTest, BoxesCoverTheCurveOfEveryStageKind) {
  std::mt19937_64 rng(77);
  const char* names[4] = {"ball", "bull-nose", "flat", "conic"};
  for (int kind = 0; kind < 4; ++kind) {
    int checked = 0;
    for (int k = 0; k < 400; ++k) {
      std::unique_ptr<CALTool> stage = RandomStage(kind, rng);
      // Tolerances as the projection sets them: 0.9 of a cell of 0.05 of the offset diameter, or
      // a few times finer.
      const double tol = Uniform(rng, 0.01, 0.045) * stage->OffsetDiameter();
      stage->SetSilhouetteTol(tol);
      // The smallest arc radius of the stage's curve (the corner's and the flat's circles): a
      // chord whose box is below the tolerance bulges out of it by at most tol^2 / (4 radius).
      double radius = stage->OffsetRadius();
      if (kind == 1 || kind == 3) radius = std::fmin(radius, stage->CornerRadius() + stage->Offset());
      if ((kind == 1 || kind == 3) && stage->FlatRadius() > 0) radius = std::fmin(radius, stage->FlatRadius());
      const int family = k % 4;
      const V3 axis = RandomAxis(family, rng);
      // Normals perpendicular to the axis, from the horizontal w over the most upward one t:
      // n(psi) = cos(psi) w + sin(psi) t for psi in [0, pi]; the range is the short way between.
      V3 w;
      V3 t;
      if (family == 0) {
        const double a = Uniform(rng, 0, 2 * kPi);
        w = V3(std::cos(a), std::sin(a), 0);
        t = V3(-std::sin(a), std::cos(a), 0);
      } else {
        w = Unit(V3(axis.y, -axis.x, 0));
        t = Unit(axis.Cross(w));
        if (t.z < 0) t = -t;
      }
      const double psi1 = Uniform(rng, 0, kPi);
      double psi2 = Uniform(rng, 0, kPi);
      if (std::fabs(psi2 - psi1) > kPi - 0.01) psi2 = psi1;
      auto normal = [&](double psi) { return w * std::cos(psi) + t * std::sin(psi); };
      const V3 from = normal(psi1);
      const V3 to = normal(psi2);

      CSilhouette s;
      stage->GetSilhouette(axis, from, to, s);
      const std::string what = std::string(names[kind]) + " case " + std::to_string(k) + " family " +
                               std::to_string(family);
      ASSERT_GT(s.boxes.Count(), 0) << what;
      // Each box at most the tolerance across.
      for (const CALBox3d<float>& b : s.boxes) {
        ASSERT_LE(b.mMax.x - b.mMin.x, tol + 1e-5) << what;
        ASSERT_LE(b.mMax.y - b.mMin.y, tol + 1e-5) << what;
        ASSERT_LE(b.mMax.z - b.mMin.z, tol + 1e-5) << what;
      }
      // Every piece closes one group: ends rising, the last one the box count.
      const int groups = s.GroupCount();
      ASSERT_GE(groups, 1) << what;
      ASSERT_LE(groups, CSilhouette::kGroups);
      for (int g = 1; g < groups; ++g) ASSERT_LE(s.groupEnds[g - 1], s.groupEnds[g]) << what;
      ASSERT_EQ(s.groupEnds[groups - 1], s.boxes.Count()) << what;
      // The grid reads the boxes' x and y; the ball and bull-nose boxes also bound z.
      const double slack = tol * tol / (4 * radius) + 1e-5;
      const bool withZ = kind < 2;
      for (int i = 0; i <= 1000; ++i) {
        const V3 n = normal(psi1 + (psi2 - psi1) * i / 1000);
        const V3 p = stage->PointByNormal(n);
        ASSERT_TRUE(Covered(s, p, slack, withZ))
            << std::setprecision(17) << what << " normal " << i << " (" << n.x << ", " << n.y << ", " << n.z << ") point (" << p.x << ", "
            << p.y << ", " << p.z << ") from (" << from.x << ", " << from.y << ", " << from.z << ") to (" << to.x
            << ", " << to.y << ", " << to.z << ") axis (" << axis.x << ", " << axis.y << ", " << axis.z << ") D "
            << stage->Diameter() << " r " << stage->CornerRadius() << " h " << stage->Height() << " o "
            << stage->Offset() << " tol " << tol << " boxes " << s.boxes.Count() << " groups " << groups;
        ++checked;
      }
    }
    EXPECT_GT(checked, 100000);
  }
}

TEST(SilhouetteTest, NamedCases) {
  // A ball across its vertical half circle: the middle normal first, chords below the tolerance,
  // one group.
  CALBallTool ball(10, 0, true);
  ball.SetOffsetData(0.5);
  ball.SetSilhouetteTol(0.1);
  CSilhouette s;
  ball.GetSilhouette(V3(1, 0, 0), V3(0, -1, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.GroupCount(), 1);
  EXPECT_EQ(s.groupEnds[0], s.boxes.Count());
  const double a = 5.5;
  EXPECT_GT(s.boxes.Count(), static_cast<int>(kPi * a / 0.1));
  for (const CALBox3d<float>& b : s.boxes) {
    EXPECT_EQ(b.mMin.x, 0);
    EXPECT_EQ(b.mMax.x, 0);
    const double chord = std::hypot(b.mMax.y - b.mMin.y, b.mMax.z - b.mMin.z);
    EXPECT_LT(chord, 0.1 + 1e-6);
  }

  // A bull-nose with a vertical axis and opposite normals: nothing, no group.
  CALBullNoseTool bull(10, 2, 0, true);
  bull.SetSilhouetteTol(0.1);
  s.Clear();
  bull.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(-1, 0, 0), s);
  EXPECT_EQ(s.boxes.Count(), 0);
  EXPECT_EQ(s.GroupCount(), 0);

  // With a horizontal axis and normals on both sides of the vertical: two corner arcs and the
  // flat segment at o - h between them.
  CALBullNoseTool raised(10, 2, 1, true);
  raised.SetOffsetData(0.25);
  raised.SetSilhouetteTol(0.1);
  s.Clear();
  const double c = std::sqrt(0.5);
  raised.GetSilhouette(V3(1, 0, 0), V3(0, -c, c), V3(0, c, c), s);
  EXPECT_EQ(s.GroupCount(), 1);
  int flat = 0;
  for (const CALBox3d<float>& b : s.boxes) {
    if (std::fabs(b.mMin.z - (0.25 - 1)) < 1e-6 && std::fabs(b.mMax.z - (0.25 - 1)) < 1e-6) ++flat;
  }
  EXPECT_GE(flat, static_cast<int>(2 * 3 / 0.1));

  // A flat stage with a vertical axis: the quarter circle of its offset radius, one group.
  CALFlatTool flatStage(9, 0, true);
  flatStage.SetOffsetData(0.5);
  flatStage.SetSilhouetteTol(0.1);
  s.Clear();
  flatStage.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.GroupCount(), 1);
  EXPECT_EQ(s.groupEnds[0], s.boxes.Count());
  for (const CALBox3d<float>& b : s.boxes) {
    EXPECT_LT(b.mMax.x - b.mMin.x, 0.1);
    EXPECT_LT(b.mMax.y - b.mMin.y, 0.1);
    EXPECT_NEAR(std::hypot(b.mMax.x, b.mMin.y), 5, 0.1);
  }
  s.Clear();
  flatStage.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(-1, 0, 0), s);
  EXPECT_EQ(s.boxes.Count(), 0);
  // A horizontal axis with the upward normal at both ends: the bottom diameter across the axis.
  s.Clear();
  flatStage.GetSilhouette(V3(1, 0, 0), V3(0, 0, 1), V3(0, 0, 1), s);
  ASSERT_GT(s.boxes.Count(), 0);
  float lo = 1e9f;
  float hi = -1e9f;
  for (const CALBox3d<float>& b : s.boxes) {
    lo = std::fmin(lo, b.mMin.y);
    hi = std::fmax(hi, b.mMax.y);
    EXPECT_EQ(b.mMin.x, 0);
  }
  EXPECT_FLOAT_EQ(lo, -5);
  EXPECT_FLOAT_EQ(hi, 5);

  // A conic arc whose end offsets differ by more than 1e-5 in length makes nothing: the vertical
  // silhouette of a stage of top radius 5 between normals of length 1 and 1.00002.
  CALConicTool tapered(10 - 2 * 10 * std::tan(0.2), 10, 0.2, 1, 0, true);
  ASSERT_NEAR(tapered.OffsetRadius(), 5, 1e-12);
  tapered.SetSilhouetteTol(0.1);
  s.Clear();
  tapered.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(0, 1.00002, 0), s);
  EXPECT_EQ(s.boxes.Count(), 0);
  EXPECT_EQ(s.GroupCount(), 0);  // a group end of 0 boxes reads as empty
  s.Clear();
  tapered.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(0, 1.000001, 0), s);
  EXPECT_GT(s.boxes.Count(), 0);
}

TEST(SilhouetteTest, TenGroupEndsAtMost) {
  CALFlatTool flat(10, 0, true);
  flat.SetSilhouetteTol(0.5);
  CSilhouette s;
  for (int i = 0; i < 11; ++i) flat.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.GroupCount(), 10);
  const int perPiece = s.groupEnds[0];
  for (int g = 0; g < 10; ++g) EXPECT_EQ(s.groupEnds[g], (g + 1) * perPiece);
  EXPECT_EQ(s.boxes.Count(), 11 * perPiece);  // the eleventh piece's boxes, without an end
}

TEST(SilhouetteDeathTest, TheBallNeedsAPositiveTolerance) {
  // Without a positive tolerance the subdivision would never end: debug builds stop, others
  // return without boxes.
  for (double tol : {0.0, -1.0, std::nan("")}) {
    CALBallTool ball(10, 0, true);
    ball.SetSilhouetteTol(tol);
    CSilhouette s;
    EXPECT_DEBUG_DEATH(ball.GetSilhouette(V3(1, 0, 0), V3(0, -1, 0), V3(0, 1, 0), s), "positive silhouette tolerance");
    EXPECT_EQ(s.boxes.Count(), 0);
  }
  // The other kinds stop at their round limits.
  CALBullNoseTool bull(10, 2, 0, true);
  CSilhouette s;
  bull.GetSilhouette(V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.boxes.Count(), 0);
  EXPECT_EQ(s.GroupCount(), 0);
}

// A conic silhouette on a pool thread: its 5001-point work stacks (about 120 KiB) live on the
// thread's stack.
class CSilhouetteJob : public IKorJob {
 public:
  explicit CSilhouetteJob(const CALConicTool& stage) : mStage(stage) {}
  void Run(ULONG_PTR, ULONG_PTR) override {
    mThread = GetCurrentThreadId();
    CSilhouette s;
    mStage.GetSilhouette(Unit(V3(1, 1, 0.5)), Unit(V3(1, -1, 0)), Unit(V3(-1, 1, 4)), s);
    mStage.GetSilhouette(V3(1, 0, 0), V3(0, -1, 0), V3(0, 1, 0), s);
    mBoxes = s.boxes.Count();
  }
  std::u16string GetJobName() const override { return u"CSilhouetteJob"; }

  DWORD mThread = 0;
  int mBoxes = 0;

 private:
  const CALConicTool& mStage;
};

TEST(SilhouetteTest, ConicGeneratorRunsOnAPoolThread) {
  win::testing::Sandbox sandbox;
  ASSERT_TRUE(sandbox.Create("cutterproj"));
  CALConicTool conic(8, 12, 0.3, 1, 0, true);
  conic.SetSilhouetteTol(1e-3);  // fine: the stacks fill up
  CSilhouetteJob jobs[2] = {CSilhouetteJob(conic), CSilhouetteJob(conic)};
  {
    CKorMicroThreadsHandler handler(0, 2, KORMT::eAP_Wait);
    ASSERT_EQ(handler.AvailableThreadsNumber(), 2u);
    for (CSilhouetteJob& job : jobs) handler.AppendJob(KORMT::JOB_DESCRIPTOR{&job, 0, 0});
    EXPECT_EQ(handler.Execute(), KORMT::MT_OK);
  }
  const DWORD caller = GetCurrentThreadId();
  EXPECT_TRUE(jobs[0].mThread != caller || jobs[1].mThread != caller);
  EXPECT_GT(jobs[0].mBoxes, 0);
  EXPECT_EQ(jobs[0].mBoxes, jobs[1].mBoxes);
  sandbox.Remove();
}

}  // namespace
