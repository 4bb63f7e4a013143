#include "post/engine/language/engine_files.h"

#include "platform/win/paths.h"
#include "platform/win/text.h"

FILE* engine_fopen(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  std::string native = engine_native_path(path);
  return std::fopen(native.c_str(), mode);
}

std::string engine_native_path(const char* path) {
  if (!path || !*path) return std::string();
  return win::NativePath(win::ToUtf16(path));
}
