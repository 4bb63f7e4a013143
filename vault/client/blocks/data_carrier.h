#pragma once
// CKorDataCarrier: a stand-alone container of blocks for a document without an application model.
// A carrier creates or loads a document through the server layer, owns its blocks and fills or
// reads them through accessors of its own. Its operations report failure by false or null.

#include <string>
#include <vector>

#include "vault/client/blocks/data_block.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/interfaces/kordm_ids.h"
#include "vault/server/dm_types.h"

class CDataBlkAccessor;
class CKorDocument;

class CKorDataCarrier {
 public:
  CKorDataCarrier() = default;
  // Closes the document in the client layer when the carrier holds one.
  virtual ~CKorDataCarrier();
  CKorDataCarrier(const CKorDataCarrier&) = delete;
  CKorDataCarrier& operator=(const CKorDataCarrier&) = delete;

  // The application's name for the carrier, stored with the document.
  virtual std::u16string GetCarrierType() = 0;

  // Creates a new document of the type; false when initialized already, when name or type is
  // empty, or for "Sheet" and "NC-Setup", which are not placed in a folder.
  bool Initialize(const std::u16string& documentType, UNITS units, const std::u16string& name);
  bool IsInitialized() const { return m_rti.IsValid(); }
  CKorRunTimeDocId GetRti() const { return m_rti; }

  // A new block of the registered kind, owned by the carrier; null when not initialized, when the
  // own id is taken or the kind unknown.
  CKorDocDataBlock* AddDataBlock(const std::u16string& ownId, const std::u16string& kind);
  // Fills the accessor's block from its model side (eDocOpSave).
  void PopulateDataBlock(CKorDocument* document, CDataBlkAccessor* accessor);
  // Moves the accessor's block into its model side (eDocOpOpen).
  void ExtractBlockData(CKorDocument* document, CDataBlkAccessor* accessor);

  bool PutAttributes(const CKorAttrList& attributes, const std::u16string& section, KORDM::_DM_ACCESS_MODE mode);
  bool GetAttributes(CKorAttrList& attributes, const std::u16string& section);

  // Keeps the template in a new "CatBinDataBlock" of the own id, filled at once. Takes over the
  // caller's reference, which is released in every case; false when the block cannot be added or
  // the document type has no description.
  bool PutCatalogTemplate(KORDM::ICatalogTemplate* catalogTemplate, const std::u16string& ownId);
  // A template made from the "CatBinDataBlock" of the own id, with a reference for the caller;
  // null when there is no such block. A block that gives no template raises its load error.
  KORDM::ICatalogTemplate* GetCatalogTemplate(const std::u16string& ownId);

  // Opens the document at path and loads its blocks of registered kinds.
  bool LoadCarrier(const std::u16string& path);
  // Stores every block and commits the document (saving a document not yet attached under path).
  bool StoreCarrier(const std::u16string& path);

  static void ReleaseDataBlock(CKorDocDataBlock* block) { delete block; }

 protected:
  CKorDocDataBlock* FindDataBlock(const std::u16string& ownId) const;

 private:
  CKorRunTimeDocId m_rti;
  std::vector<CKorDocDataBlock*> m_blocks;
};
