// The table of open documents: models by run-time id, MFC pairs, the active and main models and
// the preferences library they reach by name, the host bridge under critical scopes, which types
// may open beside each other, the application title, the data directory and the registry root.

#include "vault/client/model/dtm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/registry.h"
#include "suitelibs/hostkernel/doc_policy.h"
#include "suitelibs/hostkernel/mfc_document.h"
#include "platform/mfc/doc_template.h"
#include "suitelibs/settingsbase/exports.h"
#include "platform/win/messages.h"
#include "platform/win/windows.h"
#include "vault/client/table/critical_scope.h"
#include "vault/client/tests/model_test_env.h"

namespace {

using modeltest::RecordingModel;

class DtmTest : public modeltest::ModelEnv {
 protected:
  void SetUp() override {
    ModelEnv::SetUp();
    setenv("KOR_INSTALL_DIR", KOR_SETTINGSBASE_DIR, 1);
    table = CKorDTM::Instance();
    ClearPrefExportCalls();
  }
  void TearDown() override {
    CKorDTM::SetActiveModel(nullptr);
    CKorDTM::SetMainModel(nullptr);
    ModelEnv::TearDown();
  }

  CKorDTM* table = nullptr;
};

TEST_F(DtmTest, ModelsAreListedByIdAndNotOwned) {
  const CKorRunTimeDocId a = NewDoc(u"Test"), b = NewDoc(u"Part"), c = NewDoc(u"part");
  RecordingModel first(a), second(a), part(b), lower(c);
  table->Insert(c, &lower);
  table->Insert(a, &first);
  table->Insert(a, &second);
  table->Insert(b, &part);
  EXPECT_EQ(table->Lookup(a), &first);
  EXPECT_EQ(table->Lookup(CKorRunTimeDocId(999)), nullptr);

  EXPECT_EQ(table->ObtainOpenedApps({}, false), (std::vector<CKorAppModel*>{&first, &part, &lower}));
  EXPECT_EQ(table->ObtainOpenedApps({u"Part"}, false), std::vector<CKorAppModel*>{&part});
  EXPECT_TRUE(table->ObtainOpenedApps({}, true).empty());
  table->InteractiveLoaded(c);
  EXPECT_TRUE(table->IsInteractiveLoaded(c));
  EXPECT_EQ(table->ObtainOpenedApps({u"Part", u"part"}, true), std::vector<CKorAppModel*>{&lower});
  table->InteractiveUnLoaded(c);
  EXPECT_FALSE(table->IsInteractiveLoaded(c));

  table->Delete(&second);  // the entry of its id goes, whatever model it holds
  EXPECT_EQ(table->Lookup(a), nullptr);
  table->Delete(b);
  table->Delete(static_cast<const CKorAppModel*>(nullptr));
  EXPECT_EQ(table->ObtainOpenedApps({}, false), std::vector<CKorAppModel*>{&lower});
  table->Delete(c);
}

class CountedDocument : public CKorMFCDocument {
 public:
  explicit CountedDocument(int* deleted) : m_deleted(deleted) {}
  ~CountedDocument() override { ++*m_deleted; }

