// Run-time and persistent document ids, handles and the text form of smart strings.

#include <gtest/gtest.h>

#include "foundation/streams/memory_stream.h"
#include "platform/kernel/file_interface.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/client/documents/kernel_save_file.h"
#include "vault/client/ids/kor_handle.h"
#include "vault/client/ids/persistent_doc_id.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/client/ids/smart_str.h"
#include "vault/server/dm_object.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

class DocumentIdsTest : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    server = CKorPdmServer::StInstance();
  }
  int NewDoc(const std::u16string& name, const std::u16string& type = u"Modeler") {
    return server->DobCreate(type, UNITS_INCH, name, Path("docs"), eCreateNotConflicting, false, u"");
  }
  CKorPdmServer* server = nullptr;
};

TEST(RunTimeDocId, DefaultIsNoDocumentAndComparisonsAreSigned) {
  CKorRunTimeDocId none;
  EXPECT_EQ(none.GetRti(), -1);
  EXPECT_EQ(static_cast<int>(none), -1);
  EXPECT_FALSE(none.IsValid());

  struct Case {
    int left, right;
    bool less, greater, equal;
  } cases[] = {{3, 3, false, false, true}, {-1, 5, true, false, false}, {5, -1, false, true, false}};
  for (const Case& c : cases) {
    const CKorRunTimeDocId a(c.left), b(c.right);
    EXPECT_EQ(a < b, c.less) << c.left << " " << c.right;
    EXPECT_EQ(a > b, c.greater) << c.left << " " << c.right;
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a != b, !c.equal);
  }
}

TEST_F(DocumentIdsTest, QuestionsAreAnsweredByTheServerLayer) {
  const CKorRunTimeDocId id(NewDoc(u"bracket"));
  ASSERT_TRUE(id.IsValid());
  EXPECT_EQ(id.GetTitle(), u"bracket");
  EXPECT_EQ(id.GetFileName(), id.GetTitle());
  EXPECT_EQ(id.GetGenName(), Path("docs/bracket.nbr"));
  EXPECT_EQ(id.GetUniqueName(), id.GetGenName());
  EXPECT_EQ(id.GetPlacement(), Path("docs"));
  EXPECT_EQ(id.GetType(), u"Modeler");
  EXPECT_EQ(id.GetDocumentUnits(), UNITS_INCH);
  EXPECT_EQ(id.GetNimboPass(), server->GetPass(id));
  EXPECT_NE(id.GetWorkingFilePath(), u"");
  EXPECT_FALSE(id.IsInternalDoc());
  EXPECT_EQ(id.GetGenerationNumber(u""), -1);
  EXPECT_FALSE(id.GetInternalRootId().isValid());

  const CKorRunTimeDocId unknown(4242);
  EXPECT_FALSE(unknown.IsValid());
  EXPECT_EQ(unknown.GetTitle(), u"");
  EXPECT_EQ(unknown.GetGenName(), u"");
  EXPECT_EQ(unknown.GetDocumentUnits(), UNITS_MM);
  EXPECT_EQ(unknown.GetGenerationNumber(u""), 0);
  EXPECT_FALSE(unknown.Rename(u"x"));
}

TEST_F(DocumentIdsTest, TheFirstDocumentOfTheProcessIsIdZero) {
  const CKorRunTimeDocId first(NewDoc(u"first"));
  EXPECT_EQ(first.GetRti(), 0);
  EXPECT_TRUE(first.IsValid());
}

TEST_F(DocumentIdsTest, AliasFallsBackToTheTitle) {
  const CKorRunTimeDocId id(NewDoc(u"titled"));
  EXPECT_EQ(id.GetAlias(), u"titled");
  id.SetAlias(u"Front plate");
  EXPECT_EQ(id.GetAlias(), u"Front plate");
  id.SetAlias(u"");
  EXPECT_EQ(id.GetAlias(), u"titled");
}

TEST_F(DocumentIdsTest, ChildrenAndServerIdsFollowTheContainersLinks) {
  vaulttest::OpenDocsClient client;
  server->SetClientPointer(&client);
  const CKorRunTimeDocId assembly(NewDoc(u"asm", u"Assembly"));
  const CKorRunTimeDocId part(NewDoc(u"part"));
  client.open.insert(assembly);
  const std::u16string link = server->DobAttach(assembly, part);
  ASSERT_FALSE(link.empty());

  EXPECT_EQ(CKorRunTimeDocId::GetChildRtiByPersistent(CKorPersistentDocId(link), assembly), part);
  EXPECT_EQ(CKorRunTimeDocId::GetChildRtiByPersistent(CKorPersistentDocId(), assembly).GetRti(), -1);
  EXPECT_EQ(CKorRunTimeDocId::GetChildRtiByPersistent(CKorPersistentDocId(u"9"), assembly).GetRti(), -1);

  EXPECT_EQ(CKorPersistentDocId::GetServerPersistentId(part, assembly).GetGenName(), link);
  EXPECT_EQ(CKorPersistentDocId::GetServerPersistentId(assembly, assembly).GetGenName(), Path("docs/asm.nbr"));
  EXPECT_FALSE(CKorPersistentDocId::GetServerPersistentId(part, CKorRunTimeDocId(777)).isValid());
  server->SetClientPointer(CKorPdmClntLayer::Instance());
}

