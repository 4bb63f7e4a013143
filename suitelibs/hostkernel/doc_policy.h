#pragma once
// CKorDocPolicy: the document policy the host installs into the table of open documents, which
// disposes of it (deletes it through this base) when the table goes.

class CKorDocPolicy {
 public:
  CKorDocPolicy();
  virtual ~CKorDocPolicy();
  CKorDocPolicy(const CKorDocPolicy&) = delete;
  CKorDocPolicy& operator=(const CKorDocPolicy&) = delete;
};
