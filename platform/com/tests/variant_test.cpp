#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <string>

#include "platform/com/safe_array.h"
#include "platform/com/variant_t.h"

namespace {

VARIANT Text(const char16_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

VARIANT Real(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

VARIANT Int4(LONG l) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = l;
  return v;
}

VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

VARIANT Date(double d) {
  VARIANT v = Real(d);
  v.vt = VT_DATE;
  return v;
}

// Six decimals without the locale (std::to_string would follow it).
std::string Fixed(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

// The converted value as text, for comparing results of any type in one table.
std::string Show(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_I1: return "I1 " + std::to_string(static_cast<int>(v.cVal));
    case VT_UI1: return "UI1 " + std::to_string(v.bVal);
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_UI2: return "UI2 " + std::to_string(v.uiVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_UI4: return "UI4 " + std::to_string(v.ulVal);
    case VT_I8: return "I8 " + std::to_string(v.llVal);
    case VT_UI8: return "UI8 " + std::to_string(v.ullVal);
    case VT_R4: return "R4 " + Fixed(v.fltVal);
    case VT_R8: return "R8 " + Fixed(v.dblVal);
    case VT_DATE: return "DATE " + Fixed(v.date);
    case VT_CY: return "CY " + std::to_string(v.cyVal.int64);
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    case VT_BSTR: {
      std::string s;
      for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) s += static_cast<char>(v.bstrVal[i]);
      return "BSTR " + s;
    }
    default: return "vt " + std::to_string(v.vt);
  }
}

struct Case {
  const char* what;
  VARIANT (*make)();
  VARTYPE to;
  HRESULT hr;
  const char* expect;  // Show() of the result when hr succeeds
};

const Case kCases[] = {
    {"text to R8 with a point", [] { return Text(u" 1234.5 "); }, VT_R8, S_OK, "R8 1234.500000"},
    {"text with exponent", [] { return Text(u"-2.5e3"); }, VT_R8, S_OK, "R8 -2500.000000"},
    {"comma is not a decimal point", [] { return Text(u"1,5"); }, VT_R8, DISP_E_TYPEMISMATCH, ""},
    {"word to number", [] { return Text(u"abc"); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
    {"empty text to number", [] { return Text(u""); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
    {"huge text", [] { return Text(u"1e400"); }, VT_R8, DISP_E_OVERFLOW, ""},
    {"text rounds to even", [] { return Text(u"2.5"); }, VT_I4, S_OK, "I4 2"},
    {"big integer text keeps precision", [] { return Text(u"9223372036854775807"); }, VT_I8, S_OK,
     "I8 9223372036854775807"},
    {"R8 2.5 to I4", [] { return Real(2.5); }, VT_I4, S_OK, "I4 2"},
    {"R8 3.5 to I4", [] { return Real(3.5); }, VT_I4, S_OK, "I4 4"},
    {"R8 -2.5 to I4", [] { return Real(-2.5); }, VT_I4, S_OK, "I4 -2"},
    {"R8 2.6 to I2", [] { return Real(2.6); }, VT_I2, S_OK, "I2 3"},
    {"R8 past I4", [] { return Real(2147483647.6); }, VT_I4, DISP_E_OVERFLOW, ""},
    {"R8 at I4 edge", [] { return Real(-2147483648.4); }, VT_I4, S_OK, "I4 -2147483648"},
    {"negative to UI1", [] { return Int4(-1); }, VT_UI1, DISP_E_OVERFLOW, ""},
    {"I4 to I2 overflow", [] { return Int4(40000); }, VT_I2, DISP_E_OVERFLOW, ""},
    {"R8 past R4", [] { return Real(1e300); }, VT_R4, DISP_E_OVERFLOW, ""},
    {"NaN to I4", [] { return Real(NAN); }, VT_I4, DISP_E_OVERFLOW, ""},
    {"true to I4", [] { return Bool(true); }, VT_I4, S_OK, "I4 -1"},
    {"true to R8", [] { return Bool(true); }, VT_R8, S_OK, "R8 -1.000000"},
    {"true to text", [] { return Bool(true); }, VT_BSTR, S_OK, "BSTR -1"},
    {"number to BOOL", [] { return Int4(7); }, VT_BOOL, S_OK, "BOOL -1"},
    {"zero to BOOL", [] { return Real(0); }, VT_BOOL, S_OK, "BOOL 0"},
    {"text True to BOOL", [] { return Text(u"true"); }, VT_BOOL, S_OK, "BOOL -1"},
    {"text False to BOOL", [] { return Text(u" FALSE"); }, VT_BOOL, S_OK, "BOOL 0"},
    {"text number to BOOL", [] { return Text(u"0"); }, VT_BOOL, S_OK, "BOOL 0"},
    {"text yes to BOOL", [] { return Text(u"yes"); }, VT_BOOL, DISP_E_TYPEMISMATCH, ""},
    {"empty to I4", Empty, VT_I4, S_OK, "I4 0"},
    {"empty to text", Empty, VT_BSTR, S_OK, "BSTR "},
    {"null to text", [] { VARIANT v = Empty(); v.vt = VT_NULL; return v; }, VT_BSTR, DISP_E_TYPEMISMATCH, ""},
    {"R8 to text", [] { return Real(0.1); }, VT_BSTR, S_OK, "BSTR 0.1"},
    {"R8 big to text", [] { return Real(1e20); }, VT_BSTR, S_OK, "BSTR 1E+20"},
    {"R8 negative to text", [] { return Real(-1234.5); }, VT_BSTR, S_OK, "BSTR -1234.5"},
    {"R8 15 digits", [] { return Real(1.0 / 3); }, VT_BSTR, S_OK, "BSTR 0.333333333333333"},
    {"R8 to CY", [] { return Real(1.23456); }, VT_CY, S_OK, "CY 12346"},
    {"CY to text", [] { VARIANT v = Empty(); v.vt = VT_CY; v.cyVal.int64 = -12500; return v; }, VT_BSTR, S_OK,
     "BSTR -1.25"},
    {"CY to I4 rounds to even", [] { VARIANT v = Empty(); v.vt = VT_CY; v.cyVal.int64 = 25000; return v; }, VT_I4,
     S_OK, "I4 2"},
    {"date to text", [] { return Date(36526.75); }, VT_BSTR, S_OK, "BSTR 2000-01-01 18:00:00"},
    {"date only", [] { return Date(45000); }, VT_BSTR, S_OK, "BSTR 2023-03-15"},
    {"time only", [] { return Date(0.5); }, VT_BSTR, S_OK, "BSTR 12:00:00"},
    {"text to date", [] { return Text(u"2000-01-01 18:00"); }, VT_DATE, S_OK, "DATE 36526.750000"},
    {"ISO text to date", [] { return Text(u"1899-12-29T06:00:00"); }, VT_DATE, S_OK, "DATE -1.250000"},
    {"bad date text", [] { return Text(u"2000-02-30"); }, VT_DATE, DISP_E_TYPEMISMATCH, ""},
    {"number past dates", [] { return Real(3e6); }, VT_DATE, DISP_E_OVERFLOW, ""},
    {"error to I4", [] { VARIANT v = Empty(); v.vt = VT_ERROR; v.scode = 5; return v; }, VT_I4,
     DISP_E_TYPEMISMATCH, ""},
};

}  // namespace

// Builds a locale whose decimal point is ',' in a temporary folder and makes it the process's
// numeric locale, so conversions that followed the locale would fail. False if that is not possible.
bool UseCommaLocale() {
  char dir[] = "/tmp/kor_locale_XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string source = std::string(dir) + "/comma";
  if (FILE* f = std::fopen(source.c_str(), "w")) {
    std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
  }
  std::string out = std::string(dir) + "/comma.UTF-8";
  const char* argv[] = {"localedef", "-c", "-i", source.c_str(), "-f", "UTF-8", out.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  bool ok = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (ok) waitpid(pid, &status, 0);
  setenv("LOCPATH", dir, 1);
  bool loaded = std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
  std::filesystem::remove_all(dir);  // the loaded locale stays mapped
  if (!loaded) return false;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  return std::string(buf) == "1,5";
}

TEST(VariantTest, ConversionsFollowTheAutomationRules) {
  // The decimal point must not follow the process locale.
  if (!UseCommaLocale()) GTEST_LOG_(INFO) << "no comma locale could be made; running under the current locale";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    VARIANT src = c.make();
    VARIANT dst;
    VariantInit(&dst);
    HRESULT hr = VariantChangeType(&dst, &src, 0, c.to);
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(dst.vt, c.to);
      EXPECT_EQ(Show(dst), c.expect);
    } else {
      EXPECT_EQ(dst.vt, VT_EMPTY);
    }
    VariantClear(&dst);
    VariantClear(&src);
  }
  std::setlocale(LC_NUMERIC, "C");
}

TEST(VariantTest, AlphaBoolAndInPlaceConversion) {
  VARIANT v = Bool(false);
  ASSERT_EQ(VariantChangeType(&v, &v, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(Show(v), "BSTR False");
  // A failed conversion leaves the variant as it was.
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Show(v), "BSTR False");
  VariantClear(&v);
}

TEST(VariantTest, ByRefSourcesAreFollowed) {
  VARIANT inner = Text(u"42");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 42);

  LONG value = 7;
  VARIANT lref;
  VariantInit(&lref);
  lref.vt = VT_BYREF | VT_I4;
  lref.plVal = &value;
  ASSERT_EQ(VariantCopyInd(&out, &lref), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 7);
  // A plain copy keeps the reference; clearing it frees nothing.
  ASSERT_EQ(VariantCopy(&out, &ref), S_OK);
  EXPECT_EQ(out.pvarVal, &inner);
  EXPECT_EQ(VariantClear(&out), S_OK);
  VariantClear(&inner);
}

TEST(VariantTest, CopyIsDeepAndBadTypesAreRefused) {
  VARIANT a = Text(u"text");
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  VariantClear(&a);
  EXPECT_EQ(Show(b), "BSTR text");
  VariantClear(&b);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
}

TEST(VariantTest, SystemTimeRoundTrips) {
  struct {
    SYSTEMTIME st;
    double date;
  } cases[] = {
      {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
      {{2000, 1, 6, 1, 18, 0, 0, 0}, 36526.75},
      {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},
      {{1900, 3, 4, 1, 0, 0, 0, 0}, 61.0},
      {{100, 1, 5, 1, 0, 0, 0, 0}, -657434.0},
      {{9999, 12, 5, 31, 23, 59, 59, 0}, 2958465.0 + 86399.0 / 86400},
  };
  for (const auto& c : cases) {
    double d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &d));
    EXPECT_DOUBLE_EQ(d, c.date);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
  }
  // Just under midnight rounds into the next day.
  SYSTEMTIME st{};
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 1e-9, &st));
  EXPECT_EQ(st.wDay, 31);
  EXPECT_EQ(st.wHour, 0);
  SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};
  double d;
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
}

TEST(VariantTest, WrapperExtractsByConversionAndThrowsOnFailure) {
  _variant_t text(u"2.5");
  EXPECT_EQ(static_cast<double>(text), 2.5);
  EXPECT_EQ(static_cast<int32_t>(text), 2);  // halves to even
  EXPECT_EQ(text.vt, VT_BSTR);                // extraction leaves the value as it was
  _variant_t flag(true);
  EXPECT_EQ(_bstr_t(flag), _bstr_t(u"-1"));
  _variant_t whole(int32_t{300});
  EXPECT_EQ(whole.vt, VT_I4);
  try {
    static_cast<void>(static_cast<BYTE>(whole));
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_OVERFLOW);
  }
  EXPECT_THROW(static_cast<void>(static_cast<double>(_variant_t(u"x"))), _com_error);

  _variant_t copy = text;
  EXPECT_TRUE(copy == text);
  copy.ChangeType(VT_R8);
  EXPECT_EQ(copy.vt, VT_R8);
  EXPECT_FALSE(copy == text);
  VARIANT raw = copy.Detach();
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(raw.dblVal, 2.5);
  EXPECT_EQ(_variant_t(int64_t{1} << 40).vt, VT_I8);
}
