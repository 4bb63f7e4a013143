#include "suitelibs/lattice/grid_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {

constexpr float kCell = 0.5f;
constexpr float kUnit = 0.01f;

// Every footprint offset of the table against a lower surface F(rho) (nullopt: off the cutter):
// the footprint is exactly where F is defined, and P is F / unit rounded down, or one step less
// where F / unit lies within a thousandth above a whole step.
void ExpectSurface(const CALCutterTable& t, const std::function<double(double)>& height, double reach,
                   const std::string& what) {
  ASSERT_FALSE(t.IsEmpty()) << what;
  const int r = t.Radius();
  int checked = 0;
  for (int i = -r - 1; i <= r + 1; ++i)
    for (int j = -r - 1; j <= r + 1; ++j) {
      const double rho = kCell * std::sqrt(double(i) * i + double(j) * j);
      const double q = reach / kCell;
      const bool on = double(i) * i + double(j) * j <= q * q;
      ASSERT_EQ(t.InFootprint(i, j), on) << what << " (" << i << ", " << j << ")";
      if (!on) continue;
      const double steps = height(rho) / kUnit;
      const int64_t expected = static_cast<int64_t>(std::floor(steps));
      const int64_t got = t.Steps(i, j);
      if (got != expected) {
        ASSERT_TRUE(got == expected - 1 && steps - expected < 1e-3) << what << " (" << i << ", " << j << "): " << got
                                                                    << " for " << steps;
      }
      ++checked;
    }
  EXPECT_GT(checked, 0);
}

double Arc(double r, double d) { return r - std::sqrt(std::max(0.0, r * r - d * d)); }

TEST(GridToolTest, BallBullNoseAndFlatEnd) {
  CALTvxCompoundTool<int> ball;
  ball.AddToolStage(10, 5, 0, 0, 0, 0);
  ball.SetUnitSize(kCell, kUnit);
  ExpectSurface(ball.Table(), [](double rho) { return Arc(5, rho); }, 5.0, "ball");
  EXPECT_EQ(ball.Table().Steps(10, 0), 500);  // the equator, 5 above the tip
  EXPECT_EQ(ball.Table().Radius(), 10);

  CALTvxCompoundTool<int> bull;
  bull.AddToolStage(12, 2, 0, 0, 0, 0);
  bull.SetUnitSize(kCell, kUnit);
  ExpectSurface(bull.Table(), [](double rho) { return rho <= 4 ? 0.0 : Arc(2, rho - 4); }, 6.0, "bull-nose");

  CALTvxCompoundTool<int> flat;
  flat.AddToolStage(8, 0, 0, 0, 0, 0);
  flat.SetUnitSize(kCell, kUnit);
  ExpectSurface(flat.Table(), [](double) { return 0.0; }, 4.0, "flat end");
}

// A tapered stage: the corner arc runs into the flank of the cone through the bottom circle of
// diameter D, which rises by 1 / tan(half angle) per unit of radius up to the upper diameter.
TEST(GridToolTest, ConicFlankAndLiftedTaper) {
  const double angle = 30.0 * std::numbers::pi / 180.0, beta = angle / 2;
  CALTvxCompoundTool<int> cone;
  cone.AddToolStage(6, 1, 0, static_cast<float>(angle), 14, 0);
  cone.SetUnitSize(kCell, kUnit);
  const double e = 3 - std::tan(std::numbers::pi / 4 - beta / 2), tangent = e + std::cos(beta);
  const auto flank = [&](double rho) {
    if (rho <= e) return 0.0;
    if (rho <= tangent) return Arc(1, rho - e);
    return 1 - std::sin(beta) + (rho - tangent) / std::tan(beta);
  };
  ExpectSurface(cone.Table(), flank, 7.0, "conic flank");
  // The flank passes through the bottom circle: at radius 3 + 1 / tan it stands 1 high.
  EXPECT_NEAR(flank(3 + std::tan(beta)), 1.0, 1e-12);

  CALTvxCompoundTool<int> lifted;
  lifted.AddToolStage(6, 1, 0, static_cast<float>(angle), 14, 0.5f);
  lifted.SetUnitSize(kCell, kUnit);
  ExpectSurface(lifted.Table(), [&](double rho) { return rho <= tangent ? flank(rho) : flank(rho) + 0.5; }, 7.0,
                "lifted taper");
}

TEST(GridToolTest, StagesCombineByTheLowestSurface) {
  CALTvxCompoundTool<int> tool;
  tool.AddToolStage(6, 3, 0, 0, 0, 0);
  tool.AddToolStage(16, 1, 4, 0, 0, 0);
  tool.SetUnitSize(kCell, kUnit);
  ExpectSurface(tool.Table(),
                [](double rho) {
                  const double upper = rho <= 7 ? 4.0 : 4.0 + Arc(1, rho - 7);
                  return rho <= 3 ? std::min(Arc(3, rho), upper) : upper;
                },
                8.0, "two stages");
  // Stage pieces are tabulated apart: the ball and the upper stage.
  EXPECT_EQ(tool.Table().Pieces().size(), 2u);
}

