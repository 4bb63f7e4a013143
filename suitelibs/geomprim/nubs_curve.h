#pragma once
// Non-uniform B-spline curves (NUBS): dimension, order (degree + 1), control points and a knot
// vector of order + number-of-control-points knots. The curve is defined on
// [knot[order - 1], knot[ncp]]. A Bézier curve is the case of one span (knots 0 .. 0, 1 .. 1).
// A curve is built by StartDefiningCurve, then every knot in order (AddKnot), then every control
// point in order (AddControlPoint).
//
// Eval runs de Boor's algorithm in double and gives the point in T. CalcSamplingParameters gives
// ascending parameters from the start to the end of the curve such that every chord between two
// consecutive ones stays within the tolerance of the curve: each span is turned into its Bézier
// form, and a piece is split in halves until all its Bézier control points lie within the
// tolerance of its chord (the curve lies in the hull of those points, so the bound holds for every
// point of the piece).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "suitelibs/geomprim/small_vector.h"

template <class T>
class CALNubsCrv {
 public:
  CALNubsCrv() = default;
  virtual ~CALNubsCrv() = default;

  void StartDefiningCurve(int dim, int ord, int ncp) {
    mDim = static_cast<uint16_t>(dim);
    mOrd = static_cast<uint16_t>(ord);
    mNcp = static_cast<unsigned>(ncp);
    mKnots.Clear();
    mControlPoints.Clear();
    mKnots.Reserve(ord + ncp);
    mControlPoints.Reserve(dim * ncp);
  }
  void AddKnot(T knot) { mKnots.PushBack(knot); }
  // dim coordinates.
  void AddControlPoint(const T* point) {
    for (int k = 0; k < mDim; ++k) mControlPoints.PushBack(point[k]);
  }
  template <class P>
  void AddControlPoint(const P& point) {
    const T c[3] = {static_cast<T>(point.x), static_cast<T>(point.y), Z(point)};
    AddControlPoint(c);
  }

  int Dim() const { return mDim; }
  int Ord() const { return mOrd; }
  int Ncp() const { return static_cast<int>(mNcp); }
  const CALVector<T>& Knots() const { return mKnots; }
  const CALVector<T>& ControlPoints() const { return mControlPoints; }
  // Knots and control points complete for the declared sizes.
  bool IsComplete() const {
    return mOrd >= 1 && mNcp >= mOrd && mKnots.Count() == static_cast<int>(mOrd + mNcp) &&
           mControlPoints.Count() == static_cast<int>(mDim * mNcp);
  }
  T StartParam() const { return mKnots[mOrd - 1]; }
  T EndParam() const { return mKnots[static_cast<int>(mNcp)]; }

  // The point at parameter t (clamped to the curve's domain) into out (dim values); false for an
  // incomplete curve.
  bool Eval(T t, T* out) const {
    double p[kMaxDim];
    if (!EvalDouble(t, p)) return false;
    for (int k = 0; k < mDim; ++k) out[k] = static_cast<T>(p[k]);
    return true;
  }
  template <class P>
  bool Eval(T t, P& out) const {
    T c[kMaxDim] = {};
    if (!Eval(t, c)) return false;
    out.x = c[0];
    out.y = c[1];
    if constexpr (requires { out.z; }) out.z = mDim > 2 ? c[2] : T(0);
    return true;
  }

  // Parameters from the start to the end of the curve; tolerance > 0.
  bool CalcSamplingParameters(T tolerance, CALVector<T>& params) const {
    params.Clear();
    if (!IsComplete() || mDim > kMaxDim || mOrd > 32) return false;
    const double tol = std::max(double(tolerance), 1e-12);
    params.PushBack(StartParam());
    const int p = mOrd - 1;
    for (int span = p; span < static_cast<int>(mNcp); ++span) {
      const double a = mKnots[span];
      const double b = mKnots[span + 1];
      if (!(b > a)) continue;
      std::vector<double> bez(static_cast<size_t>(mOrd * mDim));
      for (int j = 0; j <= p; ++j) {
        // Bézier point j of the span: the blossom at (a x (p - j), b x j).
        std::vector<double> args(static_cast<size_t>(p));
        for (int r = 0; r < p; ++r) args[static_cast<size_t>(r)] = r < p - j ? a : b;
        Blossom(span, args.data(), bez.data() + j * mDim);
      }
      Subdivide(bez, a, b, tol, 0, params);
    }
    if (params[params.Count() - 1] != EndParam()) params.PushBack(EndParam());
    return true;
  }

 private:
  static constexpr int kMaxDim = 4;
  static constexpr int kMaxDepth = 40;

  template <class P>
  static T Z(const P& point) {
    if constexpr (requires { point.z; }) {
      return static_cast<T>(point.z);
    } else {
      return T(0);
    }
  }

