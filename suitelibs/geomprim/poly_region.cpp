#include "suitelibs/geomprim/poly_region.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Twice the signed area of abc: positive when c lies left of a -> b.
inline double Orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

inline double SqSegmentDistance(double ax, double ay, double bx, double by, double px, double py) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double f = 0.0;
  if (len2 > 0.0) f = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
  const double ex = ax + dx * f - px;
  const double ey = ay + dy * f - py;
  return ex * ex + ey * ey;
}

// Whether p lies on the edge: exactly for tolerance 0, else within the tolerance.
inline bool OnEdge(double ax, double ay, double bx, double by, double px, double py, double tolerance) {
  if (tolerance > 0.0) return SqSegmentDistance(ax, ay, bx, by, px, py) <= tolerance * tolerance;
  return Orient(ax, ay, bx, by, px, py) == 0.0 && std::min(ax, bx) <= px && px <= std::max(ax, bx) &&
         std::min(ay, by) <= py && py <= std::max(ay, by);
}

// Whether the segment c -> p crosses the edge u -> v, for c and p on no edge. A vertex on the line
// through c and p counts as lying on its left, which keeps the count's parity exact.
inline bool Crosses(double cx, double cy, double px, double py, double ux, double uy, double vx, double vy) {
  const bool su = Orient(cx, cy, px, py, ux, uy) >= 0.0;
  const bool sv = Orient(cx, cy, px, py, vx, vy) >= 0.0;
  if (su == sv) return false;
  const double a = Orient(ux, uy, vx, vy, cx, cy);
  const double b = Orient(ux, uy, vx, vy, px, py);
  return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0);
}

// Candidate reference points of a bucket, as fractions of its sides: the centre first.
inline double RefFraction(int k, double step) {
  if (k == 0) return 0.5;
  const double f = 0.5 + k * step;
  return 0.1 + 0.8 * (f - std::floor(f));
}

}  // namespace

// --- CIntersection

template <class T>
typename CALPolyRegionT<T>::Point CALPolyRegionT<T>::CIntersection::GetPoint() const {
  if (!mPolygon || mEdge < 0 || mEdge >= mPolygon->NumOfVertices()) return Point();
  return NALPolyGeom::Lerp((*mPolygon)[mEdge], (*mPolygon)[mPolygon->EdgeEnd(mEdge)], mFraction);
}

template <class T>
CALVec2d<float> CALPolyRegionT<T>::CIntersection::Normal() const {
  if (!mPolygon || mEdge < 0 || mEdge >= mPolygon->NumOfVertices()) return {};
  const Point& a = (*mPolygon)[mEdge];
  const Point& b = (*mPolygon)[mPolygon->EdgeEnd(mEdge)];
  CALVec2d<double> n(double(b.y) - a.y, -(double(b.x) - a.x));
  n.Normalize();
  return CALVec2d<float>(n);
}

// --- construction

template <class T>
CALPolyRegionT<T>::CALPolyRegionT(bool inverted, int gridLimit)
    : mInverted(inverted), mGridLimit(gridLimit > 0 ? gridLimit : 100) {}

template <class T>
CALPolyRegionT<T>::CALPolyRegionT(const CALPolyRegionT& other) {
  *this = other;
}

template <class T>
CALPolyRegionT<T>& CALPolyRegionT<T>::operator=(const CALPolyRegionT& other) {
  if (this == &other) return *this;
  mInverted = other.mInverted;
  mGridLimit = other.mGridLimit;
  mEntries.clear();
  mSaved.clear();
  for (const SEntry& e : other.mEntries) {
    if (e.saved) {
      mSaved.push_back(std::make_unique<Poly>(*e.poly));
      mEntries.push_back({mSaved.back().get(), true});
    } else {
      mEntries.push_back(e);
    }
  }
  mPreprocessed = other.mPreprocessed;
  mBox = other.mBox;
  mEdges = other.mEdges;
  mX0 = other.mX0;
  mY0 = other.mY0;
  mCellW = other.mCellW;
  mCellH = other.mCellH;
  mNx = other.mNx;
  mNy = other.mNy;
  mCellStart = other.mCellStart;
  mCellEdges = other.mCellEdges;
  mRefPoint = other.mRefPoint;
  mRefInside = other.mRefInside;
  return *this;
}

