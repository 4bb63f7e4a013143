#include "suitelibs/lattice/grid_triangulation.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace {

bool HasHeight(int v) { return v > static_cast<int>(0x80000002) && v != INT_MAX; }

class CBuilder {
 public:
  CBuilder(const CALGrid<int>& grid, double tolerance) : mGrid(grid), mTolerance(tolerance) {
    mRows = grid.Rows();
    mCols = grid.Columns();
    mSquareRows = std::max(0, mRows - 1);
    mSquareCols = std::max(0, mCols - 1);
  }

  bool Build(int floor, CALSimpleTriangulation& out);

 private:
  struct SLeaf {
    int i, j, size;
  };

  bool Square(int i, int j) const {
    return i >= 0 && j >= 0 && i < mSquareRows && j < mSquareCols && mSquares[static_cast<size_t>(i) * mSquareCols + j];
  }
  double Z(int i, int j) const { return static_cast<double>(mGrid(i, j)) * mGrid.ZUnit(); }
  bool Merged(size_t level, int i, int j) const {
    const int s = 1 << level;
    const int cols = (mSquareCols + s - 1) / s;
    return mMerged[level][static_cast<size_t>(i) * cols + j] != 0;
  }
  bool Flat(int i0, int j0, int s) const;
  void MergeLevels();
  void Collect(size_t level, int i, int j);
  int Vertex(int i, int j, bool alternate);
  // The vertex of corner node (i, j) for the leaf whose square there is (si, sj): squares that
  // touch at that node only diagonally get a copy each.
  int Corner(int i, int j, int si, int sj);

  const CALGrid<int>& mGrid;
  double mTolerance;
  int mRows = 0, mCols = 0, mSquareRows = 0, mSquareCols = 0;
  std::vector<char> mSquares;
  std::vector<std::vector<char>> mMerged;  // per level: blocks of 2^level squares that are leaves or inside one
  std::vector<SLeaf> mLeaves;
  std::vector<char> mUsed;                 // nodes that are corners of a leaf
  std::vector<int> mIds, mAltIds;          // top vertex of each node, and its copy
  std::vector<CALVec3d<float>> mTop;
};

// The heights of the block's nodes lie within half the tolerance of their least-squares plane
// (on a square lattice the plane's slopes along i and j separate).
bool CBuilder::Flat(int i0, int j0, int s) const {
  const int n = s + 1;
  const double c = 0.5 * s;
  double sz = 0, siz = 0, sjz = 0, sdd = 0;
  for (int k = 0; k < n; ++k) sdd += (k - c) * (k - c);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double z = Z(i0 + i, j0 + j);
      sz += z;
      siz += (i - c) * z;
      sjz += (j - c) * z;
    }
  const double mean = sz / (static_cast<double>(n) * n);
  const double bi = siz / (sdd * n), bj = sjz / (sdd * n);
  const double limit = 0.5 * mTolerance;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (std::abs(Z(i0 + i, j0 + j) - (mean + bi * (i - c) + bj * (j - c))) > limit) return false;
  return true;
}

void CBuilder::MergeLevels() {
  mMerged.push_back(mSquares);
  for (size_t level = 1;; ++level) {
    const int s = 1 << level;
    if (s > std::max(mSquareRows, mSquareCols)) break;
    const int rows = (mSquareRows + s - 1) / s, cols = (mSquareCols + s - 1) / s;
    std::vector<char> merged(static_cast<size_t>(rows) * cols, 0);
    bool any = false;
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        if ((i + 1) * s > mSquareRows || (j + 1) * s > mSquareCols) continue;
        if (!Merged(level - 1, 2 * i, 2 * j) || !Merged(level - 1, 2 * i + 1, 2 * j) ||
            !Merged(level - 1, 2 * i, 2 * j + 1) || !Merged(level - 1, 2 * i + 1, 2 * j + 1))
          continue;
        if (!Flat(i * s, j * s, s)) continue;
        merged[static_cast<size_t>(i) * cols + j] = 1;
        any = true;
      }
    if (!any) break;
    mMerged.push_back(std::move(merged));
  }
}

void CBuilder::Collect(size_t level, int i, int j) {
  const int s = 1 << level;
  if (i * s >= mSquareRows || j * s >= mSquareCols) return;
  if (Merged(level, i, j)) {
    mLeaves.push_back({i * s, j * s, s});
    return;
  }
  if (level == 0) return;
  for (int di = 0; di < 2; ++di)
    for (int dj = 0; dj < 2; ++dj) Collect(level - 1, 2 * i + di, 2 * j + dj);
}

int CBuilder::Vertex(int i, int j, bool alternate) {
  int& id = (alternate ? mAltIds : mIds)[static_cast<size_t>(i) * mCols + j];
  if (id < 0) {
    id = static_cast<int>(mTop.size());
    mTop.push_back({mGrid.CellX(i), mGrid.CellY(j), static_cast<float>(Z(i, j))});
  }
  return id;
}

int CBuilder::Corner(int i, int j, int si, int sj) {
  const bool ne = Square(i, j), nw = Square(i - 1, j), sw = Square(i - 1, j - 1), se = Square(i, j - 1);
  const bool alternate = (ne && sw && !nw && !se && si == i - 1 && sj == j - 1) ||
                         (nw && se && !ne && !sw && si == i && sj == j - 1);
  return Vertex(i, j, alternate);
}

