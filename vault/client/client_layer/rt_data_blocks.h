#pragma once
// Run-time blocks: a binary and a text kind whose data an application supplies through the
// IRTDataBlockHandler registered under the block's own id (AppRegisterTextData /
// AppRegisterBinaryData), so a document can carry named data without a block class of its own.

#include <string>

#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/text_data_block.h"

class CRTFileDataBlock : public CKorBinaryDataBlock {
 public:
  CRTFileDataBlock(const std::u16string& subId, const std::u16string& ownId);
  ~CRTFileDataBlock() override = default;

  // The handler's run-time data becomes the accessor's; true also without a handler.
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

class CRTTextDataBlock : public CKorTextDataBlock {
 public:
  CRTTextDataBlock(const std::u16string& subId, const std::u16string& ownId);
  ~CRTTextDataBlock() override = default;

  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};
