#pragma once
// The tree of nested contours.
//
// CAL3dsCalcTree sorts closed, non-crossing plane contours into a tree by inclusion: the children
// of a node are the contours directly inside it, and the root (without contour) stands for the
// whole plane. Contours are placed largest box first; a contour that turns out to enclose earlier
// siblings takes them under itself. The contours are mostly level curves traced on a grid, made of
// axis-parallel edges, and nested ones may touch: where boxes and areas do not decide, inclusion
// is tested at the midpoint of the contour's first slanted edge, which keeps the test point off
// the grid lines that touching contours share.
//
// The tree borrows the contours: the caller keeps them alive as long as the tree and frees them
// itself. A node owns its children; deleting the tree deletes every node and no contour. Nodes and
// trees are not copied.

#include "suitelibs/geomprim/closed_poly2d.h"
#include "suitelibs/geomprim/small_vector.h"

class CAL3dsTreeNode {
 public:
  CAL3dsTreeNode(const CALClosedPoly2D* polygon, CAL3dsTreeNode* parent) : mPolygon(polygon), mParent(parent) {}
  ~CAL3dsTreeNode();
  CAL3dsTreeNode(const CAL3dsTreeNode&) = delete;
  CAL3dsTreeNode& operator=(const CAL3dsTreeNode&) = delete;

  // A new child node for the contour, appended after the others.
  CAL3dsTreeNode* AddChild(const CALClosedPoly2D* polygon);
  // Moves child index under newParent (appended there); the later children move down by one.
  void MoveChild(int index, CAL3dsTreeNode* newParent);

  int NumOfChildren() const { return mChildren.Count(); }
  CAL3dsTreeNode* Child(int index) { return mChildren[index]; }
  const CAL3dsTreeNode* Child(int index) const { return mChildren[index]; }
  CAL3dsTreeNode* Parent() const { return mParent; }
  const CALClosedPoly2D* Polygon() const { return mPolygon; }

 private:
  const CALClosedPoly2D* mPolygon;
  CAL3dsTreeNode* mParent;
  CALVector<CAL3dsTreeNode*> mChildren;
};

class CAL3dsCalcTree {
 public:
  CAL3dsCalcTree();
  ~CAL3dsCalcTree();
  CAL3dsCalcTree(const CAL3dsCalcTree&) = delete;
  CAL3dsCalcTree& operator=(const CAL3dsCalcTree&) = delete;

  // Lists a contour for the next CalcTree.
  void AddPolygon(const CALClosedPoly2D* polygon);
  // Places every listed contour in the tree and empties the list.
  void CalcTree();
  const CAL3dsTreeNode* Tree() const { return mRoot; }

 private:
  void SortPolygons();
  void InsertAsChild(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node);
  void InsertAsDirectChild(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node);
  CAL3dsTreeNode* FindParentInChain(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node) const;
  CAL3dsTreeNode* FindParentAmongChildren(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node) const;
  bool PolygonIncludedInNode(const CALClosedPoly2D* polygon, const CAL3dsTreeNode* node, bool grandparent) const;
  static bool PolygonIncludedInPolygon(const CALClosedPoly2D* inner, const CALClosedPoly2D* outer);

  CALVector<const CALClosedPoly2D*> mPolygons;
  CAL3dsTreeNode* mRoot;
  float mTolerance;
};
