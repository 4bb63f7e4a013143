#pragma once
// CKorDocDataBlock: the abstract base of every data block of a document. It holds the block's
// identity (sub id, own id, block type), its version counters, its header attributes and its dump,
// and carries the block through its life: loaded from the document's storage, moved into the
// application's model, filled again from it, stored, dumped, copied, swapped and deleted. Data
// moves by versions only: a block is stored when its data version is above its stored version,
// filled when the model data version is above the block's and moved into the model when the
// block's is above the model's.
//
// CDataBlock_Register maps kind names to builders (each kind registers itself with one static
// register object at module start) and run-time block names to their handlers.
//
// Loads that fail raise the integer 173, stores eSaveStatus_.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/streams/data_stream.h"
#include "suitelibs/markupreader/any_attribute.h"
#include "suitelibs/markupreader/data_blk_id.h"
#include "vault/client/blocks/dump_object.h"
#include "vault/server/cache_attribute.h"

// The document operation under way, passed through every load and save step of the blocks, the
// models and the descriptions. Code that only passes an operation on hands it through unchanged.
enum _DOCOPER : int32_t {
  // An ordinary open, and the plain reads of blocks into a model: a data carrier's extract, the
  // preferences of a root model, the blocks of a compound document.
  eDocOpOpen = 0,
  // Loads that make a new document (this and the next two); the storage implementation is told so.
  eDocOpCreate = 1,
  // A new document from its template without its sub-documents and kernel data.
  eDocOpCreateSkippingSubDocs = 2,
  // A new document from its template.
  eDocOpCreateFromTemplate = 3,
  // An open from a checkpoint copy.
  eDocOpOpenCheckpoint = 4,
  // An ordinary save; also a data carrier's block filled from its model side.
  eDocOpSave = 5,
  // A save that writes the complete document.
  eDocOpSaveWhole = 6,
  // A save as the default template, which also writes the complete document.
  eDocOpSaveDefaultTemplate = 7,
  // A checkpoint (auto-save) copy, written only when the model changed since the last one.
  eDocOpCheckpoint = 8,
  // The copy that save-as and copy write of an open document.
  eDocOpSaveCopy = 9,
  // A block swapped out: filled from the model, then released from it.
  eDocOpSwapOut = 10,
  // A block brought back into the model (the kernel block reloads the model's kernel data).
  eDocOpSwapIn = 11,
  // A block filled from the model to be copied into another block.
  eDocOpCopyBlock = 12,
  // No operation: what a model holds between operations. A validation passes it on as a swap-in.
  eDocOpNone = 13,
};

class CDataBlkAccessor;
class CKorDocDataBlock;
class CKorDocument;
class CKorStorageContext;
class CKorStorageImpl;

// Integer raised by a block load that failed.
constexpr int kBlockLoadFailure = 173;

// Header attributes by name, in plain wide-string order.
using TDataBlkHeader = CKorAttrCache;
using TAttributeList = CKorAttrList;

// Implemented by applications for their run-time blocks; the register keeps the pointer only.
class IRTDataBlockHandler {
 public:
  virtual void* FillRuntimeData(CKorDocDataBlock* block) = 0;
  virtual void FormatRuntimeData(CKorDocDataBlock* block, void* data) = 0;
  virtual bool IsRuntimeDataChanged(void* data) = 0;
  virtual void ReleaseRuntimeData(void* data) = 0;

 protected:
  ~IRTDataBlockHandler() = default;
};

using TDataBlockBuilder = CKorDocDataBlock* (*)(const std::u16string& subId, const std::u16string& ownId);

class CDataBlock_Register {
 public:
  using TBuilderMap = std::map<std::u16string, TDataBlockBuilder>;
  using THandlerMap = std::map<std::u16string, IRTDataBlockHandler*>;

  // Registers the builder under the kind name.
  CDataBlock_Register(const std::u16string& kind, TDataBlockBuilder builder);
  CDataBlock_Register& operator=(const CDataBlock_Register&) { return *this; }

  // A name already present keeps its first builder or handler.
  static void RegisterDataBlock(const std::u16string& kind, TDataBlockBuilder builder);
  static void RegisterHandler(const std::u16string& name, IRTDataBlockHandler* handler);
  // Null when the name is not registered (names compare with letter case).
  static TDataBlockBuilder GetBuilder(const std::u16string& kind);
  static IRTDataBlockHandler* GetInterface(const std::u16string& name);
  static TBuilderMap& GetRegMap();
  static THandlerMap& GetIntMap();
};

class CKorDocDataBlock {
 public:
  // The builder of a typed kind: makes the block and gives it its dump name.
  template <class T>
  static CKorDocDataBlock* BuildTyped(const std::u16string& subId, const std::u16string& ownId) {
    T* block = new T(subId, ownId);
    block->InitDumpName();
    return block;
  }

  virtual ~CKorDocDataBlock();
  CKorDocDataBlock(const CKorDocDataBlock&) = delete;
  CKorDocDataBlock& operator=(const CKorDocDataBlock&) = delete;

