#include "suitelibs/lattice/grid_simulate.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "suitelibs/lattice/grid_cspace.h"

namespace {

// Stock blocks are judged whole: a block is worth lowering when some path cell within reach lies
// below its highest cell.
constexpr int kBlock = 32;

bool RemovesNothing(int tip) { return tip <= static_cast<int>(0x80000002) || tip == INT_MAX; }

}  // namespace

template <class Tool>
void CALGridSimulate<Tool>::BuildLevels(const CALMatrix<int>& path) {
  mLevels.clear();
  const int rows = path.Rows(), cols = path.Columns();
  if (rows <= 0 || cols <= 0) return;
  mLevels.emplace_back(rows, cols);
  for (int i = 0; i < rows; ++i) {
    const int* in = path.Row(i);
    int* out = mLevels.back().Row(i);
    for (int j = 0; j < cols; ++j) out[j] = RemovesNothing(in[j]) ? INT_MAX : in[j];
  }
  while (mLevels.back().Rows() > 1 || mLevels.back().Columns() > 1) {
    const CALMatrix<int>& below = mLevels.back();
    const int r = below.Rows(), c = below.Columns();
    CALMatrix<int> level((r + 1) / 2, (c + 1) / 2);
    for (int i = 0; i < level.Rows(); ++i) {
      const int* a = below.Row(2 * i);
      const int* b = 2 * i + 1 < r ? below.Row(2 * i + 1) : a;
      int* out = level.Row(i);
      for (int j = 0; j < level.Columns(); ++j) {
        const int j1 = std::min(2 * j + 1, c - 1);
        out[j] = std::min(std::min(a[2 * j], a[j1]), std::min(b[2 * j], b[j1]));
      }
    }
    mLevels.push_back(std::move(level));
  }
}

template <class Tool>
void CALGridSimulate<Tool>::Descend(int level, int i, int j, const CALBox2d<int>& cells, int& best) const {
  const int v = mLevels[level](i, j);
  if (v >= best) return;
  const int r0 = i << level, c0 = j << level;
  const int r1 = std::min(((i + 1) << level) - 1, mLevels[0].Rows() - 1);
  const int c1 = std::min(((j + 1) << level) - 1, mLevels[0].Columns() - 1);
  if (r1 < cells.mMin.x || r0 > cells.mMax.x || c1 < cells.mMin.y || c0 > cells.mMax.y) return;
  if (r0 >= cells.mMin.x && r1 <= cells.mMax.x && c0 >= cells.mMin.y && c1 <= cells.mMax.y) {
    best = v;
    return;
  }
  const CALMatrix<int>& below = mLevels[level - 1];
  for (int ci = 2 * i; ci <= std::min(2 * i + 1, below.Rows() - 1); ++ci)
    for (int cj = 2 * j; cj <= std::min(2 * j + 1, below.Columns() - 1); ++cj) Descend(level - 1, ci, cj, cells, best);
}

template <class Tool>
int CALGridSimulate<Tool>::MinOver(const CALBox2d<int>& cells) const {
  if (mLevels.empty()) return INT_MAX;
  const CALBox2d<int> part = cells.Intersection({0, 0, mLevels[0].Rows() - 1, mLevels[0].Columns() - 1});
  if (part.IsEmpty()) return INT_MAX;
  int best = INT_MAX;
  Descend(NumOfLevels() - 1, 0, 0, part, best);
  return best;
}

template <class Tool>
bool CALGridSimulate<Tool>::Simulate(CALProgress* progress, const Tool& tool, const CALMatrix<int>& path,
                                     CALMatrix<int>& stock) {
  const CALCutterTable& table = tool.Table();
  if (path.Rows() != stock.Rows() || path.Columns() != stock.Columns() || table.IsEmpty()) return false;
  BuildLevels(path);
  const int rows = path.Rows(), cols = path.Columns();
  const auto nothingToDo = [&] {
    if (progress) CALProgress(1, *progress).Finish();
    return true;
  };
  if (mLevels.empty() || mLevels.back()(0, 0) == INT_MAX) return nothingToDo();

  // Per stock block its highest cell, and whether a path cell within reach lies below it.
  const int reach = table.Radius();
  const int blockRows = (rows + kBlock - 1) / kBlock, blockCols = (cols + kBlock - 1) / kBlock;
  CALMatrix<int> top(blockRows, blockCols);
  for (int bi = 0; bi < blockRows; ++bi)
    for (int bj = 0; bj < blockCols; ++bj) {
      int high = INT_MIN;
      for (int i = bi * kBlock; i < std::min(rows, (bi + 1) * kBlock); ++i) {
        const int* s = stock.Row(i);
        for (int j = bj * kBlock; j < std::min(cols, (bj + 1) * kBlock); ++j) high = std::max(high, s[j]);
      }
      CALBox2d<int> reached(bi * kBlock, bj * kBlock, (bi + 1) * kBlock - 1, (bj + 1) * kBlock - 1);
      reached.Grow(reach);
      top(bi, bj) = MinOver(reached) < high ? high : INT_MIN;  // INT_MIN: nothing to lower there
    }
  // A path cell reaches the blocks within k of its own; it can lower something only when it lies
  // below the highest of those worth lowering.
  const int k = (reach + kBlock - 1) / kBlock;
  CALMatrix<int> ceiling(blockRows, blockCols);
  bool any = false;
  for (int bi = 0; bi < blockRows; ++bi)
    for (int bj = 0; bj < blockCols; ++bj) {
      int high = INT_MIN;
      for (int i = std::max(0, bi - k); i <= std::min(blockRows - 1, bi + k); ++i)
        for (int j = std::max(0, bj - k); j <= std::min(blockCols - 1, bj + k); ++j) high = std::max(high, top(i, j));
      ceiling(bi, bj) = high;
      any = any || high != INT_MIN;
    }
  if (!any) return nothingToDo();
  CALMatrix<int> tips(rows, cols);
  const CALMatrix<int>& level0 = mLevels[0];
  for (int i = 0; i < rows; ++i) {
    const int* in = level0.Row(i);
    int* out = tips.Row(i);
    for (int j = 0; j < cols; ++j)
      out[j] = in[j] < ceiling(i / kBlock, j / kBlock) ? in[j] : static_cast<int>(0x80000001);
  }

  std::vector<int64_t> floor;
  CALCalcSweptSurface(progress, tips, table, floor);
  for (int i = 0; i < rows; ++i) {
    int* s = stock.Row(i);
    const int64_t* f = floor.data() + static_cast<size_t>(i) * cols;
    for (int j = 0; j < cols; ++j)
      if (f[j] < s[j]) s[j] = static_cast<int>(f[j]);
  }
  return true;
}

template class CALGridSimulate<CALTvxCompoundTool<int>>;
