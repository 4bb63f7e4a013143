#include "nc/projection/tilt/tilt_cylindric_tester.h"

#include <algorithm>
#include <cassert>
#include <cmath>

using namespace NALTilt;

namespace {

constexpr float kTwo31 = 2147483648.0f;

bool ValidHeight(float h) { return h > -kTwo31; }

}  // namespace

CALTiltCylindricTester::CALTiltCylindricTester(const CALGrid<float>& heights, float step,
                                               const CALMatrix<float>& profile, float radius, float maxAngle,
                                               float length, float fallbackDrop, float radialShift, float angleShift,
                                               bool checkAbove, int firstCol)
    : mHeights(&heights),
      mStep(step),
      mProfile(&profile),
      mRadius(radius),
      mMaxAngle(maxAngle),
      mLength(length),
      mFallbackDrop(fallbackDrop),
      mRadialShift(radialShift),
      mAngleShift(angleShift),
      mCheckAbove(checkAbove),
      mFirstCol(firstCol) {
  mCell = heights.CellSize();
  mInvCell = 1.0f / mCell;
  mCos = std::cos(maxAngle);
  mSin = std::sin(maxAngle);
  mProfileBase = (profile.Rows() > 0 && profile.Columns() > 0 ? profile(0, 0) : 0.0f) - radius;
  mProfileLen = static_cast<float>(profile.Rows()) * mCell;
  mMinDist2 = mProfileBase * mProfileBase;
  mMaxDist2 = length * length + mProfileLen * mProfileLen;
  mMaxDist = std::sqrt(mMaxDist2);
  mLastRadial = static_cast<int>(mMaxDist / mCell) + 1;
  mStep2 = step * step;
  PrepareGrid();
  PrepareCells();
}

float CALTiltCylindricTester::FastAtan2(float y, float x) {
  if (x == 0.0f) {
    if (y > 0.0f) return kHalfPi;
    if (y < 0.0f) return -kHalfPi;
    return 0.0f;
  }
  const float c = y / x;
  if (std::fabs(c) < 1.0f) {
    const float a = c / (1.0f + 0.28f * c * c);
    if (x < 0.0f) return y < 0.0f ? a - kPi : a + kPi;
    return a;
  }
  const float a = kHalfPi - c / (c * c + 0.28f);
  return y < 0.0f ? a - kPi : a;
}

void CALTiltCylindricTester::PrepareGrid() {
  const CALGrid<float>& grid = *mHeights;
  const int rows = grid.Rows(), cols = grid.Columns();
  const CALVec2d<int> origin = grid.Origin();
  mMaxHeight = -kTwo31;
  mBox[0] = mBox[1] = kTwo31;
  mBox[2] = mBox[3] = -kTwo31;
  for (int i = 0; i < rows; ++i) {
    const float* row = grid.Row(i);
    for (int j = 0; j < cols; ++j) {
      if (!ValidHeight(row[j])) continue;
      mMaxHeight = std::max(mMaxHeight, row[j]);
      const float x = static_cast<float>(i + origin.x) * mCell;
      const float y = static_cast<float>(j + origin.y) * mCell;
      mBox[0] = std::min(mBox[0], x);
      mBox[1] = std::min(mBox[1], y);
      mBox[2] = std::max(mBox[2], x);
      mBox[3] = std::max(mBox[3], y);
    }
  }
  mCorners[0] = {mBox[0], mBox[1]};
  mCorners[1] = {mBox[2], mBox[1]};
  mCorners[2] = {mBox[2], mBox[3]};
  mCorners[3] = {mBox[0], mBox[3]};

  mSteps.SetSize(rows, cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      short& steps = mSteps(i, j);
      steps = 1;
      const float h = grid(i, j);
      if (!ValidHeight(h) || !(mStep > 0.0f)) continue;
      for (int k = i - 1; k <= i + 1; ++k) {
        for (int l = j - 1; l <= j + 1; ++l) {
          if (k == i && l == j) continue;
          const bool inside = k >= 0 && l >= 0 && k < rows && l < cols;
          float g = inside ? grid(k, l) : 0.0f;
          if (!inside || !ValidHeight(g)) g = mMaxHeight - mFallbackDrop;
          if (g <= h - mStep) {
            // A neighbour far below a very high cell would overflow the 16 bits: saturate.
            const float whole = std::min((h - g) / mStep + 1.0f, 32767.0f);
            steps = std::max<short>(steps, static_cast<short>(whole));
          }
        }
      }
    }
  }
}

