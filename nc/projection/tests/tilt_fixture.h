#pragma once
// Height grids and tool profiles for the tilting tests: a floor with a step (a wall with a fillet
// at its foot), a ball-end cutter and a cylindric holder, as the tilting's callers would build them.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "nc/projection/tilt/tilt_one_point.h"
#include "nc/projection/tilt/tilt_polygon.h"
#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/matrix.h"
#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

namespace tilttest {

constexpr float kNoMaterial = 2147483648.0f;
constexpr float kNoHeight = -2147483648.0f;
constexpr float kDeg = 0.017453292f;

// A grid of rows x columns cells of the given size whose first cell lies at origin * cell; each
// height comes from the function of the cell's position.
inline CALGrid<float> MakeGrid(float cell, CALVec2d<int> origin, int rows, int columns,
                               const std::function<float(float, float)>& height) {
  CALGrid<float> grid(rows, columns, origin, cell, 1.0f);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) grid(i, j) = height(grid.CellX(i), grid.CellY(j));
  return grid;
}

// The highest height of each factor x factor block.
inline CALGrid<float> Coarsen(const CALGrid<float>& fine, int factor) {
  const int rows = (fine.Rows() + factor - 1) / factor, columns = (fine.Columns() + factor - 1) / factor;
  CALGrid<float> coarse(rows, columns, CALVec2d<int>(fine.Origin().x / factor, fine.Origin().y / factor),
                        fine.CellSize() * static_cast<float>(factor), fine.ZUnit());
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      float h = kNoHeight;
      for (int k = i * factor; k < std::min((i + 1) * factor, fine.Rows()); ++k)
        for (int l = j * factor; l < std::min((j + 1) * factor, fine.Columns()); ++l) h = std::max(h, fine(k, l));
      coarse(i, j) = h;
    }
  return coarse;
}

// A ball-end cutter with a cylindric holder; heights above the tool tip.
struct STool {
  float radius = 0.5f;
  float holderRadius = 1.5f;
  float clearLength = 3.0f;  // the holder's bottom

  // Quarter profiles at the given cell size: [i][j] the body's lowest height at the offset.
  CALMatrix<float> Profile(float cell, const std::function<float(float)>& height, float reach) const {
    const int n = static_cast<int>(reach / cell) + 2;
    CALMatrix<float> m(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) m(i, j) = height(std::hypot(float(i), float(j)) * cell);
    return m;
  }
  float Ball(float r) const { return r <= radius ? radius - std::sqrt(radius * radius - r * r) : kNoMaterial; }
  // The cutter as the tilting sees it: the shank from the ball's equator up. The ball turns about
  // its own centre and stays what it is.
  CALMatrix<float> CutterProfile(float cell) const {
    return Profile(cell, [this](float r) { return r <= radius ? radius : kNoMaterial; }, radius);
  }
  CALMatrix<float> HolderProfile(float cell) const {
    return Profile(cell, [this](float r) { return r <= holderRadius ? clearLength : kNoMaterial; }, holderRadius);
  }
  // The vertical body as one, for the direction map: the ball, then the holder's bottom. The
  // strict form widens and lowers the holder by the margin.
  CALMatrix<float> BodyProfile(float cell, float margin) const {
    return Profile(
        cell,
        [this, margin](float r) {
          if (r <= radius) return Ball(r);
          return r <= holderRadius + margin ? clearLength - margin : kNoMaterial;
        },
        holderRadius + margin);
  }
};

// A floor at height 0 and a wall of height top whose face runs at x = WallX(y), with a fillet of the
// given radius at its foot.
struct SStep {
  float wallX = 3.0f;
  float wave = 0.0f;  // amplitude of a sine in the face along y
  float wavePeriod = 25.0f;
  float fillet = 1.0f;
  float top = 5.0f;

  float WallX(float y) const { return wallX + wave * std::sin(6.2831853f * y / wavePeriod); }
  float Height(float x, float y) const {
    const float face = WallX(y);
    if (x >= face) return top;
    const float e = x - (face - fillet);
    if (e <= 0.0f) return 0.0f;
    return fillet - std::sqrt(fillet * fillet - e * e);
  }
  // The tip height of a ball of radius r resting on the floor or in the fillet at (x, y); x must
  // stay at least r before the face.
  float BallTip(float x, float y, float r) const {
    const float e = x - (WallX(y) - fillet);
    if (e <= 0.0f) return 0.0f;
    const float d = fillet - r;
    return fillet - std::sqrt(d * d - e * e) - r;
  }
};

