// Polygon tilting of a 10,000-point ball-end path along the foot of a filleted wall (a step of
// height 5 whose face waves by 0.25 along the path, grids of 0.05 cells, a ball of radius 0.5 and a
// holder of radius 1.5 whose bottom lies 3 above the tip): the whole calculation on the calling
// thread and on 15 working threads. Prints points per second and the speed-up.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "nc/projection/tilt/tilt_one_point.h"
#include "nc/projection/tilt/tilt_polygon.h"
#include "platform/win/process.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/geomprim/polygon.h"

namespace {

constexpr int kPoints = 10000;
constexpr int kThreads = 15;
constexpr float kCell = 0.05f;
constexpr float kNoMaterial = 2147483648.0f;
constexpr float kDeg = 0.017453292f;
constexpr float kRadius = 0.5f, kHolderRadius = 1.5f, kClearLength = 3.0f, kTop = 5.0f, kFillet = 1.0f;

float WallX(float y) { return 3.0f + 0.25f * std::sin(6.2831853f * y / 25.0f); }

float Height(float x, float y) {
  const float face = WallX(y);
  if (x >= face) return kTop;
  const float e = x - (face - kFillet);
  return e <= 0.0f ? 0.0f : kFillet - std::sqrt(kFillet * kFillet - e * e);
}

float BallTip(float x, float y) {
  const float e = x - (WallX(y) - kFillet);
  if (e <= 0.0f) return 0.0f;
  const float d = kFillet - kRadius;
  return kFillet - std::sqrt(d * d - e * e) - kRadius;
}

CALGrid<float> Grid(float cell, int rows, int columns, const std::function<float(float, float)>& height) {
  const int scale = static_cast<int>(std::lround(cell / kCell));
  CALGrid<float> grid(rows, columns, CALVec2d<int>(-20 / scale, -60 / scale), cell, 1.0f);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) grid(i, j) = height(grid.CellX(i), grid.CellY(j));
  return grid;
}

CALMatrix<float> Profile(float cell, float reach, const std::function<float(float)>& height) {
  const int n = static_cast<int>(reach / cell) + 2;
  CALMatrix<float> m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = height(std::hypot(float(i), float(j)) * cell);
  return m;
}

// Grids, profiles and tool points at one cell size.
struct STools {
  CALGrid<float> grid;
  CALMatrix<float> cutter, holder, direction, strict;
  std::unique_ptr<CALTiltOnePoint> point;

  STools(float cell, int rows, int columns) : grid(Grid(cell, rows, columns, Height)) {
    const auto ball = [](float r) { return kRadius - std::sqrt(kRadius * kRadius - r * r); };
    cutter = Profile(cell, kRadius, [](float r) { return r <= kRadius ? kRadius : kNoMaterial; });
    holder = Profile(cell, kHolderRadius, [](float r) { return r <= kHolderRadius ? kClearLength : kNoMaterial; });
    const auto body = [ball](float margin) {
      return [ball, margin](float r) {
        if (r <= kRadius) return ball(r);
        return r <= kHolderRadius + margin ? kClearLength - margin : kNoMaterial;
      };
    };
    direction = Profile(cell, kHolderRadius, body(0.0f));
    strict = Profile(cell, kHolderRadius + 0.1f, body(0.1f));
    point = std::make_unique<CALTiltOnePoint>(grid, grid, cutter, holder, direction, strict, kRadius, kTop, 40 * kDeg);
  }
};

struct SScene {
  static constexpr int kRows = 140;
  static constexpr int kColumns = kPoints + 160;
  STools fine{kCell, kRows, kColumns};
  STools coarse{4 * kCell, kRows / 4, kColumns / 4 + 1};
  CALGrid<float> gouge = Grid(kCell, kRows, kColumns, [](float x, float y) { return Height(x + kHolderRadius, y) - kClearLength; });
  CALPolygon<3, float> path;
  CALVector<float> values;

  SScene() {
    for (int k = 0; k < kPoints; ++k) {
      const float y = 0.5f + kCell * static_cast<float>(k);
      path.AddPoint(CALVec3d<float>(2.0f, y, BallTip(2.0f, y)));
      values.PushBack(1.0f);
    }
    path.FinishInput(false);
  }
};

const SScene& Scene() {
  static const SScene scene;
  return scene;
}

std::map<int, double>& PointsPerSecond() {
  static std::map<int, double> rates;
  return rates;
}

void BM_TiltPolygon(benchmark::State& state, int threads) {
  const SScene& scene = Scene();
  CALTiltPolygon::CTiltParameters params;
  params.mMaxAngle = 40 * kDeg;
  params.mPreferredAngle = 5 * kDeg;
  params.mTiltBackIfNoNeed = true;
  NALMultiThreadingContext::SetNcEnabled(threads > 1);
  CALVector<CALTiltPolygon::CTiltOutput> out;
  for (auto _ : state) {
    CALTiltPolygon polygon(*scene.fine.point, *scene.coarse.point, scene.gouge, scene.gouge, params);
    polygon.CalculateIJK(scene.path, scene.values, nullptr, out);
    benchmark::DoNotOptimize(out.Data());
  }
  NALMultiThreadingContext::SetNcEnabled(true);
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(kPoints) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

class CRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("points/s");
      if (run.run_type == Run::RT_Iteration && it != run.counters.end())
        PointsPerSecond()[run.run_name.function_name == "TiltPolygon/t1" ? 1 : kThreads] = it->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The pool sizes itself from the command line once: 15 working threads.
  win::SetCommandLineForTest(u"tilt_polygon_bench -MTLimit 15");
  benchmark::Initialize(&argc, argv);
  for (int threads : {1, kThreads})
    benchmark::RegisterBenchmark(("TiltPolygon/t" + std::to_string(threads)).c_str(), BM_TiltPolygon, threads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(threads == 1 ? 1 : 3)
        ->UseRealTime();
  CRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double one = PointsPerSecond()[1], many = PointsPerSecond()[kThreads];
  std::printf("\n%d-point path: %.0f points/s on 1 thread, %.0f points/s on %d threads (speed-up %.1f)\n", kPoints,
              one, many, kThreads, one > 0 ? many / one : 0.0);
  return 0;
}
