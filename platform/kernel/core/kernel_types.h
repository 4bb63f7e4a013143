#pragma once
// The registration function of the kernel's own classes (ENTITY, ATTRIB, the generic attributes,
// ATTRIB_TAG); false when any was refused.

bool register_kernel_core_types();
