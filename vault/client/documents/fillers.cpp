// The document description's operations that move the data of each block kind between the block
// and the application model: Fill_ when the block is extracted into the model, Format_ when the
// model is written into the block, IsChanged_ and Clean_ (releasing the model's data).
//
// Binary kinds keep their content in a stream under a file reference; each Format_ sets the file
// reference, builds a fresh run-time stream, writes into it and attaches it to the block. Most
// Fill_ operations detach the block's stream, read it from its start and delete it; the kernel
// kind reads it in place and the picture kind keeps it in the accessor's run-time slot.
//
// Stored data that cannot be read (a damaged icon or legacy mesh archive, an annotated-view line
// out of form) is logged and left out, and a picture-list number that is no number counts as 0;
// the model keeps what could be read and the other blocks of the document are not touched.

#include <map>
#include <memory>
#include <vector>

#include "foundation/config/diag_time_report.h"
#include "foundation/config/global_flags.h"
#include "foundation/config/log_file.h"
#include "foundation/streams/file_stream.h"
#include "foundation/streams/mem_file_paged.h"
#include "platform/com/atl_ptr.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/variant.h"
#include "platform/mfc/archive.h"
#include "suitelibs/viewport/query_manager.h"
#include "platform/win/text.h"
#include "vault/client/blocks/attr_data_block.h"
#include "vault/client/blocks/binary_data_block.h"
#include "vault/client/blocks/catalog_data_block.h"
#include "vault/client/blocks/catalog_service.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/document.h"
#include "vault/client/blocks/last_params.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/blocks/server_data_block.h"
#include "vault/client/blocks/text_data_block.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/icon_container.h"
#include "vault/server/pdm_server.h"

namespace {

const char16_t* const kAcisShape = u"AcisDataBlock::ShapeDataBlock";
constexpr int kForeignKernelError = 864;
// From this database number on, meshes are stored in the stream form; before, in an archive.
constexpr int kMeshStreamDbNumber = 581;
constexpr UINT kArchiveBuffer = 4096;
constexpr LCID kEnglishLocale = 1033;
constexpr LCID kGermanLocale = 1031;

void LogError(const std::u16string& text, const char* file, int line) {
  CKorLogFile().Update(CKorLogFile::eError, (u"ERROR: " + text).c_str(), 3, file, line);
}

// Ticks only while time reports are enabled.
class CFillerTimeReport {
 public:
  explicit CFillerTimeReport(const char16_t* label) {
    if (CKorTimeReportDlgInt::StIsAlive()) m_report.StartTicking(CString(label));
  }

 private:
  CKorDiagTimeReport m_report;
};

CKorAppModel* ModelOf(CDataBlkAccessor* accessor) { return accessor ? accessor->GetAppModel() : nullptr; }

CKorBinaryDataBlock* BinaryBlock(CDataBlkAccessor* accessor) {
  return accessor ? dynamic_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk()) : nullptr;
}

CKorTextDataBlock* TextBlock(CDataBlkAccessor* accessor) {
  return accessor ? dynamic_cast<CKorTextDataBlock*>(accessor->GetDataBlk()) : nullptr;
}

std::u16string DocumentTitle(CKorAppModel* model) { return model->GetId().GetTitle(); }

// The file under a stream, for archives. A stream that has none is copied into a memory file
// stream that holder keeps.
CFile* FileOf(CDataStream* stream, std::unique_ptr<CDataStream>& holder) {
  if (auto* fileStream = dynamic_cast<IDataFileStream*>(stream)) return fileStream->GetFile();
  holder.reset(CKorBinaryDataBlock::StCreateDataStream(CKorBinaryDataBlock::eMemFile, false));
  stream->Seek(0, eSeekBegin);
  CKorBinaryDataBlock::CopyDataStream(holder.get(), stream, 0);
  holder->Seek(0, eSeekBegin);
  return static_cast<IDataFileStream*>(holder.get())->GetFile();
}

// The message of a class-library exception, which is then freed.
std::u16string TakeMessage(CException* exception) {
  std::u16string text = u"archive error";
  if (auto* archive = dynamic_cast<CArchiveException*>(exception))
    text += u" " + std::u16string(win::Format(u"%d", archive->m_cause));
  else if (auto* file = dynamic_cast<CFileException*>(exception))
    text = u"file error " + std::u16string(win::Format(u"%d", file->m_cause));
  exception->Delete();
  return text;
}

