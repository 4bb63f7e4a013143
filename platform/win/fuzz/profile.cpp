// Fuzz target: INI profile files. Every section and key the file lists is read; then one key is
// written, which must read back while every other value read before stays as it was.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"

namespace {

win::testing::Sandbox gSandbox;
std::u16string gFile;

constexpr DWORD kBuffer = 4096;  // longer lists and values are cut, the same way every time
constexpr size_t kMostNames = 8;  // each value read opens and parses the file again

std::vector<std::u16string> Split(const std::u16string& list) {
  std::vector<std::u16string> out;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(u'\0', at);
    if (end == std::u16string::npos) end = list.size();
    out.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::u16string List(LPCWSTR section) {
  std::u16string buffer(kBuffer, u'\0');
  DWORD n = section ? GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), kBuffer, gFile.c_str())
                    : GetPrivateProfileSectionNamesW(buffer.data(), kBuffer, gFile.c_str());
  buffer.resize(n);
  return buffer;
}

std::u16string Get(const std::u16string& section, const std::u16string& key) {
  std::u16string buffer(kBuffer, u'\0');
  DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), u"<none>", buffer.data(), kBuffer, gFile.c_str());
  buffer.resize(n);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!gSandbox.Create("fuzz_profile")) abort();
  atexit([] { gSandbox.Remove(); });
  gFile = (gSandbox.root / "work" / "fuzz.ini").u16string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(std::string(gSandbox.root / "work" / "fuzz.ini"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  std::map<std::pair<std::u16string, std::u16string>, std::u16string> seen;
  std::vector<std::u16string> sections = Split(List(nullptr));
  if (sections.size() > kMostNames) sections.resize(kMostNames);
  for (const std::u16string& section : sections) {
    std::u16string lines(kBuffer, u'\0');
    lines.resize(GetPrivateProfileSectionW(section.c_str(), lines.data(), kBuffer, gFile.c_str()));
    std::vector<std::u16string> keys = Split(List(section.c_str()));
    if (keys.size() > kMostNames) keys.resize(kMostNames);
    for (const std::u16string& key : keys) seen[{section, key}] = Get(section, key);
    if (!keys.empty()) GetPrivateProfileIntW(section.c_str(), keys.front().c_str(), 7, gFile.c_str());
  }

  // A listed name may be a piece of one that holds a zero character; only a name as a file can
  // hold it (no blanks around it) is written to.
  std::u16string section = u"Fuzz";
  if (!sections.empty() && !sections.front().empty() && win::Trim(sections.front()) == sections.front())
    section = sections.front();
  if (!WritePrivateProfileStringW(section.c_str(), u"FuzzKey", u"written", gFile.c_str())) abort();
  if (Get(section, u"FuzzKey") != u"written") abort();
  for (const auto& [where, value] : seen) {
    if (win::EqualsNoCase(where.second, u"FuzzKey") && win::EqualsNoCase(where.first, section)) continue;
    if (Get(where.first, where.second) != value) abort();
  }
  return 0;
}
