// The stage base and the compound cutter.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/compound_tool.h"
#include "nc/projection/cutters/conic_tool.h"
#include "nc/projection/cutters/flat_tool.h"

namespace {

using V3 = CALVec3d<double>;

constexpr double kSmallestCorner = static_cast<double>(0.001f);

// The smallest stage: the base's measures and defaults, nothing of its own.
class CPlainStage : public CALTool {
 public:
  using CALTool::CALTool;
  CALTool* NewCopy() const override { return new CPlainStage(*this); }
  CALTool* NewEnlargedTool(double) const override { return NewCopy(); }
  CALTool* NewOffset(double) const override { return NewCopy(); }
  V3 Normal(const V3&) const override { return {0, 0, 1}; }
  double Scallop(const V3&) const override { return 0; }
  double ZValue(double, double) const override { return 0; }
  double ToolRadiusOnHeight(double) const override { return 0; }
  double CornerRadius() const override { return 0; }
  double FlatRadius() const override { return 0; }
  void GetSilhouette(const V3&, const V3&, const V3&, CSilhouette&) const override {}
  V3 PointByNormal(const V3&) const override { return {}; }
  void InitDrawTool(int, const V3&) const override {}
};

TEST(StageBaseTest, MeasuresDefaultsAndOffset) {
  EXPECT_EQ(CALTool::kMissingHeight, 999999984306749440.0);
  const CPlainStage plain;
  EXPECT_EQ(plain.Diameter(), 0);
  EXPECT_EQ(plain.Height(), 0);
  EXPECT_EQ(plain.Offset(), 0);
  EXPECT_EQ(plain.SilhouetteTol(), 0);
  EXPECT_TRUE(plain.IfCylinder());
  EXPECT_EQ(plain.Angle(), 0.0);
  EXPECT_EQ(plain.CosAngle(), 1.0);
  EXPECT_FALSE(plain.IsBallTool() || plain.IsBullNoseTool() || plain.IsConicTool());

  CPlainStage stage(10, 2, false);
  EXPECT_EQ(stage.Radius(), 5);
  EXPECT_EQ(stage.LowerRadius(), 5);
  EXPECT_EQ(stage.GetCutLength(), 5);
  stage.SetOffsetData(0.5);
  EXPECT_EQ(stage.OffsetDiameter(), 11);
  EXPECT_EQ(stage.OffsetRadius(), 5.5);
  EXPECT_EQ(stage.Offset(), 0.5);
  EXPECT_EQ(stage.Diameter(), 10);

  // The default moves touch nothing and write nothing.
  const V3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  const V3* tri[3] = {&a, &b, &c};
  const V3* edge[2] = {&a, &b};
  double dist = 7;
  V3 contact(1, 2, 3);
  V3 toolPoint(4, 5, 6);
  EXPECT_FALSE(stage.MoveToolTriangle(V3(0, 0, 5), tri, V3(0, 0, -1), dist, contact));
  EXPECT_FALSE(stage.MoveToolTriangle(V3(0, 0, 5), tri, V3(0, 0, -1), dist, toolPoint, contact));
  EXPECT_FALSE(stage.MoveToolEdge(V3(0, 0, 5), edge, V3(0, 0, -1), dist, contact));
  EXPECT_FALSE(stage.MoveToolEdge(V3(0, 0, 5), edge, V3(0, 0, -1), dist, toolPoint, contact));
  EXPECT_FALSE(stage.MoveToolVertex(V3(0, 0, 5), a, V3(0, 0, -1), dist, contact));
  EXPECT_FALSE(stage.MoveToolVertex(V3(0, 0, 5), a, V3(0, 0, -1), dist, toolPoint, contact));
  EXPECT_EQ(dist, 7);
  EXPECT_EQ(contact, V3(1, 2, 3));
  EXPECT_EQ(toolPoint, V3(4, 5, 6));
}

TEST(StageBaseTest, EqualityWithinOneMillionthOfDiameterOffsetAndHeight) {
  struct SCase {
    double dd, doff, dh;
    bool equal;
  } cases[] = {{5e-7, 0, 0, true}, {2e-6, 0, 0, false}, {0, 2e-6, 0, false}, {0, 0, 2e-6, false}, {0, 5e-7, 5e-7, true}};
  for (const SCase& c : cases) {
    CPlainStage a(10, 1, true);
    a.SetOffsetData(0.25);
    CPlainStage b(10 + c.dd, 1 + c.dh, false);  // the cylinder flag never counts
    b.SetOffsetData(0.25 + c.doff);
    b.SetSilhouetteTol(0.5);  // nor the tolerance
    EXPECT_EQ(a == b, c.equal) << c.dd << " " << c.doff << " " << c.dh;
    EXPECT_EQ(a != b, !c.equal);
  }
}

TEST(CompoundToolTest, AddToolStageChoosesTheKind) {
  const double sixty = M_PI / 3;
  struct SCase {
    double d, h, r, a;
    int kind;  // 0 ball, 1 bull-nose, 2 conic
    double corner;
    double lowerDiameter;
  } cases[] = {
      // No corner: a corner of min(0.4 D, 0.001), which the bull-nose stage raises to its
      // smallest corner, 0.001 in single precision.
      {10, 0, 0, 0, 1, kSmallestCorner, 10},
      {0.002, 0, 0, 0, 1, kSmallestCorner, 0.002},
      {10, 0, 4.995, 0, 0, 5, 10},          // at least 0.499 D: a ball
      {10, 0, 4.98, 0, 1, 4.98, 10},        // below: a bull-nose
      {10, 0, 1, 0.0009, 1, 1, 10},         // below 0.001 is no taper
      {10, 5, 1, 0.001, 2, 1, 10},          // 0.001 tapers
      {10, 0, 1, sixty, 2, 1, 10 + 2 * (1 - std::sin(sixty / 2)) * std::tan(sixty / 2)},  // the tip widens
      {10, 5, 1, sixty, 2, 1, 10},          // above the tip it does not
      {10, 0, 0, 0.2, 2, 0.001, 10 + 2 * 0.001 * (1 - std::sin(0.1)) * std::tan(0.1)},
  };
  for (const SCase& c : cases) {
    CALCompoundTool tool(c.d, c.h, true, c.r, c.a, 20);
    ASSERT_EQ(tool.NumStages(), 1);
    const CALTool& s = *tool.Stage(0);
    EXPECT_EQ(s.IsBallTool(), c.kind == 0) << c.d << " " << c.r << " " << c.a;
    EXPECT_EQ(s.IsBullNoseTool(), c.kind == 1);
    EXPECT_EQ(s.IsConicTool(), c.kind == 2);
    EXPECT_NEAR(s.CornerRadius(), c.corner, 1e-12);
    EXPECT_NEAR(s.LowerDiameter(), c.lowerDiameter, 1e-12);
    if (c.kind == 2) {
      EXPECT_NEAR(s.Angle(), c.a / 2, 1e-15);
    }
    EXPECT_EQ(s.Height(), c.h);
  }
  // About 0.57735 of widening for a corner of 1 at 60 degrees.
  CALCompoundTool tip(10, 0, true, 1, sixty, 20);
  EXPECT_NEAR(tip.CutterLowerDiameter() - 10, 0.57735, 1e-5);
}

TEST(CompoundToolTest, AccessorsAskTheFirstOrTheLastStage) {
  CALCompoundTool tool(6, 0, true, 1, 0, 0);
  tool.AddToolStage(12, 20, true, 2, 0, 0);
  EXPECT_EQ(tool.CutterDiameter(), 6);
  EXPECT_EQ(tool.CutterRadius(), 3);
  EXPECT_EQ(tool.CutterCornerRadius(), 1);
  EXPECT_EQ(tool.CutterFlatRadius(), 2);
  EXPECT_EQ(tool.UpperStageDiameter(), 12);
  EXPECT_EQ(tool.UpperStageRadius(), 6);
  EXPECT_EQ(tool.GetMultiStageToolEffectiveLength(), 22);
  EXPECT_EQ(tool.Diameter(1), 12);
  EXPECT_EQ(tool.ToolStageHeight(1), 20);
  EXPECT_EQ(tool.ToolStageHeight(2), 0);
  EXPECT_EQ(tool.ToolStageHeight(-1), 0);
  EXPECT_EQ(tool.PointByNormal(V3(0, 0, 1), 5), V3(0, 0, 1));
  EXPECT_EQ(tool.PointByNormal(V3(0, 0, 1), 0), V3(0, 0, 0));

  // Heights: stage 0 below 20, stage 1 from there; the radius on a height alike.
  EXPECT_EQ(tool.ZValue(0, 0), 0);
  EXPECT_EQ(tool.ZValue(4, 0), tool.ZValue(4, 0, 1));  // beyond stage 0's reach
  EXPECT_EQ(tool.ZValue(7, 0), CALTool::kMissingHeight);
  EXPECT_EQ(tool.ToolRadiusOnHeight(-1), 0);
  EXPECT_EQ(tool.ToolRadiusOnHeight(0), 2);
  EXPECT_EQ(tool.ToolRadiusOnHeight(10), 3);
  EXPECT_EQ(tool.ToolRadiusOnHeight(30), 6);

  // The normal at a stage border belongs to the stage above.
  const V3 onBorder(6, 0, 20);
  EXPECT_EQ(tool.Normal(onBorder), tool.Normal(onBorder, 1));
  const V3 below(6, 0, 20 - 1e-9);
  EXPECT_EQ(tool.Normal(below), tool.Normal(below, 0));
  EXPECT_EQ(tool.Normal(V3(0, 0, -1)), V3(0, 0, 1));
}

TEST(CompoundToolTest, NearestTouchKeepsTheLowerStageWithinATenthOfAMillionth) {
  // A vertex straight below: stage 0 touches at 3.00000005; stage 1 reaches lower by its
  // (negative) height.
  struct SCase {
    double upperHeight;
    int stage;
    double dist;
  } cases[] = {{-5e-8, 0, 3.00000005}, {-0.10000005, 1, 2.9}};
  for (const SCase& c : cases) {
    CALCompoundTool tool(10, 0, true, 0, 0, 0);
    tool.AddToolStage(20, c.upperHeight, true, 0, 0, 0);
    double dist = 0;
    V3 contact;
    int stage = -2;
    ASSERT_TRUE(tool.MoveToolVertex(V3(0, 0, 3.00000005), V3(0, 0, 0), V3(0, 0, -1), dist, contact, stage));
    EXPECT_EQ(stage, c.stage);
    EXPECT_NEAR(dist, c.dist, 1e-12);
  }
}

TEST(CompoundToolTest, EnlargedAndOffsetCuttersSpareUpperCornersSmallerThanAShrink) {
  CALCompoundTool tool(10, 0, true, 1, 0, 0);
  tool.AddToolStage(16, 20, true, 0.3, 0, 0);
  struct SCase {
    double amount;
    double upperDiameter;
  } cases[] = {{-0.5, 16}, {-0.2, 15.6}, {0.5, 17}};
  for (const SCase& c : cases) {
    std::unique_ptr<CALCompoundTool> enlarged(tool.NewEnlargedTool(c.amount));
    ASSERT_EQ(enlarged->NumStages(), 2);
    EXPECT_NEAR(enlarged->Diameter(0), 10 + 2 * c.amount, 1e-12);
    EXPECT_NEAR(enlarged->Diameter(1), c.upperDiameter, 1e-12);
    std::unique_ptr<CALCompoundTool> offset(tool.NewOffset(c.amount));
    EXPECT_EQ(offset->Offset(0), c.amount);
    EXPECT_EQ(offset->Offset(1), c.upperDiameter == 16 ? 0.0 : c.amount);
    EXPECT_EQ(offset->Diameter(1), 16);
  }
}

TEST(CompoundToolTest, CopiesAssignmentAndEquality) {
  CALCompoundTool two(10, 0, true, 1, 0, 0);
  two.AddToolStage(16, 20, true, 0.3, 0, 0);
  CALCompoundTool three(4, 0, true, 2, 0, 0);
  three.AddToolStage(8, 10, true, 0, 0.2, 10);
  three.AddToolStage(12, 30, true, 1, 0, 0);
  three = two;
  EXPECT_EQ(three.NumStages(), 2);
  EXPECT_TRUE(three == two);
  EXPECT_NE(three.Stage(0), two.Stage(0));  // own copies
  const CALTool* before = three.Stage(0);
  CALCompoundTool& self = three;
  three = self;
  EXPECT_EQ(three.Stage(0), before);
  EXPECT_EQ(three.NumStages(), 2);

  CALCompoundTool copy(two);
  EXPECT_TRUE(copy == two);
  CALCompoundTool other(10, 0, true, 1.5, 0, 0);
  other.AddToolStage(16, 20, true, 0.3, 0, 0);
  EXPECT_FALSE(other == two);
  EXPECT_FALSE(CALCompoundTool() == two);
}

TEST(CompoundToolTest, AnEmptyCutterAnswersWithoutStages) {
  const CALCompoundTool empty;
  EXPECT_EQ(empty.NumStages(), 0);
  EXPECT_EQ(empty.ToolStageHeight(0), 0);
  EXPECT_EQ(empty.PointByNormal(V3(1, 0, 0), 0), V3(0, 0, 1));
  EXPECT_EQ(empty.ZValue(0, 0), CALTool::kMissingHeight);
  EXPECT_EQ(empty.Normal(V3(0, 0, 1)), V3(0, 0, 1));
  const V3 v(0, 0, 0);
  double dist = 5;
  V3 contact(1, 1, 1);
  int stage = 3;
  EXPECT_FALSE(empty.MoveToolVertex(V3(0, 0, 1), v, V3(0, 0, -1), dist, contact, stage));
  EXPECT_EQ(stage, -1);
  EXPECT_EQ(dist, 5);
  CALTool::CSilhouette s;
  s.groupEnds[0] = 4;
  empty.GetSilhouette(0, V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.boxes.Count(), 0);
  EXPECT_EQ(s.GroupCount(), 0);
}

TEST(CompoundToolTest, SilhouetteOfOneStageAfterEmptying) {
  CALCompoundTool tool(10, 0, true, 1, 0, 0);
  tool.AddToolStage(16, 20, true, 0.3, 0, 0);
  tool.SetSilhouetteTol(0.2);
  EXPECT_EQ(tool.Stage(1)->SilhouetteTol(), 0.2);
  CALTool::CSilhouette s;
  tool.GetSilhouette(0, V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  const int first = s.boxes.Count();
  EXPECT_GT(first, 0);
  EXPECT_EQ(s.groupEnds[0], first);
  tool.GetSilhouette(0, V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.boxes.Count(), first);
  EXPECT_EQ(s.GroupCount(), 1);
  tool.GetSilhouette(2, V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0), s);
  EXPECT_EQ(s.boxes.Count(), 0);
}

TEST(CompoundToolDeathTest, IndexedFormsCheckTheIndexInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "the index checks are debug assertions; an index out of range is the caller's fault";
#endif
  CALCompoundTool tool(10, 0, true, 1, 0, 0);
  const V3 v(0, 0, 0);
  double dist;
  V3 contact;
  EXPECT_DEBUG_DEATH(tool.Diameter(1), "stage index out of range");
  EXPECT_DEBUG_DEATH(tool.Offset(-1), "stage index out of range");
  EXPECT_DEBUG_DEATH(tool.ZValue(0, 0, 3), "stage index out of range");
  EXPECT_DEBUG_DEATH(tool.MoveToolVertex(V3(0, 0, 1), v, V3(0, 0, -1), 1, dist, contact),
                     "stage index out of range");
  EXPECT_DEBUG_DEATH(CALCompoundTool().CutterDiameter(), "a cutter without stages");
}

TEST(StageDrawingTest, DrawingCreatesNoFile) {
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "cutterproj_drawing";
  std::filesystem::create_directories(scratch);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  CALCompoundTool tool(10, 0, true, 1, 0, 0);
  tool.AddToolStage(12, 10, true, 6, 0, 0);
  tool.AddToolStage(16, 20, false, 1, 0.3, 10);
  tool.InitDrawTool(1, V3(1, 2, 3));
  CALFlatTool(8, 0, true).InitDrawTool(1, V3(0, 0, 0));
  CALBullNoseTool(8, 1, 0, true).InitDrawFlippedTool(1, V3(0, 0, 0));
  CALConicTool(8, 10, 0.2, 1, 0, true).InitDrawFlippedTool(1, V3(0, 0, 0));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
  std::filesystem::remove_all(scratch);
}

}  // namespace
