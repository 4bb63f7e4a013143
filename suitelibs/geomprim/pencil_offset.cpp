#include "suitelibs/geomprim/pencil_offset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "suitelibs/geomprim/clipper_paths.h"

namespace {

using Point3 = CALVec3d<float>;

// The height of the line's point nearest to (x, y) in plan.
float HeightNear(const CALPolygon<3, float>& line, double x, double y) {
  const int n = line.NumOfVertices();
  if (n == 1) return line[0].z;
  double best = std::numeric_limits<double>::infinity();
  double z = line[0].z;
  for (int i = 0; i < line.NumOfEdges(); ++i) {
    const Point3& a = line[i];
    const Point3& b = line[line.EdgeEnd(i)];
    const CALVec2d<double> pa(a.x, a.y), pb(b.x, b.y), p(x, y);
    const double f = NALPolyGeom::ClosestFraction(pa, pb, p);
    const double d = NALPolyGeom::SqDist(NALPolyGeom::Lerp(pa, pb, f), p);
    if (d < best) {
      best = d;
      z = a.z + (double(b.z) - a.z) * f;
    }
  }
  return static_cast<float>(z);
}

}  // namespace

bool CALPencilOffset::PencilOffset(const CALPolygon<3, float>& input, float offset, bool roundEnds, float tolerance,
                                   const CALLinePredicate<float>* predicate, CALPolygon<3, float>& output) {
  output.Clear();
  const int n = input.NumOfVertices();
  if (n == 0) {
    output.FinishInput(false);
    return false;
  }
  if (!(offset > 0)) {
    for (int i = 0; i < n; ++i) output.AddPoint(input[i]);
    output.FinishInput(input.Closed());
    return true;
  }

  // The band around the line in plan; its outer boundary is the loop.
  ClipperLib::Path path;
  ClipperLib::Paths band;
  if (NALClipperPaths::ToPath(input, path) && !path.empty() && NALClipperPaths::ValidCoordinate(offset)) {
    const double chord = tolerance > 0 ? double(tolerance) : 0.001;
    try {
      ClipperLib::ClipperOffset clipper(2.0, chord * NALClipperPaths::kScale);
      clipper.AddPath(path, ClipperLib::jtRound,
                      input.Closed() ? ClipperLib::etClosedLine
                                     : (roundEnds ? ClipperLib::etOpenRound : ClipperLib::etOpenButt));
      clipper.Execute(band, double(offset) * NALClipperPaths::kScale);
    } catch (const ClipperLib::clipperException&) {
      band.clear();
    }
  }
  const ClipperLib::Path* loop = nullptr;
  double largest = 0.0;
  for (const ClipperLib::Path& p : band) {
    const double area = ClipperLib::Area(p);
    if (area > largest) {
      largest = area;
      loop = &p;
    }
  }
  if (!loop || loop->size() < 3) {
    output.FinishInput(false);
    return true;
  }

  const int m = static_cast<int>(loop->size());
  std::vector<Point3> v(static_cast<size_t>(m));
  int start = 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < m; ++k) {
    const double x = NALClipperPaths::ToReal((*loop)[static_cast<size_t>(k)].X);
    const double y = NALClipperPaths::ToReal((*loop)[static_cast<size_t>(k)].Y);
    v[static_cast<size_t>(k)] = Point3(static_cast<float>(x), static_cast<float>(y), HeightNear(input, x, y));
    const double d = (x - input[0].x) * (x - input[0].x) + (y - input[0].y) * (y - input[0].y);
    if (d < nearest) {
      nearest = d;
      start = k;
    }
  }
  auto vertex = [&](int k) -> const Point3& { return v[static_cast<size_t>((start + k) % m)]; };

  // Segment k runs from vertex k to vertex k + 1 of the walk (the last one back to the start).
  std::vector<char> accepted(static_cast<size_t>(m), 1);
  if (predicate) {
    for (int k = 0; k < m; ++k) accepted[static_cast<size_t>(k)] = predicate->IsALegalLine(vertex(k), vertex(k + 1));
  }
  int bestFirst = -1;
  int bestCount = 0;
  if (std::all_of(accepted.begin(), accepted.end(), [](char c) { return c != 0; })) {
    bestFirst = 0;
    bestCount = m;
  } else {
    // Runs of accepted segments, each starting after a rejected one.
    double bestLength = -1.0;
    for (int k = 0; k < m; ++k) {
      if (!accepted[static_cast<size_t>(k)] || accepted[static_cast<size_t>((k + m - 1) % m)]) continue;
      int count = 0;
      double length = 0.0;
      while (count < m && accepted[static_cast<size_t>((k + count) % m)]) {
        length += NALPolyGeom::Dist(vertex(k + count), vertex(k + count + 1));
        ++count;
      }
      if (length > bestLength) {
        bestLength = length;
        bestFirst = k;
        bestCount = count;
      }
    }
  }
  if (bestFirst >= 0) {
    output.Reserve(bestCount + 1);
    for (int k = 0; k <= bestCount; ++k) output.AddPoint(vertex(bestFirst + k));
  }
  output.FinishInput(false);
  return true;
}
