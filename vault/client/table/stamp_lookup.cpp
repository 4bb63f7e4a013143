#include "vault/client/table/stamp_lookup.h"

#include <cstdio>

#include "foundation/config/registry.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

bool FindDocVersionStamp(const std::u16string& key, std::u16string& value) {
  CKorRegistry registry;
  CStringW dataDir;
  if (key.empty() || !registry.Read(u"LocalDataDir", dataDir) || dataDir.IsEmpty()) return false;
  const std::string path = win::NativePath(win::JoinPath(dataDir.GetString(), u"KorStamp.h"));
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  const std::string name = win::ToUtf8(key);
  bool found = false;
  char line[320];
  while (!found && std::fgets(line, sizeof(line), file)) {
    std::string text = line;
    const size_t at = text.find(name);
    if (at == std::string::npos) continue;
    const size_t quote = text.find('"', at + name.size());
    if (quote == std::string::npos) continue;
    text.erase(0, quote + 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string result;
    for (char c : text)
      if (c != '"') result += c;
    for (size_t pair; (pair = result.find("\\0")) != std::string::npos;) result.erase(pair, 2);
    value = win::ToUtf16(result);
    found = true;
  }
  std::fclose(file);
  return found;
}
