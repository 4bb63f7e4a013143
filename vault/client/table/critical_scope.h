#pragma once
// Marks a critical document operation (loading documents for browsing, restoring a model): while
// one is open the table of open documents answers the current document from its stored values.
// When the last one ends, the main window of the calling thread is told to refresh its
// sub-document tool context.

class CKorCriticalScope {
 public:
  CKorCriticalScope();
  virtual ~CKorCriticalScope();
  CKorCriticalScope(const CKorCriticalScope&) = delete;
  CKorCriticalScope& operator=(const CKorCriticalScope&) = delete;
};