TEST(PersistentDocId, NamesCompareByCodeUnits) {
  const CKorPersistentDocId empty, a(u"A"), b(u"a");
  EXPECT_FALSE(empty.isValid());
  EXPECT_TRUE(a.isValid());
  EXPECT_NE(a, b);
  EXPECT_TRUE(a < b);
  EXPECT_EQ(CKorPersistentDocId(u"A"), a);
  const std::u16string& text = a;
  EXPECT_EQ(text, u"A");
}

// Ids go into the kernel's current save file as ANSI strings, the empty id as "NOP".
TEST(PersistentDocId, RoundTripsThroughTheKernelSaveFile) {
  const struct {
    std::u16string name;
    std::string stored;
    std::u16string restored;
  } cases[] = {
      {u"", "NOP", u""},
      {u"/docs/bracket.nbr", "/docs/bracket.nbr", u"/docs/bracket.nbr"},
      {u"Gehäuse {7}", "Geh\xc3\xa4use {7}", u"Gehäuse {7}"},
      {u"NOP", "NOP", u""},
  };
  CDataMemStream stream;
  CKorSabFile file(&stream, false);
  FileInterface* previous = set_savres_file_interface(&file);
  for (const auto& c : cases) CKorPersistentDocId(c.name).AcisSave();

  file.goto_mark(0);
  for (const auto& c : cases) {
    int length = -1;
    EXPECT_EQ(read_string(length), c.stored);
    EXPECT_EQ(length, static_cast<int>(c.stored.size()));
  }
  file.goto_mark(0);
  for (const auto& c : cases) {
    int length = -1;
    const CKorPersistentDocId restored(length);
    EXPECT_EQ(restored.GetGenName(), c.restored) << c.stored;
    EXPECT_EQ(length, static_cast<int>(c.stored.size()));
  }
  set_savres_file_interface(previous);
}

TEST(KorHandle, ValidOnlyWithBothNumbersAboveZeroAndEqualByItem) {
  struct Case {
    int doc, item;
    bool valid;
  } cases[] = {{1, 1, true}, {0, 5, false}, {5, 0, false}, {-1, 3, false}, {3, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(CKorHandle(c.doc, c.item).IsValid(), c.valid) << c.doc << " " << c.item;
  EXPECT_FALSE(CKorHandle().IsValid());
  EXPECT_EQ(CKorHandle(1, 7), CKorHandle(2, 7));
  EXPECT_NE(CKorHandle(1, 7), CKorHandle(1, 8));
}

TEST(SmartStr, TextFormReadsAndWritesTheNewFlagAndTheHandler) {
  struct Case {
    const char16_t* text;
    bool isNew;
    int handler;
  } cases[] = {
      {u"\n12", true, 12}, {u"12", false, 12}, {u"12a", false, -1}, {u"", false, 0},
      {u"\n", true, 0},    {u"\na1", true, -1}, {u"-3", false, -1}, {u" 4", false, -1},
  };
  for (const Case& c : cases) {
    const CKorSmartStr smart(c.text);
    EXPECT_EQ(smart.IsNew(), c.isNew) << win::ToUtf8(c.text);
    EXPECT_EQ(smart.GetHandler(), c.handler) << win::ToUtf8(c.text);
  }
  struct Golden {
    bool isNew;
    int handler;
    const char16_t* text;
  } golden[] = {{true, 12, u"\n12"}, {false, 0, u"0"}, {false, -1, u"-1"}, {true, 2147483647, u"\n2147483647"}};
  for (const Golden& g : golden) {
    EXPECT_EQ(std::u16string(CKorSmartStr(g.isNew, g.handler).AsString().GetString()), g.text);
    const CKorSmartStr back(CKorSmartStr(g.isNew, g.handler).AsString().GetString());
    if (g.handler >= 0) {
      EXPECT_EQ(back.GetHandler(), g.handler);
    }
  }
}

}  // namespace
