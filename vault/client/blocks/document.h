#pragma once
// CKorDocument: the description of one kind of document. It holds no data: the data live in the
// application model of the open document and in its data blocks. The description says which
// blocks a document always has, which blocks each document operation leaves out and which are
// read lazily, and reads and writes the blocks of one open document through the storage
// implementation. One description is made per use by the document factory.
//
// It also moves data between a block and the model, one operation family per block kind (Fill_
// into the model, Format_ into the block, IsChanged_, Clean_). They work through the model's own
// operations; a description of a document type overrides the virtual hooks its documents need
// (LoadAcisFromFile, SaveAnnotatins, ...).
//
// The description is declared here, beside the blocks, because every block kind hands its data to
// it and the models and data carriers ask for it; its code works on models and the table of open
// documents and lives in documents/ (document.cpp: block lists, loading and saving; fillers.cpp:
// the operations of each block kind; root_document.h: the descriptions applications derive from).

#include <string>
#include <utility>
#include <vector>

#include "foundation/streams/data_stream.h"
#include "suitelibs/markupreader/data_blk_id.h"
#include "vault/client/blocks/data_block.h"
#include "vault/client/ids/run_time_doc_id.h"

class CDataBlkAccessor;
class CKorAppModel;
class CKorBinaryDataBlock;
class CKorCatalogHandler;
class CKorStorageContext;
class CKorStorageImpl;

class CKorDocument {
 public:
  CKorDocument() = default;
  // Copying a description copies nothing.
  CKorDocument(const CKorDocument&) {}
  CKorDocument& operator=(const CKorDocument&) { return *this; }
  virtual ~CKorDocument() = default;

  // --- Virtual operations, in slot order ---
  // A new description of the same class, owned by the caller.
  virtual CKorDocument* Create() = 0;
  // A new application model for the document; the caller owns it. A description that makes no
  // models answers null.
  virtual CKorAppModel* CreateModel(const CKorRunTimeDocId& id, bool loading, void* data);
  virtual void Close(const CKorRunTimeDocId& id);
  // Whether the document may be saved now; a description that does not say refuses (1).
  virtual eSaveStatus_ VerifySave(CKorAppModel* model, _DOCOPER operation);
  virtual bool VerifySaveSAT(CKorAppModel*, _DOCOPER, CDataStream*) { return true; }
  virtual void SendDoc(const CKorRunTimeDocId&) {}
  virtual void ReceiveDoc(const CKorRunTimeDocId&) {}
  virtual CKorCatalogHandler* GetCatalogHandler() { return nullptr; }
  // The model's geometry changed (change bit 4).
  virtual bool IsAcisChanged(CKorAppModel* model);
  virtual bool IsChanged_SetDataBlock(CDataBlkAccessor*) { return false; }
  // Nothing but an empty file reference while the model disables mesh saving.
  virtual void Format_MeshDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  // The blocks of this type of document beyond the common ones.
  virtual void AddSpecificDataBlocks(std::vector<TDataBlkId>&) {}
  // "KorAttrDataBlock" and "KorServerDataBlock": blocks kept outside block bodies.
  virtual void AddNonDataBlockBasedDataBlocks(std::vector<TDataBlkId>& ids);
  virtual void LoadAcisFromFile(CKorAppModel*, CDataStream*, int /*modelerCount*/, _DOCOPER) {}
  virtual int GetModelersQuantity(CKorAppModel*) { return 0; }
  virtual bool SaveAnnotatins(CKorAppModel*, CDataStream*) { return false; }
  virtual bool LoadAnnotatins(CKorAppModel*, CDataStream*) { return false; }
  // (own id, operation) pairs of the blocks each operation leaves out.
  virtual void AddExcludedDataBlks(std::vector<std::pair<std::u16string, _DOCOPER>>& blocks);
  // Kinds whose data reach the model only when first asked for.
  virtual void AddLazyLoadedDataBlks(std::vector<std::u16string>& kinds);

