// Fuzz target: registry hive files. A hive that reads is written and read back to the same keys
// and values; the second text is the first.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/registry_hive.h"

namespace {

bool SameKeys(const win::reg::Key& a, const win::reg::Key& b) {
  std::vector<std::pair<const win::reg::Key*, const win::reg::Key*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->Values().size() != y->Values().size() || x->subkeys.size() != y->subkeys.size()) return false;
    for (size_t i = 0; i < x->Values().size(); ++i) {
      const win::reg::Value& v = x->Values()[i];
      const win::reg::Value& w = y->Values()[i];
      if (v.name != w.name || v.type != w.type || v.data != w.data) return false;
    }
    for (auto i = x->subkeys.begin(), j = y->subkeys.begin(); i != x->subkeys.end(); ++i, ++j) {
      if (i->first != j->first) return false;
      pending.emplace_back(i->second.get(), j->second.get());
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::u16string_view kRoot = u"HKEY_CURRENT_USER";
  win::reg::Key root;
  size_t line = 0;
  if (!win::reg::ParseHive(std::string_view(reinterpret_cast<const char*>(data), size), kRoot, root, &line)) return 0;
  const std::string text = win::reg::SerializeHive(root, kRoot);
  win::reg::Key back;
  if (!win::reg::ParseHive(text, kRoot, back, &line) || !SameKeys(root, back)) std::abort();
  if (win::reg::SerializeHive(back, kRoot) != text) std::abort();
  return 0;
}
