#include <gtest/gtest.h>

#include <climits>

#include "platform/win/clock.h"
#include "platform/win/errors.h"
#include "platform/win/text.h"

TEST(Text, Utf8RoundTripAndBadBytes) {
  const std::u16string wide = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
  EXPECT_EQ(win::ToUtf16(win::ToUtf8(wide)), wide);
  EXPECT_EQ(win::ToUtf8(u"\u00E9"), "\xC3\xA9");
  // A stray continuation byte, a truncated sequence and an overlong form each become U+FFFD.
  EXPECT_EQ(win::ToUtf16("a\x80" "b"), u"a\uFFFDb");
  EXPECT_EQ(win::ToUtf16("a\xE2\x82"), u"a\uFFFD\uFFFD");
  EXPECT_EQ(win::ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
  // A lone surrogate cannot be written as UTF-8.
  EXPECT_EQ(win::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, CaseBlindCompare) {
  struct Case { const char16_t* a; const char16_t* b; int sign; } cases[] = {
      {u"Software", u"SOFTWARE", 0}, {u"\u00C4rger", u"\u00E4RGER", 0}, {u"abc", u"abd", -1},
      {u"abc", u"ab", 1},           {u"", u"", 0},                      {u"_", u"a", -1},  // '_' < 'a' after lower-casing
  };
  for (const auto& c : cases) {
    int r = _wcsicmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << win::ToUtf8(c.a) << " vs " << win::ToUtf8(c.b);
  }
  EXPECT_EQ(_wcsnicmp(u"HELLOx", u"helloY", 5), 0);
}

TEST(Text, FormatFollowsMicrosoftConversions) {
  struct Case { std::u16string got; const char16_t* want; } cases[] = {
      {win::Format(u"%s|%S|%hs|%ls", u"w\u00E9", "n\xC3\xA9", "h", u"l"), u"w\u00E9|n\u00E9|h|l"},
      {win::Format(u"%5d|%-5d|%05d|%x|%X", 42, 42, -42, 255, 255), u"   42|42   |-0042|ff|FF"},
      {win::Format(u"%ld|%lu|%I64d|%lld", -1, 4294967295u, -5000000000LL, 7LL), u"-1|4294967295|-5000000000|7"},
      {win::Format(u"%.3f|%g|%e|%%", 3.14159, 0.5, 1.0), u"3.142|0.5|1.000000e+00|%"},
      {win::Format(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][ab]"},
      {win::Format(u"%c%c%*d", u'\u00E9', u'x', 4, 7), u"\u00E9x   7"},
      {win::Format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << win::ToUtf8(c.got);

  char16_t small[4];
  EXPECT_EQ(swprintf_s(small, 4, u"%d", 12345), -1);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(_snwprintf(small, 4, u"%d", 12345), -1);
  EXPECT_EQ(std::u16string(small), u"123");
}

TEST(Text, NumberParsingAsTheCRuntime) {
  struct Case { const char16_t* text; int32_t value; } ints[] = {
      {u"  42abc", 42}, {u"-17", -17}, {u"+8", 8}, {u"x1", 0}, {u"", 0},
      {u"99999999999", INT_MAX}, {u"-99999999999", INT_MIN}, {u"\t\n 7", 7},
  };
  for (const auto& c : ints) EXPECT_EQ(_wtoi(c.text), c.value) << win::ToUtf8(c.text);

  char16_t* end = nullptr;
  const char16_t* text = u" 1.5e3xyz";
  EXPECT_DOUBLE_EQ(wcstod(text, &end), 1500.0);
  EXPECT_EQ(end - text, 6);
  const char16_t* comma = u"2,5";
  EXPECT_DOUBLE_EQ(wcstod(comma, &end), 2.0);  // '.' is the only decimal point
  EXPECT_EQ(end - comma, 1);
  const char16_t* none = u"abc";
  EXPECT_EQ(wcstod(none, &end), 0.0);
  EXPECT_EQ(end, none);
  EXPECT_EQ(wcstoul(u"-2", nullptr, 10), 0xFFFFFFFEu);
  EXPECT_EQ(wcstoul(u"0x1F", nullptr, 16), 31u);
  EXPECT_EQ(wcstol(u"ff", nullptr, 16), 255);
  char16_t buf[40];
  EXPECT_EQ(std::u16string(_itow(-123, buf, 10)), u"-123");
  EXPECT_EQ(std::u16string(_itow(-1, buf, 16)), u"ffffffff");
}

TEST(Text, CodePageConversionsReportShortBuffers) {
  char16_t w[3];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char a[8];
  int n = WideCharToMultiByte(CP_UTF8, 0, u"\u00E9!", -1, a, 8, nullptr, nullptr);
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(a, "\xC3\xA9!");
}

TEST(Clock, TickSourceIsReplaceableAndWraps) {
  win::SetTickSource([] { return 0x1'0000'0005ull; });
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(GetTickCount64(), 0x1'0000'0005ull);
  win::SetTickSource(nullptr);
  EXPECT_GT(GetTickCount64(), 0u);
}

TEST(Clock, FileTimeRoundTrip) {
  SYSTEMTIME st{2024, 2, 0, 29, 13, 45, 30, 250};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(back.wMilliseconds, 250);
}

// One conversion serves the clock and the file times: it rounds down to the second before a time
// earlier than 1970 and counts the nanoseconds forward from there.
TEST(Clock, FileTimeToUnixTime) {
  const struct {
    int64_t seconds, nanoseconds;
  } cases[] = {{1700000000, 0}, {1000000000, 500000000}, {0, 0}, {-1, 500000000}, {-86400, 100}};
  for (const auto& c : cases) {
    const timespec ts = UnixTimeFromFileTime(FileTimeFromUnix(c.seconds, c.nanoseconds));
    EXPECT_EQ(ts.tv_sec, c.seconds) << c.seconds << "." << c.nanoseconds;
    EXPECT_EQ(ts.tv_nsec, c.nanoseconds) << c.seconds << "." << c.nanoseconds;
  }
  // Half a second before 1970 is 23:59:59.500 of the last day of 1969.
  const FILETIME before = FileTimeFromUnix(-1, 500000000);
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&before, &st));
  EXPECT_EQ(st.wYear, 1969);
  EXPECT_EQ(st.wSecond, 59);
  EXPECT_EQ(st.wMilliseconds, 500);
}

#include "platform/win/guid.h"

TEST(Guid, StringAndByteLayout) {
  auto g = win::GuidFromString(u"{8509A097-9818-4DFE-A3BF-3E1C16DDA5DE}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Data1, 0x8509A097u);
  EXPECT_EQ(g->Data4[0], 0xA3);
  EXPECT_EQ(win::GuidToString(*g), u"{8509A097-9818-4DFE-A3BF-3E1C16DDA5DE}");
  EXPECT_EQ(win::GuidFromString(u"8509a097-9818-4dfe-a3bf-3e1c16dda5de"), g);
  uint8_t bytes[16];
  win::GuidToBytes(*g, bytes);
  EXPECT_EQ(bytes[0], 0x97);  // Data1 is little-endian in memory
  EXPECT_EQ(bytes[4], 0x18);
  EXPECT_EQ(bytes[8], 0xA3);
  EXPECT_EQ(win::GuidFromBytes(bytes), *g);
  for (const char16_t* bad : {u"", u"{8509A097-9818-4DFE-A3BF-3E1C16DDA5D}", u"{8509A097+9818-4DFE-A3BF-3E1C16DDA5DE}",
                              u"8509A097-9818-4DFE-A3BF-3E1C16DDA5DG"})
    EXPECT_FALSE(win::GuidFromString(bad)) << win::ToUtf8(bad);
}
