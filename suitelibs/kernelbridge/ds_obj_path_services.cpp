#include "suitelibs/kernelbridge/ds_obj_path_services.h"

#include <atomic>

namespace {

std::atomic<TDsObjPathFunction> gFunction{nullptr};

}  // namespace

void DsObjPathServices::SetDsObjPathFunction(TDsObjPathFunction function) { gFunction.store(function); }

TDsObjPathFunction DsObjPathServices::GetDsObjPathFunction() { return gFunction.load(); }

ENTITY* DsObjPathServices::GetEntity(const CKorObjectPath& path, CGmTransformation& transformation) {
  const TDsObjPathFunction function = gFunction.load();
  return function ? function(path, transformation) : nullptr;
}
