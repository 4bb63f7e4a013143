#include "suitelibs/lattice/grid_cspace.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <type_traits>
#include <vector>

#include "platform/win/process.h"
#include "suitelibs/geomprim/execution_environment.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/geomprim/progress.h"

namespace {

constexpr int kMinusInf = static_cast<int>(0x80000001);
constexpr int kForbidden = INT_MAX;
using Coords = CALMatrix<CALVec2d<short>>;

// The footprint loop the fast computation must equal: per cell the maximum of (source - P) over
// the footprint, and the winner by the documented rule (largest source in fine units minus the
// fine table, forbidden counting 2^36 steps; ties to the smallest (i, j)).
// The combined table laid out as a (2r + 1) x (2r + 1) array, off-footprint entries marked.
struct SFlatTable {
  int r;
  std::vector<int64_t> fine;
  std::vector<int64_t> steps;
  explicit SFlatTable(const CALCutterTable& t) : r(t.Radius()) {
    const int n = 2 * r + 1;
    fine.resize(static_cast<size_t>(n) * n);
    steps.resize(fine.size());
    for (int i = -r; i <= r; ++i)
      for (int j = -r; j <= r; ++j) {
        fine[(i + r) * n + j + r] = t.Fine(i, j);
        steps[(i + r) * n + j + r] = t.InFootprint(i, j) ? t.Steps(i, j) : 0;
      }
  }
  int64_t Fine(int i, int j) const { return fine[(i + r) * (2 * r + 1) + j + r]; }
  int64_t Steps(int i, int j) const { return steps[(i + r) * (2 * r + 1) + j + r]; }
};

// The footprint loop the fast computation must equal: per cell the maximum of (source - P) over
// the footprint, and the winner by the documented rule (largest source in fine units minus the
// fine table, forbidden counting 2^36 steps; ties to the smallest (i, j)).
void BruteInt(const CALMatrix<int>& src, const CALCutterTable& table, CALMatrix<int>& out, Coords& coords) {
  const SFlatTable t(table);
  const int rows = src.Rows(), cols = src.Columns(), r = t.r, shift = table.Shift();
  out.SetSize(rows, cols);
  coords.SetSize(rows, cols);
  for (int x = 0; x < rows; ++x)
    for (int y = 0; y < cols; ++y) {
      int64_t best = INT64_MIN, bestFine = INT64_MIN;
      bool forbidden = false;
      CALVec2d<short> win(0, 0);
      for (int i = std::max(-r, -x); i <= std::min(r, rows - 1 - x); ++i)
        for (int j = std::max(-r, -y); j <= std::min(r, cols - 1 - y); ++j) {
          const int64_t f = t.Fine(i, j);
          if (f == CALCutterTable::kOutside) continue;
          const int s = src(x + i, y + j);
          if (s <= static_cast<int>(0x80000002)) continue;
          forbidden = forbidden || s == kForbidden;
          best = std::max(best, static_cast<int64_t>(s) - t.Steps(i, j));
          const int64_t fine = (s == kForbidden ? int64_t(1) << (36 + shift) : int64_t(s) << shift) - f;
          if (fine > bestFine) {
            bestFine = fine;
            win = {static_cast<short>(i), static_cast<short>(j)};
          }
        }
      out(x, y) = forbidden ? kForbidden : best == INT64_MIN ? kMinusInf : static_cast<int>(std::clamp<int64_t>(best, -2147483645, 2147483646));
      coords(x, y) = win;
    }
}

void BruteFloat(const CALMatrix<float>& src, const CALCutterTable& table, CALMatrix<float>& out, Coords& coords) {
  const SFlatTable t(table);
  const int rows = src.Rows(), cols = src.Columns(), r = t.r, shift = table.Shift();
  out.SetSize(rows, cols);
  coords.SetSize(rows, cols);
  for (int x = 0; x < rows; ++x)
    for (int y = 0; y < cols; ++y) {
      float best = -1e18f;
      double bestValue = -HUGE_VAL;
      bool forbidden = false;
      CALVec2d<short> win(0, 0);
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
          if (t.Fine(i, j) == CALCutterTable::kOutside || x + i < 0 || x + i >= rows || y + j < 0 || y + j >= cols) continue;
          const float s = src(x + i, y + j);
          if (s <= -1e18f) continue;
          forbidden = forbidden || s >= 1e18f;
          const double value = (s >= 1e18f ? HUGE_VAL : s) - std::ldexp(static_cast<double>(t.Fine(i, j)), -shift);
          best = std::max(best, static_cast<float>(value));
          if (value > bestValue) {
            bestValue = value;
            win = {static_cast<short>(i), static_cast<short>(j)};
          }
        }
      out(x, y) = forbidden ? 1e18f : best;
      coords(x, y) = win;
    }
}

