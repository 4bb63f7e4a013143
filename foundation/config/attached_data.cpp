#include "foundation/config/attached_data.h"

#include <new>

CKorAttachDataTable& CKorAttachDataTable::Instance() {
  static CKorAttachDataTable* sInstance = new CKorAttachDataTable();
  return *sInstance;
}

int64_t CKorAttachDataTable::CreateKey(CKorAttachableData* object, LONG id) {
  uint32_t number = 0;  // a null object keeps 0 in the upper half
  if (object) {
    auto address = reinterpret_cast<uintptr_t>(object);
    auto it = mObjectNumbers.find(address);
    if (it == mObjectNumbers.end())
      it = mObjectNumbers.emplace(address, static_cast<uint32_t>(mObjectNumbers.size() + 1)).first;
    number = it->second;
  }
  return static_cast<int64_t>((static_cast<uint64_t>(number) << 32) | static_cast<uint64_t>(static_cast<int64_t>(id)));
}

void CKorAttachDataTable::Attach(CKorAttachableData* object, LONG id, void* block) {
  int64_t key = CreateKey(object, id);
  Detach(key);
  if (object) object->SetKey(key);
  mData[key] = block;
}

void CKorAttachDataTable::Detach(CKorAttachableData* object, LONG id) { Detach(CreateKey(object, id)); }

void CKorAttachDataTable::Detach(int64_t key) {
  void*& entry = mData[key];
  void* block = entry;
  entry = nullptr;
  ::operator delete(block);
}

void* CKorAttachDataTable::GetData(CKorAttachableData* object, LONG id) { return GetData(CreateKey(object, id)); }

void* CKorAttachDataTable::GetData(int64_t key) { return mData[key]; }
