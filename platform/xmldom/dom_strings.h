#pragma once
// Text across the COM boundary: the trees hold UTF-8, the interfaces UTF-16 BSTRs and VARIANTs.

#include <string>
#include <string_view>

#include "platform/com/variant.h"

namespace kor::xmldom {

// The text of a BSTR up to its first zero unit (null is empty).
std::string Utf8(const char16_t* text);
// A new BSTR in *out; E_POINTER when out is null.
HRESULT GiveText(std::string_view utf8, BSTR* out);
// A VT_BSTR variant in *out.
HRESULT GiveVariantText(std::string_view utf8, VARIANT* out);
// A VT_NULL variant in *out, and S_FALSE.
HRESULT GiveNull(VARIANT* out);
// The value as text, as VariantChangeType to VT_BSTR gives it (references followed).
HRESULT TextOfVariant(const VARIANT& value, std::string& out);

}  // namespace kor::xmldom
