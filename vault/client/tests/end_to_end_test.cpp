// A document's whole life through the document model: created from a template of a type
// registered with the document factory, given blocks and a sub-document, saved into an archive
// that Python's zipfile reads, closed by its last load-level handle, opened again with its lazy
// block reaching the model on first use, and a save that fails half way.

#include <gtest/gtest.h>

#include "platform/win/text.h"
#include "vault/client/tests/doc_test_env.h"

namespace {

using namespace dltest;

std::u16string Hex(const std::string& bytes) {
  static const char16_t* digits = u"0123456789abcdef";
  std::u16string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Python's zipfile: the archive tests clean, its description lists the sub-document, and each
// entry of the expectations file ("name hex" lines) holds those bytes.
int ZipfileCheck(const std::u16string& archive, const std::vector<std::pair<std::u16string, std::string>>& entries,
                 const std::u16string& subId, const std::filesystem::path& expectations) {
  {
    std::ofstream out(expectations, std::ios::binary | std::ios::trunc);
    for (const auto& [name, bytes] : entries) out << win::ToUtf8(name) << ' ' << win::ToUtf8(Hex(bytes)) << '\n';
  }
  return blocktest::RunProgram({u"/usr/bin/python3", u"-c",
                                u"import sys, zipfile\n"
                                u"z = zipfile.ZipFile(sys.argv[1])\n"
                                u"assert z.testzip() is None\n"
                                u"assert ('<Document sub=\"%s\"' % sys.argv[2]).encode() in z.read('.exl')\n"
                                u"for line in open(sys.argv[3]):\n"
                                u"    name, data = line.split()\n"
                                u"    assert z.read(name) == bytes.fromhex(data), name\n",
                                archive, subId, expectations.u16string()});
}

class EndToEnd : public DocEnv {};

TEST_F(EndToEnd, CreateSaveCloseReopenAndFailHalfWay) {
  const std::u16string templatePath = MakeTemplate("template.nbr");
  const CKorRunTimeDocId id = NewDocument(u"part", templatePath);
  const std::u16string path = id.GetUniqueName();
  const std::string shape = std::string(70000, 's') + "end";
  const std::string mesh = "lazy mesh bytes";
  const std::string subShape = "shape of the sub-document";

  // Created from the template: its block is read, the mandatory blocks are bound empty.
  {
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(handle.GetAppModel(), model);
    EXPECT_EQ(CKorDTM::Instance()->Lookup(id), model);
    EXPECT_EQ(model->lines[u"Notes"], std::vector<std::u16string>{u"from template"});
    for (const char16_t* mandatory : {u"KorAttrDataBlock", u"AcisDataBlock", u"AcisDataBlock::ShapeDataBlock",
                                      u"SetDataBlock", u"PrfDataBlock", u"JpgDataBlock", u"IconsDataBlock"})
      EXPECT_GE(model->GetHandleToData(mandatory), 0) << win::ToUtf8(mandatory);

    BindWith(model, u"DlBinBlock", u"Shape", shape);
    BindWith(model, u"DlLazyBlock", u"Mesh", mesh);
    Give(model, u"Notes", std::vector<std::u16string>{u"from template", u"edited"});
    DlModel* sub = NewSubDocument(model, u"S1");
    ASSERT_NE(sub, nullptr);
    BindWith(sub, u"DlBinBlock", u"SubShape", subShape);

    EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
    EXPECT_EQ(ZipfileCheck(path, {{u"Shape", shape}, {u"Mesh", mesh}, {u"SubShape.S1", subShape}}, u"S1",
                           root / "expected.txt"),
              0);
    EXPECT_EQ(Recorded().deletedModels, 0);
  }
  // The handle was the last hold: the document and its sub-document are closed.
  EXPECT_EQ(Recorded().deletedModels, 2);
  EXPECT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);

  // Opened again: eager blocks reach the model, the lazy one only when asked for.
  Recorded() = Record();
  CKorLoadLevelHandle handle;
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->bytes[u"Shape"], shape);
  EXPECT_EQ(model->lines[u"Notes"], (std::vector<std::u16string>{u"from template", u"edited"}));
  EXPECT_EQ(model->bytes.count(u"Mesh"), 0u);
  EXPECT_EQ(Recorded().extracts.count(u"Mesh"), 0u);
  {
    CAccessCertificate ticket;
    model->EnsureDataInModel(u"Mesh", ticket);
  }
  EXPECT_EQ(model->bytes[u"Mesh"], mesh);
  auto* sub = dynamic_cast<DlModel*>(model->GetAppModelByRti(server->DobGetRelation(id.GetRti(), u"S1")));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->SubAppParent(), model);
  EXPECT_EQ(sub->bytes[u"SubShape"], subShape);

  // A save whose last block cannot be stored: the file stays as it was, the failure is returned
  // and the model still counts as changed.
  const std::string before = FileBytes(path);
  Give(model, u"Notes", std::vector<std::u16string>{u"second edit"});
  Give(model, u"Shape", std::string("new shape"));
  model->failing.insert(u"Last");
  BindWith(model, u"DlBinBlock", u"Last", std::string("never stored"));
  EXPECT_NE(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  EXPECT_TRUE(FileBytes(path) == before) << "the document file changed";
  EXPECT_TRUE(model->IsModelChanged(false));

  // Saved again once the stream works: every change of the failed save reaches the file.
  model->failing.clear();
  Give(model, u"Last", std::string("stored at last"));
  EXPECT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  handle = CKorLoadLevelHandle();
  ASSERT_EQ(CKorDTM::Instance()->Lookup(id), nullptr);

  model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->lines[u"Notes"], std::vector<std::u16string>{u"second edit"});
  EXPECT_EQ(model->bytes[u"Shape"], "new shape");
  EXPECT_EQ(model->bytes[u"Last"], "stored at last");
}

}  // namespace
