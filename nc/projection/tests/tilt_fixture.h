#pragma once
// Height grids and tool profiles for the tilting tests: a floor with a step (a wall with a fillet
// at its foot), a ball-end cutter and a cylindric holder, as the tilting's callers would build them.

#include <algorithm>
#include <cmath>
#include <functional>

#include "suitelibs/geomprim/grid.h"
#include "suitelibs/geomprim/matrix.h"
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
  // The vertical body as one: the ball, then the holder's bottom; lowered by a margin.
  CALMatrix<float> BodyProfile(float cell, float margin) const {
    return Profile(
        cell,
        [this, margin](float r) {
          if (r <= radius) return Ball(r) - margin;
          return r <= holderRadius ? clearLength - margin : kNoMaterial;
        },
        holderRadius);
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

}  // namespace tilttest
