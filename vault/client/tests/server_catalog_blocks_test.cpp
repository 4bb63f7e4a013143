// The server block keeps a document's stored server list in step with its links; the catalog block
// carries a catalog template's text through the document's storage. The stored description is
// read back with Python.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "vault/client/blocks/catalog_data_block.h"
#include "vault/client/blocks/server_data_block.h"
#include "vault/client/tests/doc_test_env.h"
#include "vault/server/dm_serv_link.h"

namespace {

using dltest::DlModel;
using dltest::Storage;

// One line per server of the document's own section: name, listed, entry file name and values,
// then its attributes as name=type.
const char16_t* const kServersScript =
    u"import sys, zipfile, os, base64\n"
    u"import xml.etree.ElementTree as ET\n"
    u"root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('.exl'))\n"
    u"out = []\n"
    u"for doc in root.iter('Document'):\n"
    u"  if doc.get('sub', '') != '': continue\n"
    u"  for s in doc.findall('Server'):\n"
    u"    e = s.find('Entry')\n"
    u"    entry = '-' if e is None else os.path.basename(e.get('path', '')) + '@' + e.get('values', '')\n"
    u"    attrs = ','.join(a.get('name') + '=' + a.get('type') for a in s.iter('Attr'))\n"
    u"    out.append('%s %s %s %s' % (s.get('name'), s.get('listed'), entry, attrs))\n"
    u"open(sys.argv[2], 'w').write('\\n'.join(out))\n";

class ServerCatalogBlocks : public dltest::DocEnv {
 protected:
  // The servers of the stored document at path.
  std::string StoredServers(const std::u16string& path) {
    const std::filesystem::path out = root / "servers.txt";
    std::filesystem::remove(out);
    EXPECT_EQ(blocktest::RunProgram({u"/usr/bin/python3", u"-c", kServersScript, path, out.u16string()}), 0);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Stores the server block of the document for the operation into its file.
  void StoreServers(const CKorRunTimeDocId& id, _DOCOPER operation) {
    CKorServerDataBlock block(u"", u"KorServerDataBlock");
    block.SetDocumentRTI(id);
    block.Inflate(nullptr, nullptr, operation);
    CKorStorageContext* context =
        Storage()->OpenContext(CKorStorageImpl::eModeWrite, id.GetUniqueName().c_str(), nullptr);
    ASSERT_NE(context, nullptr);
    block.Store(context);
    ASSERT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
    Storage()->ReleaseContext(context);
  }

  CDmObject* Object(const CKorRunTimeDocId& id) { return server->GetDmObj(id.GetRti()).get(); }

  CDmServLink* Link(const CKorRunTimeDocId& client, const CKorRunTimeDocId& target, const std::u16string& name) {
    CDmObject* object = Object(client);
    EXPECT_EQ(object->Attach(Object(target), name), name);
    return object->FindLink(name);
  }
};

TEST_F(ServerCatalogBlocks, TheStoredListFollowsTheLinks) {
  const CKorRunTimeDocId client = NewDocument(u"client");
  const CKorRunTimeDocId a = NewDocument(u"a"), b = NewDocument(u"b"), c = NewDocument(u"c");
  Link(client, a, u"A");
  CDmServLink* linkC = Link(client, c, u"C");
  linkC->mAttributes[u"Gone"] = CKorCacheAttribute(CAnyAttribute(int32_t{1}), u"System", 0, 0, false);
  StoreServers(client, eDocOpNone);
  const std::u16string path = client.GetUniqueName();
  EXPECT_EQ(StoredServers(path),
            "A true a.nbr@ NIMBO_DOC_TYPE=1\n"
            "C true c.nbr@ Gone=3,NIMBO_DOC_TYPE=1");

  // A goes, B comes, C stays with its attributes rewritten: set and loaded ones written, removed
  // ones removed.
  ASSERT_TRUE(Object(client)->Detach(u"A"));
  CDmServLink* linkB = Link(client, b, u"B");
  linkB->mAttributes[u"Loaded"] = CKorCacheAttribute(CAnyAttribute(2.5), u"System", 0, 2, false);
  linkC->mAttributes[u"Gone"].mState = CKorCacheAttribute::eRemoved;
  linkC->mAttributes[u"Qty"] = CKorCacheAttribute(CAnyAttribute(int32_t{4}), u"System", 0, 0, false);
  StoreServers(client, eDocOpNone);
  EXPECT_EQ(StoredServers(path),
            "C true c.nbr@ NIMBO_DOC_TYPE=1,Qty=3\n"
            "B true b.nbr@ Loaded=4,NIMBO_DOC_TYPE=1");

  // Unchanged links: the same list again.
  StoreServers(client, eDocOpNone);
  EXPECT_EQ(StoredServers(path),
            "C true c.nbr@ NIMBO_DOC_TYPE=1,Qty=3\n"
            "B true b.nbr@ Loaded=4,NIMBO_DOC_TYPE=1");
}

TEST_F(ServerCatalogBlocks, SavesThatWriteTheWholeDocumentListOnlySubDocuments) {
  struct Case {
    _DOCOPER operation;
    const char* stored;
  } cases[] = {
      {eDocOpSaveWhole, "S1 true S1@ NIMBO_DOC_TYPE=1"},
      {eDocOpSaveDefaultTemplate, "S1 true S1@ NIMBO_DOC_TYPE=1"},
      {eDocOpSave, "B true b5.nbr@ NIMBO_DOC_TYPE=1\nS1 true S1@ NIMBO_DOC_TYPE=1"},
  };
  for (const Case& c : cases) {
    const std::u16string number = win::Format(u"%d", c.operation);
    const CKorRunTimeDocId client = NewDocument(u"client" + number);
    const CKorRunTimeDocId b = NewDocument(u"b" + number);
    Link(client, b, u"B");
    NewSubDocumentObject(client, u"S1");
    StoreServers(client, eDocOpNone);  // B stored first, then removed or kept; a sub-document entry names its sub id
    StoreServers(client, c.operation);
    EXPECT_EQ(StoredServers(client.GetUniqueName()), c.stored) << c.operation;
  }
  CKorServerDataBlock block(u"", u"KorServerDataBlock");
  EXPECT_EQ(block.GetDocumentRTI().GetRti(), -1);
}

TEST_F(ServerCatalogBlocks, ADocumentSavesItsServersAndCatalogTemplates) {
  kor::vaultobjects::ResetBuilder();
  CKorLoadLevelHandle handle;
  const CKorRunTimeDocId id = NewDocument(u"catalogs", MakeTemplate("template.nbr"));
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
  ASSERT_NE(model, nullptr);
  Link(id, NewDocument(u"bolt"), u"Bolt");

  // A template of the vault kept by the model under the name of its block.
  CComPtr<KORDM::ICatTmplBuilder> builder;
  ASSERT_EQ(CoCreateInstance(KORDM::CLSID_CatTmplBuilder, nullptr, CLSCTX_ALL, KORDM::IID_ICatTmplBuilder,
                             reinterpret_cast<void**>(&builder)),
            S_OK);
  CComBSTR text(u"<Table cols=\"D;L\"><Row D=\"6\" L=\"20\"/></Table>");
  CComPtr<KORDM::ICatalogTemplate> made, empty;
  ASSERT_EQ(builder->BuildCatTmpl(text, nullptr, &made), S_OK);
  ASSERT_EQ(builder->CreateNewTmpl(nullptr, &empty), S_OK);
  for (const auto& [name, tmpl] : {std::pair{u"Bolts", made}, std::pair{u"Nuts", empty}}) {
    CAccessCertificate ticket;
    ASSERT_GE(model->BindDataBlock(u"CatalogDataBlock", nullptr, ticket, name), 0);
    model->AddCatTmpl(name, tmpl);
    model->SetModelDataChanged(model->GetHandleToData(name));
  }
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSave), eSaveSuccess);
  EXPECT_EQ(StoredServers(id.GetUniqueName()), "Bolt true bolt.nbr@ NIMBO_DOC_TYPE=1");