  // The span that holds t: knot[span] <= t < knot[span + 1], the last span for the end.
  int FindSpan(double t) const {
    int lo = mOrd - 1;
    int hi = static_cast<int>(mNcp) - 1;
    if (t >= mKnots[hi + 1]) {
      while (hi > lo && !(mKnots[hi] < mKnots[hi + 1])) --hi;
      return hi;
    }
    for (int s = lo; s <= hi; ++s)
      if (t < mKnots[s + 1]) return s;
    return hi;
  }
  // de Boor with the parameter args[r - 1] at level r (the blossom of the span's polynomial).
  void Blossom(int span, const double* args, double* out) const {
    const int p = mOrd - 1;
    double d[32][kMaxDim];
    for (int j = 0; j <= p; ++j)
      for (int k = 0; k < mDim; ++k) d[j][k] = mControlPoints[(span - p + j) * mDim + k];
    for (int r = 1; r <= p; ++r) {
      for (int j = p; j >= r; --j) {
        const int i = span - p + j;
        const double lo = mKnots[i];
        const double hi = mKnots[i + p + 1 - r];
        const double alpha = hi > lo ? (args[r - 1] - lo) / (hi - lo) : 0.0;
        for (int k = 0; k < mDim; ++k) d[j][k] = (1.0 - alpha) * d[j - 1][k] + alpha * d[j][k];
      }
    }
    for (int k = 0; k < mDim; ++k) out[k] = d[p][k];
  }
  bool EvalDouble(double t, double* out) const {
    if (!IsComplete() || mDim > kMaxDim || mOrd > 32) return false;
    t = std::clamp(t, double(StartParam()), double(EndParam()));
    const int span = FindSpan(t);
    const int p = mOrd - 1;
    double args[32];
    for (int r = 0; r < p; ++r) args[r] = t;
    Blossom(span, args, out);
    return true;
  }
  // Splits the Bézier piece over [a, b] until its control points lie within tol of its chord, and
  // appends the end parameter of every final piece.
  void Subdivide(const std::vector<double>& bez, double a, double b, double tol, int depth, CALVector<T>& params) const {
    const int n = mOrd;
    const double* first = bez.data();
    const double* last = bez.data() + (n - 1) * mDim;
    double worst = 0.0;
    for (int j = 1; j + 1 < n; ++j) worst = std::max(worst, SegmentDistance(first, last, bez.data() + j * mDim));
    if (worst <= tol || depth >= kMaxDepth) {
      const T end = static_cast<T>(b);
      if (params.Count() == 0 || params[params.Count() - 1] < end) params.PushBack(end);
      return;
    }
    // de Casteljau at the middle: the left piece is the first column, the right the diagonal.
    std::vector<double> work = bez;
    std::vector<double> left(bez.size());
    std::vector<double> right(bez.size());
    for (int k = 0; k < mDim; ++k) {
      left[static_cast<size_t>(k)] = work[static_cast<size_t>(k)];
      right[static_cast<size_t>((n - 1) * mDim + k)] = work[static_cast<size_t>((n - 1) * mDim + k)];
    }
    for (int r = 1; r < n; ++r) {
      for (int j = 0; j + r < n; ++j)
        for (int k = 0; k < mDim; ++k) {
          const size_t at = static_cast<size_t>(j * mDim + k);
          work[at] = 0.5 * (work[at] + work[at + static_cast<size_t>(mDim)]);
        }
      for (int k = 0; k < mDim; ++k) {
        left[static_cast<size_t>(r * mDim + k)] = work[static_cast<size_t>(k)];
        right[static_cast<size_t>((n - 1 - r) * mDim + k)] = work[static_cast<size_t>((n - 1 - r) * mDim + k)];
      }
    }
    const double mid = 0.5 * (a + b);
    Subdivide(left, a, mid, tol, depth + 1, params);
    Subdivide(right, mid, b, tol, depth + 1, params);
  }
  double SegmentDistance(const double* a, const double* b, const double* p) const {
    double len2 = 0.0;
    double dot = 0.0;
    for (int k = 0; k < mDim; ++k) {
      len2 += (b[k] - a[k]) * (b[k] - a[k]);
      dot += (p[k] - a[k]) * (b[k] - a[k]);
    }
    const double f = len2 > 0.0 ? std::clamp(dot / len2, 0.0, 1.0) : 0.0;
    double d2 = 0.0;
    for (int k = 0; k < mDim; ++k) {
      const double c = a[k] + f * (b[k] - a[k]) - p[k];
      d2 += c * c;
    }
    return std::sqrt(d2);
  }

  uint16_t mDim = 0;
  uint16_t mOrd = 0;
  unsigned mNcp = 0;
  CALVector<T> mKnots;
  CALVector<T> mControlPoints;
};
