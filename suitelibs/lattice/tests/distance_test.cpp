#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/win/process.h"
#include "suitelibs/geomprim/multithreading_context.h"
#include "suitelibs/geomprim/polygon.h"
#include "suitelibs/lattice/ddf_3d.h"
#include "suitelibs/lattice/distance_fields.h"
#include "suitelibs/lattice/poly_from_ddf.h"

namespace {

using Cell = std::pair<int, int>;

// Random seed cells, some of them outside the grid (ignored).
std::vector<Cell> RandomCells(int rows, int cols, int count, std::mt19937& rng) {
  std::vector<Cell> cells;
  for (int k = 0; k < count; ++k)
    cells.push_back({static_cast<int>(rng() % (rows + 4)) - 2, static_cast<int>(rng() % (cols + 4)) - 2});
  return cells;
}

bool InGrid(const Cell& c, int rows, int cols) { return c.first >= 0 && c.second >= 0 && c.first < rows && c.second < cols; }

// The distance as CALDdfGrid defines it, by a minimum over all seeds.
float BruteCells(int i, int j, const std::vector<Cell>& cells, int rows, int cols) {
  int64_t best = INT64_MAX;
  for (const Cell& c : cells)
    if (InGrid(c, rows, cols))
      best = std::min(best, int64_t(i - c.first) * (i - c.first) + int64_t(j - c.second) * (j - c.second));
  return best == INT64_MAX ? 1e18f : static_cast<float>(std::sqrt(static_cast<double>(best)));
}

TEST(DdfGridTest, EqualsMinimumOverSeeds) {
  std::mt19937 rng(5);
  const int shapes[][2] = {{1, 1}, {1, 30}, {30, 1}, {41, 57}, {64, 33}};
  for (const auto& shape : shapes)
    for (int count : {0, 1, 3, 40, 600}) {
      const int rows = shape[0], cols = shape[1];
      const std::vector<Cell> cells = RandomCells(rows, cols, count, rng);
      CALDdfGrid field(rows, cols);
      for (const Cell& c : cells) field.AddCell(c.first, c.second);
      CALMatrix<float> out;
      field.Calculate(out);
      ASSERT_EQ(out.Rows(), rows);
      ASSERT_EQ(out.Columns(), cols);
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
          ASSERT_EQ(out(i, j), BruteCells(i, j, cells, rows, cols))
              << rows << " x " << cols << ", " << count << " seeds, at " << i << ", " << j;
    }
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

// Seed cells and polylines (open and closed, a single point, partly beyond the grid) against a
// point-to-segment minimum.
TEST(DdfAccurateTest, WithinRoundingOfPointToSegmentMinimum) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coord(-8, 70);
  for (int round = 0; round < 8; ++round) {
    const int rows = 47 + round, cols = 61 - 2 * round;
    const std::vector<Cell> cells = RandomCells(rows, cols, round % 3 == 0 ? 0 : 5 + 20 * round, rng);
    CALDdfAccurate field(rows, cols);
    for (const Cell& c : cells) field.AddCell(c.first, c.second);
    std::vector<CALPolygon<2, float>> polygons;
    for (int p = 0; p < 1 + round % 4; ++p) {
      CALPolygon<2, float> poly;
      const int n = p == 3 ? 1 : 2 + static_cast<int>(rng() % 9);
      for (int k = 0; k < n; ++k)
        poly.AddPoint(CALVec2d<float>(static_cast<float>(coord(rng)), static_cast<float>(coord(rng))));
      poly.FinishInput(p % 2 == 0);
      field.AddPolygon(poly, true, poly.Closed());
      polygons.push_back(poly);
    }
    CALMatrix<float> out;
    field.Calculate(out);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        double best = BruteCells(i, j, cells, rows, cols);
        for (const auto& poly : polygons) {
          const int n = poly.NumOfVertices();
          for (int k = 0; k < std::max(1, poly.NumOfEdges()); ++k) {
            const auto& a = poly[k];
            const auto& b = poly[n == 1 ? 0 : poly.EdgeEnd(k)];
            best = std::min(best, SegmentDistance(i, j, a.x, a.y, b.x, b.y));
          }
        }
        ASSERT_NEAR(out(i, j), best, 1e-5) << "round " << round << " at " << i << ", " << j;
      }
  }
}