template <class T>
CALPolyRegionT<T>::~CALPolyRegionT() = default;

// --- building

template <class T>
void CALPolyRegionT<T>::Clear(bool releaseMemory) {
  mEntries.clear();
  mSaved.clear();
  mEdges.clear();
  mCellStart.clear();
  mCellEdges.clear();
  mRefPoint.clear();
  mRefInside.clear();
  if (releaseMemory) {
    mEntries.shrink_to_fit();
    mSaved.shrink_to_fit();
    mEdges.shrink_to_fit();
    mCellStart.shrink_to_fit();
    mCellEdges.shrink_to_fit();
    mRefPoint.shrink_to_fit();
    mRefInside.shrink_to_fit();
  }
  mNx = mNy = 0;
  mBox = CALBox2d<T>::Empty();
  Invalidate();
}

template <class T>
void CALPolyRegionT<T>::AddPolygon(const Poly& polygon) {
  mEntries.push_back({&polygon, false});
  mBox.Extend(polygon.Box());
  Invalidate();
}

template <class T>
void CALPolyRegionT<T>::AddSavePolygon(const Poly& polygon) {
  mSaved.push_back(std::make_unique<Poly>(polygon));
  mEntries.push_back({mSaved.back().get(), true});
  mBox.Extend(polygon.Box());
  Invalidate();
}

template <class T>
const typename CALPolyRegionT<T>::Poly* CALPolyRegionT<T>::Polygon(int i) const {
  return i >= 0 && i < NumberOfPolygons() ? mEntries[static_cast<size_t>(i)].poly : nullptr;
}

template <class T>
const typename CALPolyRegionT<T>::Poly* CALPolyRegionT<T>::SavedPolygon(int i) const {
  return i >= 0 && i < NumberOfSavedPolygons() ? mSaved[static_cast<size_t>(i)].get() : nullptr;
}

template <class T>
void CALPolyRegionT<T>::SavedPolygons(CALVector<Poly>& out) const {
  out.Clear();
  out.Reserve(NumberOfSavedPolygons());
  for (const auto& p : mSaved) out.PushBack(*p);
}

template <class T>
CALBox2d<T> CALPolyRegionT<T>::Box() const {
  return mBox.IsEmpty() ? CALBox2d<T>() : mBox;
}

template <class T>
void CALPolyRegionT<T>::CollectEdges(std::vector<SEdge>& edges) const {
  edges.clear();
  for (size_t e = 0; e < mEntries.size(); ++e) {
    const Poly& poly = *mEntries[e].poly;
    const int n = poly.NumOfVertices();
    if (n < 2) continue;
    for (int i = 0; i < n; ++i) {
      const Point& a = poly[i];
      const Point& b = poly[i + 1 == n ? 0 : i + 1];
      edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), static_cast<int>(e), i});
    }
  }
}

template <class T>
int CALPolyRegionT<T>::CellX(double x) const {
  const double c = std::floor((x - mX0) / mCellW);
  if (!(c > 0)) return 0;
  return c >= mNx - 1 ? mNx - 1 : static_cast<int>(c);
}

template <class T>
int CALPolyRegionT<T>::CellY(double y) const {
  const double c = std::floor((y - mY0) / mCellH);
  if (!(c > 0)) return 0;
  return c >= mNy - 1 ? mNy - 1 : static_cast<int>(c);
}

