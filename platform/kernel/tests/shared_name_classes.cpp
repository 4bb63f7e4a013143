#include "platform/kernel/tests/shared_name_classes.h"

#include "platform/kernel/save/record_io.h"

ENTITY_TYPE_DEF(CHAIN_FOUR, TEST_ENTITY_TEXT, "chain_four", 4)
ENTITY_TYPE_DEF(SHARED_FIVE, CHAIN_FOUR, "shared_name", 5)
ENTITY_TYPE_DEF(SHARED_SIX, SHARED_FIVE, "shared_name", 6)

void CHAIN_FOUR::save_common(ENTITY_LIST& list) const {
  write_id_level("chain_four", 4);
  TEST_ENTITY_TEXT::save_common(list);
  write_int(m_four);
}

void CHAIN_FOUR::restore_common() {
  TEST_ENTITY_TEXT::restore_common();
  m_four = read_int();
}

void CHAIN_FOUR::copy_common(ENTITY_LIST& list, const CHAIN_FOUR* from, SCAN_TYPE reason) {
  TEST_ENTITY_TEXT::copy_common(list, from, reason);
  m_four = from->m_four;
}

void SHARED_FIVE::save_common(ENTITY_LIST& list) const {
  write_id_level("shared_name", 5);
  CHAIN_FOUR::save_common(list);
  write_int(m_five);
}

void SHARED_FIVE::restore_common() {
  CHAIN_FOUR::restore_common();
  m_five = read_int();
}

void SHARED_FIVE::copy_common(ENTITY_LIST& list, const SHARED_FIVE* from, SCAN_TYPE reason) {
  CHAIN_FOUR::copy_common(list, from, reason);
  m_five = from->m_five;
}

void SHARED_SIX::save_common(ENTITY_LIST& list) const {
  write_id_level("shared_name", 6);
  SHARED_FIVE::save_common(list);
  write_string(m_six);
}

void SHARED_SIX::restore_common() {
  SHARED_FIVE::restore_common();
  m_six = read_string();
}

void SHARED_SIX::copy_common(ENTITY_LIST& list, const SHARED_SIX* from, SCAN_TYPE reason) {
  SHARED_FIVE::copy_common(list, from, reason);
  m_six = from->m_six;
}

bool register_shared_name_classes() {
  restore_def* const defs[] = {&CHAIN_FOUR_restore_def, &SHARED_FIVE_restore_def, &SHARED_SIX_restore_def};
  return enter_restore_defs(defs, 3);
}
