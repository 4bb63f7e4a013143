#include "platform/kernel/core/entity_api.h"

#include <vector>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/history/history_api.h"

namespace {
// The copy whose events are running (copied_entity answers from it).
struct CopyInProgress {
  const ENTITY_LIST* originals = nullptr;
  const std::vector<ENTITY*>* copies = nullptr;
};

CopyInProgress*& CurrentCopy() {
  static CopyInProgress* current = nullptr;
  return current;
}

void CheckLive(const ENTITY* entity) {
  if (!is_live_entity(entity)) sys_error(spaacis_api_errmod.message_code(0), "not a live entity");
}

std::vector<ENTITY*> CopyEntities(const ENTITY_LIST& entities) {
  ENTITY_LIST list;
  for (int i = 0; i < entities.count(); ++i)
    if (ENTITY* entity = entities[i]) {
      CheckLive(entity);
      list.add(entity);
    }
  // The list grows while it is scanned.
  for (int i = 0; i < list.count(); ++i) list[i]->copy_scan(list, SCAN_COPY, false);

  const uint64_t first_serial = next_entity_serial();
  std::vector<ENTITY*> copies;
  try {
    copies.reserve(static_cast<size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) copies.push_back(list[i]->copy_data(list, SCAN_COPY));
    for (ENTITY* copy : copies) copy->fix_pointers(copies.data(), SCAN_COPY);
    ATTRIB::link_chains(copies.data(), copies.size());
  } catch (...) {
    std::vector<ENTITY*> made = entities_made_since(first_serial);
    for (auto it = made.rbegin(); it != made.rend(); ++it) destroy_entity(*it);
    throw;
  }

  CopyInProgress progress{&list, &copies};
  CopyInProgress* const outer = CurrentCopy();
  CurrentCopy() = &progress;
  struct Restore {
    ~Restore() { CurrentCopy() = outer; }
    CopyInProgress* outer;
  } restore{outer};
  for (int i = 0; i < list.count(); ++i) copy_attrib(list[i], copies[static_cast<size_t>(i)]);
  return copies;
}
}  // namespace

ENTITY* copied_entity(const ENTITY* original) {
  const CopyInProgress* copy = CurrentCopy();
  if (!copy || !original) return nullptr;
  const int index = copy->originals->lookup(original);
  return index < 0 ? nullptr : (*copy->copies)[static_cast<size_t>(index)];
}

outcome api_copy_entity(ENTITY* entity, ENTITY*& copy) {
  return api_block([&] {
    copy = nullptr;
    CheckLive(entity);
    ENTITY_LIST list;
    list.add(entity);
    copy = CopyEntities(list).front();
  });
}

outcome api_copy_entity_list(const ENTITY_LIST& entities, ENTITY_LIST& copies) {
  return api_block([&] {
    const std::vector<ENTITY*> made = CopyEntities(entities);
    // The listed entities come first in the copy's list, in their order (holes left out).
    size_t at = 0;
    for (int i = 0; i < entities.count(); ++i)
      if (entities[i]) copies.add(made[at++]);
  });
}

outcome api_del_entity(ENTITY* entity) {
  return api_block([&] {
    CheckLive(entity);
    if (!entity->deletable()) sys_error(spaacis_api_errmod.message_code(0), std::string(entity->type_name()) + " is not deletable");
    entity->lose();
  });
}

outcome api_del_entity_list(ENTITY_LIST& entities) {
  return api_block([&] {
    for (int i = 0; i < entities.count(); ++i)
      if (ENTITY* entity = entities[i]) {
        // An entity lost with an earlier one (an attribute with its owner) is gone already.
        if (!is_live_entity(entity)) continue;
        if (!entity->deletable()) sys_error(spaacis_api_errmod.message_code(0), std::string(entity->type_name()) + " is not deletable");
        entity->lose();
      }
  });
}

outcome api_get_owner(ENTITY* entity, ENTITY*& owner) {
  return api_frame([&] {
    owner = nullptr;
    CheckLive(entity);
    owner = get_owner(entity);
  });
}
