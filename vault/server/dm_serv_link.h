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

  // The server; a link read from a document finds it among the known documents by its full path
  // or loads it from there on first use. A link to or from a nested document is not resolved so.
  CDmObjectPtr GetServer() const;
  // The server's file: the stored path made absolute against the owner's document, ".nbr" added
  // when it has no extension.
  std::u16string GetFullPath() const;
  // The resolved server's own location; a sub-document's link keeps its sub-document id.
  const SDmObjectRef& GetFileRef() const {
    if (mServer && mServer->mKind != CDmObject::eSubDocument) return mServer->mRef;
    return mFileRef;
  }
  const std::u16string& GetName() const { return mName; }

  CKorAttrCache mAttributes;
  CKorAttrCache mSyncCopy;
  CDmObject* mOwner;
  mutable CDmObjectPtr mServer;
  std::u16string mName;
  SDmObjectRef mFileRef;
  uint8_t mFlags = 4;
};

// A full path: two separators first, a drive letter and a colon, or a Linux root.
bool IsAbsoluteLocation(std::u16string_view path);

// path resolved against the folder of the file base: "." is base itself, leading "." segments
// are skipped and each ".." climbs one folder. An absolute path, and one that cannot be resolved
// (three or more dots, an empty segment, climbing above the start, a result over 259
// characters), comes back unchanged.
std::u16string MakeAbsolute(const std::u16string& path, const std::u16string& base);
