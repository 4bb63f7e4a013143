#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/safe_array.h"
#include "platform/win/text.h"

namespace {

// Types a variant can hold by value.
bool IsValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsValidVarType(VARTYPE vt) {
  VARTYPE base = vt & ~(VT_BYREF | VT_ARRAY);
  if (vt & VT_ARRAY) return base != VT_EMPTY && base != VT_NULL && (IsValueType(base) || base == VT_VARIANT);
  if (vt & VT_BYREF) return (IsValueType(base) && base != VT_EMPTY && base != VT_NULL) || base == VT_VARIANT;
  return IsValueType(base);
}

// A non-owning view of the value a variant holds, any reference followed.
HRESULT Deref(const VARIANT* src, VARIANT& view) {
  view = *src;
  if (!(src->vt & VT_BYREF)) return S_OK;
  if (!src->byref) return E_INVALIDARG;
  VARTYPE base = src->vt & ~VT_BYREF;
  view.vt = base;
  if (base & VT_ARRAY) {
    view.parray = *src->pparray;
    return S_OK;
  }
  switch (base) {
    case VT_VARIANT:
      if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
      view = *src->pvarVal;
      return S_OK;
    case VT_I1: view.cVal = *src->pcVal; break;
    case VT_UI1: view.bVal = *src->pbVal; break;
    case VT_I2: view.iVal = *src->piVal; break;
    case VT_UI2: view.uiVal = *src->puiVal; break;
    case VT_BOOL: view.boolVal = *src->pboolVal; break;
    case VT_I4: view.lVal = *src->plVal; break;
    case VT_UI4: view.ulVal = *src->pulVal; break;
    case VT_INT: view.intVal = *src->pintVal; break;
    case VT_UINT: view.uintVal = *src->puintVal; break;
    case VT_ERROR: view.scode = *src->pscode; break;
    case VT_I8: view.llVal = *src->pllVal; break;
    case VT_UI8: view.ullVal = *src->pullVal; break;
    case VT_R4: view.fltVal = *src->pfltVal; break;
    case VT_R8: view.dblVal = *src->pdblVal; break;
    case VT_DATE: view.date = *src->pdate; break;
    case VT_CY: view.cyVal = *src->pcyVal; break;
    case VT_BSTR: view.bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN: view.punkVal = *src->ppunkVal; break;
    case VT_DISPATCH: view.pdispVal = *src->ppdispVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// Deep copy of a by-value variant into dst, which holds nothing.
HRESULT CopyValue(VARIANT* dst, const VARIANT& src) {
  VARIANT out = src;
  if (src.vt & VT_BYREF) {
    // references are copied as they are
  } else if (src.vt & VT_ARRAY) {
    HRESULT hr = SafeArrayCopy(src.parray, &out.parray);
    if (FAILED(hr)) return hr;
  } else if (src.vt == VT_BSTR) {
    if (src.bstrVal) {
      out.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal), SysStringByteLen(src.bstrVal));
      if (!out.bstrVal) return E_OUTOFMEMORY;
    }
  } else if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) {
    if (src.punkVal) src.punkVal->AddRef();
  }
  *dst = out;
  return S_OK;
}

// ---- numbers ----

struct Number {
  enum Kind { kInt, kUInt, kReal, kCy } kind = kInt;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

double RoundHalfEven(double x) {
  double f = std::floor(x);
  double diff = x - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// Currency to a whole number, halves to even.
int64_t CyToInteger(int64_t cy) {
  bool negative = cy < 0;
  uint64_t a = negative ? 0 - static_cast<uint64_t>(cy) : static_cast<uint64_t>(cy);
  uint64_t q = a / 10000, r = a % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  return negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c == 0 || c > 0x7E) return {};
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string_view TrimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The power of ten of the leading digit of validated decimal text, plus one ("12.5" 2, "0.01" -1).
int64_t DecimalMagnitude(std::string_view s) {
  int64_t exponent = 0;
  size_t e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    bool negative = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '-' || x.front() == '+')) x.remove_prefix(1);
    for (char c : x) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1000000);
    if (negative) exponent = -exponent;
    s = s.substr(0, e);
  }
  size_t point = s.find('.');
  std::string_view whole = s.substr(0, point);
  size_t firstNonZero = whole.find_first_not_of('0');
  if (firstNonZero != std::string_view::npos) return exponent + static_cast<int64_t>(whole.size() - firstNonZero);
  if (point == std::string_view::npos) return std::numeric_limits<int32_t>::min();
  std::string_view frac = s.substr(point + 1);
  size_t lead = frac.find_first_not_of('0');
  if (lead == std::string_view::npos) return std::numeric_limits<int32_t>::min();
  return exponent - static_cast<int64_t>(lead);
}

