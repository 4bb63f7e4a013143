// The client-layer facade: its link with the server layer, database versions, saving
// restrictions and their notice, model access, attributes, links, templates and run-time data
// handlers.

#include "vault/client/client_layer/pdm_clnt_layer.h"

#include <gtest/gtest.h>

#include "foundation/config/global_flags.h"
#include "foundation/config/lang_resource_manager.h"
#include "platform/mfc/doc_template.h"
#include "platform/win/messages.h"
#include "platform/win/windows.h"
#include "vault/client/blocks/attr_data_block.h"
#include "vault/client/blocks/data_block.h"
#include "vault/server/dm_object.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

class PdmClntLayerTest : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    SetMachineValue(u"LocalDataDir", Path("data"));
    layer = CKorPdmClntLayer::Instance();
    server = CKorPdmServer::StInstance();
  }
  CKorRunTimeDocId NewDoc(const std::u16string& name, const std::u16string& type = u"Modeler") {
    return server->DobCreate(type, UNITS_MM, name, Path("docs"), eCreateNotConflicting, false, u"");
  }
  // An installation whose widgetres library holds the given strings section.
  void InstallWidgetResources(const std::string& strings) {
    std::filesystem::create_directories(root / "install" / "Resource" / "english");
    std::ofstream(root / "install" / "Resource" / "english" / "widgetres.dll")
        << "VORLANEX-RESOURCES 1\n[strings]\n" << strings;
    CKorLangResourceManager::SetModuleFolderForTest(Path("install").c_str());
  }
  // The text of the first WM_ALERT_NOT_SAVABLE waiting for the window; null when none came.
  static std::optional<std::u16string> TakeAlert(HWND window) {
    MSG msg{};
    const UINT alert = RegisterWindowMessageW(u"WM_ALERT_NOT_SAVABLE");
    if (!PeekMessageW(&msg, window, alert, alert, PM_REMOVE)) return std::nullopt;
    EXPECT_EQ(msg.wParam, 0u);
    return win::FreeMessageText(msg.lParam);
  }

  CKorPdmClntLayer* layer = nullptr;
  CKorPdmServer* server = nullptr;
};

TEST_F(PdmClntLayerTest, TheFacadeIsMadeOnceAndRegistersWithTheServerLayer) {
  EXPECT_TRUE(CKorPdmClntLayer::IsInitialized());
  EXPECT_EQ(CKorPdmClntLayer::Instance(), layer);
  EXPECT_EQ(server->GetClientPointer(), static_cast<CKorPdmClnt2SrvrInt*>(layer));
  CKorStorageImpl* storage = layer->GetStorageImpl();
  EXPECT_NE(storage, nullptr);
  EXPECT_EQ(layer->GetStorageImpl(), storage);
}

TEST(PdmClntLayerVersions, PassTextsGiveTheirDatabaseVersion) {
  struct Case {
    const char16_t* pass;
    int version;
  } cases[] = {{u"9,0306,0651,973", 651}, {u"5,0312,0651,1", 12}, {u"5,0399,0007,1", 7},
               {u"", 0},                  {u"4,0105", 5},        {u"x,y,z", 0},
               {u"6,0101", 0}};
  for (const Case& c : cases) EXPECT_EQ(CKorPdmClntLayer::PassToDBVersion(c.pass), c.version) << win::ToUtf8(c.pass);
}

TEST_F(PdmClntLayerTest, DocumentsHaveTheVersionOfTheirPassAndTheBuildItsStamp) {
  std::ofstream(root / "data" / "KorStamp.h") << "#define FILEVER2 \"9,0306,0651,973\\0\"\n";
  EXPECT_EQ(layer->CalcDocDBVersion(CKorRunTimeDocId()), 651);
  const CKorRunTimeDocId doc = NewDoc(u"old");
  server->GetDmObj(doc)->mPass = u"5,0312,0651,1";
  EXPECT_EQ(layer->CalcDocDBVersion(doc), 12);
  EXPECT_EQ(layer->CalcDocDBVersion(CKorRunTimeDocId(999)), 651);  // an unknown id is the build's
}

TEST_F(PdmClntLayerTest, RestrictingASaveRefusesItAndTellsTheMainWindow) {
  InstallWidgetResources("961 \"This document cannot be saved.\"\n");
  HWND window = win::CreateMessageWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); });
  win::SetApplicationMainWindow(window);
  const CKorRunTimeDocId doc = NewDoc(u"frozen");
  ASSERT_EQ(layer->AC_GetAccess(doc, eAccessWrite), eAccessGranted);
  bool lockTaken = false;
  EXPECT_TRUE(layer->AC_IsSaveApproved(doc, lockTaken));

  layer->RestrictSave(doc);
  EXPECT_FALSE(layer->AC_IsSaveApproved(doc, lockTaken));
  EXPECT_EQ(layer->AC_GetModelAccess(doc), 2);  // a new document has full access whatever else holds
  EXPECT_EQ(TakeAlert(window), u"This document cannot be saved.\n\nfrozen");
  win::SetApplicationMainWindow(nullptr);
  DestroyWindow(window);
}

