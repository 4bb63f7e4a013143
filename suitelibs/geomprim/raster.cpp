#include "suitelibs/geomprim/raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The parameters [enter, leave] of p(t) = a + t (b - a), t in [0, 1], inside the closed box;
// false when the segment misses it.
bool ClipToBox(const CALVec2d<double>& a, const CALVec2d<double>& b, double xlo, double xhi, double ylo, double yhi,
               double& enter, double& leave) {
  enter = 0.0;
  leave = 1.0;
  const double p[2] = {a.x, a.y};
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double lo[2] = {xlo, ylo};
  const double hi[2] = {xhi, yhi};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0.0) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    double ta = (lo[k] - p[k]) / d[k];
    double tb = (hi[k] - p[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    enter = std::max(enter, ta);
    leave = std::min(leave, tb);
    if (enter > leave) return false;
  }
  return true;
}

struct SCellHit {
  double enter;
  int i;
  int j;
};

CALVec2d<double> Centre(const CALVec2d<int>& c) { return {c.x + 0.5, c.y + 0.5}; }

}  // namespace

int CALRasterLine::Cover(const CALVec2d<double>& a, const CALVec2d<double>& b, double margin,
                         CALVector<CALVec2d<int>>& cells) {
  cells.Clear();
  // Cell indices are ints: segments beyond that range (or not numbers) have no cells.
  constexpr double kLimit = 1e9;
  for (double v : {a.x, a.y, b.x, b.y})
    if (!(std::abs(v) < kLimit)) return 0;
  const int sx = b.x >= a.x ? 1 : -1;
  const int sy = b.y >= a.y ? 1 : -1;
  const int i0 = static_cast<int>(std::ceil(std::min(a.x, b.x) - 1.0 - margin));
  const int i1 = static_cast<int>(std::floor(std::max(a.x, b.x) + margin));
  std::vector<SCellHit> hits;
  for (int i = i0; i <= i1; ++i) {
    // The part of the segment in the column, and the rows it can reach there.
    double enter = 0.0;
    double leave = 0.0;
    if (!ClipToBox(a, b, i - margin, i + 1.0 + margin, -1e300, 1e300, enter, leave)) continue;
    const double ya = a.y + enter * (b.y - a.y);
    const double yb = a.y + leave * (b.y - a.y);
    const int j0 = static_cast<int>(std::floor(std::min(ya, yb) - 1.0 - margin));
    const int j1 = static_cast<int>(std::floor(std::max(ya, yb) + margin)) + 1;
    for (int j = j0; j <= j1; ++j) {
      double e = 0.0;
      double l = 0.0;
      if (ClipToBox(a, b, i - margin, i + 1.0 + margin, j - margin, j + 1.0 + margin, e, l)) hits.push_back({e, i, j});
    }
  }
  std::sort(hits.begin(), hits.end(), [sx, sy](const SCellHit& p, const SCellHit& q) {
    if (p.enter != q.enter) return p.enter < q.enter;
    if (p.i != q.i) return p.i * sx < q.i * sx;
    return p.j * sy < q.j * sy;
  });
  for (const SCellHit& h : hits) cells.PushBack({h.i, h.j});
  return cells.Count();
}

int CALRasterLine::Rasterize(const CALVec2d<double>& a, const CALVec2d<double>& b, CALVector<CALVec2d<int>>& cells) {
  return Cover(a, b, 0.0, cells);
}

int CALRasterLine::Rasterize(const CALVec2d<float>& a, const CALVec2d<float>& b, CALVector<CALVec2d<int>>& cells) {
  return Cover(CALVec2d<double>(a), CALVec2d<double>(b), 0.0, cells);
}

int CALRasterLine::Rasterize(const CALVec2d<int>& a, const CALVec2d<int>& b, CALVector<CALVec2d<int>>& cells) {
  return Cover(Centre(a), Centre(b), 0.0, cells);
}

int CALRasterLine::RasterizeThick(const CALVec2d<float>& a, const CALVec2d<float>& b,
                                  CALVector<CALVec2d<int>>& cells) {
  return Cover(CALVec2d<double>(a), CALVec2d<double>(b), 0.5, cells);
}

int CALRasterLine::RasterizeThick(const CALVec2d<int>& a, const CALVec2d<int>& b, CALVector<CALVec2d<int>>& cells) {
  return Cover(Centre(a), Centre(b), 0.5, cells);
}

