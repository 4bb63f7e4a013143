#include "platform/kernel/core/attrib_tag.h"

#include "platform/kernel/save/record_io.h"

ENTITY_TYPE_DEF(ATTRIB_TAG, ATTRIB, "tag_attrib", 2)

ATTRIB_TAG::ATTRIB_TAG(ENTITY* owner, logical internal) : ATTRIB(owner), m_internal(internal) {}

ATTRIB_TAG::~ATTRIB_TAG() = default;

void ATTRIB_TAG::lose() {
  // Lost with its owner: the tag stays for those who hold it.
  if (owner() && owner()->is_losing() && !is_losing()) {
    unhook();
    m_origin_lost = true;
    return;
  }
  ATTRIB::lose();
}

bool ATTRIB_TAG::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  if (!ATTRIB::bulletin_no_change_vf(other, identical_comparator)) return false;
  const auto* tag = static_cast<const ATTRIB_TAG*>(other);
  return tag->m_origin_lost == m_origin_lost && tag->m_internal == m_internal;
}

void ATTRIB_TAG::save_common(ENTITY_LIST& list) const {
  write_id_level("tag_attrib", 2);
  ATTRIB::save_common(list);
  write_logical(m_origin_lost);
  write_logical(m_internal);
}

void ATTRIB_TAG::restore_common() {
  ATTRIB::restore_common();
  m_origin_lost = read_logical();
  m_internal = read_logical();
}

void ATTRIB_TAG::copy_common(ENTITY_LIST& list, const ATTRIB_TAG* from, SCAN_TYPE reason) {
  ATTRIB::copy_common(list, from, reason);
  m_origin_lost = from->m_origin_lost;
  m_internal = from->m_internal;
}