void CALTiltCylindricTester::PrepareCells() {
  const CALMatrix<float>& profile = *mProfile;
  const int rows = profile.Rows();
  const int profileCols = profile.Columns();
  const int cols = mLastRadial + 1;
  const float defaultLimit = mProfileBase * mCos - mProfileLen * mSin - 2.0f * mCell;

  mCells.SetSize(rows, cols);
  if (mCells.IsEmpty()) {
    mLastUseful = 0;
    return;
  }
  SCylindricData fill;
  fill.mLimit = defaultLimit;
  mCells.Fill(fill);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      SCylindricData& c = mCells(i, j);
      c.mX = static_cast<float>(i) * mCell;
      c.mR = static_cast<float>(j) * mCell;
      c.mR2 = c.mR * c.mR;
    }
  }

  // The polar angles and height limits along each segment of the profile.
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < profileCols; ++j) {
      const float x = profile(i, j);
      if (x == kNoMaterial) continue;
      const float f = (j + 1 < profileCols && profile(i, j + 1) != kNoMaterial) ? profile(i, j + 1) : mLength;
      const float y = static_cast<float>(j) * mCell + mRadialShift;
      const float xr = x - mRadius;
      const int k = static_cast<int>(std::sqrt(y * y + xr * xr) / mCell + 0.5f);
      if (k >= cols) continue;
      const float y2 = static_cast<float>(j + 1) * mCell + mRadialShift;
      const float fr = f - mRadius;
      const int t = std::min(static_cast<int>(std::sqrt(y2 * y2 + fr * fr) / mCell + 0.5f), cols - 1);
      const float phi = std::atan2(y, xr);
      if (t - k < 2) {
        mCells(i, k).mAngle = mAngleShift + phi;
      } else {
        // Along the segment the polar angle at distance kk cells is psi + asin(u / kk), u being the
        // segment line's distance from the centre in cells.
        const float psi = std::atan2(y2 - y, fr - xr);
        const float u = std::sin(phi - psi) * static_cast<float>(k);
        for (int kk = k; kk < t; ++kk) {
          const float turn = kk >= 1 ? std::asin(std::clamp(u / static_cast<float>(kk), -1.0f, 1.0f)) : 0.0f;
          mCells(i, kk).mAngle = mAngleShift + psi + turn;
        }
      }

      // The lowest height the segment reaches, turned by the largest tilt angle, per radial cell.
      const int a = static_cast<int>((mSin * fr + mCos * y2) / mCell + 0.5f);
      const int l0 = static_cast<int>((mSin * xr + mCos * y) / mCell + 0.5f);
      float b = mCos * xr - mSin * y;
      if (a - l0 > 1) {
        const float increment = (mCos * fr - mSin * y2 - b) / static_cast<float>(a - l0);
        for (int l = l0; l < a; ++l, b += increment)
          if (l >= 0 && l < cols) mCells(i, l).mLimit = b - mCell;
      } else if (l0 >= 0 && l0 < cols) {
        mCells(i, l0).mLimit = b - mCell;
      }
    }
  }

  for (int i = 0; i < rows; ++i) {
    // Unset angles take the angle of the cell before.
    for (int j = 0; j < cols; ++j) {
      SCylindricData& c = mCells(i, j);
      if (!(c.mAngle > 0.0f)) c.mAngle = j > 0 ? mCells(i, j - 1).mAngle : 0.0f;
    }
    // Unset limits: near the centre the sphere of the profile base, further out the limit before.
    for (int j = 0; j < cols && !(mCells(i, j).mLimit > defaultLimit); ++j) {
      const float r = static_cast<float>(j) * mCell;
      mCells(i, j).mLimit = mProfileBase >= r ? std::sqrt(mProfileBase * mProfileBase - r * r) - mCell : 0.0f;
    }
    for (int j = 0; j < cols; ++j) {
      SCylindricData& c = mCells(i, j);
      if (!(c.mLimit > defaultLimit)) c.mLimit = j > 0 ? mCells(i, j - 1).mLimit : defaultLimit;
    }
  }

  mLastUseful = cols - 1;
  while (mLastUseful > 0 && !(mCells(0, mLastUseful - 1).mLimit > mCells(0, mLastUseful).mLimit + 0.001f))
    --mLastUseful;

  for (int i = 0; i < rows; ++i) {
    bool anyCorner = false;
    for (int j = 0; j < cols; ++j) {
      SCylindricData& c = mCells(i, j);
      c.mRSin = c.mR * std::sin(c.mAngle);
      c.mRCos = c.mR * std::cos(c.mAngle);
      c.mCorner = false;
    }
    if (cols >= 3) {
      for (int j = 1; j + 1 < cols; ++j) {
        SCylindricData& c = mCells(i, j);
        if (!(c.mAngle > 0.0f)) continue;
        const SCylindricData& before = mCells(i, j - 1);
        const SCylindricData& after = mCells(i, j + 1);
        CALVec2d<float> u1(c.mRSin - before.mRSin, c.mRCos - before.mRCos);
        CALVec2d<float> u2(after.mRSin - c.mRSin, after.mRCos - c.mRCos);
        u1.Normalize();
        u2.Normalize();
        if (u1.x * u2.y - u1.y * u2.x > 0.03f) {
          c.mCorner = true;
          anyCorner = true;
        }
      }
    }
    if (!anyCorner) {
      for (int j = 0; j < cols; ++j) {
        if (mCells(i, j).mAngle > 0.0f) {
          mCells(i, j).mCorner = true;
          break;
        }
      }
    }
    int previous = -1;
    for (int j = 0; j < cols; ++j) {
      mCells(i, j).mPrevCorner = previous;
      if (mCells(i, j).mCorner) previous = j;
    }
  }
}