bool CBuilder::Build(int floor, CALSimpleTriangulation& out) {
  if (!(mGrid.ZUnit() > 0) || mSquareRows == 0 || mSquareCols == 0) return false;
  mSquares.assign(static_cast<size_t>(mSquareRows) * mSquareCols, 0);
  bool any = false;
  int lowest = INT_MAX;
  for (int i = 0; i < mSquareRows; ++i)
    for (int j = 0; j < mSquareCols; ++j) {
      const int v[4] = {mGrid(i, j), mGrid(i + 1, j), mGrid(i, j + 1), mGrid(i + 1, j + 1)};
      if (!HasHeight(v[0]) || !HasHeight(v[1]) || !HasHeight(v[2]) || !HasHeight(v[3])) continue;
      mSquares[static_cast<size_t>(i) * mSquareCols + j] = 1;
      any = true;
      lowest = std::min({lowest, v[0], v[1], v[2], v[3]});
    }
  if (!any) return false;
  const float floorZ = static_cast<float>(static_cast<double>(std::min(floor, lowest)) * mGrid.ZUnit());

  MergeLevels();
  const size_t top = mMerged.size() - 1;
  const int s = 1 << top;
  for (int i = 0; i * s < mSquareRows; ++i)
    for (int j = 0; j * s < mSquareCols; ++j) Collect(top, i, j);

  mUsed.assign(static_cast<size_t>(mRows) * mCols, 0);
  for (const SLeaf& leaf : mLeaves)
    for (const auto& [i, j] : {std::pair{leaf.i, leaf.j}, std::pair{leaf.i + leaf.size, leaf.j},
                              std::pair{leaf.i, leaf.j + leaf.size}, std::pair{leaf.i + leaf.size, leaf.j + leaf.size}})
      mUsed[static_cast<size_t>(i) * mCols + j] = 1;
  mIds.assign(mUsed.size(), -1);
  mAltIds.assign(mUsed.size(), -1);

  std::vector<std::array<int, 3>> triangles;
  std::vector<std::array<int, 2>> walls;  // top edges on the border, in the order that keeps the solid left
  struct SPoint {
    int id, i, j, side;
  };
  std::vector<SPoint> ring;
  const auto used = [&](int i, int j) { return mUsed[static_cast<size_t>(i) * mCols + j] != 0; };
  for (const SLeaf& leaf : mLeaves) {
    const int i0 = leaf.i, j0 = leaf.j, i1 = i0 + leaf.size, j1 = j0 + leaf.size;
    // The leaf's border counter-clockwise (x along rows, y along columns), with the nodes that
    // neighbouring leaves use.
    ring.clear();
    ring.push_back({Corner(i0, j0, i0, j0), i0, j0, 0});
    for (int i = i0 + 1; i < i1; ++i)
      if (used(i, j0)) ring.push_back({Vertex(i, j0, false), i, j0, 0});
    ring.push_back({Corner(i1, j0, i1 - 1, j0), i1, j0, 1});
    for (int j = j0 + 1; j < j1; ++j)
      if (used(i1, j)) ring.push_back({Vertex(i1, j, false), i1, j, 1});
    ring.push_back({Corner(i1, j1, i1 - 1, j1 - 1), i1, j1, 2});
    for (int i = i1 - 1; i > i0; --i)
      if (used(i, j1)) ring.push_back({Vertex(i, j1, false), i, j1, 2});
    ring.push_back({Corner(i0, j1, i0, j1 - 1), i0, j1, 3});
    for (int j = j1 - 1; j > j0; --j)
      if (used(i0, j)) ring.push_back({Vertex(i0, j, false), i0, j, 3});

    if (ring.size() == 4) {
      triangles.push_back({ring[0].id, ring[1].id, ring[2].id});
      triangles.push_back({ring[0].id, ring[2].id, ring[3].id});
    } else {
      const int centre = Vertex(i0 + leaf.size / 2, j0 + leaf.size / 2, false);
      for (size_t k = 0; k < ring.size(); ++k) triangles.push_back({centre, ring[k].id, ring[(k + 1) % ring.size()].id});
    }
    // Walls where the square across a border piece has no height.
    for (size_t k = 0; k < ring.size(); ++k) {
      const SPoint& a = ring[k];
      const SPoint& b = ring[(k + 1) % ring.size()];
      const bool across = a.side == 0   ? Square(a.i, j0 - 1)
                          : a.side == 1 ? Square(i1, a.j)
                          : a.side == 2 ? Square(a.i - 1, j1)
                                        : Square(i0 - 1, a.j - 1);
      if (!across) walls.push_back({a.id, b.id});
    }
  }

  // Top vertices, then their copies on the floor.
  const int base = out.NumOfVertices();
  const int count = static_cast<int>(mTop.size());
  for (const CALVec3d<float>& p : mTop) out.AddVertex(p);
  for (const CALVec3d<float>& p : mTop) out.AddVertex({p.x, p.y, floorZ});
  for (const auto& t : triangles) {
    out.AddTriangle(base + t[0], base + t[1], base + t[2]);
    out.AddTriangle(base + count + t[0], base + count + t[2], base + count + t[1]);
  }
  for (const auto& [a, b] : walls) {
    out.AddTriangle(base + b, base + a, base + count + a);
    out.AddTriangle(base + b, base + count + a, base + count + b);
  }
  return true;
}

}  // namespace

bool CALgtGridTriangulation1::CreateTriangulation(double tolerance, CALSimpleTriangulation& out) const {
  CBuilder builder(mGrid, tolerance);
  return builder.Build(mFloor, out);
}
