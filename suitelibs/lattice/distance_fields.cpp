#include "suitelibs/lattice/distance_fields.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "suitelibs/lattice/band_jobs.h"

namespace {

constexpr float kFar = 1e18f;

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

// The exact squared distance transform of a seed mask: rowSink(i, squares) receives, for every row,
// the smallest di^2 + dj^2 to a seed for each column. There must be at least one seed. Columns
// first (per column the row distance g to the nearest seed of the column), then rows (the lower
// envelope of the parabolas (j - u)^2 + g(u)^2), each in bands on the parallel-threads handler.
void SquaredTransform(int rows, int cols, const std::vector<uint8_t>& seeds,
                      const std::function<void(int, const int64_t*)>& rowSink) {
  const int32_t none = rows + cols + 1;  // no seed in the column
  // Every entry is written by the column pass before it is read.
  const std::unique_ptr<int32_t[]> column(new int32_t[static_cast<size_t>(rows) * cols]);
  int32_t* const g = column.get();
  const int columnBands = CALBandCount(cols);
  CALRunBands(
      columnBands,
      [&](int b) {
        const int c0 = static_cast<int>(static_cast<int64_t>(cols) * b / columnBands);
        const int c1 = static_cast<int>(static_cast<int64_t>(cols) * (b + 1) / columnBands);
        for (int j = c0; j < c1; ++j) g[j] = seeds[j] ? 0 : none;
        for (int i = 1; i < rows; ++i) {
          const uint8_t* s = seeds.data() + static_cast<size_t>(i) * cols;
          const int32_t* above = g + static_cast<size_t>(i - 1) * cols;
          int32_t* row = g + static_cast<size_t>(i) * cols;
          for (int j = c0; j < c1; ++j) row[j] = s[j] ? 0 : std::min(above[j] + 1, none);
        }
        for (int i = rows - 2; i >= 0; --i) {
          const int32_t* below = g + static_cast<size_t>(i + 1) * cols;
          int32_t* row = g + static_cast<size_t>(i) * cols;
          for (int j = c0; j < c1; ++j) row[j] = std::min(row[j], below[j] + 1);
        }
      },
      u"Distance transform columns");
  const int rowBands = CALBandCount(rows);
  CALRunBands(
      rowBands,
      [&](int b) {
        const int r0 = static_cast<int>(static_cast<int64_t>(rows) * b / rowBands);
        const int r1 = static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / rowBands);
        std::vector<int> s(cols), t(cols);
        std::vector<int64_t> squares(cols);
        for (int i = r0; i < r1; ++i) {
          const int32_t* gi = g + static_cast<size_t>(i) * cols;
          const auto f = [gi](int64_t x, int u) { return (x - u) * (x - u) + int64_t(gi[u]) * gi[u]; };
          int q = -1;
          for (int u = 0; u < cols; ++u) {
            if (gi[u] == none) continue;
            while (q >= 0 && f(t[q], s[q]) > f(t[q], u)) --q;
            if (q < 0) {
              q = 0;
              s[0] = u;
              t[0] = 0;
              continue;
            }
            // The first column from which u is nearer than s[q].
            const int64_t v = s[q];
            const int64_t sep =
                FloorDiv(int64_t(u) * u - v * v + int64_t(gi[u]) * gi[u] - int64_t(gi[v]) * gi[v], 2 * (u - v));
            if (sep + 1 < cols) {
              ++q;
              s[q] = u;
              t[q] = static_cast<int>(sep + 1);
            }
          }
          for (int u = cols - 1; u >= 0; --u) {
            squares[u] = f(u, s[q]);
            if (u == t[q]) --q;
          }
          rowSink(i, squares.data());
        }
      },
      u"Distance transform rows");
}

}  // namespace

CALDdfGrid::CALDdfGrid(int rows, int columns)
    : mRows(std::max(rows, 0)), mColumns(std::max(columns, 0)), mSeeds(static_cast<size_t>(mRows) * mColumns) {}

void CALDdfGrid::AddCell(int row, int column) {
  if (row < 0 || column < 0 || row >= mRows || column >= mColumns) return;
  mSeeds[static_cast<size_t>(row) * mColumns + column] = 1;
  mAny = true;
}

void CALDdfGrid::Calculate(CALMatrix<float>& out) const {
  out.SetSize(mRows, mColumns);
  if (!mAny) {
    for (int i = 0; i < mRows; ++i) std::fill_n(out.Row(i), mColumns, kFar);
    return;
  }
  SquaredTransform(mRows, mColumns, mSeeds, [&out, this](int i, const int64_t* squares) {
    float* o = out.Row(i);
    for (int j = 0; j < mColumns; ++j) o[j] = static_cast<float>(std::sqrt(static_cast<double>(squares[j])));
  });
}

