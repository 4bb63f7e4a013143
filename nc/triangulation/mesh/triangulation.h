#pragma once
// CALTriangulation: the triangulated surface every algorithm of the triangulation library works
// on. It is a list of pointers to triangles plus bookkeeping; the triangles live in a triangle
// store and their vertices in a vertex manager, which the triangulation refers to without owning
// them. Several triangulations may share one store and one vertex manager, so triangles can move
// between their lists and neighbour links can cross between them. The creator of the store and
// the vertex manager deletes them after every triangulation that uses them.
//
// Lists are block vectors whose elements never move: face infos keep their addresses, and index
// access follows the order of appending. The aside list holds triangles that still belong to the
// triangulation but take no part in the box, the fast grid, the count, the queries and the repair
// operations, until RestoreAside or Free.
//
// Local queries (Project, ProjectOnBoundaryEdges, GetNormal) need a fast grid built since the last
// FreeFastGrid or Translate; they write stamps into the triangles and the grid, so one query runs
// at a time and no query overlaps a change of the mesh. No operation reports an error; indices,
// null vertices and calling order are the caller's preconditions.

#include <cstdint>

#include "nc/triangulation/mesh/triangle.h"
#include "nc/triangulation/mesh/triangles_store.h"
#include "nc/triangulation/mesh/triangulation_fast_grid.h"
#include "nc/triangulation/mesh/vert_manager.h"
#include "suitelibs/geomprim/block_vec_alloc.h"
#include "suitelibs/geomprim/block_vector.h"
#include "suitelibs/geomprim/box.h"
#include "suitelibs/geomprim/small_vector.h"
#include "suitelibs/geomprim/vec.h"

class CALFragmentsStore;

class CALTriangulation {
 public:
  using CTriangleList = CALBlockVector<CALTriangle*, CALBlockVecAlloc>;
  using CFaceInfoList = CALBlockVector<CALTriangle::SFaceInfo, CALBlockVecAlloc>;
  using CIterator = CTriangleList::CIterator;
  using CConstIterator = CTriangleList::CConstIterator;

  CALTriangulation(CALTrianglesStore* store, CALVertManager* vertManager);
  CALTriangulation(const CALTriangulation&) = delete;
  CALTriangulation& operator=(const CALTriangulation&) = delete;
  // Releases its own lists and fast grid; triangles and vertices stay in store and manager.
  virtual ~CALTriangulation();

  // Forgets the triangles (they stay live in the store), the aside list and the face infos.
  void Clear();
  // Releases every triangle of the list and of the aside list to the store, forgets the face
  // infos and removes the vertices that nothing uses any more.
  void Free();
  bool IsEmpty() const { return mTriangles.IsEmpty(); }
  int NumberOfTriangles() const { return mTriangles.Count(); }

  CALVertManager::CVertex* AddVertex(const CALVec3d<double>& p) { return mVertManager->AddVertex(p); }
  CALVertManager::CVertex* AddVertexWithType(const CALVec3d<double>& p, char type) {
    return mVertManager->AddVertexWithType(p, type);
  }
  // A new triangle from the store, appended, under the current face info.
  CALTriangle* AddTriangle(CALVertManager::CVertex* p0, CALVertManager::CVertex* p1, CALVertManager::CVertex* p2);
  // Appends an existing triangle and gives it the current face info.
  void AddTriangle(CALTriangle* triangle);
  // Appends the face info {id, type as a char} and makes it current.
  void AddFaceInfo(int id, int type);
  // The triangle's face info (possibly none) becomes current.
  void SetCurFaceInfo(CALTriangle& triangle) { mCurFaceInfo = triangle.mFaceInfo; }
  CALTriangle::SFaceInfo* GetCurFaceInfo() const { return mCurFaceInfo; }
  const CFaceInfoList& GetFaceInfos() const { return mFaceInfos; }
  // Face id and surface type (sign-extended) of triangle i; 0 and -1 for a triangle without face
  // info.
  int SrfID(int i) const;
  int SrfType(int i) const;

  const CALTriangle& GetTriangle(int i) const { return *mTriangles[i]; }
  const CALTriangle* GetPTriangle(int i) const { return mTriangles[i]; }
  CALTriangle* GetPTriangle(int i) { return mTriangles[i]; }
  const CTriangleList& GetTriangles() const { return mTriangles; }
  const CTriangleList& GetAside() const { return mAside; }
  CIterator BeginTriangles() { return mTriangles.Begin(); }
  CIterator EndTriangles() { return mTriangles.End(); }
  CConstIterator BeginTriangles() const { return mTriangles.Begin(); }
  CConstIterator EndTriangles() const { return mTriangles.End(); }
  // Exchanges the contents of the triangle list and the given list when both have the same block
  // layout; otherwise nothing happens.
  void SwapTriangles(CTriangleList& list) { mTriangles.Swap(list); }
  // The store's RemoveTriangle; the pointer stays in whatever list holds it.
  void DeleteTriangle(CALTriangle* triangle) { mTrgStore->RemoveTriangle(triangle); }