// A ball-end path along the foot of the wall: the tips of a ball resting on the floor or in the
// fillet at x = 2, one point every cell along y from y = 0.5, with the tool points on the fine grids
// and on grids coarsened by 4. The wall face waves by the given amplitude (0.25 by default), so
// the tilt needed varies along the path.
struct SWallPath {
  static constexpr float kCell = 0.05f;
  STool tool;
  SStep step;
  float maxAngle = 40 * kDeg;
  CALGrid<float> grid, coarse, gouge;
  CALMatrix<float> cutter, holder, direction, strict;
  CALMatrix<float> coarseCutter, coarseHolder, coarseDirection, coarseStrict;
  CALPolygon<3, float> path;
  CALVector<float> values;
  std::unique_ptr<CALTiltOnePoint> fine, coarsePoint;

  explicit SWallPath(int points, float wave = 0.25f, float spacing = kCell) {
    step.wave = wave;
    const SStep s = step;
    const STool t = tool;
    const int columns = static_cast<int>(static_cast<float>(points) * spacing / kCell) + 160;
    grid = MakeGrid(kCell, {-20, -60}, 140, columns, [s](float x, float y) { return s.Height(x, y); });
    coarse = Coarsen(grid, 4);
    // The vertical tool gouges where its holder reaches the wall.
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
      const float y = 0.5f + spacing * static_cast<float>(k);
      path.AddPoint(CALVec3d<float>(2.0f, y, s.BallTip(2.0f, y, t.radius)));
      values.PushBack(1.0f);
    }
    path.FinishInput(false);
    fine = std::make_unique<CALTiltOnePoint>(grid, grid, cutter, holder, direction, strict, tool.radius, step.top,
                                             maxAngle);
    coarsePoint = std::make_unique<CALTiltOnePoint>(coarse, coarse, coarseCutter, coarseHolder, coarseDirection,
                                                    coarseStrict, tool.radius, step.top, maxAngle);
  }

  // The parameters the kernel's callers use: tilt back where the vertical tool gouges, a preferred
  // angle of 5 degrees.
  CALTiltPolygon::CTiltParameters Parameters() const {
    CALTiltPolygon::CTiltParameters params;
    params.mMaxAngle = maxAngle;
    params.mPreferredAngle = 5 * kDeg;
    params.mTiltBackIfNoNeed = true;
    return params;
  }
  std::unique_ptr<CALTiltPolygon> Polygon(const CALTiltPolygon::CTiltParameters& params) const {
    return std::make_unique<CALTiltPolygon>(*fine, *coarsePoint, gouge, gouge, params);
  }
};

// The grid height under a plan position, bilinear between the four grid points around it; false
// outside the grid.
inline bool GridHeight(const CALGrid<float>& grid, float x, float y, float& h) {
  const float u = x / grid.CellSize() - static_cast<float>(grid.Origin().x);
  const float v = y / grid.CellSize() - static_cast<float>(grid.Origin().y);
  const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
  if (i < 0 || j < 0 || i + 1 >= grid.Rows() || j + 1 >= grid.Columns()) return false;
  const float fu = u - static_cast<float>(i), fv = v - static_cast<float>(j);
  h = (grid(i, j) * (1 - fu) + grid(i + 1, j) * fu) * (1 - fv) + (grid(i, j + 1) * (1 - fu) + grid(i + 1, j + 1) * fu) * fv;
  return true;
}

// How far the tilted shank and holder reach below the grid (0 when clear), checked apart from the
// tilting: the body's outline is sampled as rings of points around the given axis, the ball centre
// kept where the output puts it, and each point is compared with the grid height under it.
inline float BodyDepth(const STool& tool, const CALGrid<float>& grid, const CALVec3d<float>& position,
                       const CALVec3d<float>& axis, float reach) {
  using V3 = CALVec3d<float>;
  const V3 centre = position + axis * tool.radius;
  V3 u = std::fabs(axis.z) < 0.9f ? V3(0, 0, 1).Cross(axis) : V3(1, 0, 0).Cross(axis);
  u.Normalize();
  const V3 v = axis.Cross(u);
  float worst = 0.0f;
  const auto ring = [&](float along, float radius) {
    for (int k = 0; k < 36; ++k) {
      const float phi = static_cast<float>(k) * 10.0f * kDeg;
      const V3 p = centre + axis * along + (u * std::cos(phi) + v * std::sin(phi)) * radius;
      float h = 0.0f;
      if (GridHeight(grid, p.x, p.y, h)) worst = std::max(worst, h - p.z);
    }
  };
  const float bottom = tool.clearLength - tool.radius;  // the holder's bottom above the centre
  for (float a = 0.0f; a <= bottom; a += 0.05f) ring(a, tool.radius);
  for (float r = 0.0f; r <= tool.holderRadius; r += 0.05f) ring(bottom, r);
  for (float a = bottom; a <= bottom + reach; a += 0.05f) ring(a, tool.holderRadius);
  return worst;
}

}  // namespace tilttest
