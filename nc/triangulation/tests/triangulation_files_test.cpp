#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nc/triangulation/testing/test_files.h"
#include "nc/triangulation/tests/mesh_fixture.h"
#include "suitelibs/kernelbridge/stl_loader.h"

namespace {

using meshtest::CMesh;
using meshtest::CTempFolder;
using P3 = CALVec3d<double>;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(TriangulationFiles, SaveWritesTheGoldenLines) {
  CTempFolder folder;
  CMesh empty;
  empty.trg.SetBox(CALBox2d<double>(1, 2, 3, 4));
  empty.trg.Save(folder.File("empty.txt").c_str());
  EXPECT_EQ(ReadText(folder.File("empty.txt")), "0 0\n0 0\n0\n");
  CMesh loaded;
  loaded.trg.SetBox(CALBox2d<double>(1, 2, 3, 4));
  loaded.trg.Load(folder.File("empty.txt").c_str());
  EXPECT_TRUE(loaded.trg.IsEmpty());
  EXPECT_EQ(loaded.trg.GetBox(), CALBox2d<double>(0, 0, 0, 0));

  CMesh one;
  one.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0.5});
  one.trg.Save(folder.File("one.txt").c_str());
  EXPECT_EQ(ReadText(folder.File("one.txt")), "0 0\n1 1\n1\n0 0 0\n1 0 0\n0 1 0.5\n\n");

  // Eleven significant digits, exponent form below 1e-4 and from 1e11.
  CMesh digits;
  digits.Add({1.0 / 3, 12345.678901234, -2.5e-5}, {1e11, 99999999999.0, 0}, {0, 0, 0});
  digits.trg.Save(folder.File("digits.txt").c_str());
  EXPECT_EQ(ReadText(folder.File("digits.txt")),
            "0 0\n1e+11 99999999999\n1\n0.33333333333 12345.678901 -2.5e-05\n1e+11 99999999999 0\n0 0 0\n\n");
}

TEST(TriangulationFiles, LoadMergesCornersAndLinksOppositeEdges) {
  CTempFolder folder;
  struct SCase {
    const char* second;
    bool linked;
  };
  // The shared edge (1,0)-(0,1) runs the other way in the second triangle, or the same way.
  for (const SCase& c : {SCase{"0 1 0\n1 0 0\n1 1 0\n", true}, SCase{"1 0 0\n0 1 0\n1 1 0\n", false}}) {
    WriteText(folder.File("two.txt"), std::string("0 0\n1 1\n2\n0 0 0\n1 0 0\n0 1 0\n\n") + c.second + "\n");
    CMesh m;
    m.trg.Load(folder.File("two.txt").c_str());
    ASSERT_EQ(m.trg.NumberOfTriangles(), 2);
    EXPECT_EQ(m.vertices.NumOfVertices(), 4);
    EXPECT_EQ(m.trg.GetTriangle(0).mFaceInfo, nullptr);
    EXPECT_EQ(m.trg.GetTriangle(0).mNeighbour[2] == m.trg.GetPTriangle(1), c.linked);
    EXPECT_EQ(m.trg.GetBox(), CALBox2d<double>(0, 0, 1, 1));
  }
}

TEST(TriangulationFiles, SaveAndLoadAgree) {
  CTempFolder folder;
  CMesh m;
  m.SortOver(CALBox2d<double>(0, 0, 3, 3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const P3 a(i, j, 0.1 * i * j), b(i + 1, j, 0.1 * (i + 1) * j), c(i + 1, j + 1, 0.1 * (i + 1) * (j + 1)),
          d(i, j + 1, 0.1 * i * (j + 1));
      m.Add(a, b, c);
      m.Add(a, c, d);
    }
  m.trg.SetNeighbours();
  m.trg.Save(folder.File("grid.txt").c_str());
  CMesh back;
  back.trg.Load(folder.File("grid.txt").c_str());
  ASSERT_EQ(back.trg.NumberOfTriangles(), 18);
  EXPECT_EQ(back.vertices.NumOfVertices(), 16);
  for (int t = 0; t < 18; ++t)
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(meshtest::Near(back.trg.GetTriangle(t).Pos(k), m.trg.GetTriangle(t).Pos(k), 1e-10));
      const bool linked = m.trg.GetTriangle(t).mNeighbour[k] != nullptr;
      EXPECT_EQ(back.trg.GetTriangle(t).mNeighbour[k] != nullptr, linked);
    }
}

