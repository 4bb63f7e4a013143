#pragma once
// Tilting along a toolpath: turns the tool tips of a 3-axis ball-end path into a 5-axis path.
// For every point it decides whether the tool leans away from material it would otherwise meet, in
// which direction and by how much, and returns the moved tips with their tool axes; the ball
// centre stays where it was.
//
// The input polygon is densified to points at most one unit apart. Each point gets a range of
// lean directions from the fine tool point's direction map (everywhere its body meets material,
// or only where the vertical tool gouges, by the parameters), the ranges are smoothed along the
// path, and each leaning point gets a direction and a tilt angle from the tool points; the angle
// step runs in parallel jobs on foundry's working threads. Points without an admissible tilt are
// retried from their neighbours (problem points). The angles are then set to default values,
// smoothed, and points are inserted where the axis turns by more than arccos 0.995 between
// neighbours. The names used for the shared angle operations are listed in tilt_angles.h.
//
// Parallel jobs write only their own points and read the const tool points, so the results do not
// depend on the number of threads. While the angle jobs run, the calling thread polls the progress
// every 1000 ms with a report that may ask for cancelling (NotifyProgress kind 2; an answer of 0
// asks for it). A cancel stops the jobs at their next point and waits until every job has
// returned; the points they did not reach become problem points, and the calculation goes on.
//
// The tool points and grids are borrowed. Polygons are not copied.

#include <atomic>
#include <vector>

