// A document loaded by path gets back the sub-documents its file keeps: one object per stored
// sub-document, linked under its id with the attributes of the server entry of that id. It also
// gets back its links to ordinary documents from the servers its file keeps, its own and its
// sub-documents', at the locations of its translation tables; the server of such a link is found
// by its path when first asked for.

#include <gtest/gtest.h>

#include "vault/server/dm_object.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

class StoredSubDocuments : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    server = CKorPdmServer::StInstance();
    server->SetClientPointer(&client);
  }
  void TearDown() override {
    server->SetClientPointer(nullptr);
    VaultEnv::TearDown();
  }

  // Puts the attributes into the section, owner "System", and closes it.
  static void Put(CKorStorageImpl* storage, CKorStorageImpl::HSECTION section, const CKorAttrList& attributes) {
    ASSERT_TRUE(section);
    for (const CKorAttrPair& attribute : attributes)
      storage->PutAttr(section, attribute.first, attribute.second, u"System", KORDM::ACCESS_MODE_READ);
    storage->CloseSection(section);
  }

  // A document of type "NC" holding sub-documents "S1" (titled, with a server entry whose use
  // count is 2) and "S2" (no attributes, no server entry).
  void StoreContainer(const std::u16string& path) {
    std::unique_ptr<CKorStorageImpl> storage(CreateStorageImplementation());
    CKorStorageContext* context = storage->OpenContext(CKorStorageImpl::eModeWrite, path.c_str(), nullptr);
    ASSERT_TRUE(context);
    auto put = [&](CKorStorageImpl::HSECTION section, const CKorAttrList& attributes) {
      Put(storage.get(), section, attributes);
    };
    put(storage->OpenAttrSection(context, u""), {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"NC")}});
    ASSERT_TRUE(storage->AddSubDocument(context, u"S1"));
    ASSERT_TRUE(storage->AddSubDocument(context, u"S2"));
    put(storage->OpenAttrSection(context, u"S1"),
        {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"NC-Setup")}, {u"CN_TITLE", CAnyAttribute(u"Setup 1")}});
    ASSERT_TRUE(storage->AddServer(context, u"", u"S1"));
    put(storage->OpenServerAttrSection(context, u"", u"S1"), {{u"QUANTITY_ATTR", CAnyAttribute(2)}});
    ASSERT_TRUE(storage->CommitContext(context, {}, false, false, nullptr));
    storage->ReleaseContext(context);
  }

  CKorPdmServer* server = nullptr;
  vaulttest::OpenDocsClient client;
};

TEST_F(StoredSubDocuments, LoadingByPathLinksEveryStoredSubDocumentOnce) {
  const std::u16string path = Path("docs/setup.nbr");
  StoreContainer(path);
  const int root = server->LoadObjectByPath(path, false);
  ASSERT_TRUE(server->IsValidRti(root));

  std::vector<std::u16string> links;
  server->DobLinkRetrieve(root, {}, true, links);
  EXPECT_EQ(links, (std::vector<std::u16string>{u"S1", u"S2"}));
  std::vector<int> subs;
  for (const std::u16string& link : links) {
    const int sub = server->DobGetRelation(root, link);
    SCOPED_TRACE(win::ToUtf8(link));
    ASSERT_TRUE(server->IsValidRti(sub));
    EXPECT_TRUE(server->IsSubDocument(sub));
    EXPECT_EQ(server->GetDmObj(sub)->mParent, server->GetDmObj(root).get());
    EXPECT_EQ(server->GetFullPath(sub), path);
    EXPECT_EQ(server->DobFindLink(root, sub), link);
    subs.push_back(sub);
  }
  ASSERT_EQ(subs.size(), 2u);

  // The sub-document's own attributes and those of the link to it come from the file.
  EXPECT_EQ(server->GetType(subs[0]), u"NC-Setup");
  CKorAttrList title = {{u"CN_TITLE", {}}};
  EXPECT_TRUE(server->DobAttributeRetrieve(subs[0], title, u"System"));
  EXPECT_EQ(title[0].second, CAnyAttribute(u"Setup 1"));
  CKorAttrList quantity = {{u"QUANTITY_ATTR", {}}};
  EXPECT_TRUE(server->LinkAttributeRetrieve(root, u"S1", quantity, u"System"));
  EXPECT_EQ(quantity[0].second, CAnyAttribute(2));
  EXPECT_EQ(server->GetDmObj(root)->FindLink(u"S1")->GetFileRef().mPath, u"S1");

  // Asked for again, the document keeps its objects and makes no second set.
  const size_t objects = server->GetDmObjects().size();
  EXPECT_EQ(server->LoadObjectByPath(path, false), root);
  EXPECT_EQ(server->GetDmObjects().size(), objects);
  EXPECT_EQ(server->DobGetRelation(root, u"S1"), subs[0]);

  // The sub-documents go with their container.
  server->DobClose(root);
  EXPECT_FALSE(server->GetDmObj(root));
  for (int sub : subs) EXPECT_FALSE(server->GetDmObj(sub)) << sub;
}

