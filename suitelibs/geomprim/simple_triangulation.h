#pragma once
// A plain triangle mesh: float vertices and triangles as triples of vertex indices, both in
// insertion order.
//
// IALSimpleTriangulation is the read face (with the vertex transform); CALSimpleTriangulation the
// mesh itself. Its archive form (Write / Read, written down in docs/geomprim.md, kept by stores
// and never to change): int32 version 1, int32 vertex count V, V times three float32 (x, y, z),
// int32 triangle count T, T times three int32 vertex indices, all little-endian. Read replaces the
// mesh only when the whole record is read and valid: a short archive throws the archive's
// end-of-file exception, another version or a negative count badSchema, an index outside the
// vertices badIndex, and the mesh is left as it was.

#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CArchive;

class IALSimpleTriangulation {
 public:
  // Maps one vertex in place.
  class IXform {
   public:
    virtual void Xform(CALVec3d<float>& vertex) const = 0;
    virtual ~IXform() = default;
  };

  struct STriangle {
    int v[3] = {0, 0, 0};
    bool operator==(const STriangle& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
  };

  virtual ~IALSimpleTriangulation() = default;

  virtual int NumOfVertices() const = 0;
  virtual int NumOfTriangles() const = 0;
  virtual const CALVec3d<float>& Vertex(int i) const = 0;
  virtual const STriangle& Triangle(int i) const = 0;
  // Maps every vertex.
  virtual void Transform(const IXform& xform) = 0;
  // The box of the vertices (empty, see CALBox3d::IsEmpty, without vertices).
  virtual CALBox3d<float> CalcBoundingBox() const = 0;
};

class CALSimpleTriangulation : public IALSimpleTriangulation {
 public:
  static constexpr int kArchiveVersion = 1;

  int NumOfVertices() const override { return mVertices.Count(); }
  int NumOfTriangles() const override { return mTriangles.Count(); }
  const CALVec3d<float>& Vertex(int i) const override { return mVertices[i]; }
  const STriangle& Triangle(int i) const override { return mTriangles[i]; }
  void Transform(const IXform& xform) override;
  CALBox3d<float> CalcBoundingBox() const override;

  // The new vertex's index.
  int AddVertex(const CALVec3d<float>& p);
  // The new triangle's index; the indices are the caller's to keep valid.
  int AddTriangle(int a, int b, int c);
  // The 8 corners of the box and its 12 triangles, each counter-clockwise seen from outside.
  void AddBoxTriangles(const CALBox3d<float>& box);
  void Clear();
  void Swap(CALSimpleTriangulation& other) noexcept;

  // The unit normal of triangle i by the right-hand rule over its vertex order; zero for a
  // degenerate triangle.
  CALVec3d<float> Normal(int i) const;
  // The three corners of triangle i.
  void Corners(int i, CALVec3d<float>& a, CALVec3d<float>& b, CALVec3d<float>& c) const;

  const CALVector<CALVec3d<float>>& Vertices() const { return mVertices; }
  const CALVector<STriangle>& Triangles() const { return mTriangles; }
  const STriangle* begin() const { return mTriangles.begin(); }
  const STriangle* end() const { return mTriangles.end(); }

  void Write(CArchive& ar) const;
  void Read(CArchive& ar);

 private:
  CALVector<CALVec3d<float>> mVertices;
  CALVector<STriangle> mTriangles;
};
