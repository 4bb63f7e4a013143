#pragma once
// The cutter the rest of the system works with: an ordered stack of stages, the lowest (index 0,
// the tip stage) first, each owning the part of the cutter from its height up to the next stage.
// The compound owns its stages. Most questions are answered by one stage; the contact queries ask
// every stage and keep the nearest touch.
//
// The indexed forms expect 0 <= i < NumStages (debug builds assert it); PointByNormal and
// ToolStageHeight answer an out-of-range index with (0, 0, 1) and 0.
//
// Queries are const and take no lock, so any number of threads may query one compound at once;
// building and assignment happen before it is shared.

#include <vector>

#include "nc/projection/cutters/tool.h"

class CALCompoundTool {
 public:
  CALCompoundTool() = default;
  // The first stage as AddToolStage builds it.
  CALCompoundTool(double diameter, double height, bool cylinder, double cornerRadius, double angle,
                  double coneHeight);
  CALCompoundTool(const CALCompoundTool& other);
  CALCompoundTool& operator=(const CALCompoundTool& other);
  ~CALCompoundTool();

  // Appends a stage of the kind the parameters call for: a ball stage for a corner of at least
  // 0.499 D, a conic one for an included angle of 0.001 or more, a bull-nose one otherwise (a
  // corner of min(0.4 D, 0.001) standing for none).
  void AddToolStage(double diameter, double height, bool cylinder, double cornerRadius, double angle,
                    double coneHeight);

  int NumStages() const { return static_cast<int>(mStages.size()); }
  const CALTool* Stage(int i) const;

  double CutterDiameter() const;
  double CutterRadius() const;
  double CutterLowerDiameter() const;
  double CutterLowerRadius() const;
  double CutterAngle() const;
  double CutterOffsetDiameter() const;
  double CutterOffsetRadius() const;
  double CutterCornerRadius() const;
  double CutterFlatRadius() const;
  double CutterOffset() const;
  double GetCutLength() const;
  double GetLowerCutLength() const;
  double CosAngle() const;
  bool IsBallTool() const;
  bool IsConicTool() const;
  double Scallop(const CALVec3d<double>& step) const;
  double UpperStageDiameter() const;
  double UpperStageRadius() const;
  double UpperStageOffset() const;
  double UpperStageOffsetDiameter() const;
  double GetMultiStageToolEffectiveLength() const;

  double Diameter(int i) const;
  double Offset(int i) const;
  double ZValue(double x, double y, int i) const;
  CALVec3d<double> Normal(const CALVec3d<double>& p, int i) const;
  CALVec3d<double> PointByNormal(const CALVec3d<double>& normal, int i) const;
  double ToolStageHeight(int i) const;

  bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                        const CALVec3d<double>& dir, int i, double& dist, CALVec3d<double>& contact) const;
  bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                    int i, double& dist, CALVec3d<double>& contact) const;
  bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                      int i, double& dist, CALVec3d<double>& contact) const;

  // The normal of the stage that owns the tip-relative point p; (0, 0, 1) below the lowest.
  CALVec3d<double> Normal(const CALVec3d<double>& p) const;
  // The first answer below the missing height, from the lowest stage up.
  double ZValue(double x, double y) const;
  double ToolRadiusOnHeight(double z) const;

  // The nearest touch of any stage (the lower stage keeps a touch within 1e-7); stage is -1 and
  // dist and contact are left alone when no stage touches.
  bool MoveToolTriangle(const CALVec3d<double>& pos, const CALVec3d<double>* const tri[3],
                        const CALVec3d<double>& dir, double& dist, CALVec3d<double>& contact, int& stage) const;
  bool MoveToolEdge(const CALVec3d<double>& pos, const CALVec3d<double>* const edge[2], const CALVec3d<double>& dir,
                    double& dist, CALVec3d<double>& contact, int& stage) const;
  bool MoveToolVertex(const CALVec3d<double>& pos, const CALVec3d<double>& vertex, const CALVec3d<double>& dir,
                      double& dist, CALVec3d<double>& contact, int& stage) const;

  void SetSilhouetteTol(double tolerance);
  // Empties the silhouette, then lets stage i append its own; an index out of range leaves it empty.
  void GetSilhouette(int i, const CALVec3d<double>& axis, const CALVec3d<double>& from, const CALVec3d<double>& to,
                     CALTool::CSilhouette& silhouette) const;
  void InitDrawTool(int channel, const CALVec3d<double>& pos) const;

  // New cutters the caller owns. A negative amount larger than an upper stage's corner leaves that
  // stage's size alone.
  CALCompoundTool* NewEnlargedTool(double amount) const;
  CALCompoundTool* NewOffset(double offset) const;

  bool operator==(const CALCompoundTool& other) const;
  bool operator!=(const CALCompoundTool& other) const { return !(*this == other); }

 private:
  void AddToolStageCopy(const CALTool& stage);
  void ClearStages();
  const CALTool& At(int i) const;
  const CALTool& First() const;
  const CALTool& Last() const;
  template <class Move>
  bool NearestTouch(const Move& move, double& dist, CALVec3d<double>& contact, int& stage) const;

  std::vector<CALTool*> mStages;
};
