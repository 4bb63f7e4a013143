#include <gtest/gtest.h>

#include <set>

#include "platform/win/text.h"
#include "platform/win/uuid.h"

namespace {

std::u16string ToText(const UUID& u) {
  RPC_WSTR s = nullptr;
  EXPECT_EQ(UuidToStringW(&u, &s), RPC_S_OK);
  std::u16string out = s ? s : u"";
  RpcStringFreeW(&s);
  EXPECT_EQ(s, nullptr);
  return out;
}

}  // namespace

TEST(Uuid, TextFormAndByteLayout) {
  UUID u{};
  ASSERT_EQ(UuidFromStringW(u"00112233-4455-6677-8899-AABBCCDDEEFF", &u), RPC_S_OK);
  EXPECT_EQ(u.Data1, 0x00112233u);
  EXPECT_EQ(u.Data2, 0x4455);
  EXPECT_EQ(u.Data3, 0x6677);
  uint8_t bytes[16];
  win::GuidToBytes(u, bytes);
  const uint8_t want[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(0, memcmp(bytes, want, 16));
  EXPECT_EQ(ToText(u), u"00112233-4455-6677-8899-aabbccddeeff");

  const char16_t* bad[] = {u"{00112233-4455-6677-8899-aabbccddeeff}", u"00112233-4455-6677-8899-aabbccddeef",
                           u"00112233-4455-6677-8899_aabbccddeeff", u"0011223g-4455-6677-8899-aabbccddeeff", u""};
  for (const char16_t* text : bad) {
    UUID v{};
    EXPECT_EQ(UuidFromStringW(text, &v), RPC_S_INVALID_STRING_UUID) << win::ToUtf8(text);
  }
}

TEST(Uuid, CreatedUuidsCarryVersionAndVariantAndRoundTrip) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 50; ++i) {
    UUID r{}, s{};
    ASSERT_EQ(UuidCreate(&r), RPC_S_OK);
    RPC_STATUS st = UuidCreateSequential(&s);
    EXPECT_TRUE(st == RPC_S_OK || st == RPC_S_UUID_LOCAL_ONLY);
    EXPECT_EQ(r.Data3 >> 12, 4);  // random
    EXPECT_EQ(s.Data3 >> 12, 1);  // time-based
    EXPECT_EQ(r.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(s.Data4[0] & 0xC0, 0x80);
    for (const UUID& u : {r, s}) {
      std::u16string text = ToText(u);
      EXPECT_TRUE(seen.insert(text).second);
      UUID back{};
      ASSERT_EQ(UuidFromStringW(text.c_str(), &back), RPC_S_OK);
      EXPECT_EQ(back, u);
    }
  }
}

TEST(Uuid, NilAndCompare) {
  RPC_STATUS st = -1;
  UUID nil{1, 2, 3, {4}};
  UuidCreateNil(&nil);
  EXPECT_TRUE(UuidIsNil(&nil, &st));
  EXPECT_EQ(st, RPC_S_OK);
  EXPECT_TRUE(UuidIsNil(nullptr, &st));
  UUID fromNull{1, 2, 3, {4}};
  EXPECT_EQ(UuidFromStringW(nullptr, &fromNull), RPC_S_OK);
  EXPECT_TRUE(UuidIsNil(&fromNull, &st));

  // Fields compare as numbers, not as the bytes in memory: Data1 0x100 sorts after 0xFF even
  // though its first byte in memory is smaller.
  struct Case { const char16_t* a; const char16_t* b; int want; } cases[] = {
      {u"00000100-0000-0000-0000-000000000000", u"000000ff-0000-0000-0000-000000000000", 1},
      {u"00000000-0100-0000-0000-000000000000", u"00000000-00ff-0000-0000-000000000000", 1},
      {u"00000000-0000-0000-0000-000000000001", u"00000000-0000-0000-0000-000000000002", -1},
      {u"00000000-0000-0000-8000-000000000000", u"00000000-0000-0000-7f00-000000000000", 1},
      {u"a0000000-0000-0000-0000-000000000000", u"A0000000-0000-0000-0000-000000000000", 0},
  };
  for (const auto& c : cases) {
    UUID a{}, b{};
    ASSERT_EQ(UuidFromStringW(c.a, &a), RPC_S_OK);
    ASSERT_EQ(UuidFromStringW(c.b, &b), RPC_S_OK);
    EXPECT_EQ(UuidCompare(&a, &b, &st), c.want) << win::ToUtf8(c.a);
    EXPECT_EQ(UuidCompare(&b, &a, &st), -c.want);
    EXPECT_EQ(UuidEqual(&a, &b, &st), c.want == 0);
  }
  UUID some{};
  UuidCreate(&some);
  EXPECT_EQ(UuidCompare(nullptr, &nil, &st), 0);
  EXPECT_EQ(UuidCompare(&some, nullptr, &st), 1);
}
