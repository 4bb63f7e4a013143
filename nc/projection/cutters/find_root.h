#pragma once
// One-dimensional root finder over a function object: a bracketing search that mixes secant
// steps with bisection. The tolerance is on the function value, not on the argument. It never
// fails: after 100 evaluations inside the bracket the last upper end is taken.
//
// F is called as `double F::operator()(double x)`; the finder only holds it, so a function object
// that refers back to its owner costs nothing to set up per query.

template <class F>
class CALFindRoot {
 public:
  static constexpr int kMaxSteps = 100;

  explicit CALFindRoot(const F& function, double tolerance = 1e-11) : mFunction(function), mTolerance(tolerance) {}
  CALFindRoot(const CALFindRoot&) = default;
  CALFindRoot& operator=(const CALFindRoot&) = default;
  virtual ~CALFindRoot() = default;

  F& Function() { return mFunction; }
  const F& Function() const { return mFunction; }
  double Tolerance() const { return mTolerance; }
  void SetTolerance(double tolerance) { mTolerance = tolerance; }

  // A root of F between a and b (in either order). The ends are tried first; from then on the
  // values are taken with the sign that makes F(lo) negative.
  double FindRoot(double a, double b) {
    double lo = a < b ? a : b;
    double hi = a < b ? b : a;
    double fLo = mFunction(lo);
    if (Abs(fLo) < mTolerance) return lo;
    double sign = 1.0;
    if (fLo > 0) {
      sign = -1.0;
      fLo = -fLo;
    }
    double fHi = sign * mFunction(hi);
    if (Abs(fHi) < mTolerance) return hi;

    double x = (lo + hi) / 2;
    bool toggle = false;
    for (int step = 0; step < kMaxSteps; ++step) {
      const double f = sign * mFunction(x);
      if (Abs(f) < mTolerance) return x;
      double next;
      if (f > 0) {
        if (fHi - f > 0 && (x - lo) * (fHi - f) >= (f - fLo) * (hi - x)) {
          next = hi - fHi * (hi - x) / (fHi - f);
        } else {
          next = toggle ? (x + lo) / 2 : lo - fLo * (x - lo) / (f - fLo);
          toggle = !toggle;
        }
        hi = x;
        fHi = f;
      } else {
        if (f - fLo > 0 && (f - fLo) * (hi - x) >= (x - lo) * (fHi - f)) {
          next = lo - fLo * (x - lo) / (f - fLo);
        } else {
          next = toggle ? (x + hi) / 2 : x - f * (hi - x) / (fHi - f);
          toggle = !toggle;
        }
        lo = x;
        fLo = f;
      }
      x = next;
    }
    return hi;
  }

 private:
  static double Abs(double v) { return v < 0 ? -v : v; }

  F mFunction;
  double mTolerance;
};
