#include "vault/server/attr_values.h"

#include <cstdint>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/system_info.h"

namespace KorAttrValues {

namespace {

// Locale 1033, in which the vault writes its date texts; the user's changes to it do not count.
constexpr LCID kDateLocale = 1033;
constexpr USHORT kNoUserOverride = VARIANT_NOUSEROVERRIDE;

// The text as a VARIANT of type vt; false when it does not convert.
bool Convert(const std::u16string& text, LCID locale, USHORT flags, VARTYPE vt, VARIANT& out) {
  VARIANT in;
  VariantInit(&in);
  VariantInit(&out);
  in.vt = VT_BSTR;
  in.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  const bool done = in.bstrVal && SUCCEEDED(VariantChangeTypeEx(&out, &in, locale, flags, vt));
  VariantClear(&in);
  return done;
}

// The leading decimal number as a long integer reads it: blanks, a sign, digits; 0 when there
// are none; numbers beyond the 32-bit range stop at its ends.
int32_t LeadingLong(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

CAnyAttribute FromText(const std::u16string& text) { return CAnyAttribute(text); }

CAnyAttribute FromInt(int value) { return CAnyAttribute(static_cast<int32_t>(value)); }

bool ToInt(const CAnyAttribute& value, int& out) {
  int32_t number = 0;
  if (!value.Extract(number)) return false;
  out = number;
  return true;
}

bool ToText(const CAnyAttribute& value, std::u16string& out) { return value.Extract(out, false); }

CAnyAttribute FromDefinition(KORDM::_ATTR_TYPES type, const std::u16string& text, const std::u16string& name) {
  CAnyAttribute value;
  switch (type) {
    case KORDM::ATTR_TYPE_STRING:
      if ((name == u"Kor_V_CREATION_DATE" || name == u"Kor_V_MODIFICATION_DATE") && !text.empty()) {
        VARIANT date;
        value.SetDate(Convert(text, kDateLocale, kNoUserOverride, VT_DATE, date) ? date.date : 0.0);
        VariantClear(&date);
      } else {
        value.SetData(text);
      }
      break;
    case KORDM::ATTR_TYPE_LONG:
      value.SetData(LeadingLong(text));
      break;
    case KORDM::ATTR_TYPE_DOUBLE: {
      VARIANT number;
      value.SetData(Convert(text, LOCALE_USER_DEFAULT, 0, VT_R8, number) ? number.dblVal : 0.0);
      VariantClear(&number);
      break;
    }
    case KORDM::ATTR_TYPE_UNTS_UNDEP_DOUBLE: {
      VARIANT number;
      value.SetData(Convert(text, LOCALE_USER_DEFAULT, 0, VT_R4, number) ? number.fltVal : 0.0f);
      VariantClear(&number);
      break;
    }
    default:
      break;
  }
  return value;
}

}  // namespace KorAttrValues
