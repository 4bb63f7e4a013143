#pragma once
// CALTriangulationTopology: the topological operations on a triangle mesh. It links every
// triangle to its edge neighbours, removes T-junctions along open boundaries by splitting the
// triangles whose open edges pass through other boundary vertices, and adds skirts (bands of
// triangles hanging outward and down from the open boundary) to a target mesh. It keeps nothing
// between calls; CALTriangulation::SetNeighbours, RemoveTJunctions and AddSkirts forward to it.
//
// Edge k of a triangle runs from vertex (k + 2) mod 3 to vertex k and neighbour k lies across it.
// Only triangles that share an edge in opposite directions are linked; where three or more share
// one edge, consecutive members of the sorted run are paired as they come.

#include <cstdint>

#include "nc/triangulation/mesh/triangle.h"
#include "nc/triangulation/mesh/triangulation.h"
#include "suitelibs/geomprim/small_vector.h"

class CALTriangulationTopology {
 public:
  // One edge of one triangle.
  struct CEdge {
    CALTriangle* mTriangle = nullptr;
    int32_t mEdge = 0;
  };
  // A point on an edge: the vertex and its parameter along the edge.
  struct CVert {
    CALVertManager::CVertex* mVertex = nullptr;
    double mParam = 0.0;
  };

  // Clears every link, then links the triangles that share an edge in opposite directions; the
  // number of linked pairs.
  int SetNeighbours(const CALTriangulation::CTriangleList& triangles);
  // Splits the boundary triangles whose open edges pass within the tolerance through boundary
  // vertices of other triangles, then links the neighbours again. Uses and leaves filled the
  // mesh's fast grid (laid over the mesh's box with the cell size).
  void RemoveTJunctions(CALTriangulation& mesh, double tolerance, double cellSize);
  // Adds to the target a band of triangles hanging outward (by width) and down (to bottom z) from
  // every open edge of the source whose ends lie above bottom z + 0.001, with filling triangles
  // at convex corners. The new triangles are not linked.
  void AddSkirts(CALTriangulation& source, double width, double bottomZ, CALTriangulation& target);
  // The next open edge around the end vertex of edge k of t (vertex k): the walk starts with the
  // edge that leaves that vertex in t and crosses neighbours until an edge without one. Null (and
  // -1) when the links do not lead to one.
  static CEdge NextOpenEdge(CALTriangle* t, int k);
};
