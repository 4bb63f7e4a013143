#pragma once
// Files the engine opens by the names it keeps: 8-bit (UTF-8) paths that may use either '\' or
// '/' as separator.

#include <cstdio>
#include <string>

FILE* engine_fopen(const char* path, const char* mode);
// The path as the system names it (empty for none).
std::string engine_native_path(const char* path);