  CALBox2d<double>& GetBox() { return mBox; }
  const CALBox2d<double>& GetBox() const { return mBox; }
  void SetBox(const CALBox2d<double>& box) { mBox = box; }
  // The x/y box of the triangles of the list; all zero without triangles.
  void CalcBox();
  // Computes the 3D box of all triangles once (until it is made invalid).
  void Calc3DBox();
  const CALBox3d<double>& GetBox3d() const { return mBox3d; }
  bool IsBox3dValid() const { return mBox3dValid; }
  // The 3D box of the triangles whose surface type matches type (MatchSrfType). The double form
  // leaves the box as it was when none matches, the float form writes an all-zero box.
  void CalcBoundingBox(CALBox3d<double>& box, int type) const;
  void CalcBoundingBox(CALBox3d<float>& box, int type) const;

  CALVertManager* GetVertManager() const { return mVertManager; }
  CALTrianglesStore* GetTrgStorage() const { return mTrgStore; }

  // Lays the fast grid over mBox (which must be current) and enters every triangle of the list.
  void BuildFastGrid(double cellSize);
  void FreeFastGrid() { mFastGrid.Free(); }
  CALTriangulationFastGrid& GetFastGrid() const { return mFastGrid; }

  // The nearest point of the triangles within the radius: true when one is strictly nearer than
  // the radius; then q is that point and squaredDistance its squared distance (radius squared
  // otherwise). The float form always writes q: the point, or (0, 0, 0).
  bool Project(const CALVec3d<double>& p, double radius, CALVec3d<double>& q, double& squaredDistance);
  bool Project(const CALVec3d<float>& p, double radius, CALVec3d<float>& q, double& squaredDistance);
  // The same over the boundary edges only: edges without a neighbour, or whose neighbour belongs
  // to another face.
  bool ProjectOnBoundaryEdges(const CALVec3d<double>& p, double radius, CALVec3d<double>& q,
                              double& squaredDistance) const;
  // The unit normal of the nearest triangle within the radius; false (and n zero) when none.
  bool GetNormal(const CALVec3d<double>& p, double radius, CALVec3d<double>& n);
  bool GetNormal(const CALVec3d<float>& p, double radius, CALVec3d<float>& n);
  // The three corners of every triangle of the list, in list and corner order.
  void GetTrianglesPoints(CALVector<CALVec3d<double>, CALSmallVecAllocator<CALVec3d<double>>>& points) const;
  void Draw() {}

  // Topology (see triangulation_topology.h).
  int SetNeighbours();
  void RemoveTJunctions(double tolerance, double cellSize);
  void AddSkirts(double width, double bottomZ, CALTriangulation* target);

  // Editing and repair.
  void Translate(const CALVec3d<double>& v);
  void DeleteAllSurfacesOfType(int type);
  void MoveAside(const CALBox2d<double>& box, CTriangleList& scratch);
  void RestoreAside();
  void RemoveIdenticalVertices(CALBox3d<double>& box, double tolerance);
  void RemoveIdenticalTriangles();
  void RemoveFragments(CALTriangle* triangle, CALFragmentsStore* store);

  // Files: the triangulation text file and the ASCII STL file.
  void Save(const char* path);
  void SaveAsSTL(const char* path);
  void Load(const char* path);

  // Nearest point of the triangle to p and its squared distance.
  static double NearestPoint(const CALTriangle& t, const CALVec3d<double>& p, CALVec3d<double>& q);
  // Nearest point of the segment a-b to p and its squared distance.
  static double NearestOnSegment(const CALVec3d<double>& p, const CALVec3d<double>& a, const CALVec3d<double>& b,
                                 CALVec3d<double>& q);

 protected:
  // Unlinks the triangle from its neighbours and releases it to the store.
  void ReleaseLinked(CALTriangle* triangle);

  CALTrianglesStore* mTrgStore;
  CALVertManager* mVertManager;
  CALBox2d<double> mBox;
  CALBox3d<double> mBox3d;
  bool mBox3dValid = false;
  CTriangleList mTriangles;
  CFaceInfoList mFaceInfos;
  CALTriangle::SFaceInfo* mCurFaceInfo = nullptr;
  CTriangleList mAside;
  // Queries write stamps into the grid, also from const members.
  mutable CALTriangulationFastGrid mFastGrid;
};
