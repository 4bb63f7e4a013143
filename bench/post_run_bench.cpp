// The 3-axis sample post MILL3X run over a toolpath of about 10^6 records (written by
// examples/toolpaths/make_toolpaths.py --scale), beside two floors that do the same per-record
// work on the same file without a post: a Python reformatter (post_reformatter.py beside this file:
// parse, leave out unchanged words, format, write) and a plain awk one that turns the motion
// records into G01 lines. Each iteration loads the toolpath file and runs the post (a floor reads
// and writes once). Reported: records per second and the peak resident memory (of this process
// for the engine, of the floor's process for a floor), and after the runs the engine's speed over
// each floor's and whether it meets the goal: faster than the Python floor, ten times it the aim.
// KVO_BENCH_RECORDS sets another record count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/post_bench_util.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"

namespace fs = std::filesystem;

namespace {

using postbench::kExamples;
using postbench::MiB;
using postbench::PeakKib;
using postbench::RecordCount;
using postbench::RunProgram;

const fs::path kPythonReformatter = fs::path(__FILE__).parent_path() / "post_reformatter.py";

// Motion records "/28/0,BLOCK,"2,\n0,X.,Y.,Z.,0,\n0,0,,,,\n" become "N.. G01 X.. Y.. Z.." lines. With
// "/" as the record separator the code 28 and the record's fields come as two awk records.
constexpr const char* kAwkReformatter = R"(
BEGIN { RS = "/"; n = 0 }
code == "28" {
  gsub(/\n/, "")
  split($0, f, ",")
  n += 10
  printf "N%d G01 X%.3f Y%.3f Z%.3f\r\n", n, f[5], f[6], f[7] > out
}
{ code = $0 }
END {
  RS = "\n"
  while ((getline line < "/proc/self/status") > 0)
    if (line ~ /^VmHWM:/) { split(line, v, " "); print v[2] > peak }
}
)";

// The post, the toolpath and the output folder, made once.
struct Setup {
  // The benchmark's post session, current on the thread that runs the benchmarks.
  std::unique_ptr<post_session> session = std::make_unique<post_session>();
  session_scope current{*session};
  fs::path root;
  int64_t records = 0;