namespace {

struct SBox {
  double x0, y0, x1, y1;
};

template <class Seg>
double SegmentSq(double px, double py, const Seg& s) {
  const double dx = s.bx - s.ax, dy = s.by - s.ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double qx = s.ax + t * dx - px, qy = s.ay + t * dy - py;
  return qx * qx + qy * qy;
}

double PointBoxSq(double px, double py, const SBox& b) {
  const double dx = std::max({b.x0 - px, 0.0, px - b.x1});
  const double dy = std::max({b.y0 - py, 0.0, py - b.y1});
  return dx * dx + dy * dy;
}

// Whether the segment meets the closed box (Liang-Barsky clipping).
template <class Seg>
bool SegmentMeetsBox(const Seg& s, const SBox& b) {
  double t0 = 0, t1 = 1;
  const auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  const double dx = s.bx - s.ax, dy = s.by - s.ay;
  return clip(-dx, s.ax - b.x0) && clip(dx, b.x1 - s.ax) && clip(-dy, s.ay - b.y0) && clip(dy, b.y1 - s.ay);
}

// Cells of the grid by aligned blocks of 2^level x 2^level, each with the segments that can be
// nearest somewhere in it: an upper bound U of the distance over the whole block (the farthest
// seed cell distance in it, or a segment's distance at the block's farthest corner: distance to a
// segment is convex) rules out every segment farther than U from the block.
template <class Seg>
class CSegmentField {
 public:
  CSegmentField(int rows, int cols, const std::vector<int64_t>* cellSquares, const std::vector<Seg>& segments,
                CALMatrix<float>& out)
      : mRows(rows), mCols(cols), mCellSquares(cellSquares), mSegments(segments), mOut(out) {
    int top = 0;
    while ((1 << top) < std::max(rows, cols)) ++top;
    // Per level, the largest squared seed cell distance of each block (level 0 the cells).
    if (mCellSquares) {
      mLevels.resize(top + 1);
      for (int level = 1; level <= top; ++level) {
        const int r = (rows + (1 << level) - 1) >> level, c = (cols + (1 << level) - 1) >> level;
        std::vector<int64_t>& m = mLevels[level];
        m.assign(static_cast<size_t>(r) * c, INT64_MIN);
        const int br = (rows + (1 << (level - 1)) - 1) >> (level - 1), bc = (cols + (1 << (level - 1)) - 1) >> (level - 1);
        for (int i = 0; i < br; ++i)
          for (int j = 0; j < bc; ++j) {
            const int64_t v = MaxCellSquare(level - 1, i, j, bc);
            int64_t& to = m[static_cast<size_t>(i >> 1) * c + (j >> 1)];
            to = std::max(to, v);
          }
      }
    }
    mTop = top;
  }

