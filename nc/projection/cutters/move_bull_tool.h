#pragma once
// Contact solver of the bull-nose stage: how far the stage's offset solid (CALBullShape) travels
// along a direction before it first touches a vertex or an edge, where, and the solid's outward
// normal there. Closed forms where the geometry allows them (flat bottom, cylinder, sphere), and
// otherwise at most two root searches over the function objects CFun1, CFun2 and CFun3.
//
// The solid starts at S, its lowest point level (on the axis); zc = S.z + tube is the height of
// the tube's centre circle. A query moves the solid by s * d and finds the smallest s at which the
// element touches it: the solid's point T at the start, the element point X = T + s * d, and the
// outward normal at T. The travel may be negative.
//
// One solver serves one query on the caller's stack; it allocates nothing.

#include "nc/projection/cutters/bull_shape.h"
#include "nc/projection/cutters/find_root.h"
#include "suitelibs/geomprim/vec.h"

class CALMoveBullTool {
 public:
  // The tube point whose outward normal is x U + sqrt(1 - x^2) V; its height above the level
  // plane of normal N: zero where the plane touches the torus.
  struct CFun1 {
    CALMoveBullTool* solver;
    double operator()(double x) const;
  };
  // The same tube point against the plane of normal U: zero where it lies in that plane.
  struct CFun2 {
    CALMoveBullTool* solver;
    double operator()(double x) const;
  };
  // The point B + x d of an element line above the solid's lower surface: zero where it meets it.
  struct CFun3 {
    CALMoveBullTool* solver;
    double operator()(double x) const;
  };

  explicit CALMoveBullTool(const CALBullShape& shape) : CALMoveBullTool(shape, 1e-9) {}
  CALMoveBullTool(const CALMoveBullTool&) = delete;
  CALMoveBullTool& operator=(const CALMoveBullTool&) = delete;
  virtual ~CALMoveBullTool() = default;

  // Vertex: travel = d . (V - T), X = V.
  bool MoveVertex(const CALVec3d<double>& start, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                  double& travel);
  // Edge of first end p0 and second end p1 (E = p0 - p1, parameter 0 at p1 and 1 at p0): the
  // parameter must lie in [-1e-10, 1.000000001]; X = p1 + a E, travel = d . (X - T).
  bool MoveEdge(const CALVec3d<double>& start, const CALVec3d<double>& p0, const CALVec3d<double>& p1,
                const CALVec3d<double>& dir, double& travel);

  const CALVec3d<double>& TouchPoint() const { return mT; }
  const CALVec3d<double>& ElementPoint() const { return mX; }
  // The outward normal of the solid at the touch point, not normalised.
  const CALVec3d<double>& OutwardNormal() const { return mN; }
  // The motion direction as the set-up left it (made horizontal or vertical in those modes).
  const CALVec3d<double>& Direction() const { return mD; }

 protected:
  enum EMode { eGeneral, eHorizontal, eVertical };

  // fine: the threshold that the general stage solver tightens (1e-9 here).
  CALMoveBullTool(const CALBullShape& shape, double fine);

  bool SetUp(const CALVec3d<double>& start, const CALVec3d<double>& dir);
  void CalcNormal();
  // The tube point whose outward normal is m.
  CALVec3d<double> TubePoint(const CALVec3d<double>& m) const;
  CALVec3d<double> PairNormal(double x) const;

  bool VertexTouch(const CALVec3d<double>& v);
  bool EdgeTouch(const CALVec3d<double>& p0, const CALVec3d<double>& p1, double& a, bool& paramGiven);
  bool SurfaceSearch(const CALVec3d<double>& base, double g, double h);
  bool CylinderLineCandidate(const CALVec3d<double>& e, CALVec3d<double>& t) const;
  CALVec3d<double> SphereTouch(const CALVec3d<double>& e) const;
  CALVec3d<double> FlatRimTouch(const CALVec3d<double>& e, const CALVec3d<double>& ub) const;
  CALVec3d<double> TubeSectionTouch(const CALVec3d<double>& ringDir) const;
  double SolveEdgeParameter(const CALVec3d<double>& p1, const CALVec3d<double>& e) const;

  const CALBullShape* mShape;
  double mFine;
  CALVec3d<double> mD;
  CALVec3d<double> mS;
  double mZc = 0;
  EMode mMode = eGeneral;
  bool mUp = false;
  // Working data of the function objects: the pair of normals, the plane normal, the level, the
  // base point of CFun3.
  CALVec3d<double> mPairU;
  CALVec3d<double> mPairV;
  CALVec3d<double> mPlane;
  double mLevel = 0;
  CALVec3d<double> mBase;
  CALVec3d<double> mPoint;  // the point the last function evaluation computed
  CALVec3d<double> mT;
  CALVec3d<double> mX;
  CALVec3d<double> mN;
  CALFindRoot<CFun1> mRoot1;
  CALFindRoot<CFun2> mRoot2;
  CALFindRoot<CFun3> mRoot3;
};
