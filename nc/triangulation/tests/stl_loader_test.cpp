#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "nc/triangulation/testing/test_files.h"
#include "suitelibs/kernelbridge/stl_loader.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A binary STL: the header text, the count written in it, and the triangles' corners.
std::vector<uint8_t> Binary(const std::string& header, uint32_t count, const std::vector<std::vector<float>>& triangles) {
  std::vector<uint8_t> out(header.begin(), header.end());
  out.resize(80, ' ');
  PutLe32(out, count);
  for (const std::vector<float>& corners : triangles) {
    for (int k = 0; k < 3; ++k) PutLe32(out, 0);  // the normal is not kept
    for (float c : corners) PutLe32(out, std::bit_cast<uint32_t>(c));
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

CKorStlDataPtr Read(const std::vector<uint8_t>& bytes, std::string& error) {
  return CKorStlLoader::Read(bytes.data(), bytes.size(), error);
}

const std::vector<float> kUnit = {0, 0, 0, 1, 0, 0, 0, 1, 0.5f};

TEST(StlLoader, ReadsBinaryWhateverItsHeaderSays) {
  std::string error;
  for (const char* header : {"solid looks like text", "binary part"}) {
    CKorStlDataPtr data = Read(Binary(header, 2, {kUnit, {2, 2, 2, 3, 2, 2, 2, 3, 2}}), error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->GetTriCount(), 2);
    const CKorTriangle* t = data->GetFirstTriangle();
    EXPECT_EQ(t->GetPos(2), CKorPosition(0, 1, 0.5f));
    EXPECT_NEAR(t->GetNormal().y(), -0.447214f, 1e-6);
    EXPECT_NEAR(t->GetNormal().z(), 0.894427f, 1e-6);
    t = data->GetNextTriangle(t);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPos(0), CKorPosition(2, 2, 2));
    EXPECT_EQ(data->GetNextTriangle(t), nullptr);
    CKorPosition lo, hi;
    ASSERT_TRUE(data->GetBox(lo, hi));
    EXPECT_EQ(lo, CKorPosition(0, 0, 0));
    EXPECT_EQ(hi, CKorPosition(3, 3, 2));
    EXPECT_EQ(data->GetRC(), 1);
  }
  CKorStlDataPtr empty = Read(Binary("nothing", 0, {}), error);
  ASSERT_TRUE(empty) << error;
  EXPECT_EQ(empty->GetTriCount(), 0);
  EXPECT_EQ(empty->GetFirstTriangle(), nullptr);
  CKorPosition lo, hi;
  EXPECT_FALSE(empty->GetBox(lo, hi));
}

TEST(StlLoader, ReadsAscii) {
  std::string error;
  CKorStlDataPtr data = Read(Bytes("  solid my part\n"
                                   "FACET NORMAL 0 0 1\n OUTER LOOP\n  VERTEX +1.5 0 0\n  vertex 2.5e0 0 0\n"
                                   "  vertex 1.5 1 -0.25\n ENDLOOP\nendfacet\n"
                                   "endsolid my part\n\n"),
                             error);
  ASSERT_TRUE(data) << error;
  ASSERT_EQ(data->GetTriCount(), 1);
  EXPECT_EQ(data->GetFirstTriangle()->GetPos(0), CKorPosition(1.5f, 0, 0));
  EXPECT_EQ(data->GetFirstTriangle()->GetPos(2), CKorPosition(1.5f, 1, -0.25f));
}

TEST(StlLoader, RefusesDamagedFiles) {
  std::vector<uint8_t> countTooLarge = Binary("part", 1000000, {kUnit});
  std::vector<uint8_t> truncatedBinary = Binary("part", 2, {kUnit, kUnit});
  truncatedBinary.resize(truncatedBinary.size() - 7);
  std::vector<uint8_t> padded = Binary("part", 1, {kUnit});
  padded.push_back(0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
  struct SCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  const SCase cases[] = {
      {"count larger than the file", countTooLarge, "1000000 triangles"},
      {"count larger, header says solid", Binary("solid x", 1000000, {kUnit}), "binary"},
      {"truncated binary", truncatedBinary, "bytes"},
      {"padded binary", padded, "bytes"},
      {"NaN coordinate", Binary("part", 1, {{0, 0, 0, 1, nan, 0, 0, 1, 0}}), "triangle 1"},
      {"infinite coordinate", Binary("part", 1, {{0, 0, 0, 1, 0, 0, 0, 1, -inf}}), "finite"},
      {"truncated ASCII", Bytes("solid x\n" + facet + facet.substr(0, 40)), "ends"},
      {"ASCII without endsolid", Bytes("solid x\n" + facet), "endsolid"},
      {"ASCII NaN", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 nan\n"), "finite"},
      {"ASCII infinity", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 inf\n"), "finite"},
      {"ASCII out of range", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 1e60\n"), "range"},
      {"ASCII word", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 zero 0\n"), "\"zero\" is not a number"},
      {"ASCII number with tail", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 1.5mm 0\n"), "1.5mm"},
      {"two vertices", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid\n"),
       "2 vertices"},
      {"four vertices",
       Bytes("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n"
             "endloop\nendfacet\nendsolid\n"),
       "4 vertices"},
      {"text after endsolid", Bytes("solid x\n" + facet + "endsolid x\nsolid y\n"), "after"},
      {"a keyword out of place", Bytes("solid x\nfacet normal 0 0 1\nouter loop\nendfacet\n"), "endfacet"},
      {"empty file", {}, "too short"},
      {"neither", Bytes("hello"), "too short"},
  };
  for (const SCase& c : cases) {
    std::string error;
    EXPECT_FALSE(Read(c.bytes, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  // A file that is not there, and one that is a folder.
  std::string error;
  EXPECT_FALSE(CKorStlLoader::Load("/nonexistent/part.stl", error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  meshtest::CTempFolder folder;
  EXPECT_FALSE(CKorStlLoader::Load(folder.Path().c_str(), error));
}

TEST(StlLoader, DataIsCounted) {
  CKorStlData* data = new CKorStlData;
  data->AddTriNode(CKorPosition(0, 0, 0), 0);
  data->AddTriNode(CKorPosition(1, 0, 0), 1);
  data->AddTriNode(CKorPosition(1, 0, 0), 2);
  data->UpdateNormalAndBox();
  EXPECT_EQ(data->GetFirstTriangle()->GetNormal(), CKorPosition(0, 0, 0));
  data->addRC();
  EXPECT_EQ(data->GetRC(), 2);
  data->decRC();
  EXPECT_EQ(data->GetRC(), 1);
  SPAposition p;
  data->GetFirstTriangle()->GetPos(1).CopyToPosition(p);
  EXPECT_EQ(p.x(), 1.0);
  data->decRC();  // deletes; the leak check sees it
}

}  // namespace
