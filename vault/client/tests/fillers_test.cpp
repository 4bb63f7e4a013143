// The document operations that move each block kind's data between the model and the block: a
// saved and reopened document gives every kind's data back, and the kind-specific paths (legacy
// mesh archives, disabled mesh saving, kernel load errors and refused kernel saves, release by
// load level, set-list text, picture-list numbers, damaged icon data, run-time handlers).

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "foundation/config/log_file.h"
#include "foundation/streams/file_stream.h"
#include "platform/com/com_error.h"
#include "platform/mfc/archive.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "suitelibs/viewport/query_manager.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"
#include "vault/client/documents/typed_data_blocks.h"
#include "vault/client/model/icon_container.h"
#include "vault/client/tests/doc_test_env.h"

namespace {

using namespace dltest;
using Lines = std::vector<std::u16string>;
using Pictures = std::map<std::u16string, std::vector<double>>;

std::string ReadAll(CDataStream* stream) {
  std::string data(stream->GetLength(), '\0');
  stream->Seek(0, eSeekBegin);
  if (!data.empty()) stream->Read(data.data(), static_cast<UINT>(data.size()));
  return data;
}

void WriteAll(CDataStream* stream, const std::string& data) {
  if (!data.empty()) stream->Write(data.data(), static_cast<UINT>(data.size()));
}

// A model whose data of every kind are plain values.
class FillModel : public DlModel {
 public:
  explicit FillModel(const CKorRunTimeDocId& id) : DlModel(id) {}

  void SaveMesh(CDataStream* stream, char kind) override {
    meshKind = kind;
    WriteAll(stream, mesh);
  }
  void LoadMesh(CDataStream* stream, char kind) override {
    meshKind = kind;
    mesh = "stream:" + ReadAll(stream);
  }
  void LoadMesh(CArchive* archive, char kind) override {
    meshKind = kind;
    CStringA text;
    *archive >> text;
    mesh = "archive:" + std::string(text.GetString());
  }
  bool IsSaveLoadMeshDisabled() override { return meshDisabled; }
  void DeleteAllMeshes() override { mesh.clear(); }

  bool LoadBom(CKorTextDataBlock* block) override {
    bom = block->GetLines();
    return true;
  }
  bool SaveBom(CKorTextDataBlock* block) override {
    for (const auto& line : bom) block->PutString(line);
    return true;
  }
  void LoadLights(CKorTextDataBlock* block) override { lights = block->GetLines(); }
  void SaveLights(CKorTextDataBlock* block) override {
    for (const auto& line : lights) block->PutString(line);
  }
  bool SaveExtGeometry(CDataStream* stream) override {
    WriteAll(stream, extGeom);
    return !extGeom.empty();
  }
  bool LoadExtGeometry(CDataStream* stream) override {
    extGeom = ReadAll(stream);
    return true;
  }
  void PackSetsToVector(std::vector<std::u16string>& out, bool flag) override {
    out = sets;
    packFlag = flag;
  }
  void UnpackSetsFromVector(const std::vector<std::u16string>& in) override { sets = in; }
  bool GetPicturesData(Pictures& out) override {
    out = pictures;
    return !pictures.empty();
  }
  void SetPicturesData(const Pictures& in) override { pictures = in; }
  std::u16string CheckAndNamePicture(CDsPictureStorage*) override { return u"P1"; }
  bool IsValidAnnotation(int id) override { return id == 5; }

  int GetLoadLevel() const override { return level >= 0 ? level : DlModel::GetLoadLevel(); }
  bool IsModelerDataExist(int, EModelerStyle) override { return modelerExists; }
  bool ReloadModeler(int, CDataStream* stream) override {
    kernel = "reloaded:" + ReadAll(stream);
    return true;
  }
  bool CompressModeler(int) override {
    calls.push_back("compress");
    return true;
  }
  void ReleaseModeler(EModelerStyle style) override { calls.push_back(win::FormatA("release %d", style)); }

