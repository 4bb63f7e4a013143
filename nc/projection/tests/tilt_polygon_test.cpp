// Polygon tilting along the foot of a filleted wall.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "nc/projection/tests/tilt_fixture.h"
#include "nc/projection/tilt/tilt_polygon.h"
#include "suitelibs/geomprim/multithreading_context.h"

namespace {

using namespace tilttest;
using V3 = CALVec3d<float>;

constexpr float kCell = 0.05f;

struct SWallPath {
  STool tool;
  SStep step;
  CALGrid<float> grid, coarse, gouge;
  CALMatrix<float> cutter, holder, direction, strict;
  CALMatrix<float> coarseCutter, coarseHolder, coarseDirection, coarseStrict;
  CALPolygon<3, float> path;
  CALVector<float> values;

  explicit SWallPath(int points, float wave = 0.25f) {
    step.wave = wave;
    const SStep s = step;
    const int columns = static_cast<int>(points * 1.0f + 160);
    grid = MakeGrid(kCell, {-20, -60}, 140, columns, [s](float x, float y) { return s.Height(x, y); });
    coarse = Coarsen(grid, 4);
    const STool t = tool;
    // The vertical holder meets the wall where it reaches it.
    gouge = MakeGrid(kCell, {-20, -60}, 140, columns,
                     [s, t](float x, float y) { return s.Height(x + t.holderRadius, y) - t.clearLength; });
    cutter = tool.CutterProfile(kCell);
    holder = tool.HolderProfile(kCell);
    direction = tool.BodyProfile(kCell, 0.0f);
    strict = tool.BodyProfile(kCell, 0.1f);
    coarseCutter = tool.CutterProfile(4 * kCell);
    coarseHolder = tool.HolderProfile(4 * kCell);
    coarseDirection = tool.BodyProfile(4 * kCell, 0.0f);
    coarseStrict = tool.BodyProfile(4 * kCell, 0.1f);
    for (int k = 0; k < points; ++k) {
      const float y = 0.5f + kCell * static_cast<float>(k);
      path.AddPoint(V3(2.0f, y, s.BallTip(2.0f, y, t.radius)));
      values.PushBack(1.0f);
    }
    path.FinishInput(false);
  }
};

// The grid height under a plan position, bilinear between the four grid points around it; false
// outside the grid.
bool GridHeight(const CALGrid<float>& grid, float x, float y, float& h) {
  const float u = x / grid.CellSize() - grid.Origin().x, v = y / grid.CellSize() - grid.Origin().y;
  const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
  if (i < 0 || j < 0 || i + 1 >= grid.Rows() || j + 1 >= grid.Columns()) return false;
  const float fu = u - i, fv = v - j;
  h = (grid(i, j) * (1 - fu) + grid(i + 1, j) * fu) * (1 - fv) + (grid(i, j + 1) * (1 - fu) + grid(i + 1, j + 1) * fu) * fv;
  return true;
}

// How far the tilted shank and holder reach below the grid (0 when clear): the body's outline
// sampled as points around the axis.
float WorstDepth(const STool& tool, const CALGrid<float>& grid, const CALTiltPolygon::CTiltOutput& o) {
  const V3 axis = o.mAxis;
  const V3 centre = o.mPosition + axis * tool.radius;
  V3 u = std::fabs(axis.z) < 0.9f ? V3(0, 0, 1).Cross(axis) : V3(1, 0, 0).Cross(axis);
  u.Normalize();
  const V3 v = axis.Cross(u);
  float worst = 0.0f;
  const auto sample = [&](float along, float radius) {
    for (int k = 0; k < 72; ++k) {
      const float phi = static_cast<float>(k) * 5.0f * kDeg;
      const V3 p = centre + axis * along + (u * std::cos(phi) + v * std::sin(phi)) * radius;
      float h = 0.0f;
      if (GridHeight(grid, p.x, p.y, h)) worst = std::max(worst, h - p.z);
    }
  };
  const float bottom = tool.clearLength - tool.radius;  // the holder's bottom above the centre
  for (float a = 0.0f; a <= bottom; a += 0.025f) sample(a, tool.radius);
  for (float r = 0.0f; r <= tool.holderRadius; r += 0.025f) sample(bottom, r);
  for (float a = bottom; a <= bottom + 8.0f; a += 0.025f) sample(a, tool.holderRadius);
  return worst;
}

TEST(TiltPolygonTest, Explore) {
  SWallPath scene(2000);
  const float maxAngle = 40 * kDeg;
  CALTiltOnePoint fine(scene.grid, scene.grid, scene.cutter, scene.holder, scene.direction, scene.strict,
                       scene.tool.radius, scene.step.top, maxAngle);
  CALTiltOnePoint coarse(scene.coarse, scene.coarse, scene.coarseCutter, scene.coarseHolder, scene.coarseDirection,
                         scene.coarseStrict, scene.tool.radius, scene.step.top, maxAngle);
  CALTiltPolygon::CTiltParameters params;
  params.mMaxAngle = maxAngle;
  params.mPreferredAngle = 5 * kDeg;
  params.mTiltBackIfNoNeed = true;
  CALTiltPolygon polygon(fine, coarse, scene.gouge, scene.gouge, params);
  CALVector<CALTiltPolygon::CTiltOutput> out;
  NALMultiThreadingContext::SetNcEnabled(false);
  const auto t0 = std::chrono::steady_clock::now();
  polygon.CalculateIJK(scene.path, scene.values, nullptr, out);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int tilted = 0, problems = 0;
  for (const auto& o : out) {
    tilted += o.mTilted;
    problems += o.mProblem;
  }
  printf("%.2f s, %d out, %d tilted, %d problems, points %d\n", secs, out.Count(), tilted, problems,
         polygon.Points().Count());
  float worst = 0; int worstK = -1;
  for (int k = 0; k < out.Count(); ++k) { float d = WorstDepth(scene.tool, scene.grid, out[k]); if (d > worst) { worst = d; worstK = k; } }
  printf("worst depth %g at %d\n", worst, worstK);
  for (int k = 0; k < out.Count(); k += 100)
    printf("%d: y %g axis %g %g %g\n", k, out[k].mContact.y, out[k].mAxis.x, out[k].mAxis.y, out[k].mAxis.z);
}

}  // namespace
