#pragma once
// The callback interface through which the server layer asks the client layer; the client layer
// registers its implementation with CKorPdmServer::SetClientPointer.

#include <string>

class CKorPdmClnt2SrvrInt {
 public:
  virtual ~CKorPdmClnt2SrvrInt() = default;

  // The client layer has the document open.
  virtual bool isOpened(int rti) = 0;
  // Captures the client's current document and models; SetEnvironment restores and frees it.
  virtual void* GetCurEnvironment() = 0;
  virtual void SetEnvironment(void* environment) = 0;
  virtual std::u16string GetDefaultTitleByType(const std::u16string& kind) = 0;
  // Full path of a placement chosen for a new document; empty when cancelled.
  virtual std::u16string ObtainDocPlacement(const std::u16string& kind, std::u16string& name,
                                            std::u16string& folder) = 0;
  virtual bool ReconnectByPath(const std::u16string& path) = 0;
  virtual void NotifyConcurrencyChange(const std::u16string& path, bool all) = 0;
};
