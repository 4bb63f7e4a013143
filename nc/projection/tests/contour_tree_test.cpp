// The tree of nested contours: nesting in any order, sibling order, the box and area shortcuts,
// the point test on axis-parallel contours, regrouping and ownership.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "nc/projection/contours/contour_tree.h"

namespace {

using P2 = CALVec2d<float>;

std::unique_ptr<CALClosedPoly2D> Poly(const std::vector<P2>& points) {
  auto p = std::make_unique<CALClosedPoly2D>();
  for (const P2& q : points) p->AddPoint(q);
  p->FinishInput();
  return p;
}

std::unique_ptr<CALClosedPoly2D> Square(float x0, float y0, float x1, float y1) {
  return Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TEST(ContourTreeTest, ThreeConcentricSquaresInAnyOrder) {
  const auto outer = Square(0, 0, 10, 10);
  const auto middle = Square(2, 2, 8, 8);
  const auto inner = Square(4, 4, 6, 6);
  std::vector<const CALClosedPoly2D*> order = {outer.get(), middle.get(), inner.get()};
  std::sort(order.begin(), order.end());
  do {
    // All at once, and one contour per CalcTree.
    for (bool oneByOne : {false, true}) {
      CAL3dsCalcTree tree;
      for (const CALClosedPoly2D* p : order) {
        tree.AddPolygon(p);
        if (oneByOne) tree.CalcTree();
      }
      tree.CalcTree();
      const CAL3dsTreeNode* root = tree.Tree();
      EXPECT_EQ(root->Polygon(), nullptr);
      EXPECT_EQ(root->Parent(), nullptr);
      ASSERT_EQ(root->NumOfChildren(), 1);
      const CAL3dsTreeNode* a = root->Child(0);
      ASSERT_EQ(a->NumOfChildren(), 1);
      const CAL3dsTreeNode* b = a->Child(0);
      ASSERT_EQ(b->NumOfChildren(), 1);
      const CAL3dsTreeNode* c = b->Child(0);
      EXPECT_EQ(c->NumOfChildren(), 0);
      EXPECT_EQ(a->Polygon(), outer.get());
      EXPECT_EQ(b->Polygon(), middle.get());
      EXPECT_EQ(c->Polygon(), inner.get());
      EXPECT_EQ(c->Parent(), b);
      EXPECT_EQ(b->Parent(), a);
      EXPECT_EQ(a->Parent(), root);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ContourTreeTest, SiblingsByBoxAreaLargestFirst) {
  const auto outer = Square(0, 0, 20, 20);
  const auto small = Square(1, 1, 3, 3);
  const auto large = Square(10, 10, 18, 18);
  const auto medium = Square(1, 10, 5, 14);
  const auto island = Square(11, 11, 12, 12);  // inside large
  CAL3dsCalcTree tree;
  for (const auto* p : {small.get(), island.get(), medium.get(), outer.get(), large.get()}) tree.AddPolygon(p);
  tree.CalcTree();
  const CAL3dsTreeNode* top = tree.Tree()->Child(0);
  EXPECT_EQ(top->Polygon(), outer.get());
  ASSERT_EQ(top->NumOfChildren(), 3);
  EXPECT_EQ(top->Child(0)->Polygon(), large.get());
  EXPECT_EQ(top->Child(1)->Polygon(), medium.get());
  EXPECT_EQ(top->Child(2)->Polygon(), small.get());
  ASSERT_EQ(top->Child(0)->NumOfChildren(), 1);
  EXPECT_EQ(top->Child(0)->Child(0)->Polygon(), island.get());
}

TEST(ContourTreeTest, EqualBoxesDecidedByThePointTest) {
  // A diamond in a square of the same box: the areas (8 + 16) exceed the box, but the boxes are
  // equal and there is no grandparent, so the midpoint of the diamond's first slanted edge
  // decides. Either order of adding gives square -> diamond.
  const auto square = Square(0, 0, 4, 4);
  const auto diamond = Poly({{2, 0}, {4, 2}, {2, 4}, {0, 2}});
  for (bool squareFirst : {true, false}) {
    CAL3dsCalcTree tree;
    tree.AddPolygon(squareFirst ? square.get() : diamond.get());
    tree.AddPolygon(squareFirst ? diamond.get() : square.get());
    tree.CalcTree();
    const CAL3dsTreeNode* root = tree.Tree();
    ASSERT_EQ(root->NumOfChildren(), 1);
    EXPECT_EQ(root->Child(0)->Polygon(), square.get());
    ASSERT_EQ(root->Child(0)->NumOfChildren(), 1);
    EXPECT_EQ(root->Child(0)->Child(0)->Polygon(), diamond.get());
  }
}

TEST(ContourTreeTest, LaterEnclosingContourTakesTheSmallerOnes) {
  const auto a = Square(1, 1, 3, 3);
  const auto b = Square(5, 5, 7, 7);
  const auto outer = Square(0, 0, 10, 10);
  CAL3dsCalcTree tree;
  tree.AddPolygon(a.get());
  tree.AddPolygon(b.get());
  tree.CalcTree();
  ASSERT_EQ(tree.Tree()->NumOfChildren(), 2);
  tree.AddPolygon(outer.get());
  tree.CalcTree();
  const CAL3dsTreeNode* root = tree.Tree();
  ASSERT_EQ(root->NumOfChildren(), 1);
  const CAL3dsTreeNode* top = root->Child(0);
  EXPECT_EQ(top->Polygon(), outer.get());
  ASSERT_EQ(top->NumOfChildren(), 2);
  EXPECT_EQ(top->Child(0)->Polygon(), a.get());
  EXPECT_EQ(top->Child(1)->Polygon(), b.get());
  EXPECT_EQ(top->Child(0)->Parent(), top);
}

TEST(ContourTreeTest, AxisParallelContourPlacedByThePointTest) {
  // Level curves on a grid: an L-shaped contour that touches its parent along two sides and has
  // the parent's box. Every edge is axis-parallel; its closing edge (4, 2) -> (2, 2) runs inside
  // the square, so its midpoint (3, 2) places it.
  const auto square = Square(0, 0, 4, 4);
  const auto ell = Poly({{2, 2}, {2, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 2}});
  // A second L whose closing edge lies outside the square's inside: the same shape mirrored out.
  const auto outside = Poly({{6, 2}, {6, 4}, {4, 4}, {4.5f, 0}, {8, 0}, {8, 2}});
  CAL3dsCalcTree tree;
  tree.AddPolygon(ell.get());
  tree.AddPolygon(square.get());
  tree.AddPolygon(outside.get());
  tree.CalcTree();
  const CAL3dsTreeNode* root = tree.Tree();
  ASSERT_EQ(root->NumOfChildren(), 2);
  const CAL3dsTreeNode* sq = root->Child(0)->Polygon() == square.get() ? root->Child(0) : root->Child(1);
  EXPECT_EQ(sq->Polygon(), square.get());
  ASSERT_EQ(sq->NumOfChildren(), 1);
  EXPECT_EQ(sq->Child(0)->Polygon(), ell.get());
}

TEST(ContourTreeTest, MoveChildKeepsTheOrder) {
  std::vector<std::unique_ptr<CALClosedPoly2D>> polys;
  for (int i = 0; i < 4; ++i) polys.push_back(Square(3.0f * i, 0, 3.0f * i + 1, 1));
  CAL3dsTreeNode root(nullptr, nullptr);
  CAL3dsTreeNode* nodes[4];
  for (int i = 0; i < 4; ++i) nodes[i] = root.AddChild(polys[i].get());
  root.MoveChild(1, nodes[3]);
  ASSERT_EQ(root.NumOfChildren(), 3);
  EXPECT_EQ(root.Child(0), nodes[0]);
  EXPECT_EQ(root.Child(1), nodes[2]);
  EXPECT_EQ(root.Child(2), nodes[3]);
  ASSERT_EQ(nodes[3]->NumOfChildren(), 1);
  EXPECT_EQ(nodes[3]->Child(0), nodes[1]);
  EXPECT_EQ(nodes[1]->Parent(), nodes[3]);
}

TEST(ContourTreeTest, DeletingTheTreeKeepsTheContours) {
  const auto outer = Square(0, 0, 10, 10);
  const auto inner = Square(2, 2, 4, 4);
  {
    auto tree = std::make_unique<CAL3dsCalcTree>();
    tree->AddPolygon(outer.get());
    tree->AddPolygon(inner.get());
    tree->CalcTree();
    EXPECT_EQ(tree->Tree()->Child(0)->Child(0)->Polygon(), inner.get());
  }
  // The contours are the caller's and still whole (the sanitizer reports any node left behind).
  EXPECT_EQ(outer->NumOfVertices(), 4);
  EXPECT_DOUBLE_EQ(inner->Area(), 4.0);
}

}  // namespace
