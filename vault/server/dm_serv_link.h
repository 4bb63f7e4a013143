#pragma once
// A link from a client document to a server document it uses, kept by the client's CDmObject
// under its link name (a persistent id). The server's location is kept relative to the client's
// file (a single dot for the client itself; the sub-document id for a link to a sub-document);
// the server object is found or loaded from there when first asked for.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "vault/server/cache_attribute.h"
#include "vault/server/dm_object.h"

class CDmServLink {
 public:
  // mFlags bits.
  enum : uint8_t { eDisAssociated = 1, eNoUpdate = 2, eFlagsToRead = 4 };

  // A link read from a description: its attributes from the link's section (entries loaded),
  // its location from the translation table's path entry of its name. A link to a sub-document
  // whose table has no such entry keeps the sub-document id as its location.
  CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, KORDM::IAttributeSection* section,
              const TTrnTable& table);
  // A new link to server (attaching): the values are stored as the layer's own ("System", read
  // access), the location is the server's file (or the link name for a sub-document).
  CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, const CKorAttrList& values);
  // A link at the given location, without attributes.
  CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, const SDmObjectRef& ref);
  CDmServLink(const CDmServLink&) = default;
  CDmServLink& operator=(const CDmServLink&) = default;
  virtual ~CDmServLink() = default;

  // The server: one already resolved, else the known object of the link's full path (among the
  // nested documents of the owner's container for a nested owner), else a new object loaded from
  // there (nested for a nested owner or a nested link). A file that is not there still gets its
  // object; its load state tells so. Empty when the link keeps no location.
  CDmObjectPtr GetServer() const;
  // The resolved server's own location (the link's for a sub-document); unresolved, the link's
  // location made absolute against the owner's file.
  SDmObjectRef GetFileRef() const;
  // The link's location made absolute against the owner's file, ".nbr" added when it has none.
  std::u16string GetFullPath() const;
  // The client moves to clientPath: the location is rewritten relative to it. A link to a
  // sub-document rebases the sub-document's own links instead and answers false.
  bool Rebase(const std::u16string& clientPath);
  void SetServer(const CDmObjectPtr& server) { mServer = server; }
  CDmObjectPtr GetOwner() const { return CDmObjectPtr(mOwner); }
  // "NIMBO_DOC_TYPE"; empty when absent.
  std::u16string GetDocType() const;
  // Bits 0 (disassociated) and 1 (no update), read from the attributes the first time.
  uint8_t GetFlags() const;
  bool IsDisAssociated() const { return (GetFlags() & eDisAssociated) != 0; }
  bool IsNoUpdate() const { return (GetFlags() & eNoUpdate) != 0; }
  bool GetAttributes(CKorAttrList& attributes, const std::u16string& user) const;
  bool SetAttributes(const CKorAttrList& attributes, const std::u16string& owner, KORDM::_DM_ACCESS_MODE mode);
  void SaveSyncState();
  void RestoreSyncState();
  // The table's path entry of the link's name becomes its location; false when there is none.
  bool ApplyTranslation(const TTrnTable& table);
  // Adds every entry of the description's table (null: none) to the map.
  static void ReadTranslationTable(KORDM::ITrnTable* table, TTrnTable& map);
  const std::u16string& GetName() const { return mName; }

  CKorAttrCache mAttributes;
  CKorAttrCache mSyncCopy;
  CDmObject* mOwner;  // not counted: the owner holds the link
  mutable CDmObjectPtr mServer;
  std::u16string mName;
  SDmObjectRef mFileRef;
  mutable uint8_t mFlags = eFlagsToRead;
};

// A full path: two separators first, a drive letter and a colon, or a Linux root.
bool IsAbsoluteLocation(std::u16string_view path);

// path resolved against the folder of the file base: "." is base itself, leading "." segments
// are skipped and each ".." climbs one folder. An absolute path, and one that cannot be resolved
// (three or more dots, an empty segment, climbing above the start, a result over 259
// characters), comes back unchanged.
std::u16string MakeAbsolute(const std::u16string& path, const std::u16string& base);
// path written relative to the file base: "." for base itself; an absolute path that shares with
// base a leading part ending in a separator at its third character or later gets one ".." step
// for every separator of base after that part, then the rest of the path (the steps use base's
// separator). Comparisons ignore case and take "/" for "\". Other paths come back unchanged.
std::u16string MakeRelative(const std::u16string& path, const std::u16string& base);