  std::string kernel, annotations, mesh, extGeom;
  char meshKind = 0;
  bool meshDisabled = false, packFlag = false, modelerExists = false;
  int level = -1;
  Lines bom, lights, sets;
  Pictures pictures;
  std::vector<std::string> calls;
};

// The description of "FlRoot" documents: the kernel and annotation data are the model's text.
class FillDocument : public CKorRootDocument {
 public:
  CKorDocument* Create() override { return new FillDocument; }
  CKorAppModel* CreateModel(const CKorRunTimeDocId& id, bool, void*) override { return new FillModel(id); }
  bool VerifySaveSAT(CKorAppModel* model, _DOCOPER, CDataStream* stream) override {
    if (refuseKernel) return false;
    WriteAll(stream, static_cast<FillModel*>(model)->kernel);
    return true;
  }
  void LoadAcisFromFile(CKorAppModel* model, CDataStream* stream, int, _DOCOPER) override {
    if (kernelError == 1) throw 42;
    if (kernelError == 2) throw std::runtime_error("kernel");
    static_cast<FillModel*>(model)->kernel = ReadAll(stream);
  }
  bool SaveAnnotatins(CKorAppModel* model, CDataStream* stream) override {
    WriteAll(stream, static_cast<FillModel*>(model)->annotations);
    return !static_cast<FillModel*>(model)->annotations.empty();
  }
  bool LoadAnnotatins(CKorAppModel* model, CDataStream* stream) override {
    static_cast<FillModel*>(model)->annotations = ReadAll(stream);
    return true;
  }

  static inline bool refuseKernel = false;
  static inline int kernelError = 0;  // 1: an integer error, 2: a foreign exception
};

class Fillers : public DocEnv {
 protected:
  void SetUp() override {
    DocEnv::SetUp();
    static FillDocument prototype;
    CKorDocFactory::Instance()->RegisterDocument(u"FlRoot", &prototype);
    // The build's database version 651: blocks filled now store meshes in the stream form.
    std::ofstream(root / "data" / "KorStamp.h") << "#define FILEVER2 \"9,0306,0651,973\\0\"\n";
    FillDocument::refuseKernel = false;
    FillDocument::kernelError = 0;
  }
  void TearDown() override {
    for (HICON icon : icons) DestroyIcon(icon);
    DocEnv::TearDown();
  }

  FillModel* Create(const char* name, CKorLoadLevelHandle& handle) {
    const CKorRunTimeDocId id = NewDocument(win::ToUtf16(name), MakeTemplate("template.nbr"), u"FlRoot");
    return dynamic_cast<FillModel*>(RootDescription(id)->New(id, 58, handle, false));
  }
  FillModel* Reopen(const CKorRunTimeDocId& id, CKorLoadLevelHandle& handle) {
    handle = CKorLoadLevelHandle();
    return dynamic_cast<FillModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  }
  // The model's data of the named block are newer than the block's.
  static void Touch(CKorAppModel* model, const std::u16string& name) {
    int32_t handle = model->GetHandleToData(name.c_str());
    if (handle < 0) {
      CAccessCertificate ticket;
      handle = model->BindDataBlock(name, nullptr, ticket, name);
    }
    ASSERT_GE(handle, 0) << win::ToUtf8(name);
    ASSERT_TRUE(model->SetModelDataChanged(handle));
  }
  static void Ensure(CKorAppModel* model, const std::u16string& name) {
    CAccessCertificate ticket;
    model->EnsureDataInModel(name, ticket);
  }
  HICON Icon(const std::string& picture) {
    const std::filesystem::path file = root / ("icon" + std::to_string(icons.size()) + ".ico");
    std::ofstream(file, std::ios::binary) << picture;
    icons.push_back(
        reinterpret_cast<HICON>(LoadImageW(nullptr, file.u16string().c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE)));
    return icons.back();
  }
  static std::string Picture(HICON icon) {
    auto image = win::ImageFromHandle(icon);
    if (!image) return "<none>";
    std::string text(image->bytes.begin(), image->bytes.end());
    DestroyIcon(icon);
    return text;
  }
  // The text of this test's log file.
  std::string LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "data"))
      if (entry.path().extension() == ".Log") {
        std::ifstream in(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return text;
  }
  // A block of the kind, made by its registered builder, on an accessor of the model.
  struct Bound {
    Bound(const char16_t* kind, CKorAppModel* model, bool dependent = false)
        : block(CDataBlock_Register::GetBuilder(kind)(u"", kind)), accessor(block.get(), model, dependent, false) {}
    template <class T>
    T* As() {
      return dynamic_cast<T*>(block.get());
    }
    std::unique_ptr<CKorDocDataBlock> block;
    CDataBlkAccessor accessor;
  };

  std::vector<HICON> icons;
};

