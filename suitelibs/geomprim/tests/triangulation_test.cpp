#include "suitelibs/geomprim/simple_triangulation.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace {

std::vector<BYTE> Save(const CALSimpleTriangulation& mesh) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    mesh.Write(ar);
    ar.Close();
  }
  const auto length = static_cast<UINT>(file.GetLength());
  std::vector<BYTE> bytes(length);
  file.SeekToBegin();
  file.Read(bytes.data(), length);
  return bytes;
}

// Reads bytes into mesh; the archive exception's cause, or -1 when the read went through.
int Load(std::vector<BYTE> bytes, CALSimpleTriangulation& mesh) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  try {
    mesh.Read(ar);
  } catch (CArchiveException* e) {
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

struct SShift : IALSimpleTriangulation::IXform {
  void Xform(CALVec3d<float>& v) const override { v -= CALVec3d<float>(1, 2, 3); }
};

TEST(SimpleTriangulationTest, BoxTrianglesFaceOutward) {
  CALSimpleTriangulation mesh;
  mesh.AddVertex({9, 9, 9});
  const CALBox3d<float> box(1, 2, 3, 4, 6, 8);
  mesh.AddBoxTriangles(box);
  EXPECT_EQ(mesh.NumOfVertices(), 9);
  EXPECT_EQ(mesh.NumOfTriangles(), 12);
  const CALVec3d<float> centre = box.Center();
  for (int t = 0; t < mesh.NumOfTriangles(); ++t) {
    CALVec3d<float> a, b, c;
    mesh.Corners(t, a, b, c);
    const CALVec3d<float> n = mesh.Normal(t);
    EXPECT_NEAR(n.Length(), 1.0f, 1e-6f);
    EXPECT_GT(n.Dot((a + b + c) / 3.0f - centre), 0.0f) << t;
    for (int k : mesh.Triangle(t).v) EXPECT_GE(k, 1);
  }
  EXPECT_EQ(mesh.CalcBoundingBox(), CALBox3d<float>(1, 2, 3, 9, 9, 9));
  mesh.Transform(SShift());
  EXPECT_EQ(mesh.Vertex(0), CALVec3d<float>(8, 7, 6));
  int triangles = 0;
  for (const auto& t : mesh) triangles += t.v[0] >= 0;
  EXPECT_EQ(triangles, 12);

  CALSimpleTriangulation other;
  other.Swap(mesh);
  EXPECT_EQ(mesh.NumOfTriangles(), 0);
  EXPECT_EQ(other.NumOfTriangles(), 12);
  other.Clear();
  EXPECT_TRUE(other.CalcBoundingBox().IsEmpty());
  other.AddVertex({0, 0, 0});
  other.AddVertex({1, 0, 0});
  other.AddVertex({2, 0, 0});
  other.AddTriangle(0, 1, 2);
  EXPECT_EQ(other.Normal(0), CALVec3d<float>(0, 0, 0));  // degenerate
}

TEST(SimpleTriangulationTest, ArchiveRoundTripAndDamagedArchives) {
  CALSimpleTriangulation mesh;
  mesh.AddBoxTriangles({-1.5f, 0, 2, 3, 4.25f, 5});
  mesh.AddVertex({1e-7f, -0.0f, 3e30f});
  mesh.AddTriangle(8, 0, 1);
  const std::vector<BYTE> first = Save(mesh);
  EXPECT_EQ(first.size(), 4u + 4 + 9 * 12 + 4 + 13 * 12);
  EXPECT_EQ(first[0], 1);  // version 1, little-endian
  EXPECT_EQ(first[4], 9);  // vertex count

  CALSimpleTriangulation read;
  ASSERT_EQ(Load(first, read), -1);
  EXPECT_EQ(read.NumOfVertices(), 9);
  EXPECT_EQ(read.Triangle(12), mesh.Triangle(12));
  EXPECT_EQ(Save(read), first);  // byte for byte

  // Short archives: end of file, and the mesh read into is left alone.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, first.size() - 1}) {
    std::vector<BYTE> shorter(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Load(shorter, read), CArchiveException::endOfFile) << cut;
    EXPECT_EQ(read.NumOfVertices(), 9);
  }
  std::vector<BYTE> badIndex = first;
  badIndex[badIndex.size() - 4] = 9;  // the last triangle's last index names no vertex
  EXPECT_EQ(Load(badIndex, read), CArchiveException::badIndex);
  std::vector<BYTE> badVersion = first;
  badVersion[0] = 2;
  EXPECT_EQ(Load(badVersion, read), CArchiveException::badSchema);
  std::vector<BYTE> negative = first;
  negative[7] = 0x80;  // a negative vertex count
  EXPECT_EQ(Load(negative, read), CArchiveException::badSchema);
  EXPECT_EQ(Save(read), first);
}

}  // namespace
