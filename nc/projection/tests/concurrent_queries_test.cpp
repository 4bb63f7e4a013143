// Several threads query one compound cutter at once and get what one thread gets alone.

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "nc/projection/cutters/compound_tool.h"

namespace {

using V3 = CALVec3d<double>;

struct SAnswer {
  bool hit;
  double dist;
  V3 contact;
  int stage;
  bool operator==(const SAnswer& o) const {
    return hit == o.hit && (!hit || (dist == o.dist && contact == o.contact && stage == o.stage));
  }
};

std::vector<SAnswer> Answers(const CALCompoundTool& tool, const std::vector<V3>& points, int first, int count) {
  std::vector<SAnswer> out;
  const V3 dirs[3] = {V3(0, 0, -1), V3(0.6, 0.8, 0), V3(0.48, 0.36, -0.8)};
  for (int i = first; i < first + count; ++i) {
    const V3* p = &points[3 * i];
    const V3 pos(p->x + 1, p->y - 1, 12);
    const V3& dir = dirs[i % 3];
    const V3* tri[3] = {p, p + 1, p + 2};
    const V3* edge[2] = {p, p + 1};
    SAnswer a{};
    a.hit = tool.MoveToolTriangle(pos, tri, dir, a.dist, a.contact, a.stage);
    out.push_back(a);
    a = {};
    a.hit = tool.MoveToolEdge(pos, edge, dir, a.dist, a.contact, a.stage);
    out.push_back(a);
    a = {};
    a.hit = tool.MoveToolVertex(pos, *p, dir, a.dist, a.contact, a.stage);
    out.push_back(a);
  }
  return out;
}

TEST(ConcurrentQueriesTest, ThreadsShareOneCutter) {
  CALCompoundTool tool(6, 0, true, 1, 0, 0);
  tool.AddToolStage(8, 8, true, 4, 0, 0);
  tool.AddToolStage(8, 12, true, 1, 0.4, 10);
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-5, 5);
  const int elements = 4000;
  std::vector<V3> points;
  for (int i = 0; i < 3 * elements; ++i) points.push_back(V3(u(rng), u(rng), u(rng)));
  const std::vector<SAnswer> alone = Answers(tool, points, 0, elements);

  const int threads = 4;
  std::vector<std::vector<SAnswer>> parts(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] { parts[t] = Answers(tool, points, t * elements / threads, elements / threads); });
  }
  for (std::thread& w : workers) w.join();
  std::vector<SAnswer> together;
  for (const auto& part : parts) together.insert(together.end(), part.begin(), part.end());
  ASSERT_EQ(together.size(), alone.size());
  EXPECT_TRUE(together == alone);
}

}  // namespace