  // --- Block operations, by kind ---
  virtual bool FillAcis(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void FormatAcis(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool ReleaseAcis(CDataBlkAccessor* accessor);
  virtual bool IsChanged_AcisDataBlock(CDataBlkAccessor*) { return false; }
  // The shape entry of a model below full load reads the kernel data of the block.
  bool FillAcisShape(CKorAppModel* model, CKorBinaryDataBlock* block, _DOCOPER operation);
  // Releases the model data of the model's shape entry.
  void ReleaseAcisShape(CKorAppModel* model);

  virtual bool FillPFM(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void FormatPFM(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool CleanPFM(CDataBlkAccessor*) { return false; }
  virtual bool IsPFMChanged(CDataBlkAccessor*) { return false; }

  virtual bool Fill_AnnoDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_AnnoDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_AnnoDataBlock(CDataBlkAccessor* accessor);
  virtual bool IsChanged_AnnoDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_MeshDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_MeshDataBlock(CDataBlkAccessor* accessor);
  virtual bool IsChanged_MeshDataBlock(CDataBlkAccessor* accessor);

  // Preferences live with top-level documents (CKorRootDocument).
  virtual bool Fill_PrfDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual bool IsChanged_PrfDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_IconsDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_IconsDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_IconsDataBlock(CDataBlkAccessor* accessor);

  virtual bool Fill_ExtGeomDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_ExtGeomDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_ExtGeomDataBlock(CDataBlkAccessor* accessor);
  virtual bool IsChanged_ExtGeomDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_GenPictureDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_GenPictureDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_GenPictureDataBlock(CDataBlkAccessor* accessor);

  // The catalog object lives in the accessor's run-time slot, holding a reference.
  virtual bool Fill_CatBinDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_CatBinDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_CatBinDataBlock(CDataBlkAccessor* accessor);

  virtual bool Fill_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_SetDataBlock(CDataBlkAccessor* accessor);

  virtual bool Fill_PicListDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_PicListDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_PicListDataBlock(CDataBlkAccessor* accessor);

  virtual bool Fill_AnnViewsDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_AnnViewsDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_AnnViewsDataBlock(CDataBlkAccessor* accessor);

  virtual bool Fill_BomDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_BomDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_BomDataBlock(CDataBlkAccessor* accessor);
  virtual bool IsChanged_BomDataBlock(CDataBlkAccessor* accessor);

  virtual bool Fill_LightsDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_LightsDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_LightsDataBlock(CDataBlkAccessor* accessor);
  virtual bool IsChanged_LightsDataBlock(CDataBlkAccessor* accessor);

  // The model's last-used parameters.
  virtual bool Fill_LastParamDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_LastParamDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_LastParamDataBlock(CDataBlkAccessor* accessor);
  virtual bool IsChanged_LastParamDataBlock(CDataBlkAccessor* accessor);

  // A catalog template of the model from the block's text, and its text back into the block.
  // Failures of the catalog service other than a missing interface are raised as _com_error.
  virtual bool Fill_CatalogDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_CatalogDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual bool Clean_CatalogDataBlock(CDataBlkAccessor* accessor);

  // The server block takes the model's run-time id.
  virtual void Format_ServerDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);

  // The attribute block's map gets the document's attributes.
  virtual void Format_AttrDataBlock(CDataBlkAccessor* accessor);

  // Kinds whose data an application handles through the handler registered for the block's name.
  static bool RTDataBlk_Fill(CDataBlkAccessor* accessor, _DOCOPER operation);
  static void RTDataBlk_Format(CDataBlkAccessor* accessor, _DOCOPER operation);
  static bool RTDataBlk_IsChanged(CDataBlkAccessor* accessor);
  static bool RTDataBlk_ReleaseData(CDataBlkAccessor* accessor);

  // --- Block lists ---
  // Appends every own id that the description leaves out for the operation.
  void GetExcludedDataBlks(std::vector<std::u16string>& names, _DOCOPER operation);
  void GetLazyLoadedDataBlks(std::vector<std::u16string>& kinds);
  // The block's type is an entry of the list.
  static bool BlockIsInList(const CKorDocDataBlock* block, const std::vector<std::u16string>& list);
  // A block may be swapped out when its kind is read lazily and not left out.
  bool ApproveSwapDataBlk(const CKorDocDataBlock* block, const std::vector<std::u16string>& excluded,
                          const std::vector<std::u16string>& lazy);

  // --- Loading and saving the blocks of one (sub-)document ---
  // Binds the stored blocks of subId to the model and reads them, then binds the mandatory blocks
  // that were not stored, empty. Block loads that fail raise 173.
  void LoadDoc(CKorStorageContext* context, const std::u16string& subId, CKorAppModel* model, _DOCOPER operation);
  // Reads every bound block; the data of kinds not read lazily reach the model.
  void UpdateModelData(CKorStorageContext* context, CKorAppModel* model, _DOCOPER operation);
  // Formats and stores every block, removes the blocks unbound since the last save and writes the
  // reference table. Throws eSaveStatus_ (11 when a block refuses access). The removed blocks stay
  // listed in the model until the save is known to be committed (DiscardRemovedDataBlks), so that
  // a failed save removes them again next time.
  void SaveDoc(CKorStorageContext* context, const std::u16string& subId, CKorAppModel* model, _DOCOPER operation);
  // Destroys the model's removed blocks once their removal is in the document file.
  static void DiscardRemovedDataBlks(CKorAppModel* model);

  // A model for a new document, entered into the table of open documents with its attribute and
  // server blocks bound; null when the description makes none.
  CKorAppModel* CreateEmptyModel(const CKorRunTimeDocId& id);
  // Deletes the working copy of a top-level document and its temporary folder.
  static void ReleaseWorkingStorage(CKorRunTimeDocId id);
  void CloseDoc(CKorAppModel* model);

  void OnBeforeLoadDoc(CKorAppModel* model, _DOCOPER operation);
  void OnAfterLoadDoc(CKorAppModel* model, _DOCOPER operation);
  void OnBeforeSaveDoc(CKorAppModel* model, _DOCOPER operation);
  void OnAfterSaveDoc(CKorAppModel* model, _DOCOPER operation);

 protected:
  // The non-data-block-based, common and specific ids, in that order.
  void EnumMandatoryDataBlocks(std::vector<TDataBlkId>& ids);
  static void AddCommonDataBlocks(std::vector<TDataBlkId>& ids);
  // Also the blocks the related description (of the document's sub-documents) leaves out.
  void GetExcludedDataBlks(std::vector<std::u16string>& names, CKorRunTimeDocId id, _DOCOPER operation);
  // New blocks for the ids that have a registered builder, in order; the caller owns them.
  void BuildDataBlockList(const std::vector<TDataBlkId>& ids, const std::u16string& subId,
                          std::vector<CKorDocDataBlock*>& blocks);

  static CKorStorageImpl* Storage();
  static CKorStorageContext* GetReadContext(CKorStorageImpl* storage, const CKorRunTimeDocId& id,
                                            const std::vector<std::u16string>& excluded,
                                            const std::u16string& subName);
  // status: 12 when the working file is missing, 2 when the storage gives no context.
  static CKorStorageContext* GetWriteContext(CKorStorageImpl* storage, const CKorRunTimeDocId& id,
                                             std::u16string& saveName, int& status);
  // Commits and releases the context; false when the commit did not store the document.
  static bool ReleaseStorageContext(CKorStorageImpl* storage, CKorStorageContext* context,
                                    const std::vector<std::u16string>& names, const char16_t* saveAsName,
                                    bool temporary);
  static bool LessDataBlk(const CKorDocDataBlock* a, const CKorDocDataBlock* b);

 private:
  void ObtainDataBlockIds(std::vector<TDataBlkId>& ids, CKorStorageContext* context, const std::u16string& subId);
  // Removes the blocks' bodies, headers and streams from the storage; the blocks stay listed.
  void RemoveDataBlks(CKorStorageImpl* storage, CKorStorageContext* context,
                      const std::vector<CKorDocDataBlock*>& removed, const std::u16string& subId);
};
