#pragma once
// A reference to one data item of an open document: the item number that the document's
// application model gives it and the run-time index of the document. Only the item number takes
// part in equality.

#include <cstdint>
#include <string>

struct CKorHandle {
  CKorHandle() : CKorHandle(-1, -1) {}
  CKorHandle(int docRti, int item) : mItem(item), mDocRti(docRti) {}
  CKorHandle(const CKorHandle&) = default;
  CKorHandle& operator=(const CKorHandle&) = default;

  bool operator==(const CKorHandle& other) const { return mItem == other.mItem; }
  bool operator!=(const CKorHandle& other) const { return mItem != other.mItem; }
  // Both numbers above 0: item and document 0 are no valid handle.
  bool IsValid() const { return mItem > 0 && mDocRti > 0; }

  int32_t mItem;
  int32_t mDocRti;
  std::u16string mName;
};

class CKorAppModel;

// Functions on the data items of open documents; each answers -1 when the table of open documents
// has no model for the document or the model refuses, and leaves the item number alone then.
// The item's data leave the model until asked for again (the flag as the model's RolloutData).
int ReleaseHandle(int docRti, int item, bool flag);
// A new item holding a copy of the item's data; -1 when it cannot be made.
int32_t CopyHandle(CKorAppModel* model, int32_t item, void* target);
// Unbinds the item from its model; item becomes -1.
int LooseHandle(int docRti, int& item);
