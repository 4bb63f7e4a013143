// Writing into a paged memory stream against appending to a std::vector that reserved the whole
// size up front, in 1 B, 4 KiB and 1 MiB chunks. 4 KiB and 1 MiB chunks write 1 GiB per run; 1 B
// chunks write 64 MiB (a GiB of single-byte calls would take minutes) and are compared by rate.
// Prints the stream/vector time ratio per byte for each chunk size after the runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/streams/memory_stream.h"

namespace {

constexpr size_t kGiB = size_t(1) << 30;

size_t TotalFor(size_t chunk) { return chunk == 1 ? kGiB / 16 : kGiB; }

void BM_MemoryStream(benchmark::State& state) {
  const auto chunk = static_cast<size_t>(state.range(0));
  const size_t total = TotalFor(chunk);
  const std::vector<char> data(chunk, 'x');
  for (auto _ : state) {
    CDataMemStream stream;  // pages of 0x10000
    for (size_t done = 0; done < total; done += chunk) stream.Write(data.data(), static_cast<UINT>(chunk));
    benchmark::DoNotOptimize(stream.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_ReservedVector(benchmark::State& state) {
  const auto chunk = static_cast<size_t>(state.range(0));
  const size_t total = TotalFor(chunk);
  const std::vector<char> data(chunk, 'x');
  for (auto _ : state) {
    std::vector<char> bytes;
    bytes.reserve(total);
    for (size_t done = 0; done < total; done += chunk) bytes.insert(bytes.end(), data.begin(), data.end());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

BENCHMARK(BM_MemoryStream)->Arg(1)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReservedVector)->Arg(1)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the console output and collects the time per byte of every run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      if (slash == std::string::npos || run.run_type != Run::RT_Iteration) continue;
      const size_t chunk = std::stoul(name.substr(slash + 1));
      const double perByte = run.GetAdjustedRealTime() / static_cast<double>(TotalFor(chunk));
      (name.compare(0, slash, "BM_MemoryStream") == 0 ? stream : vector)[chunk] = perByte;
    }
  }
  void PrintRatios() const {
    std::printf("\nchunk      stream/vector time per byte\n");
    for (const auto& [chunk, perByte] : stream) {
      auto other = vector.find(chunk);
      if (other != vector.end() && other->second > 0)
        std::printf("%-10zu %.2f\n", chunk, perByte / other->second);
    }
  }

 private:
  std::map<size_t, double> stream, vector;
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