// Decimal text: optional sign, digits with an optional '.', an optional exponent. The decimal
// point is always '.'.
HRESULT ParseNumber(std::u16string_view text, Number& n) {
  std::string ascii = Ascii(text);
  std::string_view s = TrimAscii(ascii);
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t pos = 0, digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos, ++digits;
  bool integral = pos == s.size();
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos, ++digits;
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    size_t expDigits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos, ++expDigits;
    if (expDigits == 0) return DISP_E_TYPEMISMATCH;
  }
  if (pos != s.size()) return DISP_E_TYPEMISMATCH;

  if (integral) {
    uint64_t u = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u);
    if (ec == std::errc() && end == s.data() + s.size()) {
      if (!negative) {
        n.kind = Number::kUInt;
        n.u = u;
        return S_OK;
      }
      if (u <= uint64_t{1} << 63) {
        n.kind = Number::kInt;
        n.i = static_cast<int64_t>(0 - u);
        return S_OK;
      }
    }
  }
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec == std::errc::result_out_of_range) {
    // Too large overflows; too small is zero.
    if (DecimalMagnitude(s) > 0) return DISP_E_OVERFLOW;
    d = 0;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  n.kind = Number::kReal;
  n.d = negative ? -d : d;
  return S_OK;
}

HRESULT ParseDate(std::u16string_view text, double& out);
std::u16string FormatDate(double date, bool& ok);

