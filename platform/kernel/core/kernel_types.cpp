#include "platform/kernel/core/kernel_types.h"

#include "platform/kernel/core/attrib_tag.h"
#include "platform/kernel/core/generic_attrib.h"

bool register_kernel_core_types() {
  restore_def* const defs[] = {&ENTITY_restore_def,          &ATTRIB_restore_def,         &ATTRIB_GENERIC_restore_def,
                               &ATTRIB_GEN_NAME_restore_def, &ATTRIB_GEN_INTEGER_restore_def,
                               &ATTRIB_GEN_REAL_restore_def, &ATTRIB_GEN_STRING_restore_def,
                               &ATTRIB_GEN_ENTITY_restore_def, &ATTRIB_TAG_restore_def};
  return enter_restore_defs(defs, sizeof defs / sizeof defs[0]);
}

namespace {
// The library's load enters its classes.
[[maybe_unused]] const bool kRegistered = register_kernel_core_types();
}  // namespace
