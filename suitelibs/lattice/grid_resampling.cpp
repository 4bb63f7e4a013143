#include "suitelibs/lattice/grid_resampling.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

void CALGrid2Grid<int>::CalcGrid(const CALTransformation<2>& toSource, const CALVec2d<int>& size,
                                 CALMatrix<int>& target) const {
  // Read everything first: the target may be the source itself.
  std::vector<int> values(static_cast<size_t>(std::max(0, size.x)) * std::max(0, size.y));
  for (int i = 0; i < size.x; ++i)
    for (int j = 0; j < size.y; ++j) {
      const CALVec2d<double> p = toSource(CALVec2d<double>(i, j));
      const double x = std::floor(p.x + 0.5), y = std::floor(p.y + 0.5);
      const bool inside = x >= 0 && y >= 0 && x < mSource.Rows() && y < mSource.Columns();
      values[static_cast<size_t>(i) * size.y + j] = inside ? mSource(static_cast<int>(x), static_cast<int>(y)) : mOutside;
    }
  target.SetSize(size.x, size.y);
  for (int i = 0; i < target.Rows(); ++i) std::copy_n(values.data() + static_cast<size_t>(i) * size.y, size.y, target.Row(i));
}

void CALBoolGrid2Grid::CalcGrid(const CALTransformation<2>& toSource, const CALVec2d<int>& size, float threshold,
                                CALBoolMat& target) const {
  const auto cell = [&](long long k, long long l) {
    return k >= 0 && l >= 0 && k < mSource.Rows() && l < mSource.Columns() ? mSource.Get(static_cast<int>(k), static_cast<int>(l))
                                                                             : mOutside;
  };
  std::vector<char> set(static_cast<size_t>(std::max(0, size.x)) * std::max(0, size.y));
  for (int i = 0; i < size.x; ++i)
    for (int j = 0; j < size.y; ++j) {
      const CALVec2d<double> a = toSource(CALVec2d<double>(i, j));
      const CALVec2d<double> b = toSource(CALVec2d<double>(i + 1, j + 1));
      const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
      const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      const double area = (x1 - x0) * (y1 - y0);
      bool value;
      if (!(area > 0)) {
        value = cell(static_cast<long long>(std::floor(x0)), static_cast<long long>(std::floor(y0)));
      } else {
        double covered = 0;
        for (long long k = static_cast<long long>(std::floor(x0)); k < x1; ++k) {
          const double wx = std::min(x1, k + 1.0) - std::max(x0, static_cast<double>(k));
          for (long long l = static_cast<long long>(std::floor(y0)); l < y1; ++l)
            if (cell(k, l)) covered += wx * (std::min(y1, l + 1.0) - std::max(y0, static_cast<double>(l)));
        }
        value = covered > threshold * area;
      }
      set[static_cast<size_t>(i) * size.y + j] = value;
    }
  target.SetSize(std::max(0, size.x), std::max(0, size.y));
  for (int i = 0; i < target.Rows(); ++i)
    for (int j = 0; j < target.Columns(); ++j)
      if (set[static_cast<size_t>(i) * size.y + j]) target.Set(i, j, true);
}
