// The general containment's overhead over geomprim's bare region calls.
//
// Point location: 10^6 random points located through a containment holding a polygon region
// body (a wavy 10,000-vertex outline with 20 round islands), beside the same points located by
// the bare CALPolyRegion it wraps, prepared alike. The handle prepares its body before every
// query (a flag test once prepared) and maps the answer.
//
// Union: 1,000 discs (64-gons) united pairwise, level by level, once as two-dimensional region
// containments with operator+ and once as bare CALR2dRegion unions on the same polygons.
//
// The ratios are the containment layer's overhead (goal under 1.2 for both).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "nc/projection/containment/general_containment.h"
#include "suitelibs/geomprim/poly_region.h"
#include "suitelibs/geomprim/r2d_region.h"

namespace {

constexpr int kOutlineVertices = 10000;
constexpr int kIslands = 20;
constexpr int kIslandVertices = 100;
constexpr int kPoints = 1000000;
constexpr int kDiscs = 1000;
constexpr int kDiscVertices = 64;

// The outline (counter-clockwise, radius about 100) and the islands (clockwise) on a 5 x 4 grid.
const std::vector<CALClosedPoly2D>& Pocket() {
  static const std::vector<CALClosedPoly2D> pocket = [] {
    std::vector<CALClosedPoly2D> p(1);
    for (int i = 0; i < kOutlineVertices; ++i) {
      const double a = 2 * std::numbers::pi * i / kOutlineVertices;
      const double r = 100 + 6 * std::sin(7 * a) + 2 * std::sin(41 * a);
      p[0].AddPoint(CALVec2d<float>(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))));
    }
    p[0].FinishInput();
    for (int k = 0; k < kIslands; ++k) {
      const double cx = -60 + 30 * (k % 5);
      const double cy = -45 + 30 * (k / 5);
      CALClosedPoly2D island;
      for (int i = 0; i < kIslandVertices; ++i) {
        const double a = -2 * std::numbers::pi * i / kIslandVertices;
        island.AddPoint(CALVec2d<float>(static_cast<float>(cx + 8 * std::cos(a)), static_cast<float>(cy + 8 * std::sin(a))));
      }
      island.FinishInput();
      p.push_back(island);
    }
    return p;
  }();
  return pocket;
}

const std::vector<CALVec2d<float>>& Points() {
  static const std::vector<CALVec2d<float>> points = [] {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-110.0f, 110.0f);
    std::vector<CALVec2d<float>> pts(kPoints);
    for (auto& p : pts) p = {coord(rng), coord(rng)};
    return pts;
  }();
  return points;
}

const std::vector<CALClosedPoly2DTemplate<double>>& Discs() {
  static const std::vector<CALClosedPoly2DTemplate<double>> discs = [] {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> centre(0, 100);
    std::uniform_real_distribution<double> radius(2, 5);
    std::vector<CALClosedPoly2DTemplate<double>> out(kDiscs);
    for (auto& disc : out) {
      const double cx = centre(rng), cy = centre(rng), r = radius(rng);
      for (int i = 0; i < kDiscVertices; ++i) {
        const double a = 2 * std::numbers::pi * i / kDiscVertices;
        disc.AddPoint({cx + r * std::cos(a), cy + r * std::sin(a)});
      }
      disc.FinishInput();
    }
    return out;
  }();
  return discs;
}

// Unites the items pairwise, level by level, until one is left.
template <class T>
T UnitePairwise(std::vector<T> items) {
  while (items.size() > 1) {
    std::vector<T> next;
    next.reserve((items.size() + 1) / 2);
    for (size_t i = 0; i + 1 < items.size(); i += 2) next.push_back(items[i] + items[i + 1]);
    if (items.size() % 2) next.push_back(items.back());
    items.swap(next);
  }
  return items.front();
}

void BM_PointLocationContainment(benchmark::State& state) {
  CALGeneralContainment region(NALContainment::ePolyRegion, false);
  for (const auto& p : Pocket()) region.AddPolygon(p, 0.001);
  region.Preprocess();
  const std::vector<CALVec2d<float>>& pts = Points();
  for (auto _ : state) {
    int inside = 0;
    for (const auto& p : pts) inside += region.PointLocation(p) == NALContainment::eInside;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PointLocationBareRegion(benchmark::State& state) {
  CALPolyRegion region(false, 100);
  for (const auto& p : Pocket()) region.AddSavePolygon(p);
  region.Preprocess();
  const std::vector<CALVec2d<float>>& pts = Points();
  for (auto _ : state) {
    int inside = 0;
    for (const auto& p : pts) inside += region.PointLocation(p) == CALPolyRegion::eInside;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_DiscUnionContainment(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<CALGeneralContainment> items;
    items.reserve(kDiscs);
    for (const auto& disc : Discs()) {
      CALGeneralContainment h(NALContainment::eRegion2D, false);
      h.AddPolygon(disc, 0.001);
      items.push_back(h);
    }
    const CALGeneralContainment all = UnitePairwise(std::move(items));
    benchmark::DoNotOptimize(all.NumOfPolygons());
    state.counters["polygons"] = all.NumOfPolygons();
  }
}

void BM_DiscUnionBareRegion(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<CALR2dRegion> items;
    items.reserve(kDiscs);
    for (const auto& disc : Discs()) {
      CALR2dRegion r(false);
      r.AddPolygon(disc, 0.001);
      items.push_back(r);
    }
    const CALR2dRegion all = UnitePairwise(std::move(items));
    benchmark::DoNotOptimize(all.NumOfPolygons());
    state.counters["polygons"] = all.NumOfPolygons();
  }
}

BENCHMARK(BM_PointLocationContainment)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PointLocationBareRegion)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DiscUnionContainment)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DiscUnionBareRegion)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      // CPU time: the loops run on one thread, and the machine may be busy with other work.
      const double t = run.GetAdjustedCPUTime();
      if (name.rfind("BM_PointLocationContainment", 0) == 0) mLocateOurs = t;
      if (name.rfind("BM_PointLocationBareRegion", 0) == 0) mLocateBare = t;
      if (name.rfind("BM_DiscUnionContainment", 0) == 0) mUnionOurs = t;
      if (name.rfind("BM_DiscUnionBareRegion", 0) == 0) mUnionBare = t;
    }
  }
  void PrintRatios() const {
    Print("point location", mLocateOurs, mLocateBare);
    Print("union of 1,000 discs", mUnionOurs, mUnionBare);
  }

 private:
  static void Print(const char* what, double ours, double bare) {
    if (!(ours > 0) || !(bare > 0)) return;
    const double r = ours / bare;
    std::printf("%s CPU time, containment / bare geomprim region: %.3f (goal under 1.2: %s)\n", what, r,
                r < 1.2 ? "met" : "not met");
  }

  double mLocateOurs = 0, mLocateBare = 0, mUnionOurs = 0, mUnionBare = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