TEST_F(Fillers, EveryKindComesBackFromASavedDocument) {
  CKorLoadLevelHandle handle;
  FillModel* model = Create("all", handle);
  ASSERT_NE(model, nullptr);
  const CKorRunTimeDocId id = model->GetId();
  CKorDsQueryManager queries;
  model->SetAppQuery(&queries);

  model->kernel = "solid body";
  model->annotations = "dimensions";
  model->extGeom = "foreign faces";
  model->mesh = "triangles";
  model->bom = {u"1\tbolt", u"2\tnut"};
  model->lights = {u"ambient 0.2"};
  model->sets = {u"Set A", u"Set B"};
  model->pictures = {{u"front", {1.5, -2, 0.1}}, {u"top", {}}};
  model->GetIconContainer().AddIcon(u"part", Icon("icon bytes"));
  CAnnViewsHandler views = model->CreateViewsHandler();
  ASSERT_TRUE(views.CreateAnnotatedView(u"Front view", nullptr, true));
  ASSERT_TRUE(views.AddAnnotation(u"Front view", 5));
  for (const char16_t* name : {u"AcisDataBlock", u"AnnoDataBlock", u"ExtGeomDataBlock", u"MeshDataBlock",
                               u"BomDataBlock", u"LightsDataBlock", u"SetDataBlock", u"PicListDataBlock",
                               u"IconsDataBlock", u"AnnViewsDataBlock", u"GenPictureDataBlock"})
    Touch(model, name);
  {
    CAccessCertificate ticket;
    const int32_t picture = model->GetHandleToData(u"GenPictureDataBlock");
    ASSERT_TRUE(model->GetAccessToData(picture, eAccessWrite, 0, ticket));
    auto* stream = CKorBinaryDataBlock::StCreateDataStream(CKorBinaryDataBlock::eMemFile, false);
    WriteAll(stream, std::string(0x30000, 'j'));
    model->SetRuntimeData(picture, ticket, stream);
  }
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  EXPECT_EQ(model->meshKind, 15);
  model->SetAppQuery(nullptr);

  model = Reopen(id, handle);
  ASSERT_NE(model, nullptr);
  for (const char16_t* lazy : {u"AcisDataBlock", u"AnnoDataBlock", u"ExtGeomDataBlock", u"MeshDataBlock",
                               u"BomDataBlock", u"IconsDataBlock", u"GenPictureDataBlock"})
    Ensure(model, lazy);
  EXPECT_EQ(model->kernel, "solid body");
  EXPECT_EQ(model->annotations, "dimensions");
  EXPECT_EQ(model->extGeom, "foreign faces");
  EXPECT_EQ(model->mesh, "stream:triangles");
  EXPECT_EQ(model->bom, (Lines{u"1\tbolt", u"2\tnut"}));
  EXPECT_EQ(model->lights, Lines{u"ambient 0.2"});
  EXPECT_EQ(model->sets, (Lines{u"Set A", u"Set B"}));
  EXPECT_EQ(model->pictures, (Pictures{{u"front", {1.5, -2, 0.1}}, {u"top", {}}}));
  EXPECT_EQ(Picture(model->GetIconContainer().GetICon(u"part")), "icon bytes");
  std::vector<int> ids;
  model->CreateViewsHandler().EnumAnnotations(u"Front view", ids);
  EXPECT_EQ(ids, std::vector<int>{5});
  EXPECT_EQ(model->CreateViewsHandler().GetViewLabel(u"Front view"), u"P1");
  EXPECT_TRUE(model->CreateViewsHandler().IsZoomEnabled(u"Front view"));
  {
    CAccessCertificate ticket;
    const int32_t picture = model->GetHandleToData(u"GenPictureDataBlock");
    ASSERT_TRUE(model->GetAccessToData(picture, eAccessRead, 0, ticket));
    auto* stream = static_cast<CDataStream*>(model->GetRuntimeData(picture, ticket));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), std::string(0x30000, 'j'));
  }
}

