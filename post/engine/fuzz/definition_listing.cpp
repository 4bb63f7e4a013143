// Fuzz target: listings of numbered definition files (kvobuild -s and -g rebuild NAME.df2 and
// NAME.dx2 from them). A numbered file rebuilt from a listing that reads goes to its listing and
// back and reads to the same values.

#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "post/engine/fuzz/definition_round_trip.h"
#include "post/engine/fuzz/post_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvofuzz::start_process("fuzz_definition_listing");
  // The conversions print their failures to standard output; libFuzzer reports on standard error.
  if (!freopen("/dev/null", "w", stdout)) abort();
  // The readers and conversions keep nothing in the session but the last error text: one session
  // serves the process.
  static kvofuzz::engine_session session;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool exact = !kvofuzz::holds_carriage_returns(input);
  for (int32_t kind : {DEFINITION_DF2, DEFINITION_DX2}) {
    kvofuzz::write_file(kvofuzz::posts() / (kind == DEFINITION_DF2 ? "F.df2.dat" : "F.dx2.dat"), input);
    if (read_definition_listing(kind, "F") == 1) kvofuzz::check_definition_round_trip(kind, "F", exact);
  }
  return 0;
}
