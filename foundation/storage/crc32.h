#pragma once
// The CRC-32 of zip archives (and zlib's crc32): Crc32(0, data, size) checksums data, and
// Crc32(Crc32(0, a, n), b, m) the bytes of a followed by those of b. On processors with carry-less
// multiplication the bulk of the data is folded 64 bytes at a time, several times faster than
// zlib's table method; the result is the same.

#include <cstddef>
#include <cstdint>

uint32_t Crc32(uint32_t crc, const void* data, size_t size);
