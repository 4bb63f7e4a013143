#include "suitelibs/geomprim/poly_from_mat.h"

#include <array>
#include <vector>

namespace {

// Directions in counter-clockwise order: +x, +y, -x, -y.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

}  // namespace

int CALPolyFromMat::ExtractPolys(CALVector<CALClosedPoly2D>& out) const {
  out.Clear();
  const int rows = mPredicate.Rows();
  const int columns = mPredicate.Columns();
  if (rows < 0 || columns < 0) return 0;
  const int pr = rows + 2;
  const int pc = columns + 2;
  CALMatrix<unsigned char> values(pr, pc);
  values.Fill(mPredicate.OutsideValue() ? 1 : 0);
  mPredicate.FillValues(values);
  auto holds = [&](int x, int y) {  // padded cell indices; beyond the border nothing holds
    return x >= 0 && y >= 0 && x < pr && y < pc && values(x, y) != 0;
  };

  // Lattice points (x, y) of the padded matrix, 0 .. pr by 0 .. pc; padded cell (x, y) is the
  // square from point (x, y) to (x + 1, y + 1). Each point has at most two outgoing edges.
  const int px = pr + 1;
  const int py = pc + 1;
  std::vector<std::array<signed char, 2>> outgoing(static_cast<size_t>(px) * py, {-1, -1});
  auto addEdge = [&](int x, int y, int dir) {
    auto& slots = outgoing[static_cast<size_t>(x) * py + y];
    slots[slots[0] < 0 ? 0 : 1] = static_cast<signed char>(dir);
  };
  for (int x = 0; x < pr; ++x) {
    for (int y = 0; y < pc; ++y) {
      if (!holds(x, y)) continue;
      // The holding cell on the left of every edge.
      if (!holds(x, y - 1)) addEdge(x, y, 0);
      if (!holds(x + 1, y)) addEdge(x + 1, y, 1);
      if (!holds(x, y + 1)) addEdge(x + 1, y + 1, 2);
      if (!holds(x - 1, y)) addEdge(x, y + 1, 3);
    }
  }

  std::vector<std::array<bool, 2>> used(outgoing.size(), {false, false});
  std::vector<std::pair<int, int>> corners;
  for (int sx = 0; sx < px; ++sx) {
    for (int sy = 0; sy < py; ++sy) {
      for (int slot = 0; slot < 2; ++slot) {
        const size_t start = static_cast<size_t>(sx) * py + sy;
        if (outgoing[start][slot] < 0 || used[start][slot]) continue;
        // Follow the loop; at a point with two ways out take the left turn, so that cells
        // touching only at a corner stay apart.
        struct SStep {
          int x, y, dir;
        };
        std::vector<SStep> loop;
        int x = sx;
        int y = sy;
        int s = slot;
        while (true) {
          const size_t at = static_cast<size_t>(x) * py + y;
          used[at][s] = true;
          const int dir = outgoing[at][s];
          loop.push_back({x, y, dir});
          x += kDx[dir];
          y += kDy[dir];
          const size_t next = static_cast<size_t>(x) * py + y;
          const auto& ways = outgoing[next];
          if (ways[1] < 0) {
            s = 0;
          } else {
            const int left = (dir + 1) % 4;
            s = ways[0] == left ? 0 : ways[1] == left ? 1 : (ways[0] == dir ? 0 : 1);
          }
          if (used[next][s]) break;
        }
        // Corners only, from the first corner of the loop; in cell coordinates (padding off).
        const size_t n = loop.size();
        corners.clear();
        for (size_t k = 0; k < n; ++k) {
          const SStep& here = loop[k];
          const SStep& before = loop[(k + n - 1) % n];
          if (here.dir != before.dir) corners.push_back({here.x - 1, here.y - 1});
        }
        CALClosedPoly2D polygon(static_cast<int>(corners.size()));
        for (const auto& [u, v] : corners) polygon.AddPoint({static_cast<float>(u), static_cast<float>(v)});
        polygon.FinishInput();
        out.PushBack(polygon);
      }
    }
  }
  return out.Count();
}

void CALPolyFromMatBoolPredicate::FillValues(CALMatrix<unsigned char>& values) const {
  for (int r = 0; r < mRows; ++r)
    for (int c = 0; c < mColumns; ++c) values(r + 1, c + 1) = mMatrix->Get(r, c) != mInvert ? 1 : 0;
}

double CALPolyFromMatBoolPredicate::Value(int row, int column) const {
  if (row < 0 || column < 0 || row >= mRows || column >= mColumns) return mOutside ? 1.0 : -1.0;
  return mMatrix->Get(row, column) != mInvert ? 1.0 : -1.0;
}