  // The blocks a few levels below the top go out as jobs on the parallel-threads handler; each
  // writes its own cells.
  void Run() {
    std::vector<int> all(mSegments.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
    std::vector<std::vector<int>> scratch(mTop + 1);
    const int split = 6;  // blocks of 64 x 64 cells
    if (mTop <= split) {
      Block(mTop, 0, 0, all, scratch, nullptr, -1);
      return;
    }
    std::vector<STask> tasks;
    Block(mTop, 0, 0, all, scratch, &tasks, split);
    const int bands = CALBandCount(static_cast<int>(tasks.size()));
    CALRunBands(
        bands,
        [&](int b) {
          std::vector<std::vector<int>> own(mTop + 1);
          for (size_t t = b; t < tasks.size(); t += bands)
            Block(tasks[t].level, tasks[t].bi, tasks[t].bj, tasks[t].candidates, own, nullptr, -1);
        },
        u"Distance to segments");
  }

 private:
  int64_t MaxCellSquare(int level, int i, int j, int levelCols) const {
    if (level == 0) return (*mCellSquares)[static_cast<size_t>(i) * mCols + j];
    return mLevels[level][static_cast<size_t>(i) * levelCols + j];
  }

  double CellSquare(int i, int j) const {
    if (!mCellSquares) return std::numeric_limits<double>::infinity();
    const int64_t v = (*mCellSquares)[static_cast<size_t>(i) * mCols + j];
    return v == INT64_MAX ? std::numeric_limits<double>::infinity() : static_cast<double>(v);
  }

  struct STask {
    int level, bi, bj;
    std::vector<int> candidates;
  };

  // A block with the segments that may be nearest in it; scratch holds the kept segments per
  // level. With tasks, blocks of the split level are handed out instead of computed.
  void Block(int level, int bi, int bj, const std::vector<int>& candidates, std::vector<std::vector<int>>& scratch,
             std::vector<STask>* tasks, int split) {
    const int r0 = bi << level, c0 = bj << level;
    if (r0 >= mRows || c0 >= mCols) return;
    if (tasks && level == split) {
      tasks->push_back({level, bi, bj, candidates});
      return;
    }
    const int r1 = std::min(((bi + 1) << level) - 1, mRows - 1), c1 = std::min(((bj + 1) << level) - 1, mCols - 1);
    const SBox box{double(r0), double(c0), double(r1), double(c1)};
    double bound = std::numeric_limits<double>::infinity();
    if (mCellSquares) {
      const int levelCols = (mCols + (1 << level) - 1) >> level;
      const int64_t v = MaxCellSquare(level, bi, bj, levelCols);
      if (v != INT64_MAX) bound = static_cast<double>(v);
    }
    for (int k : candidates) {
      const Seg& s = mSegments[k];
      const double far = std::max({SegmentSq(box.x0, box.y0, s), SegmentSq(box.x1, box.y0, s),
                                   SegmentSq(box.x0, box.y1, s), SegmentSq(box.x1, box.y1, s)});
      bound = std::min(bound, far);
    }
    std::vector<int>& kept = scratch[level];
    kept.clear();
    const double limit = bound * (1 + 1e-9) + 1e-9;
    for (int k : candidates) {
      const Seg& s = mSegments[k];
      double near = 0;
      if (!SegmentMeetsBox(s, box)) {
        near = std::min(PointBoxSq(s.ax, s.ay, box), PointBoxSq(s.bx, s.by, box));
        near = std::min({near, SegmentSq(box.x0, box.y0, s), SegmentSq(box.x1, box.y0, s),
                         SegmentSq(box.x0, box.y1, s), SegmentSq(box.x1, box.y1, s)});
      }
      if (near <= limit) kept.push_back(k);
    }
    if (level <= 3 || kept.size() <= 4) {
      for (int i = r0; i <= r1; ++i) {
        float* o = mOut.Row(i);
        for (int j = c0; j <= c1; ++j) {
          double best = CellSquare(i, j);
          for (int k : kept) best = std::min(best, SegmentSq(i, j, mSegments[k]));
          o[j] = best == std::numeric_limits<double>::infinity() ? kFar : static_cast<float>(std::sqrt(best));
        }
      }
      return;
    }
    for (int ci = 2 * bi; ci <= 2 * bi + 1; ++ci)
      for (int cj = 2 * bj; cj <= 2 * bj + 1; ++cj) Block(level - 1, ci, cj, kept, scratch, tasks, split);
  }

  int mRows, mCols, mTop = 0;
  const std::vector<int64_t>* mCellSquares;
  const std::vector<Seg>& mSegments;
  CALMatrix<float>& mOut;
  std::vector<std::vector<int64_t>> mLevels;
};

}  // namespace

CALDdfAccurate::CALDdfAccurate(int rows, int columns) : mCells(rows, columns) {}

void CALDdfAccurate::AddCell(int row, int column) { mCells.AddCell(row, column); }

void CALDdfAccurate::AddPolygon(const CALPolygonInterface& polygon, bool, bool closed) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < polygon.NumOfVertices(); ++i) {
    const double x = polygon.GetX(i), y = polygon.GetY(i);
    if (std::isfinite(x) && std::isfinite(y)) points.emplace_back(x, y);
  }
  const size_t n = points.size();
  if (n == 1) mSegments.push_back({points[0].first, points[0].second, points[0].first, points[0].second});
  for (size_t k = 0; k + 1 < n; ++k)
    mSegments.push_back({points[k].first, points[k].second, points[k + 1].first, points[k + 1].second});
  if (closed && n >= 3)
    mSegments.push_back({points[n - 1].first, points[n - 1].second, points[0].first, points[0].second});
}

void CALDdfAccurate::Calculate(CALMatrix<float>& out) const {
  const int rows = Rows(), cols = Columns();
  if (mSegments.empty()) {
    mCells.Calculate(out);
    return;
  }
  out.SetSize(rows, cols);
  if (rows == 0 || cols == 0) return;
  std::vector<int64_t> squares;
  if (mCells.mAny) {
    squares.resize(static_cast<size_t>(rows) * cols);
    SquaredTransform(rows, cols, mCells.mSeeds, [&squares, cols](int i, const int64_t* row) {
      std::copy_n(row, cols, squares.data() + static_cast<size_t>(i) * cols);
    });
  }
  CSegmentField<SSegment> field(rows, cols, mCells.mAny ? &squares : nullptr, mSegments, out);
  field.Run();
}
