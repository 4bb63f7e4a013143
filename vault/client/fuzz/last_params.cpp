// Fuzz target: last-used parameter files. A file that reads is written to a new file, which
// reads back to the same lists.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/config/log_file.h"
#include "platform/com/com_error.h"
#include "platform/win/diag.h"
#include "platform/win/test_sandbox.h"
#include "vault/client/blocks/last_params.h"

namespace {

win::testing::Sandbox gSandbox;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!gSandbox.Create("fuzz_lastparams")) abort();
  atexit([] { gSandbox.Remove(); });
  CKorLogFile().SetFileName((gSandbox.root / "data" / "fuzz.log").c_str());  // damaged files are logged
  win::SetDiagnosticSink([](std::u16string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path input = gSandbox.root / "work" / "in.xml";
  const std::filesystem::path output = gSandbox.root / "work" / "out.xml";
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::error_code ignored;
  std::filesystem::remove(output, ignored);

  CKorLastParam params;
  if (!params.LoadFromFile(input.u16string(), true)) return 0;
  try {
    params.Save2File(output.u16string(), true);
  } catch (const _com_error&) {
    abort();  // a file in the sandbox always takes the write
  }
  CKorLastParam back;
  if (!back.LoadFromFile(output.u16string(), true) || back.mParams != params.mParams) abort();
  return 0;
}
