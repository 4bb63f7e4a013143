#pragma once
// The tabulated lower surface of a grid cutter or holder (see docs/lattice.md).
//
// A body of revolution standing on its lowest point is described by its lower surface F(rho): the
// height of the body above its lowest point at horizontal distance rho from the axis. The table
// holds, for every cell offset (i, j) of the footprint, that height in fine units (1 / 2^shift of
// a height step), rounded down, and P(i, j), the height in whole height steps rounded down, so
// that a tip at h - P never cuts into h.
//
// The lower surface is kept as the minimum of pieces, each convex and non-decreasing in rho on
// [0, reach]; a piece's row (i fixed) is then convex in j. Every row of a piece is tabulated so
// that it is exactly convex in the fine units (its steps never decrease), which is what lets the
// C-space run an exact upper envelope per row. Rows are symmetric: row -i equals row i and column
// -j equals column j, so only i, j >= 0 are stored.

#include <cstdint>
#include <memory>
#include <vector>

class CALCutterTable {
 public:
  // A convex, non-decreasing lower surface piece on [0, Reach()]; lengths in the tool's units.
  class IProfile {
   public:
    virtual ~IProfile() = default;
    virtual double Height(double rho) const = 0;
    virtual double Reach() const = 0;
  };

  // One piece tabulated per row: row i (0 <= i < Rows()) covers |j| <= HalfWidth(i) (-1: none).
  class CPiece {
   public:
    int Rows() const { return static_cast<int>(mHalfWidth.size()); }
    int HalfWidth(int i) const { return i < Rows() ? mHalfWidth[i] : -1; }
    // Fine values for j = 0 .. HalfWidth(i).
    const int64_t* Row(int i) const { return mFine.data() + mStart[i]; }
    // Every value of the row equal.
    bool IsFlatRow(int i) const { return mFlat[i] != 0; }

   private:
    friend class CALCutterTable;
    std::vector<int> mHalfWidth;
    std::vector<int> mStart;
    std::vector<char> mFlat;
    std::vector<int64_t> mFine;
  };

  // Fine units per height step: 2^24 for integer tools, 2^30 for float tools.
  static constexpr int kIntShift = 24;
  static constexpr int kFloatShift = 30;
  // No fine value exceeds this (heights far beyond any grid are cut there).
  static constexpr int64_t kMaxFine = int64_t(1) << 55;

  // Tabulates the pieces for a cell size and a height unit: the footprint of a piece is every
  // (i, j) with i^2 + j^2 <= (reach / cell)^2, the reach cut at reachBound when it is positive.
  // Heights are taken relative to the lowest point of all pieces. A cell size or height unit of 0
  // or less leaves the table empty.
  void Build(const std::vector<std::unique_ptr<IProfile>>& pieces, double cell, double zUnit, int shift,
             double reachBound = 0.0);
  void Clear();

  bool IsEmpty() const { return mPieces.empty(); }
  int Shift() const { return mShift; }
  const std::vector<CPiece>& Pieces() const { return mPieces; }
  // The largest |i| or |j| of the footprint; -1 for an empty table.
  int Radius() const { return mRadius; }

  // The combined table (the minimum over the pieces), for any sign of i and j.
  bool InFootprint(int i, int j) const { return Fine(i, j) != kOutside; }
  // Fine height at offset (i, j); kOutside off the footprint.
  int64_t Fine(int i, int j) const;
  // Whole height steps: Fine(i, j) >> Shift(); meaningful on the footprint only.
  int64_t Steps(int i, int j) const { return Fine(i, j) >> mShift; }
  static constexpr int64_t kOutside = INT64_MAX;

 private:
  std::vector<CPiece> mPieces;
  int mShift = kIntShift;
  int mRadius = -1;
};

// The lower surface of one cutter stage, or a part of it: a flat bottom of height z0 out to e, a
// corner arc of radius r (centre (e, z0 + r)) out to rhoArc, then a straight flank rising by
// `slope` per unit of radius from where the arc ends out to the reach. Without an arc (r = 0,
// rhoArc = e) the flank starts at the edge of the bottom.
class CALStageProfile : public CALCutterTable::IProfile {
 public:
  CALStageProfile(double z0, double e, double r, double rhoArc, double slope, double reach);
  double Height(double rho) const override;
  double Reach() const override { return mReach; }

 private:
  double mZ0, mE, mR, mRhoArc, mSlope, mReach;
};

// A convex chain of a holder's lower-surface polyline, grown by an offset: the lower boundary of
// the chain swept by a disc of that radius, held constant left of the chain's start.
class CALChainProfile : public CALCutterTable::IProfile {
 public:
  // Points (rho, z), rho and z non-decreasing, slopes non-decreasing.
  CALChainProfile(std::vector<std::pair<double, double>> points, double offset);
  double Height(double rho) const override;
  double Reach() const override;

 private:
  double Evaluate(double rho) const;

  std::vector<std::pair<double, double>> mPoints;
  double mOffset;
};