#include "nc/projection/tilt/tilt_angles.h"
#include "nc/projection/tilt/tilt_one_point.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/progress.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALTiltPolygon {
 public:
  struct CTiltParameters {
    int mMode = 0;                  // 1: one constant lean direction; otherwise it follows the material
    bool mPrefferedOnly = false;    // only the preferred angle may be used
    bool mShadowMode = false;       // mark the points where the vertical tool would not gouge
    float mConstDirection = 0.0f;   // the lean direction of mode 1
    float mMaxAngle = 0.0f;         // the largest tilt angle (the fine tool point's is used)
    float mPreferredAngle = 0.0f;
    bool mNoGougeCheck = false;     // every tilted point gets the preferred angle, untested
    bool mTiltBackIfNoNeed = false; // lean only where the vertical tool gouges
  };

  enum ETiltType {
    eTiltNone = 0,      // no lean direction
    eTiltNeeded = 1,    // leans, and its smallest admissible angle is above 0.00001 (or mode 1)
    eTiltOptional = 2,  // leans, but the vertical tool is admissible
    eTiltProblem = 3,   // problem point
  };

  struct CTiltPointInfo {
    CALVec3d<float> mPoint;     // tool tip of the input path
    bool mAdded = false;        // lies between input vertices
    bool mTilt = false;         // has a lean direction and is to be tilted
    bool mRealGouge = false;    // the vertical tool gouges the real-gouge grid here
    bool mProblem = false;      // no admissible tilt was found
    bool mNoGouge = false;      // the vertical tool does not gouge the gouge grid: the tilt may go
    bool mObstacleCheck = false;  // the cutter is tested against the obstacle grid
    CALTiltAngleRange mRange;   // admissible lean directions
    float mDirX = 0.0f;
    float mDirY = 0.0f;
    float mDirAngle = 0.0f;
    float mAngle = 0.0f;
    float mSmoothAngle = 0.0f;
    float mMinAngle = 0.0f;
    float mMaxAngle = 0.0f;
    int mVertexIndex = 0;       // the input vertex; an added point belongs to its segment's end
    ETiltType mType = eTiltNone;

    CTiltPointInfo() = default;
    CTiltPointInfo(const CALVec3d<float>& p, bool added, int vertex, bool obstacleCheck)
        : mPoint(p), mAdded(added), mObstacleCheck(obstacleCheck), mVertexIndex(vertex) {}
  };

  struct CTiltOutput {
    CALVec3d<float> mPosition;  // the tip for the output axis, the ball centre kept
    CALVec3d<float> mAxis;      // unit tool axis; (0, 0, 1) untilted
    CALVec3d<float> mContact;   // the point's input position
    int mVertexIndex = 0;
    bool mTilted = false;       // tilted by more than 0.0001
    bool mProblem = false;
    bool mShadow = false;       // shadow mode, and the vertical tool would not gouge here
  };

  CALTiltPolygon(const CALTiltOnePoint& finePoint, const CALTiltOnePoint& coarsePoint,
                 const CALGrid<float>& realGougeGrid, const CALGrid<float>& gougeGrid, const CTiltParameters& params);
  ~CALTiltPolygon();
  CALTiltPolygon(const CALTiltPolygon&) = delete;
  CALTiltPolygon& operator=(const CALTiltPolygon&) = delete;

  // Tilts one input polygon. values holds one value per input vertex: 0 or -1 tests the cutter
  // there against the obstacle grid, anything else against the cutter grid (a missing value counts
  // as 0). The output is cleared first; the points stay until the next call.
  void CalculateIJK(const CALPolygon<3, float>& polygon, const CALVector<float>& values, CALProgress* progress,
                    CALVector<CTiltOutput>& output);

  // Whether the vertical tool at the point does not gouge and, in tilt-everywhere mode, its body
  // meets no material in any direction.
  bool StartPoint(const CALVec3d<float>& point) const;
  bool IsPrefferedOnly() const { return mParams.mPrefferedOnly; }
  bool IsShadowMode() const { return mParams.mShadowMode; }

  // Called by the jobs: the tilt angles of the leaning points first, first + step, ...
  void CalcTiltAnglesInThread(int first, int step, bool report);
  // Called by the jobs: retries a run of problem points from both ends.
  void CalcProblematicTiltAnglesInInterval(int first, int last);

  // The number of angle and problem-run jobs inside their Run at this moment.
  int RunningJobs() const { return mRunningJobs.load(); }
  const CALVector<CTiltPointInfo>& Points() const { return mPoints; }

 private:
  friend class CALTiltJob;
  friend class CALTiltProblemIntervalsJob;
  friend class CALTiltPolygonProbe;  // white-box tests

  bool IsGouge(const CALVec3d<float>& point) const;
  bool IsRealGouge(const CALVec3d<float>& point) const;
  bool GougeOnGrid(const CALGrid<float>& grid, const CALVec3d<float>& point) const;
  void CalcTiltDirections(const CALPolygon<3, float>& polygon, const CALVector<float>& values);
  void AddPoint(const CALVec3d<float>& position, bool added, int vertex, bool obstacleCheck);
  void SmoothTiltDirections();
  float SmoothTiltDirectionsIteration();
  void DrawDirs() const {}

  void CalcTiltAngles();
  void CalcTiltAngle(CTiltPointInfo& point, bool retry);
  void CalcTiltAngleConstIJOrNoGougeCheck(CTiltPointInfo& point);
  void CalcProblematicTiltAngles();
  // The tilt angle of one leaning point, by the method its mode calls for.
  void CalcPointAngle(CTiltPointInfo& point);

  void SetDefaultTiltAngles();
  void SetDefaultTiltAngles4Tilt(int first, int last);
  void SmoothTiltAngles();
  void SmoothTiltAngles(int first, int last, int iterations);
  bool AddMorePoints();
  void AddMorePointsForConstIJK();
  // The midpoint of two points for the refinement, with its lean direction (false: it leans not).
  CTiltPointInfo MidPoint(const CTiltPointInfo& p, const CTiltPointInfo& q) const;
  void WriteOutput(CALVector<CTiltOutput>& output) const;

  // The axis of a point: leaning by its angle when above 0.0001, else vertical.
  static CALVec3d<float> Axis(const CTiltPointInfo& point);

  const CALTiltOnePoint* mFinePoint;
  const CALTiltOnePoint* mCoarsePoint;
  const CALGrid<float>* mRealGougeGrid;
  const CALGrid<float>* mGougeGrid;
  CTiltParameters mParams;
  CALVector<CTiltPointInfo> mPoints;
  CALVector<float> mDefaultAngles;
  float mHalfMaxAngle = 0.0f;
  CALProgress* mProgress = nullptr;
  bool mTiltEverywhere = true;

  // The parallel angle step: set to stop the jobs at their next point; which points were done.
  std::atomic<bool> mStopJobs{false};
  std::atomic<int> mRunningJobs{0};
  std::vector<char> mComputed;
};
