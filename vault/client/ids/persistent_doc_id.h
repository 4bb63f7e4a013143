#pragma once
// The persistent id of a document as the vault knows it across sessions: the full path of a
// top-level document, or the link name under which a container knows an inner document.

#include <string>

class CKorRunTimeDocId;

class CKorPersistentDocId {
 public:
  CKorPersistentDocId() = default;
  CKorPersistentDocId(const std::u16string& name) : mName(name) {}  // NOLINT: implicit by design
  CKorPersistentDocId(const char16_t* name) : mName(name ? name : u"") {}  // NOLINT
  // Restores an id from the kernel's current save file (one string; its length lands in length).
  // The text "NOP" stands for the empty id.
  explicit CKorPersistentDocId(int& length);
  CKorPersistentDocId(const CKorPersistentDocId&) = default;
  CKorPersistentDocId& operator=(const CKorPersistentDocId&) = default;
  ~CKorPersistentDocId() = default;

  bool operator==(const CKorPersistentDocId& other) const { return mName == other.mName; }
  bool operator!=(const CKorPersistentDocId& other) const { return mName != other.mName; }

  bool isValid() const { return !mName.empty(); }
  const std::u16string& GetGenName() const { return mName; }
  operator const std::u16string&() const { return mName; }
  // Writes the name into the kernel's current save file ("NOP" for the empty id).
  void AcisSave() const;

  // A persistent id named by the run-time id's full path.
  static CKorPersistentDocId GetUuidByRti(const CKorRunTimeDocId& rti);
  // The container's own id when both are the same document; otherwise the name of the link
  // through which the container refers to the document (empty when there is none).
  static CKorPersistentDocId GetServerPersistentId(const CKorRunTimeDocId& rti, const CKorRunTimeDocId& container);

 private:
  std::u16string mName;
};

inline bool operator<(const CKorPersistentDocId& a, const CKorPersistentDocId& b) {
  return a.GetGenName() < b.GetGenName();
}
