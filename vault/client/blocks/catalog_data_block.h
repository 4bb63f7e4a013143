#pragma once
// CCatalogDataBlock ("CatalogDataBlock"): the text of one of the model's catalog templates, kept
// as the block's text body. The document description makes a live template of the model from it
// at load and takes the template's text again at save.

#include <string>

#include "vault/client/blocks/data_block.h"

class CCatalogDataBlock : public CKorDocDataBlock {
 public:
  CCatalogDataBlock(std::u16string subId, std::u16string ownId);
  static CKorDocDataBlock* BuildOne(const std::u16string& subId, const std::u16string& ownId);

  void SetCatTmplStr(const std::u16string& text) { m_catTmplStr = text; }
  void GetCatTmplStr(std::u16string& text) const { text = m_catTmplStr; }

  void CopyInternalState(CKorDocDataBlock* target) override;
  void Load(CKorStorageContext* context) override;
  // An empty text stores nothing: the block's former body is removed.
  void Store(CKorStorageContext* context) override;
  void CleanInternalData() override { m_catTmplStr.clear(); }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return true; }

 private:
  std::u16string m_catTmplStr;
};
