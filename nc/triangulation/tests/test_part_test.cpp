// The mold-like test part (about 20,000 triangles, made by scripts/make_test_part.py at run time):
// read as binary and as ASCII, filled into a projection triangulation, and drawn into a z-buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nc/triangulation/projection/prj_triangulation.h"
#include "nc/triangulation/testing/stl_fill.h"
#include "nc/triangulation/testing/test_files.h"
#include "suitelibs/kernelbridge/stl_loader.h"

namespace {

using meshtest::CTempFolder;

// Writes the ASCII form of a binary STL, coordinates as %.9g.
const char* const kToAscii = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
n = struct.unpack_from('<I', data, 80)[0]
out = ['solid part']
for i in range(n):
    v = struct.unpack_from('<12f', data, 84 + 50 * i)
    out.append('  facet normal %.9g %.9g %.9g' % v[0:3])
    out.append('    outer loop')
    for k in range(3):
        out.append('      vertex %.9g %.9g %.9g' % v[3 + 3 * k:6 + 3 * k])
    out.append('    endloop')
    out.append('  endfacet')
out.append('endsolid part')
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";

class TestPart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.Path().empty());
    std::string error;
    ASSERT_TRUE(meshtest::MakeTestPart(20000, Binary(), error)) << error;
  }
  std::string Binary() const { return folder.File("part.stl"); }

  CTempFolder folder;
};

using CTriple = std::array<float, 3>;

TEST_F(TestPart, BinaryAndAsciiGiveTheSameTriangles) {
  const std::string ascii = folder.File("part_ascii.stl");
  ASSERT_EQ(meshtest::RunProgram({meshtest::kPython, "-c", kToAscii, Binary(), ascii}, nullptr), 0);
  std::string error;
  CKorStlDataPtr fromBinary = CKorStlLoader::Load(Binary().c_str(), error);
  ASSERT_TRUE(fromBinary) << error;
  CKorStlDataPtr fromAscii = CKorStlLoader::Load(ascii.c_str(), error);
  ASSERT_TRUE(fromAscii) << error;
  EXPECT_GT(fromBinary->GetTriCount(), 19000);
  EXPECT_EQ(fromAscii->GetTriCount(), fromBinary->GetTriCount());
  CKorPosition lo[2], hi[2];
  ASSERT_TRUE(fromBinary->GetBox(lo[0], hi[0]));
  ASSERT_TRUE(fromAscii->GetBox(lo[1], hi[1]));
  EXPECT_EQ(lo[0], lo[1]);
  EXPECT_EQ(hi[0], hi[1]);
  EXPECT_EQ(lo[0], CKorPosition(0, 0, 0));
  EXPECT_EQ(hi[0].x(), 200.0f);
  // Every corner alike, bit for bit.
  int differing = 0;
  for (const CKorTriangle *a = fromBinary->GetFirstTriangle(), *b = fromAscii->GetFirstTriangle(); a && b;
       a = fromBinary->GetNextTriangle(a), b = fromAscii->GetNextTriangle(b))
    for (int k = 0; k < 3; ++k) differing += a->GetPos(k) != b->GetPos(k);
  EXPECT_EQ(differing, 0);
}

TEST_F(TestPart, FilledIntoAProjectionTriangulation) {
  std::string error;
  CKorStlDataPtr stl = CKorStlLoader::Load(Binary().c_str(), error);
  ASSERT_TRUE(stl) << error;
  std::set<CTriple> distinct;
  for (const CKorTriangle* t = stl->GetFirstTriangle(); t; t = stl->GetNextTriangle(t))
    for (int k = 0; k < 3; ++k) distinct.insert({t->GetPos(k).x(), t->GetPos(k).y(), t->GetPos(k).z()});

  CALPrjTriangulation trg;
  meshtest::FillPrjTriangulation(*stl, trg, 7, 0);
  ASSERT_EQ(trg.NumberOfTriangles(), stl->GetTriCount());
  EXPECT_EQ(trg.GetVertManager()->NumOfVertices(), static_cast<int>(distinct.size()));
  EXPECT_EQ(trg.NumUsedVertices(), static_cast<int>(distinct.size()));
  EXPECT_EQ(trg.GetFaceInfos().Count(), 1);
  int index = 0;
  int withoutNeighbours = 0;
  std::set<std::pair<const void*, const void*>> edges;
  for (const CALTriangle* t : trg.GetTriangles()) {
    EXPECT_EQ(t->mMark, index++);
    for (int k = 0; k < 3; ++k) {
      withoutNeighbours += t->mNeighbour[k] == nullptr;
      const void* a = t->mVertex[(k + 2) % 3];
      const void* b = t->mVertex[k];
      edges.insert(std::minmax(a, b));
    }
  }
  EXPECT_EQ(withoutNeighbours, 0);  // the part is closed
  // The edge iterator: every edge once.
  std::set<std::pair<const void*, const void*>> iterated;
  int visits = 0;
  for (auto e = trg.BeginEdges(); e != trg.EndEdges(); ++e) {
    const CALTrgElem edge = *e;
    ASSERT_EQ(edge.Kind(), CALTrgElem::eEdge);
    const CALTriangle& t = trg.GetTriangle(edge.Triangle());
    iterated.insert(std::minmax<const void*>(t.mVertex[(edge.Local() + 2) % 3], t.mVertex[edge.Local()]));
    ++visits;
  }
  EXPECT_EQ(visits, static_cast<int>(edges.size()));
  EXPECT_EQ(iterated, edges);
  EXPECT_EQ(visits * 2, 3 * trg.NumberOfTriangles());
  // Vertex elements: each distinct vertex once.
  const CALPrjTriangulation::CSetVertices vertices(trg);
  EXPECT_EQ(vertices.Size(), static_cast<int>(distinct.size()));
}

