#pragma once
// Cached document-management attributes: the helpers through which the attribute caches that
// documents, links and attribute blocks keep (CKorAttrCache) are set and read.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "suitelibs/markupreader/any_attribute.h"
#include "suitelibs/markupreader/cache_attribute.h"
#include "vault/server/dm_types.h"

// One attribute as callers pass it: name and value.
using CKorAttrPair = std::pair<std::u16string, CAnyAttribute>;
using CKorAttrList = std::vector<CKorAttrPair>;

class VectorCacheAttrHelpers {
 public:
  // An empty value marks a present entry removed (an absent name is ignored); any other value
  // sets the entry (value, owner, mode, state 0, internal). With record set and a server
  // transaction open, the old cache is recorded in the transaction first. Returns true.
  static bool SetAttributes(const CKorAttrList& attributes, const std::u16string& owner, CKorAttrCache& cache,
                            KORDM::_DM_ACCESS_MODE mode, bool record);
  // Copies each requested value that exists, is readable by the user and is not removed; false
  // when any could not be copied. An empty list receives every readable, not removed entry.
  static bool GetAttributes(CKorAttrList& attributes, const std::u16string& user, const CKorAttrCache& cache);
  // The user is the service identity or the owner, or the attribute's mode lets others do what
  // is requested (READ < WRITE; a request for NO is always permitted).
  static bool isAttributePermitted(const std::u16string& user, const CKorCacheAttribute& attribute,
                                   KORDM::_DM_ACCESS_MODE requested);
  // Diagnostics only.
  static void TRACE_ATTR_CACHE(const CKorAttrCache& cache);
  static void DEBUG_PRINT_ATTRIBUTES(const CKorAttrList& attributes);

  // The user under which the server layer reads attributes with full rights: the product-key
  // value "ServiceIdentity"; empty when it is not configured (then no user has these rights).
  static std::u16string ServiceIdentity();
};
