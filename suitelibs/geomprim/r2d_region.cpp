#include "suitelibs/geomprim/r2d_region.h"

#include <algorithm>
#include <cmath>

#include "suitelibs/geomprim/clipper_paths.h"
#include "suitelibs/geomprim/poly_region.h"

namespace {

using ClipperLib::Paths;
using Poly = CALR2dRegion::Poly;

double Orient(const CALVec2d<double>& a, const CALVec2d<double>& b, const CALVec2d<double>& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool OnSegment(const CALVec2d<double>& a, const CALVec2d<double>& b, const CALVec2d<double>& p) {
  return Orient(a, b, p) == 0.0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool OnBoundary(const Poly& poly, const CALVec2d<double>& p) {
  const int n = poly.NumOfVertices();
  for (int i = 0; i < n; ++i)
    if (OnSegment(poly[i], poly[i + 1 == n ? 0 : i + 1], p)) return true;
  return false;
}

Paths Run(ClipperLib::ClipType type, const Paths& subject, const Paths& clip) {
  Paths out;
  try {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    clipper.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  } catch (const ClipperLib::clipperException&) {
    out.clear();
  }
  return out;
}

// Clipper gives outer boundaries counter-clockwise and holes clockwise; an inverted result turns
// them round so that its area stays on their left.
CALR2dRegion FromPaths(const Paths& paths, bool inverted) {
  CALR2dRegion region(inverted);
  Poly poly;
  for (const ClipperLib::Path& path : paths) {
    if (path.size() < 3) continue;
    NALClipperPaths::ToPolygon(path, inverted, poly);
    region.AddPolygon(poly, -1.0);
  }
  return region;
}

// The union or the intersection of two areas, each the even-odd inside of its paths or, when
// inverted, everything outside it.
CALR2dRegion Combine(const Paths& p, bool pInv, const Paths& q, bool qInv, bool intersect) {
  using ClipperLib::ctDifference;
  using ClipperLib::ctIntersection;
  using ClipperLib::ctUnion;
  if (!intersect) {
    if (!pInv && !qInv) return FromPaths(Run(ctUnion, p, q), false);
    if (pInv && !qInv) return FromPaths(Run(ctDifference, p, q), true);   // not (P - Q)
    if (!pInv && qInv) return FromPaths(Run(ctDifference, q, p), true);   // not (Q - P)
    return FromPaths(Run(ctIntersection, p, q), true);                    // not (P and Q)
  }
  if (!pInv && !qInv) return FromPaths(Run(ctIntersection, p, q), false);
  if (pInv && !qInv) return FromPaths(Run(ctDifference, q, p), false);
  if (!pInv && qInv) return FromPaths(Run(ctDifference, p, q), false);
  return FromPaths(Run(ctUnion, p, q), true);                             // not (P or Q)
}

Paths PathsOf(const std::vector<Poly>& polygons) {
  Paths paths;
  NALClipperPaths::AppendPaths(polygons, paths);
  return paths;
}

}  // namespace

// --- booleans

CALR2dRegion CALR2dRegion::operator+(const CALR2dRegion& other) const {
  return Combine(PathsOf(mPolygons), mInverted, PathsOf(other.mPolygons), other.mInverted, false);
}

CALR2dRegion CALR2dRegion::operator*(const CALR2dRegion& other) const {
  return Combine(PathsOf(mPolygons), mInverted, PathsOf(other.mPolygons), other.mInverted, true);
}

CALR2dRegion CALR2dRegion::operator-(const CALR2dRegion& other) const {
  return Combine(PathsOf(mPolygons), mInverted, PathsOf(other.mPolygons), !other.mInverted, true);
}

CALR2dRegion CALR2dRegion::Complement() const {
  CALR2dRegion r = *this;
  r.Invert();
  return r;
}

void CALR2dRegion::Invert() {
  mInverted = !mInverted;
  for (Poly& p : mPolygons) p.InvertVertices();
}

// --- building and queries

void CALR2dRegion::AddPolygon(const Poly& polygon, double tolerance) {
  const int n = polygon.NumOfVertices();
  if (tolerance < 0) {
    if (n < 3) return;
    mPolygons.push_back(polygon);
    mPolygons.back().FinishInput(true);
    return;
  }
  Poly copy(n);
  for (int i = 0; i < n; ++i) {
    if (!copy.IsEmpty() && NALPolyGeom::Dist(copy.LastPoint(), polygon[i]) <= tolerance) continue;
    copy.AddPoint(polygon[i]);
  }
  while (copy.NumOfVertices() > 1 && NALPolyGeom::Dist(copy.LastPoint(), copy[0]) <= tolerance) copy.RemoveLastPoint();
  if (copy.NumOfVertices() < 3) return;
  copy.FinishInput(true);
  copy.SetState({copy.OrientationMark(), polygon.UserFlag(), polygon.UserValue()});
  mPolygons.push_back(std::move(copy));
}

void CALR2dRegion::AddPolygon(const CALClosedPoly2D& polygon, double tolerance) {
  Poly copy(polygon.NumOfVertices());
  for (int i = 0; i < polygon.NumOfVertices(); ++i) copy.AddPoint(Point(polygon[i].x, polygon[i].y));
  copy.FinishInput(true);
  copy.SetState({copy.OrientationMark(), polygon.UserFlag(), polygon.UserValue()});
  AddPolygon(copy, tolerance);
}

void CALR2dRegion::AddPolygon(const CALBox2d<double>& box, bool counterclockwise) {
  const double x0 = box.mMin.x, y0 = box.mMin.y, x1 = box.mMax.x, y1 = box.mMax.y;
  Poly p(4);
  if (counterclockwise) {
    p.AddPoint({x0, y0});
    p.AddPoint({x1, y0});
    p.AddPoint({x1, y1});
    p.AddPoint({x0, y1});
  } else {
    p.AddPoint({x0, y0});
    p.AddPoint({x0, y1});
    p.AddPoint({x1, y1});
    p.AddPoint({x1, y0});
  }
  p.FinishInput(true);
  mPolygons.push_back(std::move(p));
}

int CALR2dRegion::Location(const Point& p, double tolerance) const {
  if (std::isnan(p.x) || std::isnan(p.y)) return 3;
  const double tol = tolerance > 0 ? tolerance : 0.0;
  bool inside = false;
  for (const Poly& poly : mPolygons) {
    const int n = poly.NumOfVertices();
    for (int i = 0; i < n; ++i) {
      const Point& a = poly[i];
      const Point& b = poly[i + 1 == n ? 0 : i + 1];
      if (tol > 0 ? NALPolyGeom::SqDist(NALPolyGeom::Lerp(a, b, NALPolyGeom::ClosestFraction(a, b, p)), p) <= tol * tol
                  : OnSegment(a, b, p))
        return 1;
    }
    if (poly.InPoly(p)) inside = !inside;
  }
  return inside != mInverted ? 0 : 2;
}

CALBox2d<double> CALR2dRegion::Box() const {
  CALBox2d<double> box = CALBox2d<double>::Empty();
  for (const Poly& p : mPolygons) box.Extend(p.Box());
  return box.IsEmpty() ? CALBox2d<double>() : box;
}

// --- cutting polylines

bool CALR2dRegion::CutPolygon(const CALPolygonInterface& polygon, CALVector<Point>& points) const {
  points.Clear();
  const int n = polygon.NumOfVertices();
  if (n < 2) return false;
  std::vector<Point> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[static_cast<size_t>(i)] = Point(polygon.GetX(i), polygon.GetY(i));
    if (std::isnan(v[static_cast<size_t>(i)].x) || std::isnan(v[static_cast<size_t>(i)].y)) return false;
  }
  const bool closed = polygon.Closed();
  CALPolyRegionDouble region(mInverted, 100);
  for (const Poly& p : mPolygons) region.AddPolygon(p);
  region.Preprocess();

  // Walk the edges; every change between inside and outside is a crossing. A vertex on the
  // boundary can end one edge outside and start the next inside: the crossing is the vertex.
  struct SToggle {
    Point point;
    bool entering;
  };
  std::vector<SToggle> toggles;
  bool started = false;
  bool first = false;
  bool state = false;
  CALVector<CALPolyRegionDouble::CIntersection> crossings;
  const int edges = closed ? n : n - 1;
  for (int k = 0; k < edges; ++k) {
    const Point& a = v[static_cast<size_t>(k)];
    const Point& b = v[static_cast<size_t>(k + 1 == n ? 0 : k + 1)];
    if (a == b) continue;
    bool inside = false;
    region.IntersectSegment(a, b, inside, crossings);
    if (!started) {
      started = true;
      first = state = inside;
    } else if (inside != state) {
      state = inside;
      toggles.push_back({a, state});
    }
    for (const auto& x : crossings) {
      state = !state;
      toggles.push_back({NALPolyGeom::Lerp(a, b, x.mSegmentParam), state});
    }
  }
  if (!started) {
    first = state = region.PointLocation(v[0]) == CALPolyRegionDouble::eInside;
  }
  if (closed && started && state != first) toggles.push_back({v[0], first});

  if (!closed) {
    if (first) points.PushBack(v[0]);
    for (const SToggle& t : toggles) points.PushBack(t.point);
    if (state) points.PushBack(v[static_cast<size_t>(n) - 1]);
    return true;
  }
  if (toggles.empty()) {
    if (first) {
      points.PushBack(v[0]);
      points.PushBack(v[0]);
    }
    return true;
  }
  // A closed polyline that starts inside: its first crossing ends the stretch through the start,
  // which goes last.
  const size_t shift = first ? 1 : 0;
  for (size_t i = 0; i < toggles.size(); ++i) points.PushBack(toggles[(i + shift) % toggles.size()].point);
  return true;
}

bool CALR2dRegion::HasCutPolygon(const CALPolygonInterface& polygon) const {
  CALVector<Point> points;
  return CutPolygon(polygon, points) && points.Count() >= 2;
}

// --- topology

bool CALR2dRegion::Depths(std::vector<int>& depth, std::vector<int>* parent) const {
  const int count = NumOfPolygons();
  depth.assign(static_cast<size_t>(count), 0);
  if (parent) parent->assign(static_cast<size_t>(count), -1);

  // No two edges may cross: a sweep over the edges sorted by their smallest x.
  struct SEdge {
    Point a, b;
    double x0, x1, y0, y1;
    int poly, index, n;
  };
  std::vector<SEdge> edges;
  for (int p = 0; p < count; ++p) {
    const Poly& poly = mPolygons[static_cast<size_t>(p)];
    const int n = poly.NumOfVertices();
    for (int i = 0; i < n; ++i) {
      const Point& a = poly[i];
      const Point& b = poly[i + 1 == n ? 0 : i + 1];
      edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), p, i, n});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const SEdge& e, const SEdge& f) { return e.x0 < f.x0; });
  for (size_t i = 0; i < edges.size(); ++i) {
    const SEdge& e = edges[i];
    for (size_t j = i + 1; j < edges.size() && edges[j].x0 <= e.x1; ++j) {
      const SEdge& f = edges[j];
      if (f.y0 > e.y1 || e.y0 > f.y1) continue;
      const double d1 = Orient(e.a, e.b, f.a), d2 = Orient(e.a, e.b, f.b);
      const double d3 = Orient(f.a, f.b, e.a), d4 = Orient(f.a, f.b, e.b);
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
    }
  }

  // Containment by a probe point of each polygon that lies off the other's boundary.
  std::vector<CALBox2d<double>> boxes;
  for (const Poly& p : mPolygons) boxes.push_back(p.Box());
  std::vector<std::vector<int>> containers(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Poly& pi = mPolygons[static_cast<size_t>(i)];
    const int n = pi.NumOfVertices();
    if (n < 3) continue;
    for (int j = 0; j < count; ++j) {
      const Poly& pj = mPolygons[static_cast<size_t>(j)];
      if (j == i || pj.NumOfVertices() < 3) continue;
      const CALBox2d<double>& bi = boxes[static_cast<size_t>(i)];
      const CALBox2d<double>& bj = boxes[static_cast<size_t>(j)];
      if (!(bj.Contains(bi.mMin) && bj.Contains(bi.mMax))) continue;
      bool found = false;
      Point probe;
      for (int k = 0; k < n && !found; ++k) {
        if (!OnBoundary(pj, pi[k])) {
          probe = pi[k];
          found = true;
        }
      }
      for (int k = 0; k < n && !found; ++k) {
        const Point mid = NALPolyGeom::Lerp(pi[k], pi[k + 1 == n ? 0 : k + 1], 0.5);
        if (!OnBoundary(pj, mid)) {
          probe = mid;
          found = true;
        }
      }
      if (!found) return false;
      if (pj.InPoly(probe)) containers[static_cast<size_t>(i)].push_back(j);
    }
    depth[static_cast<size_t>(i)] = static_cast<int>(containers[static_cast<size_t>(i)].size());
  }
  if (parent) {
    for (int i = 0; i < count; ++i) {
      for (int j : containers[static_cast<size_t>(i)]) {
        if (depth[static_cast<size_t>(j)] == depth[static_cast<size_t>(i)] - 1) (*parent)[static_cast<size_t>(i)] = j;
      }
    }
  }
  return true;
}

