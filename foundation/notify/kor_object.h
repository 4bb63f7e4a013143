#pragma once
// A common base of notifying objects that can name their class.

#include "foundation/notify/notify_functionality.h"

class CKorObject : public CKorNotifyFunctionality {
 public:
  CKorObject() = default;
  CKorObject(const CKorObject&) = default;
  CKorObject& operator=(const CKorObject&) = default;
  ~CKorObject() override = default;

  // "No Class Information" unless a derived class names itself.
  virtual const char* getClassName();
};
