#pragma once
// A link from a client document to a server document it uses, kept by the client's CDmObject
// under its link name (a persistent id).

#include <cstdint>
#include <string>

#include "vault/server/cache_attribute.h"
#include "vault/server/dm_object.h"

class CDmServLink {
 public:
  // A link to server; the file reference holds the server's path relative to the owner's file.
  CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name);
  CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, const SDmObjectRef& ref);
  CDmServLink(const CDmServLink&) = default;
  CDmServLink& operator=(const CDmServLink&) = default;
  virtual ~CDmServLink() = default;

  CDmObjectPtr GetServer() const { return mServer; }
  // The resolved server's own location; a sub-document's link keeps its sub-document id.
  const SDmObjectRef& GetFileRef() const {
    if (mServer && mServer->mKind != CDmObject::eSubDocument) return mServer->mRef;
    return mFileRef;
  }
  const std::u16string& GetName() const { return mName; }

  CKorAttrCache mAttributes;
  CKorAttrCache mSyncCopy;
  CDmObject* mOwner;
  CDmObjectPtr mServer;
  std::u16string mName;
  SDmObjectRef mFileRef;
  uint8_t mFlags = 4;
};
