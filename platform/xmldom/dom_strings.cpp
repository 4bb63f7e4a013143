#include "platform/xmldom/dom_strings.h"

#include "platform/com/variant_t.h"
#include "platform/win/text.h"

namespace kor::xmldom {

std::string Utf8(const char16_t* text) {
  return text ? win::ToUtf8(std::u16string_view(text, wcslen(text))) : std::string();
}

HRESULT GiveText(std::string_view utf8, BSTR* out) {
  if (!out) return E_POINTER;
  std::u16string wide = win::ToUtf16(utf8);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT GiveVariantText(std::string_view utf8, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  HRESULT hr = GiveText(utf8, &out->bstrVal);
  if (SUCCEEDED(hr)) out->vt = VT_BSTR;
  return hr;
}

HRESULT GiveNull(VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  out->vt = VT_NULL;
  return S_FALSE;
}

HRESULT TextOfVariant(const VARIANT& value, std::string& out) {
  if (value.vt == VT_BSTR) {
    out = value.bstrVal ? win::ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))) : "";
    return S_OK;
  }
  _variant_t direct;
  HRESULT hr = VariantCopyInd(&direct, &value);
  if (FAILED(hr)) return hr;
  _variant_t text;
  hr = VariantChangeType(&text, &direct, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  out = text.bstrVal ? win::ToUtf8(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal))) : "";
  return S_OK;
}

}  // namespace kor::xmldom
