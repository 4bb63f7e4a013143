#pragma once
// The run-time id of a document: an index into the server layer's table of document objects.
// Every question about the document is forwarded to the server layer; an index it does not know
// answers empty texts, false, 0 or units 10.

#include <cstdint>
#include <string>

#include "vault/server/dm_types.h"

class CKorPersistentDocId;

class CKorRunTimeDocId {
 public:
  CKorRunTimeDocId() = default;
  CKorRunTimeDocId(int rti) : mRti(rti) {}  // NOLINT: ids convert from their number freely
  CKorRunTimeDocId(const CKorRunTimeDocId& other) : mRti(other.mRti) {}
  CKorRunTimeDocId& operator=(const CKorRunTimeDocId& other) {
    if (this != &other) mRti = other.mRti;
    return *this;
  }
  ~CKorRunTimeDocId() { mRti = -1; }

  operator int() const { return mRti; }
  int GetRti() const { return mRti; }

  bool operator==(const CKorRunTimeDocId& other) const { return mRti == other.mRti; }
  bool operator!=(const CKorRunTimeDocId& other) const { return mRti != other.mRti; }
  bool operator<(const CKorRunTimeDocId& other) const { return mRti < other.mRti; }
  bool operator>(const CKorRunTimeDocId& other) const { return !(mRti < other.mRti) && mRti != other.mRti; }

  // False for a negative index without asking the server layer.
  bool IsValid() const;
  // The document lives inside another document's storage.
  bool IsInternalDoc() const;

  std::u16string GetGenName() const;
  std::u16string GetUniqueName() const;
  std::u16string GetTitle() const;
  std::u16string GetFileName() const;
  std::u16string GetType() const;
  std::u16string GetPlacement() const;
  std::u16string GetNimboPass() const;
  UNITS GetDocumentUnits() const;
  std::u16string GetWorkingFilePath() const;
  bool Rename(const std::u16string& name) const;
  int GetGenerationNumber(const std::u16string& name) const;
  CKorPersistentDocId GetInternalRootId() const;

  // The attribute "Kor_V_ALIAS", or the title when it is not set. The client layer keeps the
  // attribute and answers these two (client_layer/doc_alias.cpp).
  std::u16string GetAlias() const;
  void SetAlias(const std::u16string& alias) const;

  // The document the parent reaches through the relation named by the persistent id; -1 for none.
  static CKorRunTimeDocId GetChildRtiByPersistent(const CKorPersistentDocId& persistent,
                                                  const CKorRunTimeDocId& parent);

 private:
  int32_t mRti = -1;
};