// Calls fn(cell) for every bucket that the segment, grown by margin, may touch: per row of
// buckets, the columns between the segment's x extent within the row.
template <class T>
template <class Fn>
void CALPolyRegionT<T>::ForEachCellOnSegment(double ax, double ay, double bx, double by, double margin, Fn&& fn) const {
  const double y0 = std::min(ay, by) - margin;
  const double y1 = std::max(ay, by) + margin;
  const int r0 = CellY(y0);
  const int r1 = CellY(y1);
  const double dy = by - ay;
  for (int r = r0; r <= r1; ++r) {
    const double lo = std::max(y0, mY0 + r * mCellH);
    const double hi = std::min(y1, mY0 + (r + 1) * mCellH);
    double xa = 0.0;
    double xb = 0.0;
    if (std::fabs(dy) <= 0.0 || r0 == r1) {
      xa = std::min(ax, bx);
      xb = std::max(ax, bx);
    } else {
      const double ylo = std::clamp(lo, std::min(ay, by), std::max(ay, by));
      const double yhi = std::clamp(hi, std::min(ay, by), std::max(ay, by));
      const double x1 = ax + (ylo - ay) * (bx - ax) / dy;
      const double x2 = ax + (yhi - ay) * (bx - ax) / dy;
      xa = std::min(x1, x2);
      xb = std::max(x1, x2);
    }
    const int c0 = CellX(xa - margin);
    const int c1 = CellX(xb + margin);
    for (int c = c0; c <= c1; ++c) fn(r * mNx + c);
  }
}

