// The attribute cache rules: setting, removing, reading for a user and the permission table.

#include "vault/server/cache_attribute.h"

#include <gtest/gtest.h>

#include "vault/server/tests/vault_test_env.h"

namespace {

using KORDM::ACCESS_MODE_NO;
using KORDM::ACCESS_MODE_READ;
using KORDM::ACCESS_MODE_WRITE;

class CacheAttributeTest : public vaulttest::VaultEnv {};

TEST_F(CacheAttributeTest, PermissionFollowsOwnerServiceIdentityAndAccessLevel) {
  SetMachineValue(u"ServiceIdentity", u"vault-service");
  struct Case {
    const char16_t* user;
    KORDM::_DM_ACCESS_MODE access;
    KORDM::_DM_ACCESS_MODE requested;
    bool permitted;
  } cases[] = {
      {u"ann", ACCESS_MODE_NO, ACCESS_MODE_WRITE, true},    // the owner may do anything
      {u"bob", ACCESS_MODE_NO, ACCESS_MODE_READ, false},
      {u"bob", ACCESS_MODE_NO, ACCESS_MODE_NO, true},       // asking for nothing is always allowed
      {u"bob", ACCESS_MODE_READ, ACCESS_MODE_READ, true},
      {u"bob", ACCESS_MODE_READ, ACCESS_MODE_WRITE, false},
      {u"bob", ACCESS_MODE_WRITE, ACCESS_MODE_WRITE, true},
      {u"bob", ACCESS_MODE_WRITE, ACCESS_MODE_READ, true},
      {u"vault-service", ACCESS_MODE_NO, ACCESS_MODE_WRITE, true},
      {u"", ACCESS_MODE_NO, ACCESS_MODE_READ, false},
  };
  for (const Case& c : cases) {
    CKorCacheAttribute attribute(CAnyAttribute(1), u"ann", c.access, CKorCacheAttribute::eSet, true);
    EXPECT_EQ(VectorCacheAttrHelpers::isAttributePermitted(c.user, attribute, c.requested), c.permitted)
        << win::ToUtf8(c.user) << " access " << c.access << " requested " << c.requested;
  }
}

TEST_F(CacheAttributeTest, WithoutAServiceIdentityNoUserHasFullRights) {
  CKorCacheAttribute attribute(CAnyAttribute(1), u"ann", ACCESS_MODE_NO, CKorCacheAttribute::eSet, true);
  EXPECT_EQ(VectorCacheAttrHelpers::ServiceIdentity(), u"");
  EXPECT_FALSE(VectorCacheAttrHelpers::isAttributePermitted(u"", attribute, ACCESS_MODE_READ));
}

TEST_F(CacheAttributeTest, SettingRemovingAndReadingFollowTheRules) {
  CKorAttrCache cache;
  cache[u"Old"] = CKorCacheAttribute(CAnyAttribute(u"x"), u"System", ACCESS_MODE_READ, CKorCacheAttribute::eLoaded, false);
  EXPECT_TRUE(VectorCacheAttrHelpers::SetAttributes(
      {{u"New", CAnyAttribute(5)}, {u"Old", CAnyAttribute()}, {u"Absent", CAnyAttribute()}, {u"Hidden", CAnyAttribute(7)}},
      u"ann", cache, ACCESS_MODE_NO, true));

  EXPECT_EQ(cache.count(u"Absent"), 0u);  // removing what is not there adds nothing
  const CKorCacheAttribute& old = cache.at(u"Old");
  EXPECT_EQ(old.mState, CKorCacheAttribute::eRemoved);
  EXPECT_TRUE(old.mValue.isEmpty());
  EXPECT_EQ(old.mOwner, u"System");  // owner and access stay on removal
  const CKorCacheAttribute& added = cache.at(u"New");
  EXPECT_EQ(added.mOwner, u"ann");
  EXPECT_EQ(added.mAccess, ACCESS_MODE_NO);
  EXPECT_EQ(added.mState, CKorCacheAttribute::eSet);
  EXPECT_TRUE(added.mInternal);

  // Requested names: copied when readable and not removed; the others fail and stay as given.
  CKorAttrList asked = {{u"New", {}}, {u"Old", CAnyAttribute(u"keep")}, {u"Nope", {}}};
  EXPECT_FALSE(VectorCacheAttrHelpers::GetAttributes(asked, u"ann", cache));
  EXPECT_EQ(asked[0].second, CAnyAttribute(5));
  EXPECT_EQ(asked[1].second, CAnyAttribute(u"keep"));
  CKorAttrList byOther = {{u"New", {}}};
  EXPECT_FALSE(VectorCacheAttrHelpers::GetAttributes(byOther, u"bob", cache));
  CKorAttrList one = {{u"Hidden", {}}};
  EXPECT_TRUE(VectorCacheAttrHelpers::GetAttributes(one, u"ann", cache));

  // An empty request lists every readable, not removed entry in name order.
  cache[u"Public"] = CKorCacheAttribute(CAnyAttribute(1), u"System", ACCESS_MODE_READ, CKorCacheAttribute::eSet, true);
  CKorAttrList all;
  EXPECT_TRUE(VectorCacheAttrHelpers::GetAttributes(all, u"bob", cache));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].first, u"Public");
  all.clear();
  VectorCacheAttrHelpers::GetAttributes(all, u"ann", cache);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].first, u"Hidden");
  EXPECT_EQ(all[1].first, u"New");
  EXPECT_EQ(all[2].first, u"Public");
}

}  // namespace
