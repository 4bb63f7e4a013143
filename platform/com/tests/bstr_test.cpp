#include "platform/com/bstr.h"
#include "platform/com/com_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

TEST(BstrTest, KeepsLengthPrefixAndEmbeddedZeros) {
  const char16_t text[] = {u'a', 0, u'b', 0, u'c'};
  BSTR b = SysAllocStringLen(text, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(SysStringByteLen(b), 10u);
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(std::u16string_view(b, 5), std::u16string_view(text, 5));
  EXPECT_EQ(b[5], 0);  // terminated after the full length

  // Reallocating from inside the same string copies before freeing.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 2, 3));
  EXPECT_EQ(std::u16string_view(b, SysStringLen(b)), std::u16string_view(text + 2, 3));
  SysFreeString(b);
}

TEST(BstrTest, NullAndByteLengths) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  BSTR empty = SysAllocStringLen(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);

  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(0, std::memcmp(odd, "abc\0\0", 5));
  SysFreeString(odd);

  BSTR s = SysAllocString(u"xyz");
  ASSERT_TRUE(SysReAllocString(&s, u"longer text"));
  EXPECT_EQ(std::u16string_view(s), u"longer text");
  EXPECT_EQ(SysStringLen(s), 11u);
  SysFreeString(s);
}

TEST(BstrTest, WrapperSharesCopiesAndComparesWholeLength) {
  _bstr_t a(u"gr\u00FC\u00DF");
  _bstr_t b = a;
  EXPECT_EQ(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));  // shared
  EXPECT_STREQ(static_cast<const char*>(b), "gr\xC3\xBC\xC3\x9F");              // UTF-8
  EXPECT_THROW(b.Detach(), _com_error);                                         // still shared
  b += _bstr_t(u"e");
  EXPECT_EQ(a.length(), 4u);
  EXPECT_EQ(b.length(), 5u);
  EXPECT_TRUE(a < b);

  const char16_t withZero[] = {u'x', 0, u'y'};
  _bstr_t z(SysAllocStringLen(withZero, 3), false);
  _bstr_t x(u"x");
  EXPECT_EQ(z.length(), 3u);
  EXPECT_FALSE(z == x);
  EXPECT_TRUE(x < z);
  _bstr_t joined = z + x;
  EXPECT_EQ(joined.length(), 4u);
  EXPECT_EQ(std::u16string_view(joined, 4), std::u16string_view(u"x\0yx", 4));

  // No text and empty text compare equal; only no text is "!".
  _bstr_t none, empty(u"");
  EXPECT_TRUE(none == empty);
  EXPECT_TRUE(!none);
  EXPECT_FALSE(!empty);

  BSTR detached = joined.Detach();
  EXPECT_EQ(SysStringLen(detached), 4u);
  SysFreeString(detached);
  EXPECT_EQ(joined.length(), 0u);
  *none.GetAddress() = SysAllocString(u"filled");
  EXPECT_TRUE(none == u"filled");
}
