#include "suitelibs/lattice/ddf_3d.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace {

constexpr float kFar = 1e18f;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

CALDdf3D::CALDdf3D(const CALGrid<int>& grid, bool, bool, int)
    : mGrid(grid),
      mRows(grid.Rows()),
      mColumns(grid.Columns()),
      mCell(grid.CellSize() > 0 ? grid.CellSize() : 1.0),
      mZUnit(grid.ZUnit()),
      mSeedOf(static_cast<size_t>(mRows) * mColumns, -1),
      mDistance(static_cast<size_t>(mRows) * mColumns),
      mDirection(static_cast<size_t>(mRows) * mColumns) {
  for (int i = 0; i < mRows; ++i)
    for (int j = 0; j < mColumns; ++j) mDistance[Index(i, j)] = Defined(i, j) ? kFar : -kFar;
}

bool CALDdf3D::Defined(int row, int column) const {
  const int h = mGrid(row, column);
  return h > static_cast<int>(0x80000002) && h != INT_MAX;
}

double CALDdf3D::Length(double dx, double dy, double dz) const {
  return std::sqrt((dx * dx + dy * dy) * mCell * mCell + dz * dz);
}

bool CALDdf3D::SurfaceZ(double x, double y, double& z) const {
  if (!(x >= 0 && y >= 0 && x <= mRows - 1 && y <= mColumns - 1)) return false;
  const int i = std::min(static_cast<int>(x), std::max(mRows - 2, 0));
  const int j = std::min(static_cast<int>(y), std::max(mColumns - 2, 0));
  const int i1 = std::min(i + 1, mRows - 1), j1 = std::min(j + 1, mColumns - 1);
  if (!Defined(i, j) || !Defined(i1, j) || !Defined(i, j1) || !Defined(i1, j1)) return false;
  const double fx = x - i, fy = y - j;
  z = (Z(i, j) * (1 - fx) + Z(i1, j) * fx) * (1 - fy) + (Z(i, j1) * (1 - fx) + Z(i1, j1) * fx) * fy;
  return true;
}

CALDdf3D::SPoint CALDdf3D::Nearest(const SPivot& pivot, const SPoint& p) const {
  const double c2 = mCell * mCell;
  const double dx = pivot.b.x - pivot.a.x, dy = pivot.b.y - pivot.a.y, dz = pivot.b.z - pivot.a.z;
  const double len2 = (dx * dx + dy * dy) * c2 + dz * dz;
  if (len2 <= 0) return pivot.a;
  const double t = std::clamp((((p.x - pivot.a.x) * dx + (p.y - pivot.a.y) * dy) * c2 + (p.z - pivot.a.z) * dz) / len2, 0.0, 1.0);
  return {pivot.a.x + t * dx, pivot.a.y + t * dy, pivot.a.z + t * dz};
}

// Whether the straight line from a point to the node stays on the surface.
bool CALDdf3D::Straight(const SPoint& from, int row, int column, double length) const {
  const double tolerance = 0.05 * length + 2 * std::abs(mZUnit);
  const double z1 = Z(row, column);
  for (double f : {0.25, 0.5, 0.75}) {
    double surface;
    if (!SurfaceZ(from.x + (row - from.x) * f, from.y + (column - from.y) * f, surface)) return false;
    if (std::abs(from.z + (z1 - from.z) * f - surface) > tolerance) return false;
  }
  return true;
}

