#pragma once
// Attribute values of the kinds the layers write for themselves (text and integers), and their
// reading back.

#include <string>

#include "suitelibs/markupreader/any_attribute.h"

namespace KorAttrValues {
CAnyAttribute FromText(const std::u16string& text);
CAnyAttribute FromInt(int value);
// False for an empty value or one that is not of that kind.
bool ToInt(const CAnyAttribute& value, int& out);
bool ToText(const CAnyAttribute& value, std::u16string& out);
}  // namespace KorAttrValues
