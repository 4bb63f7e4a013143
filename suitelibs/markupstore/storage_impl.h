#pragma once
// CKorStorageImpl: maps a document's data blocks, block headers, block references, servers,
// sub-documents and attribute sections onto its document storage (CKorDocStorage). The layout
// is written down in docs/markupstore-format.md.
//
// Work runs in a context: open one for reading or writing a document file, use it, commit it,
// release it. A read context never changes a file. A write context keeps its changes in memory
// and in the document's temporary folder until CommitContext writes them into the document file
// in one step; a context committed after a failed save (FailedSave) or released without a
// commit leaves the document file as it was.
//
// A sub id names a group of blocks inside one document: empty for the document itself, a
// sub-document's persistent link name otherwise. Blocks are keyed by (sub id, own id).
//
// Operations report failure by false, 0 or null and do not throw. Section handles are process-
// wide numbers, 0 for none; they die with their context.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant_t.h"
#include "suitelibs/markupreader/any_attribute.h"
#include "suitelibs/markupreader/data_blk_id.h"

class CKorDocStorage;
// One open read or write context; opaque to callers.
class CKorStorageContext;

class CKorStorageImpl {
 public:
  enum EContextMode : int32_t { eModeRead = 1, eModeWrite = 2 };
  using HSECTION = uint32_t;

  // Save-as name passed to CommitContext after a failed save: nothing is stored.
  static const char16_t* const FailedSave;

  virtual ~CKorStorageImpl() = default;

  // A context on the document file path, or on the document kept in the folder name of that
  // file's archive when name is given. Null when the file cannot be read or written (a damaged
  // description, a legacy document opened for writing). A missing file gives a context whose
  // IsDocFileExists is false.
  virtual CKorStorageContext* OpenContext(int32_t mode, const char16_t* path, const char16_t* name) = 0;
  // A context that reads the document documentName (a whole document file) for the document
  // being worked on in workingPath (in its archive's folder parentName when given). Blocks whose
  // own id or kind is in excluded are left out of ListBlockIds. documentName empty or null: the
  // working document itself.
  virtual CKorStorageContext* OpenDocumentContext(int32_t mode, const std::vector<std::u16string>& excluded,
                                                  const char16_t* documentName, const char16_t* workingPath,
                                                  const char16_t* parentName) = 0;
  // Writes a write context's changes into its document file; when saveAsName is given (and not
  // the file itself) the committed document is then copied there, without the blocks whose own
  // id or kind is in names when namesNotEmpty. FailedSave stores nothing. A read context has
  // nothing to commit (true). A temporary document is committed the same way.
  virtual bool CommitContext(CKorStorageContext* context, const std::vector<std::u16string>& names,
                             bool namesNotEmpty, bool temporary, const char16_t* saveAsName) = 0;
  // Forgets the context and its section handles; uncommitted changes are dropped.
  virtual void ReleaseContext(CKorStorageContext* context) = 0;
  // The document storage's reference (GetStgRef) for the server layer.
  virtual _variant_t GetStorageRef(CKorStorageContext* context) = 0;
  // The document storage behind the context, owned by the context.
  virtual CKorDocStorage* GetContextStorage(CKorStorageContext* context) = 0;

  virtual bool GetDocFilePath(CKorStorageContext* context, std::u16string& path) = 0;
  virtual bool GetDocFileName(CKorStorageContext* context, std::u16string& name) = 0;
  // The context's document has been stored before (its description exists).
  virtual bool IsDocFileExists(CKorStorageContext* context) = 0;
  // The document was read from an older form than the one written now.
  virtual bool WasConverted(CKorStorageContext* context) = 0;

  // Sub-documents: appended to names.
  virtual bool ListSubDocuments(CKorStorageContext* context, std::vector<std::u16string>& names) = 0;
  virtual bool AddSubDocument(CKorStorageContext* context, const std::u16string& subId) = 0;
  // Removes the sub-document with its blocks, references, servers and attributes.
  virtual bool EraseSubDocument(CKorStorageContext* context, const std::u16string& subId) = 0;

  // Server names of a sub id: appended to names.
  virtual bool ListServers(CKorStorageContext* context, const std::u16string& subId,
                           std::vector<std::u16string>& names) = 0;
  virtual bool AddServer(CKorStorageContext* context, const std::u16string& subId, const std::u16string& server) = 0;
  virtual bool RemoveServer(CKorStorageContext* context, const std::u16string& subId,
                            const std::u16string& server) = 0;

