#include "suitelibs/vaultobjects/attribute_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/config/general_info.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/registry.h"
#include "platform/win/system_info.h"

namespace kor::vaultobjects {

namespace {

using namespace KORDM;

// Locale 1033, whose date text the server layer reads attribute dates with.
constexpr LCID kDateLocale = 1033;

std::u16string DecimalSymbol() {
  char16_t symbol[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8) <= 1) return u".";
  return symbol;
}

template <class T>
std::u16string Format(T value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  const std::u16string decimal = DecimalSymbol();
  std::u16string text;
  for (const char* p = buffer; p != end; ++p) {
    if (*p == '.')
      text += decimal;
    else
      text += static_cast<char16_t>(*p);
  }
  return text;
}

template <class T>
bool Parse(const std::u16string& text, T& value) {
  const std::u16string decimal = DecimalSymbol();
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  std::string plain;
  for (size_t i = begin; i < end; ++i) {
    if (text.compare(i, decimal.size(), decimal) == 0) {
      plain += '.';
      i += decimal.size() - 1;
      continue;
    }
    const char16_t c = text[i];
    // Only what the written form holds: digits, a sign, an exponent; no other decimal symbol.
    if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
    plain += static_cast<char>(c);
  }
  if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
  if (plain.empty()) return false;
  T parsed{};
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (result.ec != std::errc() || result.ptr != plain.data() + plain.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// The leading decimal number of the text, as a long integer reads it: blanks, a sign, digits;
// 0 when there are none. Out-of-range numbers stop at the ends of the 32-bit range.
int32_t LeadingLong(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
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

bool DateToText(double date, std::u16string& text) {
  VARIANT in, out;
  VariantInit(&in);
  VariantInit(&out);
  in.vt = VT_DATE;
  in.date = date;
  if (FAILED(VariantChangeTypeEx(&out, &in, kDateLocale, 0, VT_BSTR))) return false;
  text.assign(out.bstrVal ? out.bstrVal : u"", SysStringLen(out.bstrVal));
  VariantClear(&out);
  return true;
}

double DateFromText(const std::u16string& text) {
  VARIANT in, out;
  VariantInit(&in);
  VariantInit(&out);
  in.vt = VT_BSTR;
  in.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  double date = 0.0;
  if (in.bstrVal && SUCCEEDED(VariantChangeTypeEx(&out, &in, kDateLocale, 0, VT_DATE))) date = out.date;
  VariantClear(&in);
  VariantClear(&out);
  return date;
}

bool IsDateName(const std::u16string& id) {
  return id == u"Kor_V_CREATION_DATE" || id == u"Kor_V_MODIFICATION_DATE";
}

}  // namespace

std::u16string FormatNumber(double value) { return Format(value); }
std::u16string FormatNumber(float value) { return Format(value); }
bool ParseNumber(const std::u16string& text, double& value) { return Parse(text, value); }
bool ParseNumber(const std::u16string& text, float& value) { return Parse(text, value); }

void ValueToText(const CAnyAttribute& value, std::u16string& text, _ATTR_TYPES& type) {
  text.clear();
  switch (value.Type()) {
    case CAnyAttribute::eString:
      value.Extract(text);
      type = ATTR_TYPE_STRING;
      return;
    case CAnyAttribute::eShort:
    case CAnyAttribute::eInt:
      value.Extract(text);
      type = ATTR_TYPE_LONG;
      return;
    case CAnyAttribute::eDouble: {
      double number = 0;
      value.Extract(number);
      text = FormatNumber(number);
      type = ATTR_TYPE_DOUBLE;
      return;
    }
    case CAnyAttribute::eFloat: {
      double number = 0;
      value.Extract(number);
      text = FormatNumber(static_cast<float>(number));
      type = ATTR_TYPE_UNTS_UNDEP_DOUBLE;
      return;
    }
    case CAnyAttribute::eDate: {
      double date = 0;
      value.Extract(date);
      if (!DateToText(date, text)) text.clear();
      type = ATTR_TYPE_STRING;
      return;
    }
    default:
      value.Extract(text);
      type = ATTR_TYPE_NOT_CORRECT;
      return;
  }
}

bool ValueFromText(const std::u16string& id, const std::u16string& text, _ATTR_TYPES type, CAnyAttribute& value) {
  switch (type) {
    case ATTR_TYPE_STRING:
      if (IsDateName(id) && !text.empty())
        value.SetDate(DateFromText(text));
      else
        value.SetData(text);
      return true;
    case ATTR_TYPE_LONG:
      value.SetData(LeadingLong(text));
      return true;
    case ATTR_TYPE_DOUBLE: {
      double number = 0.0;
      if (!ParseNumber(text, number)) number = 0.0;
      value.SetData(number);
      return true;
    }
    case ATTR_TYPE_UNTS_UNDEP_DOUBLE: {
      float number = 0.0f;
      if (!ParseNumber(text, number)) number = 0.0f;
      value.SetData(number);
      return true;
    }
    default:
      return false;
  }
}

std::u16string ServiceIdentity() {
  char16_t buffer[512] = {};
  DWORD size = sizeof(buffer);
  const CStringW key = CKorGeneralInfo().GetProductRegPath();
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.GetString(), u"ServiceIdentity", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS)
    return {};
  return std::u16string(buffer);
}

bool MayRead(const std::u16string& user, const std::u16string& owner, int32_t access) {
  // A rule inside the user's own process, not a security boundary: whoever can read the document
  // file reads every attribute in it. The file's permissions are the boundary.
  // The machine setting is read only when owner and access leave the answer open.
  if (user == owner || access == ACCESS_MODE_READ || access == ACCESS_MODE_WRITE) return true;
  const std::u16string identity = ServiceIdentity();
  return !identity.empty() && user == identity;
}

}  // namespace kor::vaultobjects
