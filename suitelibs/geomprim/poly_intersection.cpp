#include "suitelibs/geomprim/poly_intersection.h"

#include <algorithm>
#include <cmath>

#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/dilute_poly.h"

namespace {

double PointSegmentDistance(const CALVec2d<double>& p, const CALVec2d<double>& a, const CALVec2d<double>& b) {
  return NALPolyGeom::SegmentDistance(a, b, p);
}

}  // namespace

void CALPolyIntersection::AddPolygon(const CALPolygonInterface& polygon, int group) {
  const int n = polygon.NumOfVertices();
  const int id = mPolygons++;
  const int edges = n < 2 ? 0 : polygon.Closed() ? n : n - 1;
  const size_t first = mEdges.size();
  int sequence = 0;
  for (int k = 0; k < edges; ++k) {
    const int j = k + 1 == n ? 0 : k + 1;
    const CALVec2d<double> a(polygon.GetX(k), polygon.GetY(k));
    const CALVec2d<double> b(polygon.GetX(j), polygon.GetY(j));
    if (a == b) continue;
    mEdges.push_back({a, b, id, k, sequence++, -1, group});
  }
  if (polygon.Closed() && sequence > 0) {
    for (size_t e = first; e < mEdges.size(); ++e) mEdges[e].lastInLoop = sequence - 1;
  }
}

bool CALPolyIntersection::EdgesMeet(const CALVec2d<double>& a, const CALVec2d<double>& b, const CALVec2d<double>& c,
                                    const CALVec2d<double>& d, bool follow, double tolerance) {
  if (follow) {
    // The far ends of two edges that share a vertex.
    const CALVec2d<double>* farE = nullptr;
    const CALVec2d<double>* farF = nullptr;
    if (b == c) {
      farE = &a;
      farF = &d;
    } else if (a == d) {
      farE = &b;
      farF = &c;
    } else if (a == c) {
      farE = &b;
      farF = &d;
    } else {
      farE = &a;
      farF = &c;
    }
    return PointSegmentDistance(*farF, a, b) <= tolerance || PointSegmentDistance(*farE, c, d) <= tolerance;
  }
  if (NALPolyGeom::SegmentsMeet(a, b, c, d)) return true;
  return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d), PointSegmentDistance(c, a, b),
                   PointSegmentDistance(d, a, b)}) <= tolerance;
}

bool CALPolyIntersection::Follow(const SEdge& e, const SEdge& f) const {
  if (e.polygon != f.polygon) return false;
  const int gap = std::abs(e.sequence - f.sequence);
  if (gap == 1) return true;
  return e.lastInLoop > 0 && gap == e.lastInLoop;  // the closing edge and the first one
}

bool CALPolyIntersection::Search(bool acrossGroups, SHit* hit) const {
  const size_t count = mEdges.size();
  if (count < 2) return false;
  const double grow = std::max(0.0, mTolerance) / 2;
  CALBox2d<double> all = CALBox2d<double>::Empty();
  double lengths = 0.0;
  for (const SEdge& e : mEdges) {
    all.Extend(e.a);
    all.Extend(e.b);
    lengths += (e.b - e.a).Length();
  }
  all.Grow(grow);
  const double width = std::max(all.Width(), 1e-12);
  const double height = std::max(all.Height(), 1e-12);
  if (!std::isfinite(width) || !std::isfinite(height)) return false;
  // Cells about an edge long, at most a few per edge.
  double cell = std::max(lengths / count, 1e-12);
  const double maxCells = 4.0 * count + 16;
  if ((width / cell + 1) * (height / cell + 1) > maxCells) cell = std::sqrt(width * height / maxCells) * 1.01 + 1e-12;
  cell = std::max({cell, width / 65536, height / 65536});
  const int nx = static_cast<int>(width / cell) + 1;
  const int ny = static_cast<int>(height / cell) + 1;
  auto cellX = [&](double x) { return std::clamp(static_cast<int>((x - all.mMin.x) / cell), 0, nx - 1); };
  auto cellY = [&](double y) { return std::clamp(static_cast<int>((y - all.mMin.y) / cell), 0, ny - 1); };

  struct SRange {
    int x0, y0, x1, y1;
  };
  std::vector<SRange> ranges(count);
  std::vector<int> start(static_cast<size_t>(nx) * ny + 1, 0);
  for (size_t e = 0; e < count; ++e) {
    const SEdge& s = mEdges[e];
    SRange& r = ranges[e];
    r.x0 = cellX(std::min(s.a.x, s.b.x) - grow);
    r.x1 = cellX(std::max(s.a.x, s.b.x) + grow);
    r.y0 = cellY(std::min(s.a.y, s.b.y) - grow);
    r.y1 = cellY(std::max(s.a.y, s.b.y) + grow);
    for (int x = r.x0; x <= r.x1; ++x)
      for (int y = r.y0; y <= r.y1; ++y) ++start[static_cast<size_t>(x) * ny + y + 1];
  }
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<int> members(static_cast<size_t>(start.back()));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (size_t e = 0; e < count; ++e) {
    const SRange& r = ranges[e];
    for (int x = r.x0; x <= r.x1; ++x)
      for (int y = r.y0; y <= r.y1; ++y) members[static_cast<size_t>(fill[static_cast<size_t>(x) * ny + y]++)] = static_cast<int>(e);
  }

  for (int x = 0; x < nx; ++x) {
    for (int y = 0; y < ny; ++y) {
      const size_t c = static_cast<size_t>(x) * ny + y;
      for (int p = start[c]; p < start[c + 1]; ++p) {
        const SEdge& e = mEdges[static_cast<size_t>(members[static_cast<size_t>(p)])];
        const SRange& re = ranges[static_cast<size_t>(members[static_cast<size_t>(p)])];
        for (int q = p + 1; q < start[c + 1]; ++q) {
          const SEdge& f = mEdges[static_cast<size_t>(members[static_cast<size_t>(q)])];
          const SRange& rf = ranges[static_cast<size_t>(members[static_cast<size_t>(q)])];
          // Each pair once: in the first cell the two share.
          if (std::max(re.x0, rf.x0) != x || std::max(re.y0, rf.y0) != y) continue;
          if (acrossGroups && e.group == f.group) continue;
          if (EdgesMeet(e.a, e.b, f.a, f.b, Follow(e, f), mTolerance)) {
            if (hit) *hit = {e.polygon, e.index, f.polygon, f.index};
            return true;
          }
        }
      }
    }
  }
  return false;
}
