#pragma once
// The text form of a run-time id that stands in for a file name on the host framework's
// document-opening path: an optional line feed (the document has no file yet) followed by the
// run-time index in decimal.

#include <cstdint>

#include "platform/mfc/cstringt.h"

class CKorSmartStr {
 public:
  CKorSmartStr(bool isNew, int handler) : mNew(isNew), mHandler(handler) {}
  // Reads the text form; a text that is not all digits after the flag leaves the handler -1.
  explicit CKorSmartStr(const char16_t* text);
  CKorSmartStr(const CKorSmartStr&) = default;
  CKorSmartStr& operator=(const CKorSmartStr&) = default;
  virtual ~CKorSmartStr() = default;

  bool IsNew() const { return mNew; }
  int GetHandler() const { return mHandler; }
  CStringW AsString() const;

 private:
  bool mNew = false;
  int32_t mHandler = -1;
};