TEST(TriangulationFiles, LoadMakesTrianglesOnlyFromNumbersRead) {
  CTempFolder folder;
  struct SCase {
    const char* text;
    int triangles;
    bool boxRead;
  };
  const SCase cases[] = {
      {"0 0\n1 1\n2\n0 0 0\n1 0 0\n0 1 0\n\n1 0 0\n1 1 0\n", 1, true},       // ends inside the second
      {"0 0\n1 1\n3\n0 0 0\n1 0 0\n0 1 0\n\n1 0 0\n1 1 x 0 1 0\n", 1, true},  // a word in it
      {"0 0\n1 1\n1\n0 0 0\n1 0 nan\n0 1 0\n", 0, true},                      // not finite
      {"0 0\n1 1\n-5\n0 0 0\n1 0 0\n0 1 0\n", 0, true},                       // negative count
      {"0 0\n1 1\n99999999999999\n0 0 0\n1 0 0\n0 1 0\n", 1, true},           // huge count
      {"0 0\n1\n", 0, false},                                                 // ends in the box
      {"1 1\n0 0\n1\n0 0 0\n1 0 0\n0 1 0\n", 0, false},                       // box inside out
      {"0 0\n1 1\n2.5\n0 0 0\n1 0 0\n0 1 0\n", 0, false},                     // count not whole
      {"", 0, false},
  };
  for (const SCase& c : cases) {
    WriteText(folder.File("bad.txt"), c.text);
    CMesh m;
    m.trg.SetBox(CALBox2d<double>(5, 5, 6, 6));
    m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.trg.Load(folder.File("bad.txt").c_str());
    EXPECT_EQ(m.trg.NumberOfTriangles(), c.triangles) << c.text;
    // The triangle forgotten by Load stays in the store.
    EXPECT_EQ(m.store.NumOfTriangles(), c.triangles + 1);
    EXPECT_EQ(m.trg.GetBox() == CALBox2d<double>(5, 5, 6, 6), !c.boxRead) << c.text;
  }
  CMesh missing;
  missing.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  missing.trg.Load(folder.File("none.txt").c_str());
  EXPECT_TRUE(missing.trg.IsEmpty());
}

TEST(TriangulationFiles, AsciiStlReadsBackInTheLoaderAndInPython) {
  CTempFolder folder;
  CMesh m;
  m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0.5});
  m.Add({2, 2, 2}, {2, 2, 2}, {2, 2, 2});
  const std::string path = folder.File("one.stl");
  m.trg.SaveAsSTL(path.c_str());
  EXPECT_EQ(ReadText(path),
            "solid ascii\n"
            "facet normal 0 -0.447214 0.894427\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0.5\n"
            "endloop\nendfacet\n"
            "facet normal 0 0 0\nouter loop\nvertex 2 2 2\nvertex 2 2 2\nvertex 2 2 2\nendloop\nendfacet\n"
            "endsolid\n");
  std::string error;
  CKorStlDataPtr stl = CKorStlLoader::Load(path.c_str(), error);
  ASSERT_TRUE(stl) << error;
  ASSERT_EQ(stl->GetTriCount(), 2);
  EXPECT_EQ(stl->GetFirstTriangle()->GetPos(2), CKorPosition(0, 1, 0.5f));
  EXPECT_NEAR(stl->GetFirstTriangle()->GetNormal().y(), -0.447214f, 1e-6);

  const char* parser = R"(
import sys
facets = []
with open(sys.argv[1]) as f:
    words = f.read().split()
i = 0
assert words[0] == 'solid'
while words[i] != 'endsolid':
    if words[i] == 'facet':
        normal = [float(w) for w in words[i + 2:i + 5]]
        corners = []
        i += 5
        assert words[i:i + 2] == ['outer', 'loop']
        i += 2
        while words[i] == 'vertex':
            corners.append([float(w) for w in words[i + 1:i + 4]])
            i += 4
        assert words[i:i + 2] == ['endloop', 'endfacet']
        i += 2
        facets.append((normal, corners))
    else:
        i += 1
print(len(facets), ' '.join('%g' % v for v in facets[0][0]), ' '.join('%g' % v for v in facets[0][1][2]))
)";
  std::string out;
  ASSERT_EQ(meshtest::RunProgram({meshtest::kPython, "-c", parser, path}, &out), 0);
  EXPECT_EQ(out, "2 0 -0.447214 0.894427 0 1 0.5\n");
}

TEST(TriangulationFiles, UnwritablePathWritesNothing) {
  CMesh m;
  m.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0.5});
  m.trg.Save("/nonexistent-folder/file.txt");
  m.trg.SaveAsSTL("/nonexistent-folder/file.stl");
  EXPECT_EQ(m.trg.NumberOfTriangles(), 1);
  EXPECT_EQ(m.trg.GetBox(), CALBox2d<double>(0, 0, 1, 1));
}

}  // namespace
