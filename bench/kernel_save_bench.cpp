// Saving and restoring entity lists through the kernel's binary save file (SabFile, in memory)
// beside OpenCASCADE's application framework saving the same number of labels, each carrying an
// integer, a real and a reference to another label, in its binary format (BinLOcaf, to and from
// memory streams). The kernel's entities carry the same three values. The labels hang in groups
// of 1,000 under the document's main label: the framework finds a label among its siblings by a
// search, which would make one flat level of 10^6 labels take hours to read. Prints ns per entity,
// MB/s and the kernel/framework time ratios after the runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/binary_file.h"
#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/save/entity_save.h"
#include "platform/kernel/save/record_io.h"

#include <BinLDrivers.hxx>
#include <TDF_Label.hxx>
#include <TDF_Reference.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_Real.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>

ENTITY_TYPE_DECL(BENCH_ENTITY)

// An entity with an integer, a real and a pointer to another entity.
class BENCH_ENTITY : public ENTITY {
 public:
  BENCH_ENTITY() = default;
  BENCH_ENTITY(int number, double real) : m_number(number), m_real(real) {}
  BENCH_ENTITY(const BENCH_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(BENCH_ENTITY)
  void set_link(ENTITY* link) { m_link = link; }
  void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const override {
    ENTITY::copy_scan(list, reason, dpcpy_skip);
    list.add(m_link);
  }
  void fix_common(ENTITY* array[], SCAN_TYPE reason) {
    ENTITY::fix_common(array, reason);
    m_link = read_array(array, m_link);
  }

 protected:
  ~BENCH_ENTITY() override = default;

 private:
  int m_number = 0;
  double m_real = 0;
  ENTITY* m_link = nullptr;
};

ENTITY_TYPE_DEF(BENCH_ENTITY, ENTITY, "bench_entity", 1)

void BENCH_ENTITY::save_common(ENTITY_LIST& list) const {
  write_id_level("bench_entity", 1);
  ENTITY::save_common(list);
  write_int(m_number);
  write_real(m_real);
  write_ptr(m_link, list);
}

void BENCH_ENTITY::restore_common() {
  ENTITY::restore_common();
  m_number = read_int();
  m_real = read_real();
  m_link = read_ptr();
}

void BENCH_ENTITY::copy_common(ENTITY_LIST& list, const BENCH_ENTITY* from, SCAN_TYPE reason) {
  ENTITY::copy_common(list, from, reason);
  m_number = from->m_number;
  m_real = from->m_real;
  m_link = index_pointer(from->m_link, list);
}

namespace {

enum Tool { kKernel = 0, kFramework = 1 };
enum Job { kSave = 0, kRestore = 1 };

constexpr int kGroup = 1000;

// The bytes each run saved or read, for the table after the runs.
std::map<std::tuple<std::string, int, int>, size_t>& Sizes() {
  static std::map<std::tuple<std::string, int, int>, size_t> sizes;
  return sizes;
}

int Link(int i, int n) { return static_cast<int>((static_cast<int64_t>(i) * 7 + 3) % n); }

ENTITY_LIST MakeEntities(int n) {
  std::vector<BENCH_ENTITY*> made;
  made.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) made.push_back(new BENCH_ENTITY(i, i / 7.0));
  ENTITY_LIST list;
  for (int i = 0; i < n; ++i) {
    made[static_cast<size_t>(i)]->set_link(made[static_cast<size_t>(Link(i, n))]);
    list.add(made[static_cast<size_t>(i)]);
  }
  return list;
}

void LoseEntities(const ENTITY_LIST& list) {
  for (int i = 0; i < list.count(); ++i)
    if (list[i]) list[i]->lose();
}

// The list saved into memory.
std::string SaveEntities(const ENTITY_LIST& list) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  {
    SabFile file(memory);
    if (!api_save_entity_list(&file, list).ok()) std::abort();
  }
  std::fclose(memory);
  std::string saved(bytes, size);
  std::free(bytes);
  return saved;
}

ENTITY_LIST RestoreEntities(std::string& bytes) {
  FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
  ENTITY_LIST list;
  {
    SabFile file(memory);
    if (!api_restore_entity_list(&file, list).ok()) std::abort();
  }
  std::fclose(memory);
  return list;
}

Handle(TDocStd_Application) Framework() {
  static Handle(TDocStd_Application) app = [] {
    Handle(TDocStd_Application) made = new TDocStd_Application;
    BinLDrivers::DefineFormat(made);
    return made;
  }();
  return app;
}

