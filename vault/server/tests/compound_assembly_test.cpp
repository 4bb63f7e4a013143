// Internal roots of compound assemblies: names, creation, linking and the garbage lists.

#include "vault/server/compound_assembly.h"

#include <gtest/gtest.h>

#include "vault/server/dm_object.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

class CompoundAssemblyTest : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    server = CKorPdmServer::StInstance();
    server->SetClientPointer(&client);
    container = server->DobCreate(u"Assembly", UNITS_MM, u"asm", Path("docs"), eCreateNotConflicting, false, u"");
    client.open.insert(container);
  }
  void TearDown() override {
    server->SetClientPointer(nullptr);
    VaultEnv::TearDown();
  }

  CKorPdmServer* server = nullptr;
  vaulttest::OpenDocsClient client;
  int container = -1;
};

TEST_F(CompoundAssemblyTest, InternalNamesAreUniqueAgainstLinksAndRoots) {
  const int part = server->DobCreate(u"Modeler", UNITS_MM, u"p", Path("docs"), eCreateNotConflicting, false, u"");
  EXPECT_EQ(server->DobAttach(container, part), u"1");
  const std::u16string first = CompoundAssembly::NewInternalRootId(container);
  const std::u16string second = CompoundAssembly::NewInternalRootId(container);
  EXPECT_EQ(first, u"2");
  EXPECT_EQ(second, u"3");
  EXPECT_EQ(CompoundAssembly::NewInternalRootId(part), u"");  // not open
  EXPECT_EQ(CompoundAssembly::NewInternalRootId(-1), u"");
}

TEST_F(CompoundAssemblyTest, RootsAreReusedWhileLinkedAndRecreatedAfterUnlinking) {
  const int root = CompoundAssembly::GetInternalRootRti(container, u"5", u"", u"Modeler", UNITS_INCH);
  ASSERT_GE(root, 0);
  EXPECT_TRUE(server->IsNestedDoc(root));
  EXPECT_EQ(server->GetContainerDoc(root), container);
  EXPECT_EQ(server->GetFullPath(root), u"\\\\5\\Root.nbr");
  EXPECT_EQ(CompoundAssembly::AsmGetContainer(root), container);
  EXPECT_EQ(CompoundAssembly::AsmGetContainer(container), container);
  EXPECT_EQ(CompoundAssembly::GetInternalRootRti(container, u"5", u"", u"Modeler", UNITS_INCH), root);
  EXPECT_TRUE(CompoundAssembly::IsInternalRootValid(container, u"5"));

  CompoundAssembly::UnlinkInternalRoot(container, u"5");
  EXPECT_FALSE(CompoundAssembly::IsInternalRootValid(container, u"5"));
  CompoundAssembly::RelinkInternalRoot(container, u"5");
  EXPECT_TRUE(CompoundAssembly::IsInternalRootValid(container, u"5"));
  CompoundAssembly::UnlinkInternalRoot(container, u"5");
  const int fresh = CompoundAssembly::GetInternalRootRti(container, u"5", u"", u"Modeler", UNITS_INCH);
  EXPECT_NE(fresh, root);

  CompoundAssembly::UnlinkInternalRoot(container, u"none");  // nothing there, nothing done
  EXPECT_FALSE(CompoundAssembly::IsInternalRootValid(container, u"none"));
  EXPECT_EQ(CompoundAssembly::GetInternalRootRti(12345, u"5", u"", u"Modeler", UNITS_MM), -1);
}

