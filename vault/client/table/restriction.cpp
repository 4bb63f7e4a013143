#include "vault/client/table/restriction.h"

void CRestriction_Register::RegisterRestriction(int32_t id, CKorRestriction* restriction) {
  GetRegMap().emplace(id, restriction);
}

CKorRestriction* CRestriction_Register::GetRestriction(int32_t id) {
  const auto& map = GetRegMap();
  const auto found = map.find(id);
  return found == map.end() ? nullptr : found->second;
}

std::map<int32_t, CKorRestriction*>& CRestriction_Register::GetRegMap() {
  static auto* map = new std::map<int32_t, CKorRestriction*>();
  return *map;
}
