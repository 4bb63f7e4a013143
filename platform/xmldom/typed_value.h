#pragma once
// Typed element values: the data type names an element's dataType may hold, and the conversion
// between an element's text and its typed value ("bin.base64" text <-> a byte array,
// "i4" <-> VT_I4, "r8" <-> VT_R8, "boolean" <-> VT_BOOL as "1"/"0", "string" <-> VT_BSTR ...).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace kor::xmldom {

bool IsKnownDataType(std::string_view type);
// E_FAIL when text is not a value of the type.
HRESULT TypedFromText(std::string_view type, std::string_view text, VARIANT* out);
// DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW when the value does not convert to the type.
HRESULT TextFromTyped(std::string_view type, const VARIANT& value, std::string& text);

// Base64 in lines of 72 characters separated by LF.
std::string Base64Encode(const uint8_t* data, size_t size);
// Blanks and line breaks are skipped; anything else outside the alphabet, or bad padding, fails.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace kor::xmldom
