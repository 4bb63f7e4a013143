#pragma once
// DsObjPathServices: the bridge's way from an object path to a kernel entity. The document
// vault registers its resolver here once; the bridge (and whoever resolves paths through it)
// calls the registered function.

#include "suitelibs/kernelbridge/object_path.h"

// Resolves a path to the entity it names, filling the transformation of the entity's placement;
// null when the path names nothing.
using TDsObjPathFunction = ENTITY* (*)(const CKorObjectPath& path, CGmTransformation& transformation);

class DsObjPathServices {
 public:
  // Keeps the function (null forgets it); a later call replaces it.
  static void SetDsObjPathFunction(TDsObjPathFunction function);
  static TDsObjPathFunction GetDsObjPathFunction();
  // The registered function's answer; null when none is registered.
  static ENTITY* GetEntity(const CKorObjectPath& path, CGmTransformation& transformation);
};
