#include "platform/markupstore/storage_impl.h"

#include <gtest/gtest.h>

TEST(StorageImpl, FailedSaveIsAllBits) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CKorStorageImpl::FailedSave), ~uintptr_t(0));
}
