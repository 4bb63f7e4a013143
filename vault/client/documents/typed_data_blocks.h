#pragma once
// The typed data blocks: each fixes its kind name, its stream name (from which its dump name and
// file reference are made), for binary kinds the type of its run-time stream, and which
// operations of the document description fill, format, clean and change-test it. Everything
// else is the base classes'. Each kind registers its builder under its kind name at module start.

#include <string>

#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/text_data_block.h"

// The kernel shape; body in the kernel's binary save form. Before database number 305 the
// container's block also held the kernel data of its sub-documents, one after the other, behind
// its own.
class CAcisDataBlock : public CKorBinaryDataBlock {
 public:
  CAcisDataBlock(std::u16string subId, std::u16string ownId);
  // A sub-document of a model older than 305 reads its shape from the container's block once, and
  // writes it back in the current form at the next save; everything else as the base.
  void ValidateModelData(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  std::u16string StreamName() override { return u".sab"; }
  // Remembers where the body stream stood: the next sub-document's kernel data start there.
  void CleanInternalData() override;
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;

  // The body stream where a sub-document's kernel data start: where the last read left it, or,
  // for a stream at its start, where it stood when the body was last dropped. Null without body.
  CDataStream* AccessSubDocStream();

 private:
  ULONG m_cleanedPosition = 0;
};

// The document's preview picture; read only where the application asks for its stream.
class CJpgDataBlock : public CKorBinaryDataBlock {
 public:
  CJpgDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".jpg"; }
  CDataStream* BuildRtStream() override { return CreateDataStream(eMemFile); }
  bool SkipStreamLoad() override { return true; }
  bool Extract(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override { return true; }
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument*, CDataBlkAccessor*) override { return true; }
  // Written at every save of a document that has an open window.
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

class CPfmDataBlock : public CKorBinaryDataBlock {
 public:
  CPfmDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".pfm"; }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

class CAnnoDataBlock : public CKorBinaryDataBlock {
 public:
  CAnnoDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".anno"; }
  // A top-level document's block also finds its stream under a name with a suffix.
  void Load(CKorStorageContext* context) override;
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

class CMeshDataBlock : public CKorBinaryDataBlock {
 public:
  CMeshDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".mesh"; }
  CDataStream* BuildRtStream() override { return CreateDataStream(eZippedMemFile); }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;

  // Option flags of the model's mesh load and save.
  ULONG m_meshOptions = 15;
};

// Preferences.
class CPrfDataBlock : public CKorBinaryDataBlock {
 public:
  CPrfDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".prf"; }
  void Load(CKorStorageContext* context) override;
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDefaultTemplate() const { return m_defaultTemplate; }

 private:
  bool m_defaultTemplate = false;
};

class CIconsDataBlock : public CKorBinaryDataBlock {
 public:
  CIconsDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".ICon"; }
  CDataStream* BuildRtStream() override { return CreateDataStream(eZippedMemFile); }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return true; }
};

class CExtGeomDataBlock : public CKorBinaryDataBlock {
 public:
  CExtGeomDataBlock(std::u16string subId, std::u16string ownId);
  std::u16string StreamName() override { return u".extgeom"; }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

// A picture; its stream is named by its own id.
class CGenPictureDataBlock : public CKorBinaryDataBlock {
 public:
  CGenPictureDataBlock(std::u16string subId, std::u16string ownId);
  CDataStream* BuildRtStream() override { return CreateDataStream(eMemFile); }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return false; }
};

// A catalog object; its stream is named by its own id.
class CCatBinDataBlock : public CKorBinaryDataBlock {
 public:
  CCatBinDataBlock(std::u16string subId, std::u16string ownId);
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return true; }
};

class CSetDataBlock : public CKorTextDataBlock {
 public:
  CSetDataBlock(std::u16string subId, std::u16string ownId);
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

class CPicListDataBlock : public CKorTextDataBlock {
 public:
  CPicListDataBlock(std::u16string subId, std::u16string ownId);
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return false; }
};

class CAnnViewsDataBlock : public CKorTextDataBlock {
 public:
  CAnnViewsDataBlock(std::u16string subId, std::u16string ownId);
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return false; }
};

// Bill of materials.
class CBomDataBlock : public CKorTextDataBlock {
 public:
  CBomDataBlock(std::u16string subId, std::u16string ownId);
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

class CLightsDataBlock : public CKorTextDataBlock {
 public:
  CLightsDataBlock(std::u16string subId, std::u16string ownId);
  void Load(CKorStorageContext* context) override;
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDefaultTemplate() const { return m_defaultTemplate; }

 private:
  bool m_defaultTemplate = false;
};
