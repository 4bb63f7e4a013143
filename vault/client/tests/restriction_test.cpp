// The process-wide register of restrictions.

#include <gtest/gtest.h>

#include "vault/client/table/restriction.h"

namespace {

class TestRestriction : public CKorRestriction {
 public:
  using CKorRestriction::CKorRestriction;
  bool Check() const override { return mbSet; }
};

TEST(CRestriction_Register, FirstRegistrationOfAnIdStays) {
  TestRestriction on(true), off(false), other;
  EXPECT_TRUE(on.IsSet());
  EXPECT_FALSE(other.IsSet());
  other = on;
  EXPECT_TRUE(other.IsSet());

  EXPECT_EQ(CRestriction_Register::GetRestriction(5), nullptr);
  CRestriction_Register first(5, &on);
  CRestriction_Register::RegisterRestriction(5, &off);
  CRestriction_Register::RegisterRestriction(-1, &off);
  EXPECT_EQ(CRestriction_Register::GetRestriction(5), &on);
  EXPECT_EQ(CRestriction_Register::GetRestriction(-1), &off);
  EXPECT_EQ(CRestriction_Register::GetRestriction(6), nullptr);
  EXPECT_EQ(CRestriction_Register::GetRegMap().size(), 2u);
}

}  // namespace
