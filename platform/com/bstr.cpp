#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {
// Largest byte length whose block (prefix, text, terminator) still fits in 32 bits.
constexpr UINT kMaxBytes = 0xFFFFFFFFu - 8;

BSTR AllocBytes(const void* src, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // Three zero bytes after the text keep it terminated by a whole zero unit even for odd lengths.
  auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + size_t{bytes} + 3));
  if (!block) return nullptr;
  uint32_t prefix = bytes;
  std::memcpy(block, &prefix, sizeof prefix);
  uint8_t* text = block + sizeof(uint32_t);
  if (src)
    std::memcpy(text, src, bytes);
  else
    std::memset(text, 0, bytes);
  std::memset(text + bytes, 0, 3);
  return reinterpret_cast<BSTR>(text);
}

uint8_t* BlockOf(BSTR bstr) { return reinterpret_cast<uint8_t*>(bstr) - sizeof(uint32_t); }

size_t UnitCount(const OLECHAR* psz) {
  size_t n = 0;
  while (psz[n]) ++n;
  return n;
}
}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  size_t n = UnitCount(psz);
  if (n > kMaxBytes / 2) return nullptr;
  return AllocBytes(psz, static_cast<UINT>(n * 2));
}

BSTR SysAllocStringLen(const OLECHAR* psz, UINT len) {
  if (len > kMaxBytes / 2) return nullptr;
  return AllocBytes(psz, len * 2);
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // The source may lie inside the old string, so copy before freeing.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  size_t n = UnitCount(psz);
  if (n > kMaxBytes / 2) return FALSE;
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t prefix;
  std::memcpy(&prefix, BlockOf(bstr), sizeof prefix);
  return prefix;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / 2; }

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(BlockOf(bstr));
}
