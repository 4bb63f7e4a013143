#include "platform/kernel/core/attrib.h"

#include <unordered_set>
#include <vector>

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/save/record_io.h"

ENTITY_TYPE_DEF(ATTRIB, ENTITY, "attrib", 1)

ATTRIB::ATTRIB(ENTITY* owner) {
  if (owner) Attach(owner);
}

ATTRIB::ATTRIB(const ATTRIB& other) : ENTITY(other) {}

ATTRIB::~ATTRIB() = default;

void ATTRIB::Attach(ENTITY* owner) {
  backup();
  owner->backup();
  ATTRIB* last = owner->m_attrib;
  while (last && last->m_next) last = last->m_next;
  if (last) {
    last->backup();
    last->m_next = this;
  } else {
    owner->m_attrib = this;
  }
  m_owner = owner;
  m_previous = last;
  m_next = nullptr;
}

void ATTRIB::unhook() {
  if (!m_owner) return;
  backup();
  if (m_previous) {
    m_previous->backup();
    m_previous->m_next = m_next;
  } else {
    m_owner->backup();
    m_owner->m_attrib = m_next;
  }
  if (m_next) {
    m_next->backup();
    m_next->m_previous = m_previous;
  }
  m_owner = nullptr;
  m_next = nullptr;
  m_previous = nullptr;
}

void ATTRIB::move(ENTITY* new_owner) {
  if (new_owner == m_owner) return;
  unhook();
  if (new_owner) Attach(new_owner);
}

void ATTRIB::lose() {
  if (is_losing()) return;
  unhook();
  ENTITY::lose();
}

void ATTRIB::split_owner(ENTITY*) {}
void ATTRIB::merge_owner(ENTITY*, logical) {}
void ATTRIB::trans_owner(const SPAtransf&) {}
void ATTRIB::copy_owner(ENTITY*) {}
void ATTRIB::replace_owner(ENTITY*, logical) {}
void ATTRIB::reverse_owner() {}
void ATTRIB::warp_owner(law*) {}
void ATTRIB::to_tolerant_owner(ENTITY*) {}
void ATTRIB::from_tolerant_owner(ENTITY*) {}

void ATTRIB::save_common(ENTITY_LIST& list) const {
  write_id_level("attrib", 1);
  ENTITY::save_common(list);
  const ATTRIB* next = m_next;
  while (next && !next->savable()) next = next->m_next;
  write_ptr(next, list);
  write_ptr(m_owner, list);
}

void ATTRIB::restore_common() {
  ENTITY::restore_common();
  m_next = reinterpret_cast<ATTRIB*>(read_ptr());
  m_owner = read_ptr();
}

void ATTRIB::copy_common(ENTITY_LIST& list, const ATTRIB* from, SCAN_TYPE reason) {
  ENTITY::copy_common(list, from, reason);
  const ATTRIB* next = from->m_next;
  while (next && list.lookup(next) < 0) next = next->m_next;
  m_next = reinterpret_cast<ATTRIB*>(index_pointer(next, list));
  m_owner = index_pointer(from->m_owner, list);
  m_previous = nullptr;
}

void ATTRIB::fix_common(ENTITY* array[], SCAN_TYPE reason) {
  ENTITY::fix_common(array, reason);
  m_next = static_cast<ATTRIB*>(read_array_checked(array, reinterpret_cast<ENTITY*>(m_next), is_ATTRIB, "attribute"));
  m_owner = read_array(array, m_owner);
}

void ATTRIB::fixup_copy(ATTRIB* rollback) const {
  ENTITY::fixup_copy(rollback);
  rollback->m_owner = m_owner;
  rollback->m_next = m_next;
  rollback->m_previous = m_previous;
}

void ATTRIB::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, bool dpcpy_skip) const {
  ENTITY::copy_scan(list, reason, dpcpy_skip);
  list.add(m_owner);
}

bool ATTRIB::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  if (!ENTITY::bulletin_no_change_vf(other, identical_comparator)) return false;
  const auto* attribute = static_cast<const ATTRIB*>(other);
  return attribute->m_owner == m_owner && attribute->m_next == m_next && attribute->m_previous == m_previous;
}

void ATTRIB::debug_ent(FILE* out) const {
  ENTITY::debug_ent(out);
  std::fprintf(out, "  owner id %d\n", m_owner ? static_cast<int>(m_owner->tag()) : -1);
}

void ATTRIB::link_chains(ENTITY* const* entities, size_t count) {
  std::unordered_set<const ATTRIB*> chained;
  for (size_t i = 0; i < count; ++i) {
    ENTITY* entity = entities[i];
    ATTRIB* previous = nullptr;
    for (ATTRIB* attribute = entity->m_attrib; attribute; attribute = attribute->m_next) {
      if (attribute->m_owner != entity || !chained.insert(attribute).second)
        sys_error(SAVRES_BAD_DATA, std::string("attribute chain of ") + entity->type_name() + " is damaged");
      attribute->m_previous = previous;
      previous = attribute;
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (is_ATTRIB(entities[i])) {
      const auto* attribute = static_cast<const ATTRIB*>(entities[i]);
      if (attribute->m_owner && !chained.count(attribute))
        sys_error(SAVRES_BAD_DATA, std::string(attribute->type_name()) + " is not in its owner's chain");
    }
}

namespace {
// The attributes of an entity as they are when an event starts.
std::vector<ATTRIB*> Chain(const ENTITY* entity) {
  std::vector<ATTRIB*> chain;
  if (entity)
    for (ATTRIB* attribute = entity->attrib(); attribute; attribute = attribute->next()) chain.push_back(attribute);
  return chain;
}

// Tells each attribute of the entity that is still its attribute.
template <class Event>
void Tell(ENTITY* entity, Event event) {
  for (ATTRIB* attribute : Chain(entity))
    if (is_live_entity(attribute) && attribute->owner() == entity) event(attribute);
}
}  // namespace

void split_attrib(ENTITY* original, ENTITY* new_entity) {
  Tell(original, [&](ATTRIB* a) { a->split_owner(new_entity); });
}

void merge_attrib(ENTITY* survivor, ENTITY* loser) {
  Tell(survivor, [&](ATTRIB* a) { a->merge_owner(loser, false); });
  Tell(loser, [&](ATTRIB* a) { a->merge_owner(survivor, true); });
}

void trans_attrib(ENTITY* entity, const SPAtransf& transform) {
  Tell(entity, [&](ATTRIB* a) { a->trans_owner(transform); });
}

void copy_attrib(ENTITY* original, ENTITY* copy) {
  Tell(original, [&](ATTRIB* a) { a->copy_owner(copy); });
}

void lose_attrib(ENTITY* entity) {
  Tell(entity, [](ATTRIB* a) { a->lose(); });
}

void replace_attrib(ENTITY* original, ENTITY* replacement, logical replace_geometry) {
  Tell(original, [&](ATTRIB* a) { a->replace_owner(replacement, replace_geometry); });
}

void reverse_attrib(ENTITY* entity) {
  Tell(entity, [](ATTRIB* a) { a->reverse_owner(); });
}

void warp_attrib(ENTITY* entity, law* warp) {
  Tell(entity, [&](ATTRIB* a) { a->warp_owner(warp); });
}

void to_tolerant_attrib(ENTITY* exact, ENTITY* tolerant) {
  Tell(exact, [&](ATTRIB* a) { a->to_tolerant_owner(tolerant); });
}

void from_tolerant_attrib(ENTITY* tolerant, ENTITY* exact) {
  Tell(tolerant, [&](ATTRIB* a) { a->from_tolerant_owner(exact); });
}