Handle(TDocStd_Document) MakeLabels(int n) {
  Handle(TDocStd_Document) doc;
  Framework()->NewDocument("BinLOcaf", doc);
  std::vector<TDF_Label> labels;
  labels.reserve(static_cast<size_t>(n));
  const TDF_Label root = doc->Main();
  TDF_Label group;
  for (int i = 0; i < n; ++i) {
    if (i % kGroup == 0) group = root.NewChild();
    labels.push_back(group.NewChild());
    TDataStd_Integer::Set(labels.back(), i);
    TDataStd_Real::Set(labels.back(), i / 7.0);
  }
  for (int i = 0; i < n; ++i) TDF_Reference::Set(labels[static_cast<size_t>(i)], labels[static_cast<size_t>(Link(i, n))]);
  return doc;
}

std::string SaveLabels(const Handle(TDocStd_Document)& doc) {
  std::ostringstream out;
  if (Framework()->SaveAs(doc, out) != PCDM_SS_OK) std::abort();
  return out.str();
}

Handle(TDocStd_Document) RestoreLabels(const std::string& bytes) {
  std::istringstream in(bytes);
  Handle(TDocStd_Document) doc;
  if (Framework()->Open(in, doc) != PCDM_RS_OK) std::abort();
  return doc;
}

void CloseLabels(Handle(TDocStd_Document)& doc) {
  if (!doc.IsNull()) Framework()->Close(doc);
  doc.Nullify();
}

void BM_Save(benchmark::State& state) {
  const int tool = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (tool == kKernel) {
      ENTITY_LIST list = MakeEntities(n);
      state.ResumeTiming();
      bytes = SaveEntities(list).size();
      state.PauseTiming();
      LoseEntities(list);
    } else {
      Handle(TDocStd_Document) doc = MakeLabels(n);
      state.ResumeTiming();
      bytes = SaveLabels(doc).size();
      state.PauseTiming();
      CloseLabels(doc);
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  Sizes()[{"Save", n, tool}] = bytes;
}

void BM_Restore(benchmark::State& state) {
  const int tool = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  std::string saved;
  if (tool == kKernel) {
    ENTITY_LIST list = MakeEntities(n);
    saved = SaveEntities(list);
    LoseEntities(list);
  } else {
    Handle(TDocStd_Document) doc = MakeLabels(n);
    saved = SaveLabels(doc);
    CloseLabels(doc);
  }
  for (auto _ : state) {
    if (tool == kKernel) {
      ENTITY_LIST list = RestoreEntities(saved);
      state.PauseTiming();
      if (list.count() != n) std::abort();
      LoseEntities(list);
    } else {
      Handle(TDocStd_Document) doc = RestoreLabels(saved);
      state.PauseTiming();
      CloseLabels(doc);
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * saved.size()));
  Sizes()[{"Restore", n, tool}] = saved.size();
}

BENCHMARK(BM_Save)
    ->ArgsProduct({{kKernel, kFramework}, {100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Restore)
    ->ArgsProduct({{kKernel, kFramework}, {100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Keeps the console output and collects the real time of every run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      int tool = -1, n = 0;
      char job[16] = {};
      if (std::sscanf(run.benchmark_name().c_str(), "BM_%15[A-Za-z]/%d/%d", job, &tool, &n) == 3)
        times[{std::string(job), n, tool}] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    std::printf("\n%-8s %9s %14s %14s %16s %16s %10s\n", "job", "entities", "kernel ns/ent", "frame ns/ent",
                "kernel MB/s", "frame MB/s", "ratio");
    for (const char* job : {"Save", "Restore"})
      for (int n : {100000, 1000000}) {
        auto ms = [&](int tool) {
          auto it = times.find({job, n, tool});
          return it == times.end() ? 0.0 : it->second;
        };
        auto mbs = [&](int tool) {
          auto it = Sizes().find({job, n, tool});
          return it == Sizes().end() || ms(tool) <= 0 ? 0.0 : it->second / (ms(tool) * 1e3);
        };
        const double ours = ms(kKernel), theirs = ms(kFramework);
        std::printf("%-8s %9d %14.0f %14.0f %16.1f %16.1f %10.2f\n", job, n, ours * 1e6 / n, theirs * 1e6 / n,
                    mbs(kKernel), mbs(kFramework), theirs > 0 ? ours / theirs : 0.0);
      }
    std::printf("ratio: kernel time / framework time\n");
  }

 private:
  std::map<std::tuple<std::string, int, int>, double> times;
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
