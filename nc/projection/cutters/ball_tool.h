#pragma once
// The ball stage: the lower half of a sphere of radius R = D / 2 whose lowest point lies at the
// stage height, continued upward by a cylinder of the same radius when the cylinder flag is set.
// The moving body of the contact queries is the offset sphere of radius A = R + offset around the
// centre C = tip + (0, 0, height + R); the stage owns the lower hemisphere and, with the cylinder
// flag, the cylinder above the centre. All contacts are closed forms.

#include "nc/projection/cutters/tool.h"

class CALBallTool : public CALTool {
 public:
  CALBallTool(double diameter, double height, bool cylinder);
  CALBallTool(const CALBallTool& other);
  CALBallTool& operator=(const CALBallTool& other);
  ~CALBallTool() override = default;

  CALTool* NewCopy() const override;
  // Diameter D + 2x, same height and flag; neither offset nor tolerance carried over.
  CALTool* NewEnlargedTool(double amount) const override;
  CALTool* NewOffset(double offset) const override;

  CALVec3d<double> Normal(const CALVec3d<double>& p) const override;
  double Scallop(const CALVec3d<double>& step) const override;
  double ZValue(double x, double y) const override;
  double ToolRadiusOnHeight(double z) const override;
  double CornerRadius() const override { return mRadius; }
  double FlatRadius() const override { return 0.0; }
  bool IsBallTool() const override { return true; }

  // The five-argument edge and vertex forms include the cylinder when the flag is set; the
  // six-argument forms consider the sphere only.
  bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                        const CALVec3d<double>& dir, double& dist, CALVec3d<double>& toolPoint,
                        CALVec3d<double>& contact) const override;
  bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                        const CALVec3d<double>& dir, double& dist, CALVec3d<double>& contact) const override;
  bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                    double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const override;
  bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                    double& dist, CALVec3d<double>& contact) const override;
  bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                      double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const override;
  bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                      double& dist, CALVec3d<double>& contact) const override;

  void GetSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                     CSilhouette& silhouette) const override;
  CALVec3d<double> PointByNormal(const CALVec3d<double>& normal) const override;
  void InitDrawTool(int channel, const CALVec3d<double>& pos) const override;
  bool IsEqualStage(const CALTool& other) const override;

 private:
  struct SNormalPoint {
    CALVec3d<double> normal;
    CALVec3d<double> point;
  };

  bool MoveTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3], const CALVec3d<double>& dir,
                    double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const;
  bool MoveEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                bool withCylinder, double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const;
  bool MoveVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                  bool withCylinder, double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const;

  // The normals perpendicular to axis at which the silhouette's x or y is extreme (x first).
  int CalcExtremeNormals(const CALVec3d<double>& axis, CALVec3d<double> normals[2]) const;
  // Appends the points of the arc from na to nb to the polyline, each chord below the tolerance.
  void AppendSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& na, const CALVec3d<double>& nb,
                        CALVector<CALVec3d<double>>& polyline) const;

  double mInverseRadius;
};
