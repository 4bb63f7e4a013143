#include "platform/com/unknown.h"

#include <gtest/gtest.h>

#include "platform/com/stream.h"

namespace outer {
KOR_INTERFACE(INested, "{11223344-5566-7788-99AA-BBCCDDEEFF00}") : IUnknown {};
}  // namespace outer
class CThing;
KOR_DECLARE_UUID(CThing, "A1B2C3D4-0001-0002-0304-05060708090A")

TEST(UnknownTest, IdsComeFromTheLiteralInWindowsLayout) {
  const GUID& g = KOR_UUIDOF(outer::INested);
  EXPECT_EQ(g.Data1, 0x11223344u);
  EXPECT_EQ(g.Data2, 0x5566);
  EXPECT_EQ(g.Data3, 0x7788);
  uint8_t bytes[16];
  win::GuidToBytes(g, bytes);
  const uint8_t want[16] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  EXPECT_EQ(0, memcmp(bytes, want, 16));
  EXPECT_EQ(win::GuidToString(kor_uuidof<CThing>()), u"{A1B2C3D4-0001-0002-0304-05060708090A}");
  EXPECT_TRUE(IsEqualIID(IID_IStream, KOR_UUIDOF(IStream)));
  EXPECT_EQ(win::GuidToString(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(&KOR_UUIDOF(IStream), &kor_uuidof<IStream>());
}
