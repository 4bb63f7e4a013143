// Distance transform and connected-region labelling of a 4096 x 4096 mask of random blobs (3000
// discs of radius 4 to 40 cells, about a third of the cells) beside OpenCV's distanceTransform
// (L2, precise mask) and connectedComponentsWithStats (8-connected), on one thread and on 15; and
// the stock simulation of a 2000 x 2000 grid along a rasterised path of 10^6 cells (zigzag passes
// 4 rows apart over a waved surface) with a ball cutter K = 200 cells across, beside the
// brute-force stamping of the path cells of a 256 x 256 crop, both per path cell. After the runs
// a table checks the goals: each transform within 2 times OpenCV's time on one thread, and the
// simulation at least 10 times faster per path cell than the stamping (one thread).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/win/process.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/lattice/connected_regions.h"
#include "suitelibs/lattice/distance_fields.h"
#include "suitelibs/lattice/grid_simulate.h"

namespace {

constexpr int kMask = 4096;
constexpr int kThreads = 15;
constexpr int kStock = 2000;
constexpr int kCrop = 256;
constexpr int kNoSurface = static_cast<int>(0x80000001);

// The blobs: true inside one of the discs.
const std::vector<uint8_t>& Blobs() {
  static const std::vector<uint8_t> blobs = [] {
    std::vector<uint8_t> m(static_cast<size_t>(kMask) * kMask, 0);
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> at(0, kMask - 1), radius(4, 40);
    for (int k = 0; k < 3000; ++k) {
      const int ci = at(rng), cj = at(rng), r = radius(rng);
      for (int i = std::max(0, ci - r); i <= std::min(kMask - 1, ci + r); ++i)
        for (int j = std::max(0, cj - r); j <= std::min(kMask - 1, cj + r); ++j)
          if ((i - ci) * (i - ci) + (j - cj) * (j - cj) <= r * r) m[static_cast<size_t>(i) * kMask + j] = 1;
    }
    return m;
  }();
  return blobs;
}

// The labelling's input: 0 in the blobs, -1 elsewhere.
const CALMatrix<int>& LabelInput() {
  static const CALMatrix<int> input = [] {
    CALMatrix<int> m(kMask, kMask);
    for (int i = 0; i < kMask; ++i)
      for (int j = 0; j < kMask; ++j) m(i, j) = Blobs()[static_cast<size_t>(i) * kMask + j] ? 0 : -1;
    return m;
  }();
  return input;
}

const cv::Mat& BlobImage() {  // 255 in the blobs
  static const cv::Mat image = [] {
    cv::Mat m(kMask, kMask, CV_8U);
    for (int i = 0; i < kMask; ++i)
      for (int j = 0; j < kMask; ++j) m.at<uint8_t>(i, j) = Blobs()[static_cast<size_t>(i) * kMask + j] ? 255 : 0;
    return m;
  }();
  return image;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

std::string Key(const char* what, int threads) { return std::string(what) + "/t" + std::to_string(threads); }

void SetThreads(int threads) {
  NALMultiThreadingContext::SetNcEnabled(threads > 1);
  cv::setNumThreads(threads);
}

// Distances to the blobs.
void BM_DdfGrid(benchmark::State& state, int threads) {
  CALDdfGrid field(kMask, kMask);
  for (int i = 0; i < kMask; ++i)
    for (int j = 0; j < kMask; ++j)
      if (Blobs()[static_cast<size_t>(i) * kMask + j]) field.AddCell(i, j);
  SetThreads(threads);
  CALMatrix<float> out;
  for (auto _ : state) field.Calculate(out);
  SetThreads(kThreads);
}

void BM_OpenCvDistance(benchmark::State& state, int threads) {
  cv::Mat free;
  cv::bitwise_not(BlobImage(), free);  // zero in the blobs
  SetThreads(threads);
  cv::Mat out;
  for (auto _ : state) cv::distanceTransform(free, out, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
  SetThreads(kThreads);
}

void BM_FindRegions(benchmark::State& state) {
  CALMatrix<int> labels;
  CALVector<CALBox2d<int>> boxes;
  CALConnectedRegions regions;
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    labels = LabelInput();
    state.ResumeTiming();
    count = regions.FindRegions(labels, boxes, true);
  }
  state.counters["regions"] = count;
}

void BM_OpenCvComponents(benchmark::State& state, int threads) {
  SetThreads(threads);
  cv::Mat labels, stats, centroids;
  int count = 0;
  for (auto _ : state)
    count = cv::connectedComponentsWithStats(BlobImage(), labels, stats, centroids, 8, CV_32S) - 1;
  state.counters["regions"] = count;
  SetThreads(kThreads);
}

// The simulation: tips over a waved surface on every fourth row, stock a flat block above.
const CALMatrix<int>& Path() {
  static const CALMatrix<int> path = [] {
    CALMatrix<int> p(kStock, kStock);
    for (int i = 0; i < kStock; ++i)
      for (int j = 0; j < kStock; ++j)
        p(i, j) = i % 4 == 0 ? static_cast<int>(std::lround(2000.0 * std::sin(i / 97.0) * std::cos(j / 131.0)))
                             : kNoSurface;
    return p;
  }();
  return path;
}

CALTvxCompoundTool<int> Ball() {
  CALTvxCompoundTool<int> ball;
  ball.AddToolStage(10, 5, 0, 0, 0, 0);
  ball.SetUnitSize(10.0f / 200, 0.001f);
  return ball;
}

void BM_Simulate(benchmark::State& state, int threads) {
  const CALTvxCompoundTool<int> ball = Ball();
  SetThreads(threads);
  CALMatrix<int> stock;
  for (auto _ : state) {
    state.PauseTiming();
    stock.SetSize(kStock, kStock);
    for (int i = 0; i < kStock; ++i) std::fill_n(stock.Row(i), kStock, 30000);
    state.ResumeTiming();
    CALGridSimulate<CALTvxCompoundTool<int>> simulation;
    simulation.Simulate(nullptr, ball, Path(), stock);
  }
  SetThreads(kThreads);
}

// Every path cell of the crop stamps its footprint into the crop's stock.
void BM_Stamp(benchmark::State& state) {
  const CALTvxCompoundTool<int> ball = Ball();
  const CALCutterTable& table = ball.Table();
  const int r = table.Radius(), n = 2 * r + 1;
  std::vector<int64_t> steps(static_cast<size_t>(n) * n, INT64_MAX);
  for (int i = -r; i <= r; ++i)
    for (int j = -r; j <= r; ++j)
      if (table.InFootprint(i, j)) steps[static_cast<size_t>(i + r) * n + j + r] = table.Steps(i, j);
  int64_t cells = 0;
  CALMatrix<int> stock(kCrop, kCrop);
  for (auto _ : state) {
    for (int i = 0; i < kCrop; ++i) std::fill_n(stock.Row(i), kCrop, 30000);
    cells = 0;
    for (int y = 0; y < kCrop; ++y)
      for (int z = 0; z < kCrop; ++z) {
        const int tip = Path()(800 + y, 800 + z);
        if (tip == kNoSurface) continue;
        ++cells;
        for (int i = std::max(-r, -y); i <= std::min(r, kCrop - 1 - y); ++i) {
          int* s = stock.Row(y + i);
          const int64_t* p = steps.data() + static_cast<size_t>(i + r) * n + r;
          for (int j = std::max(-r, -z); j <= std::min(r, kCrop - 1 - z); ++j)
            if (p[j] != INT64_MAX && tip + p[j] < s[z + j]) s[z + j] = static_cast<int>(tip + p[j]);
        }
      }
  }
  state.counters["path cells"] = static_cast<double>(cells);
}

class CFieldsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        Seconds()[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
        if (run.counters.count("path cells")) mCropCells = run.counters.at("path cells");
      }
  }
  double mCropCells = 0;
};