template <class T>
void ExpectSame(const CALMatrix<T>& fast, const CALMatrix<T>& brute, const Coords& fastCoords, const Coords& bruteCoords,
                const std::string& what) {
  ASSERT_EQ(fast.Rows(), brute.Rows()) << what;
  ASSERT_EQ(fast.Columns(), brute.Columns()) << what;
  ASSERT_EQ(fastCoords.Rows(), brute.Rows()) << what;
  int bad = 0;
  for (int x = 0; x < brute.Rows() && bad < 5; ++x)
    for (int y = 0; y < brute.Columns() && bad < 5; ++y) {
      if (fast(x, y) != brute(x, y) || fastCoords(x, y) != bruteCoords(x, y)) {
        ++bad;
        ADD_FAILURE() << what << " cell (" << x << ", " << y << "): " << fast(x, y) << " at (" << fastCoords(x, y).x << ", "
                      << fastCoords(x, y).y << "), brute force " << brute(x, y) << " at (" << bruteCoords(x, y).x << ", "
                      << bruteCoords(x, y).y << ")";
      }
    }
}

// Random heights with no-surface values (all three spellings) and forbidden cells sprinkled in.
CALMatrix<int> RandomGrid(int rows, int cols, unsigned seed, int spread) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> h(-spread, spread);
  std::uniform_int_distribution<int> kind(0, 99);
  CALMatrix<int> g(rows, cols);
  const int none[3] = {kMinusInf, INT_MIN, static_cast<int>(0x80000002)};
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const int k = kind(rng);
      g(i, j) = k < 3 ? none[k] : k == 3 ? kForbidden : h(rng);
    }
  return g;
}

// A smooth mold-like field in height steps: a sloped base, two bosses, a pocket with steep walls
// and a flat floor, and a region without surface.
CALMatrix<int> MoldGrid(int rows, int cols) {
  CALMatrix<int> g(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      double z = 3.0 * i + 400.0 * std::sin(i / 11.0) * std::cos(j / 17.0);
      z += 1500.0 * std::exp(-((i - 30) * (i - 30) + (j - 40) * (j - 40)) / 150.0);
      z += 900.0 * std::exp(-((i - 90) * (i - 90) + (j - 20) * (j - 20)) / 60.0);
      if (std::abs(i - 80) < 18 && std::abs(j - 90) < 22) z = -700.0;
      g(i, j) = i > rows - 6 && j < 10 ? kMinusInf : static_cast<int>(std::lround(z));
    }
  return g;
}

struct SToolCase {
  std::string name;
  std::function<void(CALTvxCompoundTool<int>&)> make;
};

void PrintTo(const SToolCase& c, std::ostream* os) { *os << c.name; }

const double kCone30 = 30.0 * std::numbers::pi / 180.0;

// Cell 0.5, height unit 0.01; footprints from 13 to 41 cells across.
std::vector<SToolCase> ToolCases() {
  return {
      {"Ball", [](auto& t) { t.AddToolStage(10, 5, 0, 0, 0, 0); }},
      {"BullNose", [](auto& t) { t.AddToolStage(12, 2, 0, 0, 0, 0); }},
      {"FlatEnd", [](auto& t) { t.AddToolStage(8, 0, 0, 0, 0, 0); }},
      {"ConicFlank", [](auto& t) { t.AddToolStage(6, 1, 0, static_cast<float>(kCone30), 14, 0); }},
      {"SharpCone", [](auto& t) { t.AddToolStage(0, 0, 0, static_cast<float>(2 * kCone30), 12, 0); }},
      {"TwoStage",
       [](auto& t) {
         t.AddToolStage(6, 3, 0, 0, 0, 0);
         t.AddToolStage(16, 1, 4, 0, 0, 0);
       }},
      {"TwoStageLiftedTaper",
       [](auto& t) {
         t.AddToolStage(8, 1.5f, 0, 0, 0, 0);
         t.AddToolStage(9, 0, 3, static_cast<float>(kCone30), 20, 1.5f);
       }},
      {"BallEnlarged",
       [](auto& t) {
         t.AddToolStage(10, 5, 0, 0, 0, 0);
         t.EnlargeTool(0.7f);
       }},
      {"BullNoseEnlargedFlat",
       [](auto& t) {
         t.AddToolStage(12, 2, 0, 0, 0, 0);
         t.EnlargeTool(1.0f);
         t.EnlargeToolFlat(0.4f);
       }},
      {"ConicEnlarged",
       [](auto& t) {
         t.AddToolStage(6, 1, 0, static_cast<float>(kCone30), 14, 0);
         t.EnlargeTool(0.5f);
       }},
  };
}