  handle = CKorLoadLevelHandle();
  kor::vaultobjects::ResetBuilder();
  model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  CComPtr<KORDM::ICatalogTemplate> loaded = model->GetCatTmpl(u"Bolts");
  ASSERT_TRUE(loaded);
  CComQIPtr<KORDM::ICatalogTemplateExt> ext(loaded);
  CComBSTR back;
  ASSERT_EQ(ext->GetAsString(&back), S_OK);
  EXPECT_EQ(std::u16string(back.m_str, back.Length()), std::u16string(text.m_str, text.Length()));
  ASSERT_TRUE(model->GetCatTmpl(u"Nuts"));
  const auto calls = kor::vaultobjects::BuilderCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, u"BuildCatTmpl");
}

TEST_F(ServerCatalogBlocks, ACatalogBlockWithoutTextStoresNothing) {
  const CKorRunTimeDocId id = NewDocument(u"plain");
  CCatalogDataBlock block(u"", u"Bolts");
  const TDataBlkId blockId(0, u"Bolts", u"CatalogDataBlock");
  for (const std::u16string& text : {std::u16string(u"<Table/>"), std::u16string()}) {
    block.SetCatTmplStr(text);
    CKorStorageContext* context =
        Storage()->OpenContext(CKorStorageImpl::eModeWrite, id.GetUniqueName().c_str(), nullptr);
    ASSERT_NE(context, nullptr);
    block.Store(context);
    ASSERT_TRUE(Storage()->CommitContext(context, {}, false, false, nullptr));
    Storage()->ReleaseContext(context);

    context = Storage()->OpenContext(CKorStorageImpl::eModeRead, id.GetUniqueName().c_str(), nullptr);
    std::vector<TDataBlkId> ids;
    Storage()->ListBlockIds(context, u"", ids);
    CCatalogDataBlock loaded(u"", u"Bolts");
    loaded.Load(context);
    Storage()->ReleaseContext(context);
    std::u16string got;
    loaded.GetCatTmplStr(got);
    EXPECT_EQ(got, text);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), blockId), text.empty() ? 0 : 1);
  }
  // A copy carries the text.
  block.SetCatTmplStr(u"<Copied/>");
  CCatalogDataBlock copy(u"", u"Bolts");
  block.CopyInternalState(&copy);
  std::u16string got;
  copy.GetCatTmplStr(got);
  EXPECT_EQ(got, u"<Copied/>");
}

