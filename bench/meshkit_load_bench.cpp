// The mold-like test part of about 1,000,000 triangles (made by scripts/make_test_part.py at the
// start) brought into a projection triangulation as the milling kernel does it, stage by stage:
// parsing the binary STL, merging the corners in the vertex manager while the triangles are added,
// FinishInput (neighbours, numbering, vertex count), and drawing the z-buffer at 0.05 mm (cells of
// 0.05 mm, heights in 0.001 mm). Beside the merge: a plain hash-map weld of the same corners
// (std::unordered_map from the coordinate bits to a vertex index). After the runs a table gives
// every stage in ns per triangle and the merge against the weld.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nc/triangulation/projection/prj_triangulation.h"
#include "nc/triangulation/testing/stl_fill.h"
#include "nc/triangulation/testing/test_files.h"
#include "suitelibs/kernelbridge/stl_loader.h"

namespace {

constexpr int kTriangles = 1000000;
constexpr float kCell = 0.05f;
constexpr float kHeightUnit = 0.001f;

struct SPart {
  meshtest::CTempFolder folder;
  std::string path;
  CKorStlDataPtr stl;
};

const SPart& Part() {
  static const std::unique_ptr<SPart> part = [] {
    auto p = std::make_unique<SPart>();
    p->path = p->folder.File("part.stl");
    std::string error;
    if (!meshtest::MakeTestPart(kTriangles, p->path, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    p->stl = CKorStlLoader::Load(p->path.c_str(), error);
    if (!p->stl) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return p;
  }();
  return *part;
}

double Count() { return Part().stl->GetTriCount(); }

void PerTriangle(benchmark::State& state) {
  state.counters["ns/triangle"] =
      benchmark::Counter(Count() * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Sorted over the part's box, one face info, the corners through the vertex manager.
void AddPart(CALPrjTriangulation& trg) {
  const CKorStlData& stl = *Part().stl;
  CKorPosition lo;
  CKorPosition hi;
  stl.GetBox(lo, hi);
  CALVertManager* vertices = trg.GetVertManager();
  vertices->SetSortBox(CALBox2d<double>(lo.x(), lo.y(), hi.x(), hi.y()), 1e-8);
  trg.AddFaceInfo(1, 0);
  for (const CKorTriangle* t = stl.GetFirstTriangle(); t; t = stl.GetNextTriangle(t)) {
    CALVertManager::CVertex* c[3];
    for (int k = 0; k < 3; ++k) c[k] = vertices->AddVertex({t->GetPos(k).x(), t->GetPos(k).y(), t->GetPos(k).z()});
    trg.AddTriangle(c[0], c[1], c[2]);
  }
}

void BM_Parse(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    CKorStlDataPtr stl = CKorStlLoader::Load(Part().path.c_str(), error);
    benchmark::DoNotOptimize(stl.get());
  }
  PerTriangle(state);
}

void BM_Merge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto trg = std::make_unique<CALPrjTriangulation>();
    state.ResumeTiming();
    AddPart(*trg);
    state.PauseTiming();
    trg.reset();
    state.ResumeTiming();
  }
  PerTriangle(state);
}

void BM_FinishInput(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto trg = std::make_unique<CALPrjTriangulation>();
    AddPart(*trg);
    state.ResumeTiming();
    trg->FinishInput();
    state.PauseTiming();
    trg.reset();
    state.ResumeTiming();
  }
  PerTriangle(state);
}

// Everything the tests and the NC bridge do to bring the part in: parse, merge, FinishInput.
void BM_Load(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    auto trg = std::make_unique<CALPrjTriangulation>();
    state.ResumeTiming();
    if (!meshtest::LoadStlIntoPrjTriangulation(Part().path.c_str(), *trg, error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    trg.reset();
    state.ResumeTiming();
  }
  PerTriangle(state);
}

void BM_ZBuffer(benchmark::State& state) {
  CALPrjTriangulation trg;
  meshtest::FillPrjTriangulation(*Part().stl, trg);
  const CALBox2d<double>& box = trg.GetBox();
  const int rows = static_cast<int>((box.Width() + 1) / kCell) + 1;
  const int columns = static_cast<int>((box.Height() + 1) / kCell) + 1;
  CALGrid<int> grid(rows, columns, {-10, -10}, kCell, kHeightUnit);
  for (auto _ : state) trg.CalcZBuffer(grid);
  PerTriangle(state);
  state.counters["cells"] = static_cast<double>(rows) * columns;
}

// The yardstick: every corner welded by its exact coordinates in a hash map.
void BM_HashWeld(benchmark::State& state) {
  struct SKey {
    uint32_t c[3];
    bool operator==(const SKey& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
  };
  struct SHash {
    size_t operator()(const SKey& k) const {
      uint64_t h = k.c[0] * 0x9E3779B97F4A7C15ull;
      h ^= (h >> 29) ^ (k.c[1] * 0xBF58476D1CE4E5B9ull);
      h ^= (h >> 31) ^ (k.c[2] * 0x94D049BB133111EBull);
      return static_cast<size_t>(h ^ (h >> 32));
    }
  };
  const CKorStlData& stl = *Part().stl;
  for (auto _ : state) {
    std::unordered_map<SKey, int, SHash> index;
    std::vector<int> corners;
    corners.reserve(static_cast<size_t>(stl.GetTriCount()) * 3);
    for (const CKorTriangle* t = stl.GetFirstTriangle(); t; t = stl.GetNextTriangle(t))
      for (int k = 0; k < 3; ++k) {
        const CKorPosition& p = t->GetPos(k);
        const SKey key{{std::bit_cast<uint32_t>(p.x()), std::bit_cast<uint32_t>(p.y()), std::bit_cast<uint32_t>(p.z())}};
        corners.push_back(index.emplace(key, static_cast<int>(index.size())).first->second);
      }
    benchmark::DoNotOptimize(corners.data());
    state.counters["vertices"] = static_cast<double>(index.size());
  }
  PerTriangle(state);
}

std::map<std::string, double>& NsPerTriangle() {
  static std::map<std::string, double> values;
  return values;
}

class CLoadReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("ns/triangle");
      if (run.run_type == Run::RT_Iteration && it != run.counters.end())
        NsPerTriangle()[run.run_name.function_name] = it->second.value * 1e9;
    }
  }
};

void PrintSummary() {
  const auto get = [](const char* name) {
    const auto it = NsPerTriangle().find(name);
    return it == NsPerTriangle().end() ? 0.0 : it->second;
  };
  std::printf("\n%.0f triangles, ns per triangle:\n", Count());
  for (const char* name : {"Parse", "Merge", "FinishInput", "Load", "ZBuffer", "HashWeld"})
    std::printf("  %-12s %8.1f\n", name, get(name));
  const double merge = get("Merge");
  const double weld = get("HashWeld");
  std::printf("vertex merge / hash-map weld: %.2f\n", weld > 0 ? merge / weld : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Part();
  for (const auto& [name, function] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"Parse", BM_Parse},
           {"Merge", BM_Merge},
           {"FinishInput", BM_FinishInput},
           {"Load", BM_Load},
           {"ZBuffer", BM_ZBuffer},
           {"HashWeld", BM_HashWeld}})
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
  CLoadReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
