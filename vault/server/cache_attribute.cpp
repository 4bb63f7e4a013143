#include "vault/server/cache_attribute.h"

#include "foundation/config/general_info.h"
#include "platform/win/registry.h"

namespace {

int AccessLevel(int32_t mode) {
  switch (mode) {
    case KORDM::ACCESS_MODE_READ:
      return 1;
    case KORDM::ACCESS_MODE_WRITE:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

bool VectorCacheAttrHelpers::SetAttributes(const CKorAttrList& attributes, const std::u16string& owner,
                                           CKorAttrCache& cache, KORDM::_DM_ACCESS_MODE mode, bool record) {
  // Transactions are not kept by this server layer, so there is never one to record into.
  (void)record;
  for (const CKorAttrPair& pair : attributes) {
    if (pair.second.isEmpty()) {
      auto it = cache.find(pair.first);
      if (it == cache.end()) continue;
      it->second.mValue = CAnyAttribute();
      it->second.mState = CKorCacheAttribute::eRemoved;
    } else {
      cache[pair.first] = CKorCacheAttribute(pair.second, owner, mode, CKorCacheAttribute::eSet, true);
    }
  }
  return true;
}

bool VectorCacheAttrHelpers::GetAttributes(CKorAttrList& attributes, const std::u16string& user,
                                           const CKorAttrCache& cache) {
  auto readable = [&user](const CKorCacheAttribute& entry) {
    return entry.mState != CKorCacheAttribute::eRemoved &&
           isAttributePermitted(user, entry, KORDM::ACCESS_MODE_READ);
  };
  if (attributes.empty()) {
    for (const auto& [name, entry] : cache)
      if (readable(entry)) attributes.emplace_back(name, entry.mValue);
    return true;
  }
  bool all = true;
  for (CKorAttrPair& pair : attributes) {
    auto it = cache.find(pair.first);
    if (it != cache.end() && readable(it->second))
      pair.second = it->second.mValue;
    else
      all = false;
  }
  return all;
}

bool VectorCacheAttrHelpers::isAttributePermitted(const std::u16string& user, const CKorCacheAttribute& attribute,
                                                  KORDM::_DM_ACCESS_MODE requested) {
  // The machine setting is read only when the cheaper rules leave the answer open.
  if (user == attribute.mOwner || AccessLevel(attribute.mAccess) >= AccessLevel(requested)) return true;
  const std::u16string identity = ServiceIdentity();
  return !identity.empty() && user == identity;
}

void VectorCacheAttrHelpers::TRACE_ATTR_CACHE(const CKorAttrCache&) {}

void VectorCacheAttrHelpers::DEBUG_PRINT_ATTRIBUTES(const CKorAttrList&) {}

std::u16string VectorCacheAttrHelpers::ServiceIdentity() {
  // A value of the product key under the local machine, set by the installation.
  char16_t buffer[512] = {};
  DWORD size = sizeof(buffer);
  const CStringW key = CKorGeneralInfo().GetProductRegPath();
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.GetString(), u"ServiceIdentity", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS)
    return {};
  return std::u16string(buffer);
}
