#include "platform/markupreader/any_attribute.h"

#include <gtest/gtest.h>

TEST(AnyAttribute, DefaultIsEmpty) {
  CAnyAttribute a;
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.Type(), CAnyAttribute::eEmpty);
  EXPECT_EQ(a.ByteSize(), 0u);
}
