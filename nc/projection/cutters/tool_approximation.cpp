#include "nc/projection/cutters/tool_approximation.h"

#include <cmath>

namespace {

// Corners up to 0.001 stand for none. The bull-nose stage keeps its corner at least 0.001 in
// single precision, so that is the limit: a flat end mill's corner is not approximated.
constexpr double kNoCorner = static_cast<double>(0.001f);

// The corner arc's measures: its angular extent from the tip up to the flank, the circumscribed
// radius and the vertex angles.
struct SCornerArc {
  double extent;
  double circumscribed;

  SCornerArc(double cornerRadius, double angle, int n)
      : extent(1.5707963267948966 - angle), circumscribed(cornerRadius / std::cos(extent / (2 * n))) {}
  double Theta(int i, int n) const { return i * extent / n; }
};

}  // namespace

void CALToolApproximation::GetToolApproximation(int n, CALVector<CALVec2d<double>>& points) const {
  const CALTool& stage = *mTool->Stage(0);
  const double r = stage.CornerRadius();
  const double rf = stage.FlatRadius();
  const double alpha = stage.Angle();
  const double zl = stage.GetLowerCutLength();
  const double zc = stage.GetCutLength();
  const double rl = stage.LowerRadius();
  const double threshold = std::fmin(0.8 * rl, kNoCorner);
  if (r > threshold && n >= 2) {
    points.Reserve(n + 1);
    const SCornerArc arc(r, alpha, n);
    points.PushBack({rf, 0});
    for (int i = 1; i < n; ++i) {
      const double theta = arc.Theta(i, n);
      points.PushBack({arc.circumscribed * std::sin(theta) + rf, std::fmax(0.0, r - arc.circumscribed * std::cos(theta))});
    }
    points.PushBack({rl, zl});
  } else {
    points.PushBack({r > threshold ? rf : rl, 0});
  }
  if (n > 1 && alpha > 0.001) {
    for (int k = 1; k <= 2; ++k) {
      const double z = zl + k * (zc - zl) / 2;
      points.PushBack({mTool->ToolRadiusOnHeight(z), z});
    }
  }
}

void CALToolApproximation::GetHeightsByToolApproximation(int n, CALVector<double>& heights) const {
  const CALTool& stage = *mTool->Stage(0);
  const double r = stage.CornerRadius();
  const double alpha = stage.Angle();
  const double zl = stage.GetLowerCutLength();
  const double zc = stage.GetCutLength();
  // The stage's radius field, the top radius of a conic stage.
  const double threshold = std::fmin(0.8 * stage.Radius(), kNoCorner);
  if (r > threshold && n >= 2) {
    heights.Reserve(n + 1);
    const SCornerArc arc(r, alpha, n);
    heights.PushBack(0);
    for (int i = 1; i < n; ++i) heights.PushBack(std::fmax(0.0, r - arc.circumscribed * std::cos(arc.Theta(i, n))));
    heights.PushBack(zl);
  } else {
    heights.PushBack(0);
    if (r > threshold && n >= 1) heights.PushBack(zl);
  }
  if (alpha > 0.001) {
    if (n > 1) heights.PushBack(zl + (zc - zl) / 2);
    heights.PushBack(zc);
  }
}
