#pragma once
// Blocks of memory hung on any object under a small id, kept in one process-wide table.

#include <cstdint>
#include <map>

#include "platform/win/types.h"

class CKorAttachableData {
 public:
  CKorAttachableData() = default;
  virtual ~CKorAttachableData() = default;

  // The key of the object's last attachment (0 before any).
  int64_t GetKey() const { return mKey; }
  void SetKey(int64_t key) { mKey = key; }

 private:
  int64_t mKey = 0;
};

// Keys put a 32-bit number for the object in the upper half and the id in the lower half. The
// number is given to each object address by the table on first use, so two objects never share
// a key, whatever their addresses (a 64-bit address does not fit the upper half).
//
// A block passed to Attach belongs to the table: it must come from ::operator new and is released
// with ::operator delete (no destructor runs). Entries are never removed: Detach leaves a null
// entry. Used from the user-interface thread; no lock.
class CKorAttachDataTable {
 public:
  virtual ~CKorAttachDataTable() = default;

  static CKorAttachDataTable& Instance();

  int64_t CreateKey(CKorAttachableData* object, LONG id);
  void Attach(CKorAttachableData* object, LONG id, void* block);
  void Detach(CKorAttachableData* object, LONG id);
  void Detach(int64_t key);
  void* GetData(CKorAttachableData* object, LONG id);
  void* GetData(int64_t key);

 protected:
  CKorAttachDataTable() = default;

 private:
  std::map<int64_t, void*> mData;
  std::map<uintptr_t, uint32_t> mObjectNumbers;  // object address -> number in the key
};
