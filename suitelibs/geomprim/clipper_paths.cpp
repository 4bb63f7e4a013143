#include "suitelibs/geomprim/clipper_paths.h"

namespace NALClipperPaths {

bool ToPath(const CALPolygonInterface& polygon, ClipperLib::Path& path) {
  path.clear();
  const int n = polygon.NumOfVertices();
  path.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double x = polygon.GetX(i);
    const double y = polygon.GetY(i);
    if (!ValidCoordinate(x) || !ValidCoordinate(y)) {
      path.clear();
      return false;
    }
    const ClipperLib::IntPoint p(ToInt(x), ToInt(y));
    if (path.empty() || path.back() != p) path.push_back(p);
  }
  if (polygon.Closed()) {
    while (path.size() > 1 && path.back() == path.front()) path.pop_back();
  }
  return true;
}

double SignedArea(const ClipperLib::Path& path) { return ClipperLib::Area(path) / (kScale * kScale); }

}  // namespace NALClipperPaths
