#include "vault/client/client_layer/rt_data_blocks.h"

#include "vault/client/blocks/data_accessor.h"

namespace {

// The run-time operations of both kinds, through the handler registered under the block's name.
bool RtExtract(CKorDocDataBlock* block, CDataBlkAccessor* accessor) {
  IRTDataBlockHandler* handler = CDataBlock_Register::GetInterface(block->OwnId());
  if (handler && accessor) accessor->SetRuntimeData(handler->FillRuntimeData(block));
  return true;
}

void RtInflate(CKorDocDataBlock* block, CDataBlkAccessor* accessor) {
  IRTDataBlockHandler* handler = CDataBlock_Register::GetInterface(block->OwnId());
  if (handler && accessor) handler->FormatRuntimeData(block, accessor->GetRuntimeData());
}

bool RtRelease(CKorDocDataBlock* block, CDataBlkAccessor* accessor) {
  IRTDataBlockHandler* handler = CDataBlock_Register::GetInterface(block->OwnId());
  if (!handler || !accessor) return false;
  handler->ReleaseRuntimeData(accessor->GetRuntimeData());
  accessor->SetRuntimeData(nullptr);
  return true;
}

bool RtIsChanged(CKorDocDataBlock* block, CDataBlkAccessor* accessor) {
  IRTDataBlockHandler* handler = CDataBlock_Register::GetInterface(block->OwnId());
  return handler && accessor && handler->IsRuntimeDataChanged(accessor->GetRuntimeData());
}

CKorDocDataBlock* BuildRtText(const std::u16string& subId, const std::u16string& ownId) {
  return new CRTTextDataBlock(subId, ownId);
}

const CDataBlock_Register s_rtFile(u"RTFileDataBlock", &CKorDocDataBlock::BuildTyped<CRTFileDataBlock>);
const CDataBlock_Register s_rtText(u"RTTextDataBlock", &BuildRtText);

}  // namespace

CRTFileDataBlock::CRTFileDataBlock(const std::u16string& subId, const std::u16string& ownId)
    : CKorBinaryDataBlock(subId, ownId, u"RTFileDataBlock") {}

bool CRTFileDataBlock::Extract(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) {
  return RtExtract(this, accessor);
}

void CRTFileDataBlock::Inflate(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) { RtInflate(this, accessor); }

bool CRTFileDataBlock::ReleaseData(CKorDocument*, CDataBlkAccessor* accessor) { return RtRelease(this, accessor); }

bool CRTFileDataBlock::IsDataChanged(CKorDocument*, CDataBlkAccessor* accessor) {
  return RtIsChanged(this, accessor);
}

CRTTextDataBlock::CRTTextDataBlock(const std::u16string& subId, const std::u16string& ownId)
    : CKorTextDataBlock(subId, ownId, u"RTTextDataBlock") {}

bool CRTTextDataBlock::Extract(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) {
  return RtExtract(this, accessor);
}

void CRTTextDataBlock::Inflate(CKorDocument*, CDataBlkAccessor* accessor, _DOCOPER) { RtInflate(this, accessor); }

bool CRTTextDataBlock::ReleaseData(CKorDocument*, CDataBlkAccessor* accessor) { return RtRelease(this, accessor); }

bool CRTTextDataBlock::IsDataChanged(CKorDocument*, CDataBlkAccessor* accessor) {
  return RtIsChanged(this, accessor);
}