// Characters XML 1.0 text cannot hold become "_": kept are tab, line feed, carriage return,
// 0x20 to 0xD7FF, 0xE000 to 0xFFFD and the characters above 0xFFFF (a surrogate pair).
std::u16string XmlSafeText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)) {
      out += c;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += c;
      out += text[++i];
    } else {
      out += u'_';
    }
  }
  return out;
}

bool IsBlank(char16_t c) { return c == u'\t' || c == u' '; }

// One picture-list number as the text of its locale form; 0 for a number that does not convert.
double PictureNumber(const std::u16string& token) {
  const LCID locale = token.find(u',') != std::u16string::npos ? kGermanLocale : kEnglishLocale;
  double value = 0;
  if (FAILED(VarR8FromStr(token.c_str(), locale, 0, &value))) return 0;
  return value;
}

std::u16string PictureNumberText(double value) {
  BSTR text = nullptr;
  std::u16string result;
  if (SUCCEEDED(VarBstrFromR8(value, kEnglishLocale, 0, &text)) && text) result.assign(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}

}  // namespace

// --- Kernel shape ---

namespace {

// Reads the kernel data of the block's stream into the model; an integer error of the load is
// thrown on, any other exception becomes 864.
template <class Load>
void LoadKernel(Load load) {
  try {
    load();
  } catch (int) {
    throw;
  } catch (CException* exception) {
    exception->Delete();
    throw kForeignKernelError;
  } catch (...) {
    throw kForeignKernelError;
  }
}

}  // namespace

bool CKorDocument::FillAcis(CDataBlkAccessor* accessor, _DOCOPER operation) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return false;
  if (accessor->IsDependent()) {
    if (model->GetLoadLevel() != CKorAppModel::eFullLoad) FillAcisShape(model, block, operation);
    return true;
  }
  CDataStream* stream = block->AccessDataStream();
  if (!stream || stream->GetLength() == 0) return true;
  CGlobalFlags::StInstance().GetLoadedPass().SetDBVersion(block->GetDbNumber());
  const int modelers = GetModelersQuantity(model);
  stream->Seek(0, eSeekBegin);
  LoadKernel([&] {
    if (operation == eDocOpSwapIn && model->IsModelerDataExist(-1, static_cast<EModelerStyle>(0))) {
      CFillerTimeReport report(u"Reload Modeler");
      model->ReloadModeler(1, stream);
    } else {
      LoadAcisFromFile(model, stream, modelers, operation);
    }
  });
  return true;
}

bool CKorDocument::FillAcisShape(CKorAppModel* model, CKorBinaryDataBlock* block, _DOCOPER operation) {
  CDataStream* stream = block ? block->AccessDataStream() : nullptr;
  if (!model || !stream || stream->GetLength() == 0) return true;
  CGlobalFlags::StInstance().GetLoadedPass().SetDBVersion(block->GetDbNumber());
  const int modelers = GetModelersQuantity(model);
  stream->Seek(0, eSeekBegin);
  LoadKernel([&] { LoadAcisFromFile(model, stream, modelers, operation); });
  return true;
}

void CKorDocument::FormatAcis(CDataBlkAccessor* accessor, _DOCOPER operation) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block || accessor->IsDependent()) return;
  block->PutFileRef(u".sab");
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  if (!VerifySaveSAT(model, operation, stream.get())) {
    CKorLogFile log;
    log.Update(CKorLogFile::eMessage, u"SAFE SAVE CONDITION ON SQUEEZE", 3, __FILE__, __LINE__);
    log.Update(CKorLogFile::eMessage, model->GetFileName().c_str(), 3, __FILE__, __LINE__);
    // The stored file must not be overwritten with this model.
    CKorPdmClnt2ModelInt::Instance()->RestrictSave(model->GetId());
    throw eSaveKernelNotPrepared;
  }
  model->SetDbNumber(CGlobalFlags::StInstance().GetCurrentPass().GetDatabaseVersion());
  block->AttachDataStream(stream.release());
}

