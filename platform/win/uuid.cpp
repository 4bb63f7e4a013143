#include "platform/win/uuid.h"

#include <uuid/uuid.h>

#include <cstdlib>
#include <cstring>

#include "platform/win/text.h"

namespace {

// libuuid keeps the 16 bytes in network order; the GUID's first three fields are numbers.
GUID FromNetworkBytes(const uuid_t b) {
  GUID g{};
  g.Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  g.Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
  g.Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
  std::memcpy(g.Data4, b + 8, 8);
  return g;
}

const UUID kNil{};

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_STRING_UUID;
  uuid_t b;
  uuid_generate_random(b);
  *uuid = FromNetworkBytes(b);
  return RPC_S_OK;
}

RPC_STATUS UuidCreateSequential(UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_STRING_UUID;
  uuid_t b;
  uuid_generate_time(b);
  *uuid = FromNetworkBytes(b);
  // libuuid sets the multicast bit of the node when it had no hardware address to use.
  return (b[10] & 0x01) ? RPC_S_UUID_LOCAL_ONLY : RPC_S_OK;
}

RPC_STATUS UuidCreateNil(UUID* uuid) {
  if (uuid) *uuid = kNil;
  return RPC_S_OK;
}

int UuidIsNil(const UUID* uuid, RPC_STATUS* status) {
  if (status) *status = RPC_S_OK;
  return !uuid || *uuid == kNil;
}

int UuidCompare(const UUID* a, const UUID* b, RPC_STATUS* status) {
  if (status) *status = RPC_S_OK;
  if (!a) a = &kNil;
  if (!b) b = &kNil;
  if (int s = Sign(a->Data1, b->Data1)) return s;
  if (int s = Sign(a->Data2, b->Data2)) return s;
  if (int s = Sign(a->Data3, b->Data3)) return s;
  for (int i = 0; i < 8; ++i)
    if (int s = Sign(a->Data4[i], b->Data4[i])) return s;
  return 0;
}

int UuidEqual(const UUID* a, const UUID* b, RPC_STATUS* status) { return UuidCompare(a, b, status) == 0; }

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) {
  if (!text) return RPC_S_INVALID_STRING_UUID;
  *text = nullptr;
  if (!uuid) uuid = &kNil;
  // The braced upper-case form, trimmed and lowered.
  std::u16string s = win::ToLower(win::GuidToString(*uuid).substr(1, 36));
  auto* out = static_cast<char16_t*>(std::malloc((s.size() + 1) * sizeof(char16_t)));
  if (!out) return RPC_S_INVALID_STRING_UUID;
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  *text = out;
  return RPC_S_OK;
}

RPC_STATUS UuidFromStringW(const char16_t* text, UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_STRING_UUID;
  if (!text) {
    *uuid = kNil;
    return RPC_S_OK;
  }
  std::u16string_view s(text);
  if (s.size() != 36) return RPC_S_INVALID_STRING_UUID;  // braces are not part of this form
  std::optional<GUID> g = win::GuidFromString(s);
  if (!g) return RPC_S_INVALID_STRING_UUID;
  *uuid = *g;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text) {
  if (text) {
    std::free(*text);
    *text = nullptr;
  }
  return RPC_S_OK;
}