 private:
  int* m_deleted;
};

TEST_F(DtmTest, MfcPairsAreRemovedWithOrWithoutTheirDocument) {
  const CKorRunTimeDocId never(40), kept(41), owned(42);
  EXPECT_EQ(table->GetMFCDoc(never), nullptr);
  table->RemoveMFCDoc(nullptr);  // the null entry GetMFCDoc left goes
  table->UnregisterMFCPair(never);

  int deleted = 0;
  CountedDocument document(&deleted);
  table->RegisterMFCPair(&document, kept);
  EXPECT_EQ(table->GetMFCDoc(kept), &document);
  table->RemoveMFCDoc(&document);
  EXPECT_EQ(table->GetMFCDoc(kept), nullptr);
  EXPECT_EQ(deleted, 0);

  table->RegisterMFCPair(&document, owned);
  table->RegisterMFCPair(new CountedDocument(&deleted), owned);  // replaced, not deleted
  EXPECT_EQ(deleted, 0);
  table->UnregisterMFCPair(owned);
  EXPECT_EQ(deleted, 1);
  table->UnregisterMFCPair(owned);
  EXPECT_EQ(deleted, 1);
}

TEST_F(DtmTest, TheActiveModelIsValidatedAndActivatesPreferencesOnce) {
  RecordingModel model(NewDoc()), closed(CKorRunTimeDocId(999));
  CKorDTM::SetActiveModel(&model);
  CKorDTM::SetActiveModel(&model);
  EXPECT_EQ(CKorDTM::GetActiveModel(), &model);
  CKorDTM::SetActiveModel(&closed);
  EXPECT_EQ(CKorDTM::GetActiveModel(), nullptr);
  CKorDTM::SetMainModel(&closed);
  EXPECT_EQ(CKorDTM::GetMainModel(), nullptr);
  CKorDTM::SetMainModel(&model);
  EXPECT_EQ(CKorDTM::GetMainModel(), &model);
  EXPECT_EQ(GetPrefExportCalls(), (std::vector<SPrefExportCall>{{"SetActive", -1}, {"SetActive", 0}}));
}

// The framework's model class lies above this library: the table reaches the model behind a
// framework pointer only while that model lives.
TEST_F(DtmTest, AFrameworkModelIsFoundFromItsPointerWhileItLives) {
  auto model = std::make_unique<RecordingModel>(NewDoc(), 4);
  CBaseAppModel* base = model->GetBaseModel();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(CKorAppModel::FromBaseModel(base), model.get());
  EXPECT_EQ(CKorAppModel::FromBaseModel(nullptr), nullptr);
  CKorDTM::SetActiveModel(base);
  CKorDTM::SetMainModel(base);
  EXPECT_EQ(GetActivePrefId(), 4);
  model.reset();
  EXPECT_EQ(CKorAppModel::FromBaseModel(base), nullptr);
  EXPECT_EQ(CKorDTM::GetActiveModel(), nullptr);
  EXPECT_EQ(CKorDTM::GetMainModel(), nullptr);
  EXPECT_EQ(GetActivePrefId(), -1);
}

TEST_F(DtmTest, PreferenceSetsAreReleasedThroughThePreferencesLibrary) {
  RecordingModel root(NewDoc(), 3), sub(NewDoc(), 8), none(NewDoc());
  sub.parent = &root;
  EXPECT_EQ(GetActivePrefId(), -1);
  EXPECT_EQ(GetMainDocPrefId(), -1);
  CKorDTM::SetActiveModel(&sub);
  CKorDTM::SetMainModel(&root);
  EXPECT_EQ(GetActivePrefId(), 3) << "the set of the containing root document";
  EXPECT_EQ(GetMainDocPrefId(), 3);

  ClearPrefExportCalls();
  none.ReleasePreferences();
  table->DeletePreference(-1);
  root.ReleasePreferences();
  table->DeletePreference(5);
  EXPECT_EQ(GetPrefExportCalls(), (std::vector<SPrefExportCall>{{"DeleteDoc", 3}, {"DeleteDoc", 5}}));
}

class Bridge : public CKorFrameWorkBridge {
 public:
  explicit Bridge(CKorMFCDocument* document) : m_document(document) {}
  CKorMFCDocument* GetCurDoc() override { return m_document; }
  CKorSubMFCDoc* GetSubDoc() override { return &m_subDoc; }
  CKorMFCView* GetCurView() override { return &m_view; }

  CKorSubMFCDoc m_subDoc;
  CKorMFCView m_view;

 private:
  CKorMFCDocument* m_document;
};

TEST_F(DtmTest, CriticalScopesAnswerTheStoredDocumentAndTellTheMainWindowOnce) {
  CKorMFCDocument shown, stored;
  CKorSubMFCDoc storedSub;
  CKorDTM::SetCurDoc(&stored);
  CKorDTM::SetSubDoc(&storedSub);
  EXPECT_EQ(CKorDTM::GetCurDoc(), &stored) << "without a bridge the stored document";
  EXPECT_EQ(CKorDTM::GetCurView(), nullptr);
  auto* bridge = new Bridge(&shown);
  table->InstallFrakeWorkBridge(bridge);
  EXPECT_EQ(CKorDTM::GetCurDoc(), &shown);
  EXPECT_EQ(CKorDTM::GetSubDoc(), &bridge->m_subDoc);
  EXPECT_EQ(CKorDTM::GetCurView(), &bridge->m_view);

  const UINT refresh = RegisterWindowMessageW(u"WM_UPDATE_SUBDOC_TOOL_CONTEXT");
  int refreshes = 0;
  HWND window = win::CreateMessageWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == refresh) ++refreshes;
    return DefWindowProcW(h, m, w, l);
  });
  win::SetThreadMainWindow(window);
  {
    CKorCriticalScope outer;
    {
      CKorCriticalScope inner;
      EXPECT_EQ(table->GetCriticalDepth(), 2);
      EXPECT_EQ(CKorDTM::GetCurDoc(), &stored);
      EXPECT_EQ(CKorDTM::GetSubDoc(), &storedSub);
      EXPECT_EQ(CKorDTM::GetCurView(), nullptr);
    }
    EXPECT_EQ(refreshes, 0);
  }
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(table->GetCriticalDepth(), 0);
  EXPECT_EQ(CKorDTM::GetCurDoc(), &shown);
  win::SetThreadMainWindow(nullptr);
  DestroyWindow(window);
  CKorDTM::SetCurDoc(nullptr);
  CKorDTM::SetSubDoc(nullptr);
}

