// The trunnion-table sample post MILL5X_TABLETABLE (RTCP, machine zero, travel-box check) run
// over a 5-axis toolpath of about 10^6 records whose tool axis runs round a cone (written by
// examples/toolpaths/make_toolpaths.py --scale5), beside the same post over the 3-axis toolpath
// of the same size (--scale): what the rotary solutions, the planning and the stepping cost per
// record. Each iteration loads the toolpath file and runs the post. Reported: records per second,
// the NC program's size and the peak resident memory. KVO_BENCH_RECORDS sets another count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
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
constexpr const char* kPost = "MILL5X_TABLETABLE";

// The post, both toolpaths and the output folder, made once.
struct Setup {
  // The benchmark's post session, current on the thread that runs the benchmarks.
  std::unique_ptr<post_session> session = std::make_unique<post_session>();
  session_scope current{*session};
  fs::path root;

  Setup() {
    char pattern[] = "/tmp/kvobench5xXXXXXX";
    root = mkdtemp(pattern);
    for (const char* sub : {"posts", "toolpaths", "out"}) fs::create_directories(root / sub);
    for (const char* extension : {".ex2", ".df2"})
      fs::copy_file(kExamples / "posts" / (std::string(kPost) + extension),
                    root / "posts" / (std::string(kPost) + extension));
    std::string script = (kExamples / "toolpaths" / "make_toolpaths.py").string();
    std::string count = std::to_string(RecordCount());
    if (RunProgram({"python3", script, "--scale5", count, (root / "toolpaths" / "SCALE5.KVO2").string()}) < 0 ||
        RunProgram({"python3", script, "--scale", count, (root / "toolpaths" / "SCALE3.KVO2").string()}) < 0)
      std::fprintf(stderr, "make_toolpaths.py failed\n");
    engine_init("five_axis_run_bench", false);
    // Run-time errors stop a run only through the host's hook.
    set_runtime_error_hook([](const char* text) { std::fprintf(stderr, "%s\n", text); });
    set_post_dir((root / "posts").string().append("/").c_str());
    set_toolpath_dir((root / "toolpaths").string().append("/").c_str());
    set_output_dir((root / "out").string().append("/").c_str());
    if (compile_post(kPost) != 1 || load_post(kPost, false) != 1) std::fprintf(stderr, "%s does not load\n", kPost);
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

void RunToolpath(benchmark::State& state, const char* name) {
  Setup& d = Data();
  fs::path toolpath = d.root / "toolpaths" / (std::string(name) + ".KVO2");
  int64_t records = 0;
  for (auto _ : state) {
    // Room for the whole file in the toolpath buffer.
    if (load_toolpath_file(name, static_cast<int32_t>(fs::file_size(toolpath) + (64 << 20))) != 1) {
      state.SkipWithError("toolpath not loaded");
      return;
    }
    records = tp_index().record_count;
    char output[run_name_size];
    std::snprintf(output, sizeof output, "%s", name);
    if (run_post(nullptr, output, nullptr, nullptr, 0.01, 0) != 1) {
      state.SkipWithError("run failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_MiB"] = PeakKib() / 1024.0;
  state.counters["nc_MiB"] = MiB(d.root / "out" / name);
}

void BM_TableTable5Axis(benchmark::State& state) { RunToolpath(state, "SCALE5"); }
BENCHMARK(BM_TableTable5Axis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_TableTable3Axis(benchmark::State& state) { RunToolpath(state, "SCALE3"); }
BENCHMARK(BM_TableTable3Axis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