TEST_F(Fillers, MeshesBeforeNumber581AreReadFromAnArchive) {
  class OldMesh : public CMeshDataBlock {
   public:
    OldMesh() : CMeshDataBlock(u"", u"MeshDataBlock") {}
    void SetNumber(int number) { SetDbNumber(number); }
  };
  const struct {
    int number;
    bool archived;
    std::string mesh;
  } cases[] = {{580, true, "archive:old"}, {581, false, "stream:new"}, {580, true, ""}};
  for (const auto& c : cases) {
    FillModel model(-1);
    model.mesh = "before";
    OldMesh block;
    block.SetNumber(c.number);
    block.m_meshOptions = 7;
    std::unique_ptr<CDataStream> stream(block.CreateDataStream(CKorBinaryDataBlock::eZippedMemFile));
    if (c.archived) {
      CArchive archive(static_cast<IDataFileStream*>(stream.get())->GetFile(), CArchive::store);
      if (!c.mesh.empty()) archive << CStringA("old");
      else archive << WORD(0xFFFF);  // a string length that runs past the end
      archive.Close();
    } else {
      WriteAll(stream.get(), "new");
    }
    block.AttachDataStream(stream.release());
    CDataBlkAccessor accessor(&block, &model, false, false);
    FillDocument document;
    EXPECT_TRUE(document.Fill_MeshDataBlock(&accessor, eDocOpCreate));
    EXPECT_EQ(model.mesh, c.mesh) << c.number;
    EXPECT_EQ(model.meshKind, 7);
    // The stream went to the model.
    EXPECT_EQ(block.AccessDataStream(), nullptr);
  }
  EXPECT_NE(LogText().find("ERROR: "), std::string::npos);
}

TEST_F(Fillers, DisabledMeshSavingStoresNoMeshBlock) {
  CKorLoadLevelHandle handle;
  FillModel* model = Create("nomesh", handle);
  ASSERT_NE(model, nullptr);
  // Whether the document file holds the mesh block and its stream.
  const auto stored = [&] {
    CKorStorageContext* context =
        Storage()->OpenContext(CKorStorageImpl::eModeRead, model->GetId().GetUniqueName().c_str(), nullptr);
    EXPECT_NE(context, nullptr);
    std::vector<TDataBlkId> blocks;
    Storage()->ListBlockIds(context, u"", blocks);
    std::vector<std::u16string> streams;
    Storage()->ListStreams(context, streams);
    Storage()->ReleaseContext(context);
    const bool block = std::any_of(blocks.begin(), blocks.end(), [](const TDataBlkId& id) { return id.m_ownId == u"MeshDataBlock"; });
    const bool stream = std::find(streams.begin(), streams.end(), u".mesh") != streams.end();
    EXPECT_EQ(block, stream);
    return block;
  };
  model->mesh = "triangles";
  Touch(model, u"MeshDataBlock");
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  EXPECT_TRUE(stored());
  model->meshDisabled = true;
  Touch(model, u"MeshDataBlock");
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  EXPECT_FALSE(stored());
}