class NamedTemplate : public CDocTemplate {
 public:
  explicit NamedTemplate(const char16_t* docStrings) : CDocTemplate(0, nullptr, nullptr, nullptr) {
    m_strDocStrings = docStrings;
  }
  CDocument* OpenDocumentFile(const char16_t*, BOOL) override { return nullptr; }
};

TEST_F(DtmTest, NcAndDraftingDocumentsStayApart) {
  auto* nc = new NamedTemplate(u"\nNC\nNC");
  auto* drafting = new NamedTemplate(u"\nDrafting\nDrawing");
  CDocManager::Instance().AddDocTemplate(nc);
  CDocManager::Instance().AddDocTemplate(drafting);
  CKorMFCDocument ncDocument, draftingDocument;
  using S = CKorDTM::eApplicationEnabledStatus;
  struct Case {
    bool ncOpen;
    bool draftingOpen;
    const char16_t* type;
    S status;
  } cases[] = {
      {false, false, u"NC", S::eAppEnabled},       {false, true, u"NC", S::eAppConflict},
      {true, false, u"NC", S::eAppConflict},       {true, false, u"Drafting", S::eAppConflict},
      {false, true, u"Drafting", S::eAppEnabled},  {true, true, u"Test", S::eAppEnabled},
      {true, true, u"Modeler", S::eAppEnabled},    {true, true, u"Part", S::eAppEnabled},
      {true, true, u"Assembly", S::eAppEnabled},   {false, false, u"", S::eAppUnknownType},
      {false, false, u"drafting", S::eAppUnknownType},
  };
  for (const Case& c : cases) {
    if (c.ncOpen) nc->AddDocument(&ncDocument);
    if (c.draftingOpen) drafting->AddDocument(&draftingDocument);
    EXPECT_EQ(table->IsDocumentOpen(u"NC"), c.ncOpen);
    EXPECT_EQ(table->CanCreate(c.type), c.status) << win::ToUtf8(c.type);
    if (*c.type) {
      EXPECT_EQ(table->CanOpen(NewDoc(c.type)), c.status) << win::ToUtf8(c.type);
    }
    nc->RemoveDocument(&ncDocument);
    drafting->RemoveDocument(&draftingDocument);
  }
  EXPECT_FALSE(table->IsDocumentOpen(u"Unknown"));
}

TEST_F(DtmTest, PreviewsAreMadeForDocumentsShownInAWindowOfTheirType) {
  auto* tests = new NamedTemplate(u"\nTest\nTest");
  CDocManager::Instance().AddDocTemplate(tests);
  CKorPdmClntLayer* layer = CKorPdmClntLayer::Instance();
  RecordingModel model(NewDoc());
  CKorMFCDocument window;
  EXPECT_FALSE(layer->CheckPreview(&model)) << "no window paired with the document";
  table->RegisterMFCPair(&window, model.GetId());
  EXPECT_FALSE(layer->CheckPreview(&model)) << "the window is not one of the template's";
  tests->AddDocument(&window);
  EXPECT_TRUE(layer->CheckPreview(&model));
  model.appType = u"Other";
  EXPECT_FALSE(layer->CheckPreview(&model));
  EXPECT_FALSE(layer->CheckPreview(nullptr));
  table->RemoveMFCDoc(&window);
}

