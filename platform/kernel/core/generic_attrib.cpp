#include "platform/kernel/core/generic_attrib.h"

#include <cstring>

#include "platform/kernel/core/entity_api.h"
#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/save/record_io.h"

ENTITY_TYPE_DEF(ATTRIB_GENERIC, ATTRIB, "generic_attrib", 2)
ENTITY_TYPE_DEF(ATTRIB_GEN_NAME, ATTRIB_GENERIC, "name_attrib", 3)
ENTITY_TYPE_DEF(ATTRIB_GEN_INTEGER, ATTRIB_GEN_NAME, "integer_attrib", 4)
ENTITY_TYPE_DEF(ATTRIB_GEN_REAL, ATTRIB_GEN_NAME, "real_attrib", 4)
ENTITY_TYPE_DEF(ATTRIB_GEN_STRING, ATTRIB_GEN_NAME, "string_attrib", 4)
ENTITY_TYPE_DEF(ATTRIB_GEN_ENTITY, ATTRIB_GEN_NAME, "entity_attrib", 4)

namespace {
// An action read from a file must be one of its table.
int ReadAction(int count) {
  const int action = read_int();
  if (action < 0 || action >= count) sys_error(SAVRES_BAD_DATA, "generic attribute action " + std::to_string(action));
  return action;
}
}  // namespace

// ATTRIB_GENERIC

ATTRIB_GENERIC::~ATTRIB_GENERIC() = default;

void ATTRIB_GENERIC::save_common(ENTITY_LIST& list) const {
  write_id_level("generic_attrib", 2);
  ATTRIB::save_common(list);
}

void ATTRIB_GENERIC::restore_common() { ATTRIB::restore_common(); }

void ATTRIB_GENERIC::copy_common(ENTITY_LIST& list, const ATTRIB_GENERIC* from, SCAN_TYPE reason) {
  ATTRIB::copy_common(list, from, reason);
}

// ATTRIB_GEN_NAME

ATTRIB_GEN_NAME::ATTRIB_GEN_NAME(ENTITY* owner, const char* name, split_action split, merge_action merge,
                                 trans_action trans, copy_action copy)
    : ATTRIB_GENERIC(owner), m_name(name ? name : ""), m_split(split), m_merge(merge), m_trans(trans), m_copy(copy) {}

ATTRIB_GEN_NAME::~ATTRIB_GEN_NAME() = default;

void ATTRIB_GEN_NAME::CopyNameAndActions(const ATTRIB_GEN_NAME& other) {
  m_name = other.m_name;
  m_split = other.m_split;
  m_merge = other.m_merge;
  m_trans = other.m_trans;
  m_copy = other.m_copy;
}

void ATTRIB_GEN_NAME::set_split_owner_action(split_action action) {
  backup();
  m_split = action;
}

void ATTRIB_GEN_NAME::set_merge_owner_action(merge_action action) {
  backup();
  m_merge = action;
}

void ATTRIB_GEN_NAME::set_trans_owner_action(trans_action action) {
  backup();
  m_trans = action;
}

void ATTRIB_GEN_NAME::set_copy_owner_action(copy_action action) {
  backup();
  m_copy = action;
}

void ATTRIB_GEN_NAME::split_owner(ENTITY* new_entity) {
  switch (m_split) {
    case SplitLose: lose(); break;
    case SplitCopy:
      if (new_entity) duplicate(new_entity);
      break;
    case SplitKeep:
    case SplitCustom: break;
  }
}

void ATTRIB_GEN_NAME::merge_owner(ENTITY* other, logical delete_owner) {
  switch (m_merge) {
    case MergeLose: lose(); break;
    case MergeKeepLost:
      // The survivor's own gives way to the loser's, which moves over after it.
      if (!delete_owner) {
        if (find_named_attrib(other, m_name.c_str())) lose();
      } else if (other) {
        move(other);
      }
      break;
    case MergeKeepOne:
      if (delete_owner && other && !find_named_attrib(other, m_name.c_str())) move(other);
      break;
    case MergeKeepKept:
    case MergeCustom: break;
  }
}

void ATTRIB_GEN_NAME::trans_owner(const SPAtransf& transform) {
  switch (m_trans) {
    case TransLose: lose(); break;
    case TransApply: apply_value_transform(transform); break;
    case TransIgnore:
    case TransCustom: break;
  }
}

void ATTRIB_GEN_NAME::copy_owner(ENTITY* copy) {
  if (!copy) return;
  switch (m_copy) {
    case CopyKeep: duplicate(copy); break;
    case CopyCopy: duplicate(copy)->map_copied_value(); break;
    case CopyLose:
    case CopyCustom: break;
  }
}

ATTRIB_GEN_NAME* ATTRIB_GEN_NAME::duplicate(ENTITY* owner) const {
  return new ATTRIB_GEN_NAME(owner, m_name.c_str(), m_split, m_merge, m_trans, m_copy);
}

void ATTRIB_GEN_NAME::apply_value_transform(const SPAtransf&) {}

