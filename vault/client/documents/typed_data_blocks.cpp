#include "vault/client/documents/typed_data_blocks.h"

#include "foundation/config/global_flags.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/documents/root_document.h"
#include "vault/client/model/app_model.h"

namespace {

// From this database number on, a sub-document keeps its kernel data in a block of its own.
constexpr int kOwnSubKernelDbNumber = 305;

template <class T>
CDataBlock_Register Register(const char16_t* kind) {
  return CDataBlock_Register(kind, &CKorDocDataBlock::BuildTyped<T>);
}

const CDataBlock_Register s_registrars[] = {
    Register<CAcisDataBlock>(u"AcisDataBlock"),
    Register<CJpgDataBlock>(u"JpgDataBlock"),
    Register<CPrfDataBlock>(u"PrfDataBlock"),
    Register<CPfmDataBlock>(u"PfmDataBlock"),
    Register<CMeshDataBlock>(u"MeshDataBlock"),
    Register<CIconsDataBlock>(u"IconsDataBlock"),
    Register<CAnnoDataBlock>(u"AnnoDataBlock"),
    Register<CExtGeomDataBlock>(u"ExtGeomDataBlock"),
    Register<CGenPictureDataBlock>(u"GenPictureDataBlock"),
    Register<CCatBinDataBlock>(u"CatBinDataBlock"),
    Register<CSetDataBlock>(u"SetDataBlock"),
    Register<CPicListDataBlock>(u"PicListDataBlock"),
    Register<CLightsDataBlock>(u"LightsDataBlock"),
    Register<CAnnViewsDataBlock>(u"AnnViewsDataBlock"),
    Register<CBomDataBlock>(u"BomDataBlock"),
};

CKorRootDocument* AsRoot(CKorDocument* document) { return dynamic_cast<CKorRootDocument*>(document); }

// Reads "Kor_V_DEFAULT_TEMPLATE" of the attribute section owned by the sub id, then runs load
// while the section is open.
template <class Load>
bool LoadWithDefaultTemplate(CKorStorageImpl* storage, CKorStorageContext* context, const std::u16string& subId,
                             Load load) {
  const auto section = storage->OpenAttrSection(context, subId);
  std::u16string text;
  if (section) storage->ReadTextAttr(section, u"Kor_V_DEFAULT_TEMPLATE", text);
  try {
    load();
  } catch (...) {
    if (section) storage->CloseSection(section);
    throw;
  }
  if (section) storage->CloseSection(section);
  return text == u"true";
}

}  // namespace

// --- Binary kinds ---

CAcisDataBlock::CAcisDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"AcisDataBlock") {}
void CAcisDataBlock::ValidateModelData(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  CKorAppModel* model = accessor ? accessor->GetAppModel() : nullptr;
  const int dbNumber = model ? model->GetDbNumber() : 0;
  auto* sub = dynamic_cast<CKorSubDocument*>(document);
  if (!sub || !model || dbNumber >= kOwnSubKernelDbNumber) {
    CKorBinaryDataBlock::ValidateModelData(document, accessor, operation);
    return;
  }
  if (GetModelDataVersion(accessor) != 0) return;
  {
    CDBLoadNumberKeeper keeper(dbNumber);
    sub->Fill_AcisSubDataBlk(model, operation == eDocOpNone ? eDocOpSwapIn : operation);
  }
  SetModelDataChanged(accessor);
  if (CKorAppModel* container = model->SubAppParent())
    container->SetModelChange(CKorAppModel::eGeometryChanged, true);
}

void CAcisDataBlock::CleanInternalData() {
  if (CDataStream* stream = GetRtStream()) m_cleanedPosition = stream->GetPosition();
  CKorBinaryDataBlock::CleanInternalData();
}

CDataStream* CAcisDataBlock::AccessSubDocStream() {
  CDataStream* stream = GetRtStream();
  if (stream && stream->GetPosition() != 0) return stream;
  stream = AccessDataStream();
  if (stream) stream->Seek(static_cast<LONG>(m_cleanedPosition), eSeekBegin);
  return stream;
}

bool CAcisDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->FillAcis(accessor, operation);
}
void CAcisDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->FormatAcis(accessor, operation);
}
bool CAcisDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->ReleaseAcis(accessor);
}
bool CAcisDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_AcisDataBlock(accessor);
}

CJpgDataBlock::CJpgDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"JpgDataBlock") {}
void CJpgDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  if (CKorRootDocument* root = AsRoot(document)) root->FormatPreview(accessor, operation);
}
bool CJpgDataBlock::IsDataChanged(CKorDocument* /*document*/, CDataBlkAccessor* accessor) {
  return CKorPdmClnt2ModelInt::Instance()->CheckPreview(accessor->GetAppModel());
}

CPfmDataBlock::CPfmDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"PfmDataBlock") {}
bool CPfmDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->FillPFM(accessor, operation);
  return true;
}
void CPfmDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->FormatPFM(accessor, operation);
}
bool CPfmDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->CleanPFM(accessor);
}
bool CPfmDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsPFMChanged(accessor);
}