std::vector<CALDdf3D::SPivot> CALDdf3D::SeedChords() const {
  const double c2 = mCell * mCell;
  const auto dot = [c2](const SPoint& u, const SPoint& v) { return (u.x * v.x + u.y * v.y) * c2 + u.z * v.z; };
  const auto minus = [](const SPoint& u, const SPoint& v) { return SPoint{u.x - v.x, u.y - v.y, u.z - v.z}; };
  // The source points with their heights: of the two heights at the seed's distance, the one
  // nearer the surface there (the node's own height where the surface is not known).
  std::vector<SPoint> source(mSeeds.size());
  for (size_t k = 0; k < mSeeds.size(); ++k) {
    const SSeed& seed = mSeeds[k];
    const int i = seed.node / mColumns, j = seed.node % mColumns;
    const double sx = seed.source.x, sy = seed.source.y;
    const double flat = Length(sx - i, sy - j, 0);
    const double rise = std::sqrt(std::max(0.0, seed.distance * seed.distance - flat * flat));
    double z = Z(i, j), surface;
    if (SurfaceZ(sx, sy, surface)) z = std::abs(z + rise - surface) <= std::abs(z - rise - surface) ? z + rise : z - rise;
    source[k] = {sx, sy, z};
  }
  std::vector<SPivot> chords(mSeeds.size());
  for (size_t k = 0; k < mSeeds.size(); ++k) {
    const int i = mSeeds[k].node / mColumns, j = mSeeds[k].node % mColumns;
    const SPoint& s = source[k];
    const SPoint e = minus(Node(i, j), s);
    const double eLength = std::sqrt(dot(e, e));
    SPoint u{0, 0, 0};
    double lo = 0, hi = 0;
    bool along = false;
    for (int di = -2; di <= 2; ++di)
      for (int dj = -2; dj <= 2; ++dj) {
        const int a = i + di, b = j + dj;
        if (a < 0 || b < 0 || a >= mRows || b >= mColumns) continue;
        const int other = mSeedOf[Index(a, b)];
        if (other < 0 || other == static_cast<int>(k)) continue;
        const SPoint w = minus(source[other], s);
        const double length = std::sqrt(dot(w, w));
        if (length < 1e-6 * mCell || length > 3 * mCell) continue;
        const SPoint f = minus(Node(a, b), source[other]);
        const double fLength = std::sqrt(dot(f, f));
        // Both seeds see the chord square to their offsets (one of them off the boundary).
        if (std::max(eLength, fLength) < 0.01 * mCell) continue;
        if (std::abs(dot(e, w)) > 0.01 * eLength * length || std::abs(dot(f, w)) > 0.01 * fLength * length) continue;
        if (!along) {
          u = {w.x / length, w.y / length, w.z / length};
          hi = length;
          along = true;
          continue;
        }
        const double t = dot(w, u);
        const SPoint off = minus(w, SPoint{u.x * t, u.y * t, u.z * t});
        if (std::sqrt(dot(off, off)) > 0.01 * mCell) continue;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
    chords[k] = {{s.x + u.x * lo, s.y + u.y * lo, s.z + u.z * lo}, {s.x + u.x * hi, s.y + u.y * hi, s.z + u.z * hi}, 0.0, true};
  }
  return chords;
}

void CALDdf3D::AddZeroCell(int row, int column, float distance, int, const CALVec2d<float>& offset) {
  if (row < 0 || column < 0 || row >= mRows || column >= mColumns || !Defined(row, column)) return;
  if (!std::isfinite(distance) || !std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
  const size_t n = Index(row, column);
  const SSeed seed{static_cast<int>(n), std::max(0.0, static_cast<double>(distance)),
                   CALVec2d<float>(row + offset.x, column + offset.y)};
  if (mSeedOf[n] < 0) {
    mSeedOf[n] = static_cast<int>(mSeeds.size());
    mSeeds.push_back(seed);
  } else if (seed.distance < mSeeds[mSeedOf[n]].distance) {
    mSeeds[mSeedOf[n]] = seed;
  }
  mDistance[n] = static_cast<float>(mSeeds[mSeedOf[n]].distance);
  mDirection[n] = mSeeds[mSeedOf[n]].source - CALVec2d<float>(static_cast<float>(row), static_cast<float>(column));
}

void CALDdf3D::UpdateDistanceField() {
  const size_t nodes = static_cast<size_t>(mRows) * mColumns;
  std::vector<double> dist(nodes, kInfinity);
  std::vector<SPivot> pivot(nodes);
  std::vector<CALVec2d<float>> source(nodes);
  using SEntry = std::pair<double, int>;
  std::priority_queue<SEntry, std::vector<SEntry>, std::greater<SEntry>> queue;
  const std::vector<SPivot> chords = SeedChords();
  for (size_t k = 0; k < mSeeds.size(); ++k) {
    const SSeed& seed = mSeeds[k];
    dist[seed.node] = seed.distance;
    pivot[seed.node] = chords[k];
    source[seed.node] = seed.source;
    queue.push({seed.distance, seed.node});
  }
  while (!queue.empty()) {
    const auto [d, n] = queue.top();
    queue.pop();
    if (d > dist[n]) continue;
    const int i = n / mColumns, j = n % mColumns;
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj) {
        const int a = i + di, b = j + dj;
        if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= mRows || b >= mColumns || !Defined(a, b)) continue;
        const size_t m = Index(a, b);
        const SPivot& p = pivot[n];
        const SPoint to = Node(a, b);
        const SPoint from = Nearest(p, to);
        const double along = Length(from, to);
        double candidate = p.base + along;
        bool straight = Straight(from, a, b, along);
        if (!straight) candidate = d + Length(Node(i, j), to);
        if (candidate >= dist[m] * (1 - 1e-12)) continue;
        dist[m] = candidate;
        if (straight) {
          pivot[m] = p;
          source[m] = p.boundary ? CALVec2d<float>(static_cast<float>(from.x), static_cast<float>(from.y)) : source[n];
        } else {
          pivot[m] = {Node(i, j), Node(i, j), d, false};
          source[m] = source[n];
        }
        queue.push({candidate, static_cast<int>(m)});
      }
  }
  for (int i = 0; i < mRows; ++i)
    for (int j = 0; j < mColumns; ++j) {
      const size_t n = Index(i, j);
      if (!Defined(i, j)) {
        mDistance[n] = -kFar;
        mDirection[n] = {0, 0};
      } else if (dist[n] == kInfinity) {
        mDistance[n] = kFar;
        mDirection[n] = {0, 0};
      } else {
        mDistance[n] = static_cast<float>(dist[n]);
        mDirection[n] = source[n] - CALVec2d<float>(static_cast<float>(i), static_cast<float>(j));
      }
    }
}

void CALDdf3D::MakeOutside(int row, int column) {
  float& d = mDistance[Index(row, column)];
  if (d > 0)
    d = -d;
  else if (d == 0)
    d = -FLT_MIN;
}

void CALDdf3D::UpdateDistanceFieldWithContainment(const CALBoolMat& nodes) {
  for (int i = 0; i < mRows; ++i)
    for (int j = 0; j < mColumns; ++j)
      if (!nodes.IsInside(i, j) || !nodes.Get(i, j)) MakeOutside(i, j);
}
