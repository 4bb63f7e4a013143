// Fuzz target: checkpoint records. A record that reads names a full ".nbr" path that fits the
// record's buffer; written back, it reads again to the same path.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/diag.h"
#include "platform/win/paths.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "vault/server/checkpoint_record.h"
#include "vault/server/dm_serv_link.h"

namespace {

win::testing::Sandbox gSandbox;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!gSandbox.Create("fuzz_checkpoint")) abort();
  atexit([] { gSandbox.Remove(); });
  win::SetDiagnosticSink([](std::u16string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path input = gSandbox.root / "work" / "Chk00007.chk";
  const std::filesystem::path output = gSandbox.root / "work" / "again.chk";
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::filesystem::remove(output);

  std::u16string realFile;
  if (!KorCheckpointRecord::Read(win::ToUtf16(input.string()), realFile)) {
    if (!realFile.empty()) abort();
    return 0;
  }
  if (realFile.size() > 259 || !IsAbsoluteLocation(realFile) ||
      !win::EqualsNoCase(win::PathExtension(realFile), u".nbr"))
    abort();
  std::u16string again;
  if (!KorCheckpointRecord::Write(win::ToUtf16(output.string()), realFile) ||
      !KorCheckpointRecord::Read(win::ToUtf16(output.string()), again) || again != realFile)
    abort();
  return 0;
}
