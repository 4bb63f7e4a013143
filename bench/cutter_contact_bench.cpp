// Contact queries of the cutter stages, the inner loop of every projection: nanoseconds per
// MoveToolTriangle, MoveToolEdge and MoveToolVertex of a ball, a bull-nose and a conic stage
// dropped vertically onto random triangles, edges and vertices of a rough surface patch (about
// half of the queries touch). The time per iteration is the time per query.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/conic_tool.h"

namespace {

using V3 = CALVec3d<double>;

constexpr int kElements = 4096;

struct SScene {
  std::vector<V3> points;     // three per element
  std::vector<V3> positions;  // one tool position per element
};

const SScene& Scene() {
  static const SScene scene = [] {
    SScene s;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> xy(-8, 8);
    std::uniform_real_distribution<double> z(-2, 2);
    std::uniform_real_distribution<double> step(-3, 3);
    std::uniform_real_distribution<double> rise(-1, 1);
    for (int i = 0; i < kElements; ++i) {
      const V3 a(xy(rng), xy(rng), z(rng));
      s.points.push_back(a);
      s.points.push_back(a + V3(step(rng), step(rng), rise(rng)));
      s.points.push_back(a + V3(step(rng), step(rng), rise(rng)));
      // Over the element, so that about half of the drops touch it.
      s.positions.push_back(V3(a.x + step(rng), a.y + step(rng), 20));
    }
    return s;
  }();
  return scene;
}

std::unique_ptr<CALTool> MakeStage(int kind) {
  switch (kind) {
    case 0:
      return std::make_unique<CALBallTool>(6, 0, true);
    case 1:
      return std::make_unique<CALBullNoseTool>(10, 1, 0, true);
    default:
      return std::make_unique<CALConicTool>(6, 20, 0.2, 1, 0, true);
  }
}

template <class Query>
void Run(benchmark::State& state, int kind, const Query& query) {
  const std::unique_ptr<CALTool> stage = MakeStage(kind);
  const SScene& scene = Scene();
  const V3 down(0, 0, -1);
  int i = 0;
  int64_t touches = 0;
  for (auto _ : state) {
    const V3* p = &scene.points[3 * i];
    double dist;
    V3 contact;
    touches += query(*stage, scene.positions[i], p, down, dist, contact);
    benchmark::DoNotOptimize(dist);
    benchmark::DoNotOptimize(contact);
    i = (i + 1) % kElements;
  }
  state.counters["touch share"] = static_cast<double>(touches) / static_cast<double>(state.iterations());
}

void BM_MoveToolTriangle(benchmark::State& state, int kind) {
  Run(state, kind, [](const CALTool& s, const V3& pos, const V3* p, const V3& d, double& dist, V3& c) {
    const V3* tri[3] = {p, p + 1, p + 2};
    return s.MoveToolTriangle(pos, tri, d, dist, c);
  });
}

void BM_MoveToolEdge(benchmark::State& state, int kind) {
  Run(state, kind, [](const CALTool& s, const V3& pos, const V3* p, const V3& d, double& dist, V3& c) {
    const V3* edge[2] = {p, p + 1};
    return s.MoveToolEdge(pos, edge, d, dist, c);
  });
}

void BM_MoveToolVertex(benchmark::State& state, int kind) {
  Run(state, kind, [](const CALTool& s, const V3& pos, const V3* p, const V3& d, double& dist, V3& c) {
    return s.MoveToolVertex(pos, *p, d, dist, c);
  });
}

BENCHMARK_CAPTURE(BM_MoveToolTriangle, ball, 0);
BENCHMARK_CAPTURE(BM_MoveToolTriangle, bull_nose, 1);
BENCHMARK_CAPTURE(BM_MoveToolTriangle, conic, 2);
BENCHMARK_CAPTURE(BM_MoveToolEdge, ball, 0);
BENCHMARK_CAPTURE(BM_MoveToolEdge, bull_nose, 1);
BENCHMARK_CAPTURE(BM_MoveToolEdge, conic, 2);
BENCHMARK_CAPTURE(BM_MoveToolVertex, ball, 0);
BENCHMARK_CAPTURE(BM_MoveToolVertex, bull_nose, 1);
BENCHMARK_CAPTURE(BM_MoveToolVertex, conic, 2);

}  // namespace

BENCHMARK_MAIN();
