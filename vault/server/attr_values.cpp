#include "vault/server/attr_values.h"

namespace KorAttrValues {

CAnyAttribute FromText(const std::u16string& text) { return CAnyAttribute(text); }

CAnyAttribute FromInt(int value) { return CAnyAttribute(static_cast<int32_t>(value)); }

bool ToInt(const CAnyAttribute& value, int& out) {
  int32_t number = 0;
  if (!value.Extract(number)) return false;
  out = number;
  return true;
}

bool ToText(const CAnyAttribute& value, std::u16string& out) { return value.Extract(out, false); }

}  // namespace KorAttrValues
