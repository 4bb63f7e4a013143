#pragma once
// The flat-bottomed stage: a disc of diameter D at the stage height, continued upward as a
// cylinder of the same diameter when the cylinder flag is set. The offset stage is modelled as a
// cylinder of radius R + offset whose bottom lies at height - offset, with a sharp rim; every
// contact is reported raised by the offset. The compound cutter never builds one from its
// parameters (a flat end mill is a bull-nose stage with a tiny corner); flat stages come from
// shrinking, copies and direct construction. Growing one or giving it an offset gives bull-nose
// stages.

#include "nc/projection/cutters/tool.h"

class CALFlatTool : public CALTool {
 public:
  CALFlatTool(double diameter, double height, bool cylinder);
  CALFlatTool(const CALFlatTool& other);
  CALFlatTool& operator=(const CALFlatTool& other);
  ~CALFlatTool() override = default;

  CALTool* NewCopy() const override;
  // A flat stage for x < 0, a bull-nose stage of corner radius x otherwise.
  CALTool* NewEnlargedTool(double amount) const override;
  // A bull-nose stage of corner radius 0 carrying the offset.
  CALTool* NewOffset(double offset) const override;

  CALVec3d<double> Normal(const CALVec3d<double>& p) const override;
  double Scallop(const CALVec3d<double>& step) const override;
  double ZValue(double x, double y) const override;
  double ToolRadiusOnHeight(double z) const override;
  double CornerRadius() const override { return 0.0; }
  double FlatRadius() const override { return mRadius; }
  bool IsBallTool() const override { return false; }

  bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                        const CALVec3d<double>& dir, double& dist, CALVec3d<double>& contact) const override;
  bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                    double& dist, CALVec3d<double>& contact) const override;
  bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                      double& dist, CALVec3d<double>& contact) const override;
  using CALTool::MoveToolEdge;
  using CALTool::MoveToolTriangle;
  using CALTool::MoveToolVertex;

  void GetSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                     CSilhouette& silhouette) const override;
  CALVec3d<double> PointByNormal(const CALVec3d<double>& normal) const override;
  void InitDrawTool(int channel, const CALVec3d<double>& pos) const override;
  virtual bool IsDiskTool() const { return false; }

  // The horizontal-edge case of MoveToolEdge: X1, X2 are the ends of the chord that the plane
  // swept by the edge cuts from the offset bottom disc.
  bool MoveToolHorEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2],
                       const CALVec3d<double>& dir, const CALVec3d<double>& x1, const CALVec3d<double>& x2,
                       double& dist, CALVec3d<double>& contact) const;

 protected:
  void DrawSolution(int channel, const CALVec3d<double>& ignored, const CALVec3d<double>& dir,
                    const CALVec3d<double>& contact, double dist) const;

 private:
  void GenSilhouetteByArc(const CALVec3d<double>& centre, const CALVec3d<double>& a, const CALVec3d<double>& b,
                          CSilhouette& silhouette) const;
  void GenSilhouetteByLine(const CALVec3d<double>& a, const CALVec3d<double>& b, CSilhouette& silhouette) const;
  void GenSilhouetteByNormals(const CALVec3d<double>& nf, const CALVec3d<double>& nt, CSilhouette& silhouette) const;
  void GetHorSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetVerSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetComSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;

  double mDrawInset;
};
