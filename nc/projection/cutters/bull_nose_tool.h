#pragma once
// The bull-nose stage: a flat bottom disc of radius f = R - r rounded at its rim by a corner of
// radius r, continued upward as a cylinder of radius R. The compound cutter also uses it for flat
// end mills (corner radius at most 0.001). Triangles are met in closed form through the plane's
// contact point on the offset torus, with a small band around the triangle's edges within which a
// touch is taken or left undecided; edges and vertices go to the contact solver CALMoveBullTool,
// whose solid always continues upward as the cylinder.

#include "nc/projection/cutters/bull_shape.h"
#include "nc/projection/cutters/tool.h"

class CALBullNoseTool : public CALTool {
 public:
  // Results of one attempt of the triangle query in a given basis.
  enum EMoveTriangleResult { eNoTouch = 0, eTouch = 1, eUndecided = 2 };

  CALBullNoseTool(double diameter, double cornerRadius, double height, bool cylinder);
  CALBullNoseTool(const CALBullNoseTool& other);
  CALBullNoseTool& operator=(const CALBullNoseTool& other);
  ~CALBullNoseTool() override = default;

  CALTool* NewCopy() const override;
  // Corner r + x (0.001 below 1e-6), height h - x (0 near 0), diameter D + 2x.
  CALTool* NewEnlargedTool(double amount) const override;
  CALTool* NewOffset(double offset) const override;

  CALVec3d<double> Normal(const CALVec3d<double>& p) const override;
  double Scallop(const CALVec3d<double>& step) const override;
  double ZValue(double x, double y) const override;
  double ToolRadiusOnHeight(double z) const override;
  double CornerRadius() const override { return mCornerRadius; }
  double FlatRadius() const override { return mFlatRadius; }
  double GetCutLength() const override { return mCornerRadius; }
  double GetLowerCutLength() const override { return mCornerRadius; }
  bool IsBullNoseTool() const override { return true; }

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
  // A corner whose offset would fall below 0.001 keeps a corner of 0.001 and narrows the flat.
  void SetOffsetData(double offset) override;
  void InitDrawTool(int channel, const CALVec3d<double>& pos) const override;
  bool IsEqualStage(const CALTool& other) const override;

  // The stage drawn with its heights mirrored below the position.
  void InitDrawFlippedTool(int channel, const CALVec3d<double>& pos) const;

  const CALBullShape& Shape() const { return mShape; }
  double OffsetCornerRadius() const { return mOffsetCornerRadius; }

 protected:
  CALVec3d<double> PointByNormalDbl(const CALVec3d<double>& normal) const;
  EMoveTriangleResult MoveToolTriangleInGivenBasis(const CALVec3d<double>& pos, const CALVec3d<double>& origin,
                                                   const CALVec3d<double>& dir, const CALVec3d<double>& e1,
                                                   const CALVec3d<double>& e2, double& dist,
                                                   CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const;

  void GetHorSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetVerSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetComSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GenSilhouetteByArc(const CALVec3d<double>& centre, const CALVec3d<double>& va, const CALVec3d<double>& vb,
                          CSilhouette& silhouette) const;
  void GenSilhouetteByLine(const CALVec3d<double>& p1, const CALVec3d<double>& p2, CSilhouette& silhouette) const;
  void GenSilhouetteByNormals(const CALVec3d<double>& na, const CALVec3d<double>& nb, CSilhouette& silhouette) const;
  CALBox3d<float> GetBoxByNormals(const CALVec3d<double>& na, const CALVec3d<double>& nb) const;

 private:
  bool MoveEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const;
  bool MoveVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                  double& dist, CALVec3d<double>& toolPoint, CALVec3d<double>& contact) const;
  void DrawStage(int channel, const CALVec3d<double>& pos, double sense) const;

  CALBullShape mShape;
  double mUndecidedBand;
  double mRejectBand;
  double mCornerRadius;
  double mOffsetCornerRadius;
  double mFlatRadius;
};