bool CALTiltCylindricTester::LookupHeight(float s, const SQuery& query, float& height, int& steps,
                                          bool& inGrid) const {
  const CALGrid<float>& grid = *mHeights;
  const CALVec2d<float> p = query.mCurrent + query.mSide * s;
  const CALVec2d<int> origin = grid.Origin();
  const int i = static_cast<int>(std::floor(p.x / mCell)) - origin.x;
  const int j = static_cast<int>(std::floor(p.y / mCell)) - origin.y;
  const int rows = grid.Rows(), cols = grid.Columns();
  inGrid = i >= 0 && j >= 0 && i < rows && j < cols;
  if (!inGrid) return false;
  height = -kTwo31;
  steps = 0;
  for (int k = i; k <= i + 1 && k < rows; ++k) {
    for (int l = j; l <= j + 1 && l < cols; ++l) {
      const float h = grid(k, l);
      if (ValidHeight(h) && h > height) height = h;
      steps = std::max<int>(steps, mSteps(k, l));
    }
  }
  return ValidHeight(height);
}

bool CALTiltCylindricTester::QueryTouchesBox(const SQuery& query) const {
  if (mBox[0] > mBox[2]) return false;  // no valid height at all
  const CALVec2d<float>& o = query.mOrigin;
  if (o.x >= mBox[0] && o.x <= mBox[2] && o.y >= mBox[1] && o.y <= mBox[3]) return true;
  float a[4], b[4];
  for (int k = 0; k < 4; ++k) {
    const CALVec2d<float> v = mCorners[k] - o;
    a[k] = v.Dot(query.mSide);
    b[k] = v.Dot(query.mDir);
  }
  const float len = mProfileLen;
  const auto within = [len](float v) { return v >= -len && v <= len; };
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    const float a1 = a[k], b1 = b[k], a2 = a[n], b2 = b[n];
    if (b1 < 0.0f && b2 < 0.0f) continue;
    if (a1 < -len && a2 < -len) continue;
    if (a1 > len && a2 > len) continue;
    if (b1 >= 0.0f && b2 >= 0.0f) return true;
    if (b1 >= 0.0f && within(a1)) return true;
    if (b2 >= 0.0f && within(a2)) return true;
    const float w = std::fabs(b1) + std::fabs(b2);
    if (w > 0.0f && within((std::fabs(b2) * a1 + std::fabs(b1) * a2) / w)) return true;
  }
  return false;
}

bool CALTiltCylindricTester::TestCell(int row, float s, float q, float r2, float h0, SQuery& query) const {
  float height = 0.0f;
  int steps = 1;
  bool inGrid = false;
  if (!LookupHeight(s, query, height, steps, inGrid)) return inGrid;
  float c = height - query.mBase;
  if (steps > 1) c = std::min(c, mLength);
  if (!(h0 <= c && c <= mLength)) return true;

  const float d2 = c * c + r2;
  if (!(d2 >= mMinDist2) || !((steps > 1 ? r2 : d2) <= mMaxDist2)) return true;
  // Rounding is only good below 2^22; the index is capped at the last radial cell anyway.
  const float radial = std::min(std::sqrt(d2) * mInvCell, static_cast<float>(mLastRadial));
  const int k = std::min(mLastRadial, FastRound(radial));
  const SCylindricData* cells = mCells.Row(row);
  const float a = cells[k].mAngle;
  if (!(a > 0.0f)) return true;

  CALTiltAngleHistogram& histogram = *query.mHistogram;
  const float g = FastAtan2(q, c);
  int first = 0, end = 0;
  histogram.MarkInterval(g, a, false, first, end);

  if (steps > 1 && c > 0.0f) {
    // The grid point stands on a wall that drops further: the corners of the body below it block too.
    for (int p = cells[k].mPrevCorner; p >= 0; p = cells[p].mPrevCorner) {
      const SCylindricData& corner = cells[p];
      float t = corner.mR2 - r2;
      int f = 0, e = 0;
      if (t <= 0.0f) {
        if (q > 0.0f) {
          histogram.MarkInterval(g, a, true, f, e);
          first = std::min(first, f);
          end = std::max(end, e);
        }
        break;
      }
      t = std::sqrt(t);
      if (!(c > t)) continue;
      const float g2 = FastAtan2(q, std::max(h0, t));
      histogram.MarkInterval(g2, corner.mAngle, false, f, e);
      first = std::min(first, f);
      end = std::max(end, e);
    }
    histogram.MarkBins(first > 0 ? first - 1 : first, end);
  }
  return true;
}