// The grid's outline and the contour around a single seed at distance 10.
TEST(PolyFromDdfTest, ContourAroundOneSeed) {
  CALPolyFromDdf field(-2.5f, 61, 61);
  EXPECT_EQ(field.Distance(), 2.5f);
  field.AddCell(30, 27);
  field.CalculateDistances();
  CALVector<CALClosedPoly2D> contours;
  ASSERT_EQ(field.CalcOffset(10, contours), 2);
  int around = -1;
  for (int k = 0; k < 2; ++k) {
    if (contours[k].Ccw()) {  // the free area's outer boundary: the border cells
      EXPECT_NEAR(contours[k].Area(), 60.0 * 60.0, 1e-3);
      for (const auto& p : contours[k].Points()) EXPECT_TRUE(p.x == 0 || p.y == 0 || p.x == 60 || p.y == 60);
    } else {
      around = k;
    }
  }
  ASSERT_GE(around, 0);
  EXPECT_GT(contours[around].NumOfVertices(), 40);
  for (const auto& p : contours[around].Points()) EXPECT_NEAR(std::hypot(p.x - 30.0, p.y - 27.0), 10.0, 0.5);
  // At distance 0 the seed alone bounds nothing.
  ASSERT_EQ(field.CalcOffset(0, contours), 1);
  EXPECT_TRUE(contours[0].Ccw());
}

// A square polygon seed: the contour around it has the area of the square grown by d (Steiner:
// A + P d + pi d^2); nearer than half its side a free square remains inside, counter-clockwise.
TEST(PolyFromDdfTest, ContoursAroundASquare) {
  for (float d : {4.0f, 12.0f, 15.5f}) {
    CALPolyFromDdf field(1.0f, 81, 81);
    CALPolygon<2, float> square;
    for (const auto& p : {CALVec2d<float>(30, 30), CALVec2d<float>(50, 30), CALVec2d<float>(50, 50), CALVec2d<float>(30, 50)})
      square.AddPoint(p);
    square.FinishInput(true);
    field.AddPolygon(square, true, true);
    field.CalculateDistances();
    CALVector<CALClosedPoly2D> contours;
    field.CalcOffset(d, contours);
    ASSERT_EQ(contours.Count(), d < 10 ? 3 : 2) << d;
    const double steiner = 400 + 80 * d + std::numbers::pi * d * d;
    int holes = 0, inner = 0;
    for (const auto& c : contours) {
      if (c.Area() > 6000) continue;  // the grid's outline
      if (!c.Ccw()) {
        ++holes;
        EXPECT_NEAR(c.Area(), steiner, 0.05 * (80 + 2 * std::numbers::pi * d)) << d;
      } else {
        ++inner;
        EXPECT_NEAR(c.Area(), (20 - 2 * d) * (20 - 2 * d), 0.05 * 4 * (20 - 2 * d)) << d;
      }
    }
    EXPECT_EQ(holes, 1);
    EXPECT_EQ(inner, d < 10 ? 1 : 0);
  }
}

// A free pocket walled in by seed cells and touching the grid's border: at distance 0 its contour
// runs through the seed cells and along the border cells, counter-clockwise.
TEST(PolyFromDdfTest, PocketAtTheBorder) {
  CALPolyFromDdf field(1.0f, 20, 30);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 30; ++j)
      if (i >= 12 || j >= 25) field.AddCell(i, j);
  field.CalculateDistances();
  CALVector<CALClosedPoly2D> contours;
  ASSERT_EQ(field.CalcOffset(0, contours), 1);
  EXPECT_TRUE(contours[0].Ccw());
  EXPECT_NEAR(contours[0].Area(), 12.0 * 25.0 - 0.5, 1e-3);  // rows 0 to 12, columns 0 to 25, a corner cut
  ASSERT_EQ(field.CalcOffset(2.5f, contours), 1);
  EXPECT_NEAR(contours[0].Area(), 9.5 * 22.5 - 0.125, 1e-3);
}

// A height grid with a node per (i, j): heights from a function of the plane point.
template <class F>
CALGrid<int> HeightGrid(int rows, int cols, float cell, float unit, F z) {
  CALGrid<int> g(rows, cols, {0, 0}, cell, unit);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) g(i, j) = static_cast<int>(std::lround(z(i * cell, j * cell) / unit));
  return g;
}

struct SPoint3 {
  double x, y, z;
};