bool CKorDocument::ReleaseAcis(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  if (!model) return false;
  const int level = model->GetLoadLevel();
  if (level == 54) {
    CFillerTimeReport report(u"Compress Modeler");
    model->CompressModeler(1);
    return true;
  }
  if (level > 1) return false;
  model->ReleaseModeler(static_cast<EModelerStyle>(0));
  return true;
}

void CKorDocument::ReleaseAcisShape(CKorAppModel* model) {
  CDataBlkAccessor* accessor = model ? model->GetAccessorByName(kAcisShape) : nullptr;
  if (accessor && accessor->GetDataBlk()) accessor->GetDataBlk()->ReleaseModelData(this, accessor);
}

// --- Meshes ---

namespace {

char MeshKind(const CKorBinaryDataBlock* block) {
  const auto* mesh = dynamic_cast<const CMeshDataBlock*>(block);
  return static_cast<char>(mesh ? mesh->m_meshOptions : 15);
}

}  // namespace

bool CKorDocument::Fill_MeshDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block || model->IsSaveLoadMeshDisabled()) return true;
  std::unique_ptr<CDataStream> stream(block->DetachDataStream());
  if (!stream || stream->GetLength() == 0) return true;
  const char kind = MeshKind(block);
  if (block->GetDbNumber() >= kMeshStreamDbNumber) {
    model->LoadMesh(stream.get(), kind);
    return true;
  }
  std::unique_ptr<CDataStream> copy;
  CFile* file = FileOf(stream.get(), copy);
  try {
    file->SeekToBegin();
    CArchive archive(file, CArchive::load, kArchiveBuffer);
    model->LoadMesh(&archive, kind);
  } catch (CException* exception) {
    // Meshes are made again from the shape; a damaged archive only costs the stored ones.
    LogError(TakeMessage(exception) + u" in the meshes of " + DocumentTitle(model), __FILE__, __LINE__);
    model->DeleteAllMeshes();
  }
  return true;
}

void CKorDocument::Format_MeshDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return;
  if (model->IsSaveLoadMeshDisabled()) {
    block->PutFileRef(std::u16string());
    return;
  }
  block->PutFileRef(u".mesh");
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  model->SaveMesh(stream.get(), MeshKind(block));
  block->AttachDataStream(stream.release());
}

bool CKorDocument::IsChanged_MeshDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  return model && model->CheckIfRefinementChanged();
}

bool CKorDocument::Clean_MeshDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = ModelOf(accessor)) model->DeleteAllMeshes();
  return true;
}

// --- Icons ---

bool CKorDocument::Fill_IconsDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return false;
  std::unique_ptr<CDataStream> stream(block->DetachDataStream());
  // An empty container stores nothing.
  if (!stream || stream->GetLength() == 0) return true;
  CKorIconContainer& icons = model->GetIconContainer();
  std::unique_ptr<CDataStream> copy;
  CFile* file = FileOf(stream.get(), copy);
  try {
    file->SeekToBegin();
    CArchive archive(file, CArchive::load, kArchiveBuffer);
    icons.Load(&archive);
  } catch (CException* exception) {
    LogError(TakeMessage(exception) + u" in the icons of " + DocumentTitle(model), __FILE__, __LINE__);
    icons.ClearAll();
  }
  return true;
}

void CKorDocument::Format_IconsDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return;
  block->PutFileRef(u".ICon");
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  std::unique_ptr<CDataStream> copy;
  CFile* file = FileOf(stream.get(), copy);
  if (copy) stream = std::move(copy);
  CArchive archive(file, CArchive::store, kArchiveBuffer);
  try {
    file->SetLength(0);
  } catch (CException* exception) {
    exception->Delete();
    archive.Abort();
    return;
  }
  try {
    model->GetIconContainer().Save(&archive);
    archive.Close();
  } catch (CException* exception) {
    archive.Abort();
    LogError(TakeMessage(exception) + u" writing the icons of " + DocumentTitle(model), __FILE__, __LINE__);
    throw eSaveIOError;
  }
  block->AttachDataStream(stream.release());
}

bool CKorDocument::Clean_IconsDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  if (model && model->m_iconContainer) model->m_iconContainer->ClearAll();
  return true;
}

// --- Annotations and external geometry ---

