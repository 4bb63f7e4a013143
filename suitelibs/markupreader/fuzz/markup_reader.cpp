// Fuzz target of the markup reader: the input is a document file (and, once more, an attribute
// template). Every reading call agrees on whether the description could be read, and the error
// of a failed read is one the reader names.

#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "suitelibs/markupreader/markup_reader.h"

namespace {

win::testing::Sandbox& TheSandbox() {
  static win::testing::Sandbox sandbox;
  return sandbox;
}

bool KnownError(HRESULT error) {
  return error == STG_E_FILENOTFOUND || error == STG_E_FILEALREADYEXISTS || error == STG_E_DOCFILECORRUPT ||
         error == CMarkupReader::kDamagedDescription;
}

void ReadOne(const uint8_t* data, size_t size, const char* name) {
  const std::u16string path = win::ToUtf16((TheSandbox().root / name).string());
  std::ofstream(win::NativePath(path), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CMarkupReader reader;
  CKorAttrCache attrs;
  bool children = false;
  const bool read = reader.ObtainAttributes(attrs, path.c_str(), nullptr, &children);
  const HRESULT error = reader.GetLastError();
  if (read != (error == 0) || (!read && !KnownError(error))) abort();
  std::vector<CMarkupReader::TServerEntry> servers;
  std::vector<CMarkupReader::TSubDocEntry> subs;
  if (reader.GetServers(servers, path.c_str(), nullptr, true) != read) abort();
  if (reader.GetSubdocuments(subs, path.c_str(), true) != read) abort();
  if (reader.GetLastError() != error) abort();
  // A document has children exactly when it has sub-documents or servers.
  if (read && reader.IsExpandable(path.c_str(), u"") != (!subs.empty() || !servers.empty())) abort();
  for (const CMarkupReader::TSubDocEntry& sub : subs) reader.IsExpandable(path.c_str(), sub.m_id.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!TheSandbox().Create("kor_markupreader_fuzz_")) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadOne(data, size, "input.nbr");
  ReadOne(data, size, "input.exl");
  return 0;
}