TEST_F(PdmClntLayerTest, AMissingNoticeTextLeavesTheTitleAlone) {
  InstallWidgetResources("1 \"other\"\n");
  HWND window = win::CreateMessageWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); });
  win::SetApplicationMainWindow(window);
  layer->RestrictSave(NewDoc(u"plain"));
  EXPECT_EQ(TakeAlert(window), u"\n\nplain");
  win::SetApplicationMainWindow(nullptr);
  DestroyWindow(window);
  layer->RestrictSave(CKorRunTimeDocId(555));  // no window, no document: nothing breaks
}

TEST_F(PdmClntLayerTest, ModelAccessFollowsTheAccessMask) {
  const CKorRunTimeDocId doc = NewDoc(u"mask");
  struct Case {
    int mask;
    int access;
  } cases[] = {{0, 1},  {CKorPdmServer::DOC_ACCS_GAINED, 2},
               {CKorPdmServer::DOC_ACCS_TEMP | CKorPdmServer::DOC_ACCS_NOSAVE, 2},
               {CKorPdmServer::DOC_ACCS_GAINED | CKorPdmServer::DOC_ACCS_NOSAVE, 4},
               {CKorPdmServer::DOC_ACCS_GAINED | CKorPdmServer::DOC_ACCS_FORCE_NOSAVE, 4}};
  for (const Case& c : cases) {
    server->GetDmObj(doc)->mAccessFlags = c.mask;
    EXPECT_EQ(layer->AC_GetModelAccess(doc), c.access) << c.mask;
  }
  EXPECT_EQ(layer->AC_GetModelAccess(CKorRunTimeDocId(777)), 1);
  EXPECT_EQ(layer->AC_GetLockResult(CKorRunTimeDocId(777)), eLockFailed);
}

TEST_F(PdmClntLayerTest, SingleValuesGoThroughTheAttributeLists) {
  const CKorRunTimeDocId doc = NewDoc(u"values");
  layer->DobStringAttributeUpdate(doc, u"Material", u"Steel", u"System", KORDM::ACCESS_MODE_READ);
  layer->DobIntAttributeUpdate(doc, u"Count", 4, u"System", KORDM::ACCESS_MODE_READ);
  std::u16string text = u"before";
  int number = 0;
  layer->DobStringAttributeRetrieve(doc, u"Material", text, u"System");
  layer->DobIntAttributeRetrieve(doc, u"Count", number, u"System");
  EXPECT_EQ(text, u"Steel");
  EXPECT_EQ(number, 4);

  int untouched = 0;
  layer->DobIntAttributeRetrieve(doc, u"Absent", untouched, u"System");
  EXPECT_EQ(untouched, 0);
  std::u16string empty = u"x";
  layer->DobStringAttributeRetrieve(doc, u"Absent", empty, u"System");
  EXPECT_EQ(empty, u"");
}

TEST_F(PdmClntLayerTest, AttributeBlocksReceiveACopyOfTheDocumentsAttributes) {
  const CKorRunTimeDocId doc = NewDoc(u"filled");
  layer->DobAttributeUpdate(doc, {{u"APP::UserInterfaceId", CAnyAttribute(u"Carrier")}}, u"System",
                            KORDM::ACCESS_MODE_READ);
  CKorAttrDataBlock block(u"", u"KorAttrDataBlock");
  layer->FillAttrDataBlock(doc, &block);
  const CKorAttrCache& source = server->GetDmObj(doc)->mAttributes;
  ASSERT_EQ(block.GetAttrs().size(), source.size());
  for (const auto& [name, entry] : source) {
    ASSERT_TRUE(block.GetAttrs().count(name)) << win::ToUtf8(name);
    EXPECT_EQ(block.GetAttrs().at(name).mValue, entry.mValue);
    EXPECT_EQ(block.GetAttrs().at(name).mOwner, entry.mOwner);
  }
  EXPECT_EQ(block.GetAttrs().at(u"APP::UserInterfaceId").mValue, CAnyAttribute(u"Carrier"));
  layer->FillAttrDataBlock(CKorRunTimeDocId(321), &block);
  EXPECT_TRUE(block.GetAttrs().empty());
  layer->FillAttrDataBlock(doc, nullptr);
}

TEST_F(PdmClntLayerTest, LinksLeadToTheirDocuments) {
  const CKorRunTimeDocId assembly = NewDoc(u"asm", u"Assembly");
  const CKorRunTimeDocId part = NewDoc(u"part");
  const CKorRunTimeDocId drawing = NewDoc(u"drw", u"Drafting");
  server->GetDmObj(assembly)->Attach(server->GetDmObj(part).get(), u"1");
  server->GetDmObj(assembly)->Attach(server->GetDmObj(drawing).get(), u"2");

  std::vector<CKorRunTimeDocId> linked;
  layer->DobLinkRetrieve(linked, assembly, {}, true);
  EXPECT_EQ(linked, (std::vector<CKorRunTimeDocId>{part, drawing}));
  linked.clear();
  layer->DobLinkRetrieve(linked, assembly, {u"Modeler", u"Assembly"}, true);
  EXPECT_EQ(linked, std::vector<CKorRunTimeDocId>{part});
  EXPECT_EQ(layer->DobFindLink(assembly, drawing).GetGenName(), u"2");
  EXPECT_EQ(layer->DobGetRelation(assembly, CKorPersistentDocId(u"1")), part);

  CKorAttrList type = {{u"NIMBO_DOC_TYPE", {}}};
  layer->LinkAttributeRetrieve(assembly, CKorPersistentDocId(u"2"), type, u"System");
  EXPECT_EQ(type[0].second, CAnyAttribute(u"Drafting"));
}