void ATTRIB_GEN_NAME::map_copied_value() {}

bool ATTRIB_GEN_NAME::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  if (!ATTRIB_GENERIC::bulletin_no_change_vf(other, identical_comparator)) return false;
  const auto* o = static_cast<const ATTRIB_GEN_NAME*>(other);
  return o->m_name == m_name && o->m_split == m_split && o->m_merge == m_merge && o->m_trans == m_trans &&
         o->m_copy == m_copy;
}

void ATTRIB_GEN_NAME::debug_ent(FILE* out) const {
  ATTRIB_GENERIC::debug_ent(out);
  std::fprintf(out, "  name \"%s\" actions %d %d %d %d\n", m_name.c_str(), m_split, m_merge, m_trans, m_copy);
}

void ATTRIB_GEN_NAME::save_common(ENTITY_LIST& list) const {
  write_id_level("name_attrib", 3);
  ATTRIB_GENERIC::save_common(list);
  write_string(m_name);
  write_int(m_split);
  write_int(m_merge);
  write_int(m_trans);
  write_int(m_copy);
}

void ATTRIB_GEN_NAME::restore_common() {
  ATTRIB_GENERIC::restore_common();
  m_name = read_string();
  m_split = static_cast<split_action>(ReadAction(4));
  m_merge = static_cast<merge_action>(ReadAction(5));
  m_trans = static_cast<trans_action>(ReadAction(4));
  m_copy = static_cast<copy_action>(ReadAction(4));
}

void ATTRIB_GEN_NAME::copy_common(ENTITY_LIST& list, const ATTRIB_GEN_NAME* from, SCAN_TYPE reason) {
  ATTRIB_GENERIC::copy_common(list, from, reason);
  CopyNameAndActions(*from);
}

// ATTRIB_GEN_INTEGER

ATTRIB_GEN_INTEGER::ATTRIB_GEN_INTEGER(ENTITY* owner, const char* name, int value, split_action split,
                                       merge_action merge, trans_action trans, copy_action copy)
    : ATTRIB_GEN_NAME(owner, name, split, merge, trans, copy), m_value(value) {}

ATTRIB_GEN_INTEGER::~ATTRIB_GEN_INTEGER() = default;

void ATTRIB_GEN_INTEGER::set_value(int value) {
  backup();
  m_value = value;
}

ATTRIB_GEN_NAME* ATTRIB_GEN_INTEGER::duplicate(ENTITY* owner) const {
  return new ATTRIB_GEN_INTEGER(owner, name().c_str(), m_value, split_owner_action(), merge_owner_action(),
                                trans_owner_action(), copy_owner_action());
}

bool ATTRIB_GEN_INTEGER::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  return ATTRIB_GEN_NAME::bulletin_no_change_vf(other, identical_comparator) &&
         static_cast<const ATTRIB_GEN_INTEGER*>(other)->m_value == m_value;
}

void ATTRIB_GEN_INTEGER::save_common(ENTITY_LIST& list) const {
  write_id_level("integer_attrib", 4);
  ATTRIB_GEN_NAME::save_common(list);
  write_int(m_value);
}

void ATTRIB_GEN_INTEGER::restore_common() {
  ATTRIB_GEN_NAME::restore_common();
  m_value = read_int();
}

void ATTRIB_GEN_INTEGER::copy_common(ENTITY_LIST& list, const ATTRIB_GEN_INTEGER* from, SCAN_TYPE reason) {
  ATTRIB_GEN_NAME::copy_common(list, from, reason);
  m_value = from->m_value;
}

// ATTRIB_GEN_REAL

ATTRIB_GEN_REAL::ATTRIB_GEN_REAL(ENTITY* owner, const char* name, double value, split_action split,
                                 merge_action merge, trans_action trans, copy_action copy)
    : ATTRIB_GEN_NAME(owner, name, split, merge, trans, copy), m_value(value) {}

ATTRIB_GEN_REAL::~ATTRIB_GEN_REAL() = default;

void ATTRIB_GEN_REAL::set_value(double value) {
  backup();
  m_value = value;
}

ATTRIB_GEN_NAME* ATTRIB_GEN_REAL::duplicate(ENTITY* owner) const {
  return new ATTRIB_GEN_REAL(owner, name().c_str(), m_value, split_owner_action(), merge_owner_action(),
                             trans_owner_action(), copy_owner_action());
}

bool ATTRIB_GEN_REAL::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  return ATTRIB_GEN_NAME::bulletin_no_change_vf(other, identical_comparator) &&
         std::memcmp(&static_cast<const ATTRIB_GEN_REAL*>(other)->m_value, &m_value, sizeof m_value) == 0;
}

void ATTRIB_GEN_REAL::save_common(ENTITY_LIST& list) const {
  write_id_level("real_attrib", 4);
  ATTRIB_GEN_NAME::save_common(list);
  write_real(m_value);
}

void ATTRIB_GEN_REAL::restore_common() {
  ATTRIB_GEN_NAME::restore_common();
  m_value = read_real();
}

