#include "platform/xmldom/typed_value.h"

#include <charconv>
#include <cstring>

#include "platform/com/safe_array.h"
#include "platform/com/variant_t.h"
#include "platform/win/text.h"

namespace kor::xmldom {

namespace {

constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64Line = 72;

struct DataType {
  const char* name;
  VARTYPE vt;
};

constexpr DataType kTypes[] = {
    {"string", VT_BSTR}, {"boolean", VT_BOOL}, {"int", VT_I4},     {"i1", VT_I1},
    {"i2", VT_I2},       {"i4", VT_I4},        {"i8", VT_I8},      {"ui1", VT_UI1},
    {"ui2", VT_UI2},     {"ui4", VT_UI4},      {"ui8", VT_UI8},    {"r4", VT_R4},
    {"r8", VT_R8},       {"float", VT_R8},     {"bin.base64", VT_ARRAY | VT_UI1},
};

const DataType* Find(std::string_view type) {
  for (const DataType& t : kTypes)
    if (type == t.name) return &t;
  return nullptr;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return s;
}

// Shortest text that reads back as the same number.
template <class Real>
std::string RealText(Real value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

int Base64Value(char c) {
  const char* p = c ? std::strchr(kBase64, c) : nullptr;
  return p ? static_cast<int>(p - kBase64) : -1;
}

}  // namespace

bool IsKnownDataType(std::string_view type) { return Find(type) != nullptr; }

HRESULT TypedFromText(std::string_view type, std::string_view text, VARIANT* out) {
  const DataType* t = Find(type);
  if (!t) return E_FAIL;
  VariantInit(out);
  switch (t->vt) {
    case VT_ARRAY | VT_UI1: {
      std::vector<uint8_t> bytes;
      if (!Base64Decode(text, bytes)) return E_FAIL;
      SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
      if (!array) return E_OUTOFMEMORY;
      if (!bytes.empty()) {
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
      }
      out->vt = VT_ARRAY | VT_UI1;
      out->parray = array;
      return S_OK;
    }
    case VT_BSTR:
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocString(win::ToUtf16(text).c_str());
      return S_OK;
    case VT_BOOL: {
      std::string_view v = TrimBlanks(text);
      if (v != "1" && v != "0" && v != "true" && v != "false") return E_FAIL;
      out->vt = VT_BOOL;
      out->boolVal = (v == "1" || v == "true") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_R4:
    case VT_R8: {
      std::string_view v = TrimBlanks(text);
      double d = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
      if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return E_FAIL;
      _variant_t real(d);
      return FAILED(VariantChangeType(out, &real, 0, t->vt)) ? E_FAIL : S_OK;
    }
    default: {
      std::string_view v = TrimBlanks(text);
      if (!v.empty() && v.front() == '+') v.remove_prefix(1);
      long long n = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
        unsigned long long u = 0;  // beyond the signed range: ui8 only
        auto [uend, uec] = std::from_chars(v.data(), v.data() + v.size(), u);
        if (t->vt != VT_UI8 || v.empty() || uec != std::errc() || uend != v.data() + v.size()) return E_FAIL;
        out->vt = VT_UI8;
        out->ullVal = u;
        return S_OK;
      }
      _variant_t whole(n);
      return FAILED(VariantChangeType(out, &whole, 0, t->vt)) ? E_FAIL : S_OK;
    }
  }
}

HRESULT TextFromTyped(std::string_view type, const VARIANT& value, std::string& text) {
  const DataType* t = Find(type);
  if (!t) return E_FAIL;
  if (t->vt == (VT_ARRAY | VT_UI1)) {
    if (value.vt != (VT_ARRAY | VT_UI1) && value.vt != (VT_ARRAY | VT_I1)) return DISP_E_TYPEMISMATCH;
    SAFEARRAY* array = value.parray;
    if (!array || array->rgsabound[0].cElements == 0) {
      text.clear();
      return S_OK;
    }
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) return hr;
    text = Base64Encode(static_cast<const uint8_t*>(data), array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    return S_OK;
  }
  _variant_t converted;
  HRESULT hr = VariantChangeType(&converted, &value, 0, t->vt);
  if (FAILED(hr)) return hr;
  switch (t->vt) {
    case VT_BOOL: text.assign(1, converted.boolVal ? '1' : '0'); return S_OK;
    case VT_R4: text = RealText(converted.fltVal); return S_OK;
    case VT_R8: text = RealText(converted.dblVal); return S_OK;
    default: {
      _variant_t asText;
      hr = VariantChangeType(&asText, &converted, 0, VT_BSTR);
      if (FAILED(hr)) return hr;
      text = win::ToUtf8(asText.bstrVal ? std::u16string_view(asText.bstrVal, SysStringLen(asText.bstrVal))
                                        : std::u16string_view());
      return S_OK;
    }
  }
}

std::string Base64Encode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4 + size / 54 + 1);
  size_t column = 0;
  for (size_t i = 0; i < size; i += 3) {
    if (column == kBase64Line) {
      out += '\n';
      column = 0;
    }
    uint32_t chunk = uint32_t{data[i]} << 16;
    if (i + 1 < size) chunk |= uint32_t{data[i + 1]} << 8;
    if (i + 2 < size) chunk |= data[i + 2];
    out += kBase64[chunk >> 18 & 63];
    out += kBase64[chunk >> 12 & 63];
    out += i + 1 < size ? kBase64[chunk >> 6 & 63] : '=';
    out += i + 2 < size ? kBase64[chunk & 63] : '=';
    column += 4;
  }
  return out;
}

bool Base64Decode(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint32_t chunk = 0;
  int filled = 0;   // sextets in chunk
  int padding = 0;  // '=' seen
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      if (filled < 2 || ++padding > 2) return false;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0 || padding) return false;
    chunk = chunk << 6 | static_cast<uint32_t>(v);
    if (++filled == 4) {
      bytes.push_back(static_cast<uint8_t>(chunk >> 16));
      bytes.push_back(static_cast<uint8_t>(chunk >> 8));
      bytes.push_back(static_cast<uint8_t>(chunk));
      chunk = 0;
      filled = 0;
    }
  }
  if (filled == 0) return padding == 0;
  if (filled + padding != 4) return false;
  if (filled == 2) {
    bytes.push_back(static_cast<uint8_t>(chunk >> 4));
  } else {
    bytes.push_back(static_cast<uint8_t>(chunk >> 10));
    bytes.push_back(static_cast<uint8_t>(chunk >> 2));
  }
  return true;
}

}  // namespace kor::xmldom