TEST_F(Fillers, KernelLoadErrorsAndTheShapeEntry) {
  FillModel model(-1);
  const struct {
    int error;
    int level;
    bool dependent;
    _DOCOPER operation;
    bool modelerExists;
    int thrown;
    std::string kernel;
  } cases[] = {
      {0, 58, false, eDocOpCreate, true, 0, "sab"},
      {0, 58, false, eDocOpSwapIn, true, 0, "reloaded:sab"},
      {0, 58, false, eDocOpSwapIn, false, 0, "sab"},
      {1, 58, false, eDocOpCreate, false, 42, ""},
      {2, 58, false, eDocOpCreate, false, 864, ""},
      {0, 58, true, eDocOpCreate, false, 0, ""},  // a fully loaded model has the shape already
      {0, 4, true, eDocOpCreate, false, 0, "sab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " " << c.level << " " << c.dependent << " " << c.operation);
    FillDocument::kernelError = c.error;
    model.kernel.clear();
    model.level = c.level;
    model.modelerExists = c.modelerExists;
    Bound bound(u"AcisDataBlock", &model, c.dependent);
    std::unique_ptr<CDataStream> stream(bound.As<CKorBinaryDataBlock>()->BuildRtStream());
    WriteAll(stream.get(), "sab");
    bound.As<CKorBinaryDataBlock>()->AttachDataStream(stream.release());
    FillDocument document;
    int thrown = 0;
    try {
      EXPECT_TRUE(document.FillAcis(&bound.accessor, c.operation));
    } catch (int error) {
      thrown = error;
    }
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_EQ(model.kernel, c.kernel);
    // The kernel kind reads its stream in place.
    EXPECT_NE(bound.As<CKorBinaryDataBlock>()->AccessDataStream(), nullptr);
  }
}

TEST_F(Fillers, ARefusedKernelSaveForbidsSavingTheDocument) {
  CKorLoadLevelHandle handle;
  FillModel* model = Create("refused", handle);
  ASSERT_NE(model, nullptr);
  model->kernel = "solid";
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  Bound bound(u"AcisDataBlock", model);
  FillDocument document;
  bool lock = false;
  EXPECT_TRUE(CKorPdmClntLayer::Instance()->AC_IsSaveApproved(model->GetId(), lock));
  FillDocument::refuseKernel = true;
  int thrown = 0;
  try {
    document.FormatAcis(&bound.accessor, eDocOpSaveWhole);
  } catch (eSaveStatus_ status) {
    thrown = status;
  }
  EXPECT_EQ(thrown, eSaveKernelNotPrepared);
  EXPECT_EQ(bound.As<CKorBinaryDataBlock>()->AccessDataStream(), nullptr);
  EXPECT_NE(LogText().find("SAFE SAVE CONDITION ON SQUEEZE"), std::string::npos);
  EXPECT_FALSE(CKorPdmClntLayer::Instance()->AC_IsSaveApproved(model->GetId(), lock));

  FillDocument::refuseKernel = false;
  document.FormatAcis(&bound.accessor, eDocOpSaveWhole);
  CDataStream* stream = bound.As<CKorBinaryDataBlock>()->AccessDataStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream), "solid");
}

TEST_F(Fillers, KernelDataAreReleasedByLoadLevel) {
  const struct {
    int level;
    bool released;
    std::vector<std::string> calls;
  } cases[] = {{54, true, {"compress"}}, {2, false, {}}, {58, false, {}}, {1, true, {"release 0"}}, {0, true, {"release 0"}}};
  for (const auto& c : cases) {
    FillModel model(-1);
    model.level = c.level;
    Bound bound(u"AcisDataBlock", &model);
    EXPECT_EQ(FillDocument().ReleaseAcis(&bound.accessor), c.released) << c.level;
    EXPECT_EQ(model.calls, c.calls) << c.level;
  }
}

TEST_F(Fillers, SetListsKeepOnlyTextXmlCanHold) {
  FillModel model(-1);
  model.sets = {u"a\x01" u"b\tc\nd\re", u"\xD800x", u"ok\xD83D\xDE00", u"\xDC00\xFFFE\xFFFF\x1F", u"\xE000\xFFFD"};
  Bound bound(u"SetDataBlock", &model);
  FillDocument document;
  // Without a query manager nothing is written.
  document.Format_SetDataBlock(&bound.accessor, eDocOpSaveWhole);
  EXPECT_TRUE(bound.As<CKorTextDataBlock>()->IsEmpty());

  CKorDsQueryManager queries;
  queries.CreateQuery(u"Q");
  model.SetAppQuery(&queries);
  document.Format_SetDataBlock(&bound.accessor, eDocOpSaveWhole);
  EXPECT_TRUE(model.packFlag);
  EXPECT_EQ(bound.As<CKorTextDataBlock>()->GetLines(),
            (Lines{u"a_b\tc\nd\re", u"_x", u"ok\xD83D\xDE00", u"____", u"\xE000\xFFFD"}));

  Bound other(u"SetDataBlock", &model);
  document.Format_SetDataBlock(&other.accessor, eDocOpSave);
  EXPECT_FALSE(model.packFlag);
  model.sets.clear();
  EXPECT_TRUE(document.Fill_SetDataBlock(&bound.accessor, eDocOpCreate));
  EXPECT_EQ(model.sets.size(), 5u);
  EXPECT_TRUE(document.Clean_SetDataBlock(&bound.accessor));
  EXPECT_EQ(queries.GetQuery(u"Q"), nullptr);
  model.SetAppQuery(nullptr);
}