  // Stored blocks of a sub id (those with a body), appended to ids.
  virtual bool ListBlockIds(CKorStorageContext* context, const std::u16string& subId, std::vector<TDataBlkId>& ids) = 0;
  // The body text of the block with id.m_ownId. For a binary block (storage kind 1) the text is
  // the name of the stream holding the body; false when that stream is missing.
  virtual bool ReadBlock(CKorStorageContext* context, const std::u16string& subId, const TDataBlkId& id,
                         std::u16string& body) = 0;
  virtual bool WriteBlock(CKorStorageContext* context, const std::u16string& subId, const TDataBlkId& id,
                          const std::u16string& body) = 0;
  // Removes the body of the block with id.m_ownId (kind and type are not compared). Its header
  // stays until EndBlockRemoval, unless the block is written again before.
  virtual bool RemoveBlock(CKorStorageContext* context, const std::u16string& subId, const TDataBlkId& id) = 0;

  virtual bool ListBlockRefs(CKorStorageContext* context, const std::u16string& subId,
                             std::vector<SDataBlkRef>& refs) = 0;
  // A row of the sub id's reference table; a row of the same name is replaced.
  virtual bool WriteBlockRef(CKorStorageContext* context, const std::u16string& subId, const std::u16string& name,
                             int32_t handle, const std::u16string& ref) = 0;
  // Ends the removals of a save of the sub id: blocks removed and not written again lose their
  // headers, and the reference table is emptied for the rows that follow.
  virtual bool EndBlockRemoval(CKorStorageContext* context, const std::u16string& subId) = 0;

  virtual bool WriteServerEntry(CKorStorageContext* context, const std::u16string& subId,
                                const std::u16string& server, const TStgFileRef& fileRef, int32_t flags) = 0;
  virtual bool RemoveServerEntry(CKorStorageContext* context, const std::u16string& subId,
                                 const std::u16string& server) = 0;

  // Attribute sections. A read context opens only what exists; a write context creates it.
  // owner: the sub id whose document attributes are meant (empty: the document's own).
  virtual HSECTION OpenAttrSection(CKorStorageContext* context, const std::u16string& owner) = 0;
  virtual HSECTION OpenServerAttrSection(CKorStorageContext* context, const std::u16string& subId,
                                         const std::u16string& server) = 0;
  // The header of the block (sub id, own id).
  virtual HSECTION OpenHeaderSection(CKorStorageContext* context, const std::u16string& subId,
                                     const std::u16string& ownId) = 0;
  virtual void CloseSection(HSECTION section) = 0;
  // The attribute's text form (CAnyAttribute::Extract); false and an empty text when absent.
  virtual bool ReadTextAttr(HSECTION section, const std::u16string& name, std::u16string& text) = 0;
  // Attributes by index, 0 to CountAttrs - 1, in the order they were first put.
  virtual bool GetAttr(HSECTION section, int32_t index, std::u16string& name, CAnyAttribute& value,
                       std::u16string& sectionName, int32_t& access) = 0;
  // Sets the attribute name, replacing one of that name (write contexts only).
  virtual bool PutAttr(HSECTION section, const std::u16string& name, const CAnyAttribute& value,
                       const std::u16string& sectionName, int32_t access) = 0;
  virtual int32_t CountAttrs(HSECTION section) = 0;
  virtual bool RemoveAttr(HSECTION section, const std::u16string& name) = 0;

  // Names of the document's streams (the description excluded), appended to names.
  virtual bool ListStreams(CKorStorageContext* context, std::vector<std::u16string>& names) = 0;
  // Write contexts only; the streams leave the document file at the commit.
  virtual bool RemoveStreams(CKorStorageContext* context, const std::vector<std::u16string>& names) = 0;
  // For a load that creates a document (operations 1 to 3) from another document: the working
  // document becomes a copy of the read one, without the excluded blocks, and the context reads
  // the working document from then on.
  virtual bool OnCreateLoad(CKorStorageContext* context) = 0;

  // Translation tables of the document (the link locations and input pins a description object
  // reads): sets the entry of key in the table tableId, making the table when it is missing
  // (write contexts only). isId: the value is an identifier, not a document path.
  virtual bool WriteTrnEntry(CKorStorageContext* context, const std::u16string& tableId, const std::u16string& key,
                             const std::u16string& value, bool isId) = 0;
  // Removes the entry of key from the table tableId; a table left without entries goes.
  virtual bool RemoveTrnEntry(CKorStorageContext* context, const std::u16string& tableId,
                              const std::u16string& key) = 0;

  // The server entry WriteServerEntry stored for the server of the sub id; false when the sub id
  // keeps no such server or the server has no entry.
  virtual bool ReadServerEntry(CKorStorageContext* context, const std::u16string& subId, const std::u16string& server,
                               TStgFileRef& fileRef, int32_t& flags) = 0;
};

// A new storage implementation, owned by the caller (the client layer makes one and keeps it).
CKorStorageImpl* CreateStorageImplementation();
