#include "suitelibs/lattice/connected_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace {

// Breadth-first 8-connected labelling of the 0 cells, regions numbered as their first cell comes
// in row-major order.
int Bfs(CALMatrix<int>& m, std::vector<CALBox2d<int>>& boxes) {
  const int rows = m.Rows(), cols = m.Columns();
  int next = 0;
  std::vector<char> seen(static_cast<size_t>(rows) * cols, 0);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      if (m(i, j) != 0 || seen[i * cols + j]) continue;
      CALBox2d<int> box(i, j, i, j);
      std::deque<std::pair<int, int>> queue{{i, j}};
      seen[i * cols + j] = 1;
      std::vector<std::pair<int, int>> cells;
      while (!queue.empty()) {
        const auto [a, b] = queue.front();
        queue.pop_front();
        cells.push_back({a, b});
        box.Extend(CALVec2d<int>(a, b));
        for (int da = -1; da <= 1; ++da)
          for (int db = -1; db <= 1; ++db) {
            const int x = a + da, y = b + db;
            if (x < 0 || y < 0 || x >= rows || y >= cols || seen[x * cols + y] || m(x, y) != 0) continue;
            seen[x * cols + y] = 1;
            queue.push_back({x, y});
          }
      }
      for (const auto& [a, b] : cells) m(a, b) = next;
      boxes.push_back(box);
      ++next;
    }
  return next;
}

void ExpectSameLabelling(const CALMatrix<int>& mask, const char* what) {
  CALMatrix<int> expected = mask, labels = mask, plain = mask;
  std::vector<CALBox2d<int>> expectedBoxes;
  const int count = Bfs(expected, expectedBoxes);
  CALVector<CALBox2d<int>> boxes;
  boxes.PushBack(CALBox2d<int>(7, 7, 7, 7));  // emptied first
  CALConnectedRegions regions;
  ASSERT_EQ(regions.FindRegions(labels, boxes, true), count) << what;
  ASSERT_EQ(regions.FindRegions(plain, false), count) << what;
  ASSERT_EQ(boxes.Count(), count) << what;
  for (int k = 0; k < count; ++k) EXPECT_EQ(boxes[k], expectedBoxes[k]) << what << " region " << k;
  for (int i = 0; i < mask.Rows(); ++i)
    for (int j = 0; j < mask.Columns(); ++j) {
      ASSERT_EQ(labels(i, j), expected(i, j)) << what << " at " << i << ", " << j;
      ASSERT_EQ(plain(i, j), expected(i, j)) << what << " at " << i << ", " << j;
    }
}

// Random masks of several densities and shapes (the other cells -1, some other values, which stay).
TEST(ConnectedRegionsTest, EqualsBreadthFirstLabelling) {
  std::mt19937 rng(3);
  const int shapes[][2] = {{1, 1}, {1, 40}, {40, 1}, {37, 53}, {64, 64}, {101, 17}};
  for (const auto& shape : shapes)
    for (double share : {0.1, 0.35, 0.5, 0.6, 0.9}) {
      std::uniform_real_distribution<double> pick(0, 1);
      CALMatrix<int> mask(shape[0], shape[1]);
      for (int i = 0; i < shape[0]; ++i)
        for (int j = 0; j < shape[1]; ++j) mask(i, j) = pick(rng) < share ? 0 : (pick(rng) < 0.9 ? -1 : 5);
      ExpectSameLabelling(mask, "random");
    }
}

// Cells touching at a corner join: a checkerboard is one region, and diagonal lines too.
TEST(ConnectedRegionsTest, DiagonalTouchingJoins) {
  CALMatrix<int> board(9, 12);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 12; ++j) board(i, j) = (i + j) % 2 == 0 ? 0 : -1;
  CALVector<CALBox2d<int>> boxes;
  CALMatrix<int> labels = board;
  EXPECT_EQ(CALConnectedRegions().FindRegions(labels, boxes, true), 1);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes[0], CALBox2d<int>(0, 0, 8, 11));
  ExpectSameLabelling(board, "checkerboard");

  // An anti-diagonal whose first cell comes after another region's first cell in row-major
  // order, and a region that wraps around another: labels follow the first cells.
  CALMatrix<int> m(6, 6);
  const char* rows[] = {"....#.", "...#..", "#.#...", "##....", "#..##.", "#..##."};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) m(i, j) = rows[i][j] == '#' ? 0 : -1;
  labels = m;
  ASSERT_EQ(CALConnectedRegions().FindRegions(labels, boxes, false), 2);
  EXPECT_EQ(labels(0, 4), 0);
  EXPECT_EQ(labels(5, 0), 0);
  EXPECT_EQ(labels(4, 3), 1);
  EXPECT_EQ(boxes[0], CALBox2d<int>(0, 0, 5, 4));
  EXPECT_EQ(boxes[1], CALBox2d<int>(4, 3, 5, 4));
  ExpectSameLabelling(m, "figure");
}

}  // namespace