  Setup() {
    char pattern[] = "/tmp/kvobenchXXXXXX";
    root = mkdtemp(pattern);
    for (const char* sub : {"posts", "toolpaths", "out"}) fs::create_directories(root / sub);
    for (const char* file : {"MILL3X.ex2", "MILL3X.df2", "MILL3X_setup.txt"})
      fs::copy_file(kExamples / "posts" / file, root / "posts" / file);
    fs::path toolpath = root / "toolpaths" / "SCALE.KVO2";
    if (RunProgram({"python3", (kExamples / "toolpaths" / "make_toolpaths.py").string(), "--scale",
                    std::to_string(RecordCount()), toolpath.string()}) < 0)
      std::fprintf(stderr, "make_toolpaths.py failed\n");

    engine_init("post_run_bench", false);
    // Run-time errors stop a run only through the host's hook.
    set_runtime_error_hook([](const char* text) { std::fprintf(stderr, "%s\n", text); });
    set_post_dir((root / "posts").string().append("/").c_str());
    set_toolpath_dir((root / "toolpaths").string().append("/").c_str());
    set_output_dir((root / "out").string().append("/").c_str());
    if (compile_post("MILL3X") != 1 || load_post("MILL3X", false) != 1) std::fprintf(stderr, "MILL3X does not load\n");
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Setup& Data() {
  static Setup setup;
  return setup;
}

// Room for the whole file in the toolpath buffer.
int32_t BufferSize(const fs::path& file) { return static_cast<int32_t>(fs::file_size(file) + (64 << 20)); }

void BM_Mill3xPost(benchmark::State& state) {
  Setup& d = Data();
  fs::path toolpath = d.root / "toolpaths" / "SCALE.KVO2";
  int64_t records = 0;
  for (auto _ : state) {
    if (load_toolpath_file("SCALE", BufferSize(toolpath)) != 1) {
      state.SkipWithError("toolpath not loaded");
      return;
    }
    records = tp_index().record_count;
    char name[run_name_size] = "SCALE";
    if (run_post(nullptr, name, nullptr, nullptr, 0.01, 0) != 1) {
      state.SkipWithError("run failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_MiB"] = PeakKib() / 1024.0;
  state.counters["nc_MiB"] = MiB(d.root / "out" / "SCALE");
}
BENCHMARK(BM_Mill3xPost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The peak resident memory a floor wrote to its file, in KiB (0 when there is none).
long FloorPeakKib(const fs::path& file) {
  long peak = 0;
  if (FILE* stream = std::fopen(file.c_str(), "r")) {
    if (std::fscanf(stream, "%ld", &peak) != 1) peak = 0;
    std::fclose(stream);
  }
  return peak;
}

// Runs a floor over the toolpath once per iteration; its arguments come from the output and peak
// files' paths.
void RunFloor(benchmark::State& state, const char* name,
              const std::function<std::vector<std::string>(const fs::path&, const fs::path&, const fs::path&)>& args) {
  Setup& d = Data();
  fs::path toolpath = d.root / "toolpaths" / "SCALE.KVO2";
  fs::path out = d.root / "out" / (std::string("SCALE.") + name);
  fs::path peak_file = d.root / "out" / (std::string(name) + ".peak");
  for (auto _ : state) {
    if (RunProgram(args(toolpath, out, peak_file)) < 0) {
      state.SkipWithError((std::string(name) + " failed").c_str());
      return;
    }
  }
  // The same count of records as the engine's run, for a comparable rate.
  load_toolpath_file("SCALE", BufferSize(toolpath));
  int64_t records = tp_index().record_count;
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_MiB"] = FloorPeakKib(peak_file) / 1024.0;
  state.counters["nc_MiB"] = MiB(out);
}

void BM_PythonReformatter(benchmark::State& state) {
  RunFloor(state, "python", [](const fs::path& toolpath, const fs::path& out, const fs::path& peak) {
    return std::vector<std::string>{"python3", kPythonReformatter.string(), toolpath.string(), out.string(), peak.string()};
  });
}
BENCHMARK(BM_PythonReformatter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_AwkReformatter(benchmark::State& state) {
  RunFloor(state, "awk", [](const fs::path& toolpath, const fs::path& out, const fs::path& peak) {
    return std::vector<std::string>{"awk", "-v", "out=" + out.string(), "-v", "peak=" + peak.string(), kAwkReformatter,
                                    toolpath.string()};
  });
}
BENCHMARK(BM_AwkReformatter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Keeps the console output and collects the records per second of every run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      std::string name = run.benchmark_name();
      rates[name.substr(0, name.find('/'))] = rate->second;
    }
  }
  void PrintRatios() const {
    auto at = [&](const char* name) {
      auto it = rates.find(name);
      return it == rates.end() ? 0.0 : it->second;
    };
    const double engine = at("BM_Mill3xPost"), python = at("BM_PythonReformatter"), awk = at("BM_AwkReformatter");
    std::printf("\n%-22s %14s\n", "records per second", "k records/s");
    std::printf("%-22s %14.1f\n", "MILL3X post run", engine / 1000);
    std::printf("%-22s %14.1f\n", "Python reformatter", python / 1000);
    std::printf("%-22s %14.1f\n", "awk reformatter", awk / 1000);
    if (engine <= 0 || python <= 0) return;
    const double ratio = engine / python;
    std::printf("\npost run / Python floor: %.2fx (goal: above 1x, %s; aim: 10x, %s)\n", ratio,
                ratio > 1 ? "met" : "NOT met", ratio >= 10 ? "met" : "not met");
    if (awk > 0) std::printf("post run / awk floor:    %.2fx\n", engine / awk);
  }

 private:
  std::map<std::string, double> rates;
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