HRESULT ToNumber(const VARIANT& s, Number& n) {
  n = Number{};
  switch (s.vt) {
    case VT_EMPTY: n.i = 0; return S_OK;
    case VT_I1: n.i = static_cast<int8_t>(s.cVal); return S_OK;
    case VT_UI1: n.i = s.bVal; return S_OK;
    case VT_I2: n.i = s.iVal; return S_OK;
    case VT_UI2: n.i = s.uiVal; return S_OK;
    case VT_BOOL: n.i = s.boolVal; return S_OK;
    case VT_I4: n.i = s.lVal; return S_OK;
    case VT_INT: n.i = s.intVal; return S_OK;
    case VT_UI4: n.i = s.ulVal; return S_OK;
    case VT_UINT: n.i = s.uintVal; return S_OK;
    case VT_I8: n.i = s.llVal; return S_OK;
    case VT_UI8: n.kind = Number::kUInt; n.u = s.ullVal; return S_OK;
    case VT_R4: n.kind = Number::kReal; n.d = s.fltVal; return S_OK;
    case VT_R8: n.kind = Number::kReal; n.d = s.dblVal; return S_OK;
    case VT_DATE: n.kind = Number::kReal; n.d = s.date; return S_OK;
    case VT_CY: n.kind = Number::kCy; n.i = s.cyVal.int64; return S_OK;
    case VT_BSTR: return ParseNumber(std::u16string_view(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)), n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

template <class T>
HRESULT ToIntegral(const Number& n, T& out) {
  using L = std::numeric_limits<T>;
  switch (n.kind) {
    case Number::kCy: {
      Number whole;
      whole.i = CyToInteger(n.i);
      return ToIntegral(whole, out);
    }
    case Number::kInt:
      if constexpr (L::is_signed) {
        if (n.i < static_cast<int64_t>(L::min()) || n.i > static_cast<int64_t>(L::max())) return DISP_E_OVERFLOW;
      } else {
        if (n.i < 0 || static_cast<uint64_t>(n.i) > static_cast<uint64_t>(L::max())) return DISP_E_OVERFLOW;
      }
      out = static_cast<T>(n.i);
      return S_OK;
    case Number::kUInt:
      if (n.u > static_cast<uint64_t>(L::max())) return DISP_E_OVERFLOW;
      out = static_cast<T>(n.u);
      return S_OK;
    case Number::kReal: {
      if (std::isnan(n.d)) return DISP_E_OVERFLOW;
      double r = RoundHalfEven(n.d);
      double lo = static_cast<double>(L::min());
      double hi = std::ldexp(1.0, L::digits);  // one past the largest value, exactly
      if (r < lo || r >= hi) return DISP_E_OVERFLOW;
      out = static_cast<T>(r);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

double ToDouble(const Number& n) {
  switch (n.kind) {
    case Number::kInt: return static_cast<double>(n.i);
    case Number::kUInt: return static_cast<double>(n.u);
    case Number::kReal: return n.d;
    case Number::kCy: return static_cast<double>(n.i) / 10000.0;
  }
  return 0;
}

HRESULT ToCurrency(const Number& n, int64_t& out) {
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10000;
  switch (n.kind) {
    case Number::kCy: out = n.i; return S_OK;
    case Number::kInt:
      if (n.i > kLimit || n.i < -kLimit) return DISP_E_OVERFLOW;
      out = n.i * 10000;
      return S_OK;
    case Number::kUInt:
      if (n.u > static_cast<uint64_t>(kLimit)) return DISP_E_OVERFLOW;
      out = static_cast<int64_t>(n.u) * 10000;
      return S_OK;
    case Number::kReal: {
      if (std::isnan(n.d)) return DISP_E_OVERFLOW;
      double r = RoundHalfEven(n.d * 10000.0);
      if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return DISP_E_OVERFLOW;
      out = static_cast<int64_t>(r);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

constexpr double kMinDate = -657434.0;  // 0100-01-01
constexpr double kMaxDate = 2958466.0;  // 10000-01-01, exclusive

bool IsValidDate(double d) { return d >= kMinDate && d < kMaxDate; }

// ---- text ----

std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string FormatReal(double d, int precision) {
  if (d == 0) return u"0";  // no negative zero
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision);
  if (ec != std::errc()) return u"0";
  std::string s(buf, end);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return Widen(s);
}

std::u16string FormatCurrency(int64_t cy) {
  bool negative = cy < 0;
  uint64_t a = negative ? 0 - static_cast<uint64_t>(cy) : static_cast<uint64_t>(cy);
  std::string s = std::to_string(a / 10000);
  uint64_t frac = a % 10000;
  if (frac) {
    char digits[5];
    for (int i = 3; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    int len = 4;
    while (digits[len - 1] == '0') --len;
    s += '.';
    s.append(digits, static_cast<size_t>(len));
  }
  return Widen(negative ? "-" + s : s);
}

HRESULT MakeText(std::u16string_view text, VARIANT* out) {
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!b) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

HRESULT ToText(const VARIANT& s, USHORT flags, VARIANT* out) {
  switch (s.vt) {
    case VT_EMPTY: return MakeText(u"", out);
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) return MakeText(s.boolVal ? u"True" : u"False", out);
      return MakeText(Widen(std::to_string(s.boolVal)), out);
    case VT_R4: return MakeText(FormatReal(s.fltVal, 7), out);
    case VT_R8: return MakeText(FormatReal(s.dblVal, 15), out);
    case VT_CY: return MakeText(FormatCurrency(s.cyVal.int64), out);
    case VT_DATE: {
      bool ok = false;
      std::u16string text = FormatDate(s.date, ok);
      return ok ? MakeText(text, out) : E_INVALIDARG;
    }
    case VT_UI8: return MakeText(Widen(std::to_string(s.ullVal)), out);
    default: {
      Number n;
      HRESULT hr = ToNumber(s, n);
      if (FAILED(hr)) return hr;
      return MakeText(Widen(std::to_string(n.i)), out);
    }
  }
}

HRESULT ToBool(const VARIANT& s, VARIANT* out) {
  if (s.vt == VT_BSTR) {
    std::u16string text = win::Trim(std::u16string_view(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)));
    if (win::EqualsNoCase(text, u"True") || win::EqualsNoCase(text, u"False")) {
      out->vt = VT_BOOL;
      out->boolVal = win::EqualsNoCase(text, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  Number n;
  HRESULT hr = ToNumber(s, n);
  if (FAILED(hr)) return hr;
  bool value = n.kind == Number::kUInt ? n.u != 0 : n.kind == Number::kReal ? n.d != 0 : n.i != 0;
  out->vt = VT_BOOL;
  out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- dates ----

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

bool ReadDigits(std::string_view& s, size_t minDigits, size_t maxDigits, unsigned& value) {
  size_t n = 0;
  value = 0;
  while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9') value = value * 10 + static_cast<unsigned>(s[n++] - '0');
  if (n < minDigits) return false;
  s.remove_prefix(n);
  return true;
}

bool ReadChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" (or with 'T'), "HH:MM[:SS]".
HRESULT ParseDate(std::u16string_view text, double& out) {
  std::string ascii = Ascii(text);
  std::string_view s = TrimAscii(ascii);
  SYSTEMTIME st{};
  st.wYear = 1899;
  st.wMonth = 12;
  st.wDay = 30;
  bool hasDate = s.size() >= 5 && s[4] == '-';
  if (hasDate) {
    unsigned y, m, d;
    if (!ReadDigits(s, 4, 4, y) || !ReadChar(s, '-') || !ReadDigits(s, 1, 2, m) || !ReadChar(s, '-') ||
        !ReadDigits(s, 1, 2, d))
      return DISP_E_TYPEMISMATCH;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    if (!s.empty() && !ReadChar(s, 'T') && !ReadChar(s, ' ')) return DISP_E_TYPEMISMATCH;
    s = TrimAscii(s);
  }
  if (!s.empty() || !hasDate) {
    unsigned h, mi, sec = 0;
    if (!ReadDigits(s, 1, 2, h) || !ReadChar(s, ':') || !ReadDigits(s, 2, 2, mi)) return DISP_E_TYPEMISMATCH;
    if (ReadChar(s, ':') && !ReadDigits(s, 2, 2, sec)) return DISP_E_TYPEMISMATCH;
    if (!s.empty()) return DISP_E_TYPEMISMATCH;
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(sec);
  }
  return SystemTimeToVariantTime(&st, &out) ? S_OK : DISP_E_TYPEMISMATCH;
}

// The date alone when there is no time, the time alone on the null date 1899-12-30.
std::u16string FormatDate(double date, bool& ok) {
  SYSTEMTIME st;
  ok = VariantTimeToSystemTime(date, &st) != FALSE;
  if (!ok) return {};
  std::u16string day = win::Format(u"%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
  std::u16string time = win::Format(u"%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
  if (st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30) return time;
  if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0) return day;
  return day + u" " + time;
}

// ---- the conversion ----

HRESULT Coerce(const VARIANT& s, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out);

HRESULT DefaultValue(IDispatch* disp, LCID lcid, VARIANT* result) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(result);
  return disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
}

HRESULT ToInterface(const VARIANT& s, VARTYPE vt, VARIANT* out) {
  if (s.vt != VT_EMPTY && s.vt != VT_UNKNOWN && s.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  out->vt = vt;
  out->punkVal = nullptr;
  if (s.vt == VT_EMPTY || !s.punkVal) return S_OK;
  void* p = nullptr;
  HRESULT hr = s.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
  if (FAILED(hr)) {
    out->vt = VT_EMPTY;
    return hr;
  }
  out->punkVal = static_cast<IUnknown*>(p);
  return S_OK;
}

template <class T>
HRESULT SetIntegral(const VARIANT& s, VARTYPE vt, T VARIANT::*field, VARIANT* out) {
  Number n;
  HRESULT hr = ToNumber(s, n);
  if (FAILED(hr)) return hr;
  T value{};
  hr = ToIntegral(n, value);
  if (FAILED(hr)) return hr;
  out->vt = vt;
  out->*field = value;
  return S_OK;
}

HRESULT Coerce(const VARIANT& s, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (s.vt == vt) return CopyValue(out, s);
  if ((s.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (vt == VT_VARIANT) return CopyValue(out, s);
  if (!IsValueType(vt)) return DISP_E_BADVARTYPE;
  if (vt == VT_EMPTY) {
    out->vt = VT_EMPTY;
    return S_OK;
  }
  if (vt == VT_NULL) {
    if (s.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(s, vt, out);
  if (s.vt == VT_DISPATCH) {
    // An object converts through its default property.
    if ((flags & VARIANT_NOVALUEPROP) || !s.pdispVal) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = DefaultValue(s.pdispVal, lcid, &value);
    if (FAILED(hr)) return hr;
    if (value.vt == VT_DISPATCH) {
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    hr = Coerce(value, lcid, flags | VARIANT_NOVALUEPROP, vt, out);
    VariantClear(&value);
    return hr;
  }
  if (s.vt == VT_NULL || s.vt == VT_UNKNOWN || s.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  switch (vt) {
    case VT_BSTR: return ToText(s, flags, out);
    case VT_BOOL: return ToBool(s, out);
    case VT_I1: return SetIntegral<CHAR>(s, vt, &VARIANT::cVal, out);
    case VT_UI1: return SetIntegral<BYTE>(s, vt, &VARIANT::bVal, out);
    case VT_I2: return SetIntegral<SHORT>(s, vt, &VARIANT::iVal, out);
    case VT_UI2: return SetIntegral<USHORT>(s, vt, &VARIANT::uiVal, out);
    case VT_I4: return SetIntegral<LONG>(s, vt, &VARIANT::lVal, out);
    case VT_UI4: return SetIntegral<ULONG>(s, vt, &VARIANT::ulVal, out);
    case VT_INT: return SetIntegral<INT>(s, vt, &VARIANT::intVal, out);
    case VT_UINT: return SetIntegral<UINT>(s, vt, &VARIANT::uintVal, out);
    case VT_I8: return SetIntegral<LONGLONG>(s, vt, &VARIANT::llVal, out);
    case VT_UI8: return SetIntegral<ULONGLONG>(s, vt, &VARIANT::ullVal, out);
    default: break;
  }

  if (vt == VT_DATE && s.vt == VT_BSTR) {
    double d = 0;
    HRESULT hr = ParseDate(std::u16string_view(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)), d);
    if (FAILED(hr)) return hr;
    out->vt = VT_DATE;
    out->date = d;
    return S_OK;
  }
  Number n;
  HRESULT hr = ToNumber(s, n);
  if (FAILED(hr)) return hr;
  switch (vt) {
    case VT_R8:
      out->vt = VT_R8;
      out->dblVal = ToDouble(n);
      return S_OK;
    case VT_R4: {
      double d = ToDouble(n);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out->vt = VT_R4;
      out->fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_DATE: {
      double d = ToDouble(n);
      if (!IsValidDate(d)) return DISP_E_OVERFLOW;
      out->vt = VT_DATE;
      out->date = d;
      return S_OK;
    }
    case VT_CY: {
      int64_t cy = 0;
      hr = ToCurrency(n, cy);
      if (FAILED(hr)) return hr;
      out->vt = VT_CY;
      out->cyVal.int64 = cy;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  if (!IsValidVarType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVarType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = CopyValue(&copy, *pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVarType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  HRESULT hr = Deref(pvargSrc, view);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  VariantInit(&copy);
  hr = CopyValue(&copy, view);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVarType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  VARIANT view;
  HRESULT hr = Deref(pvarSrc, view);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  hr = Coerce(view, lcid, wFlags, vt, &result);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

INT VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* lpSystemTime) {
  if (!lpSystemTime || !IsValidDate(vtime)) return FALSE;
  // The whole part counts days from 1899-12-30; the fraction is the time of that day even for
  // dates before it (-1.25 is 1899-12-29 06:00).
  double whole = std::trunc(vtime);
  int64_t days = static_cast<int64_t>(whole);
  int64_t seconds = static_cast<int64_t>(std::floor(std::fabs(vtime - whole) * 86400.0 + 0.5));
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(kOleEpoch + days, y, m, d);
  if (y > 9999) return FALSE;
  lpSystemTime->wYear = static_cast<WORD>(y);
  lpSystemTime->wMonth = static_cast<WORD>(m);
  lpSystemTime->wDay = static_cast<WORD>(d);
  // 1970-01-01 was a Thursday.
  lpSystemTime->wDayOfWeek = static_cast<WORD>((((kOleEpoch + days) % 7) + 7 + 4) % 7);
  lpSystemTime->wHour = static_cast<WORD>(seconds / 3600);
  lpSystemTime->wMinute = static_cast<WORD>(seconds / 60 % 60);
  lpSystemTime->wSecond = static_cast<WORD>(seconds % 60);
  lpSystemTime->wMilliseconds = 0;
  return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DOUBLE* pvtime) {
  if (!lpSystemTime || !pvtime) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59)
    return FALSE;
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kOleEpoch;
  double time = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
  *pvtime = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return TRUE;
}

// ---- numbers in a locale's form ----

namespace {

bool CommaDecimal(LCID lcid) { return (lcid & 0x3FF) == 0x07; }

}  // namespace

HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  std::u16string text = FormatReal(dblIn, 15);
  if (CommaDecimal(lcid))
    for (char16_t& c : text)
      if (c == u'.') c = u',';
  *pbstrOut = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

HRESULT VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG, DOUBLE* pdblOut) {
  if (!strIn || !pdblOut) return E_INVALIDARG;
  const char16_t decimal = CommaDecimal(lcid) ? u',' : u'.';
  const char16_t group = CommaDecimal(lcid) ? u'.' : u',';
  std::u16string text;
  for (const char16_t* p = strIn; *p; ++p) {
    if (*p == group) continue;
    text.push_back(*p == decimal ? u'.' : *p);
  }
  Number n;
  const HRESULT hr = ParseNumber(text, n);
  if (FAILED(hr)) return hr;
  *pdblOut = ToDouble(n);
  return S_OK;
}