bool CKorDocument::Fill_AnnoDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return false;
  std::unique_ptr<CDataStream> stream(block->DetachDataStream());
  if (!stream || stream->GetLength() == 0) return true;
  return LoadAnnotatins(model, stream.get());
}

void CKorDocument::Format_AnnoDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return;
  block->PutFileRef(u".anno");
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  // Nothing saved: the block stores nothing.
  if (!SaveAnnotatins(model, stream.get())) {
    block->PutFileRef(std::u16string());
    return;
  }
  block->AttachDataStream(stream.release());
}

bool CKorDocument::Clean_AnnoDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = ModelOf(accessor)) model->ReleaseModeler(static_cast<EModelerStyle>(1));
  return true;
}

bool CKorDocument::Fill_ExtGeomDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return false;
  std::unique_ptr<CDataStream> stream(block->DetachDataStream());
  if (!stream) return false;
  return model->LoadExtGeometry(stream.get());
}

void CKorDocument::Format_ExtGeomDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!model || !block) return;
  block->PutFileRef(u".extgeom");
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  if (!model->SaveExtGeometry(stream.get())) {
    block->PutFileRef(std::u16string());
    return;
  }
  block->AttachDataStream(stream.release());
}

bool CKorDocument::Clean_ExtGeomDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = ModelOf(accessor)) model->CleanExtGeom();
  return true;
}

// --- Generic pictures: the stream itself is the run-time data ---

bool CKorDocument::Fill_GenPictureDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!block) return false;
  CDataStream* stream = block->DetachDataStream();
  if (!stream) return false;
  delete static_cast<CDataStream*>(accessor->GetRuntimeData());
  accessor->SetRuntimeData(stream);
  return true;
}

void CKorDocument::Format_GenPictureDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  if (!block) return;
  block->PutFileRef(block->OwnId());
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  if (auto* source = static_cast<CDataStream*>(accessor->GetRuntimeData())) {
    source->Seek(0, eSeekBegin);
    CKorBinaryDataBlock::CopyDataStream(stream.get(), source, 0);
  }
  block->AttachDataStream(stream.release());
}

bool CKorDocument::Clean_GenPictureDataBlock(CDataBlkAccessor* accessor) {
  if (!accessor) return false;
  delete static_cast<CDataStream*>(accessor->GetRuntimeData());
  accessor->SetRuntimeData(nullptr);
  return true;
}

// --- Catalog objects: the object's text, UTF-16 without terminator, is the stream ---

bool CKorDocument::Fill_CatBinDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  CDataStream* stream = block ? block->AccessDataStream() : nullptr;
  if (!stream || stream->GetLength() < 2) return false;
  std::u16string text(stream->GetLength() / 2, u'\0');
  stream->Seek(0, eSeekBegin);
  stream->Read(text.data(), static_cast<UINT>(text.size() * 2));
  CComPtr<KORDM::ICatalogTemplate> made = BuildCatalogTemplate(text, accessor->GetRuntimeID().GetRti());
  if (!made) return false;
  Clean_CatBinDataBlock(accessor);
  accessor->SetRuntimeData(made.Detach());
  return true;
}

void CKorDocument::Format_CatBinDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorBinaryDataBlock* block = BinaryBlock(accessor);
  auto* object = block ? static_cast<KORDM::ICatalogTemplate*>(accessor->GetRuntimeData()) : nullptr;
  if (!object) return;
  CComBSTR text;
  if (!GetCatalogTemplateText(object, text) || text.Length() == 0) return;
  CKorMemFilePaged file;
  file.Write(text.m_str, static_cast<UINT>(text.Length() * sizeof(char16_t)));
  block->AttachDataStream(file.GetMemStream());
  block->PutFileRef(block->OwnId());
}

bool CKorDocument::Clean_CatBinDataBlock(CDataBlkAccessor* accessor) {
  if (!accessor) return false;
  if (auto* object = static_cast<KORDM::ICatalogTemplate*>(accessor->GetRuntimeData())) object->Release();
  accessor->SetRuntimeData(nullptr);
  return true;
}

// --- Sets, picture lists, annotated views ---

bool CKorDocument::Fill_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block) return false;
  model->UnpackSetsFromVector(block->GetLines());
  return true;
}

