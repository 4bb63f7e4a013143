#pragma once
// The records by which a document's storage knows its data blocks and where its servers lie.

#include <cstdint>
#include <string>
#include <vector>

// One block of a document.
struct TDataBlkId {
  // 0 text body, 1 binary body (the body text names the stream), 2 any other block.
  int32_t m_storageKind = 2;
  std::u16string m_ownId;
  // The kind name; empty when it equals the own id.
  std::u16string m_blkType;

  TDataBlkId() = default;
  TDataBlkId(int32_t storageKind, std::u16string ownId, std::u16string blkType = std::u16string())
      : m_storageKind(storageKind), m_ownId(std::move(ownId)), m_blkType(std::move(blkType)) {}
  bool operator==(const TDataBlkId&) const = default;
};

// One row of a model's block reference table.
struct SDataBlkRef {
  std::u16string m_name;
  int32_t m_handle = -1;
  std::u16string m_ref;  // own id of the row's block

  SDataBlkRef() = default;
  SDataBlkRef(std::u16string name, int32_t handle, std::u16string ref)
      : m_name(std::move(name)), m_handle(handle), m_ref(std::move(ref)) {}
  bool operator==(const SDataBlkRef&) const = default;
};

// Where a server document lies, as a server entry stores it.
struct TStgFileRef {
  std::u16string m_path;
  std::u16string m_extra;
  std::vector<int32_t> m_values;
  bool operator==(const TStgFileRef&) const = default;
};
