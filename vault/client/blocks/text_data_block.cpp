#include "vault/client/blocks/text_data_block.h"

#include "suitelibs/markupstore/storage_impl.h"

CKorTextDataBlock::CKorTextDataBlock(std::u16string subId, std::u16string ownId, std::u16string blkType)
    : CKorDocDataBlock(std::move(subId), std::move(ownId), std::move(blkType)) {}

int CKorTextDataBlock::GetString(int& index, std::u16string& out) const {
  if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) {
    out.clear();
    return -1;
  }
  out = m_lines[static_cast<size_t>(index)];
  return ++index;
}

void CKorTextDataBlock::CopyInternalState(CKorDocDataBlock* target) {
  CKorDocDataBlock::CopyInternalState(target);
  if (auto* text = dynamic_cast<CKorTextDataBlock*>(target); text && text != this) text->m_lines = m_lines;
}

void CKorTextDataBlock::Load(CKorStorageContext* context) {
  std::u16string body;
  if (!Storage()->ReadBlock(context, SubId(), TDataBlkId(0, OwnId(), BlkType()), body)) throw kBlockLoadFailure;
  body += u"\r\n";
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find_first_of(u"\r\n", start);
    if (end > start) m_lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
}

void CKorTextDataBlock::Store(CKorStorageContext* context) {
  const TDataBlkId id(0, OwnId(), BlkType());
  Storage()->RemoveBlock(context, SubId(), id);
  if (m_lines.empty()) return;
  std::u16string body;
  for (const std::u16string& line : m_lines) body += line + u"\r\n";
  if (!Storage()->WriteBlock(context, SubId(), id, body)) throw eSaveIOError;
}
