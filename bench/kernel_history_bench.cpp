// The kernel's history beside OpenCASCADE's application framework.
//
//   UndoRedo        1,000 steps that each change 50 entities (an integer and a real each): the
//                   kernel rolls from the newest state to the one before the first and back; the
//                   framework undoes and redoes 1,000 transactions that each change 50 labels'
//                   integer and real attributes.
//   MergeCompress   1,000 boards of 50 changes, each noted, merged into one state with a compress
//                   every 70 merges (as the modeler accumulates a bracket's states): time, and the
//                   heap the history holds before, at its peak during and after the merging.
//   SaveHistory,    a stream of 100 states that make 10^5 entities (1,000 each, linked to earlier
//   RestoreHistory  ones) and change 100 older ones each, saved with history into memory and
//                   restored.
//
// Prints the kernel/framework time ratio of undo and redo after the runs.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/binary_file.h"
#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/history/history_api.h"
#include "platform/kernel/save/history_save.h"
#include "platform/kernel/save/record_io.h"

#include <BinLDrivers.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_Real.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>

ENTITY_TYPE_DECL(HISTORY_BENCH_ENTITY)

// An entity with an integer, a real and a pointer to another entity, each set with a backup.
class HISTORY_BENCH_ENTITY : public ENTITY {
 public:
  HISTORY_BENCH_ENTITY() = default;
  HISTORY_BENCH_ENTITY(int number, ENTITY* link) : m_number(number), m_link(link) {}
  HISTORY_BENCH_ENTITY(const HISTORY_BENCH_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(HISTORY_BENCH_ENTITY)
  int number() const { return m_number; }
  void set(int number, double real) {
    backup();
    m_number = number;
    m_real = real;
  }
  void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const override {
    ENTITY::copy_scan(list, reason, dpcpy_skip);
    list.add(m_link);
  }
  void fix_common(ENTITY* array[], SCAN_TYPE reason) {
    ENTITY::fix_common(array, reason);
    m_link = read_array(array, m_link);
  }

 protected:
  ~HISTORY_BENCH_ENTITY() override = default;

 private:
  int m_number = 0;
  double m_real = 0;
  ENTITY* m_link = nullptr;
};

ENTITY_TYPE_DEF(HISTORY_BENCH_ENTITY, ENTITY, "history_bench_entity", 1)

void HISTORY_BENCH_ENTITY::save_common(ENTITY_LIST& list) const {
  write_id_level("history_bench_entity", 1);
  ENTITY::save_common(list);
  write_int(m_number);
  write_real(m_real);
  write_ptr(m_link, list);
}

void HISTORY_BENCH_ENTITY::restore_common() {
  ENTITY::restore_common();
  m_number = read_int();
  m_real = read_real();
  m_link = read_ptr();
}

void HISTORY_BENCH_ENTITY::copy_common(ENTITY_LIST& list, const HISTORY_BENCH_ENTITY* from, SCAN_TYPE reason) {
  ENTITY::copy_common(list, from, reason);
  m_number = from->m_number;
  m_real = from->m_real;
  m_link = index_pointer(from->m_link, list);
}

namespace {

enum Tool { kKernel = 0, kFramework = 1 };

constexpr int kSteps = 1000;
constexpr int kChanged = 50;
constexpr int kMergeCompressEvery = 70;

void Check(const outcome& result) {
  if (!result.ok()) {
    std::fprintf(stderr, "kernel error %s\n", find_err_mess(result.error_number()));
    std::abort();
  }
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Forgets the history and loses what the benchmark made.
void Reset(const std::vector<HISTORY_BENCH_ENTITY*>& entities) {
  Check(api_clear_default_stream());
  for (HISTORY_BENCH_ENTITY* e : entities) e->lose();
  Check(api_clear_default_stream());
}

// kSteps noted states of the default stream, each one board changing every entity.
struct Steps {
  std::vector<HISTORY_BENCH_ENTITY*> entities;
  DELTA_STATE* before = nullptr;
  std::vector<DELTA_STATE*> states;
};

Steps MakeSteps() {
  Check(api_clear_default_stream());
  Steps steps;
  for (int i = 0; i < kChanged; ++i) steps.entities.push_back(new HISTORY_BENCH_ENTITY(i, nullptr));
  steps.before = note_state();
  for (int step = 1; step <= kSteps; ++step) {
    api_bb_begin();
    for (HISTORY_BENCH_ENTITY* e : steps.entities) e->set(step, step * 0.5);
    api_bb_end(outcome());
    steps.states.push_back(note_state());
  }
  return steps;
}

Handle(TDocStd_Application) Framework() {
  static Handle(TDocStd_Application) app = [] {
    Handle(TDocStd_Application) made = new TDocStd_Application;
    BinLDrivers::DefineFormat(made);
    return made;
  }();
  return app;
}

void BM_UndoRedo(benchmark::State& state) {
  const int tool = static_cast<int>(state.range(0));
  if (tool == kKernel) {
    Steps steps = MakeSteps();
    for (auto _ : state) {
      Check(api_change_state(steps.before));
      Check(api_change_state(steps.states.back()));
    }
    if (steps.entities.front()->number() != kSteps) std::abort();
    Reset(steps.entities);
  } else {
    Handle(TDocStd_Document) doc;
    Framework()->NewDocument("BinLOcaf", doc);
    doc->SetUndoLimit(kSteps);
    std::vector<TDF_Label> labels;
    for (int i = 0; i < kChanged; ++i) {
      labels.push_back(doc->Main().NewChild());
      TDataStd_Integer::Set(labels.back(), i);
      TDataStd_Real::Set(labels.back(), 0.0);
    }
    for (int step = 1; step <= kSteps; ++step) {
      doc->OpenCommand();
      for (const TDF_Label& label : labels) {
        TDataStd_Integer::Set(label, step);
        TDataStd_Real::Set(label, step * 0.5);
      }
      doc->CommitCommand();
    }
    for (auto _ : state) {
      for (int i = 0; i < kSteps; ++i)
        if (!doc->Undo()) std::abort();
      for (int i = 0; i < kSteps; ++i)
        if (!doc->Redo()) std::abort();
    }
    Framework()->Close(doc);
  }
  state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * kSteps,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MergeCompress(benchmark::State& state) {
  size_t held = 0, peak = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t base = HeapInUse();
    Steps steps = MakeSteps();
    held = HeapInUse() - base;
    peak = held;
    state.ResumeTiming();
    DELTA_STATE* merged = steps.states.front();
    int since_compress = 0;
    for (size_t i = 1; i < steps.states.size(); ++i) {
      Check(api_merge_states(merged, steps.states[i]));
      if (++since_compress > kMergeCompressEvery) {
        merged->compress();
        since_compress = 0;
      }
      if (i % 10 == 0) peak = std::max(peak, HeapInUse() - base);
    }
    merged->compress();
    state.PauseTiming();
    after = HeapInUse() - base;
    Check(api_change_state(steps.before));
    Check(api_change_state(merged));
    if (steps.entities.front()->number() != kSteps) std::abort();
    Reset(steps.entities);
    state.ResumeTiming();
  }
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["after_MB"] = static_cast<double>(after) / 1e6;
}

// 100 states making 10^5 entities and changing older ones, in a stream of its own.
HISTORY_STREAM* MakeHistory() {
  Check(api_clear_default_stream());
  HISTORY_STREAM* stream = nullptr;
  Check(api_create_history(stream));
  std::vector<HISTORY_BENCH_ENTITY*> made;
  for (int state = 0; state < 100; ++state) {
    api_bb_begin();
    for (int i = 0; i < 1000; ++i) {
      const int n = static_cast<int>(made.size());
      made.push_back(new HISTORY_BENCH_ENTITY(n, n ? made[static_cast<size_t>((n * 7 + 3) % n)] : nullptr));
    }
    for (int i = 0; i < 100 && state > 0; ++i) made[static_cast<size_t>((state * 131 + i * 97) % (state * 1000))]->set(state, i);
    api_bb_end(outcome());
    note_state(stream);
  }
  return stream;
}

std::string SaveHistory(HISTORY_STREAM* stream) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  {
    SabFile file(memory);
    HISTORY_STREAM_LIST streams;
    streams.add(stream);
    Check(api_save_history(&file, ENTITY_LIST(), streams));
  }
  std::fclose(memory);
  std::string saved(bytes, size);
  std::free(bytes);
  return saved;
}

HISTORY_STREAM* RestoreHistory(std::string& bytes) {
  FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
  HISTORY_STREAM_LIST streams;
  {
    SabFile file(memory);
    ENTITY_LIST listed;
    Check(api_restore_history(&file, listed, streams));
  }
  std::fclose(memory);
  return streams[0];
}

void BM_SaveHistory(benchmark::State& state) {
  HISTORY_STREAM* stream = MakeHistory();
  size_t bytes = 0;
  for (auto _ : state) bytes = SaveHistory(stream).size();
  Check(api_delete_history(stream));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RestoreHistory(benchmark::State& state) {
  HISTORY_STREAM* made = MakeHistory();
  std::string saved = SaveHistory(made);
  Check(api_delete_history(made));
  for (auto _ : state) {
    HISTORY_STREAM* stream = RestoreHistory(saved);
    state.PauseTiming();
    Check(api_delete_history(stream));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * saved.size()));
  state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_UndoRedo)->Arg(kKernel)->Arg(kFramework)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MergeCompress)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RestoreHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Keeps the console output and collects the undo and redo times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      int tool = -1;
      if (run.run_type == Run::RT_Iteration && std::sscanf(run.benchmark_name().c_str(), "BM_UndoRedo/%d", &tool) == 1)
        times[tool] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatio() const {
    if (!times.count(kKernel) || !times.count(kFramework)) return;
    const double ours = times.at(kKernel), theirs = times.at(kFramework);
    std::printf("\nundo and redo of %d steps of %d changes: kernel %.2f ms, framework %.2f ms, ratio %.2f\n", kSteps,
                kChanged, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    std::printf("ratio: kernel time / framework time\n");
  }

 private:
  std::map<int, double> times;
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