TEST_F(PdmClntLayerTest, SavingAndClosingReachTheServerLayer) {
  const CKorRunTimeDocId doc = NewDoc(u"saved");
  CDmObjectPtr object = server->GetDmObj(doc);
  EXPECT_EQ(object->mLoadState, CDmObject::eNew);
  layer->DobSave(doc);
  EXPECT_EQ(object->mLoadState, CDmObject::eLoaded);
  object.Reset();
  layer->DobClose(doc);  // no longer held: the document object goes
  EXPECT_FALSE(doc.IsValid());
}

class TestTemplate : public CDocTemplate {
 public:
  explicit TestTemplate(const char16_t* docStrings) : CDocTemplate(0, nullptr, nullptr, nullptr) {
    m_strDocStrings = docStrings;
  }
  CDocument* OpenDocumentFile(const char16_t*, BOOL) override { return nullptr; }
};

TEST_F(PdmClntLayerTest, TemplatesAreFoundByDocumentNameAndGiveDefaultTitles) {
  auto* modeler = new TestTemplate(u"Modeler\nModeler\nPart\nModeler files\n.nbr");
  CDocManager::Instance().AddDocTemplate(new TestTemplate(u"\nDrafting\nDrawing"));
  CDocManager::Instance().AddDocTemplate(modeler);
  EXPECT_EQ(layer->GetTemplateByType(u"Modeler"), modeler);
  EXPECT_EQ(layer->GetTemplateByType(u"modeler"), nullptr);
  EXPECT_EQ(layer->GetDefaultTitleByType(u"Drafting"), u"Drawing");
  EXPECT_EQ(layer->GetDefaultTitleByType(u"NC"), u"");
  // New documents are titled from the template and the server's counter.
  const CKorRunTimeDocId doc = server->DobCreate(u"Modeler", UNITS_MM, u"", Path("docs"), eCreateNotConflicting,
                                                 false, u"");
  EXPECT_EQ(doc.GetTitle(), u"Part0");
}

TEST_F(PdmClntLayerTest, DefaultTemplatesLieInTheDataFolderAndComeBackFromTheSource) {
  std::filesystem::create_directories(root / "SourceData");
  std::filesystem::create_directories(root / "data" / "Templates" / "Default");
  std::ofstream(root / "SourceData" / "Part_mm.tmpl") << "template";
  struct Case {
    const char16_t* type;
    UNITS units;
    std::u16string path;
  } cases[] = {{u"Modeler", UNITS_MM, Path("data/Templates/Default/Part_mm.tmpl")},
               {u"Drafting", UNITS_INCH, Path("data/Templates/Default/Drawing_inch.tmpl")},
               {u"Draft_Assembly", UNITS_FOOT, Path("data/Templates/Default/Assembly_inch.tmpl")},
               {u"Sheet", UNITS_MM, u""},
               {u"NC-Setup", UNITS_MM, u""}};
  for (const Case& c : cases) EXPECT_EQ(layer->ObtainDefaultDocTmplPath(c.type, c.units), c.path);
  EXPECT_TRUE(Exists(Path("data/Templates/Default/Part_mm.tmpl")));
  EXPECT_EQ(layer->GetFileByDataPath(u"KorStamp.h"), Path("data/KorStamp.h"));
}

class Handler : public IRTDataBlockHandler {
 public:
  void* FillRuntimeData(CKorDocDataBlock*) override { return nullptr; }
  void FormatRuntimeData(CKorDocDataBlock*, void*) override {}
  bool IsRuntimeDataChanged(void*) override { return false; }
  void ReleaseRuntimeData(void*) override {}
};

TEST_F(PdmClntLayerTest, RunTimeDataHandlersAreRegisteredUnderTheirQualifiedName) {
  static Handler text, binary;
  CKorPdmClntLayer::AppRegisterTextData(u"NC", u"Sequence", &text);
  CKorPdmClntLayer::AppRegisterBinaryData(u"", u"Picture", &binary);
  EXPECT_EQ(CDataBlock_Register::GetInterface(u"NC::Sequence"), &text);
  EXPECT_EQ(CDataBlock_Register::GetInterface(u"Picture"), &binary);
  EXPECT_EQ(CKorPdmClntLayer::MakeQualifiedName(u"A", u"b"), u"A::b");
}

}  // namespace
