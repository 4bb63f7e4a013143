#include "foundation/config/attached_data.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <new>

// Blocks come from ::operator new; a block released twice or never released is caught by the
// address and leak sanitizers of the dev build.
namespace {
void* Block(size_t bytes = 16) { return ::operator new(bytes); }
}  // namespace

TEST(AttachedDataTest, UnknownKeyGivesNull) {
  CKorAttachDataTable& table = CKorAttachDataTable::Instance();
  CKorAttachableData object;
  EXPECT_EQ(table.GetData(&object, 3), nullptr);
  EXPECT_EQ(table.GetData(int64_t{12345}), nullptr);
  table.Detach(&object, 3);  // nothing attached: nothing released
  EXPECT_EQ(table.GetData(&object, 3), nullptr);
  EXPECT_EQ(object.GetKey(), 0);
}

TEST(AttachedDataTest, AttachReplaceAndDetach) {
  CKorAttachDataTable& table = CKorAttachDataTable::Instance();
  CKorAttachableData object;
  void* first = Block();
  table.Attach(&object, 7, first);
  EXPECT_EQ(object.GetKey(), table.CreateKey(&object, 7));
  EXPECT_EQ(table.GetData(&object, 7), first);
  EXPECT_EQ(table.GetData(object.GetKey()), first);

  void* second = Block();
  table.Attach(&object, 7, second);  // releases the first block
  EXPECT_EQ(table.GetData(&object, 7), second);

  table.Detach(&object, 7);
  table.Detach(object.GetKey());  // already empty: released once only
  EXPECT_EQ(table.GetData(&object, 7), nullptr);

  // Without an object the block is kept under the id alone.
  void* loose = Block();
  table.Attach(nullptr, 9, loose);
  EXPECT_EQ(table.GetData(int64_t{9}), loose);
  table.Detach(int64_t{9});
}

TEST(AttachedDataTest, KeysSeparateObjectsAndIds) {
  CKorAttachDataTable& table = CKorAttachDataTable::Instance();
  CKorAttachableData a, b;
  EXPECT_NE(table.CreateKey(&a, 1), table.CreateKey(&b, 1));
  EXPECT_NE(table.CreateKey(&a, 1), table.CreateKey(&a, 2));
  EXPECT_EQ(table.CreateKey(&a, 1), table.CreateKey(&a, 1));
  EXPECT_EQ(table.CreateKey(&a, 5) & 0xFFFFFFFF, 5);
  EXPECT_EQ(table.CreateKey(nullptr, 5), 5);

  void* blockA = Block();
  void* blockB = Block();
  table.Attach(&a, 1, blockA);
  table.Attach(&b, 1, blockB);
  EXPECT_EQ(table.GetData(&a, 1), blockA);
  EXPECT_EQ(table.GetData(&b, 1), blockB);
  table.Detach(&a, 1);
  EXPECT_EQ(table.GetData(&b, 1), blockB);
  table.Detach(&b, 1);
}

// Two objects whose addresses share their low 32 bits must not share keys or blocks.
TEST(AttachedDataTest, ObjectsFourGigabytesApartKeepTheirOwnBlocks) {
  const size_t span = (size_t{1} << 32) + 4096;
  void* area = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  char* low = static_cast<char*>(area);
  char* high = low + (size_t{1} << 32);
  ASSERT_EQ(mprotect(low, 4096, PROT_READ | PROT_WRITE), 0);
  ASSERT_EQ(mprotect(high, 4096, PROT_READ | PROT_WRITE), 0);
  auto* a = new (low) CKorAttachableData();
  auto* b = new (high) CKorAttachableData();

  CKorAttachDataTable& table = CKorAttachDataTable::Instance();
  EXPECT_NE(table.CreateKey(a, 4), table.CreateKey(b, 4));
  void* blockA = Block();
  void* blockB = Block();
  table.Attach(a, 4, blockA);
  table.Attach(b, 4, blockB);  // must not release a's block
  EXPECT_EQ(table.GetData(a, 4), blockA);
  EXPECT_EQ(table.GetData(b, 4), blockB);
  table.Detach(a, 4);
  table.Detach(b, 4);

  a->~CKorAttachableData();
  b->~CKorAttachableData();
  munmap(area, span);
}
