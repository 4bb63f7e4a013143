#pragma once
// The one adapter between the library's plane polygons and Clipper's integer paths.
//
// Clipper computes on 64-bit integer coordinates. The whole library uses one fixed scale:
// kScale = 2^30 integer steps per model unit, so a coordinate is kept to about 1e-9 of a unit and
// may be as large as kLimit (4e9 units) in magnitude. The fine step keeps the vertices that
// booleans and offsets create within 5e-10 of a unit of the exact ones, so that areas of
// results agree with each other to about 1e-9 of their size. A polygon with a coordinate that is
// not a number or lies beyond the limit has no path (ToPath answers false).

#include <clipper.hpp>

#include <cmath>
#include <type_traits>
#include <utility>

#include "suitelibs/geomprim/polygon_interface.h"

namespace NALClipperPaths {

constexpr double kScale = 1073741824.0;  // 2^30 per model unit
constexpr double kLimit = 4.0e9;        // largest magnitude of a coordinate, in model units

inline bool ValidCoordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kLimit; }
inline ClipperLib::cInt ToInt(double v) { return static_cast<ClipperLib::cInt>(std::llround(v * kScale)); }
inline double ToReal(ClipperLib::cInt v) { return static_cast<double>(v) / kScale; }

// The plane vertices of polygon as a path; points that round to the previous one are left out
// (also the last ones that round to the first of a closed polygon). False, with an empty path,
// when a coordinate is not valid.
bool ToPath(const CALPolygonInterface& polygon, ClipperLib::Path& path);

// Appends the paths of the given polygons; polygons without a path are skipped. Any container of
// polygons (or of pointers to them) whose elements are CALPolygonInterface.
template <class Polygons>
void AppendPaths(const Polygons& polygons, ClipperLib::Paths& paths) {
  ClipperLib::Path path;
  for (const auto& poly : polygons) {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(poly)>>) {
      if (!poly || !ToPath(*poly, path)) continue;
    } else {
      if (!ToPath(poly, path)) continue;
    }
    if (path.size() >= 3) paths.push_back(std::move(path));
    path = ClipperLib::Path();
  }
}

// Replaces out's vertices by the path's (in reverse order when reverse is set) and finishes it as
// a closed polygon. Out is any closed polygon of the library (2D, float or double).
template <class Poly>
void ToPolygon(const ClipperLib::Path& path, bool reverse, Poly& out) {
  using Point = typename Poly::Point;
  using S = decltype(Point().x);
  out.Clear();
  out.Reserve(static_cast<int>(path.size()));
  const int n = static_cast<int>(path.size());
  for (int k = 0; k < n; ++k) {
    const ClipperLib::IntPoint& p = path[static_cast<size_t>(reverse ? n - 1 - k : k)];
    out.AddPoint(Point(static_cast<S>(ToReal(p.X)), static_cast<S>(ToReal(p.Y))));
  }
  out.FinishInput(true);
}

// The signed area of a path in model units squared (positive counter-clockwise).
double SignedArea(const ClipperLib::Path& path);

}  // namespace NALClipperPaths
