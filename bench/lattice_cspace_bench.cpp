// C-space of a 2000 x 2000 height grid in 0.001 height steps (a mold-like field: a sloped, waved
// base, a boss, and a pocket with upright walls and a flat floor) for a flat, a ball and a
// bull-nose cutter of diameter 10 at cell sizes 0.25, 0.1 and 0.05 (footprints K = 40, 100 and
// 200 cells across), on one thread (NC multithreading off) and on 15 pool threads. Beside it: the
// brute-force footprint loop on a 256 x 256 crop, reported per cell, and for the flat cutter
// OpenCV's dilate with an elliptic structuring element on the same grid as floats. After the runs
// a table gives the times per cell and checks the goals: the K = 200 ball under 2 s on 15
// threads, one thread at least 10 times faster per cell than the brute force at K = 200, and at
// least 10 times faster on 15 threads than on one.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/process.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/lattice/grid_cspace.h"

namespace {

constexpr int kSize = 2000;
constexpr int kCrop = 256;
constexpr int kThreads = 15;
constexpr float kHeightUnit = 0.001f;

const CALMatrix<int>& Heights() {
  static const CALMatrix<int> grid = [] {
    CALMatrix<int> g(kSize, kSize);
    for (int i = 0; i < kSize; ++i)
      for (int j = 0; j < kSize; ++j) {
        double z = 4.0 * i + 20000.0 * std::sin(i / 97.0) * std::cos(j / 131.0);
        z += 30000.0 * std::exp(-((i - 600.0) * (i - 600.0) + (j - 900.0) * (j - 900.0)) / 40000.0);
        if (std::abs(i - 1400) < 250 && std::abs(j - 500) < 300) z = -25000.0;  // pocket
        g(i, j) = static_cast<int>(std::lround(z));
      }
    return g;
  }();
  return grid;
}

const CALMatrix<int>& Crop() {
  static const CALMatrix<int> crop = [] {
    CALMatrix<int> c(kCrop, kCrop);
    for (int i = 0; i < kCrop; ++i)
      for (int j = 0; j < kCrop; ++j) c(i, j) = Heights()(1300 + i, 350 + j);  // the pocket's edge
    return c;
  }();
  return crop;
}

enum ETool { eFlat, eBall, eBullNose };
const char* const kToolNames[] = {"flat", "ball", "bull-nose"};

float CellFor(int k) { return 10.0f / static_cast<float>(k); }

// The cutter's table for a tool kind and a footprint width.
struct SCutter {
  std::unique_ptr<CALTvxFlatTool<int>> flat;
  std::unique_ptr<CALTvxCompoundTool<int>> compound;
  const CALCutterTable& Table() const { return flat ? flat->Table() : compound->Table(); }
};

SCutter MakeCutter(ETool tool, int k) {
  SCutter c;
  if (tool == eFlat) {
    c.flat = std::make_unique<CALTvxFlatTool<int>>(10.0f, CellFor(k));
  } else {
    c.compound = std::make_unique<CALTvxCompoundTool<int>>();
    c.compound->AddToolStage(10, tool == eBall ? 5.0f : 2.0f, 0, 0, 0, 0);
    c.compound->SetUnitSize(CellFor(k), kHeightUnit);
  }
  return c;
}

void Compute(const SCutter& cutter, const CALMatrix<int>& grid, CALMatrix<int>& out) {
  if (cutter.flat) {
    CALGridCSpace<CALTvxFlatTool<int>> cspace;
    cspace.CalcCSpace(grid, *cutter.flat, false, out);
  } else {
    CALGridCSpaceByStages<CALTvxCompoundTool<int>> cspace;
    cspace.CalcCSpace(nullptr, grid, *cutter.compound, false, out);
  }
}

// The footprint loop: every output cell visits every footprint cell.
void Brute(const CALCutterTable& table, const CALMatrix<int>& src, CALMatrix<int>& out) {
  const int r = table.Radius(), n = 2 * r + 1;
  std::vector<int64_t> steps(static_cast<size_t>(n) * n, INT64_MAX);
  for (int i = -r; i <= r; ++i)
    for (int j = -r; j <= r; ++j)
      if (table.InFootprint(i, j)) steps[(i + r) * n + j + r] = table.Steps(i, j);
  const int rows = src.Rows(), cols = src.Columns();
  out.SetSize(rows, cols);
  for (int x = 0; x < rows; ++x)
    for (int y = 0; y < cols; ++y) {
      int64_t best = INT64_MIN;
      bool forbidden = false;
      for (int i = std::max(-r, -x); i <= std::min(r, rows - 1 - x); ++i) {
        const int* row = src.Row(x + i);
        const int64_t* p = steps.data() + (i + r) * n + r;
        for (int j = std::max(-r, -y); j <= std::min(r, cols - 1 - y); ++j) {
          const int s = row[y + j];
          if (p[j] == INT64_MAX || s <= static_cast<int>(0x80000002)) continue;
          forbidden = forbidden || s == INT_MAX;
          best = std::max(best, s - p[j]);
        }
      }
      out(x, y) = forbidden ? INT_MAX : best == INT64_MIN ? static_cast<int>(0x80000001) : static_cast<int>(best);
    }
}

// Results in seconds per run, by name.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

std::string Key(const char* what, ETool tool, int k, int threads) {
  return std::string(what) + "/" + kToolNames[tool] + "/K" + std::to_string(k) + "/t" + std::to_string(threads);
}

void BM_CSpace(benchmark::State& state, ETool tool, int k, int threads) {
  const SCutter cutter = MakeCutter(tool, k);
  NALMultiThreadingContext::SetNcEnabled(threads > 1);
  CALMatrix<int> out;
  for (auto _ : state) Compute(cutter, Heights(), out);
  NALMultiThreadingContext::SetNcEnabled(true);
  state.counters["ns/cell"] = benchmark::Counter(static_cast<double>(kSize) * kSize * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Brute(benchmark::State& state, ETool tool, int k) {
  const SCutter cutter = MakeCutter(tool, k);
  CALMatrix<int> out;
  for (auto _ : state) Brute(cutter.Table(), Crop(), out);
  state.counters["ns/cell"] = benchmark::Counter(static_cast<double>(kCrop) * kCrop * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The flat cutter as OpenCV's dilation of the float grid by the footprint disc.
void BM_OpenCvDilate(benchmark::State& state, int k, int threads) {
  static const cv::Mat floats = [] {
    cv::Mat m(kSize, kSize, CV_32F);
    for (int i = 0; i < kSize; ++i)
      for (int j = 0; j < kSize; ++j) m.at<float>(i, j) = static_cast<float>(Heights()(i, j));
    return m;
  }();
  const int r = MakeCutter(eFlat, k).Table().Radius();
  const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
  cv::setNumThreads(threads);
  cv::Mat out;
  for (auto _ : state) cv::dilate(floats, out, disc);
  state.counters["ns/cell"] = benchmark::Counter(static_cast<double>(kSize) * kSize * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class CSpaceReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        Seconds()[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
  }
};

double Get(const std::string& name) {
  const auto it = Seconds().find(name);
  return it == Seconds().end() ? 0.0 : it->second;
}

void PrintSummary() {
  std::printf("\nper cell, ns          1 thread   %2d threads   speed-up   brute force   brute/1 thread   OpenCV 1 / %d\n",
              kThreads, kThreads);
  const double cells = static_cast<double>(kSize) * kSize, crop = static_cast<double>(kCrop) * kCrop;
  for (int k : {40, 100, 200})
    for (ETool tool : {eFlat, eBall, eBullNose}) {
      const double one = Get(Key("CSpace", tool, k, 1)) / cells * 1e9;
      const double many = Get(Key("CSpace", tool, k, kThreads)) / cells * 1e9;
      const double brute = Get(Key("Brute", tool, k, 1)) / crop * 1e9;
      std::printf("%-9s K = %3d  %9.1f  %11.1f  %9.1f  %12.1f  %15.1f", kToolNames[tool], k, one, many,
                  many > 0 ? one / many : 0.0, brute, one > 0 ? brute / one : 0.0);
      if (tool == eFlat)
        std::printf("  %7.1f / %.1f", Get(Key("OpenCV", tool, k, 1)) / cells * 1e9,
                    Get(Key("OpenCV", tool, k, kThreads)) / cells * 1e9);
      std::printf("\n");
    }
  const double ball15 = Get(Key("CSpace", eBall, 200, kThreads));
  const double ball1 = Get(Key("CSpace", eBall, 200, 1));
  const double brute = Get(Key("Brute", eBall, 200, 1)) / (static_cast<double>(kCrop) * kCrop);
  std::printf("\nball K = 200 on %d threads: %.2f s (goal under 2 s: %s)\n", kThreads, ball15,
              ball15 > 0 && ball15 < 2.0 ? "met" : "not met");
  const double perCell = ball1 / cells;
  std::printf("ball K = 200, brute force / one thread per cell: %.1f (goal at least 10: %s)\n", brute / perCell,
              brute / perCell >= 10 ? "met" : "not met");
  std::printf("ball K = 200, one thread / %d threads: %.1f (goal at least 10: %s)\n", kThreads, ball1 / ball15,
              ball1 / ball15 >= 10 ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
  // The pool sizes itself from the command line once: 15 working threads.
  win::SetCommandLineForTest(u"lattice_cspace_bench -MTLimit 15");
  benchmark::Initialize(&argc, argv);
  for (int k : {40, 100, 200})
    for (ETool tool : {eFlat, eBall, eBullNose}) {
      for (int threads : {1, kThreads})
        benchmark::RegisterBenchmark(Key("CSpace", tool, k, threads).c_str(), BM_CSpace, tool, k, threads)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(threads == 1 ? 1 : 3)
            ->UseRealTime();
      benchmark::RegisterBenchmark(Key("Brute", tool, k, 1).c_str(), BM_Brute, tool, k)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
      if (tool == eFlat)
        for (int threads : {1, kThreads})
          benchmark::RegisterBenchmark(Key("OpenCV", tool, k, threads).c_str(), BM_OpenCvDilate, k, threads)
              ->Unit(benchmark::kMillisecond)
              ->Iterations(threads == 1 ? 1 : 3)
              ->UseRealTime();
    }
  CSpaceReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
