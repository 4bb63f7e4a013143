#include "nc/projection/contours/contour_tree.h"

#include <algorithm>

namespace {

double BoxArea(const CALBox2d<float>& box) {
  return (double(box.mMax.x) - box.mMin.x) * (double(box.mMax.y) - box.mMin.y);
}

}  // namespace

CAL3dsTreeNode::~CAL3dsTreeNode() {
  for (CAL3dsTreeNode* child : mChildren) delete child;
}

CAL3dsTreeNode* CAL3dsTreeNode::AddChild(const CALClosedPoly2D* polygon) {
  CAL3dsTreeNode* child = new CAL3dsTreeNode(polygon, this);
  mChildren.PushBack(child);
  return child;
}

void CAL3dsTreeNode::MoveChild(int index, CAL3dsTreeNode* newParent) {
  CAL3dsTreeNode* child = mChildren[index];
  child->mParent = newParent;
  newParent->mChildren.PushBack(child);
  for (int i = index; i + 1 < mChildren.Count(); ++i) mChildren[i] = mChildren[i + 1];
  mChildren.PopBack();
}

CAL3dsCalcTree::CAL3dsCalcTree() : mRoot(new CAL3dsTreeNode(nullptr, nullptr)), mTolerance(0.001f) {}

CAL3dsCalcTree::~CAL3dsCalcTree() { delete mRoot; }

void CAL3dsCalcTree::AddPolygon(const CALClosedPoly2D* polygon) { mPolygons.PushBack(polygon); }

void CAL3dsCalcTree::CalcTree() {
  SortPolygons();
  for (const CALClosedPoly2D* polygon : mPolygons) InsertAsChild(polygon, mRoot);
  mPolygons.Clear();
}

void CAL3dsCalcTree::SortPolygons() {
  std::sort(mPolygons.begin(), mPolygons.end(), [](const CALClosedPoly2D* a, const CALClosedPoly2D* b) {
    return BoxArea(a->Box()) > BoxArea(b->Box());
  });
}

void CAL3dsCalcTree::InsertAsChild(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node) {
  while (true) {
    const int children = node->NumOfChildren();
    if (children == 0) {
      node->AddChild(polygon);
      return;
    }
    if (children == 1) {
      node = FindParentInChain(polygon, node);
      if (node->NumOfChildren() == 1) {
        InsertAsDirectChild(polygon, node);
        return;
      }
      continue;
    }
    CAL3dsTreeNode* parent = FindParentAmongChildren(polygon, node);
    if (parent == node) {
      InsertAsDirectChild(polygon, node);
      return;
    }
    node = parent;
  }
}

void CAL3dsCalcTree::InsertAsDirectChild(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node) {
  CAL3dsTreeNode* added = node->AddChild(polygon);
  // Earlier siblings that lie inside the new contour go under it.
  for (int i = 0; i < node->NumOfChildren() && node->Child(i) != added;) {
    if (PolygonIncludedInNode(node->Child(i)->Polygon(), added, true)) {
      node->MoveChild(i, added);
    } else {
      ++i;
    }
  }
}

CAL3dsTreeNode* CAL3dsCalcTree::FindParentInChain(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node) const {
  if (node->NumOfChildren() != 1) return node;
  CAL3dsTreeNode* end = node->Child(0);
  while (end->NumOfChildren() == 1) end = end->Child(0);
  for (CAL3dsTreeNode* at = end; at != node; at = at->Parent()) {
    if (PolygonIncludedInNode(polygon, at, false)) return at;
  }
  return node;
}

CAL3dsTreeNode* CAL3dsCalcTree::FindParentAmongChildren(const CALClosedPoly2D* polygon, CAL3dsTreeNode* node) const {
  for (int i = 0; i < node->NumOfChildren(); ++i) {
    if (PolygonIncludedInNode(polygon, node->Child(i), true)) return node->Child(i);
  }
  return node;
}

bool CAL3dsCalcTree::PolygonIncludedInNode(const CALClosedPoly2D* polygon, const CAL3dsTreeNode* node,
                                           bool grandparent) const {
  const CALClosedPoly2D* outer = node->Polygon();
  if (outer == nullptr) return true;
  const CALBox2d<float> box = polygon->Box();
  const CALBox2d<float> outerBox = outer->Box();
  if (box.mMin.x < outerBox.mMin.x || box.mMin.y < outerBox.mMin.y || box.mMax.x > outerBox.mMax.x ||
      box.mMax.y > outerBox.mMax.y) {
    return false;
  }
  const double area = polygon->Area();
  const double outerArea = outer->Area();
  if (area > outerArea + mTolerance) return false;
  // Two contours whose areas together exceed the box holding both must overlap, hence nest.
  const double sum = area + outerArea;
  if (sum > BoxArea(outerBox) + 2.0 * mTolerance && box != outerBox) return true;
  if (grandparent) {
    const CALClosedPoly2D* above = node->Parent() ? node->Parent()->Polygon() : nullptr;
    if (above != nullptr && sum > above->Area() + 3.0 * mTolerance) return true;
  }
  return PolygonIncludedInPolygon(polygon, outer);
}

bool CAL3dsCalcTree::PolygonIncludedInPolygon(const CALClosedPoly2D* inner, const CALClosedPoly2D* outer) {
  const int n = inner->NumOfVertices();
  if (n == 0) return false;
  // The first slanted edge; the closing edge when every open edge is axis-parallel.
  int from = n - 1;
  int to = 0;
  for (int k = 0; k + 1 < n; ++k) {
    const CALVec2d<float>& a = (*inner)[k];
    const CALVec2d<float>& b = (*inner)[k + 1];
    if (b.x - a.x != 0 && b.y - a.y != 0) {
      from = k;
      to = k + 1;
      break;
    }
  }
  const CALVec2d<float> mid = ((*inner)[from] + (*inner)[to]) * 0.5f;
  return outer->InPoly(mid);
}
