// Fuzz target: resource text files. A file that loads answers lookups of strings, dialogs and raw
// resources.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "platform/win/diag.h"
#include "platform/win/resources.h"
#include "platform/win/test_sandbox.h"

namespace {

win::testing::Sandbox gSandbox;
std::string gFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!gSandbox.Create("fuzz_resources")) abort();
  atexit([] { gSandbox.Remove(); });
  gFile = gSandbox.root / "work" / "fuzz.res";
  win::SetDiagnosticSink([](std::u16string_view) {});  // every refused file reports its line
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(gFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  DWORD error = 0;
  win::ResourceFile::HasFormatLine(gFile);
  std::shared_ptr<win::ResourceFile> file = win::ResourceFile::Load(gFile, error);
  if (!file) return 0;
  file->HasStrings();
  for (UINT id = 0; id < 512; ++id) {
    if (const std::u16string* text = file->FindString(id)) (void)text->size();
    file->Find(RT_STRING, MAKEINTRESOURCEW(id / 16 + 1));
    file->Find(RT_DIALOG, MAKEINTRESOURCEW(id));
    file->Find(RT_RCDATA, MAKEINTRESOURCEW(id));
  }
  file->Find(RT_DIALOG, u"IDD_FUZZ");
  file->Find(u"MY TYPE", u"CONFIG");
  return 0;
}