template <class T>
void CALPolyRegionT<T>::Preprocess() {
  CollectEdges(mEdges);
  mCellStart.clear();
  mCellEdges.clear();
  mRefPoint.clear();
  mRefInside.clear();
  mNx = mNy = 0;
  mPreprocessed = true;
  if (mEdges.empty()) return;

  // The grid: the edges' box, grown so that nothing lies on its border.
  double minX = mEdges[0].ax, maxX = minX, minY = mEdges[0].ay, maxY = minY;
  for (const SEdge& e : mEdges) {
    minX = std::min({minX, e.ax, e.bx});
    maxX = std::max({maxX, e.ax, e.bx});
    minY = std::min({minY, e.ay, e.by});
    maxY = std::max({maxY, e.ay, e.by});
  }
  const double size = std::max({maxX - minX, maxY - minY, std::fabs(minX), std::fabs(minY), 1e-30});
  const double grow = size * 1e-6 + 1e-12;
  minX -= grow;
  minY -= grow;
  maxX += grow;
  maxY += grow;
  const double w = maxX - minX;
  const double h = maxY - minY;
  const double cells = std::min(2.0 * mEdges.size(), double(mGridLimit) * mGridLimit);
  mNx = std::clamp(static_cast<int>(std::lround(std::sqrt(cells * w / h))), 1, mGridLimit);
  mNy = std::clamp(static_cast<int>(std::lround(cells / mNx)), 1, mGridLimit);
  mX0 = minX;
  mY0 = minY;
  mCellW = w / mNx;
  mCellH = h / mNy;
  const int total = mNx * mNy;
  const double margin = std::max(mCellW, mCellH) * 1e-9;

  // Edges into buckets, counting first.
  std::vector<int> count(static_cast<size_t>(total) + 1, 0);
  std::vector<int> lastSeen(static_cast<size_t>(total), -1);
  for (size_t k = 0; k < mEdges.size(); ++k) {
    const SEdge& e = mEdges[k];
    ForEachCellOnSegment(e.ax, e.ay, e.bx, e.by, margin, [&](int cell) {
      if (lastSeen[static_cast<size_t>(cell)] == static_cast<int>(k)) return;
      lastSeen[static_cast<size_t>(cell)] = static_cast<int>(k);
      ++count[static_cast<size_t>(cell) + 1];
    });
  }
  for (int c = 0; c < total; ++c) count[static_cast<size_t>(c) + 1] += count[static_cast<size_t>(c)];
  mCellStart = count;
  mCellEdges.assign(static_cast<size_t>(mCellStart.back()), 0);
  std::fill(lastSeen.begin(), lastSeen.end(), -1);
  std::vector<int> fill(mCellStart.begin(), mCellStart.end() - 1);
  for (size_t k = 0; k < mEdges.size(); ++k) {
    const SEdge& e = mEdges[k];
    ForEachCellOnSegment(e.ax, e.ay, e.bx, e.by, margin, [&](int cell) {
      if (lastSeen[static_cast<size_t>(cell)] == static_cast<int>(k)) return;
      lastSeen[static_cast<size_t>(cell)] = static_cast<int>(k);
      mCellEdges[static_cast<size_t>(fill[static_cast<size_t>(cell)]++)] = static_cast<int>(k);
    });
  }

  // Reference points: the centre of each bucket, or the candidate farthest from its edges.
  mRefPoint.resize(static_cast<size_t>(total));
  mRefInside.assign(static_cast<size_t>(total), 0);
  const double clearance = std::min(mCellW, mCellH) * 1e-6;
  for (int r = 0; r < mNy; ++r) {
    for (int c = 0; c < mNx; ++c) {
      const int cell = r * mNx + c;
      CALVec2d<double> best;
      double bestDist = -1.0;
      for (int k = 0; k < 24; ++k) {
        const CALVec2d<double> p(mX0 + (c + RefFraction(k, 0.6180339887498949)) * mCellW,
                                 mY0 + (r + RefFraction(k, 0.7548776662466927)) * mCellH);
        double nearest = std::numeric_limits<double>::infinity();
        for (int i = mCellStart[static_cast<size_t>(cell)]; i < mCellStart[static_cast<size_t>(cell) + 1]; ++i) {
          const SEdge& e = mEdges[static_cast<size_t>(mCellEdges[static_cast<size_t>(i)])];
          double d = std::sqrt(SqSegmentDistance(e.ax, e.ay, e.bx, e.by, p.x, p.y));
          if (OnEdge(e.ax, e.ay, e.bx, e.by, p.x, p.y, 0.0)) d = -0.5;
          nearest = std::min(nearest, d);
        }
        if (nearest > bestDist) {
          bestDist = nearest;
          best = p;
        }
        if (bestDist > clearance) break;
      }
      mRefPoint[static_cast<size_t>(cell)] = best;
    }
  }

  // Inside flags, row by row from a point left of the grid, which lies outside every polygon.
  std::vector<int> stamp(mEdges.size(), -1);
  int stampValue = 0;
  for (int r = 0; r < mNy; ++r) {
    CALVec2d<double> prev(mX0 - mCellW, mRefPoint[static_cast<size_t>(r) * mNx].y);
    bool inside = false;
    for (int c = 0; c < mNx; ++c) {
      const int cell = r * mNx + c;
      const CALVec2d<double>& ref = mRefPoint[static_cast<size_t>(cell)];
      ++stampValue;
      for (int cc = (c == 0 ? cell : cell - 1); cc <= cell; ++cc) {
        for (int i = mCellStart[static_cast<size_t>(cc)]; i < mCellStart[static_cast<size_t>(cc) + 1]; ++i) {
          const int k = mCellEdges[static_cast<size_t>(i)];
          if (stamp[static_cast<size_t>(k)] == stampValue) continue;
          stamp[static_cast<size_t>(k)] = stampValue;
          const SEdge& e = mEdges[static_cast<size_t>(k)];
          if (Crosses(prev.x, prev.y, ref.x, ref.y, e.ax, e.ay, e.bx, e.by)) inside = !inside;
        }
      }
      mRefInside[static_cast<size_t>(cell)] = inside ? 1 : 0;
      prev = ref;
    }
  }
}

template <class T>
bool CALPolyRegionT<T>::Preprocessed() const {
  return mPreprocessed;
}

// --- point location