// Growing by a: a ball of radius r becomes a ball of radius r + a; a bull-nose grown by a and
// widened by a - b is the bull-nose grown by b with a flat bottom a - b wider.
TEST(GridToolTest, EnlargementsAreOffsetsOfTheSurface) {
  CALTvxCompoundTool<int> ball;
  ball.AddToolStage(10, 5, 0, 0, 0, 0);
  ball.EnlargeTool(0.7f);
  ball.SetUnitSize(kCell, kUnit);
  ExpectSurface(ball.Table(), [](double rho) { return Arc(5.7, rho); }, 5.7, "enlarged ball");

  CALTvxCompoundTool<int> bull;
  bull.AddToolStage(12, 2, 0, 0, 0, 0);
  bull.SetUnitSize(kCell, kUnit);  // tabulated again after each change
  bull.EnlargeTool(1.0f);
  bull.EnlargeToolFlat(0.4f);
  ExpectSurface(bull.Table(), [](double rho) { return rho <= 4.4 ? 0.0 : Arc(2.6, rho - 4.4); }, 7.0,
                "bull-nose radial 1, axial 0.6");

  // A tapered stage grown by a: every point of its flank moves a along the outward normal, and
  // the tip moves a down.
  const double angle = 30.0 * std::numbers::pi / 180.0, beta = angle / 2, a = 0.5;
  CALTvxCompoundTool<int> cone;
  cone.AddToolStage(6, 1, 0, static_cast<float>(angle), 14, 0);
  cone.EnlargeTool(static_cast<float>(a));
  cone.SetUnitSize(kCell, kUnit);
  const double e = 3 - std::tan(std::numbers::pi / 4 - beta / 2), tangent = e + std::cos(beta);
  for (double rho : {4.0, 5.0, 6.0, 6.9}) {
    // The nominal flank point whose normal passes through radius rho.
    const double nominal = rho - a * std::cos(beta);
    ASSERT_GT(nominal, tangent);
    const double z = 1 - std::sin(beta) + (nominal - tangent) / std::tan(beta) - a * std::sin(beta) + a;
    const int i = static_cast<int>(std::lround(rho / kCell));
    EXPECT_NEAR(cone.Table().Steps(i, 0) * kUnit, z + (i * kCell - rho) / std::tan(beta), kUnit) << rho;
  }
}

TEST(GridToolTest, FlatToolWindowAndDisc) {
  for (const auto& [d, c] : {std::pair{10.0f, 0.5f}, std::pair{9.38f, 0.1f}, std::pair{3.0f, 1.0f}, std::pair{0.2f, 0.5f}}) {
    const CALTvxFlatTool<int> tool(d, c);
    EXPECT_EQ(tool.Window(), static_cast<int>(d / (2 * c)) + 1);
    const double q = static_cast<double>(d) / c / 2;
    EXPECT_EQ(tool.SqRadius(), q * q);
    for (int i = -tool.Window(); i <= tool.Window(); ++i)
      for (int j = -tool.Window(); j <= tool.Window(); ++j) {
        ASSERT_EQ(tool.Table().InFootprint(i, j), double(i) * i + double(j) * j <= q * q) << d << " " << i << " " << j;
        ASSERT_EQ(tool.IsOnCutter(i, j), tool.Table().InFootprint(i, j));
        if (tool.IsOnCutter(i, j)) {
          ASSERT_EQ(tool.Table().Steps(i, j), 0);
        }
      }
  }
}

// A holder of diameter 10 grown by 1: its bottom disc sinks by 1 and gets a rounded edge of radius
// 1; with a shoulder (diameter 6 up to height 3, then 12) the ring beyond radius 3 stands 3 high.
TEST(GridToolTest, HolderProfileOffsetAndBound) {
  CALVector<CALVec2d<float>> cylinder;
  cylinder.PushBack({0, 10});
  cylinder.PushBack({20, 10});
  CALTvxHolder<int> holder;
  holder.SetHolderProfile(cylinder, 1.0f);
  holder.SetUnitSize(kCell, kUnit, 100.0f);
  ExpectSurface(holder.Table(), [](double rho) { return rho <= 5 ? 0.0 : Arc(1, rho - 5); }, 6.0, "grown cylinder");

  CALVector<CALVec2d<float>> shoulder;
  for (const auto& p : {CALVec2d<float>(0, 6), CALVec2d<float>(3, 6), CALVec2d<float>(3, 12), CALVec2d<float>(8, 12)})
    shoulder.PushBack(p);
  holder.SetHolderProfile(shoulder, 0.0f);
  ExpectSurface(holder.Table(), [](double rho) { return rho <= 3 ? 0.0 : 3.0; }, 6.0, "shoulder");
  EXPECT_EQ(holder.Table().Pieces().size(), 2u);

  // The length bound cuts the footprint.
  holder.SetUnitSize(kCell, kUnit, 4.0f);
  ExpectSurface(holder.Table(), [](double rho) { return rho <= 3 ? 0.0 : 3.0; }, 4.0, "bounded shoulder");

  // A cone widening from 4 to 16 over 6: its lower surface rises by 1 per unit of radius.
  CALVector<CALVec2d<float>> cone;
  cone.PushBack({0, 4});
  cone.PushBack({6, 16});
  holder.SetHolderProfile(cone, 0.0f);
  holder.SetUnitSize(kCell, kUnit, 0.0f);
  ExpectSurface(holder.Table(), [](double rho) { return std::max(0.0, rho - 2); }, 8.0, "cone");
}

TEST(GridToolTest, NoUnitsNoTable) {
  CALTvxCompoundTool<float> tool;
  tool.AddToolStage(10, 5, 0, 0, 0, 0);
  EXPECT_TRUE(tool.Table().IsEmpty());
  tool.SetUnitSize(0.1f, 1.0f);
  EXPECT_FALSE(tool.Table().IsEmpty());
  EXPECT_EQ(tool.Table().Shift(), CALCutterTable::kFloatShift);
  CALTvxHolder<int> holder;
  holder.SetUnitSize(0.5f, 0.01f, 10.0f);
  EXPECT_TRUE(holder.Table().IsEmpty());
}

}  // namespace
