#pragma once
// Helpers of the DOM tests: documents from text, text of nodes, temporary folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win/text.h"
#include "platform/xmldom/xmldom.h"

namespace kor::xmldom::test {

inline std::string Utf8(const _bstr_t& text) {
  const char16_t* p = text;
  return p ? win::ToUtf8(p) : std::string();
}

inline IXMLDOMDocument2Ptr NewDocument(const char16_t* xml = nullptr) {
  IXMLDOMDocument2Ptr doc(CLSID_DOMDocument60);
  doc->Putasync(VARIANT_FALSE);
  if (xml) {
    EXPECT_EQ(doc->loadXML(xml), VARIANT_TRUE) << win::ToUtf8(xml);
  }
  return doc;
}

inline std::string Xml(IXMLDOMNode* node) { return Utf8(node->Getxml()); }

// A folder of its own, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kor_xmldom_XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    path_ = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::u16string Wide(const std::filesystem::path& p) { return win::ToUtf16(p.string()); }

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

}  // namespace kor::xmldom::test
