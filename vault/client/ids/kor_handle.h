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
