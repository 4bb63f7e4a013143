#include "suitelibs/lattice/triangle_scans.h"

#include <algorithm>
#include <cmath>

#include "suitelibs/geomprim/raster.h"
#include "suitelibs/geomprim/small_vector.h"

CALTriangleScanBase::CALTriangleScanBase(bool cellPoints, const CALVec3d<double>& shift, CALGrid<int>& grid)
    : mGrid(grid), mShift(shift), mOffset(cellPoints ? 0.0 : 0.5) {}

CALVec3d<double> CALTriangleScanBase::ToScan(const CALVec3d<double>& p) const {
  const double cell = mGrid.CellSize();
  return {(p.x - mShift.x) / cell - mGrid.Origin().x - mOffset, (p.y - mShift.y) / cell - mGrid.Origin().y - mOffset,
          (p.z - mShift.z) / mGrid.ZUnit()};
}

void CALTriangleScanBase::ScanTriangle(const CALVec3d<double>& a, const CALVec3d<double>& b, const CALVec3d<double>& c) {
  if (!(mGrid.CellSize() > 0) || !(mGrid.ZUnit() > 0) || mGrid.IsEmpty()) return;
  const CALVec3d<double> p[3] = {ToScan(a), ToScan(b), ToScan(c)};
  Scan(p);
}

void CALTriangleScanBase::ScanTriangulation(const IALSimpleTriangulation& mesh) {
  for (int t = 0; t < mesh.NumOfTriangles(); ++t) {
    const auto& tri = mesh.Triangle(t);
    ScanTriangle(mesh.Vertex(tri.v[0]), mesh.Vertex(tri.v[1]), mesh.Vertex(tri.v[2]));
  }
}

void CALTriangleScanBase::Raise(int i, int j, double z) {
  if (i < 0 || j < 0 || i >= mGrid.Rows() || j >= mGrid.Columns() || std::isnan(z)) return;
  const int h = static_cast<int>(std::clamp(std::trunc(z), -2147483645.0, 2147483646.0));
  int& cell = mGrid(i, j);
  if (h > cell) cell = h;
}

void CALScanInsideTriangle2Grid::Scan(const CALVec3d<double> (&p)[3]) {
  const CALVec3d<double> e1 = p[1] - p[0], e2 = p[2] - p[0];
  const double det = e1.x * e2.y - e2.x * e1.y;
  const double extent = std::max({std::abs(e1.x), std::abs(e1.y), std::abs(e2.x), std::abs(e2.y), 1.0});
  if (std::abs(det) <= 1e-12 * extent * extent) return;  // seen edge-on: its edges are all it covers
  // The plane z = z0 + a (x - x0) + b (y - y0), held within the corners' heights.
  const double a = (e1.z * e2.y - e2.z * e1.y) / det;
  const double b = (e1.x * e2.z - e2.x * e1.z) / det;
  const double zLow = std::min({p[0].z, p[1].z, p[2].z}), zHigh = std::max({p[0].z, p[1].z, p[2].z});
  const int i0 = std::max(0, static_cast<int>(std::ceil(std::min({p[0].x, p[1].x, p[2].x}))));
  const int i1 = std::min(mGrid.Rows() - 1, static_cast<int>(std::floor(std::max({p[0].x, p[1].x, p[2].x}))));
  for (int i = i0; i <= i1; ++i) {
    // The triangle's section along row i: the span between its edges there.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int k = 0; k < 3; ++k) {
      const CALVec3d<double>& s = p[k];
      const CALVec3d<double>& t = p[(k + 1) % 3];
      if (s.x == t.x) {
        if (s.x == i) {
          low = std::min({low, s.y, t.y});
          high = std::max({high, s.y, t.y});
        }
      } else if ((i - s.x) * (i - t.x) <= 0) {
        const double y = s.y + (i - s.x) / (t.x - s.x) * (t.y - s.y);
        low = std::min(low, y);
        high = std::max(high, y);
      }
    }
    if (low > high) continue;
    const int j0 = std::max(0, static_cast<int>(std::ceil(low)));
    const int j1 = std::min(mGrid.Columns() - 1, static_cast<int>(std::floor(high)));
    for (int j = j0; j <= j1; ++j) Raise(i, j, std::clamp(p[0].z + a * (i - p[0].x) + b * (j - p[0].y), zLow, zHigh));
  }
}

void CALScanTriangleEdges2Grid::Scan(const CALVec3d<double> (&p)[3]) {
  for (int k = 0; k < 3; ++k) ScanEdge(p[k], p[(k + 1) % 3]);
}

// Cell (i, j)'s square is [i - 1/2, i + 1/2] x [j - 1/2, j + 1/2] in scan coordinates; moved by one
// half it is the raster's unit square of cell (i, j).
void CALScanTriangleEdges2Grid::ScanEdge(const CALVec3d<double>& a, const CALVec3d<double>& b) {
  const CALVec2d<double> ra(a.x + 0.5, a.y + 0.5), rb(b.x + 0.5, b.y + 0.5);
  CALVector<CALVec2d<int>> cells;
  CALRasterLine::Cover(ra, rb, 0.0, cells);
  const CALVec2d<double> d = rb - ra;
  for (const CALVec2d<int>& cell : cells) {
    if (cell.x < 0 || cell.y < 0 || cell.x >= mGrid.Rows() || cell.y >= mGrid.Columns()) continue;
    // The part of the edge within the closed square (Liang-Barsky).
    double t0 = 0, t1 = 1;
    bool inside = true;
    const double pq[4][2] = {{-d.x, ra.x - cell.x}, {d.x, cell.x + 1 - ra.x}, {-d.y, ra.y - cell.y}, {d.y, cell.y + 1 - ra.y}};
    for (const auto& [pp, qq] : pq) {
      if (pp == 0) {
        if (qq < 0) inside = false;
      } else if (pp < 0) {
        t0 = std::max(t0, qq / pp);
      } else {
        t1 = std::min(t1, qq / pp);
      }
    }
    // A square only touched at a corner may come out empty by rounding: its nearest point counts.
    if (!inside) continue;
    if (t0 > t1) t0 = t1 = std::clamp(0.5 * (t0 + t1), 0.0, 1.0);
    Raise(cell.x, cell.y, std::max(a.z + t0 * (b.z - a.z), a.z + t1 * (b.z - a.z)));
  }
}