TEST_F(ServerCatalogBlocks, CatalogServiceFailuresAreRaisedExceptAMissingInterface) {
  CKorLoadLevelHandle handle;
  const CKorRunTimeDocId id = NewDocument(u"failing", MakeTemplate("template.nbr"));
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
  ASSERT_NE(model, nullptr);
  auto* block = dynamic_cast<CCatalogDataBlock*>(CCatalogDataBlock::BuildOne(u"", u"Bolts"));
  block->SetCatTmplStr(u"<Table/>");
  CDataBlkAccessor accessor(block, model, false, true);
  auto description = RootDescription(id);

  kor::vaultobjects::FailNextBuild(E_ACCESSDENIED);
  try {
    block->Extract(description.get(), &accessor, eDocOpCreate);
    ADD_FAILURE() << "no error raised";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_ACCESSDENIED);
  }
  EXPECT_FALSE(model->GetCatTmpl(u"Bolts"));
  kor::vaultobjects::FailNextBuild(E_NOINTERFACE);
  EXPECT_FALSE(block->Extract(description.get(), &accessor, eDocOpCreate));
  EXPECT_TRUE(block->Extract(description.get(), &accessor, eDocOpCreate));
  EXPECT_TRUE(model->GetCatTmpl(u"Bolts"));
  EXPECT_TRUE(block->ReleaseData(description.get(), &accessor));
  EXPECT_FALSE(model->GetCatTmpl(u"Bolts"));
}

}  // namespace