template <class T>
int CALPolyRegionT<T>::RawLocation(double x, double y, double tolerance) const {
  if (!mPreprocessed) {
    // Every edge: the boundary test, then the crossings from a point left of everything.
    std::vector<SEdge> edges;
    CollectEdges(edges);
    double minX = x;
    for (const SEdge& e : edges) {
      if (OnEdge(e.ax, e.ay, e.bx, e.by, x, y, tolerance)) return 1;
      minX = std::min({minX, e.ax, e.bx});
    }
    const double sx = minX - 1.0 - std::fabs(minX);
    bool inside = false;
    for (const SEdge& e : edges) {
      if (Crosses(sx, y, x, y, e.ax, e.ay, e.bx, e.by)) inside = !inside;
    }
    return inside ? 0 : 2;
  }
  if (mEdges.empty()) return 2;
  const double gx1 = mX0 + mNx * mCellW;
  const double gy1 = mY0 + mNy * mCellH;
  if (x < mX0 - tolerance || x > gx1 + tolerance || y < mY0 - tolerance || y > gy1 + tolerance) return 2;
  // The boundary within the tolerance.
  const int c0 = CellX(x - tolerance), c1 = CellX(x + tolerance);
  const int r0 = CellY(y - tolerance), r1 = CellY(y + tolerance);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const int cell = r * mNx + c;
      for (int i = mCellStart[static_cast<size_t>(cell)]; i < mCellStart[static_cast<size_t>(cell) + 1]; ++i) {
        const SEdge& e = mEdges[static_cast<size_t>(mCellEdges[static_cast<size_t>(i)])];
        if (OnEdge(e.ax, e.ay, e.bx, e.by, x, y, tolerance)) return 1;
      }
    }
  }
  if (x < mX0 || x > gx1 || y < mY0 || y > gy1) return 2;
  // The crossings from the bucket's reference point.
  const int cell = CellY(y) * mNx + CellX(x);
  const CALVec2d<double>& ref = mRefPoint[static_cast<size_t>(cell)];
  bool inside = mRefInside[static_cast<size_t>(cell)] != 0;
  for (int i = mCellStart[static_cast<size_t>(cell)]; i < mCellStart[static_cast<size_t>(cell) + 1]; ++i) {
    const SEdge& e = mEdges[static_cast<size_t>(mCellEdges[static_cast<size_t>(i)])];
    if (Crosses(ref.x, ref.y, x, y, e.ax, e.ay, e.bx, e.by)) inside = !inside;
  }
  return inside ? 0 : 2;
}

template <class T>
typename CALPolyRegionT<T>::EPointLocation CALPolyRegionT<T>::PointLocation(const Point& p) const {
  return CALPolyRegionT::PointLocationWithTol(p, T(0));
}

template <class T>
typename CALPolyRegionT<T>::EPointLocation CALPolyRegionT<T>::PointLocationWithTol(const Point& p, T tolerance) const {
  if (std::isnan(p.x) || std::isnan(p.y)) return eUnknown;
  if (mEntries.empty()) return mPreprocessed ? (mInverted ? eInside : eOutside) : eUnknown;
  const double tol = tolerance > 0 ? double(tolerance) : 0.0;
  const int raw = RawLocation(double(p.x), double(p.y), tol);
  if (raw == 1) return eOnBoundary;
  return (raw == 0) != mInverted ? eInside : eOutside;
}

// --- segments