template <class Tool>
void CheckAgainstBrute(const CALMatrix<int>& grid, const Tool& tool, const std::string& what) {
  CALGridCSpaceByStages<Tool> cspace;
  CALMatrix<int> fast, brute;
  Coords bruteCoords;
  ASSERT_TRUE(cspace.CalcCSpace(nullptr, grid, tool, true, fast)) << what;
  BruteInt(grid, tool.Table(), brute, bruteCoords);
  ExpectSame(fast, brute, cspace.GetToolCoordinates(), bruteCoords, what);
  // Without tool coordinates the heights are the same and no coordinates are kept.
  CALMatrix<int> plain;
  ASSERT_TRUE(cspace.CalcCSpace(grid, tool, false, plain));
  EXPECT_TRUE(cspace.GetToolCoordinates().IsEmpty());
  for (int x = 0; x < grid.Rows(); ++x)
    for (int y = 0; y < grid.Columns(); ++y) ASSERT_EQ(plain(x, y), brute(x, y)) << what << " (" << x << ", " << y << ")";
}

class CompoundToolTest : public ::testing::TestWithParam<SToolCase> {};

TEST_P(CompoundToolTest, EqualsTheFootprintLoop) {
  CALTvxCompoundTool<int> tool;
  GetParam().make(tool);
  tool.SetUnitSize(0.5f, 0.01f);
  ASSERT_LE(2 * tool.Table().Radius() + 1, 41);
  CheckAgainstBrute(RandomGrid(97, 128, 5, 2000), tool, "random heights");
  CheckAgainstBrute(MoldGrid(128, 113), tool, "mold");
}

INSTANTIATE_TEST_SUITE_P(CSpaceTools, CompoundToolTest, ::testing::ValuesIn(ToolCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CSpaceExactTest, FlatToolEqualsTheFootprintLoop) {
  const CALMatrix<int> random = RandomGrid(128, 90, 7, 100000);
  const CALMatrix<int> mold = MoldGrid(100, 128);
  for (const float d : {0.0f, 1.0f, 7.3f, 19.9f}) {
    const CALTvxFlatTool<int> tool(d, 0.5f);
    CheckAgainstBrute(random, tool, "flat " + std::to_string(d) + " on random heights");
    CheckAgainstBrute(mold, tool, "flat " + std::to_string(d) + " on the mold");
  }
}

TEST(CSpaceExactTest, HolderEqualsTheFootprintLoop) {
  // A collet, a shoulder, a cone and a cylinder: the shoulder makes the lower surface non-convex.
  CALVector<CALVec2d<float>> profile;
  for (const auto& p : {CALVec2d<float>(0, 6), CALVec2d<float>(3, 6), CALVec2d<float>(3, 12), CALVec2d<float>(6, 18),
                        CALVec2d<float>(9, 18)})
    profile.PushBack(p);
  for (const float offset : {0.0f, 0.6f}) {
    CALTvxHolder<int> holder;
    holder.SetHolderProfile(profile, offset);
    holder.SetUnitSize(0.5f, 0.01f, 100.0f);
    ASSERT_GT(holder.Table().Pieces().size(), 1u);
    CheckAgainstBrute(RandomGrid(80, 100, 11, 3000), holder, "holder on random heights");
    CheckAgainstBrute(MoldGrid(100, 90), holder, "holder on the mold");
  }
}

TEST(CSpaceExactTest, FloatToolEqualsTheFootprintLoop) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> h(-4000, 4000);
  std::uniform_int_distribution<int> kind(0, 99);
  CALMatrix<float> grid(90, 110);
  for (int i = 0; i < grid.Rows(); ++i)
    for (int j = 0; j < grid.Columns(); ++j) {
      const int k = kind(rng);
      grid(i, j) = k < 4 ? -1e18f : k == 4 ? 1e18f : (i < 45 ? h(rng) / 64.0f : 0.01f * (i * i - j * 3));
    }
  for (const auto& [d, r] : {std::pair{9.38f, 0.0f}, std::pair{10.0f, 5.0f}, std::pair{12.0f, 2.5f}}) {
    CALTvxCompoundTool<float> tool;
    tool.AddToolStage(d, r, 0, 0, 0, 0);
    tool.SetUnitSize(0.5f, 1.0f);
    CALGridCSpace<CALTvxCompoundTool<float>> cspace;
    CALMatrix<float> fast, brute;
    Coords bruteCoords;
    ASSERT_TRUE(cspace.CalcCSpace(grid, tool, true, fast));
    BruteFloat(grid, tool.Table(), brute, bruteCoords);
    ExpectSame(fast, brute, cspace.GetToolCoordinates(), bruteCoords, "float tool " + std::to_string(d));
  }
}

