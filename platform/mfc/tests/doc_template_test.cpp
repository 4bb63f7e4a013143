#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/mfc/afx.h"
#include "platform/win/dirs.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace {

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

class CTestTemplate : public CDocTemplate {
 public:
  CTestTemplate(UINT id, const char16_t* docStrings) : CDocTemplate(id, RUNTIME_CLASS(CTestDoc), nullptr, nullptr) {
    m_strDocStrings = docStrings;
  }
  CDocument* OpenDocumentFile(const char16_t* pathName, BOOL = TRUE) override {
    CDocument* document = CreateNewDocument();
    if (document && pathName) document->SetPathName(pathName);
    return document;
  }
};

constexpr const char16_t* kModeler =
    u"Modeler\nModeler\nPart\nModeler files (*.nbr)\n.nbr;.tmpl\nKor.Modeler\nModeler Document";

}  // namespace

TEST(CDocTemplate, DocStringFields) {
  CTestTemplate full(0, kModeler);
  CTestTemplate shortOne(0, u"\nDrafting\nDrawing");
  struct Case {
    const CDocTemplate* t;
    CDocTemplate::DocStringIndex index;
    bool found;
    const char16_t* text;
  } cases[] = {
      {&full, CDocTemplate::windowTitle, true, u"Modeler"},
      {&full, CDocTemplate::docName, true, u"Modeler"},
      {&full, CDocTemplate::fileNewName, true, u"Part"},
      {&full, CDocTemplate::filterName, true, u"Modeler files (*.nbr)"},
      {&full, CDocTemplate::filterExt, true, u".nbr;.tmpl"},
      {&full, CDocTemplate::regFileTypeId, true, u"Kor.Modeler"},
      {&full, CDocTemplate::regFileTypeName, true, u"Modeler Document"},
      {&shortOne, CDocTemplate::windowTitle, true, u""},
      {&shortOne, CDocTemplate::fileNewName, true, u"Drawing"},
      {&shortOne, CDocTemplate::filterExt, false, u""},
  };
  for (const auto& c : cases) {
    CStringW s(u"stale");
    EXPECT_EQ(static_cast<bool>(c.t->GetDocString(s, c.index)), c.found) << c.index;
    EXPECT_EQ(s.Str(), c.text) << c.index;
  }
}

TEST(CDocTemplate, MatchesByPathAndExtension) {
  CTestTemplate t(0, kModeler);
  CDocument* match = reinterpret_cast<CDocument*>(1);
  EXPECT_EQ(t.MatchDocType(u"/data/Part1.NBR", match), CDocTemplate::yesAttemptNative);
  EXPECT_EQ(match, nullptr);
  EXPECT_EQ(t.MatchDocType(u"C:\\data\\base.tmpl", match), CDocTemplate::yesAttemptNative);
  EXPECT_EQ(t.MatchDocType(u"/data/notes.txt", match), CDocTemplate::yesAttemptForeign);

  CDocument* opened = t.OpenDocumentFile(u"/data/Part1.nbr");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetDocTemplate(), &t);
  EXPECT_TRUE(opened->GetTitle() == u"Part1");
  EXPECT_EQ(t.MatchDocType(u"/DATA/part1.nbr", match), CDocTemplate::yesAlreadyOpen);
  EXPECT_EQ(match, opened);

  POSITION pos = t.GetFirstDocPosition();
  EXPECT_EQ(t.GetNextDoc(pos), opened);
  EXPECT_EQ(pos, nullptr);
  delete opened;
  EXPECT_EQ(t.GetFirstDocPosition(), nullptr) << "a deleted document leaves its template";
}

TEST(CDocManager, EnumeratesAndFindsTemplates) {
  CDocManager manager;
  CDocTemplate* modeler = new CTestTemplate(0, kModeler);
  CDocTemplate* drafting = new CTestTemplate(0, u"Drafting\nDrafting\nDrawing\nDrawings\n.drw");
  manager.AddDocTemplate(modeler);
  manager.AddDocTemplate(drafting);

  std::vector<CDocTemplate*> seen;
  for (POSITION pos = manager.GetFirstDocTemplatePosition(); pos;) seen.push_back(manager.GetNextDocTemplate(pos));
  EXPECT_EQ(seen, (std::vector<CDocTemplate*>{modeler, drafting}));

  EXPECT_EQ(manager.FindTemplateByDocName(u"Drafting"), drafting);
  EXPECT_EQ(manager.FindTemplateByDocName(u"drafting"), nullptr);
  EXPECT_EQ(manager.FindTemplateByExtension(u"/a/b/c.DRW"), drafting);
  EXPECT_EQ(manager.FindTemplateByExtension(u"/a/b/c.tmpl"), modeler);
  EXPECT_EQ(manager.FindTemplateByExtension(u"/a/b/c"), nullptr);
}

TEST(CDocManager, LoadsTheDocStringFromResources) {
  std::string dir = win::ToUtf8(win::TempDir()) + "/mfc_doc_XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  std::ofstream(dir + "/res.dll") << "VORLANEX-RESOURCES 1\n[strings]\n128 \"NC\\nNC\\nProgram\\n\\n.nc\"\n";
  HMODULE module = LoadLibraryW(win::ToUtf16(dir + "/res.dll").c_str());
  ASSERT_NE(module, nullptr);
  AfxSetResourceHandle(module);

  CDocManager manager;
  manager.AddDocTemplate(new CTestTemplate(128, u""));
  CStringW name;
  POSITION pos = manager.GetFirstDocTemplatePosition();
  EXPECT_TRUE(manager.GetNextDocTemplate(pos)->GetDocString(name, CDocTemplate::fileNewName));
  EXPECT_TRUE(name == u"Program");
  EXPECT_NE(manager.FindTemplateByExtension(u"x.nc"), nullptr);

  FreeLibrary(module);
  std::filesystem::remove_all(dir);
}