template <class T>
bool CALPolyRegionT<T>::RawSegment(double ax, double ay, double bx, double by,
                                    std::vector<CIntersection>& crossings) const {
  crossings.clear();
  std::vector<int> candidates;
  const std::vector<SEdge>* edges = &mEdges;
  std::vector<SEdge> all;
  if (!mPreprocessed) {
    CollectEdges(all);
    edges = &all;
    candidates.resize(all.size());
    for (size_t k = 0; k < all.size(); ++k) candidates[k] = static_cast<int>(k);
  } else if (!mEdges.empty()) {
    const double margin = std::max(mCellW, mCellH) * 1e-9;
    ForEachCellOnSegment(ax, ay, bx, by, margin, [&](int cell) {
      for (int i = mCellStart[static_cast<size_t>(cell)]; i < mCellStart[static_cast<size_t>(cell) + 1]; ++i)
        candidates.push_back(mCellEdges[static_cast<size_t>(i)]);
    });
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }

  bool startOnEdge = false;
  for (int k : candidates) {
    const SEdge& e = (*edges)[static_cast<size_t>(k)];
    if (!startOnEdge && OnEdge(e.ax, e.ay, e.bx, e.by, ax, ay, 0.0)) startOnEdge = true;
    const double ou = Orient(ax, ay, bx, by, e.ax, e.ay);
    const double ov = Orient(ax, ay, bx, by, e.bx, e.by);
    if ((ou >= 0.0) == (ov >= 0.0)) continue;
    const double a = Orient(e.ax, e.ay, e.bx, e.by, ax, ay);
    const double b = Orient(e.ax, e.ay, e.bx, e.by, bx, by);
    if (a == 0.0) continue;                                // at the start: not reported
    if (b != 0.0 && (a > 0.0) == (b > 0.0)) continue;      // before the start or past the end
    CIntersection x;
    x.mPolygon = mEntries[static_cast<size_t>(e.entry)].poly;
    x.mEdge = e.index;
    x.mSegmentParam = b == 0.0 ? 1.0 : std::clamp(a / (a - b), 0.0, 1.0);
    const double s = std::clamp(ou / (ou - ov), 0.0, 1.0);
    x.mFraction = s;
    const int n = x.mPolygon->NumOfVertices();
    x.mParam = s >= 1.0 ? static_cast<T>(e.index + 1 == n ? 0 : e.index + 1) : static_cast<T>(e.index + s);
    crossings.push_back(x);
  }

  // Whether the segment starts inside.
  if (ax == bx && ay == by) return RawLocation(ax, ay, 0.0) == 0;
  if (!startOnEdge) {
    const int raw = RawLocation(ax, ay, 0.0);
    if (raw != 1) return raw == 0;
  }
  // The start lies on the boundary: count the crossings of the line behind it, where it runs
  // outside every polygon in the end.
  if (mPreprocessed) {
    all.clear();
    CollectEdges(all);
  }
  bool inside = false;
  for (const SEdge& e : all) {
    const double ou = Orient(ax, ay, bx, by, e.ax, e.ay);
    const double ov = Orient(ax, ay, bx, by, e.bx, e.by);
    if ((ou >= 0.0) == (ov >= 0.0)) continue;
    const double a = Orient(e.ax, e.ay, e.bx, e.by, ax, ay);
    const double b = Orient(e.ax, e.ay, e.bx, e.by, bx, by);
    // The crossing lies at a / (a - b) along the line: count it when that is not positive.
    if (a == 0.0 || ((a > 0.0) == (b > 0.0) && std::fabs(a) < std::fabs(b))) inside = !inside;
  }
  return inside;
}

template <class T>
int CALPolyRegionT<T>::IntersectSegment(const Point& from, const Point& to, bool& startInside,
                                        CALVector<CIntersection>& out) const {
  out.Clear();
  if (std::isnan(from.x) || std::isnan(from.y) || std::isnan(to.x) || std::isnan(to.y) || mEntries.empty()) {
    startInside = mInverted;
    return 0;
  }
  std::vector<CIntersection> crossings;
  const bool raw = RawSegment(double(from.x), double(from.y), double(to.x), double(to.y), crossings);
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const CIntersection& a, const CIntersection& b) { return a.mSegmentParam < b.mSegmentParam; });
  startInside = raw != mInverted;
  out.Reserve(static_cast<int>(crossings.size()));
  for (const CIntersection& x : crossings) out.PushBack(x);
  return out.Count();
}

template <class T>
int CALPolyRegionT<T>::FindFirstPtIntersectSegment(const Point& from, const Point& to, bool& inside,
                                                   Point& point) const {
  CALVector<CIntersection> crossings;
  const int n = IntersectSegment(from, to, inside, crossings);
  if (n > 0) {
    const double t = crossings[0].mSegmentParam;
    point = Point(static_cast<T>(from.x + (double(to.x) - from.x) * t), static_cast<T>(from.y + (double(to.y) - from.y) * t));
  }
  return n;
}

// --- distances