int CALTiltCylindricTester::BehindEnd() const {
  const int rows = mCells.Rows();
  // The table always has more columns than rows (its reach covers the profile's rows); the
  // profile's row 0 may be shorter.
  assert(mCells.Columns() >= rows);
  return std::min({rows, mCells.Columns(), mProfile->Columns()});
}

bool CALTiltCylindricTester::GetBlockedAngles(const CALVec3d<float>& p, const CALVec2d<float>& d,
                                              CALTiltAngleHistogram& histogram) const {
  const int rows = mCells.Rows();
  if (rows == 0) return histogram.HasFreeBins();
  SQuery query;
  query.mBase = p.z + mRadius;
  query.mOrigin = {p.x, p.y};
  query.mCurrent = query.mOrigin;
  query.mDir = d;
  query.mSide = {d.y, -d.x};
  query.mHistogram = &histogram;
  const float base = query.mBase;
  const bool above = mCheckAbove && mMaxHeight >= mProfileBase + base;
  const int end = QueryTouchesBox(query) ? mCells.Columns() : 1;
  const SCylindricData* row0 = mCells.Row(0);
  const int behindEnd = BehindEnd();
  const int firstCol = std::max(mFirstCol, 0);

  // The body behind the centre, in the lean plane.
  if (above) {
    for (int i = 1; i < behindEnd && Profile(0, i) - mRadius + base <= mMaxHeight; ++i) {
      query.MoveTo(-row0[i].mR);
      TestCell(0, row0[i].mX, -row0[i].mR, row0[i].mR2, Profile(0, i) - mRadius, query);
    }
    if (!histogram.HasFreeBins()) return false;
  }

  // The lean plane ahead of the centre.
  for (int j = firstCol; j < end; ++j) {
    if (mMaxHeight >= row0[j].mLimit + base) {
      query.MoveTo(row0[j].mR);
      TestCell(0, row0[j].mX, row0[j].mR, row0[j].mR2, row0[j].mLimit, query);
    } else if (j >= mLastUseful) {
      break;
    }
    if (!histogram.HasFreeBins()) return false;
  }

  // The body behind the centre, beside the lean plane.
  if (above) {
    for (int j = 1; j < behindEnd && Profile(0, j) - mRadius + base <= mMaxHeight; ++j) {
      query.MoveTo(-row0[j].mR);
      for (int l = 1; l < rows && Profile(l, j) - mRadius + base <= mMaxHeight; ++l) {
        const SCylindricData& c = mCells(l, j);
        const float h0 = Profile(l, j) - mRadius;
        TestCell(l, c.mX, -c.mR, c.mR2, h0, query);
        TestCell(l, -c.mX, -c.mR, c.mR2, h0, query);
      }
      if (!histogram.HasFreeBins()) return false;
    }
  }

  // The main sweep beside the lean plane, ahead of the centre; it ends at the first column that
  // finds no grid after one that did.
  bool wasHit = false;
  for (int j = firstCol; j < end; ++j) {
    bool hit = false;
    if (mMaxHeight >= row0[j].mLimit + base) {
      query.MoveTo(row0[j].mR);
      for (int l = 1; l < rows; ++l) {
        const SCylindricData& c = mCells(l, j);
        if (c.mLimit + base > mMaxHeight) {
          hit = true;
          break;
        }
        const bool left = TestCell(l, c.mX, c.mR, c.mR2, c.mLimit, query);
        const bool right = TestCell(l, -c.mX, c.mR, c.mR2, c.mLimit, query);
        if (left || right) hit = true;
      }
    } else if (j >= mLastUseful) {
      break;
    } else {
      hit = true;
    }
    if (!histogram.HasFreeBins()) return false;
    if (wasHit && !hit) break;
    wasHit = wasHit || hit;
  }
  return histogram.HasFreeBins();
}
