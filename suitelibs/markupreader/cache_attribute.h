#pragma once
// CKorCacheAttribute: one cached attribute of a document, a link or a tree object (its value, the
// user who owns it, the access other users have, its state and whether it is kept in the
// document's own description), and the attribute cache that maps names to them. The markup
// reader fills such caches from descriptions; the vault layers and the tree keep them.

#include <cstdint>
#include <map>
#include <string>

#include "suitelibs/markupreader/any_attribute.h"

class CKorCacheAttribute {
 public:
  enum eState : int32_t { eSet = 0, eRemoved = 1, eLoaded = 2 };

  CKorCacheAttribute() = default;
  CKorCacheAttribute(const CAnyAttribute& value, const std::u16string& owner, int32_t access, int32_t state,
                     bool internal)
      : mValue(value), mOwner(owner), mAccess(access), mState(state), mInternal(internal) {}
  CKorCacheAttribute(const CKorCacheAttribute&) = default;
  CKorCacheAttribute& operator=(const CKorCacheAttribute&) = default;
  virtual ~CKorCacheAttribute() = default;

  CAnyAttribute mValue;   // empty for a removed attribute
  std::u16string mOwner;  // user who owns it, or "System"
  int32_t mAccess = 0;    // KORDM::_DM_ACCESS_MODE granted to other users
  int32_t mState = 0;     // eState
  bool mInternal = false;
};

// An attribute cache: name -> cached attribute, names in code-unit order.
using CKorAttrCache = std::map<std::u16string, CKorCacheAttribute>;