// The z-buffer at 0.05 mm against a brute-force bound from the triangles themselves.
TEST_F(TestPart, ZBufferLiesWithinItsTriangles) {
  CALPrjTriangulation trg;
  std::string error;
  ASSERT_TRUE(meshtest::LoadStlIntoPrjTriangulation(Binary().c_str(), trg, error)) << error;
  const float unit = 0.05f;
  // The part and a margin of a few cells on every side.
  const int rows = 4000 + 20;
  const int columns = 3000 + 20;
  CALGrid<int> grid(rows, columns, {-10, -10}, unit, unit);
  trg.CalcZBuffer(grid);

  // Per cell: the lowest and highest truncated corner heights of the triangles whose cells (corners
  // snapped to whole cells) cover it or a neighbour; and whether a triangle's snapped box holds it.
  std::vector<int> lowest(size_t(rows) * columns, 2147483647);
  std::vector<int> highest(size_t(rows) * columns, -2147483647);
  std::vector<char> covered(size_t(rows) * columns, 0);
  // The highest corner height near the cell, and whether every triangle that reaches it there is
  // horizontal: then a horizontal face is the top there, and the cell holds its height exactly.
  std::vector<float> top(size_t(rows) * columns, -1e30f);
  std::vector<char> flat(size_t(rows) * columns, 0);
  const float x0 = -10.0f * unit;
  const double inverse = 1.0 / double(unit);
  const auto cell = [&](double v, float origin) {
    const double q = (v - origin) * inverse;
    return static_cast<int>(std::trunc(q)) - (q < 0 ? 1 : 0);
  };
  for (const CALTriangle* t : trg.GetTriangles()) {
    int i0 = 1 << 30, i1 = -(1 << 30), j0 = 1 << 30, j1 = -(1 << 30);
    float zMin = 1e30f, zMax = -1e30f;
    for (int k = 0; k < 3; ++k) {
      const int i = cell(t->Pos(k).x, x0);
      const int j = cell(t->Pos(k).y, x0);
      i0 = std::min(i0, i);
      i1 = std::max(i1, i);
      j0 = std::min(j0, j);
      j1 = std::max(j1, j);
      zMin = std::min(zMin, static_cast<float>(t->Pos(k).z));
      zMax = std::max(zMax, static_cast<float>(t->Pos(k).z));
    }
    const int lo = static_cast<int>(std::trunc(zMin / unit));
    const int hi = static_cast<int>(std::trunc(zMax / unit));
    for (int i = std::max(0, i0 - 1); i <= std::min(rows - 1, i1 + 1); ++i)
      for (int j = std::max(0, j0 - 1); j <= std::min(columns - 1, j1 + 1); ++j) {
        const size_t c = size_t(i) * columns + j;
        lowest[c] = std::min(lowest[c], lo);
        highest[c] = std::max(highest[c], hi);
        if (i >= i0 && i <= i1 && j >= j0 && j <= j1) covered[c] = 1;
        if (zMax > top[c]) {
          top[c] = zMax;
          flat[c] = zMin == zMax;
        } else if (zMax == top[c]) {
          flat[c] = flat[c] && zMin == zMax;
        }
      }
  }
  int drawn = 0;
  int flatChecked = 0;
  int outside = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const size_t c = size_t(i) * columns + j;
      const int v = grid(i, j);
      if (!covered[c]) {
        outside += v != CALPrjTriangulation::kEmptyHeight;
        continue;
      }
      if (v == CALPrjTriangulation::kEmptyHeight) continue;
      ++drawn;
      ASSERT_GE(v, lowest[c]) << "cell " << i << ", " << j;
      ASSERT_LE(v, highest[c]) << "cell " << i << ", " << j;
      if (flat[c]) {
        ++flatChecked;
        ASSERT_EQ(v, static_cast<int>(std::trunc(top[c] / unit))) << "cell " << i << ", " << j;
      }
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(drawn, 4000 * 3000 - 10);
  EXPECT_GT(flatChecked, 5000000);  // the plateau, the floor, the pad and the pin tops
  EXPECT_EQ(grid(0, 0), CALPrjTriangulation::kEmptyHeight);
  EXPECT_EQ(grid(rows - 1, columns - 1), CALPrjTriangulation::kEmptyHeight);
}

}  // namespace
