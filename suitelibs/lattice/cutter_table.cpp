#include "suitelibs/lattice/cutter_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The largest j >= 0 with i^2 + j^2 <= rr, or -1; decided on the exact integer sums.
int HalfWidthFor(int i, double rr) {
  const double ii = static_cast<double>(i) * i;
  if (ii > rr) return -1;
  int w = static_cast<int>(std::floor(std::sqrt(rr - ii)));
  while (ii + static_cast<double>(w + 1) * (w + 1) <= rr) ++w;
  while (w >= 0 && ii + static_cast<double>(w) * w > rr) --w;
  return w;
}

}  // namespace

void CALCutterTable::Clear() {
  mPieces.clear();
  mRadius = -1;
}

void CALCutterTable::Build(const std::vector<std::unique_ptr<IProfile>>& pieces, double cell, double zUnit,
                           int shift, double reachBound) {
  Clear();
  mShift = shift;
  if (!(cell > 0) || !(zUnit > 0) || pieces.empty()) return;
  double reference = std::numeric_limits<double>::infinity();
  for (const auto& p : pieces) reference = std::min(reference, p->Height(0.0));
  const double scale = std::ldexp(1.0, shift);
  std::vector<double> x;
  for (const auto& profile : pieces) {
    double reach = profile->Reach();
    if (reachBound > 0) reach = std::min(reach, reachBound);
    if (!(reach >= 0)) continue;
    const double q = reach / cell;
    const double rr = q * q;
    CPiece piece;
    for (int i = 0;; ++i) {
      int w = HalfWidthFor(i, rr);
      if (w < 0) break;
      x.resize(static_cast<size_t>(w) + 1);
      for (int j = 0; j <= w; ++j) {
        const double rho = cell * std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j);
        x[j] = std::max(0.0, (profile->Height(rho) - reference) / zUnit);
      }
      // Steps rounded down and never decreasing: the row is exactly convex in fine units and lies
      // below the true heights by less than one fine unit per cell from the axis.
      piece.mStart.push_back(static_cast<int>(piece.mFine.size()));
      int64_t value = static_cast<int64_t>(std::floor(std::min(x[0] * scale, static_cast<double>(kMaxFine))));
      int64_t step = 0;
      piece.mFine.push_back(value);
      for (int j = 1; j <= w; ++j) {
        const double rise = std::min((x[j] - x[j - 1]) * scale, static_cast<double>(kMaxFine));
        step = std::max(step, static_cast<int64_t>(std::floor(std::max(rise, 0.0))));
        if (value > kMaxFine - step) {  // heights beyond any grid end the row
          w = j - 1;
          break;
        }
        value += step;
        piece.mFine.push_back(value);
      }
      piece.mHalfWidth.push_back(w);
      piece.mFlat.push_back(piece.mFine.back() == piece.mFine[piece.mStart.back()] ? 1 : 0);
      mRadius = std::max(mRadius, std::max(i, w));
    }
    if (!piece.mHalfWidth.empty()) mPieces.push_back(std::move(piece));
  }
}

int64_t CALCutterTable::Fine(int i, int j) const {
  i = std::abs(i);
  j = std::abs(j);
  int64_t best = kOutside;
  for (const CPiece& p : mPieces)
    if (j <= p.HalfWidth(i)) best = std::min(best, p.Row(i)[j]);
  return best;
}

CALStageProfile::CALStageProfile(double z0, double e, double r, double rhoArc, double slope, double reach)
    : mZ0(z0), mE(e), mR(r), mRhoArc(rhoArc), mSlope(slope), mReach(reach) {}

double CALStageProfile::Height(double rho) const {
  rho = std::min(rho, mReach);
  if (rho <= mE) return mZ0;
  const auto arc = [&](double at) {
    const double d = at - mE;
    return mZ0 + mR - std::sqrt(std::max(0.0, mR * mR - d * d));
  };
  if (rho <= mRhoArc) return arc(rho);
  return arc(mRhoArc) + mSlope * (rho - mRhoArc);
}

CALChainProfile::CALChainProfile(std::vector<std::pair<double, double>> points, double offset)
    : mPoints(std::move(points)), mOffset(std::max(0.0, offset)) {}

double CALChainProfile::Reach() const { return mPoints.empty() ? -1.0 : mPoints.back().first + mOffset; }

double CALChainProfile::Height(double rho) const {
  if (mPoints.empty()) return 0.0;
  return Evaluate(std::clamp(rho, mPoints.front().first, Reach()));
}

// The lowest point over rho of the chain swept by the disc: per segment the two end discs and the
// segment moved along its downward normal.
double CALChainProfile::Evaluate(double rho) const {
  const double x = mOffset;
  double best = std::numeric_limits<double>::infinity();
  const auto disc = [&](double pr, double pz) {
    const double d = rho - pr;
    if (std::abs(d) <= x) best = std::min(best, pz - std::sqrt(std::max(0.0, x * x - d * d)));
  };
  disc(mPoints.front().first, mPoints.front().second);
  for (size_t k = 1; k < mPoints.size(); ++k) {
    const auto [pr, pz] = mPoints[k - 1];
    const auto [qr, qz] = mPoints[k];
    disc(qr, qz);
    const double dr = qr - pr;
    const double dz = qz - pz;
    const double len = std::hypot(dr, dz);
    if (len <= 0 || dr <= 1e-12 * len) {
      if (x == 0 && rho == pr) best = std::min(best, std::min(pz, qz));
      continue;
    }
    // Unit tangent (tr, tz) with tr > 0; the normal (tz, -tr) points down and outward.
    const double tr = dr / len;
    const double tz = dz / len;
    const double r0 = pr + x * tz;
    const double r1 = qr + x * tz;
    if (rho >= r0 && rho <= r1) best = std::min(best, pz - x * tr + (rho - r0) * (tz / tr));
  }
  return std::isfinite(best) ? best : mPoints.back().second;
}
