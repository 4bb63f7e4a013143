#include "suitelibs/geomprim/offset_polygons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "suitelibs/geomprim/clipper_paths.h"
#include "suitelibs/geomprim/dilute_poly.h"

namespace {

using ClipperLib::Path;
using ClipperLib::Paths;

struct SBounds {
  ClipperLib::cInt x0, y0, x1, y1;
  bool Contains(const SBounds& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
};

SBounds BoundsOf(const Path& path) {
  SBounds b{path[0].X, path[0].Y, path[0].X, path[0].Y};
  for (const ClipperLib::IntPoint& p : path) {
    b.x0 = std::min(b.x0, p.X);
    b.y0 = std::min(b.y0, p.Y);
    b.x1 = std::max(b.x1, p.X);
    b.y1 = std::max(b.y1, p.Y);
  }
  return b;
}

// The paths turned so that the even-odd inside of simple paths that do not cross each other is
// their positive winding: a path inside an even number of others counter-clockwise, else
// clockwise.
Paths OrientByNesting(const Paths& paths) {
  std::vector<SBounds> bounds;
  for (const Path& p : paths) bounds.push_back(BoundsOf(p));
  Paths out = paths;
  for (size_t i = 0; i < paths.size(); ++i) {
    int depth = 0;
    for (size_t j = 0; j < paths.size(); ++j) {
      if (j == i || !bounds[j].Contains(bounds[i])) continue;
      // A vertex of path i off path j's boundary decides.
      for (const ClipperLib::IntPoint& v : paths[i]) {
        const int in = ClipperLib::PointInPolygon(v, paths[j]);
        if (in < 0) continue;
        depth += in;
        break;
      }
    }
    if (ClipperLib::Orientation(out[i]) != (depth % 2 == 0)) std::reverse(out[i].begin(), out[i].end());
  }
  return out;
}

Paths Union(const Paths& paths, ClipperLib::PolyFillType fill) {
  Paths out;
  ClipperLib::Clipper clipper;
  clipper.AddPaths(paths, ClipperLib::ptSubject, true);
  clipper.Execute(ClipperLib::ctUnion, out, fill, fill);
  return out;
}

// Drops, in one pass, the vertices that a chord from the last vertex kept to the next vertex
// replaces within tolerance (in integer units): every dropped vertex lies within tolerance of the
// chord that replaces it. Vertex 0 stays; a chord replaces at most 32 vertices.
void ThinPath(Path& path, double tolerance) {
  const size_t n = path.size();
  if (n <= 4) return;
  const double tol2 = tolerance * tolerance;
  auto within = [&](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& p) {
    const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    const double px = double(p.X - a.X), py = double(p.Y - a.Y);
    const double len2 = dx * dx + dy * dy;
    const double f = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = px - f * dx, ey = py - f * dy;
    return ex * ex + ey * ey <= tol2;
  };
  Path out;
  out.reserve(n);
  out.push_back(path[0]);
  size_t last = 0;
  for (size_t i = 1; i < n; ++i) {
    const ClipperLib::IntPoint& next = path[i + 1 == n ? 0 : i + 1];
    bool drop = i - last <= 32;
    for (size_t k = last + 1; drop && k <= i; ++k) drop = within(path[last], next, path[k]);
    if (!drop) {
      out.push_back(path[i]);
      last = i;
    }
  }
  if (out.size() >= 3) path.swap(out);
}

// Round joins give every corner at least two vertices, however small its turn, so offsets of
// offsets would double their vertices each time: the result is thinned within a tenth of the
// chord tolerance, which leaves every vertex on the offset and removes only those that a
// straight edge replaces as well.
Paths OffsetPaths(const Paths& area, double delta, double chord) {
  if (delta == 0.0) return area;
  Paths out;
  ClipperLib::ClipperOffset offset(2.0, chord * NALClipperPaths::kScale);
  offset.AddPaths(area, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  offset.Execute(out, delta * NALClipperPaths::kScale);
  for (Path& p : out) ThinPath(p, 0.1 * chord * NALClipperPaths::kScale);
  return out;
}

template <class Poly>
void ToPolygons(const Paths& paths, bool reverse, CALVector<Poly>& out) {
  out.Clear();
  for (const Path& path : paths) {
    if (path.size() < 3) continue;
    out.PushBack(Poly());
    NALClipperPaths::ToPolygon(path, reverse, out.Back());
  }
}

}  // namespace

struct CALOffsetPolygons::SInput {
  Paths paths;              // one per polygon added; empty for one that has no valid path
  std::vector<char> safe;   // added by AddPolygonSafe
};

struct CALOffsetPolygons::SResult {
  Paths paths;
  bool reverse = false;
};

CALOffsetPolygons::CALOffsetPolygons(double accuracy, bool flag) : CALOffsetPolygons(accuracy, accuracy, flag) {}

CALOffsetPolygons::CALOffsetPolygons(double chordAccuracy, double cleanAccuracy, bool flag)
    : mChord(chordAccuracy > 0 ? chordAccuracy : 0.001),
      mClean(cleanAccuracy > 0 ? cleanAccuracy : 0.001),
      mFlag(flag),
      mInput(std::make_unique<SInput>()) {}

CALOffsetPolygons::~CALOffsetPolygons() = default;

void CALOffsetPolygons::AddPolygon(const CALPolygonInterface& polygon) {
  Path path;
  if (!NALClipperPaths::ToPath(polygon, path) || path.size() < 3) path.clear();
  mInput->paths.push_back(std::move(path));
  mInput->safe.push_back(0);
}

void CALOffsetPolygons::AddPolygonSafe(const CALPolygonInterface& polygon) {
  CALPolygon<2, double> in(polygon.NumOfVertices());
  for (int i = 0; i < polygon.NumOfVertices(); ++i) in.AddPoint({polygon.GetX(i), polygon.GetY(i)});
  in.FinishInput(true);
  CALPolygon<2, double> thin;
  CALDilutePoly<2, double>().Dilute(in, mClean, thin);
  Path path;
  if (NALClipperPaths::ToPath(thin, path)) ClipperLib::CleanPolygon(path);
  if (path.size() < 3) path.clear();
  mInput->paths.push_back(std::move(path));
  mInput->safe.push_back(1);
}

void CALOffsetPolygons::Clear() {
  mInput->paths.clear();
  mInput->safe.clear();
}

int CALOffsetPolygons::NumOfPolygons() const { return static_cast<int>(mInput->paths.size()); }

bool CALOffsetPolygons::Offset(double distance, int areaType, SResult& result) const {
  result.paths.clear();
  result.reverse = areaType == 1;
  if (!std::isfinite(distance) || areaType < 0 || areaType > 2) return false;
  Paths input;
  bool merge = false;
  for (size_t i = 0; i < mInput->paths.size(); ++i) {
    if (mInput->paths[i].empty()) continue;
    input.push_back(mInput->paths[i]);
    merge = merge || mInput->safe[i] != 0;
  }
  if (input.empty()) return true;
  try {
    Paths area;
    if (areaType == 2) {
      area = Union(input, ClipperLib::pftPositive);
    } else if (merge) {
      area = Union(input, ClipperLib::pftEvenOdd);
    } else {
      area = OrientByNesting(input);
    }
    result.paths = OffsetPaths(area, areaType == 1 ? -distance : distance, mChord);
  } catch (const ClipperLib::clipperException&) {
    result.paths.clear();
    return false;
  }
  return true;
}

bool CALOffsetPolygons::Inequable(const CALVector<double>& distances, SResult& result) const {
  result.paths.clear();
  result.reverse = false;
  try {
    Paths all;
    for (size_t i = 0; i < mInput->paths.size(); ++i) {
      const Path& path = mInput->paths[i];
      if (path.empty()) continue;
      const double d = static_cast<int>(i) < distances.Count() ? distances[static_cast<int>(i)] : 0.0;
      if (!std::isfinite(d)) return false;
      Paths own;
      if (mInput->safe[i]) {
        ClipperLib::SimplifyPolygon(path, own, ClipperLib::pftEvenOdd);
      } else {
        own.push_back(path);
        if (!ClipperLib::Orientation(own[0])) std::reverse(own[0].begin(), own[0].end());
      }
      for (Path& p : OffsetPaths(own, d, mChord)) all.push_back(std::move(p));
    }
    // Every offset piece winds once around its area, so their union is the non-zero winding.
    result.paths = Union(all, ClipperLib::pftNonZero);
  } catch (const ClipperLib::clipperException&) {
    result.paths.clear();
    return false;
  }
  return true;
}

bool CALOffsetPolygons::GetOffset(double distance, int areaType, CALVector<CALClosedPoly2D>& out) const {
  SResult r;
  const bool ok = Offset(distance, areaType, r);
  ToPolygons(r.paths, r.reverse, out);
  return ok;
}

bool CALOffsetPolygons::GetOffset(double distance, int areaType, CALVector<CALClosedPoly2DTemplate<double>>& out) const {
  SResult r;
  const bool ok = Offset(distance, areaType, r);
  ToPolygons(r.paths, r.reverse, out);
  return ok;
}

bool CALOffsetPolygons::GetInequableOffset(const CALVector<double>& distances, CALVector<CALClosedPoly2D>& out) const {
  SResult r;
  const bool ok = Inequable(distances, r);
  ToPolygons(r.paths, false, out);
  return ok;
}

bool CALOffsetPolygons::GetInequableOffset(const CALVector<double>& distances,
                                           CALVector<CALClosedPoly2DTemplate<double>>& out) const {
  SResult r;
  const bool ok = Inequable(distances, r);
  ToPolygons(r.paths, false, out);
  return ok;
}