CAnnoDataBlock::CAnnoDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"AnnoDataBlock") {}
void CAnnoDataBlock::Load(CKorStorageContext* context) {
  const bool loaded = LoadFileRef(context);
  if (GetRtStream() || !SubId().empty()) {
    if (!loaded) throw kBlockLoadFailure;
    return;
  }
  std::u16string expected;
  GetFileRef(expected);
  std::vector<std::u16string> names;
  Storage()->ListStreams(context, names);
  for (const std::u16string& name : names) {
    if (name.compare(0, expected.size(), expected) == 0) {
      PutFileRef(name);
      LoadFileRef(context);
      return;
    }
  }
  if (!loaded) throw kBlockLoadFailure;
}
bool CAnnoDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_AnnoDataBlock(accessor, operation);
}
void CAnnoDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_AnnoDataBlock(accessor, operation);
}
bool CAnnoDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_AnnoDataBlock(accessor);
}
bool CAnnoDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_AnnoDataBlock(accessor);
}

CMeshDataBlock::CMeshDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"MeshDataBlock") {}
bool CMeshDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_MeshDataBlock(accessor, operation);
}
void CMeshDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_MeshDataBlock(accessor, operation);
}
bool CMeshDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_MeshDataBlock(accessor);
}
bool CMeshDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_MeshDataBlock(accessor);
}

CPrfDataBlock::CPrfDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"PrfDataBlock") {}
void CPrfDataBlock::Load(CKorStorageContext* context) {
  m_defaultTemplate =
      LoadWithDefaultTemplate(Storage(), context, SubId(), [&] { CKorBinaryDataBlock::Load(context); });
}
bool CPrfDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_PrfDataBlock(accessor, operation);
}
void CPrfDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  if (CKorRootDocument* root = AsRoot(document)) root->Format_PrfDataBlock(accessor, operation);
}
bool CPrfDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  CKorRootDocument* root = AsRoot(document);
  return root && root->Clean_PrfDataBlock(accessor);
}
bool CPrfDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_PrfDataBlock(accessor);
}

CIconsDataBlock::CIconsDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"IconsDataBlock") {}
bool CIconsDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_IconsDataBlock(accessor, operation);
}
void CIconsDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_IconsDataBlock(accessor, operation);
}
bool CIconsDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_IconsDataBlock(accessor);
}

CExtGeomDataBlock::CExtGeomDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"ExtGeomDataBlock") {}
bool CExtGeomDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_ExtGeomDataBlock(accessor, operation);
}
void CExtGeomDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_ExtGeomDataBlock(accessor, operation);
}
bool CExtGeomDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_ExtGeomDataBlock(accessor);
}
bool CExtGeomDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_ExtGeomDataBlock(accessor);
}

CGenPictureDataBlock::CGenPictureDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"GenPictureDataBlock") {}
bool CGenPictureDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_GenPictureDataBlock(accessor, operation);
}
void CGenPictureDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_GenPictureDataBlock(accessor, operation);
}
bool CGenPictureDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_GenPictureDataBlock(accessor);
}

CCatBinDataBlock::CCatBinDataBlock(std::u16string subId, std::u16string ownId)
    : CKorBinaryDataBlock(std::move(subId), std::move(ownId), u"CatBinDataBlock") {}
bool CCatBinDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_CatBinDataBlock(accessor, operation);
}
void CCatBinDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_CatBinDataBlock(accessor, operation);
}
bool CCatBinDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_CatBinDataBlock(accessor);
}

// --- Text kinds ---

CSetDataBlock::CSetDataBlock(std::u16string subId, std::u16string ownId)
    : CKorTextDataBlock(std::move(subId), std::move(ownId), u"SetDataBlock") {}
bool CSetDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_SetDataBlock(accessor, operation);
}
void CSetDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_SetDataBlock(accessor, operation);
}
bool CSetDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_SetDataBlock(accessor);
}
bool CSetDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_SetDataBlock(accessor);
}

CPicListDataBlock::CPicListDataBlock(std::u16string subId, std::u16string ownId)
    : CKorTextDataBlock(std::move(subId), std::move(ownId), u"PicListDataBlock") {}
bool CPicListDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_PicListDataBlock(accessor, operation);
}
void CPicListDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_PicListDataBlock(accessor, operation);
}
bool CPicListDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_PicListDataBlock(accessor);
}

CAnnViewsDataBlock::CAnnViewsDataBlock(std::u16string subId, std::u16string ownId)
    : CKorTextDataBlock(std::move(subId), std::move(ownId), u"AnnViewsDataBlock") {}
bool CAnnViewsDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_AnnViewsDataBlock(accessor, operation);
}
void CAnnViewsDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_AnnViewsDataBlock(accessor, operation);
}
bool CAnnViewsDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_AnnViewsDataBlock(accessor);
}

CBomDataBlock::CBomDataBlock(std::u16string subId, std::u16string ownId)
    : CKorTextDataBlock(std::move(subId), std::move(ownId), u"BomDataBlock") {}
bool CBomDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_BomDataBlock(accessor, operation);
}
void CBomDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_BomDataBlock(accessor, operation);
}
bool CBomDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_BomDataBlock(accessor);
}
bool CBomDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_BomDataBlock(accessor);
}

CLightsDataBlock::CLightsDataBlock(std::u16string subId, std::u16string ownId)
    : CKorTextDataBlock(std::move(subId), std::move(ownId), u"LightsDataBlock") {}
void CLightsDataBlock::Load(CKorStorageContext* context) {
  m_defaultTemplate =
      LoadWithDefaultTemplate(Storage(), context, SubId(), [&] { CKorTextDataBlock::Load(context); });
}
bool CLightsDataBlock::Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  return document->Fill_LightsDataBlock(accessor, operation);
}
void CLightsDataBlock::Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  document->Format_LightsDataBlock(accessor, operation);
}
bool CLightsDataBlock::ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->Clean_LightsDataBlock(accessor);
}
bool CLightsDataBlock::IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) {
  return document->IsChanged_LightsDataBlock(accessor);
}
