#include "foundation/config/global_flags.h"

#include <gtest/gtest.h>

TEST(GlobalFlagsTest, PassVersionsStartUnset) {
  CKorPass pass;
  EXPECT_EQ(pass.GetDatabaseVersion(), -1);
  EXPECT_TRUE(pass.LessOrEqualVersion(-1));
  EXPECT_FALSE(pass.LessOrEqualVersion(0));
  pass.SetDBVersion(500);
  EXPECT_TRUE(pass.LessOrEqualVersion(500));
  EXPECT_FALSE(pass.LessOrEqualVersion(501));

  CGlobalFlags& flags = CGlobalFlags::StInstance();
  EXPECT_EQ(&flags, &CGlobalFlags::StInstance());
  EXPECT_FALSE(flags.GetDebugMode());
  EXPECT_EQ(flags.GetCurrentPass().GetDatabaseVersion(), -1);
  flags.GetCurrentPass().SetDBVersion(700);
  EXPECT_EQ(CGlobalFlags::StInstance().GetCurrentPass().GetDatabaseVersion(), 700);
  flags.SetDebugMode();
  EXPECT_TRUE(CGlobalFlags::StInstance().GetDebugMode());
}

TEST(GlobalFlagsTest, LoadNumberKeepersNest) {
  CKorPass& loaded = CGlobalFlags::StInstance().GetLoadedPass();
  loaded.SetDBVersion(42);
  {
    CDBLoadNumberKeeper outer(500);
    EXPECT_EQ(loaded.GetDatabaseVersion(), 500);
    {
      CDBLoadNumberKeeper inner(600);
      EXPECT_EQ(loaded.GetDatabaseVersion(), 600);
      CDBLoadNumberKeeper keep;  // changes nothing, restores 600
      loaded.SetDBVersion(650);
    }
    EXPECT_EQ(loaded.GetDatabaseVersion(), 500);
  }
  EXPECT_EQ(loaded.GetDatabaseVersion(), 42);
}

TEST(GlobalFlagsTest, UnitsManagerRegistersThroughItsConstructor) {
  struct Units : CKorUnitsManager {
    explicit Units(int units) : CKorUnitsManager(this), mUnits(units) {}
    Units(const Units& other) = default;
    int GetCurrentUnits() override { return mUnits; }
    int mUnits;
  };
  EXPECT_EQ(CKorUnitsManager::Instance(), nullptr);
  Units inches(254);
  EXPECT_EQ(CKorUnitsManager::Instance(), &inches);
  {
    Units copy(inches);  // a copy does not register
    EXPECT_EQ(CKorUnitsManager::Instance(), &inches);
  }
  EXPECT_EQ(CKorUnitsManager::Instance()->GetCurrentUnits(), 254);
}

TEST(GlobalFlagsTest, IdsCountFromOne) {
  CKorIDs ids;
  EXPECT_EQ(ids.GetNewID(), 1u);
  EXPECT_EQ(ids.GetNewID(), 2u);
  CKorIDs copy(ids);
  EXPECT_EQ(ids.GetNewID(), 3u);
  EXPECT_EQ(copy.GetNewID(), 3u);
}