template <class T>
bool CALPolyRegionT<T>::IsPointCloserThan(const Point& p, T distance, const Poly*& polygon, int& index) const {
  if (std::isnan(p.x) || std::isnan(p.y) || !(distance > 0) || mEntries.empty()) return false;
  const double x = double(p.x), y = double(p.y), d = double(distance);
  double best = d * d;
  const SEdge* hit = nullptr;
  std::vector<SEdge> all;
  const std::vector<SEdge>* edges = &mEdges;
  if (!mPreprocessed) {
    CollectEdges(all);
    edges = &all;
  }
  auto test = [&](const SEdge& e) {
    const double q = SqSegmentDistance(e.ax, e.ay, e.bx, e.by, x, y);
    if (q < best) {
      best = q;
      hit = &e;
    }
  };
  const bool useGrid = mPreprocessed && !mEdges.empty();
  int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
  if (useGrid) {
    c0 = CellX(x - d);
    c1 = CellX(x + d);
    r0 = CellY(y - d);
    r1 = CellY(y + d);
  }
  if (!useGrid || double(c1 - c0 + 1) * (r1 - r0 + 1) > 4.0 * edges->size()) {
    for (const SEdge& e : *edges) test(e);
  } else {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const int cell = r * mNx + c;
        for (int i = mCellStart[static_cast<size_t>(cell)]; i < mCellStart[static_cast<size_t>(cell) + 1]; ++i)
          test(mEdges[static_cast<size_t>(mCellEdges[static_cast<size_t>(i)])]);
      }
  }
  if (!hit) return false;
  polygon = mEntries[static_cast<size_t>(hit->entry)].poly;
  index = hit->index;
  return true;
}

template <class T>
bool CALPolyRegionT<T>::IsPointCloserThan(const Point& p, T distance) const {
  const Poly* polygon = nullptr;
  int index = 0;
  return CALPolyRegionT::IsPointCloserThan(p, distance, polygon, index);
}

template class CALPolyRegionT<float>;
template class CALPolyRegionT<double>;

// --- combined regions

namespace {

// Three-valued membership: 0 outside, 2 inside, 1 undecided (on a boundary).
int Membership(int location, bool inverted) {
  switch (location) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 0;
    default: return inverted ? 2 : 0;
  }
}

int Combine(int running, int value, int operation) {
  switch (operation) {
    case 0: return std::max(running, value);
    case 1: return std::min(running, value);
    case 2: return std::min(running, 2 - value);
    case 3: return running == 1 || value == 1 ? 1 : (running == value ? 0 : 2);
    default: return running;
  }
}

bool CombineCrisp(bool running, bool value, int operation) {
  switch (operation) {
    case 0: return running || value;
    case 1: return running && value;
    case 2: return running && !value;
    case 3: return running != value;
    default: return running;
  }
}

}  // namespace

void CALMultiPolyRegion::AddPolyRegion(const CALPolyRegion* region, int operation) {
  if (region) mOperands.push_back({region, operation});
}

void CALMultiPolyRegion::Clear(bool releaseMemory) {
  CALPolyRegion::Clear(releaseMemory);
  mOperands.clear();
  if (releaseMemory) mOperands.shrink_to_fit();
}

void CALMultiPolyRegion::Preprocess() { CALPolyRegion::Preprocess(); }

bool CALMultiPolyRegion::Preprocessed() const {
  if (!CALPolyRegion::Preprocessed()) return false;
  for (const SOperand& o : mOperands)
    if (!o.region->Preprocessed()) return false;
  return true;
}

const CALPolyRegion* CALMultiPolyRegion::GetPolyRegion(int i) const {
  return i >= 0 && i < NumOfPolyRegions() ? mOperands[static_cast<size_t>(i)].region : nullptr;
}

int CALMultiPolyRegion::GetOperationType(int i) const {
  if (mOperands.empty()) return ePlainSet;
  return i >= 0 && i < NumOfPolyRegions() ? mOperands[static_cast<size_t>(i)].operation : ePlainSet;
}

CALBox2d<float> CALMultiPolyRegion::Box() const {
  CALBox2d<float> box = CALBox2d<float>::Empty();
  if (!CALPolyRegion::Empty()) box.Extend(CALPolyRegion::Box());
  for (const SOperand& o : mOperands)
    if (!o.region->Empty()) box.Extend(o.region->Box());
  return box.IsEmpty() ? CALBox2d<float>() : box;
}

