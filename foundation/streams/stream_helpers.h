#pragma once
// Readers of the legacy data-block stream header, which is recognised on reading and no longer
// written: bytes 0-31 all 0xFF (g_Preamble), bytes 32-43 "DB_N=" in UTF-16LE with a 16-bit zero,
// bytes 44-47 the database number as a little-endian int32; the body follows from byte 48.

#include "foundation/streams/data_stream.h"

extern const int32_t g_Preamble[8];

namespace StreamHelpers {

// Reads 32 bytes and tells whether they are g_Preamble; the position moves by what was read.
bool ValidatePreamble(CDataStream* stream);
// Reads the 12-byte tag; when it is "DB_N=" with its zero, reads the number after it and returns
// true. Otherwise seeks back to where the stream was and leaves number unchanged.
bool ReadDbNumber(CDataStream* stream, int& number);

}  // namespace StreamHelpers