TEST_F(Fillers, PictureListNumbersAreReadInTheirLocaleForm) {
  FillModel model(-1);
  Bound bound(u"PicListDataBlock", &model);
  for (const char16_t* line : {u"pic\t 1.5\t 2\t ", u"  comma\t 1,5\t 1.234,5", u"bad\t abc\t 3", u"no separator 1 2",
                               u"\t 7\t "})
    bound.As<CKorTextDataBlock>()->PutString(line);
  FillDocument document;
  EXPECT_TRUE(document.Fill_PicListDataBlock(&bound.accessor, eDocOpCreate));
  EXPECT_EQ(model.pictures, (Pictures{{u"pic", {1.5, 2}},
                                      {u"comma", {1.5, 1234.5}},
                                      {u"bad", {0, 3}},
                                      {u"7", {}}}));

  model.pictures = {{u"front", {1.5, 0.1, -2, 1e20}}};
  Bound out(u"PicListDataBlock", &model);
  document.Format_PicListDataBlock(&out.accessor, eDocOpSaveWhole);
  EXPECT_EQ(out.As<CKorTextDataBlock>()->GetLines(), Lines{u"front\t 1.5\t 0.1\t -2\t 1E+20\t "});
  model.pictures.clear();
  Bound none(u"PicListDataBlock", &model);
  document.Format_PicListDataBlock(&none.accessor, eDocOpSaveWhole);
  EXPECT_TRUE(none.As<CKorTextDataBlock>()->IsEmpty());
}

TEST_F(Fillers, DamagedIconDataAreReportedAndLeaveTheOtherBlocksAlone) {
  FillModel model(-1);
  model.GetIconContainer().AddIcon(u"part", Icon("picture"));
  Bound icons(u"IconsDataBlock", &model);
  Bound views(u"AnnViewsDataBlock", &model);
  FillDocument document;
  document.Format_IconsDataBlock(&icons.accessor, eDocOpSaveWhole);
  ASSERT_TRUE(model.CreateViewsHandler().RestoreAnnotatedView(u"1~V2~P10~0~F"));
  document.Format_AnnViewsDataBlock(&views.accessor, eDocOpSaveWhole);

  // Half of the stored icons: the names are cut.
  CKorBinaryDataBlock* block = icons.As<CKorBinaryDataBlock>();
  const std::string stored = ReadAll(block->AccessDataStream());
  std::unique_ptr<CDataStream> damaged(block->BuildRtStream());
  WriteAll(damaged.get(), stored.substr(0, 7));
  block->AttachDataStream(damaged.release());
  views.As<CKorTextDataBlock>()->PutString(u"2~V1");

  EXPECT_TRUE(document.Clean_IconsDataBlock(&icons.accessor));
  EXPECT_TRUE(document.Clean_AnnViewsDataBlock(&views.accessor));
  EXPECT_TRUE(document.Fill_IconsDataBlock(&icons.accessor, eDocOpCreate));
  EXPECT_TRUE(document.Fill_AnnViewsDataBlock(&views.accessor, eDocOpCreate));
  EXPECT_EQ(model.GetIconContainer().GetICon(u"part"), nullptr);
  std::vector<std::u16string> names;
  model.CreateViewsHandler().EnumAnnotatedViews(names);
  EXPECT_EQ(names, std::vector<std::u16string>{u"V"});
  const std::string log = LogText();
  EXPECT_NE(log.find("ERROR: archive error"), std::string::npos);
  EXPECT_NE(log.find("ERROR: annotated view not restored from line: 2~V1"), std::string::npos);

  // An empty container stores an empty stream, which fills nothing.
  model.GetIconContainer().ClearAll();
  document.Format_IconsDataBlock(&icons.accessor, eDocOpSaveWhole);
  EXPECT_EQ(block->AccessDataStream()->GetLength(), 0u);
  EXPECT_TRUE(document.Fill_IconsDataBlock(&icons.accessor, eDocOpCreate));
}

