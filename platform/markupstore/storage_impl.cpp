#include "platform/markupstore/storage_impl.h"

#include <cstdint>

const char16_t* const CKorStorageImpl::FailedSave = reinterpret_cast<const char16_t*>(~uintptr_t(0));

// Made in markup_storage.cpp once that lands.
CKorStorageImpl* CreateStorageImplementation() { return nullptr; }