void CKorDocument::Format_SetDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block || !model->GetAppQuery()) return;
  std::vector<std::u16string> sets;
  model->PackSetsToVector(sets, operation == eDocOpSaveWhole || operation == eDocOpSaveDefaultTemplate);
  for (const std::u16string& set : sets) block->PutString(XmlSafeText(set));
}

bool CKorDocument::Clean_SetDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  if (CKorDsQueryManager* queries = model ? model->GetAppQuery() : nullptr) queries->Clear();
  return true;
}

// A picture-list line: the name, tab and space, then each number followed by tab and space.
bool CKorDocument::Fill_PicListDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block) return false;
  std::map<std::u16string, std::vector<double>> pictures;
  for (std::u16string line : block->GetLines()) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    const size_t end = line.find(u"\t ", start);
    if (end == std::u16string::npos) continue;
    std::vector<double>& numbers = pictures[line.substr(start, end - start)];
    line += u"\t ";
    for (size_t pos = end + 2; pos < line.size();) {
      if (IsBlank(line[pos])) {
        ++pos;
        continue;
      }
      size_t tokenEnd = pos;
      while (tokenEnd < line.size() && !IsBlank(line[tokenEnd])) ++tokenEnd;
      numbers.push_back(PictureNumber(line.substr(pos, tokenEnd - pos)));
      pos = tokenEnd;
    }
  }
  model->SetPicturesData(pictures);
  return true;
}

void CKorDocument::Format_PicListDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block) return;
  std::map<std::u16string, std::vector<double>> pictures;
  if (!model->GetPicturesData(pictures)) return;
  for (const auto& [name, numbers] : pictures) {
    std::u16string line = name + u"\t ";
    for (double number : numbers) line += PictureNumberText(number) + u"\t ";
    block->PutString(line);
  }
}

bool CKorDocument::Clean_PicListDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = ModelOf(accessor)) model->ClearPicturesData();
  return true;
}

bool CKorDocument::Fill_AnnViewsDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block) return false;
  model->ChargeAV(block);
  return true;
}

void CKorDocument::Format_AnnViewsDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (model && block) model->DischargeAV(block);
}

bool CKorDocument::Clean_AnnViewsDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = ModelOf(accessor)) model->CreateViewsHandler().ClearAllViews();
  return true;
}

// --- Bill of materials, lights ---

bool CKorDocument::Fill_BomDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block) return false;
  model->LoadBom(block);
  return true;
}

void CKorDocument::Format_BomDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (model && block) model->SaveBom(block);
}

bool CKorDocument::IsChanged_BomDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  return model && model->IsBomChanged();
}

bool CKorDocument::Clean_BomDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  return model && model->CleanBom();
}

bool CKorDocument::Fill_LightsDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (!model || !block) return false;
  const auto* lights = dynamic_cast<const CLightsDataBlock*>(block);
  if (!lights || !lights->IsDefaultTemplate()) model->LoadLights(block);
  return true;
}

void CKorDocument::Format_LightsDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  CKorAppModel* model = ModelOf(accessor);
  CKorTextDataBlock* block = TextBlock(accessor);
  if (model && block) model->SaveLights(block);
}

bool CKorDocument::IsChanged_LightsDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  return model && model->CheckIfLightsChanged();
}

bool CKorDocument::Clean_LightsDataBlock(CDataBlkAccessor*) { return true; }

// --- Document-management attributes ---

void CKorDocument::Format_AttrDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = ModelOf(accessor);
  auto* block = accessor ? dynamic_cast<CKorAttrDataBlock*>(accessor->GetDataBlk()) : nullptr;
  if (model && block) CKorPdmClnt2ModelInt::Instance()->FillAttrDataBlock(model->GetId(), block);
}

// --- Run-time handled kinds ---

namespace {

IRTDataBlockHandler* HandlerOf(CDataBlkAccessor* accessor) {
  CKorDocDataBlock* block = accessor ? accessor->GetDataBlk() : nullptr;
  return block ? CDataBlock_Register::GetInterface(block->OwnId()) : nullptr;
}

}  // namespace

