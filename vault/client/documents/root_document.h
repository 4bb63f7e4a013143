#pragma once

#include "vault/client/documents/document.h"

// The description of a top-level document: it owns the preview picture and the preferences.
class CKorRootDocument : public CKorDocument {
 public:
  virtual void FormatPreview(CDataBlkAccessor*, _DOCOPER) {}
  virtual void Format_PrfDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_PrfDataBlock(CDataBlkAccessor*) { return false; }
};
