#pragma once
// CKorDocument: the description of one kind of document. It holds no data: one description is
// made per use by the document factory, and the data blocks hand it the moving of their data
// between a block and the application model, one operation family per block kind (Fill_ into
// the model, Format_ into the block, IsChanged_, Clean_). A description of a document type
// overrides the operations of the kinds its documents hold; an operation not overridden moves
// nothing: a fill or clean reports false, a change test false, a format leaves the block empty.

#include "vault/client/blocks/data_block.h"

class CDataBlkAccessor;

class CKorDocument {
 public:
  CKorDocument() = default;
  // Copying a description copies nothing.
  CKorDocument(const CKorDocument&) {}
  CKorDocument& operator=(const CKorDocument&) { return *this; }
  virtual ~CKorDocument() = default;

  // A new description of the same class, owned by the caller.
  virtual CKorDocument* Create() = 0;

  // --- Block operations, by kind ---
  virtual bool FillAcis(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void FormatAcis(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool ReleaseAcis(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_AcisDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool FillPFM(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void FormatPFM(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool CleanPFM(CDataBlkAccessor*) { return false; }
  virtual bool IsPFMChanged(CDataBlkAccessor*) { return false; }

  virtual bool Fill_AnnoDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_AnnoDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_AnnoDataBlock(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_AnnoDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_MeshDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_MeshDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_MeshDataBlock(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_MeshDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_PrfDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual bool IsChanged_PrfDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_IconsDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_IconsDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_IconsDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_ExtGeomDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_ExtGeomDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_ExtGeomDataBlock(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_ExtGeomDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_GenPictureDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_GenPictureDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_GenPictureDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_CatBinDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_CatBinDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_CatBinDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_SetDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_SetDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_SetDataBlock(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_SetDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_PicListDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_PicListDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_PicListDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_AnnViewsDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_AnnViewsDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_AnnViewsDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_BomDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_BomDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_BomDataBlock(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_BomDataBlock(CDataBlkAccessor*) { return false; }

  virtual bool Fill_LightsDataBlock(CDataBlkAccessor*, _DOCOPER) { return false; }
  virtual void Format_LightsDataBlock(CDataBlkAccessor*, _DOCOPER) {}
  virtual bool Clean_LightsDataBlock(CDataBlkAccessor*) { return false; }
  virtual bool IsChanged_LightsDataBlock(CDataBlkAccessor*) { return false; }

  // The attribute block's map gets the document's attributes.
  virtual void Format_AttrDataBlock(CDataBlkAccessor*) {}
};
