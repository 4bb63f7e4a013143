#pragma once
// The tapered stage: a flank that is a truncated cone opening upward at the half angle alpha,
// joined at its lower end to a toroidal corner of radius r, which joins a flat bottom disc at the
// stage height; above the flank a cylinder of the top radius when the cylinder flag is set. The
// edge between flank and cylinder counts as a tiny rounding (radius g = min(0.4 D, 0.001)).
//
// Heights above the tip: the corner meets the flank at zl = h + r (1 - sin alpha) and radius Rl,
// the flank reaches the top radius Rt = Rl + H tan alpha at zt = zl + H, and D = 2 Rt. The offset
// stage is the offset surface: flat disc, corner torus of tube r + o, flank between zf0 and zf1
// (where it reaches Rt + o), the top rounding and the wall of radius Rt + o.
//
// Contacts: triangles in closed form through PointByNormal; edges and vertices piece by piece:
// the flank by a line-cone computation, the wall in closed form, and the corner and the top
// rounding through temporary ball and bull-nose stages on the stack, each accepted only inside its
// own height band.

#include "nc/projection/cutters/tool.h"

class CALConicTool : public CALTool {
 public:
  // Results of the two line-cone operations.
  enum EHitCone { eHit = 0, eNoHit = 1, eNoTangent = 2 };

  CALConicTool(double lowerDiameter, double coneHeight, double angle, double cornerRadius, double height,
               bool cylinder);
  CALConicTool(const CALConicTool& other);
  CALConicTool& operator=(const CALConicTool& other);
  ~CALConicTool() override = default;

  CALTool* NewCopy() const override;
  // Lower and top radii grown by x (the lower one across the flank), same angle.
  CALTool* NewEnlargedTool(double amount) const override;
  // A copy carrying the offset (0 below 1e-5).
  CALTool* NewOffset(double offset) const override;

  CALVec3d<double> Normal(const CALVec3d<double>& p) const override;
  double Scallop(const CALVec3d<double>& step) const override;
  double ZValue(double x, double y) const override;
  double ToolRadiusOnHeight(double z) const override;
  double LowerDiameter() const override { return mLowerDiameter; }
  double LowerRadius() const override { return mLowerRadius; }
  double Angle() const override { return mAngle; }
  double CornerRadius() const override { return mCornerRadius; }
  double FlatRadius() const override { return mFlatRadius; }
  double GetCutLength() const override { return mCutLength; }
  double GetLowerCutLength() const override { return mLowerCutLength; }
  bool IsConicTool() const override { return true; }
  double CosAngle() const override { return mCosAngle; }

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
  bool IsEqualStage(const CALTool& other) const override;

  void InitDrawFlippedTool(int channel, const CALVec3d<double>& pos) const;

  double OffsetLowerDiameter() const { return mOffsetLowerDiameter; }
  double OffsetLowerRadius() const { return mOffsetLowerRadius; }
  double ConeHeight() const { return mConeHeight; }
  double SinAngle() const { return mSinAngle; }
  double CotanAngle() const { return mCotanAngle; }
  double TanAngle() const { return mTanAngle; }
  // 0: ball corner on the axis, 1: bull-nose corner around a flat, 2: no corner.
  int BottomKind() const { return mBottomKind; }
  double TriangleTolerance() const { return mTriangleTolerance; }
  double OffsetCornerRadius() const { return mOffsetCornerRadius; }
  double OffsetFlankBottom() const { return mOffsetFlankBottom; }
  double OffsetFlankTop() const { return mOffsetFlankTop; }
  double TopRoundingRadius() const { return mTopRoundingRadius; }
  double TopRoundingCentre() const { return mTopRoundingCentre; }
  double TopRoundingLowLimit() const { return mTopRoundingLowLimit; }

 private:
  void SetOffsetData(double offset) override;
  virtual CALVec3d<double> PointByNormalDbl(const CALVec3d<double>& normal) const;

  void SetAngle(double angle);
  void CalcAdditionalData();
  // The low and high points of the offset flank above the tool position, and the height of the
  // offset cone's apex.
  void CalcTooltipDependentData(const CALVec3d<double>& pos, CALVec3d<double>& low, CALVec3d<double>& high,
                                double& apex) const;
  CALVec3d<double> OffsetToolNormal(const CALVec3d<double>& p) const;
  CALVec3d<double> NormalInBand(const CALVec3d<double>& p, double bandLow, double bandHigh) const;
  // Where the line of the edge is first touched by the infinite offset cone moving along d.
  EHitCone GetLineConeHitting(double zLow, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                              double zApex, const CALVec3d<double>& low, const CALVec3d<double>& high,
                              CALVec3d<double>& hit) const;
  // Where the ray q + s d meets the offset cone of the stage at pos.
  EHitCone GetLineConeIntersection(const CALVec3d<double>& pos, const CALVec3d<double>& q,
                                   const CALVec3d<double>& dir, double zMin, CALVec3d<double>& out) const;
  void DrawStage(int channel, const CALVec3d<double>& pos, double sense) const;

  // Silhouettes.
  void GetHorSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetVerSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetComSilhouette(const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                        CSilhouette& silhouette) const;
  void GetComSilhouetteArcs(const CALVec3d<double>& axis, const CALVec3d<double>& from,
                            const CALVec3d<double>& to, CSilhouette& silhouette) const;
  void GetComSilhouetteLineArc(const CALVec3d<double>& axis, const CALVec3d<double>& from,
                               const CALVec3d<double>& to, double x, CSilhouette& silhouette) const;
  void GetHorSilhouetteBall(const CALVec3d<double>& w, const CALVec3d<double>& lo, const CALVec3d<double>& hi,
                            double tlo, double thi, CSilhouette& silhouette) const;
  void GetHorSilhouetteBN(const CALVec3d<double>& w, const CALVec3d<double>& lo, const CALVec3d<double>& hi,
                          double tlo, double thi, CSilhouette& silhouette) const;
  void GenSilhouetteByLine(const CALVec3d<double>& a, const CALVec3d<double>& b, CSilhouette& silhouette) const;
  void GenSilhouetteByArc(const CALVec3d<double>& centre, const CALVec3d<double>& a, const CALVec3d<double>& b,
                          CSilhouette& silhouette) const;
  void GenSilhouetteByNormals(const CALVec3d<double>& nf, const CALVec3d<double>& nt, CSilhouette& silhouette) const;
  void GetBoxByNormals(const CALVec3d<double>& nf, const CALVec3d<double>& nt, CALBox3d<float>& box) const;
  // The horizontal-axis silhouette over the normals at angles phi1 <= phi2 from +w towards +Z.
  void GenHorizontalRange(const CALVec3d<double>& w, double phi1, double phi2, CSilhouette& silhouette) const;

  double mTriangleTolerance;
  double mAngle;
  double mConeHeight;
  double mCornerRadius;
  double mLowerDiameter;
  double mLowerRadius;
  double mOffsetLowerDiameter;
  double mOffsetLowerRadius;
  double mSinAngle;
  double mCosAngle;
  double mTanAngle;
  double mCotanAngle;
  double mTanHalfAngle;
  double mOffsetCornerRadius;
  double mFlatRadius;
  double mLowerCutLength;
  double mCutLength;
  double mOffsetFlankBottom;
  double mOffsetFlankTop;
  int mBottomKind;
  int mFlatTip;
  double mTopRoundingRadius;
  double mTopRoundingBase;
  double mTopRoundingLowLimit;
  double mTopRoundingCentre;
};
