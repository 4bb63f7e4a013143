#pragma once
// Shortening of a polyline inside a tolerance band.
//
// CALShortenPoly pulls every vertex, pass after pass, toward the chord between its two
// neighbours, while no vertex may leave the disc of radius tolerance around its own input
// position. The result keeps the input's vertex count and order; a jagged polyline (an outline
// traced along grid cells, a pass traced over a height matrix) becomes a taut one that stays
// within the tolerance of the input. The ends of an open polyline never move.
//
// A run (Shorten) copies the input to the output and makes passes (Iterate) until a pass moves no
// vertex by mStopFactor x tolerance or more, or mMaxIterations passes are made. A pass walks the
// vertices 1 .. n - 2 in order, updating in place (a vertex sees its predecessor's position of
// this pass and its successor's of the previous one); a closed polyline then moves vertex 0 and
// vertex n - 1. The move rule (CalcNewPosition) and the per-vertex step (MoveVertex) are virtual so
// that constrained shorteners can replace them.
//
// With hold turns set, every moved vertex keeps a turn counter (positive while it turned left in
// consecutive passes, negative while it turned right), and a vertex whose counter and both
// neighbours' counters are beyond +-5 in the direction of its present turn is held where it is.
// The counters carry over from run to run of one object; they are measured in the XY plane.
//
// Storage is allocated only while a run is set up; a pass allocates nothing. The class is meant
// for plane float points (CALShortenPoly<2, float>); other point types use the same rules in their
// own precision.

#include <cmath>
#include <cstdint>

#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/small_vector.h"

template <int D, class T>
class CALShortenPoly {
 public:
  using Point = typename CALPolyPointType<D, T>::Type;
  using Vertices = CALVector<Point>;

  explicit CALShortenPoly(bool holdTurns) : mHoldTurns(holdTurns) {}
  virtual ~CALShortenPoly() = default;
  CALShortenPoly(const CALShortenPoly&) = delete;
  CALShortenPoly& operator=(const CALShortenPoly&) = delete;

  // The shortened polyline into output (same count and order as input); input is not changed.
  void Shorten(const Vertices& input, bool closed, T tolerance, Vertices& output);
  // Shorten on the polygon's vertices with its closed state; the result is set into output with
  // SetByVertices, whose answer is returned (false: output refused the vertices and is unchanged).
  bool ShortenPolygon(const CALPolygon<D, T>& input, T tolerance, CALPolygon<D, T>& output);
  // One pass; the largest move proposed in it.
  T Iterate();

  // The new position of the vertex between prev and next: CalcNewPosition of its input position
  // and the three current positions.
  virtual Point MoveVertex(int prev, int vertex, int next);
  // The move rule: V pulled toward the chord from A to B, kept within the tolerance of O.
  virtual Point CalcNewPosition(const Point& O, const Point& A, const Point& V, const Point& B);
  // The hold rule on the proposed position, and the vertex's turn counter for this pass.
  void UpdateTurnCounter(int prev, int vertex, int next, Point& newPosition);
  // The point of segment AB closest to P; the midpoint when A and B are closer than 1e-4.
  static Point ClosestPointOnSegment(const Point& A, const Point& P, const Point& B);

 protected:
  const Vertices* mInputVertices = nullptr;
  Vertices* mOutputVertices = nullptr;
  T mToleranceSqr = 0;
  bool mHoldTurns;
  bool mClosed = false;
  T mTolerance = 0;

 public:
  // A run ends after a pass whose largest move is below mStopFactor x tolerance.
  T mStopFactor = T(0.05);
  // Most passes of one run; 0 or less leaves the output a copy of the input.
  int32_t mMaxIterations = 50;

 protected:
  CALVector<int32_t> mPrevTurnCounts;
  CALVector<int32_t> mTurnCounts;
};

template <int D, class T>
void CALShortenPoly<D, T>::Shorten(const Vertices& input, bool closed, T tolerance, Vertices& output) {
  const int n = input.Count();
  if (mHoldTurns) {
    mTurnCounts.Resize(n, 0);
    mPrevTurnCounts.Resize(n, 0);
  }
  mInputVertices = &input;
  mOutputVertices = &output;
  mClosed = closed;
  mTolerance = tolerance;
  mToleranceSqr = tolerance * tolerance;
  output = input;
  for (int pass = 0; pass < mMaxIterations; ++pass) {
    const T moved = Iterate();
    if (double(moved) < double(mStopFactor) * double(tolerance)) break;
  }
}

