// A document with a sub-document, saved and opened again in a fresh process (this test binary run
// again as a child), where nothing of the saving process is left: the sub-document and its block
// bytes come back from the file alone, and a save there keeps them for the next process.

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
  bool OpenInFreshProcess(const std::u16string& path, const std::filesystem::path& done) {
    setenv(kDocumentVar, win::ToUtf8(path).c_str(), 1);
    setenv("KOR_REOPEN_DONE", done.c_str(), 1);
    const int code = blocktest::RunProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=Reopen.InFreshProcess"});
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
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, 6), eSaveSuccess);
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
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, 1));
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

  EXPECT_EQ(RootDescription(id)->Save(model, nullptr, 6), eSaveSuccess);
  if (!HasFailure()) std::ofstream(std::getenv("KOR_REOPEN_DONE")) << "done";
}

}  // namespace