void CALRasterTriangle::Raster(const CALVec2d<int>& a, float za, const CALVec2d<int>& b, float zb,
                               const CALVec2d<int>& c, float zc) {
  const int xmin = std::min({a.x, b.x, c.x});
  const int xmax = std::max({a.x, b.x, c.x});
  const int ymin = std::min({a.y, b.y, c.y});
  const int ymax = std::max({a.y, b.y, c.y});
  const bool alongX = ymax - ymin < xmax - xmin;
  struct SCorner {
    double s, t, z;  // s along the stepping axis
  };
  const SCorner corners[3] = {{double(alongX ? a.x : a.y), double(alongX ? a.y : a.x), za},
                              {double(alongX ? b.x : b.y), double(alongX ? b.y : b.x), zb},
                              {double(alongX ? c.x : c.y), double(alongX ? c.y : c.x), zc}};
  const int first = alongX ? xmin : ymin;
  const int last = alongX ? xmax : ymax;
  for (int line = first; line <= last; ++line) {
    double lo = 0.0;
    double hi = 0.0;
    double zlo = 0.0;
    double zhi = 0.0;
    bool any = false;
    auto take = [&](double t, double z) {
      if (!any || t < lo) {
        lo = t;
        zlo = z;
      }
      if (!any || t > hi) {
        hi = t;
        zhi = z;
      }
      any = true;
    };
    for (int e = 0; e < 3; ++e) {
      const SCorner& p = corners[e];
      const SCorner& q = corners[(e + 1) % 3];
      if (p.s == q.s) {
        if (p.s == line) {
          take(p.t, p.z);
          take(q.t, q.z);
        }
      } else if ((line - p.s) * (line - q.s) <= 0) {
        const double f = (line - p.s) / (q.s - p.s);
        take(p.t + f * (q.t - p.t), p.z + f * (q.z - p.z));
      }
    }
    if (!any) continue;
    const int from = static_cast<int>(std::floor(lo + 0.5));
    const int to = static_cast<int>(std::floor(hi + 0.5));
    Span(alongX, line, from, static_cast<float>(zlo), to, static_cast<float>(zhi));
  }
}

// A one-cell span gets the higher of its two end heights.
void CALRasterTriangle::Span(bool alongX, int line, int from, float zFrom, int to, float zTo) {
  if (from == to) {
    const float h = std::max(zFrom, zTo);
    alongX ? Cell(line, from, h) : Cell(from, line, h);
    return;
  }
  const double slope = (double(zTo) - zFrom) / (to - from);
  for (int k = from; k <= to; ++k) {
    const float h = static_cast<float>(zFrom + slope * (k - from));
    alongX ? Cell(line, k, h) : Cell(k, line, h);
  }
}

void CALRasterTriangle2Cells::Raster(const CALVec2d<double>& p0, const CALVec2d<double>& p1,
                                     const CALVec2d<double>& p2, CInserter& inserter) const {
  // Grid coordinates: cell (i, j) is the closed square [i, i + 1] x [j, j + 1].
  const CALVec2d<double> origin = mGrid.mBox.mMin;
  const double inv = mGrid.mInvCellSize;
  const CALVec2d<double> p[3] = {(p0 - origin) * inv, (p1 - origin) * inv, (p2 - origin) * inv};
  const double umin = std::min({p[0].x, p[1].x, p[2].x});
  const double umax = std::max({p[0].x, p[1].x, p[2].x});
  if (!(std::isfinite(umin) && std::isfinite(umax))) return;
  const double uLimit = mGrid.mNx + 1.0;
  const int i0 = std::max(0, static_cast<int>(std::ceil(std::clamp(umin, -1.0, uLimit))) - 1);
  const int i1 = std::min(mGrid.mNx - 1, static_cast<int>(std::floor(std::clamp(umax, -1.0, uLimit))));
  for (int i = i0; i <= i1; ++i) {
    // The rows that the triangle reaches within the closed column [i, i + 1].
    double vlo = 0.0;
    double vhi = 0.0;
    bool any = false;
    auto take = [&](double v) {
      if (!any || v < vlo) vlo = v;
      if (!any || v > vhi) vhi = v;
      any = true;
    };
    for (int k = 0; k < 3; ++k) {
      if (p[k].x >= i && p[k].x <= i + 1.0) take(p[k].y);
      const CALVec2d<double>& a = p[k];
      const CALVec2d<double>& b = p[(k + 1) % 3];
      if (a.x == b.x) continue;
      for (const double x : {double(i), i + 1.0}) {
        if ((x - a.x) * (x - b.x) <= 0) take(a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y));
      }
    }
    if (!any || !(std::isfinite(vlo) && std::isfinite(vhi))) continue;
    const double vLimit = mGrid.mNy + 1.0;
    const int j0 = std::max(0, static_cast<int>(std::ceil(std::clamp(vlo, -1.0, vLimit))) - 1);
    const int j1 = std::min(mGrid.mNy - 1, static_cast<int>(std::floor(std::clamp(vhi, -1.0, vLimit))));
    for (int j = j0; j <= j1; ++j) inserter.Insert(i, j);
  }
}