TEST_F(Fillers, CatalogObjectsAreMadeFromTheirTextAndGiveItBack) {
  kor::vaultobjects::ResetBuilder();
  FillModel model(-1);
  Bound bound(u"CatBinDataBlock", &model);
  auto* block = bound.As<CKorBinaryDataBlock>();
  FillDocument document;
  EXPECT_FALSE(document.Fill_CatBinDataBlock(&bound.accessor, eDocOpCreate));

  const std::u16string text = u"<CatalogTemplate name=\"Screws \u00C4\"/>";
  std::unique_ptr<CDataStream> stream(block->BuildRtStream());
  stream->Write(text.data(), static_cast<UINT>(text.size() * 2));
  block->AttachDataStream(stream.release());
  ASSERT_TRUE(document.Fill_CatBinDataBlock(&bound.accessor, eDocOpCreate));
  ASSERT_NE(bound.accessor.GetRuntimeData(), nullptr);
  EXPECT_EQ(kor::vaultobjects::BuilderCalls().back().text, text);

  block->AttachDataStream(nullptr);
  document.Format_CatBinDataBlock(&bound.accessor, eDocOpSaveWhole);
  CDataStream* written = block->AccessDataStream();
  ASSERT_NE(written, nullptr);
  const std::string bytes = ReadAll(written);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2), text);

  // A failing service is raised to the caller, a missing interface is a plain failure; the object
  // made before stays.
  kor::vaultobjects::FailNextBuild(E_ACCESSDENIED);
  EXPECT_THROW(document.Fill_CatBinDataBlock(&bound.accessor, eDocOpCreate), _com_error);
  kor::vaultobjects::FailNextBuild(E_NOINTERFACE);
  EXPECT_FALSE(document.Fill_CatBinDataBlock(&bound.accessor, eDocOpCreate));
  EXPECT_NE(bound.accessor.GetRuntimeData(), nullptr);
  EXPECT_TRUE(document.Clean_CatBinDataBlock(&bound.accessor));
  EXPECT_EQ(bound.accessor.GetRuntimeData(), nullptr);
}

TEST_F(Fillers, PicturesWithoutAStreamAndRunTimeHandlers) {
  FillModel model(-1);
  Bound picture(u"GenPictureDataBlock", &model);
  FillDocument document;
  EXPECT_FALSE(document.Fill_GenPictureDataBlock(&picture.accessor, eDocOpCreate));
  EXPECT_TRUE(document.Clean_GenPictureDataBlock(&picture.accessor));

  class Handler : public IRTDataBlockHandler {
   public:
    void* FillRuntimeData(CKorDocDataBlock*) override { return &value; }
    void FormatRuntimeData(CKorDocDataBlock*, void*) override {}
    bool IsRuntimeDataChanged(void*) override { return false; }
    void ReleaseRuntimeData(void*) override {}
    int value = 0;
  };
  static Handler handler;
  CKorPdmClntLayer::AppRegisterBinaryData(u"Fl", u"Handled", &handler);
  std::unique_ptr<CKorDocDataBlock> block(CDataBlock_Register::GetBuilder(u"RTFileDataBlock")(u"", u"Fl::Handled"));
  CDataBlkAccessor accessor(block.get(), &model, false, false);
  // Nothing made yet: the block has to be filled.
  EXPECT_TRUE(CKorDocument::RTDataBlk_IsChanged(&accessor));
  EXPECT_TRUE(block->Extract(&document, &accessor, eDocOpCreate));
  EXPECT_FALSE(block->IsDataChanged(&document, &accessor));
  EXPECT_TRUE(block->ReleaseData(&document, &accessor));
  EXPECT_EQ(accessor.GetRuntimeData(), nullptr);
}

}  // namespace
