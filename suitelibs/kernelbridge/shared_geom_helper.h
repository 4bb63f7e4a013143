#pragma once
// KorSharedGeomHelper: the kernel bridge's cache of geometry shared between documents. Here it
// holds no geometry; it counts the requests to free what no document refers to, so tests can
// see when they are made.

class KorSharedGeomHelper {
 public:
  // Frees the shared geometry that no document refers to any more.
  static void ClearUnrefGeom();

  // Requests so far.
  static int GetClearUnrefGeomCount();
  static void ResetClearUnrefGeomCount();
};