template <int D, class T>
bool CALShortenPoly<D, T>::ShortenPolygon(const CALPolygon<D, T>& input, T tolerance, CALPolygon<D, T>& output) {
  Vertices shortened(input.NumOfVertices());
  Shorten(input.Points(), input.Closed(), tolerance, shortened);
  return output.SetByVertices(shortened, input.Closed());
}

template <int D, class T>
T CALShortenPoly<D, T>::Iterate() {
  Vertices& P = *mOutputVertices;
  const int n = P.Count();
  T largest = 0;
  auto step = [&](int prev, int v, int next) {
    Point moved = MoveVertex(prev, v, next);
    const T e = (P[v] - moved).SqLength();
    if (mHoldTurns) UpdateTurnCounter(prev, v, next, moved);
    P[v] = moved;
    if (e > largest) largest = e;
  };
  for (int v = 1; v + 1 < n; ++v) step(v - 1, v, v + 1);
  // A closed polyline of one vertex has no neighbours to be pulled toward.
  if (mClosed && n >= 2) {
    step(n - 1, 0, 1);
    step(n - 2, n - 1, 0);
  }
  if (mHoldTurns) mPrevTurnCounts.Swap(mTurnCounts);
  return std::sqrt(largest);
}

template <int D, class T>
typename CALShortenPoly<D, T>::Point CALShortenPoly<D, T>::MoveVertex(int prev, int vertex, int next) {
  const Vertices& P = *mOutputVertices;
  return CalcNewPosition((*mInputVertices)[vertex], P[prev], P[vertex], P[next]);
}

template <int D, class T>
typename CALShortenPoly<D, T>::Point CALShortenPoly<D, T>::CalcNewPosition(const Point& O, const Point& A,
                                                                             const Point& V, const Point& B) {
  const T limit = mToleranceSqr;
  const Point C = ClosestPointOnSegment(A, V, B);
  // Close to the chord already: aim at its midpoint; otherwise halfway to it.
  const Point G = 0.01 * double(limit) > double((V - C).SqLength()) ? (A + B) * T(0.5) : (V + C) * T(0.5);
  if (limit > (O - G).SqLength()) return G;
  // Go from C toward V only as far as the disc around O allows: the smaller root s of
  // |C + s (V - C) - O|^2 = tolerance^2.
  const T b = (V - C).SqLength();
  const T a = T(2) * (O - C).Dot(C - V);
  const T c = (O - C).SqLength() - limit;
  const double disc = double(a) * double(a) - 4.0 * double(b) * double(c);
  if (disc <= 0) return V;
  const double s = (-double(a) - std::sqrt(disc)) / (2.0 * double(b));
  if (s < 0 || s > 1) return V;
  return V * static_cast<T>(s) + C * static_cast<T>(1.0 - s);
}

template <int D, class T>
void CALShortenPoly<D, T>::UpdateTurnCounter(int prev, int vertex, int next, Point& newPosition) {
  const Vertices& P = *mOutputVertices;
  const CALVector<int32_t>& Q = mPrevTurnCounts;
  const T turn = (P[vertex].x - P[prev].x) * (P[next].y - P[vertex].y) -
                 (P[vertex].y - P[prev].y) * (P[next].x - P[vertex].x);
  if ((turn > 0 && Q[prev] > 5 && Q[vertex] > 5 && Q[next] > 5) ||
      (turn < 0 && Q[prev] < -5 && Q[vertex] < -5 && Q[next] < -5)) {
    newPosition = P[vertex];
    mTurnCounts[vertex] = Q[vertex];
    return;
  }
  if (turn > 0) {
    mTurnCounts[vertex] = Q[vertex] > 0 ? Q[vertex] + 1 : 1;
  } else if (turn < 0) {
    mTurnCounts[vertex] = Q[vertex] < 0 ? Q[vertex] - 1 : -1;
  } else {
    mTurnCounts[vertex] = Q[vertex];
  }
}

template <int D, class T>
typename CALShortenPoly<D, T>::Point CALShortenPoly<D, T>::ClosestPointOnSegment(const Point& A, const Point& P,
                                                                                   const Point& B) {
  const Point AB = B - A;
  const T d = AB.SqLength();
  if (d < T(1e-8)) return (A + B) * T(0.5);
  T t = (P - A).Dot(AB) / d;
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return A * (T(1) - t) + B * t;
}
