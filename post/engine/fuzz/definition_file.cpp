// Fuzz target: numbered definition files, read as a post's NAME.df2 and as an older numbered
// NAME.dx2. A file that reads goes to its listing and back and reads to the same values.

#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "post/engine/fuzz/definition_round_trip.h"
#include "post/engine/fuzz/post_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvofuzz::start_process("fuzz_definition_file");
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
  kvofuzz::write_file(kvofuzz::posts() / "F.df2", input);
  kvofuzz::write_file(kvofuzz::posts() / "F.dx2", input);
  kvofuzz::check_definition_round_trip(DEFINITION_DF2, "F", exact);
  kvofuzz::check_definition_round_trip(DEFINITION_DX2, "F", exact);
  return 0;
}
