#pragma once
// printf into a std::string, for the lines the run writes; the text is cut at 1023 characters.

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string printf_text(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