// Seeds the nodes within 1.5 cells of a straight 3D line lying on the grid's surface (a point and
// a direction), as the boundary seeding does: the node's 3D distance and the offset to the foot.
void SeedLine(CALDdf3D& field, const CALGrid<int>& g, SPoint3 p, SPoint3 t) {
  const double c = g.CellSize(), u = g.ZUnit();
  const double len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
  t = {t.x / len, t.y / len, t.z / len};
  for (int i = 0; i < g.Rows(); ++i)
    for (int j = 0; j < g.Columns(); ++j) {
      const SPoint3 n{i * c, j * c, g(i, j) * u};
      const double s = (n.x - p.x) * t.x + (n.y - p.y) * t.y + (n.z - p.z) * t.z;
      const SPoint3 f{p.x + s * t.x, p.y + s * t.y, p.z + s * t.z};
      const double d = std::sqrt((n.x - f.x) * (n.x - f.x) + (n.y - f.y) * (n.y - f.y) + (n.z - f.z) * (n.z - f.z));
      if (std::hypot(n.x - f.x, n.y - f.y) <= 1.5 * c)
        field.AddZeroCell(i, j, static_cast<float>(d), -1,
                          CALVec2d<float>(static_cast<float>(f.x / c - i), static_cast<float>(f.y / c - j)));
    }
}

// The distance of every node on a plane through the line, and the direction to the line.
void ExpectPlaneDistances(const CALDdf3D& field, const CALGrid<int>& g, SPoint3 p, SPoint3 t, const char* what) {
  const double c = g.CellSize(), u = g.ZUnit();
  const double len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
  t = {t.x / len, t.y / len, t.z / len};
  double worst = 0;
  for (int i = 0; i < g.Rows(); ++i)
    for (int j = 0; j < g.Columns(); ++j) {
      const SPoint3 n{i * c, j * c, g(i, j) * u};
      const double s = (n.x - p.x) * t.x + (n.y - p.y) * t.y + (n.z - p.z) * t.z;
      const double exact = std::sqrt(std::max(0.0, (n.x - p.x) * (n.x - p.x) + (n.y - p.y) * (n.y - p.y) +
                                                       (n.z - p.z) * (n.z - p.z) - s * s));
      // Only nodes whose foot on the line lies over the grid, where the line is seeded.
      const double fx = p.x + s * t.x, fy = p.y + s * t.y;
      if (fx < c || fy < c || fx > (g.Rows() - 2) * c || fy > (g.Columns() - 2) * c) continue;
      const double got = field.Distance(i, j);
      EXPECT_NEAR(got, exact, 0.01 * exact + 1e-3 * c) << what << " at " << i << ", " << j;
      worst = std::max(worst, std::abs(got - exact) / std::max(exact, c));
      // The source point lies on the line (in the plane).
      const CALVec2d<float> v = field.Direction(i, j);
      const double sx = (i + v.x) * c - p.x, sy = (j + v.y) * c - p.y;
      const double across = (sx * t.y - sy * t.x) / std::hypot(t.x, t.y);
      ASSERT_NEAR(across, 0.0, 1e-3 * c) << what << " direction at " << i << ", " << j;
    }
  ::testing::Test::RecordProperty(std::string("worst relative error, ") + what, std::to_string(worst));
}

TEST(Ddf3DTest, PlaneDistances) {
  // Flat: a line at an odd angle.
  const CALGrid<int> flat = HeightGrid(70, 80, 0.5f, 0.001f, [](double, double) { return 3.0; });
  CALDdf3D onFlat(flat, false, true, 3);
  const SPoint3 p{5.1, 3.3, 3.0}, t{std::cos(0.47), std::sin(0.47), 0};
  SeedLine(onFlat, flat, p, t);
  onFlat.UpdateDistanceField();
  ExpectPlaneDistances(onFlat, flat, p, t, "flat");

  // Tilted by 30 degrees about the y axis; the line runs obliquely across the slope.
  const double slope = std::tan(std::numbers::pi / 6);
  const CALGrid<int> tilted = HeightGrid(70, 80, 0.5f, 0.001f, [&](double x, double) { return x * slope; });
  CALDdf3D onTilted(tilted, false, true, 3);
  const SPoint3 q{20.0, 4.0, 20.0 * slope}, s{1.0, 0.8, slope};
  SeedLine(onTilted, tilted, q, s);
  onTilted.UpdateDistanceField();
  ExpectPlaneDistances(onTilted, tilted, q, s, "tilted");
}

// Over a cylinder the distance follows the surface (the arc), not the chord.
TEST(Ddf3DTest, CurvedSurfaceFollowsTheArc) {
  const double radius = 20.0;
  const CALGrid<int> g = HeightGrid(81, 20, 0.5f, 0.0001f, [&](double x, double) {
    return std::sqrt(std::max(0.0, radius * radius - (x - 20.0) * (x - 20.0)));
  });
  CALDdf3D field(g, false, true, 3);
  for (int j = 0; j < 20; ++j) field.AddZeroCell(0, j, 0.0f, -1, CALVec2d<float>(0, 0));
  field.UpdateDistanceField();
  for (int i = 0; i < 81; i += 5) {
    const double arc = radius * (std::asin((i * 0.5 - 20.0) / radius) + std::numbers::pi / 2);
    const double chord = std::hypot(i * 0.5, g(i, 7) * 0.0001 - g(0, 7) * 0.0001);
    EXPECT_NEAR(field.Distance(i, 7), arc, 0.01 * arc + 0.01) << i << " (chord " << chord << ")";
  }
}