TEST(CSpaceExactTest, FootprintLargerThanTheGridAndThinGrids) {
  CALTvxCompoundTool<int> tool;
  tool.AddToolStage(12, 3, 0, 0, 0, 0);
  tool.SetUnitSize(0.5f, 0.01f);
  for (const auto& [rows, cols] : {std::pair{1, 1}, std::pair{1, 37}, std::pair{29, 1}, std::pair{5, 7}})
    CheckAgainstBrute(RandomGrid(rows, cols, rows * 100 + cols, 500), tool, "grid " + std::to_string(rows) + "x" + std::to_string(cols));
  CALGridCSpace<CALTvxCompoundTool<int>> cspace;
  CALMatrix<int> empty, out(3, 3);
  EXPECT_TRUE(cspace.CalcCSpace(empty, tool, false, out));
  EXPECT_TRUE(out.IsEmpty());
}

// The z-buffer's cutter for D = 10, r = 0, tolerance 0.01 and cell 0.1: a flat cutter of 9.38
// on the float grid with height unit 1. A single raised cell spreads over the disc of radius
// 46.9 cells; cells no surface reaches stay empty.
TEST(CSpaceValuesTest, ZBufferFlatCutterOf938) {
  const double g = 2 * 0.1 + std::min(10 * 0.01, 0.1) + 0.01;
  const float d = static_cast<float>(10 - 2 * g);
  EXPECT_FLOAT_EQ(d, 9.38f);
  CALTvxCompoundTool<float> tool;
  tool.AddToolStage(d, 0, 0, 0, 0, 0);
  tool.SetUnitSize(0.1f, 1.0f);
  EXPECT_EQ(tool.Table().Radius(), 46);
  CALMatrix<float> grid(120, 110);
  grid.Fill(-1e18f);
  grid(60, 50) = 7.25f;
  CALGridCSpace<CALTvxCompoundTool<float>> cspace;
  CALMatrix<float> out;
  ASSERT_TRUE(cspace.CalcCSpace(grid, tool, false, out));
  for (int i = 0; i < 120; ++i)
    for (int j = 0; j < 110; ++j) {
      const double r2 = double(i - 60) * (i - 60) + double(j - 50) * (j - 50);
      ASSERT_EQ(out(i, j), r2 <= 46.9 * 46.9 ? 7.25f : -1e18f) << i << " " << j;
    }
}

// The flat tool of a diameter and a cell size: every output cell holds the highest input within
// the disc around it, and -2147483647 stays the lowest value.
TEST(CSpaceValuesTest, FlatToolTakesTheHighestValueInTheDisc) {
  const CALTvxFlatTool<int> tool(3.0f, 1.0f);  // offsets with i^2 + j^2 <= 2.25
  CALMatrix<int> grid(9, 9);
  grid.Fill(kMinusInf);
  grid(4, 4) = 10;
  grid(4, 6) = 25;
  CALGridCSpace<CALTvxFlatTool<int>> cspace;
  CALMatrix<int> out;
  ASSERT_TRUE(cspace.CalcCSpace(grid, tool, false, out));
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      int expected = kMinusInf;
      for (const auto& [ci, cj, v] : {std::tuple{4, 4, 10}, std::tuple{4, 6, 25}})
        if ((i - ci) * (i - ci) + (j - cj) * (j - cj) <= 2) expected = std::max(expected, v);
      EXPECT_EQ(out(i, j), expected) << i << " " << j;
    }
}