void ATTRIB_GEN_REAL::copy_common(ENTITY_LIST& list, const ATTRIB_GEN_REAL* from, SCAN_TYPE reason) {
  ATTRIB_GEN_NAME::copy_common(list, from, reason);
  m_value = from->m_value;
}

// ATTRIB_GEN_STRING

ATTRIB_GEN_STRING::ATTRIB_GEN_STRING(ENTITY* owner, const char* name, const char* value, split_action split,
                                     merge_action merge, trans_action trans, copy_action copy)
    : ATTRIB_GEN_NAME(owner, name, split, merge, trans, copy), m_value(value ? value : "") {}

ATTRIB_GEN_STRING::~ATTRIB_GEN_STRING() = default;

void ATTRIB_GEN_STRING::set_value(const char* value) {
  backup();
  m_value = value ? value : "";
}

ATTRIB_GEN_NAME* ATTRIB_GEN_STRING::duplicate(ENTITY* owner) const {
  return new ATTRIB_GEN_STRING(owner, name().c_str(), m_value.c_str(), split_owner_action(), merge_owner_action(),
                               trans_owner_action(), copy_owner_action());
}

bool ATTRIB_GEN_STRING::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  return ATTRIB_GEN_NAME::bulletin_no_change_vf(other, identical_comparator) &&
         static_cast<const ATTRIB_GEN_STRING*>(other)->m_value == m_value;
}

void ATTRIB_GEN_STRING::save_common(ENTITY_LIST& list) const {
  write_id_level("string_attrib", 4);
  ATTRIB_GEN_NAME::save_common(list);
  write_string(m_value);
}

void ATTRIB_GEN_STRING::restore_common() {
  ATTRIB_GEN_NAME::restore_common();
  m_value = read_string();
}

void ATTRIB_GEN_STRING::copy_common(ENTITY_LIST& list, const ATTRIB_GEN_STRING* from, SCAN_TYPE reason) {
  ATTRIB_GEN_NAME::copy_common(list, from, reason);
  m_value = from->m_value;
}

// ATTRIB_GEN_ENTITY

ATTRIB_GEN_ENTITY::ATTRIB_GEN_ENTITY(ENTITY* owner, const char* name, ENTITY* value, split_action split,
                                     merge_action merge, trans_action trans, copy_action copy)
    : ATTRIB_GEN_NAME(owner, name, split, merge, trans, copy), m_value(value) {}

ATTRIB_GEN_ENTITY::~ATTRIB_GEN_ENTITY() = default;

void ATTRIB_GEN_ENTITY::set_value(ENTITY* value) {
  backup();
  m_value = value;
}

ATTRIB_GEN_NAME* ATTRIB_GEN_ENTITY::duplicate(ENTITY* owner) const {
  return new ATTRIB_GEN_ENTITY(owner, name().c_str(), m_value, split_owner_action(), merge_owner_action(),
                               trans_owner_action(), copy_owner_action());
}

void ATTRIB_GEN_ENTITY::map_copied_value() {
  if (ENTITY* copy = copied_entity(m_value)) set_value(copy);
}

void ATTRIB_GEN_ENTITY::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, bool dpcpy_skip) const {
  ATTRIB_GEN_NAME::copy_scan(list, reason, dpcpy_skip);
  list.add(m_value);
}

void ATTRIB_GEN_ENTITY::fix_common(ENTITY* array[], SCAN_TYPE reason) {
  ATTRIB_GEN_NAME::fix_common(array, reason);
  m_value = read_array(array, m_value);
}

bool ATTRIB_GEN_ENTITY::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  return ATTRIB_GEN_NAME::bulletin_no_change_vf(other, identical_comparator) &&
         static_cast<const ATTRIB_GEN_ENTITY*>(other)->m_value == m_value;
}

void ATTRIB_GEN_ENTITY::save_common(ENTITY_LIST& list) const {
  write_id_level("entity_attrib", 4);
  ATTRIB_GEN_NAME::save_common(list);
  write_ptr(m_value, list);
}

void ATTRIB_GEN_ENTITY::restore_common() {
  ATTRIB_GEN_NAME::restore_common();
  m_value = read_ptr();
}

void ATTRIB_GEN_ENTITY::copy_common(ENTITY_LIST& list, const ATTRIB_GEN_ENTITY* from, SCAN_TYPE reason) {
  ATTRIB_GEN_NAME::copy_common(list, from, reason);
  m_value = index_pointer(from->m_value, list);
}

ATTRIB_GEN_NAME* find_named_attrib(const ENTITY* entity, const char* name) {
  if (!entity || !name) return nullptr;
  for (ATTRIB* attribute = entity->attrib(); attribute; attribute = attribute->next())
    if (is_ATTRIB_GEN_NAME(attribute)) {
      auto* named = static_cast<ATTRIB_GEN_NAME*>(attribute);
      if (named->name() == name) return named;
    }
  return nullptr;
}
