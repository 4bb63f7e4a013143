#pragma once
// Which tilt angles, in a given lean direction, make one part of the tool body (the cutter or the
// holder) meet the heights of a height grid.
//
// The body is given by a profile: row i, column j holds the height above the tool tip of the
// body's lower boundary at side offset i cells and radial offset j cells (radial coordinate
// j * cell + the radial shift); 2^31 marks an offset without material, and past the last column
// the boundary rises to the tester's length. The tester turns the profile into a polar table
// around the ball centre (R above the tip): for each profile row and each distance from the
// centre, the half angle that the body fills. Tilting the axis by t in the lean plane, the body
// covers the polar angles t +- that half angle, so a grid point seen under the polar angle g at
// that distance blocks the tilt angles g +- the half angle. GetBlockedAngles marks them in a
// histogram.
//
// Grid heights are valid above -2^31. A grid point at (x, y) lies in row floor(x / cell) - origin
// x and column floor(y / cell) - origin y; a lookup takes the highest valid height of the four grid
// points around it.
//
// All arithmetic is float. After construction a tester is only read: several threads may test
// with one tester at once, each with a histogram of its own. The grid and the profile are
// borrowed and must outlive the tester.

#include "nc/projection/tilt/tilt_angles.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/vec.h"

class CALTiltCylindricTester {
 public:
  // One cell of the polar table.
  struct SCylindricData {
    float mX = 0.0f;      // the row's side coordinate, row * cell
    float mR = 0.0f;      // the column's distance from the centre, column * cell
    float mR2 = 0.0f;     // its square
    float mAngle = 0.0f;  // the half angle the body fills at that distance (0 or less: not set)
    float mRSin = 0.0f;   // mR * sin mAngle
    float mRCos = 0.0f;   // mR * cos mAngle
    bool mCorner = false;   // the polar profile has a corner here
    int mPrevCorner = -1;   // the column of the row's previous corner cell, -1 for none
    float mLimit = 0.0f;  // the height above the query base up to which this cell needs testing

    SCylindricData() = default;
    SCylindricData(float x, float r, float angle, float limit) : mX(x), mR(r), mR2(r * r), mAngle(angle), mLimit(limit) {}
  };

  // heights: the grid; step: the height step of the grid search (the tilting's cell size);
  // profile: the body; radius: the ball radius R; maxAngle: the largest tilt angle; length: the
  // largest height above the query base that counts, and the body's height past the profile's last
  // column; fallbackDrop: the drop assumed for neighbours outside the grid or without a height;
  // radialShift: added to a column's radial coordinate; angleShift: added to every table angle;
  // checkAbove: whether the body above the ball centre is tested too; firstCol: the first radial
  // column of the sweep.
  CALTiltCylindricTester(const CALGrid<float>& heights, float step, const CALMatrix<float>& profile, float radius,
                         float maxAngle, float length, float fallbackDrop, float radialShift, float angleShift,
                         bool checkAbove, int firstCol);
  CALTiltCylindricTester(const CALTiltCylindricTester&) = delete;
  CALTiltCylindricTester& operator=(const CALTiltCylindricTester&) = delete;

  // Marks in the histogram the tilt angles at which the body, its tip at p and leaning towards the
  // unit direction d, meets the grid. Returns whether free bins remain; stops as soon as none do.
  bool GetBlockedAngles(const CALVec3d<float>& p, const CALVec2d<float>& d, CALTiltAngleHistogram& histogram) const;

  // An arc tangent of y / x good to about 0.005, in (-pi, pi].
  static float FastAtan2(float y, float x);

  const CALMatrix<SCylindricData>& Cells() const { return mCells; }
  const CALMatrix<short>& Steps() const { return mSteps; }
  float MaxHeight() const { return mMaxHeight; }
  int LastUseful() const { return mLastUseful; }

 private:
  // The query of one test, on the caller's stack.
  struct SQuery {
    float mBase = 0.0f;  // the point's height plus R
    CALVec2d<float> mOrigin;
    CALVec2d<float> mCurrent;
    CALVec2d<float> mDir;
    CALVec2d<float> mSide;
    CALTiltAngleHistogram* mHistogram = nullptr;

    void MoveTo(float t) { mCurrent = mOrigin + mDir * t; }
  };

  static constexpr float kNoMaterial = 2147483648.0f;

  void PrepareGrid();
  void PrepareCells();
  // One cell of the sweep; true when the looked-up grid point lies in the grid.
  bool TestCell(int row, float s, float q, float r2, float h0, SQuery& query) const;
  // The highest valid height and the most steps around the current position moved by s along the
  // side direction. inGrid tells whether that position's grid cell lies in the grid; the result
  // whether a valid height was found there.
  bool LookupHeight(float s, const SQuery& query, float& height, int& steps, bool& inGrid) const;
  bool QueryTouchesBox(const SQuery& query) const;
  // The end of the column index that the tests behind the centre run up to: the number of table
  // rows, clamped to the columns of the table and of the profile.
  int BehindEnd() const;
  float Profile(int i, int j) const { return (*mProfile)(i, j); }

  const CALGrid<float>* mHeights;
  float mStep;
  const CALMatrix<float>* mProfile;
  float mRadius;
  float mMaxAngle;
  float mLength;
  float mFallbackDrop;
  float mRadialShift;
  float mAngleShift;
  bool mCheckAbove;
  int mFirstCol;
  CALMatrix<SCylindricData> mCells;
  CALMatrix<short> mSteps;
  float mProfileBase = 0.0f;
  float mProfileLen = 0.0f;
  float mMaxDist = 0.0f;
  float mCell = 0.0f;
  float mInvCell = 0.0f;
  float mCos = 0.0f;
  float mSin = 0.0f;
  float mMaxHeight = 0.0f;
  float mMinDist2 = 0.0f;
  float mMaxDist2 = 0.0f;
  int mLastRadial = 0;
  float mStep2 = 0.0f;
  float mBox[4] = {};  // min x, min y, max x, max y of the cells with a valid height
  CALVec2d<float> mCorners[4];
  int mLastUseful = 0;
};
