// A document loaded by path gets back the sub-documents its file keeps: one object per stored
// sub-document, linked under its id with the attributes of the server entry of that id.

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

  // A document of type "NC" holding sub-documents "S1" (titled, with a server entry whose use
  // count is 2) and "S2" (no attributes, no server entry).
  void StoreContainer(const std::u16string& path) {
    std::unique_ptr<CKorStorageImpl> storage(CreateStorageImplementation());
    CKorStorageContext* context = storage->OpenContext(CKorStorageImpl::eModeWrite, path.c_str(), nullptr);
    ASSERT_TRUE(context);
    auto put = [&](CKorStorageImpl::HSECTION section, const CKorAttrList& attributes) {
      ASSERT_TRUE(section);
      for (const CKorAttrPair& attribute : attributes)
        storage->PutAttr(section, attribute.first, attribute.second, u"System", KORDM::ACCESS_MODE_READ);
      storage->CloseSection(section);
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

}  // namespace
