#include "platform/win/guid.h"

#include "platform/win/text.h"

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool ReadHex(std::u16string_view s, size_t pos, size_t digits, uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = HexValue(s[pos + i]);
    if (v < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(v);
  }
  return true;
}

}  // namespace

namespace win {

std::u16string GuidToString(const GUID& g) {
  return Format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

std::optional<GUID> GuidFromString(std::u16string_view s) {
  if (s.size() == 38) {
    if (s.front() != u'{' || s.back() != u'}') return std::nullopt;
    s = s.substr(1, 36);
  }
  if (s.size() != 36 || s[8] != u'-' || s[13] != u'-' || s[18] != u'-' || s[23] != u'-') return std::nullopt;
  GUID g{};
  uint64_t v;
  if (!ReadHex(s, 0, 8, v)) return std::nullopt;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(s, 9, 4, v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(s, 14, 4, v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  static const size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(s, bytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

void GuidToBytes(const GUID& g, uint8_t out[16]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<uint8_t>(g.Data3 >> (8 * i));
  std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const uint8_t in[16]) {
  GUID g{};
  for (int i = 0; i < 4; ++i) g.Data1 |= static_cast<uint32_t>(in[i]) << (8 * i);
  g.Data2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
  g.Data3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
  std::memcpy(g.Data4, in + 8, 8);
  return g;
}

}  // namespace win
