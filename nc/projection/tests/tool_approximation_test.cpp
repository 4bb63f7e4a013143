#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nc/projection/cutters/tool_approximation.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<double> Heights(const CALCompoundTool& tool, int n) {
  CALVector<double> h;
  CALToolApproximation(tool).GetHeightsByToolApproximation(n, h);
  return std::vector<double>(h.begin(), h.end());
}

std::vector<CALVec2d<double>> Points(const CALCompoundTool& tool, int n) {
  CALVector<CALVec2d<double>> p;
  CALToolApproximation(tool).GetToolApproximation(n, p);
  return std::vector<CALVec2d<double>>(p.begin(), p.end());
}

TEST(ToolApproximationTest, CornerPolygonCircumscribesTheArc) {
  // r = 2, n = 4, no angle: heights r - (r / cos(pi / 16)) cos(i pi / 8), then the lower cut length.
  for (const CALCompoundTool& tool : {CALCompoundTool(10, 0, true, 2, 0, 0), CALCompoundTool(4, 0, true, 2, 0, 0)}) {
    const double a = 2 / std::cos(kPi / 16);
    const std::vector<double> h = Heights(tool, 4);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0], 0);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(h[i], std::fmax(0.0, 2 - a * std::cos(i * kPi / 8)), 1e-14) << i;
    EXPECT_EQ(h[4], tool.GetLowerCutLength());
    const std::vector<CALVec2d<double>> p = Points(tool, 4);
    ASSERT_EQ(p.size(), 5u);
    const double rf = tool.CutterFlatRadius();
    EXPECT_EQ(p[0], CALVec2d<double>(rf, 0));
    for (int i = 1; i < 4; ++i) {
      EXPECT_NEAR(p[i].x, a * std::sin(i * kPi / 8) + rf, 1e-14);
      EXPECT_EQ(p[i].y, h[i]);
      // Outside the corner: at least the corner radius from its centre.
      EXPECT_GE(std::hypot(p[i].x - rf, p[i].y - 2), 2 - 1e-12);
    }
    EXPECT_EQ(p[4], CALVec2d<double>(tool.CutterLowerRadius(), tool.GetLowerCutLength()));
  }
}

TEST(ToolApproximationTest, SmallCornersFewSegmentsAndFlanks) {
  // A flat end (corner 0.001) of radius 5: no corner to approximate.
  const CALCompoundTool flat(10, 0, true, 0, 0, 0);
  EXPECT_EQ(Heights(flat, 4), std::vector<double>{0});
  const std::vector<CALVec2d<double>> fp = Points(flat, 4);
  ASSERT_EQ(fp.size(), 1u);
  EXPECT_EQ(fp[0], CALVec2d<double>(5, 0));
  // A real corner with one segment.
  const CALCompoundTool bull(10, 0, true, 1, 0, 0);
  EXPECT_EQ(Heights(bull, 1), (std::vector<double>{0, bull.GetLowerCutLength()}));
  const std::vector<CALVec2d<double>> bp = Points(bull, 1);
  ASSERT_EQ(bp.size(), 1u);
  EXPECT_EQ(bp[0], CALVec2d<double>(4, 0));
  // No segments: the bottom only.
  EXPECT_EQ(Heights(bull, 0), std::vector<double>{0});
  EXPECT_EQ(Points(bull, 0).size(), 1u);
  // A conic first stage: the cut length ends the heights for any n; points get flank samples only
  // for n > 1.
  const CALCompoundTool conic(10, 0, true, 1, 0.4, 20);
  const std::vector<double> h1 = Heights(conic, 1);
  EXPECT_EQ(h1, (std::vector<double>{0, conic.GetLowerCutLength(), conic.GetCutLength()}));
  EXPECT_EQ(Points(conic, 1).size(), 1u);
  const std::vector<double> h3 = Heights(conic, 3);
  ASSERT_EQ(h3.size(), 6u);
  EXPECT_NEAR(h3[4], (conic.GetLowerCutLength() + conic.GetCutLength()) / 2, 1e-12);
  EXPECT_EQ(h3[5], conic.GetCutLength());
  const std::vector<CALVec2d<double>> p3 = Points(conic, 3);
  ASSERT_EQ(p3.size(), 6u);
  EXPECT_EQ(p3[5].y, conic.GetCutLength());
  EXPECT_EQ(p3[5].x, conic.ToolRadiusOnHeight(conic.GetCutLength()));
  // Existing content is kept.
  CALVector<double> kept;
  kept.PushBack(-1);
  CALToolApproximation(bull).GetHeightsByToolApproximation(1, kept);
  EXPECT_EQ(kept.Count(), 3);
  EXPECT_EQ(kept[0], -1);
}

}  // namespace