// What the C-space caller does with an allowance: add it to every value that is not reserved.
// The computation writes the reserved values exactly, so they survive; finite results stay
// strictly between them even for sources at the ends of the integer range.
TEST(CSpaceValuesTest, ReservedValuesSurviveTheCallersAllowance) {
  CALMatrix<int> grid(40, 40);
  grid.Fill(kMinusInf);
  for (int j = 0; j < 40; ++j) grid(5, j) = 2147483646 - j;
  grid(20, 20) = -2147483645;
  grid(30, 30) = kForbidden;
  grid(33, 5) = static_cast<int>(0x80000002);
  grid(35, 5) = INT_MIN;
  CALTvxCompoundTool<int> tool;
  tool.AddToolStage(4, 2, 0, 0, 0, 0);
  tool.EnlargeTool(0.3f);
  tool.SetUnitSize(0.5f, 0.01f);
  CALGridCSpaceByStages<CALTvxCompoundTool<int>> cspace;
  CALMatrix<int> out;
  cspace.CalcCSpace(nullptr, grid, tool, false, out);
  const int allowance = static_cast<int>(0.3f / 0.01f);
  int reserved = 0;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      const int v = out(i, j);
      if (v == kMinusInf || v == kForbidden) {
        ++reserved;
        continue;
      }
      ASSERT_GE(v, -2147483645) << i << " " << j;
      ASSERT_LE(v, 2147483646) << i << " " << j;
      out(i, j) = v + (v > 2147483646 - allowance ? 0 : allowance);
    }
  EXPECT_EQ(out(30, 30), kForbidden);
  EXPECT_EQ(out(30, 33), kForbidden);
  EXPECT_EQ(out(35, 5), kMinusInf);  // no surface within reach: the low markers constrain nothing
  EXPECT_EQ(out(12, 0), kMinusInf);
  EXPECT_EQ(out(5, 0), 2147483646);   // clamped below the forbidden value
  // Below the lowest finite source by the table: clamped to the lowest finite result.
  EXPECT_EQ(out(20, 20), -2147483645 + allowance);
  EXPECT_EQ(out(22, 22), -2147483645 + allowance);
  EXPECT_GT(reserved, 0);
}

// The same results on any number of threads: the process's pool is sized by the command line
// before its first use, and the result is compared with NC multithreading switched off.
class CSpaceThreadsTest : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(CSpaceThreadsTest, SameResultsAsOneThread) {
  win::SetCommandLineForTest(std::u16string(u"lattice_tests ") + GetParam());
  const CALMatrix<int> grid = MoldGrid(111, 97);
  CALMatrix<int> mixed = RandomGrid(111, 97, 9, 3000);
  CALTvxCompoundTool<int> ball;
  ball.AddToolStage(10, 5, 0, 0, 0, 0);
  ball.SetUnitSize(0.5f, 0.01f);
  CALVector<CALVec2d<float>> profile;
  for (const auto& p : {CALVec2d<float>(0, 8), CALVec2d<float>(2, 8), CALVec2d<float>(2, 30), CALVec2d<float>(9, 40)})
    profile.PushBack(p);
  CALTvxHolder<int> holder;  // reaches farther than a band is high
  holder.SetHolderProfile(profile, 0.5f);
  holder.SetUnitSize(0.5f, 0.01f, 50.0f);
  const CALTvxFlatTool<int> flat(6.0f, 0.5f);
  CALMatrix<float> floats(111, 97);
  for (int i = 0; i < 111; ++i)
    for (int j = 0; j < 97; ++j) floats(i, j) = (i * 7 + j * 13) % 17 == 0 ? -1e18f : grid(i, j) * 0.01f;
  CALTvxCompoundTool<float> floatTool;
  floatTool.AddToolStage(6, 1, 0, 0, 0, 0);
  floatTool.SetUnitSize(0.5f, 1.0f);

  const auto both = [&](auto& cspace, const auto& source, const auto& tool, const std::string& what) {
    using M = std::decay_t<decltype(source)>;
    M one, many;
    NALMultiThreadingContext::SetNcEnabled(false);
    cspace.CalcCSpace(source, tool, true, one);
    const Coords oneCoords = cspace.GetToolCoordinates();
    NALMultiThreadingContext::SetNcEnabled(true);
    cspace.CalcCSpace(source, tool, true, many);
    ExpectSame(many, one, cspace.GetToolCoordinates(), oneCoords, what);
  };
  CALGridCSpace<CALTvxCompoundTool<int>> ballSpace;
  both(ballSpace, grid, ball, "ball on the mold");
  both(ballSpace, mixed, ball, "ball on random heights");
  CALGridCSpace<CALTvxHolder<int>> holderSpace;
  both(holderSpace, grid, holder, "holder");
  CALGridCSpace<CALTvxFlatTool<int>> flatSpace;
  both(flatSpace, mixed, flat, "flat");
  CALGridCSpace<CALTvxCompoundTool<float>> floatSpace;
  both(floatSpace, floats, floatTool, "float");
}