TEST_F(CompoundAssemblyTest, GarbageIsClaimedOnceReleasedAndCleanedAfterSave) {
  const int root = CompoundAssembly::GetInternalRootRti(container, u"5", u"", u"Modeler", UNITS_MM);
  EXPECT_FALSE(CompoundAssembly::AsmIsGarbage(root));
  CompoundAssembly::AsmClaimGarbage(root, true);
  CompoundAssembly::AsmClaimGarbage(root, true);
  CDmObjectPtr object = server->GetDmObj(container);
  EXPECT_EQ(object->mInternalDocs.at(u"5").mGarbagePaths, std::vector<std::u16string>{u"5\\Root.nbr"});
  EXPECT_TRUE(CompoundAssembly::AsmIsGarbage(root));
  CompoundAssembly::AsmClaimGarbage(root, false);
  CompoundAssembly::AsmClaimGarbage(root, false);
  EXPECT_FALSE(CompoundAssembly::AsmIsGarbage(root));

  CompoundAssembly::AsmClaimGarbage(root, true);
  server->CleanInternalStorage(container, _variant_t());
  EXPECT_FALSE(server->IsValidRti(root));  // its storage is gone
  EXPECT_TRUE(object->mInternalDocs.at(u"5").mGarbagePaths.empty());
  CompoundAssembly::UnlinkInternalRoot(container, u"5");
  server->CleanInternalStorage(container, _variant_t());
  EXPECT_EQ(object->mInternalDocs.count(u"5"), 0u);
}

TEST_F(CompoundAssemblyTest, AttributesAreCopiedWithTheSourcePath) {
  const int source = server->DobCreate(u"Modeler", UNITS_MM, u"src", Path("docs"), eCreateNotConflicting, false, u"");
  server->DobAttributeUpdate(source, {{u"Material", CAnyAttribute(u"Oak")}}, u"System", KORDM::ACCESS_MODE_READ);
  const int root = CompoundAssembly::GetInternalRootRti(container, u"5", u"", u"Modeler", UNITS_MM);
  CompoundAssembly::AsmUpdateAttributes(root, source);
  CKorAttrList read = {{u"Material", {}}, {u"CMPD_ASM_SRCPATH", {}}};
  EXPECT_TRUE(server->DobAttributeRetrieve(root, read, u"System"));
  EXPECT_EQ(read[0].second, CAnyAttribute(u"Oak"));
  EXPECT_EQ(read[1].second, CAnyAttribute(Path("docs/src.nbr")));
  EXPECT_EQ(server->GetFileName(root), u"src");  // the file title follows the source
}

TEST_F(CompoundAssemblyTest, InternalRootsReadTheirFolderAndCopyIntoAnotherDocument) {
  const std::u16string boxFile = Path("docs/box.nbr");
  vaulttest::StoreDocument(boxFile, u"", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Assembly")}});
  vaulttest::StoreDocument(boxFile, u"5\\Root.nbr",
                           {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}, {u"Material", CAnyAttribute(u"Oak")}});
  const std::u16string targetFile = Path("docs/target.nbr");
  vaulttest::StoreDocument(targetFile, u"", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Assembly")}});
  const int box = server->LoadObjectByPath(boxFile, false);
  const int target = server->LoadObjectByPath(targetFile, false);
  client.open.insert(target);

  const int root = CompoundAssembly::GetInternalRootRti(box, u"5", u"", u"", UNITS_MM);
  ASSERT_TRUE(server->IsValidRti(root));
  EXPECT_EQ(server->GetType(root), u"Modeler");

  const int copy = CompoundAssembly::CopyInternalRoot(root, target);
  ASSERT_TRUE(server->IsValidRti(copy));
  EXPECT_EQ(server->GetContainerDoc(copy), target);
  EXPECT_EQ(server->GetType(copy), u"Modeler");
  CKorAttrList material = {{u"Material", {}}};
  server->DobAttributeRetrieve(copy, material, u"System");
  EXPECT_EQ(material[0].second, CAnyAttribute(u"Oak"));
  EXPECT_NE(server->GetInternalRootId(copy), u"5");

  // A folder that is not in the container gives an internal root that is no valid document.
  EXPECT_FALSE(server->IsValidRti(CompoundAssembly::GetInternalRootRti(box, u"6", u"", u"", UNITS_MM)));
}

TEST_F(CompoundAssemblyTest, OnlyInternalRootsCopyIntoStandAloneDocuments) {
  const int other = server->DobCreate(u"Assembly", UNITS_MM, u"b", Path("docs"), eCreateNotConflicting, false, u"");
  EXPECT_EQ(CompoundAssembly::CopyInternalRoot(container, other), -1);
  EXPECT_EQ(CompoundAssembly::CopyInternalRoot(-1, other), -1);
}

}  // namespace