// A containment that holds the nodes within a disc.
struct SDisc {
  float cx, cy, r;
  int PointLocation(const CALVec2d<float>& p) const { return std::hypot(p.x - cx, p.y - cy) <= r ? 0 : 2; }
};

// Nodes outside the containment turn negative; undefined nodes and unreached ones keep their marks.
TEST(Ddf3DTest, ContainmentAndUndefinedNodes) {
  CALGrid<int> g = HeightGrid(30, 30, 1.0f, 0.01f, [](double, double) { return 1.0; });
  g.SetOrigin({-5, 2});
  for (int i = 0; i < 30; ++i) g(i, 20) = static_cast<int>(0x80000001);  // a wall of undefined nodes
  CALDdf3D field(g, false, true, 3);
  field.AddZeroCell(10, 5, 0.0f, -1, CALVec2d<float>(0, 0));
  field.AddZeroCell(10, 5, 0.25f, -1, CALVec2d<float>(0.25f, 0));  // the nearer seed stays
  field.AddZeroCell(40, 5, 0.0f, -1, CALVec2d<float>(0, 0));       // outside the grid: ignored
  field.UpdateDistanceField();
  EXPECT_FLOAT_EQ(field.Distance(10, 9), 4.0f);
  EXPECT_EQ(field.Direction(10, 9), CALVec2d<float>(0, -4));
  EXPECT_EQ(field.Distance(3, 20), -1e18f);
  EXPECT_EQ(field.Distance(3, 25), 1e18f);
  EXPECT_EQ(field.Direction(3, 25), CALVec2d<float>(0, 0));
  CALDdf3D bits = field;
  // The disc around plane point (5, 7) = node (10, 5) with radius 3.
  field.UpdateDistanceFieldWithContainment(SDisc{5.0f, 7.0f, 3.0f});
  EXPECT_EQ(field.Distance(10, 5), 0.0f);
  EXPECT_FLOAT_EQ(field.Distance(10, 7), 2.0f);
  EXPECT_FLOAT_EQ(field.Distance(10, 9), -4.0f);
  EXPECT_EQ(field.Distance(3, 25), -1e18f);
  EXPECT_EQ(field.Distance(3, 20), -1e18f);
  CALBoolMat inside(30, 30);
  inside.Set(10, 6, true);
  bits.UpdateDistanceFieldWithContainment(inside);
  EXPECT_FLOAT_EQ(bits.Distance(10, 6), 1.0f);
  EXPECT_LT(bits.Distance(10, 5), 0.0f);  // a seed outside reads as outside
  EXPECT_FLOAT_EQ(bits.Distance(10, 9), -4.0f);
}

// The distance transforms give the same result on any number of threads.
class DistanceThreadsTest : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(DistanceThreadsTest, SameFieldsAsOneThread) {
  win::SetCommandLineForTest(std::u16string(u"lattice_tests ") + GetParam());
  std::mt19937 rng(21);
  const std::vector<Cell> cells = RandomCells(93, 71, 200, rng);
  const auto compute = [&](bool threads) {
    NALMultiThreadingContext::SetNcEnabled(threads);
    CALDdfAccurate accurate(93, 71);
    CALDdfGrid grid(93, 71);
    for (const Cell& c : cells) {
      accurate.AddCell(c.first, c.second);
      grid.AddCell(c.first, c.second);
    }
    CALPolygon<2, float> line;
    line.AddPoint({3.5f, 2.25f});
    line.AddPoint({80.5f, 60.75f});
    line.FinishInput(false);
    accurate.AddPolygon(line, true, false);
    std::vector<CALMatrix<float>> out(2);
    grid.Calculate(out[0]);
    accurate.Calculate(out[1]);
    NALMultiThreadingContext::SetNcEnabled(true);
    return out;
  };
  const auto one = compute(false), many = compute(true);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 93; ++i)
      for (int j = 0; j < 71; ++j) ASSERT_EQ(many[k](i, j), one[k](i, j)) << k << " at " << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(DistancePools, DistanceThreadsTest,
                         ::testing::Values(u"-MTLimit 2", u"-MTLimit 7", u"-MTLimit 16", u"-MTMode None"),
                         [](const auto& info) { return "Pool" + std::to_string(info.index); });

}  // namespace