class StoredLinks : public StoredSubDocuments {
 protected:
  // An "Assembly" holding the sub-document "S1". The assembly links "1" to bolt.nbr by the
  // relative path "parts\bolt" (used twice) and "2" to a missing file by its full path; "S1"
  // links "1" to nut.nbr by its full path. The locations are the translation tables' entries
  // ("Root" for the assembly, "S1" for the sub-document), as the client layer writes them.
  void StoreAssembly(const std::u16string& path) {
    std::unique_ptr<CKorStorageImpl> storage(CreateStorageImplementation());
    CKorStorageContext* context = storage->OpenContext(CKorStorageImpl::eModeWrite, path.c_str(), nullptr);
    ASSERT_TRUE(context);
    auto link = [&](const std::u16string& subId, const std::u16string& name, const std::u16string& file,
                    const CKorAttrList& attributes) {
      ASSERT_TRUE(storage->AddServer(context, subId, name));
      ASSERT_TRUE(storage->WriteServerEntry(context, subId, name, TStgFileRef{file, u"", {}}, 0));
      ASSERT_TRUE(storage->WriteTrnEntry(context, subId.empty() ? u"Root" : subId, name, file, false));
      Put(storage.get(), storage->OpenServerAttrSection(context, subId, name), attributes);
    };
    Put(storage.get(), storage->OpenAttrSection(context, u""), {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Assembly")}});
    ASSERT_TRUE(storage->AddSubDocument(context, u"S1"));
    Put(storage.get(), storage->OpenAttrSection(context, u"S1"), {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Sheet")}});
    link(u"", u"S1", u"S1", {{u"QUANTITY_ATTR", CAnyAttribute(1)}});
    link(u"", u"1", u"parts\\bolt", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}, {u"QUANTITY_ATTR", CAnyAttribute(2)}});
    link(u"", u"2", Path("docs/missing.nbr"), {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Drafting")}});
    link(u"S1", u"1", Path("docs/nut.nbr"), {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}});
    ASSERT_TRUE(storage->CommitContext(context, {}, false, false, nullptr));
    storage->ReleaseContext(context);
  }

  std::vector<std::u16string> Links(int rti, const std::vector<std::u16string>& types = {}) {
    std::vector<std::u16string> links;
    EXPECT_TRUE(server->DobLinkRetrieve(rti, types, true, links));
    return links;
  }
};

TEST_F(StoredLinks, LinksToOrdinaryDocumentsComeBackFromTheFile) {
  std::filesystem::create_directories(root / "docs" / "parts");
  const std::u16string bolt = Path("docs/parts/bolt.nbr"), nut = Path("docs/nut.nbr");
  vaulttest::StoreDocument(bolt, u"", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}});
  vaulttest::StoreDocument(nut, u"", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}});
  const std::u16string path = Path("docs/asm.nbr");
  StoreAssembly(path);

  const int assembly = server->LoadObjectByPath(path, false);
  ASSERT_TRUE(server->IsValidRti(assembly));
  EXPECT_EQ(Links(assembly), (std::vector<std::u16string>{u"1", u"2", u"S1"}));
  EXPECT_EQ(Links(assembly, {u"Modeler"}), (std::vector<std::u16string>{u"1"}));
  CKorAttrList quantity = {{u"QUANTITY_ATTR", {}}};
  EXPECT_TRUE(server->LinkAttributeRetrieve(assembly, u"1", quantity, u"System"));
  EXPECT_EQ(quantity[0].second, CAnyAttribute(2));
  const int sub = server->DobGetRelation(assembly, u"S1");
  ASSERT_TRUE(server->IsSubDocument(sub));
  EXPECT_EQ(Links(sub), (std::vector<std::u16string>{u"1"}));

  // A server already known is found by its path, before and after the link resolves it.
  const int boltRti = server->LoadObjectByPath(bolt, false);
  const size_t objects = server->GetDmObjects().size();
  EXPECT_EQ(server->DobFindLink(assembly, boltRti), u"1");
  EXPECT_EQ(server->DobGetRelation(assembly, u"1"), boltRti);
  EXPECT_EQ(server->DobFindLink(assembly, boltRti), u"1");
  EXPECT_EQ(server->GetDmObjects().size(), objects);

  // One not known yet is loaded from its file, also for a sub-document's link; a missing file
  // gives an object that is not valid.
  const int nutRti = server->DobGetRelation(sub, u"1");
  ASSERT_TRUE(server->IsValidRti(nutRti));
  EXPECT_EQ(server->GetFullPath(nutRti), nut);
  EXPECT_EQ(server->GetType(nutRti), u"Modeler");
  EXPECT_EQ(server->DobFindLink(sub, nutRti), u"1");
  EXPECT_EQ(server->DobFindLink(assembly, nutRti), u"");
  const int missing = server->DobGetRelation(assembly, u"2");
  ASSERT_GE(missing, 0);
  EXPECT_FALSE(server->IsValidRti(missing));
  EXPECT_EQ(server->GetDmObj(missing)->mLoadState, CDmObject::eNoFile);
  EXPECT_EQ(server->GetDmObj(assembly)->FindLink(u"2")->GetFileRef().mPath, Path("docs/missing.nbr"));
}

TEST(MakeAbsolute, ResolvesAgainstTheFolderOfTheBase) {
  const std::u16string base = u"C:\\p\\asm.nbr";
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"parts\\a.nbr", u"C:\\p\\parts\\a.nbr"},
      {u".\\.\\a.nbr", u"C:\\p\\a.nbr"},
      {u"..\\q\\a.nbr", u"C:\\q\\a.nbr"},
      {u".", base},
      {u"..\\..\\a.nbr", u"..\\..\\a.nbr"},  // above the drive's root
      {u"...\\a.nbr", u"...\\a.nbr"},
      {u"\\a.nbr", u"\\a.nbr"},  // a separator where a segment should start
      {u"D:\\x\\a.nbr", u"D:\\x\\a.nbr"},
      {u"\\\\server\\a.nbr", u"\\\\server\\a.nbr"},
      {u"sub/" + std::u16string(300, u'n'), u"sub/" + std::u16string(300, u'n')},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(MakeAbsolute(path, base), expected) << win::ToUtf8(path);
  EXPECT_EQ(MakeAbsolute(u"../b/c.nbr", u"/tmp/a/x.nbr"), u"/tmp/b/c.nbr");
}

}  // namespace
