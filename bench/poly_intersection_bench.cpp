// Crossing search of CALPolyIntersection on a pair of 20,000-vertex polygons (two noisy circles
// half a unit apart, so nothing meets and every edge must be looked at) against the brute force
// that tests every pair of edges (with a box test first). Prints the brute-force/bucketed time
// ratio and whether it reaches the goal of 20.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "suitelibs/geomprim/poly_intersection.h"
#include "suitelibs/geomprim/polygon.h"

namespace {

constexpr int kVertices = 20000;
constexpr double kTolerance = 1e-5;

CALPolygon<2, double> NoisyCircle(double radius, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.01, 0.01);
  CALPolygon<2, double> p;
  for (int i = 0; i < kVertices; ++i) {
    const double a = 2 * std::numbers::pi * i / kVertices;
    const double r = radius + noise(rng);
    p.AddPoint({r * std::cos(a), r * std::sin(a)});
  }
  p.FinishInput(true);
  return p;
}

const std::vector<CALPolygon<2, double>>& Pair() {
  static const std::vector<CALPolygon<2, double>> pair = {NoisyCircle(100.0, 1), NoisyCircle(99.5, 2)};
  return pair;
}

void BM_Bucketed(benchmark::State& state) {
  for (auto _ : state) {
    CALPolyIntersection finder(kTolerance);
    for (const auto& p : Pair()) finder.AddPolygon(p);
    benchmark::DoNotOptimize(finder.FindIntersection());
  }
}

void BM_BruteForce(benchmark::State& state) {
  struct SEdge {
    CALVec2d<double> a, b;
    double x0, x1, y0, y1;
    int poly, index;
  };
  std::vector<SEdge> edges;
  for (size_t p = 0; p < Pair().size(); ++p) {
    const auto& poly = Pair()[p];
    for (int k = 0; k < poly.NumOfEdges(); ++k) {
      const auto a = poly[k];
      const auto b = poly[poly.EdgeEnd(k)];
      edges.push_back({a, b, std::min(a.x, b.x) - kTolerance, std::max(a.x, b.x) + kTolerance,
                       std::min(a.y, b.y) - kTolerance, std::max(a.y, b.y) + kTolerance, static_cast<int>(p), k});
    }
  }
  for (auto _ : state) {
    bool found = false;
    for (size_t i = 0; i < edges.size() && !found; ++i) {
      const SEdge& e = edges[i];
      for (size_t j = i + 1; j < edges.size(); ++j) {
        const SEdge& f = edges[j];
        if (f.x0 > e.x1 || e.x0 > f.x1 || f.y0 > e.y1 || e.y0 > f.y1) continue;
        const int gap = std::abs(e.index - f.index);
        const bool follow = e.poly == f.poly && (gap == 1 || gap == kVertices - 1);
        if (CALPolyIntersection::EdgesMeet(e.a, e.b, f.a, f.b, follow, kTolerance)) {
          found = true;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_Bucketed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      (run.benchmark_name().rfind("BM_Bucketed", 0) == 0 ? mBucketed : mBrute) = run.GetAdjustedRealTime();
    }
  }
  void PrintRatio() const {
    if (mBucketed <= 0 || mBrute <= 0) return;
    const double ratio = mBrute / mBucketed;
    std::printf("\nbrute force / bucketed: %.1f (goal at least 20: %s)\n", ratio, ratio >= 20 ? "met" : "not met");
  }

 private:
  double mBucketed = 0;
  double mBrute = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