TEST_F(DtmTest, TheTitleShowsTheProductAndTheStampedVersion) {
  struct Case {
    const char* stamp;  // null: no stamp file
    const char16_t* commandLine;
    const char16_t* title;
  } cases[] = {
      {nullptr, u"VorlanexV -Verbosity 20", u"VorlanexV "},
      {nullptr, u"VorlanexV", u"VorlanexV 9.0"},
      {"#define FILEVER2 \"9,0306,0651,973\\0\"\n#define PRODVERSION \"9,1\"\n#define RELEASE_TYPE \"Beta\"\n",
       u"VorlanexV -Verbosity 19", u"VorlanexV 9.1 - Beta"},
      {"#define FILEVER2 \"9,0306,0651,973\\0\"\n#define PRODVERSION \"9,1\"\n#define RELEASE_TYPE \"Beta\"\n",
       u"VorlanexV -Verbosity 20", u"VorlanexV 9.0306.0651.973 - Beta"},
      {"#define PRODVERSION \"9,2\"\n#define RELEASE_TYPE \"\"\n#define RELEASE_TYPE2 \"x\"\n", u"VorlanexV",
       u"VorlanexV 9.2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(root / "data" / "KorStamp.h");
    if (c.stamp) std::ofstream(root / "data" / "KorStamp.h") << c.stamp;
    CKorCommandLineParser parser;
    parser.ParseCommandLine(c.commandLine);
    CKorCommandLineParser::GetInstance() = parser;
    EXPECT_EQ(std::u16string(table->GetApplicationTitle().GetString()), c.title) << win::ToUtf8(c.commandLine);
  }
}

TEST_F(DtmTest, TheDataDirectoryIsReadOnce) {
  const std::u16string dir = CKorRegistry::GetDataDir().GetString();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(table->GetDataFile(u"a.dat"), dir + u"\\a.dat");
  EXPECT_EQ(table->GetDataFile(u""), dir + u"\\");
  std::u16string exported;
  GetDataDir(exported);
  EXPECT_EQ(exported, dir);
  char buffer[1024];
  GetDataDirAsCharPtr(buffer);
  EXPECT_EQ(std::string(buffer), win::ToUtf8(dir));
  GetDataDirAsCharPtr(nullptr);

  CKorRegistry().Write(u"LocalDataDir", u"/elsewhere");
  EXPECT_EQ(table->GetDataDir(), dir);
  EXPECT_FALSE(table->SaveProgramOnly());
  CKorRegistry().Write(u"ProgramOnly", u"");
  EXPECT_TRUE(table->SaveProgramOnly());
}

TEST_F(DtmTest, StatusCacheEntriesGoByServerAndName) {
  auto& cache = table->GetUpdateStatusCache();
  cache[{{1, 2}, u"a"}] = eSyncUpToDate;
  cache[{{3, 2}, u"a"}] = eSyncNeedsUpdate;
  cache[{{2, 1}, u"a"}] = eSyncUpToDate;
  cache[{{1, 2}, u"b"}] = eSyncUpToDate;
  table->InvalidateUpdateStatusCache(CKorRunTimeDocId(2), u"a");
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.count({{2, 1}, u"a"}), 1u);
  EXPECT_EQ(cache.count({{1, 2}, u"b"}), 1u);
  table->InvalidateUpdateStatusCache();
  EXPECT_TRUE(static_cast<const CKorDTM*>(table)->GetUpdateStatusCache().empty());
}

// The registry root of the previous engine follows the installation when the table is made.
class DtmRootTest : public modeltest::ModelEnv {};

TEST_F(DtmRootTest, ARootOutsideTheInstallationIsMovedUnderIt) {
  CKorRegistry registry;
  registry.Write(u"RootV", u"C:\\Vorlanex");
  registry.Write(u"RootCad", u"D:\\Old");
  CKorDTM::Instance();
  CStringW rootCad;
  ASSERT_TRUE(registry.Read(u"RootCad", rootCad));
  EXPECT_EQ(std::u16string(rootCad.GetString()), u"C:\\Vorlanex\\OV");
}

TEST_F(DtmRootTest, ARootInsideTheInstallationStays) {
  CKorRegistry registry;
  registry.Write(u"RootV", u"C:\\Vorlanex");
  registry.Write(u"RootCad", u"C:\\Vorlanex\\Engine");
  CKorDTM::Instance();
  CStringW rootCad;
  ASSERT_TRUE(registry.Read(u"RootCad", rootCad));
  EXPECT_EQ(std::u16string(rootCad.GetString()), u"C:\\Vorlanex\\Engine");
}

}  // namespace
