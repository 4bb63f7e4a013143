#pragma once
// CKorServerDataBlock ("KorServerDataBlock"): writes into a document's storage the documents it
// uses (its servers). The links themselves live in the server layer's document object; at each
// save the block brings the stored server list of its sub id in step with them, rewriting every
// entry's file reference and link attributes. Nothing is read back.

#include <string>

#include "vault/client/blocks/data_block.h"
#include "vault/client/ids/run_time_doc_id.h"

class CDmServLink;

class CKorServerDataBlock : public CKorDocDataBlock {
 public:
  CKorServerDataBlock(std::u16string subId, std::u16string ownId);
  static CKorDocDataBlock* BuildOne(const std::u16string& subId, const std::u16string& ownId);

  void SetDocumentRTI(const CKorRunTimeDocId& id) { m_id = id; }
  const CKorRunTimeDocId& GetDocumentRTI() const { return m_id; }
  // Links left out of the list: during a save that writes the complete document (eDocOpSaveWhole,
  // eDocOpSaveDefaultTemplate), those whose server is not a sub-document.
  bool IsServerSubDoc(const CDmServLink& link) const;

  void CopyInternalState(CKorDocDataBlock*) override {}
  void Load(CKorStorageContext*) override {}
  void Store(CKorStorageContext* context) override;
  void CleanInternalData() override {}
  bool Extract(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override { return true; }
  // Takes the model's id when it has none yet, and the operation of the save.
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument*, CDataBlkAccessor*) override { return true; }
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return true; }

 private:
  CKorRunTimeDocId m_id;
  _DOCOPER m_operation = eDocOpNone;
};
