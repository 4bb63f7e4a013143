// Pocket offsets and point location on a pocket of a 10,000-vertex outline with 5 islands.
//
// Offsets: the pocket is offset inward by a fixed step, each loop from the last one's result,
// until nothing is left (about 100 loops), once through CALOffsetPolygons and once by raw
// ClipperOffset calls on the same paths at the same scale. Round joins give every corner at least
// two vertices, so repeated offsets must be thinned: the raw loop cleans its paths with Clipper's
// CleanPolygons at the distance within which our layer thins (a tenth of the accuracy). The ratio
// is the overhead of our layer (goal under 1.5).
//
// Point location: 10^6 random points in the pocket's box located by the prepared bucket grid of
// CALPolyRegion, beside a brute-force even-odd test over every edge (run on fewer points). The
// ratio of the rates is the gain of the grid (goal at least 50).

#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "suitelibs/geomprim/clipper_paths.h"
#include "suitelibs/geomprim/offset_polygons.h"
#include "suitelibs/geomprim/poly_region.h"

namespace {

constexpr int kOutlineVertices = 10000;
constexpr int kIslandVertices = 200;
constexpr double kStep = 0.4;
constexpr double kAccuracy = 0.01;
constexpr int kPoints = 1000000;
constexpr int kBrutePoints = 20000;

// A wavy outline of radius about 100 (counter-clockwise) and five round islands (clockwise).
const std::vector<CALClosedPoly2DTemplate<double>>& Pocket() {
  static const std::vector<CALClosedPoly2DTemplate<double>> pocket = [] {
    std::vector<CALClosedPoly2DTemplate<double>> p(1);
    for (int i = 0; i < kOutlineVertices; ++i) {
      const double a = 2 * std::numbers::pi * i / kOutlineVertices;
      const double r = 100 + 6 * std::sin(7 * a) + 2 * std::sin(41 * a);
      p[0].AddPoint({r * std::cos(a), r * std::sin(a)});
    }
    p[0].FinishInput();
    const double centres[5][2] = {{0, 0}, {45, 20}, {-40, 35}, {-25, -50}, {30, -45}};
    for (const auto& c : centres) {
      CALClosedPoly2DTemplate<double> island;
      for (int i = 0; i < kIslandVertices; ++i) {
        const double a = -2 * std::numbers::pi * i / kIslandVertices;
        island.AddPoint({c[0] + 9 * std::cos(a), c[1] + 9 * std::sin(a)});
      }
      island.FinishInput();
      p.push_back(island);
    }
    return p;
  }();
  return pocket;
}

void BM_OffsetLoopOurs(benchmark::State& state) {
  int loops = 0;
  for (auto _ : state) {
    CALVector<CALClosedPoly2DTemplate<double>> current;
    for (const auto& p : Pocket()) current.PushBack(p);
    loops = 0;
    while (current.Count() > 0) {
      CALOffsetPolygons offset(kAccuracy, false);
      for (const auto& p : current) offset.AddPolygon(p);
      CALVector<CALClosedPoly2DTemplate<double>> next;
      offset.GetOffset(-kStep, 0, next);
      current.Swap(next);
      ++loops;
    }
    benchmark::DoNotOptimize(loops);
  }
  state.counters["loops"] = loops;
}

void BM_OffsetLoopRawClipper(benchmark::State& state) {
  ClipperLib::Paths start;
  NALClipperPaths::AppendPaths(Pocket(), start);
  int loops = 0;
  for (auto _ : state) {
    ClipperLib::Paths current = start;
    loops = 0;
    while (!current.empty()) {
      ClipperLib::ClipperOffset offset(2.0, kAccuracy * NALClipperPaths::kScale);
      offset.AddPaths(current, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
      ClipperLib::Paths next;
      offset.Execute(next, -kStep * NALClipperPaths::kScale);
      ClipperLib::CleanPolygons(next, 0.1 * kAccuracy * NALClipperPaths::kScale);
      current.swap(next);
      ++loops;
    }
    benchmark::DoNotOptimize(loops);
  }
  state.counters["loops"] = loops;
}

std::vector<CALVec2d<float>> RandomPoints(int count) {
  std::mt19937 rng(61);
  std::uniform_real_distribution<float> coord(-110.0f, 110.0f);
  std::vector<CALVec2d<float>> pts(static_cast<size_t>(count));
  for (auto& p : pts) p = {coord(rng), coord(rng)};
  return pts;
}

const std::vector<CALClosedPoly2D>& FloatPocket() {
  static const std::vector<CALClosedPoly2D> pocket = [] {
    std::vector<CALClosedPoly2D> out;
    for (const auto& p : Pocket()) {
      CALClosedPoly2D f;
      for (int i = 0; i < p.NumOfVertices(); ++i) f.AddPoint(CALVec2d<float>(p[i]));
      f.FinishInput();
      out.push_back(f);
    }
    return out;
  }();
  return pocket;
}

void BM_PointLocationGrid(benchmark::State& state) {
  CALPolyRegion region(false, 100);
  for (const auto& p : FloatPocket()) region.AddPolygon(p);
  region.Preprocess();
  const std::vector<CALVec2d<float>> pts = RandomPoints(kPoints);
  for (auto _ : state) {
    int inside = 0;
    for (const auto& p : pts) inside += region.PointLocation(p) == CALPolyRegion::eInside;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PointLocationBruteForce(benchmark::State& state) {
  const std::vector<CALVec2d<float>> pts = RandomPoints(kBrutePoints);
  for (auto _ : state) {
    int inside = 0;
    for (const auto& p : pts) {
      bool in = false;
      for (const auto& poly : FloatPocket()) in ^= poly.InPoly(p);
      inside += in;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kBrutePoints);
}

BENCHMARK(BM_OffsetLoopOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OffsetLoopRawClipper)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PointLocationGrid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PointLocationBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      // CPU time: the loops run on one thread, and the machine may be busy with other work.
      if (name.rfind("BM_OffsetLoopOurs", 0) == 0) mOurs = run.GetAdjustedCPUTime();
      if (name.rfind("BM_OffsetLoopRawClipper", 0) == 0) mRaw = run.GetAdjustedCPUTime();
      const auto items = run.counters.find("items_per_second");
      if (items == run.counters.end()) continue;
      if (name.rfind("BM_PointLocationGrid", 0) == 0) mGridRate = items->second.value;
      if (name.rfind("BM_PointLocationBruteForce", 0) == 0) mBruteRate = items->second.value;
    }
  }
  void PrintRatios() const {
    if (mOurs > 0 && mRaw > 0) {
      const double r = mOurs / mRaw;
      std::printf("\noffset loop CPU time, ours / raw ClipperOffset: %.2f (goal under 1.5: %s)\n", r,
                  r < 1.5 ? "met" : "not met");
    }
    if (mGridRate > 0 && mBruteRate > 0) {
      const double r = mGridRate / mBruteRate;
      std::printf("point location, bucket grid / brute force: %.0f (%.3g and %.3g points per second; goal at least 50: %s)\n",
                  r, mGridRate, mBruteRate, r >= 50 ? "met" : "not met");
    }
  }

 private:
  double mOurs = 0, mRaw = 0, mGridRate = 0, mBruteRate = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
