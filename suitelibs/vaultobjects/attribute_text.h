#pragma once
// Attribute values as the description object's attribute interfaces pass them: a text with an
// _ATTR_TYPES, and the rights of users to read them.
//
// Type codes of CAnyAttribute and _ATTR_TYPES: 1 ATTR_TYPE_STRING; 2 and 3 ATTR_TYPE_LONG (written
// as 3); 4 ATTR_TYPE_DOUBLE; 64 ATTR_TYPE_UNTS_UNDEP_DOUBLE; 7 (a date) ATTR_TYPE_STRING, its text
// "YYYY-MM-DD hh:mm:ss" as locale 1033 reads it back, and written as a date again only for the
// names "Kor_V_CREATION_DATE" and "Kor_V_MODIFICATION_DATE"; any other code ATTR_TYPE_NOT_CORRECT.
// Numbers are written in the shortest form that reads back to the same value, with the decimal
// symbol of the user's locale (LOCALE_SDECIMAL) and no group separators, so they come back bit
// for bit whatever the process's C locale.

#include <string>

#include "suitelibs/markupreader/any_attribute.h"
#include "vault/interfaces/kordm_types.h"

namespace kor::vaultobjects {

// The text and type GetData gives for a value.
void ValueToText(const CAnyAttribute& value, std::u16string& text, KORDM::_ATTR_TYPES& type);
// The value AddElem stores for an attribute named id given as text of a type: a date for the two
// date names (0.0 when the text is no date), a 32-bit integer from the leading decimal number (0
// when there is none), a double or a 32-bit unit-independent value in the user's number form (0
// when the text is no number). False for a type it cannot store.
bool ValueFromText(const std::u16string& id, const std::u16string& text, KORDM::_ATTR_TYPES type,
                   CAnyAttribute& value);

// A real number in the user's number form, and back; Parse is false for text that is not one
// whole number in that form.
std::u16string FormatNumber(double value);
std::u16string FormatNumber(float value);
bool ParseNumber(const std::u16string& text, double& value);
bool ParseNumber(const std::u16string& text, float& value);

// The user with full rights on every attribute: the machine setting "ServiceIdentity" of the
// product key, the same value the server layer reads; empty (nobody) when it is not set.
std::u16string ServiceIdentity();
// Whether user may read an attribute of owner whose other users have access.
bool MayRead(const std::u16string& user, const std::u16string& owner, int32_t access);

}  // namespace kor::vaultobjects