  // --- Virtual operations, in slot order ---
  // Size of the data for the memory squeeze.
  virtual ULONG GetDataSize();
  // Brings the model up to the block: MoveData2Model, eDocOpNone passed on as eDocOpSwapIn.
  virtual void ValidateModelData(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation);
  // The name the dump name is made from: the own id here.
  virtual std::u16string StreamName();
  // Copies this block's state into a block of the same kind.
  virtual void CopyInternalState(CKorDocDataBlock* target);
  virtual void Load(CKorStorageContext* context) = 0;
  virtual void Store(CKorStorageContext* context) = 0;
  virtual void CleanInternalData() = 0;
  virtual bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) = 0;
  virtual void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) = 0;
  virtual bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) = 0;
  virtual bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) = 0;
  // The database version of the running application.
  virtual void AdjustDbNumber();
  // The stream to dump from and restore into; none here.
  virtual CDataStream* GetDumpStream(bool create);
  virtual bool IsDumpingEnabled();
  // Moving the data into the model takes the dumped versions only.
  virtual bool SkipStreamLoad();

  // --- Identity and state ---
  void GetSubID(std::u16string& out) const { out = m_subId; }
  void GetOwnID(std::u16string& out) const { out = m_ownId; }
  void GetBlkType(std::u16string& out) const { out = m_blkType; }
  const std::u16string& SubId() const { return m_subId; }
  const std::u16string& OwnId() const { return m_ownId; }
  const std::u16string& BlkType() const { return m_blkType; }
  bool IsDeleted() const { return m_deleted; }
  // The larger of the db number and the dumped db number.
  int GetDbNumber() const;
  ULONG GetBlockDataVersion() const { return m_blockDataVersion; }
  ULONG GetStoredDataVersion() const { return m_storedDataVersion; }
  // A save that did not reach the document file: the file holds the version it held before.
  void RestoreStoredDataVersion(ULONG version) { m_storedDataVersion = version; }
  const TDataBlkHeader& GetHeader() const { return m_header; }

  void GetDocFilePath(CKorStorageContext* context, std::u16string& out) const;
  void GetDocFileName(CKorStorageContext* context, std::u16string& out) const;
  bool IsDocFileExists(CKorStorageContext* context) const;

  // An empty value marks the entry removed; a value sets it (state 0, changed).
  bool SetHeaderAttributes(const TAttributeList& attributes, const std::u16string& section, int32_t accessMode);
  bool GetHeaderAttributes(TAttributeList& attributes, const std::u16string& section) const;

  // --- Storage and model ---
  void LoadData(CKorStorageContext* context);
  void StoreData(CKorStorageContext* context);
  void GetData(CKorStorageContext* context, CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation);
  void GetData(CKorStorageContext* context, CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation,
               const std::vector<std::u16string>& excluded);
  void PutData(CKorStorageContext* context, CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation);
  void ImportData(CDataBlkAccessor* accessor, CKorStorageContext* context, bool dumpNow);
  void MoveData2Model(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation);
  void FillWithModelData(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation);
  void ReleaseModelData(CKorDocument* document, CDataBlkAccessor* accessor);
  void SwapData(CKorDocument* document, CDataBlkAccessor* accessor, bool out, bool releaseDumpedData);
  void CopyData(CKorDocument* document, CDataBlkAccessor* accessor, CKorDocDataBlock* target);
  void DeleteDataBlock(CKorDocument* document, CDataBlkAccessor* accessor);

  // The model is ahead of the block once more: the model data version goes up by 1.
  void SetModelDataChanged(CDataBlkAccessor* accessor);
  bool IsModelModified(CKorDocument* document, CDataBlkAccessor* accessor);
  bool IsDataBlockUpdated(CDataBlkAccessor* accessor);

  void ClearDataBlock();
  void ResetDataBlock();
  void Bind2Storage(CDataBlkAccessor* accessor);
  void UnbindAccessor(CDataBlkAccessor* accessor);

  // The dump holds the newest body: drop it from memory.
  void ReleaseBlockDataIfDumped();
  // The larger of the block data version and the dumped data version (0 when nothing is dumped).
  ULONG RealBlockDataVersion() const;
  // The dump holds data at least as new as the body in memory.
  bool IsDataDumped() const;

 protected:
  CKorDocDataBlock(std::u16string subId, std::u16string ownId, std::u16string blkType);

  // Stored only when above 0.
  void SetDbNumber(int number);
  void SetBlockDataVersion(ULONG version) { m_blockDataVersion = version; }
  bool Is64Compat();
  void Remove64Compat();

  void InitDumpName();
  // Characters that cannot appear in file names become "_".
  void SetDumpName(const std::u16string& name);
  const std::u16string& GetDumpName() const { return m_dump.GetDumpName(); }
  // Reads the dump into stream, or (no stream) into the block when the dump is newer.
  void RestoreDataFromDump(CDataStream* stream, bool versionsOnly);
  CDumpObject& Dump() { return m_dump; }

  // The model data version, kept by the accessor.
  ULONG GetModelDataVersion(CDataBlkAccessor* accessor) const;
  void SetModelDataVersion(CDataBlkAccessor* accessor, ULONG version);

  // The storage implementation of the client layer.
  static CKorStorageImpl* Storage();
  void prv_UpdateLog(const char16_t* prefix, CKorStorageContext* context);

 private:
  friend class CDataBlkAccessor;

  void LoadHeader(CKorStorageContext* context);
  void StoreHeader(CKorStorageContext* context);
  int ReadIntPropFromHeader(const std::u16string& name) const;
  void WriteIntPropToHeader(const std::u16string& name, int value);

  ULONG GetDumpDataVersion() const;
  void DumpDataBlock(bool release);

  std::u16string m_subId;
  std::u16string m_ownId;
  std::u16string m_blkType;
  CDumpObject m_dump;
  int32_t m_dbNumber = 0;
  bool m_deleted = false;
  ULONG m_blockDataVersion = 0;
  ULONG m_storedDataVersion = 0;
  TDataBlkHeader m_header;
  int32_t m_64Compat = -1;
};

// The pass number in a document's version text ("9,0306,0651,973" gives 651).
int ParseNimboPass(const std::u16string& text);
// name with each character that cannot appear in a file name replaced by "_"; a name of dots
// alone (".", "..") has its dots replaced too, so it never names a folder.
std::u16string MakeFileSafeName(std::u16string name);