bool CKorDocument::RTDataBlk_Fill(CDataBlkAccessor* accessor, _DOCOPER) {
  if (IRTDataBlockHandler* handler = HandlerOf(accessor))
    accessor->SetRuntimeData(handler->FillRuntimeData(accessor->GetDataBlk()));
  return true;
}

void CKorDocument::RTDataBlk_Format(CDataBlkAccessor* accessor, _DOCOPER) {
  if (IRTDataBlockHandler* handler = HandlerOf(accessor))
    handler->FormatRuntimeData(accessor->GetDataBlk(), accessor->GetRuntimeData());
}

bool CKorDocument::RTDataBlk_IsChanged(CDataBlkAccessor* accessor) {
  IRTDataBlockHandler* handler = HandlerOf(accessor);
  if (!handler) return false;
  return !accessor->GetRuntimeData() || handler->IsRuntimeDataChanged(accessor->GetRuntimeData());
}

bool CKorDocument::RTDataBlk_ReleaseData(CDataBlkAccessor* accessor) {
  IRTDataBlockHandler* handler = HandlerOf(accessor);
  if (!handler) return false;
  handler->ReleaseRuntimeData(accessor->GetRuntimeData());
  accessor->SetRuntimeData(nullptr);
  return true;
}

// --- Server links ---

void CKorDocument::Format_ServerDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CKorServerDataBlock*>(accessor->GetDataBlk());
  const CKorAppModel* model = accessor->GetAppModel();
  if (block && model) block->SetDocumentRTI(model->GetId());
}

// --- Catalog templates: the block's text becomes a live template of the model and back ---

bool CKorDocument::Fill_CatalogDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CCatalogDataBlock*>(accessor->GetDataBlk());
  CKorAppModel* model = accessor->GetAppModel();
  if (!block || !model) return false;
  std::u16string text;
  block->GetCatTmplStr(text);
  if (text.empty()) return true;
  CComPtr<KORDM::ICatalogTemplate> made = BuildCatalogTemplate(text, model->GetId());
  if (!made) return false;
  model->AddCatTmpl(block->OwnId(), made);
  return true;
}

void CKorDocument::Format_CatalogDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CCatalogDataBlock*>(accessor->GetDataBlk());
  const CKorAppModel* model = accessor->GetAppModel();
  if (!block || !model) return;
  CComPtr<KORDM::ICatalogTemplate> made = model->GetCatTmpl(block->OwnId());
  if (!made) return;
  CComBSTR text;
  if (!GetCatalogTemplateText(made, text)) return;
  if (text.m_str) block->SetCatTmplStr(std::u16string(text.m_str, text.Length()));
}

bool CKorDocument::Clean_CatalogDataBlock(CDataBlkAccessor* accessor) {
  CKorAppModel* model = accessor->GetAppModel();
  if (model) model->DeleteCatTmpl(accessor->GetDataBlk()->OwnId());
  return true;
}

// --- Last-used parameters ---

bool CKorDocument::Fill_LastParamDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk());
  CKorAppModel* model = accessor->GetAppModel();
  if (!block || !model) return false;
  std::unique_ptr<CDataStream> stream(block->DetachDataStream());
  if (stream && stream->GetLength() != 0) {
    stream->Seek(0, eSeekBegin);
    model->m_lastParam = std::make_unique<CKorLastParam>();
    model->m_lastParam->Serialize(stream.get(), true);
  }
  return true;
}

void CKorDocument::Format_LastParamDataBlock(CDataBlkAccessor* accessor, _DOCOPER) {
  auto* block = dynamic_cast<CKorBinaryDataBlock*>(accessor->GetDataBlk());
  CKorAppModel* model = accessor->GetAppModel();
  if (!block || !model) return;
  block->PutFileRef(u".lastparam");
  if (!model->m_lastParam) return;
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  model->m_lastParam->Serialize(stream.get(), false);
  block->AttachDataStream(stream.release());
}

bool CKorDocument::Clean_LastParamDataBlock(CDataBlkAccessor* accessor) {
  if (CKorAppModel* model = accessor->GetAppModel()) model->m_lastParam.reset();
  return true;
}

bool CKorDocument::IsChanged_LastParamDataBlock(CDataBlkAccessor* accessor) {
  const CKorAppModel* model = accessor->GetAppModel();
  return model && model->m_lastParam != nullptr;
}
