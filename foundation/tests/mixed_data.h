#pragma once
// Mixed data as large block bodies hold it: runs of float mesh coordinates, of zeros and of random
// bytes, 40 KiB each (so runs and 64 KiB pages do not line up). Every byte is a function of its
// offset, so any slice can be made again to check what was read back.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mixeddata {

constexpr uint64_t kRun = 40 << 10;

inline uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The 32-bit word at word index w (bytes 4w to 4w + 3).
inline uint32_t Word(uint64_t w) {
  switch (Mix(w * 4 / kRun) % 3) {
    case 0: {
      // x, y, z of vertex w / 3 on a wavy grid.
      const uint64_t v = w / 3;
      const float x = static_cast<float>(v % 509) * 0.25f;
      const float y = static_cast<float>(v / 509 % 509) * 0.25f;
      const float c[3] = {x, y, std::sin(x * 0.05f) * std::cos(y * 0.07f) * 12.5f};
      uint32_t bits;
      std::memcpy(&bits, &c[w % 3], 4);
      return bits;
    }
    case 1:
      return 0;
    default:
      return static_cast<uint32_t>(Mix(w ^ 0x5DEECE66Dull));
  }
}

// n bytes of the data from offset on (little-endian words).
inline void Fill(uint64_t offset, unsigned char* out, uint64_t n) {
  uint64_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    const uint32_t word = Word(at / 4);
    for (uint64_t b = at % 4; b < 4 && done < n; ++b) out[done++] = static_cast<unsigned char>(word >> (8 * b));
  }
}

}  // namespace mixeddata