double Get(const std::string& name) {
  const auto it = Seconds().find(name);
  return it == Seconds().end() ? 0.0 : it->second;
}

void PrintSummary(double cropCells) {
  std::printf("\n                         lattice 1 / %d threads, ms   OpenCV 1 / %d threads, ms   ratio (1 thread)\n",
              kThreads, kThreads);
  const auto row = [](const char* name, const char* ours, const char* theirs) {
    const double o1 = Get(Key(ours, 1)) * 1e3, o15 = Get(Key(ours, kThreads)) * 1e3;
    const double t1 = Get(Key(theirs, 1)) * 1e3, t15 = Get(Key(theirs, kThreads)) * 1e3;
    const double ratio = t1 > 0 ? o1 / t1 : 0;
    std::printf("%-24s %12.1f / %-12.1f %12.1f / %-12.1f %8.2f (goal within 2: %s)\n", name, o1, o15, t1, t15, ratio,
                ratio > 0 && ratio <= 2 ? "met" : "not met");
  };
  row("distance transform", "DdfGrid", "OpenCVDistance");
  row("connected regions", "FindRegions", "OpenCVComponents");
  std::printf("(FindRegions has no parallel pass: its 15-thread column repeats the one-thread run)\n");
  const double cells = static_cast<double>(kStock / 4) * kStock;
  const double one = Get(Key("Simulate", 1)) / cells * 1e9, many = Get(Key("Simulate", kThreads)) / cells * 1e9;
  const double stamp = cropCells > 0 ? Get(Key("Stamp", 1)) / cropCells * 1e9 : 0;
  std::printf("\nsimulation, K = 200, per path cell: %.0f ns on one thread, %.0f ns on %d, stamping %.0f ns\n", one,
              many, kThreads, stamp);
  std::printf("stamping / simulation on one thread: %.1f (goal at least 10: %s)\n", one > 0 ? stamp / one : 0.0,
              one > 0 && stamp / one >= 10 ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
  // The pool sizes itself from the command line once: 15 working threads.
  win::SetCommandLineForTest(u"lattice_fields_bench -MTLimit 15");
  benchmark::Initialize(&argc, argv);
  for (int threads : {1, kThreads}) {
    benchmark::RegisterBenchmark(Key("DdfGrid", threads).c_str(), BM_DdfGrid, threads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
    benchmark::RegisterBenchmark(Key("OpenCVDistance", threads).c_str(), BM_OpenCvDistance, threads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
    benchmark::RegisterBenchmark(Key("OpenCVComponents", threads).c_str(), BM_OpenCvComponents, threads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
    benchmark::RegisterBenchmark(Key("Simulate", threads).c_str(), BM_Simulate, threads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(threads == 1 ? 1 : 3)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark(Key("FindRegions", 1).c_str(), BM_FindRegions)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5)
      ->UseRealTime();
  benchmark::RegisterBenchmark(Key("FindRegions", kThreads).c_str(), BM_FindRegions)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5)
      ->UseRealTime();
  benchmark::RegisterBenchmark(Key("Stamp", 1).c_str(), BM_Stamp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  CFieldsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter.mCropCells);
  benchmark::Shutdown();
  return 0;
}
