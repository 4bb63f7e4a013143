#pragma once
// The subdivision generators shared by the bull-nose, flat and conic silhouettes. Each covers a
// curve between two end items with boxes: the item on top of a fixed work stack is accepted when
// it lies close enough to the current one (its box is appended and it becomes current), and
// otherwise the midpoint item is pushed. The stack lives on the caller's stack (Capacity points of
// 24 bytes); a full stack leaves the round without effect, and Rounds rounds end the generator
// with the boxes produced so far.

#include <cmath>

#include "nc/projection/cutters/tool.h"
#include "suitelibs/geomprim/fixed_containers.h"

template <int Capacity, int Rounds>
struct CALSilhouetteGen {
  using V3 = CALVec3d<double>;

  static bool Close(const V3& a, const V3& b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
  }

  // The segment from a to b.
  static void Line(double tol, const V3& a, const V3& b, CALTool::CSilhouette& silhouette) {
    CALSimpleStack<V3, Capacity> stack;
    stack.Push(b);
    V3 cur = a;
    for (int round = 0; round < Rounds && !stack.IsEmpty(); ++round) {
      const V3 top = stack.Top();
      if (Close(cur, top, tol)) {
        silhouette.AddBox(cur, top);
        cur = stack.Pop();
      } else if (!stack.IsFull()) {
        stack.Push((cur + top) / 2.0);
      }
    }
  }

  // The arc of radius |a| about c from c + a to c + b (a and b offsets from c).
  static void Arc(double tol, const V3& c, const V3& a, const V3& b, CALTool::CSilhouette& silhouette) {
    CALSimpleStack<V3, Capacity> stack;
    stack.Push(b);
    V3 cur = a;
    const double rho = a.Length();
    for (int round = 0; round < Rounds && !stack.IsEmpty(); ++round) {
      const V3 top = stack.Top();
      if (Close(cur, top, tol)) {
        silhouette.AddBox(c + cur, c + top);
        cur = stack.Pop();
      } else if (!stack.IsFull()) {
        V3 mid = cur + top;
        const double l = mid.Length();
        if (l > 0) mid *= rho / l;
        stack.Push(mid);
      }
    }
  }

  // Normals from nf to nt; boxOf(n1, n2) gives the box that covers the curve between them.
  template <class BoxOf>
  static void Normals(double tol, const V3& nf, const V3& nt, const BoxOf& boxOf, CALTool::CSilhouette& silhouette) {
    CALSimpleStack<V3, Capacity> stack;
    stack.Push(nt);
    V3 cur = nf;
    for (int round = 0; round < Rounds && !stack.IsEmpty(); ++round) {
      const V3 top = stack.Top();
      const CALBox3d<float> box = boxOf(cur, top);
      if (box.mMax.x - box.mMin.x < tol && box.mMax.y - box.mMin.y < tol && box.mMax.z - box.mMin.z < tol) {
        silhouette.AddBox(box);
        cur = stack.Pop();
      } else if (!stack.IsFull()) {
        V3 mid = cur + top;
        mid.Normalize();
        stack.Push(mid);
      }
    }
  }
};
