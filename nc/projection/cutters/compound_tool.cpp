#include "nc/projection/cutters/compound_tool.h"

#include <cassert>
#include <cmath>
#include <memory>

#include "nc/projection/cutters/ball_tool.h"
#include "nc/projection/cutters/bull_nose_tool.h"
#include "nc/projection/cutters/conic_tool.h"

using V3 = CALVec3d<double>;

CALCompoundTool::CALCompoundTool(double diameter, double height, bool cylinder, double cornerRadius, double angle,
                                 double coneHeight) {
  AddToolStage(diameter, height, cylinder, cornerRadius, angle, coneHeight);
}

CALCompoundTool::CALCompoundTool(const CALCompoundTool& other) {
  for (const CALTool* stage : other.mStages) {
    if (stage) AddToolStageCopy(*stage);
  }
}

CALCompoundTool& CALCompoundTool::operator=(const CALCompoundTool& other) {
  if (this == &other) return *this;
  ClearStages();
  for (const CALTool* stage : other.mStages) {
    if (stage) AddToolStageCopy(*stage);
  }
  return *this;
}

CALCompoundTool::~CALCompoundTool() { ClearStages(); }

void CALCompoundTool::ClearStages() {
  while (!mStages.empty()) {
    delete mStages.back();
    mStages.pop_back();
  }
}

void CALCompoundTool::AddToolStageCopy(const CALTool& stage) {
  // The slot is made first, so that a failing allocation cannot leak the copy.
  mStages.push_back(nullptr);
  mStages.back() = stage.NewCopy();
}

void CALCompoundTool::AddToolStage(double diameter, double height, bool cylinder, double cornerRadius, double angle,
                                   double coneHeight) {
  const double d = diameter;
  double r = cornerRadius;
  if (angle < 0.001) {
    if (r == 0) {
      AddToolStageCopy(CALBullNoseTool(d, std::fmin(0.4 * d, 0.001), height, cylinder));
    } else if (r >= 0.499 * d) {
      AddToolStageCopy(CALBallTool(d, height, cylinder));
    } else {
      AddToolStageCopy(CALBullNoseTool(d, r, height, cylinder));
    }
    return;
  }
  if (r == 0) r = std::fmin(0.4 * d, 0.001);
  double lower = d;
  const double half = angle / 2;
  // The given diameter is that of the sharp cone at the tip; the corner meets the flank higher up.
  if (std::fabs(height) < 0.001) lower = d + 2 * r * (1 - std::sin(half)) * std::tan(half);
  AddToolStageCopy(CALConicTool(lower, coneHeight, half, r, height, cylinder));
}

const CALTool* CALCompoundTool::Stage(int i) const {
  if (i < 0 || i >= NumStages()) return nullptr;
  return mStages[i];
}

const CALTool& CALCompoundTool::At(int i) const {
  assert(i >= 0 && i < NumStages() && mStages[i] && "stage index out of range");
  return *mStages[i];
}

const CALTool& CALCompoundTool::First() const {
  assert(!mStages.empty() && mStages.front() && "a cutter without stages");
  return *mStages.front();
}

const CALTool& CALCompoundTool::Last() const {
  assert(!mStages.empty() && mStages.back() && "a cutter without stages");
  return *mStages.back();
}

// Measures.

double CALCompoundTool::CutterDiameter() const { return First().Diameter(); }
double CALCompoundTool::CutterRadius() const { return First().Radius(); }
double CALCompoundTool::CutterLowerDiameter() const { return First().LowerDiameter(); }
double CALCompoundTool::CutterLowerRadius() const { return First().LowerRadius(); }
double CALCompoundTool::CutterAngle() const { return First().Angle(); }
double CALCompoundTool::CutterOffsetDiameter() const { return First().OffsetDiameter(); }
double CALCompoundTool::CutterOffsetRadius() const { return First().OffsetRadius(); }
double CALCompoundTool::CutterCornerRadius() const { return First().CornerRadius(); }
double CALCompoundTool::CutterFlatRadius() const { return First().FlatRadius(); }
double CALCompoundTool::CutterOffset() const { return First().Offset(); }
double CALCompoundTool::GetCutLength() const { return First().GetCutLength(); }
double CALCompoundTool::GetLowerCutLength() const { return First().GetLowerCutLength(); }
double CALCompoundTool::CosAngle() const { return First().CosAngle(); }
bool CALCompoundTool::IsBallTool() const { return First().IsBallTool(); }
bool CALCompoundTool::IsConicTool() const { return First().IsConicTool(); }
double CALCompoundTool::Scallop(const V3& step) const { return First().Scallop(step); }
double CALCompoundTool::UpperStageDiameter() const { return Last().Diameter(); }
double CALCompoundTool::UpperStageRadius() const { return Last().Radius(); }
double CALCompoundTool::UpperStageOffset() const { return Last().Offset(); }
double CALCompoundTool::UpperStageOffsetDiameter() const { return Last().OffsetDiameter(); }
double CALCompoundTool::GetMultiStageToolEffectiveLength() const { return Last().Height() + Last().GetCutLength(); }

double CALCompoundTool::Diameter(int i) const { return At(i).Diameter(); }
double CALCompoundTool::Offset(int i) const { return At(i).Offset(); }
double CALCompoundTool::ZValue(double x, double y, int i) const { return At(i).ZValue(x, y); }
V3 CALCompoundTool::Normal(const V3& p, int i) const { return At(i).Normal(p); }

V3 CALCompoundTool::PointByNormal(const V3& normal, int i) const {
  const CALTool* stage = Stage(i);
  return stage ? stage->PointByNormal(normal) : V3(0, 0, 1);
}

