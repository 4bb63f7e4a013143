#pragma once
// The tilt of a ball-end tool at one contact point, on height grids rather than on the part: in
// which horizontal directions the vertical tool's body meets material, and so in which range its
// axis may lean (GetTiltDirection); and for a lean direction, which tilt angles from the vertical
// keep the cutter and the holder clear (GetAngles).
//
// Angles are radians: a lean direction from +X towards +Y, a tilt angle from +Z; the axis leaning
// by t towards f is (sin t cos f, sin t sin f, cos t).
//
// The material comes as CALGrid<float> heights: cell (row, column) holds the height at
// ((row + origin x) * cell, (column + origin y) * cell); a point maps to the nearest cell,
// row = floor(x / cell - origin x + 0.5). The tool comes as quarter profiles: [i][j] is the height
// of the body above the tool tip at the offset of i cells along X and j along Y (the other three
// quadrants mirrored); 2^31 marks an offset without material. The cutter grid's cell size is the
// unit of every profile.
//
// Grids and profiles are borrowed and must outlive the object and stay unchanged while it is
// queried. Queries are const and write only their arguments and the stack, so worker threads
// query one object at once. Objects are not copied: they own their three testers.

#include <memory>

#include "nc/projection/tilt/tilt_angles.h"
#include "nc/projection/tilt/tilt_cylindric_tester.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/vec.h"

class CALTiltOnePoint {
 public:
  // cutterGrid: what the cutter must clear at ordinary points; obstacleGrid: what the holder, the
  // direction map and the cutter at marked points must clear. heightSpan: the vertical extent of
  // the material that the holder may meet.
  CALTiltOnePoint(const CALGrid<float>& cutterGrid, const CALGrid<float>& obstacleGrid,
                  const CALMatrix<float>& cutterProfile, const CALMatrix<float>& holderProfile,
                  const CALMatrix<float>& directionProfile, const CALMatrix<float>& strictDirectionProfile,
                  float toolRadius, float heightSpan, float maxAngle);
  ~CALTiltOnePoint();
  CALTiltOnePoint(const CALTiltOnePoint&) = delete;
  CALTiltOnePoint& operator=(const CALTiltOnePoint&) = delete;

  // The range of directions the axis may lean towards: centred on the longest run of whole degrees
  // in which the vertical body at the tip point meets no higher material (of the strict direction
  // profile when strict is set), half its length rounded down to whole degrees wide. False, with
  // the range untouched, when no direction is blocked; a point blocked all round gets centre 0 and
  // width 0.
  bool GetTiltDirection(const CALVec3d<float>& point, bool strict, CALTiltAngleRange& range) const;
  // The interval of tilt angles towards the unit direction that keeps the holder (on the obstacle
  // grid) and the cutter (on the obstacle grid when onObstacles, else the cutter grid) clear,
  // clamped to the largest tilt angle; true when it is wider than 0.00001. Without a free interval
  // the outputs hold the search's unclamped values.
  bool GetAngles(const CALVec3d<float>& point, const CALVec2d<float>& direction, bool onObstacles, float& minAngle,
                 float& maxAngle) const;
  // Whether (row, column) lies in the obstacle grid and z is below the height there.
  bool GougeInPoint(int row, int column, float z) const;

  float ToolRadius() const { return mToolRadius; }
  float GetMaxAngle() const { return mMaxAngle; }

 private:
  static constexpr int kDirections = 360;

  // The range from a map of blocked whole degrees.
  bool SetDirectionByMap(const bool* blocked, CALTiltAngleRange& range) const;

  const CALGrid<float>* mObstacleGrid;
  const CALGrid<float>* mCutterGrid;
  const CALMatrix<float>* mCutterProfile;
  const CALMatrix<float>* mHolderProfile;
  const CALMatrix<float>* mDirectionProfile;
  const CALMatrix<float>* mStrictDirectionProfile;
  float mToolRadius;
  float mMaxAngle;
  float mHeightSpan;
  std::unique_ptr<CALTiltCylindricTester> mHolderTester;
  std::unique_ptr<CALTiltCylindricTester> mCutterTester;
  std::unique_ptr<CALTiltCylindricTester> mObstacleCutterTester;
  CALMatrix<int> mDirectionTable;  // the whole-degree direction of every profile offset
  float mInvCellSize;
};
