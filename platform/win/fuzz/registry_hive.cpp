// Fuzz target: registry hive files. A hive that reads is written and read back; the second text
// is the first.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/win/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::u16string_view kRoot = u"HKEY_CURRENT_USER";
  win::reg::Key root;
  size_t line = 0;
  if (!win::reg::ParseHive(std::string_view(reinterpret_cast<const char*>(data), size), kRoot, root, &line)) return 0;
  const std::string text = win::reg::SerializeHive(root, kRoot);
  win::reg::Key back;
  if (!win::reg::ParseHive(text, kRoot, back, &line)) std::abort();
  if (win::reg::SerializeHive(back, kRoot) != text) std::abort();
  return 0;
}
