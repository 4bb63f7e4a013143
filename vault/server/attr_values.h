#pragma once
// Attribute values of the kinds the layers write for themselves (text and integers), their
// reading back, and the value an attribute definition of the vault's object store stands for.

#include <string>

#include "suitelibs/markupreader/any_attribute.h"
#include "vault/interfaces/kordm_types.h"

namespace KorAttrValues {
CAnyAttribute FromText(const std::u16string& text);
CAnyAttribute FromInt(int value);
// False for an empty value or one that is not of that kind.
bool ToInt(const CAnyAttribute& value, int& out);
bool ToText(const CAnyAttribute& value, std::u16string& out);

// The value of an attribute definition (type, value text, attribute name):
//   ATTR_TYPE_STRING             the text; for "Kor_V_CREATION_DATE" and "Kor_V_MODIFICATION_DATE"
//                                (when not empty) a date read with locale 1033 (0.0 when it is none)
//   ATTR_TYPE_LONG               the text's leading decimal number as a 32-bit integer (0 when none)
//   ATTR_TYPE_DOUBLE             the text as a double in the user's number form (0.0 when none)
//   ATTR_TYPE_UNTS_UNDEP_DOUBLE  the same as a 32-bit unit-independent value
//   any other type               an empty value
CAnyAttribute FromDefinition(KORDM::_ATTR_TYPES type, const std::u16string& text, const std::u16string& name);
}  // namespace KorAttrValues
