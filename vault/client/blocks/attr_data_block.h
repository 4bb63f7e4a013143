#pragma once
// CKorAttrDataBlock: a block whose body is a map of named attributes, written to the attribute
// section of the (sub-)document that owns the block. It carries a document's cached
// document-management attributes into its file; nothing is read back from the storage.

#include <string>

#include "vault/client/blocks/data_block.h"

class CKorAttrDataBlock : public CKorDocDataBlock {
 public:
  CKorAttrDataBlock(std::u16string subId, std::u16string ownId);
  // The registered builder of "KorAttrDataBlock".
  static CKorDocDataBlock* BuildOne(const std::u16string& subId, const std::u16string& ownId);

  const CKorAttrCache& GetAttrs() const { return m_attrs; }
  void SetAttrs(const CKorAttrCache& attrs);

  void CopyInternalState(CKorDocDataBlock*) override {}
  void Load(CKorStorageContext*) override {}
  void Store(CKorStorageContext* context) override;
  void CleanInternalData() override { m_attrs.clear(); }
  bool Extract(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override { return true; }
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument*, CDataBlkAccessor*) override { return true; }
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return true; }

 private:
  // A sub-document's section loses "CN_NIMBO_PASS" at the next store.
  void RemoveLegacyData();

  CKorAttrCache m_attrs;
};
