#pragma once
// GUID with the Windows in-memory layout (Data1..Data3 little-endian on this machine, Data4 as
// bytes), shared by the RPC UUID functions and the COM layer.

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using UUID = GUID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

template <>
struct std::hash<GUID> {
  size_t operator()(const GUID& g) const noexcept {
    uint64_t lo, hi;
    std::memcpy(&lo, &g, 8);
    std::memcpy(&hi, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<uint64_t>()(lo ^ (hi * 0x9E3779B97F4A7C15ull));
  }
};

namespace win {
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as class ids are written.
std::u16string GuidToString(const GUID& g);
// Accepts the form with or without braces, any case; nothing else.
std::optional<GUID> GuidFromString(std::u16string_view text);
// The 16 bytes as Windows keeps them in memory (the first three fields little-endian).
void GuidToBytes(const GUID& g, uint8_t out[16]);
GUID GuidFromBytes(const uint8_t in[16]);
}  // namespace win
