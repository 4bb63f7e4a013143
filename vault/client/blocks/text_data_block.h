#pragma once
// CKorTextDataBlock: a block whose body is a list of text lines, stored as one text in which
// every line ends with "\r\n". Empty lines are not kept, and lines hold neither CR nor LF.

#include <string>
#include <vector>

#include "vault/client/blocks/data_block.h"

class CKorTextDataBlock : public CKorDocDataBlock {
 public:
  void CopyInternalState(CKorDocDataBlock* target) override;
  void Load(CKorStorageContext* context) override;
  void Store(CKorStorageContext* context) override;
  void CleanInternalData() override { m_lines.clear(); }

  // Copies line index out and returns index + 1 (also stored in index); -1 and an empty text
  // past the lines.
  int GetString(int& index, std::u16string& out) const;
  void PutString(const std::u16string& line) { m_lines.push_back(line); }
  bool IsEmpty() const { return m_lines.empty(); }
  const std::vector<std::u16string>& GetLines() const { return m_lines; }

 protected:
  CKorTextDataBlock(std::u16string subId, std::u16string ownId, std::u16string blkType);

 private:
  std::vector<std::u16string> m_lines;
};