// Records the progress reports; everything else of the environment is unused here.
class CProgressMonitor : public IALExecutionEnvironment {
 public:
  std::vector<std::pair<int, int>> reports;  // (kind, position)
  int NotifyProgress(int kind, int value, int) override {
    reports.push_back({kind, value});
    return 0;
  }
  int GetParamInt(int) override { return 0; }
  float GetParamFloat(int) override { return 0; }
  double GetParamDouble(int) override { return 0; }
  bool GetParamBool(int) override { return false; }
  std::u16string GetParamString(int) override { return {}; }
  CALVec3d<float> GetParamPoint(int) override { return {}; }
  std::vector<int> GetParamVecI(int) override { return {}; }
  int GetTrajectory() override { return 0; }
  void XformPt(CALVec3d<float>&, NALGNotifications::ETransfType) override {}
  float XformVal(float v, NALGNotifications::ETransfType) override { return v; }
  bool GetTransf(SPAtransf&, NALGNotifications::ETransfType) override { return false; }
  WCS* GetWCS() override { return nullptr; }
  float ScaleFactor() override { return 1; }
  CALVec3d<float> AlgOrigin() override { return {}; }
  void SetAlgOrigin(const CALVec3d<float>&) override {}
  int GetDocId() override { return 0; }
  CNcFolderNode* GetNcProcess() override { return nullptr; }
  int ProcUId() override { return 0; }
  int GetOutputDataHandle(uint32_t) override { return 0; }
  int GetGeomReferences(int, std::vector<CNcPidAccessHelper>&, bool, int) override { return 1; }
  int GetGeomReferences(int, std::vector<CNcRefAccessHelper>&, bool, int) override { return 1; }
  int GetGeomReferences(int, ENTITY_LIST&, bool, int) override { return 1; }
  int GetInputData(uint32_t, CALStdVector<CNcOutputObject>&) override { return 1; }
  NcDm::INcExecutionContext* GetContext() override { return nullptr; }
  int GetMode(int) override { return 0; }
  bool Notify(CALNotification*) override { return false; }
  int SendTextMessage(int, int, const std::vector<CALMessageArg>&) override { return 0; }
  IALExecutionEnvironment* CreateClone(INcTreeNode*) override { return nullptr; }
  void DeleteClone(IALExecutionEnvironment*) override {}
};

// The staged computation moves the progress it is given one step per piece of the tool.
TEST(CSpaceValuesTest, ProgressStepsOncePerPiece) {
  CProgressMonitor monitor;
  CALTvxCompoundTool<int> tool;
  tool.AddToolStage(6, 3, 0, 0, 0, 0);
  tool.AddToolStage(16, 1, 4, 0, 0, 0);
  tool.SetUnitSize(0.5f, 0.01f);
  ASSERT_EQ(tool.Table().Pieces().size(), 2u);
  {
    CALProgress root(&monitor, 100, 0, 1000);
    root.SetPosition(40);  // the stage ends at 40 of 100: monitor positions 0 .. 400
    CALGridCSpaceByStages<CALTvxCompoundTool<int>> cspace;
    CALMatrix<int> out;
    cspace.CalcCSpace(&root, MoldGrid(30, 30), tool, false, out);
  }
  // Reports before each piece and at the end, rising within the stage, then the root's close.
  ASSERT_EQ(monitor.reports.size(), 4u);
  EXPECT_EQ(monitor.reports[0], std::make_pair(1, 0));
  EXPECT_EQ(monitor.reports[1], std::make_pair(1, 200));
  EXPECT_EQ(monitor.reports[2], std::make_pair(1, 400));
  EXPECT_EQ(monitor.reports[3], std::make_pair(4, 1000));
}

INSTANTIATE_TEST_SUITE_P(CSpacePools, CSpaceThreadsTest,
                         ::testing::Values(u"-MTLimit 2", u"-MTLimit 3", u"-MTLimit 7", u"-MTLimit 16", u"-MTMode None"),
                         [](const auto& info) { return "Pool" + std::to_string(info.index); });

}  // namespace
