// Fuzz target: document descriptions (the ".exl" text). A description that reads is written and
// read back; the second text is the first.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "suitelibs/markupreader/exl_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CExlDescription description;
  if (!description.Parse(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string text = description.Write();
  CExlDescription back;
  if (!back.Parse(text) || back.Write() != text) abort();
  return 0;
}
