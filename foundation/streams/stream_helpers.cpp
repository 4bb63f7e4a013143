#include "foundation/streams/stream_helpers.h"

#include <cstring>

const int32_t g_Preamble[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// "DB_N=" in UTF-16LE and its 16-bit zero.
constexpr BYTE kDbNumberTag[12] = {'D', 0, 'B', 0, '_', 0, 'N', 0, '=', 0, 0, 0};

}  // namespace

namespace StreamHelpers {

bool ValidatePreamble(CDataStream* stream) {
  BYTE bytes[32] = {};
  stream->Read(bytes, sizeof(bytes));
  for (BYTE b : bytes)
    if (b != 0xFF) return false;
  return true;
}

bool ReadDbNumber(CDataStream* stream, int& number) {
  const ULONG position = stream->GetPosition();
  BYTE tag[12] = {};
  if (stream->Read(tag, sizeof(tag)) == sizeof(tag) && std::memcmp(tag, kDbNumberTag, sizeof(tag)) == 0) {
    BYTE value[4] = {};
    if (stream->Read(value, sizeof(value)) == sizeof(value)) {
      number = static_cast<int>(static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 8 |
                                static_cast<uint32_t>(value[2]) << 16 | static_cast<uint32_t>(value[3]) << 24);
      return true;
    }
  }
  stream->Seek(static_cast<LONG>(position), eSeekBegin);
  return false;
}

}  // namespace StreamHelpers
