// Fuzz target: the STL loader. The input is an STL file, binary or ASCII; a body that is read is
// walked triangle by triangle and its box taken.

#include <cstddef>
#include <cstdint>
#include <string>

#include "suitelibs/kernelbridge/stl_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  CKorStlDataPtr stl = CKorStlLoader::Read(data, size, error);
  if (!stl) return 0;
  int count = 0;
  float sum = 0;
  for (const CKorTriangle* t = stl->GetFirstTriangle(); t; t = stl->GetNextTriangle(t)) {
    sum += t->GetPos(0).x() + t->GetNormal().z();
    ++count;
  }
  CKorPosition lo;
  CKorPosition hi;
  if (count != stl->GetTriCount() || (count > 0 && !stl->GetBox(lo, hi))) __builtin_trap();
  return sum == 12345.0f ? 1 : 0;
}
