#pragma once
// Grid cutters and grid holders: bodies of revolution turned into footprint tables of a height
// grid (see docs/lattice.md for the table and its rounding).
//
// CALTvxCompoundTool<T>: a stack of stages from the tip up. A stage (AddToolStage) is a bull-nose
// bottom of lower diameter D and corner radius r whose flat bottom lies at the stage begin height
// above the tip; a stage with a full cone angle above 1e-5 radians is tapered: its flank is the
// cone of that angle through the circle of diameter D in the stage's bottom plane, the corner arc
// runs tangent into it, and the flank ends at the upper diameter (lifted by the conic begin height
// when that is positive). A stage without taper is a cylinder of diameter D. The first stage added
// is the lowest and holds the tip. SetUnitSize (cell size, height unit) tabulates the cutter; int
// tools in whole height steps, float tools in heights of the height unit. Changing the stages
// after SetUnitSize tabulates again.
//
// CALTvxFlatTool<int>: a flat cutter from a diameter and a cell size: window int(D / 2c) + 1,
// offset (i, j) on the cutter when i^2 + j^2 <= (D / c / 2)^2, every height 0.
//
// CALTvxHolder<int>: a holder from its profile, (height, diameter) points with heights ascending
// from the holder's bottom, grown by an offset on every side (its lowest point lowered by it);
// SetUnitSize takes a length bound beyond which the footprint is cut.

#include <memory>
#include <vector>

#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"
#include "suitelibs/lattice/cutter_table.h"

template <class T>
class CALTvxCompoundTool {
 public:
  using ValueType = T;

  // One stage as given, after the enlargements.
  struct SStage {
    float mLowerDiameter = 0;
    float mCornerRadius = 0;
    float mBeginHeight = 0;
    float mConeAngle = 0;  // full angle, radians
    float mUpperDiameter = 0;
    float mConicBeginHeight = 0;
    bool IsTapered() const { return mConeAngle > 1e-5f; }
  };

  // Lower diameter, corner radius, stage begin height, full cone angle in radians, upper diameter,
  // conic begin height.
  void AddToolStage(float lowerDiameter, float cornerRadius, float beginHeight, float coneAngle,
                    float upperDiameter, float conicBeginHeight);
  // Grows every stage by the allowance normal to its surface: radius, corner radius and bottom
  // (the tip moves down by it, so the begin heights above the tip stay).
  void EnlargeTool(float allowance);
  // Widens every flat bottom by f while the corner radius shrinks by f, the side staying where it
  // is: after EnlargeTool(a) and EnlargeToolFlat(a - b) the cutter reaches a beyond the side and
  // b below the tip.
  void EnlargeToolFlat(float f);
  void SetUnitSize(float cellSize, float heightUnit);

  int NumOfStages() const { return static_cast<int>(mStages.size()); }
  const SStage& Stage(int i) const { return mStages[i]; }
  float CellSize() const { return mCellSize; }
  float HeightUnit() const { return mHeightUnit; }
  const CALCutterTable& Table() const { return mTable; }

 private:
  void Tabulate();

  std::vector<SStage> mStages;
  float mCellSize = 0;
  float mHeightUnit = 0;
  CALCutterTable mTable;
};

template <class T>
class CALTvxFlatTool;

template <>
class CALTvxFlatTool<int> {
 public:
  using ValueType = int;

  CALTvxFlatTool(float diameter, float cellSize);

  float Diameter() const { return mDiameter; }
  float CellSize() const { return mCellSize; }
  // int(D / 2c) + 1.
  int Window() const { return mWindow; }
  // (D / c / 2)^2.
  double SqRadius() const { return mSqRadius; }
  bool IsOnCutter(int i, int j) const { return static_cast<double>(i) * i + static_cast<double>(j) * j <= mSqRadius; }
  const CALCutterTable& Table() const { return mTable; }

 private:
  float mDiameter;
  float mCellSize;
  int mWindow;
  double mSqRadius;
  CALCutterTable mTable;
};

template <class T>
class CALTvxHolder;

template <>
class CALTvxHolder<int> {
 public:
  using ValueType = int;

  // The profile as (height, diameter) points and the offset that grows it.
  void SetHolderProfile(const CALVector<CALVec2d<float>>& profile, float offset);
  // Cell size, height unit and the length beyond which the footprint is cut (0: not cut).
  void SetUnitSize(float cellSize, float heightUnit, float lengthBound);

  int NumOfPoints() const { return static_cast<int>(mProfile.size()); }
  float Offset() const { return mOffset; }
  const CALCutterTable& Table() const { return mTable; }

 private:
  void Tabulate();

  std::vector<CALVec2d<float>> mProfile;
  float mOffset = 0;
  float mCellSize = 0;
  float mHeightUnit = 0;
  float mLengthBound = 0;
  CALCutterTable mTable;
};

extern template class CALTvxCompoundTool<int>;
extern template class CALTvxCompoundTool<float>;
