// Internal roots of compound assemblies: names, creation, linking and the garbage lists.

#include "vault/server/compound_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "vault/server/attr_values.h"
#include "vault/server/dm_serv_link.h"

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

// Trees of a source assembly and of the internal copy kept in the container.
class AssemblyTreeTest : public CompoundAssemblyTest {
 protected:
  int Document(const char16_t* type, const char16_t* name) {
    return server->DobCreate(type, UNITS_MM, name, Path("docs"), eCreateNotConflicting, false, u"");
  }
  // A nested document of the container's internal name "7", held by the test.
  int Nested(const char16_t* type, const char16_t* file) {
    CDmObjectPtr made(new CDmObject(server->GetDmObj(container), u"7", file, type, UNITS_MM));
    held.push_back(made);
    return made->mRti;
  }
  void Link(int client, int target, const char16_t* name) {
    ASSERT_EQ(server->GetDmObj(client)->Attach(server->GetDmObj(target).get(), name), name);
  }
  std::u16string Attribute(int rti, const char16_t* name) {
    CKorAttrList read = {{name, {}}};
    server->DobAttributeRetrieve(rti, read, u"System");
    std::u16string text;
    KorAttrValues::ToText(read[0].second, text);
    return text;
  }
  static std::vector<std::tuple<int, int, std::u16string>> Flat(const CompoundAssembly::AsmCompareStruct& compare) {
    std::vector<std::tuple<int, int, std::u16string>> flat;
    for (const auto& record : compare.Records) {
      std::u16string path;
      for (const std::u16string& name : record.mNamePath) path += u"/" + name;
      flat.emplace_back(record.mSource, record.mCopy, path);
    }
    return flat;
  }

  std::vector<CDmObjectPtr> held;
};

TEST_F(AssemblyTreeTest, CompareWalksBothTreesByComponentName) {
  const int source = Document(u"Assembly", u"src");
  const int partA = Document(u"Modeler", u"a");
  const int subB = Document(u"Assembly", u"b");
  const int partP = Document(u"Modeler", u"p");
  const int subS = Document(u"Assembly", u"s");
  const int drawing = Document(u"Drafting", u"d");
  Link(source, partA, u"a");
  Link(source, subB, u"b");
  Link(source, subS, u"s");
  Link(source, drawing, u"d");  // not a component
  Link(subB, partP, u"p");
  Link(subS, subB, u"b");  // b met again below s: its components are not listed twice
  // Without a type on the link, the server document's own type decides.
  server->GetDmObj(source)->FindLink(u"a")->mAttributes.clear();

  const int copy = Nested(u"Assembly", u"Root.nbr");
  const int copyA = Nested(u"Modeler", u"1.nbr");
  const int copyC = Nested(u"Modeler", u"2.nbr");
  Link(copy, copyA, u"a");
  Link(copy, copyC, u"c");

  CompoundAssembly::AsmCompareStruct compare;
  compare.Records.push_back({source, copy, {}});
  CompoundAssembly::AsmTreesCompare(compare);

  const std::vector<std::tuple<int, int, std::u16string>> expected = {
      {source, copy, u""},   {partA, copyA, u"/a"}, {subB, -1, u"/b"}, {partP, -1, u"/b/p"},
      {-1, copyC, u"/c"},    {subS, -1, u"/s"},     {subB, -1, u"/s/b"},
  };
  EXPECT_EQ(Flat(compare), expected);
  EXPECT_EQ(compare.Pairs.size(), 6u);
  EXPECT_TRUE(compare.Pairs.count({-1, copyC}));

  // A pair already met stops at once.
  compare.Records.push_back({partA, copyA, {u"x"}});
  CompoundAssembly::AsmTreesCompare(compare);
  EXPECT_EQ(compare.Records.size(), expected.size() + 1);
}