bool CALR2dRegion::SetOrientationByTopology() {
  std::vector<int> depth;
  if (!Depths(depth, nullptr)) return false;
  for (size_t i = 0; i < mPolygons.size(); ++i) {
    Poly& p = mPolygons[i];
    const double area = p.SignedArea();
    if (area == 0.0) continue;
    const bool wantCcw = (depth[i] % 2 == 0) != mInverted;
    if ((area > 0) != wantCcw) p.InvertVertices();
  }
  return true;
}

bool CALR2dRegion::Divide2ConnectedRegions(CALVector<CALR2dRegion>& pieces) const {
  pieces.Clear();
  std::vector<int> depth;
  std::vector<int> parent;
  if (!Depths(depth, &parent)) {
    pieces.PushBack(*this);
    return false;
  }
  const int shift = mInverted ? 1 : 0;
  // An outer boundary (even depth counting the inversion) starts a piece; a hole joins its parent's.
  std::vector<int> pieceOf(mPolygons.size(), -1);
  std::vector<CALR2dRegion> out;
  if (mInverted && !mPolygons.empty()) out.emplace_back(true);
  for (size_t i = 0; i < mPolygons.size(); ++i) {
    if ((depth[i] + shift) % 2 == 0) {
      pieceOf[i] = static_cast<int>(out.size());
      out.emplace_back(false);
    }
  }
  for (size_t i = 0; i < mPolygons.size(); ++i) {
    if (pieceOf[i] < 0) pieceOf[i] = parent[i] >= 0 ? pieceOf[static_cast<size_t>(parent[i])] : 0;
  }
  for (size_t i = 0; i < mPolygons.size(); ++i) {
    Poly p = mPolygons[i];
    const double area = p.SignedArea();
    CALR2dRegion& piece = out[static_cast<size_t>(pieceOf[i])];
    // In a piece of its own, the outer boundary is counter-clockwise and a hole clockwise; the
    // polygons of the unbounded piece are clockwise.
    const bool outer = (depth[i] + shift) % 2 == 0;
    const bool wantCcw = piece.mInverted ? false : outer;
    if (area != 0.0 && (area > 0) != wantCcw) p.InvertVertices();
    piece.mPolygons.push_back(std::move(p));
  }
  for (CALR2dRegion& r : out) pieces.PushBack(r);
  return pieces.Count() > 1;
}

