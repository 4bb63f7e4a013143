// A document with a sub-document, saved and opened again in a fresh process (this test binary run
// again as a child), where nothing of the saving process is left: the sub-document and its block
// bytes come back from the file alone, and a save there keeps them for the next process. The same
// holds for a document's links to ordinary documents.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/win/text.h"
#include "vault/client/tests/doc_test_env.h"

namespace {

using namespace dltest;

constexpr char kDocumentVar[] = "KOR_REOPEN_DOCUMENT";
const std::string kShape = "shape of the root document";
const std::string kSubShape = std::string(40000, 'u') + " sub-document bytes";

class Reopen : public DocEnv {
 protected:
  // Runs the child test on the document; true when it ran to its end without a failure.
  bool OpenInFreshProcess(const std::u16string& path, const std::filesystem::path& done,
                          const char16_t* child = u"Reopen.InFreshProcess") {
    setenv(kDocumentVar, win::ToUtf8(path).c_str(), 1);
    setenv("KOR_REOPEN_DONE", done.c_str(), 1);
    const int code = blocktest::RunProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=" + std::u16string(child)});
    unsetenv(kDocumentVar);
    unsetenv("KOR_REOPEN_DONE");
    return code == 0 && std::filesystem::exists(done);
  }
};

TEST_F(Reopen, SubDocumentsComeBackInAFreshProcess) {
  const CKorRunTimeDocId id = NewDocument(u"container", MakeTemplate("template.nbr"));
  const std::u16string path = id.GetUniqueName();
  {
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
    ASSERT_NE(model, nullptr);
    BindWith(model, u"DlBinBlock", u"Shape", kShape);
    DlModel* sub = NewSubDocument(model, u"S1");
    ASSERT_NE(sub, nullptr);
    BindWith(sub, u"DlBinBlock", u"SubShape", kSubShape);
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  }
  ASSERT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);

  // The first child opens and saves the document again; the second finds it whole after that.
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(OpenInFreshProcess(path, root / (std::string("done-") + run)));
  }
}

// The child's half: opens the document named by the environment, checks it and saves it.
TEST_F(Reopen, InFreshProcess) {
  const char* document = std::getenv(kDocumentVar);
  if (!document) GTEST_SKIP() << "runs only as a child of Reopen.SubDocumentsComeBackInAFreshProcess";
  const CKorRunTimeDocId id = server->LoadObjectByPath(win::ToUtf16(document), false);
  ASSERT_TRUE(id.IsValid());
  ASSERT_EQ(id.GetType(), u"DlRoot");

  CKorLoadLevelHandle handle;
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->bytes[u"Shape"], kShape);
  const CKorRunTimeDocId subId = server->DobGetRelation(id.GetRti(), u"S1");
  ASSERT_TRUE(subId.IsValid());
  EXPECT_TRUE(server->IsSubDocument(subId.GetRti()));
  EXPECT_EQ(server->DobFindLink(id.GetRti(), subId.GetRti()), u"S1");
  auto* sub = dynamic_cast<DlModel*>(model->GetAppModelByRti(subId));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->SubAppParent(), model);
  EXPECT_TRUE(sub->bytes[u"SubShape"] == kSubShape) << "the sub-document's block bytes differ";

  EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  if (!HasFailure()) std::ofstream(std::getenv("KOR_REOPEN_DONE")) << "done";
}

TEST_F(Reopen, LinksToOrdinaryDocumentsComeBackInAFreshProcess) {
  const CKorRunTimeDocId id = NewDocument(u"assembly", MakeTemplate("template.nbr"));
  const CKorRunTimeDocId bolt = NewDocument(u"bolt");
  {
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(server->GetDmObj(id.GetRti())->Attach(server->GetDmObj(bolt.GetRti()).get(), u"1"), u"1");
    ASSERT_TRUE(server->LinkAttributeUpdate(id.GetRti(), u"1", {{u"QUANTITY_ATTR", CAnyAttribute(2)}}, u"System",
                                            KORDM::ACCESS_MODE_READ));
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  }
  ASSERT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);

  // The first child saves the document before it asks for the link's server, the second after.
  setenv("KOR_REOPEN_BOLT", win::ToUtf8(bolt.GetUniqueName()).c_str(), 1);
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(OpenInFreshProcess(id.GetUniqueName(), root / (std::string("links-") + run),
                                   u"Reopen.LinksInFreshProcess"));
  }
  unsetenv("KOR_REOPEN_BOLT");
}

// The child's half: the link and its attributes are there, it leads to the linked document and a
// save keeps it.
TEST_F(Reopen, LinksInFreshProcess) {
  const char* document = std::getenv(kDocumentVar);
  const char* bolt = std::getenv("KOR_REOPEN_BOLT");
  if (!document || !bolt) GTEST_SKIP() << "runs only as a child of Reopen.LinksToOrdinaryDocumentsComeBackInAFreshProcess";
  const CKorRunTimeDocId id = server->LoadObjectByPath(win::ToUtf16(document), false);
  ASSERT_TRUE(id.IsValid());
  std::vector<std::u16string> links;
  ASSERT_TRUE(server->DobLinkRetrieve(id.GetRti(), {}, true, links));
  EXPECT_EQ(links, std::vector<std::u16string>{u"1"});
  CKorAttrList attributes = {{u"QUANTITY_ATTR", {}}, {u"NIMBO_DOC_TYPE", {}}};
  EXPECT_TRUE(server->LinkAttributeRetrieve(id.GetRti(), u"1", attributes, u"System"));
  EXPECT_EQ(attributes[0].second, CAnyAttribute(2));
  EXPECT_EQ(attributes[1].second, CAnyAttribute(u"DlRoot"));

  const bool first = std::string(std::getenv("KOR_REOPEN_DONE")).ends_with("first");
  CKorLoadLevelHandle handle;
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  if (first) {
    EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  }
  const int boltRti = server->LoadObjectByPath(win::ToUtf16(bolt), false);
  ASSERT_GE(boltRti, 0);
  EXPECT_EQ(server->DobFindLink(id.GetRti(), boltRti), u"1");
  EXPECT_EQ(server->DobGetRelation(id.GetRti(), u"1"), boltRti);
  if (!first) {
    EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  }
  if (!HasFailure()) std::ofstream(std::getenv("KOR_REOPEN_DONE")) << "done";
}

}  // namespace