CALMultiPolyRegion::EPointLocation CALMultiPolyRegion::PointLocation(const Point& p) const {
  return PointLocationWithTol(p, 0.0f);
}

CALMultiPolyRegion::EPointLocation CALMultiPolyRegion::PointLocationWithTol(const Point& p, float tolerance) const {
  if (mOperands.empty()) return CALPolyRegion::PointLocationWithTol(p, tolerance);
  if (std::isnan(p.x) || std::isnan(p.y)) return eUnknown;
  int running = Membership(CALPolyRegion::PointLocationWithTol(p, tolerance), mInverted);
  for (const SOperand& o : mOperands)
    running = Combine(running, Membership(o.region->PointLocationWithTol(p, tolerance), o.region->mInverted), o.operation);
  return running == 2 ? eInside : running == 0 ? eOutside : eOnBoundary;
}

int CALMultiPolyRegion::IntersectSegment(const Point& from, const Point& to, bool& startInside,
                                         CALVector<CIntersection>& out) const {
  if (mOperands.empty()) return CALPolyRegion::IntersectSegment(from, to, startInside, out);
  out.Clear();
  // The own set is operand 0; every crossing toggles the state of the operand it belongs to.
  struct SEvent {
    CIntersection crossing;
    int operand;
  };
  const int count = static_cast<int>(mOperands.size()) + 1;
  std::vector<char> state(static_cast<size_t>(count));
  std::vector<SEvent> events;
  CALVector<CIntersection> crossings;
  for (int k = 0; k < count; ++k) {
    bool inside = false;
    if (k == 0) {
      CALPolyRegion::IntersectSegment(from, to, inside, crossings);
    } else {
      mOperands[static_cast<size_t>(k) - 1].region->IntersectSegment(from, to, inside, crossings);
    }
    state[static_cast<size_t>(k)] = inside;
    for (const CIntersection& x : crossings) events.push_back({x, k});
  }
  std::stable_sort(events.begin(), events.end(), [](const SEvent& a, const SEvent& b) {
    return a.crossing.mSegmentParam < b.crossing.mSegmentParam;
  });
  auto combined = [&] {
    bool running = state[0] != 0;
    for (int k = 1; k < count; ++k)
      running = CombineCrisp(running, state[static_cast<size_t>(k)] != 0, mOperands[static_cast<size_t>(k) - 1].operation);
    return running;
  };
  bool current = combined();
  startInside = current;
  for (size_t i = 0; i < events.size();) {
    size_t j = i;
    while (j < events.size() && events[j].crossing.mSegmentParam == events[i].crossing.mSegmentParam) {
      state[static_cast<size_t>(events[j].operand)] ^= 1;
      ++j;
    }
    const bool next = combined();
    if (next != current) out.PushBack(events[i].crossing);
    current = next;
    i = j;
  }
  return out.Count();
}

bool CALMultiPolyRegion::IsPointCloserThan(const Point& p, float distance, const Poly*& polygon, int& index) const {
  auto edgeDistance = [&p](const Poly& q, int k) {
    const Point& a = q[k];
    const Point& b = q[q.EdgeEnd(k)];
    return SqSegmentDistance(a.x, a.y, b.x, b.y, p.x, p.y);
  };
  bool found = CALPolyRegion::IsPointCloserThan(p, distance, polygon, index);
  double best = found ? edgeDistance(*polygon, index) : 0.0;
  for (const SOperand& o : mOperands) {
    const Poly* q = nullptr;
    int k = 0;
    if (!o.region->IsPointCloserThan(p, distance, q, k)) continue;
    const double d = edgeDistance(*q, k);
    if (!found || d < best) {
      found = true;
      best = d;
      polygon = q;
      index = k;
    }
  }
  return found;
}

bool CALMultiPolyRegion::IsPointCloserThan(const Point& p, float distance) const {
  if (CALPolyRegion::IsPointCloserThan(p, distance)) return true;
  for (const SOperand& o : mOperands)
    if (o.region->IsPointCloserThan(p, distance)) return true;
  return false;
}
