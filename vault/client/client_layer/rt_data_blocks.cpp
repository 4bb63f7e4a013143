#include "vault/client/client_layer/rt_data_blocks.h"

#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/document.h"

namespace {

CKorDocDataBlock* BuildRtText(const std::u16string& subId, const std::u16string& ownId) {
  return new CRTTextDataBlock(subId, ownId);
}

const CDataBlock_Register s_rtFile(u"RTFileDataBlock", &CKorDocDataBlock::BuildTyped<CRTFileDataBlock>);
const CDataBlock_Register s_rtText(u"RTTextDataBlock", &BuildRtText);

}  // namespace

CRTFileDataBlock::CRTFileDataBlock(const std::u16string& subId, const std::u16string& ownId)
    : CKorBinaryDataBlock(subId, ownId, u"RTFileDataBlock") {}

bool CRTFileDataBlock::Extract(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return CKorDocument::RTDataBlk_Fill(accessor, operation);
}

void CRTFileDataBlock::Inflate(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER operation) {
  CKorDocument::RTDataBlk_Format(accessor, operation);
}

bool CRTFileDataBlock::ReleaseData(CKorDocument*, CDataBlkAccessor* accessor) {
  return CKorDocument::RTDataBlk_ReleaseData(accessor);
}

bool CRTFileDataBlock::IsDataChanged(CKorDocument*, CDataBlkAccessor* accessor) {
  return CKorDocument::RTDataBlk_IsChanged(accessor);
}

CRTTextDataBlock::CRTTextDataBlock(const std::u16string& subId, const std::u16string& ownId)
    : CKorTextDataBlock(subId, ownId, u"RTTextDataBlock") {}

bool CRTTextDataBlock::Extract(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return CKorDocument::RTDataBlk_Fill(accessor, operation);
}

void CRTTextDataBlock::Inflate(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER operation) {
  CKorDocument::RTDataBlk_Format(accessor, operation);
}

bool CRTTextDataBlock::ReleaseData(CKorDocument*, CDataBlkAccessor* accessor) {
  return CKorDocument::RTDataBlk_ReleaseData(accessor);
}

bool CRTTextDataBlock::IsDataChanged(CKorDocument*, CDataBlkAccessor* accessor) {
  return CKorDocument::RTDataBlk_IsChanged(accessor);
}