TEST_F(AssemblyTreeTest, UpdateBuildsTheCopyThenFollowsTheSource) {
  const int source = Document(u"Assembly", u"src");
  const int partA = Document(u"Modeler", u"a");
  const int partB = Document(u"Modeler", u"b");
  const int subS = Document(u"Assembly", u"s");
  server->DobAttributeUpdate(partA, {{u"Material", CAnyAttribute(u"Oak")}}, u"System", KORDM::ACCESS_MODE_READ);
  Link(source, partA, u"a");
  Link(source, subS, u"s");
  Link(subS, partA, u"a2");  // the same part twice: one copy
  CDmServLink* sourceLink = server->GetDmObj(source)->FindLink(u"a");
  sourceLink->mAttributes[u"Qty"] = CKorCacheAttribute(CAnyAttribute(u"2"), u"System", 0, 2, false);
  sourceLink->mFlags = 1;
  // An internal root of the source: its link in the copy gets only its document type.
  CDmObjectPtr inner(new CDmObject(server->GetDmObj(source), u"i", u"Root.nbr", u"Modeler", UNITS_MM));
  inner->InitNewDocumentAttributes();
  server->GetDmObj(source)->mInternalDocs[u"i"].mObject = inner;
  // Garbage already listed under the internal name counts when new files are numbered.
  server->GetDmObj(container)->mInternalDocs[u"7"].mGarbagePaths = {u"7\\4.nbr"};

  CompoundAssembly::AsmCompareStruct first;
  first.Records.push_back({source, -1, {}});
  CompoundAssembly::AsmTreesCompare(first);
  CompoundAssembly::AsmTreesUpdate(first, container, u"7");

  const int root = first.Records[0].mCopy;
  ASSERT_TRUE(server->IsValidRti(root));
  EXPECT_EQ(CompoundAssembly::GetInternalRootRti(container, u"7", u"", u"", UNITS_MM), root);
  EXPECT_EQ(server->GetFullPath(root), u"\\\\7\\Root.nbr");
  EXPECT_EQ(server->GetType(root), u"Assembly");
  EXPECT_EQ(Attribute(root, u"CMPD_ASM_SRCPATH"), Path("docs/src.nbr"));

  const int copyA = server->DobGetRelation(root, u"a");
  const int copyS = server->DobGetRelation(root, u"s");
  const int copyI = server->DobGetRelation(root, u"i");
  EXPECT_EQ(server->GetFullPath(copyA), u"\\\\7\\5.nbr");
  EXPECT_EQ(server->GetFullPath(copyI), u"\\\\7\\6.nbr");  // components in name order
  EXPECT_EQ(server->GetFullPath(copyS), u"\\\\7\\7.nbr");
  EXPECT_EQ(server->GetContainerDoc(copyS), container);
  EXPECT_EQ(server->DobGetRelation(copyS, u"a2"), copyA);  // reused
  EXPECT_EQ(server->GetType(copyA), u"Modeler");
  EXPECT_EQ(Attribute(copyA, u"Material"), u"Oak");
  EXPECT_EQ(Attribute(copyA, u"CMPD_ASM_SRCPATH"), Path("docs/a.nbr"));
  EXPECT_EQ(Attribute(copyI, u"CMPD_ASM_SRCPATH"), u"\\\\i\\Root.nbr");

  CDmObjectPtr rootObject = server->GetDmObj(root);
  const CDmServLink* linkA = rootObject->FindLink(u"a");
  EXPECT_EQ(linkA->mFlags, 1);
  EXPECT_EQ(linkA->mAttributes.count(u"Qty"), 1u);
  EXPECT_EQ(linkA->mAttributes.at(u"Qty").mState, CKorCacheAttribute::eSet);
  const CKorAttrCache& linkI = rootObject->FindLink(u"i")->mAttributes;
  ASSERT_EQ(linkI.size(), 1u);
  EXPECT_EQ(linkI.begin()->first, u"NIMBO_DOC_TYPE");
  for (const int copy : {root, copyA, copyS, copyI}) {
    auto paired = std::find_if(first.Pairs.begin(), first.Pairs.end(),
                               [copy](const auto& entry) { return entry.first.second == copy; });
    ASSERT_NE(paired, first.Pairs.end());
    EXPECT_TRUE(paired->second);
  }

  // The source loses s and gains b: s's copy is detached and becomes garbage, b is numbered past
  // every file already paired.
  server->DobDetach(source, u"s");
  Link(source, partB, u"b");
  CompoundAssembly::AsmCompareStruct second;
  second.Records.push_back({source, root, {}});
  CompoundAssembly::AsmTreesCompare(second);
  CompoundAssembly::AsmTreesUpdate(second, container, u"7");

  EXPECT_EQ(server->DobGetRelation(root, u"s"), -1);
  EXPECT_EQ(server->GetFullPath(server->DobGetRelation(root, u"b")), u"\\\\7\\8.nbr");
  EXPECT_EQ(server->DobGetRelation(root, u"a"), copyA);
  EXPECT_EQ(second.GarbagePaths, std::vector<std::u16string>{u"7\\7.nbr"});
  EXPECT_EQ(server->GetDmObj(container)->mInternalDocs.at(u"7").mGarbagePaths,
            (std::vector<std::u16string>{u"7\\4.nbr", u"7\\7.nbr"}));
  for (const auto& record : second.Records) EXPECT_GE(record.mSource, 0);  // the record without source is dropped
}

TEST_F(AssemblyTreeTest, UpdateOfAMissingContainerChangesNothing) {
  CompoundAssembly::AsmCompareStruct compare;
  compare.Records.push_back({Document(u"Assembly", u"src"), -1, {}});
  CompoundAssembly::AsmTreesUpdate(compare, 12345, u"7");
  EXPECT_EQ(compare.Records[0].mCopy, -1);
  EXPECT_TRUE(compare.Pairs.empty());
}

}  // namespace
