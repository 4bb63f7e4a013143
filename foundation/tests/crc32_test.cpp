#include "foundation/storage/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// zlib's checksum is the reference: every length around the 16- and 64-byte steps of the folding,
// at every alignment, from a fresh and from a running checksum, and long runs split anywhere.
TEST(Crc32Test, AgreesWithZlib) {
  std::mt19937_64 random(20261218);
  std::vector<uint8_t> data(3 << 20);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (size_t size = 0; size < 300; ++size)
    for (size_t at = 0; at < 16; ++at)
      for (uint32_t crc : {0u, 0xFFFFFFFFu, 0x1234ABCDu})
        ASSERT_EQ(Crc32(crc, data.data() + at, size), crc32_z(crc, data.data() + at, size)) << size << " at " << at;
  for (int i = 0; i < 200; ++i) {
    const size_t at = random() % 4096, size = random() % (data.size() - at), cut = random() % (size + 1);
    const uint32_t whole = static_cast<uint32_t>(crc32_z(0, data.data() + at, size));
    ASSERT_EQ(Crc32(0, data.data() + at, size), whole);
    ASSERT_EQ(Crc32(Crc32(0, data.data() + at, cut), data.data() + at + cut, size - cut), whole);
  }
  const std::vector<uint8_t> zeros(1 << 20, 0), ones(1 << 20, 0xFF);
  EXPECT_EQ(Crc32(0, zeros.data(), zeros.size()), crc32_z(0, zeros.data(), zeros.size()));
  EXPECT_EQ(Crc32(0, ones.data(), ones.size()), crc32_z(0, ones.data(), ones.size()));
}

}  // namespace