double CALCompoundTool::ToolStageHeight(int i) const {
  const CALTool* stage = Stage(i);
  return stage ? stage->Height() : 0.0;
}

bool CALCompoundTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& dir, int i, double& dist,
                                       V3& contact) const {
  return At(i).MoveToolTriangle(pos, tri, dir, dist, contact);
}

bool CALCompoundTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, int i, double& dist,
                                   V3& contact) const {
  return At(i).MoveToolEdge(pos, edge, dir, dist, contact);
}

bool CALCompoundTool::MoveToolVertex(const V3& pos, const V3& vertex, const V3& dir, int i, double& dist,
                                     V3& contact) const {
  return At(i).MoveToolVertex(pos, vertex, dir, dist, contact);
}

// Queries over all stages.

V3 CALCompoundTool::Normal(const V3& p) const {
  double upper = 100000;
  for (int i = NumStages() - 1; i >= 0; --i) {
    const CALTool& stage = At(i);
    const double h = stage.Height();
    if (p.z >= h && p.z < upper) return stage.Normal(p);
    upper = h;
  }
  return {0, 0, 1};
}

double CALCompoundTool::ZValue(double x, double y) const {
  for (const CALTool* stage : mStages) {
    const double z = stage->ZValue(x, y);
    if (z < CALTool::kMissingHeight) return z;
  }
  return CALTool::kMissingHeight;
}

double CALCompoundTool::ToolRadiusOnHeight(double z) const {
  if (z < 0) return 0;
  if (z == 0) return First().ToolRadiusOnHeight(0);
  for (int i = NumStages() - 1; i >= 0; --i) {
    const CALTool& stage = At(i);
    if (z > stage.Height()) return stage.ToolRadiusOnHeight(z);
  }
  return Last().Radius();
}

template <class Move>
bool CALCompoundTool::NearestTouch(const Move& move, double& dist, V3& contact, int& stage) const {
  double best = 100000;
  V3 bestContact;
  stage = -1;
  for (int i = 0; i < NumStages(); ++i) {
    double d;
    V3 c;
    // A touch of an upper stage replaces one of a lower stage only when nearer by more than 1e-7.
    if (move(*mStages[i], d, c) && best > d + 1e-7) {
      best = d;
      bestContact = c;
      stage = i;
    }
  }
  if (stage < 0) return false;
  dist = best;
  contact = bestContact;
  return true;
}

bool CALCompoundTool::MoveToolTriangle(const V3& pos, const V3* const tri[3], const V3& dir, double& dist,
                                       V3& contact, int& stage) const {
  return NearestTouch(
      [&](const CALTool& s, double& d, V3& c) { return s.MoveToolTriangle(pos, tri, dir, d, c); }, dist, contact,
      stage);
}

bool CALCompoundTool::MoveToolEdge(const V3& pos, const V3* const edge[2], const V3& dir, double& dist, V3& contact,
                                   int& stage) const {
  return NearestTouch([&](const CALTool& s, double& d, V3& c) { return s.MoveToolEdge(pos, edge, dir, d, c); },
                      dist, contact, stage);
}

bool CALCompoundTool::MoveToolVertex(const V3& pos, const V3& vertex, const V3& dir, double& dist, V3& contact,
                                     int& stage) const {
  return NearestTouch([&](const CALTool& s, double& d, V3& c) { return s.MoveToolVertex(pos, vertex, dir, d, c); },
                      dist, contact, stage);
}

void CALCompoundTool::SetSilhouetteTol(double tolerance) {
  for (CALTool* stage : mStages) stage->SetSilhouetteTol(tolerance);
}

void CALCompoundTool::GetSilhouette(int i, const V3& axis, const V3& from, const V3& to,
                                    CALTool::CSilhouette& silhouette) const {
  silhouette.Clear();
  if (const CALTool* stage = Stage(i)) stage->GetSilhouette(axis, from, to, silhouette);
}

void CALCompoundTool::InitDrawTool(int channel, const V3& pos) const {
  for (const CALTool* stage : mStages) stage->InitDrawTool(channel, pos);
}

// Derived cutters.

CALCompoundTool* CALCompoundTool::NewEnlargedTool(double x) const {
  std::unique_ptr<CALCompoundTool> tool(new CALCompoundTool);
  for (int i = 0; i < NumStages(); ++i) {
    const CALTool* stage = mStages[i];
    if (!stage) continue;
    const double amount = (i > 0 && x < 0 && std::fabs(x) > stage->CornerRadius()) ? 0.0 : x;
    tool->mStages.push_back(nullptr);
    tool->mStages.back() = stage->NewEnlargedTool(amount);
  }
  return tool.release();
}

CALCompoundTool* CALCompoundTool::NewOffset(double x) const {
  std::unique_ptr<CALCompoundTool> tool(new CALCompoundTool);
  for (int i = 0; i < NumStages(); ++i) {
    const CALTool* stage = mStages[i];
    if (!stage) continue;
    const double amount = (i > 0 && x < 0 && std::fabs(x) > stage->CornerRadius()) ? 0.0 : x;
    tool->mStages.push_back(nullptr);
    tool->mStages.back() = stage->NewOffset(amount);
  }
  return tool.release();
}

bool CALCompoundTool::operator==(const CALCompoundTool& other) const {
  if (NumStages() != other.NumStages()) return false;
  for (int i = 0; i < NumStages(); ++i) {
    if (!mStages[i]->IsEqualStage(*other.mStages[i])) return false;
  }
  return true;
}
