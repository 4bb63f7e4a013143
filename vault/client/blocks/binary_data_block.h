#pragma once
// CKorBinaryDataBlock: a block whose body is a data stream, held in memory while in use and kept
// in the document's storage as a stream of its own, named by the block's file reference. Only
// binary blocks dump: a loaded block reads its body from the document on first use.

#include <string>

#include "vault/client/blocks/data_block.h"

class CKorBinaryDataBlock : public CKorDocDataBlock {
 public:
  // What BuildRtStream and StCreateDataStream make.
  enum STREAM_TYPE : int32_t {
    eZippedMemStream = 0,  // CDataMemZippedStream
    eZippedMemFile = 1,    // CDataMemFileStream over a zipped stream
    eIStream = 2,          // CDataIStream over a new memory-backed COM stream
    eMemStream = 3,        // CDataMemStream
    eMemFile = 4,          // CDataMemFileStream over a plain memory stream
  };

  ~CKorBinaryDataBlock() override;

  void CopyInternalState(CKorDocDataBlock* target) override;
  void Load(CKorStorageContext* context) override;
  void Store(CKorStorageContext* context) override;
  void CleanInternalData() override;
  // The run-time stream at its start; with create, a new one when there is none.
  CDataStream* GetDumpStream(bool create) override;
  bool IsDumpingEnabled() override { return true; }
  // A new, empty run-time stream of the kind's stream type.
  virtual CDataStream* BuildRtStream();

  // The file reference, or the dump name when it is empty.
  void GetFileRef(std::u16string& out) const;
  void PutFileRef(const std::u16string& name);
  // Takes ownership of stream, deleting the current one.
  void AttachDataStream(CDataStream* stream);
  // The run-time stream at its start, restored from the dump when needed; the block keeps it.
  // Null for the default template's reference or when there is nothing to restore.
  CDataStream* AccessDataStream();
  // As AccessDataStream, but the caller owns the stream and the block forgets it.
  CDataStream* DetachDataStream();
  // A new stream (owned by the caller) of the type, 64-bit compatible while the block is.
  CDataStream* CreateDataStream(int32_t type);
  static CDataStream* StCreateDataStream(int32_t type, bool compatible);
  // Copies count bytes (0: all that is left) from source's position into target through one
  // process-wide buffer; stops early when a read gives nothing. Not for two threads at once.
  static void CopyDataStream(CDataStream* target, CDataStream* source, ULONG count);

 protected:
  CKorBinaryDataBlock(std::u16string subId, std::u16string ownId, std::u16string blkType);

  CDataStream* GetRtStream() const { return m_rtStream; }
  // Reads the file reference from the body text when it is empty (sanitised as PutFileRef does)
  // and makes it the dump name; false when the storage has no body or its stream is missing.
  bool LoadFileRef(CKorStorageContext* context);

 private:
  std::u16string m_fileRef;
  CDataStream* m_rtStream = nullptr;
};
