#pragma once
// The host framework's documents and views: CKorMFCDocument is the document of an open document
// window, CKorSubMFCDoc the document of a sub-application's window, CKorMFCView a view. Whoever
// owns one may delete it through its base.

#include "platform/mfc/doc_template.h"

class CKorMFCDocument : public CDocument {
  DECLARE_DYNAMIC(CKorMFCDocument)
 public:
  CKorMFCDocument();
  ~CKorMFCDocument() override;
};

class CKorSubMFCDoc {
 public:
  CKorSubMFCDoc();
  virtual ~CKorSubMFCDoc();
  CKorSubMFCDoc(const CKorSubMFCDoc&) = delete;
  CKorSubMFCDoc& operator=(const CKorSubMFCDoc&) = delete;
};

class CKorMFCView {
 public:
  CKorMFCView();
  virtual ~CKorMFCView();
  CKorMFCView(const CKorMFCView&) = delete;
  CKorMFCView& operator=(const CKorMFCView&) = delete;
};