// --- prepared operand

struct CALR2dPermanentOperand::SPrepared {
  Paths paths;
  std::vector<CALBox2d<double>> boxes;
};

CALR2dPermanentOperand::CALR2dPermanentOperand(const CALR2dRegion& region, const CALBox2d<double>& box)
    : mRegion(region), mBox(box) {}

CALR2dPermanentOperand::~CALR2dPermanentOperand() = default;

void CALR2dPermanentOperand::Init() {
  if (mPrepared) return;
  mPrepared = std::make_unique<SPrepared>();
  ClipperLib::Path path;
  for (const Poly& p : mRegion.mPolygons) {
    if (!NALClipperPaths::ToPath(p, path) || path.size() < 3) continue;
    mPrepared->paths.push_back(path);
    mPrepared->boxes.push_back(p.Box());
  }
}

CALR2dRegion CALR2dPermanentOperand::Query(const CALR2dRegion& other, bool subtract) {
  Init();
  const Paths q = PathsOf(other.mPolygons);
  // Against a bounded other region only the operand's polygons whose boxes meet its box count:
  // the others change nothing inside that box.
  const Paths* p = &mPrepared->paths;
  Paths near;
  if (!other.mInverted) {
    CALBox2d<double> box = other.Box();
    box.Grow(1e-9 * std::max({box.Width(), box.Height(), 1.0}));
    for (size_t i = 0; i < mPrepared->paths.size(); ++i)
      if (mPrepared->boxes[i].Intersects(box)) near.push_back(mPrepared->paths[i]);
    p = &near;
  }
  if (subtract) return Combine(q, other.mInverted, *p, !mRegion.mInverted, true);
  return Combine(*p, mRegion.mInverted, q, other.mInverted, true);
}

CALR2dRegion CALR2dPermanentOperand::Intersection(const CALR2dRegion& other) { return Query(other, false); }

CALR2dRegion CALR2dPermanentOperand::OppositeSub(const CALR2dRegion& other) { return Query(other, true); }
