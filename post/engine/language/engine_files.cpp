#include "post/engine/language/engine_files.h"

#include "platform/win/paths.h"
#include "platform/win/text.h"

FILE* engine_fopen(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  std::string native = win::NativePath(win::ToUtf16(path));
  return std::fopen(native.c_str(), mode);
}
