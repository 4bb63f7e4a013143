// The server layer's object table: run-time indices, answers per object kind, fixed answers for
// indices that name nothing, creating and loading documents by path, attributes, generation
// numbers, links and access control.

#include "vault/server/pdm_server.h"

#include <gtest/gtest.h>


#include "vault/server/dm_object.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/tests/vault_test_env.h"
#include "platform/com/atl_ptr.h"
#include "suitelibs/vaultobjects/vaultobjects.h"

namespace {

class PdmServerTest : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    SetMachineValue(u"WrkArea", Path("work"));
    server = CKorPdmServer::StInstance();
    server->SetClientPointer(&client);
  }
  void TearDown() override {
    server->SetClientPointer(nullptr);
    VaultEnv::TearDown();
  }
  int NewDoc(const std::u16string& name, const std::u16string& type = u"Modeler", UNITS units = UNITS_MM) {
    return server->DobCreate(type, units, name, Path("docs"), eCreateNotConflicting, false, u"");
  }

  CKorPdmServer* server = nullptr;
  vaulttest::OpenDocsClient client;
};

TEST_F(PdmServerTest, IndicesGrowByOneAndAreNeverReused) {
  const int first = NewDoc(u"a");
  const int second = NewDoc(u"b");
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(server->DobClose(first));  // nothing holds it any more: the object goes
  EXPECT_FALSE(server->GetDmObj(first));
  EXPECT_FALSE(server->IsValidRti(first));
  EXPECT_EQ(NewDoc(u"c"), second + 1);
  EXPECT_EQ(server->GetDmObjects().size(), static_cast<size_t>(second + 2));
}

TEST_F(PdmServerTest, IndicesThatNameNothingGetTheFixedAnswers) {
  const int emptied = NewDoc(u"gone");
  server->DobClose(emptied);
  std::vector<std::u16string> links = {u"kept"};
  for (int rti : {-1, emptied, 12345}) {
    SCOPED_TRACE(rti);
    EXPECT_FALSE(server->GetDmObj(rti));
    EXPECT_FALSE(server->IsValidRti(rti));
    EXPECT_FALSE(server->IsNestedDoc(rti));
    EXPECT_FALSE(server->IsSubDocument(rti));
    EXPECT_EQ(server->GetFileName(rti), u"");
    EXPECT_EQ(server->GetFullPath(rti), u"");
    EXPECT_EQ(server->GetPath(rti), u"");
    EXPECT_EQ(server->GetType(rti), u"");
    EXPECT_EQ(server->GetPass(rti), u"");
    EXPECT_EQ(server->GetWorkingFileName(rti), u"");
    EXPECT_EQ(server->GetInternalRootId(rti), u"");
    EXPECT_EQ(server->GetUnits(rti), UNITS_MM);
    EXPECT_EQ(server->GetContainerDoc(rti), -1);
    EXPECT_EQ(server->DobGetRelation(rti, u"1"), -1);
    EXPECT_EQ(server->DobGetGenerationNumber(rti, u""), 0);
    EXPECT_FALSE(server->DobIncrementGenerationNumber(rti, u""));
    EXPECT_FALSE(server->Rename(rti, u"x"));
    EXPECT_EQ(server->DobFindLink(rti, rti), u"");
    EXPECT_TRUE(server->DobLinkRetrieve(rti, {}, true, links));
    EXPECT_EQ(links, std::vector<std::u16string>{u"kept"});
    EXPECT_TRUE(server->IsDocumentAttached(rti));
    EXPECT_EQ(server->GetLastSaveStatus(rti), 1);
    EXPECT_EQ(server->AC_GetLockResult(rti), eLockFailed);
    EXPECT_FALSE(server->CC_IsControlled(rti));
    CKorAttrList attributes;
    EXPECT_FALSE(server->DobAttributeUpdate(rti, {{u"a", CAnyAttribute(1)}}, u"System", KORDM::ACCESS_MODE_READ));
    EXPECT_FALSE(server->DobAttributeRetrieve(rti, attributes, u"System"));
    EXPECT_FALSE(server->SaveTempDocSilent(rti, Path("docs/x.nbr")));
    server->RestrictSave(rti);  // nothing to restrict, nothing thrown
    EXPECT_EQ(server->GetCatalogTemplate(rti), nullptr);
    server->KeepCatalogTemplate(rti, nullptr);
    server->VerifyPathOnSave(rti);
    EXPECT_FALSE(server->DobRestore(rti));
    EXPECT_EQ(server->FldrWhereUsed(rti), u"");
    std::deque<int> related = {42};
    EXPECT_FALSE(server->DobGetOpenedClients(rti, related));
    EXPECT_FALSE(server->DobGetModifiedClients(rti, related));
    EXPECT_FALSE(server->DobGetUnsavedServers(rti, related));
    EXPECT_FALSE(server->DobGetNonUpdatedClients(rti, related));
    EXPECT_EQ(related, std::deque<int>{42});
    std::u16string name;
    EXPECT_EQ(server->GetCheckedDocPlacement(rti, name, Path("docs")), u"");
    EXPECT_EQ(client.placementsAsked, 0);
  }
}

TEST_F(PdmServerTest, KindsAnswerForThemselvesTheirParentOrTheirContainer) {
  const int doc = NewDoc(u"asm", u"Assembly", UNITS_INCH);
  CDmObjectPtr root = server->GetDmObj(doc);
  root->mPass = u"9,0306,0651,973";

  CDmObjectPtr sub(new CDmObject(root, u"7"));
  EXPECT_TRUE(server->IsSubDocument(sub->mRti));
  EXPECT_FALSE(server->IsNestedDoc(sub->mRti));
  EXPECT_EQ(server->GetFullPath(sub->mRti), Path("docs/asm.nbr"));
  EXPECT_EQ(server->GetPath(sub->mRti), Path("docs"));
  EXPECT_EQ(server->GetUnits(sub->mRti), UNITS_INCH);
  EXPECT_EQ(server->GetPass(sub->mRti), u"9,0306,0651,973");
  EXPECT_EQ(server->GetContainerDoc(sub->mRti), -1);

  CDmObjectPtr nested(new CDmObject(root, u"R", u"sub", u"Modeler", UNITS_MM));
  EXPECT_TRUE(server->IsNestedDoc(nested->mRti));
  EXPECT_FALSE(server->IsSubDocument(nested->mRti));
  EXPECT_EQ(server->GetFullPath(nested->mRti), u"\\\\R\\sub.nbr");
  EXPECT_EQ(server->GetUnits(nested->mRti), UNITS_MM);
  EXPECT_EQ(server->GetContainerDoc(nested->mRti), doc);
  EXPECT_EQ(server->GetInternalRootId(nested->mRti), u"R");
  EXPECT_EQ(server->GetFileName(nested->mRti), u"asm");  // the root document's file title

  EXPECT_EQ(server->GetContainerDoc(doc), -1);
  EXPECT_EQ(server->GetInternalRootId(doc), u"");
  EXPECT_EQ(server->GetFileName(doc), u"asm");
  EXPECT_EQ(server->GetType(doc), u"Assembly");
}

TEST_F(PdmServerTest, CreatedDocumentsArePlacedAndTitledByTheirPolicy) {
  const std::u16string docs = Path("docs");
  Touch(Path("docs/taken.nbr"));
  struct Case {
    std::u16string type, name, folder;
    eCreateDocPolicy_ policy;
    std::u16string path;
    bool attached;  // outside the work area and not temporary
  } cases[] = {
      {u"Modeler", u"p1", docs, eCreateNotConflicting, Path("docs/p1.nbr"), true},
      {u"Modeler", u"p2.NBR", docs, eCreateNotConflicting, Path("docs/p2.NBR"), true},
      {u"Modeler", u"taken", docs, eCreateTemporary, Path("docs/taken#1.nbr"), false},
      {u"Sheet", u"Sheet 1", docs, eCreateTemporary, u"Sheet 1", false},
      {u"NC", u"bare", u"", eCreateNotConflicting, Path("work/bare.nbr"), false},
  };
  for (const Case& c : cases) {
    const int rti = server->DobCreate(c.type, UNITS_MM, c.name, c.folder, c.policy, false, u"");
    SCOPED_TRACE(win::ToUtf8(c.name));
    ASSERT_TRUE(server->IsValidRti(rti));
    EXPECT_EQ(server->GetFullPath(rti), c.path);
    EXPECT_EQ(server->GetType(rti), c.type);
    EXPECT_EQ(server->IsDocumentAttached(rti), c.attached);
  }
  EXPECT_TRUE(Exists(Path("docs/taken.nbr")));

  // An empty title takes the kind's default title and the shared counter.
  const int a = server->DobCreate(u"Modeler", UNITS_MM, u"", docs, eCreateNotConflicting, false, u"");
  const int b = server->DobCreate(u"NC", UNITS_MM, u"", docs, eCreateNotConflicting, false, u"");
  EXPECT_EQ(server->GetFullPath(a), Path("docs/Part0.nbr"));
  EXPECT_EQ(server->GetFullPath(b), Path("docs/NC1.nbr"));

  // Replacing refuses a path an open document holds; finding the open one returns it.
  EXPECT_EQ(server->DobCreate(u"Modeler", UNITS_MM, u"p1", docs, eCreateReplace, false, u""), -1);
  const int p1 = server->FindObjectByPath(Path("docs/P1"));
  EXPECT_EQ(server->DobCreate(u"Modeler", UNITS_MM, u"p1", docs, eCreateUseExisting, false, u""), p1);
}

TEST_F(PdmServerTest, BareNamesNeverDeleteAFileAlreadyInTheWorkArea) {
  Touch(Path("work/kept.nbr"));
  const int rti = server->DobCreate(u"NC", UNITS_MM, u"kept", u"", eCreateTemporary, false, u"");
  EXPECT_EQ(server->GetFullPath(rti), Path("work/kept#1.nbr"));
  EXPECT_TRUE(Exists(Path("work/kept.nbr")));
}

TEST_F(PdmServerTest, NewDocumentsCarryTheirTypeUnitsAndPassAttributes) {
  const int rti = NewDoc(u"u", u"Drafting", UNITS_FOOT);
  CKorAttrList attributes = {{u"NIMBO_DOC_TYPE", {}}, {u"CN_UNITS_OF_MEASURE", {}}};
  EXPECT_TRUE(server->DobAttributeRetrieve(rti, attributes, u"System"));
  EXPECT_EQ(attributes[0].second, CAnyAttribute(u"Drafting"));
  EXPECT_EQ(attributes[1].second, CAnyAttribute(u"inch"));
  EXPECT_EQ(server->GetUnits(rti), UNITS_FOOT);
}

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(win::ToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(PdmServerTest, LoadingByPathFindsOrLoadsOneObjectPerFile) {
  vaulttest::StoreDocument(Path("docs/stored.nbr"), u"", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"NC")},
                                          {u"CN_UNITS_OF_MEASURE", CAnyAttribute(u"inch")},
                                          {u"CN_NIMBO_PASS", CAnyAttribute(u"9,0306,0651,973")},
                                          {u"ASSOSIAT_TOPOLOGY", CAnyAttribute(7)},
                                          {u"Material", CAnyAttribute(u"Oak")}});
  const int stored = server->LoadObjectByPath(Path("docs/stored"), false);
  ASSERT_TRUE(server->IsValidRti(stored));
  EXPECT_EQ(server->GetFullPath(stored), Path("docs/stored.nbr"));
  EXPECT_EQ(server->GetType(stored), u"NC");
  EXPECT_EQ(server->GetUnits(stored), UNITS_INCH);
  EXPECT_EQ(server->GetPass(stored), u"9,0306,0651,973");
  EXPECT_EQ(server->DobGetGenerationNumber(stored, u"ASSOSIAT_TOPOLOGY"), 7);
  CKorAttrList read = {{u"Material", {}}, {u"ASSOSIAT_TOPOLOGY", {}}};
  EXPECT_TRUE(server->DobAttributeRetrieve(stored, read, u"System"));
  EXPECT_EQ(read[0].second, CAnyAttribute(u"Oak"));
  EXPECT_TRUE(read[1].second.isEmpty());  // the plain topology number became a generation number
  EXPECT_EQ(server->GetDmObj(stored)->mAttributes.at(u"Material").mState, CKorCacheAttribute::eLoaded);
  EXPECT_EQ(server->LoadObjectByPath(Path("docs/STORED.nbr"), false), stored);

  // Loading keeps an extension that is there; finding appends the document extension.
  vaulttest::StoreDocument(Path("docs/other.txt"), u"", {});
  const int other = server->LoadObjectByPath(Path("docs/other.txt"), false);
  EXPECT_TRUE(server->IsValidRti(other));
  EXPECT_EQ(server->GetFullPath(other), Path("docs/other.txt"));
  EXPECT_EQ(server->FindObjectByPath(Path("docs/other.txt")), -1);

  client.reconnect = false;
  EXPECT_EQ(server->LoadObjectByPath(Path("docs/unknown"), true), -1);
}

TEST_F(PdmServerTest, MissingOrDamagedFilesGiveInvalidObjectsAndStayAsTheyWere) {
  const int missing = server->LoadObjectByPath(Path("docs/missing"), false);
  EXPECT_GE(missing, 0);
  EXPECT_FALSE(server->IsValidRti(missing));
  EXPECT_EQ(server->GetDmObj(missing)->mLoadState, CDmObject::eNoFile);

  const std::u16string damaged = Path("docs/damaged.nbr");
  std::ofstream(win::ToUtf8(damaged)) << "PK but no archive";
  const std::string before = FileBytes(damaged);
  const int rti = server->LoadObjectByPath(damaged, false);
  EXPECT_FALSE(server->IsValidRti(rti));
  EXPECT_EQ(server->GetDmObj(rti)->mLoadState, CDmObject::eLoadFailed);
  EXPECT_EQ(FileBytes(damaged), before);
}

TEST_F(PdmServerTest, AttributesRoundTripAndRemovedOnesReadAsAbsent) {
  const int rti = NewDoc(u"attrs");
  EXPECT_TRUE(server->DobAttributeUpdate(rti, {{u"Material", CAnyAttribute(u"Steel")}, {u"Count", CAnyAttribute(3)}},
                                         u"System", KORDM::ACCESS_MODE_READ));
  CKorAttrList read = {{u"Material", {}}, {u"Count", {}}};
  server->DobAttributeRetrieve(rti, read, u"someone");
  EXPECT_EQ(read[0].second, CAnyAttribute(u"Steel"));
  EXPECT_EQ(read[1].second, CAnyAttribute(3));

  server->DobAttributeUpdate(rti, {{u"Material", CAnyAttribute()}}, u"System", KORDM::ACCESS_MODE_READ);
  CKorAttrList again = {{u"Material", {}}};
  server->DobAttributeRetrieve(rti, again, u"System");
  EXPECT_TRUE(again[0].second.isEmpty());
  EXPECT_EQ(server->GetDmObj(rti)->mAttributes.at(u"Material").mState, CKorCacheAttribute::eRemoved);
}

TEST_F(PdmServerTest, GenerationNumbersCountOnlyForOpenDocumentsAndCloseRestoresThem) {
  const int rti = NewDoc(u"gen");
  EXPECT_EQ(server->DobGetGenerationNumber(rti, u"ASSOSIAT_TOPOLOGY"), -1);
  EXPECT_TRUE(server->DobIncrementGenerationNumber(rti, u"ASSOSIAT_TOPOLOGY"));
  EXPECT_EQ(server->DobGetGenerationNumber(rti, u"ASSOSIAT_TOPOLOGY"), -1);  // not open

  client.open.insert(rti);
  server->DobIncrementGenerationNumber(rti, u"ASSOSIAT_GEOM");
  server->DobIncrementGenerationNumber(rti, u"ASSOSIAT_GEOM");
  EXPECT_EQ(server->DobGetGenerationNumber(rti, u""), 2);  // "ASSOSIAT_GEOM" is the plain number
  EXPECT_TRUE(server->GetDmObj(rti)->mAttributes.count(u"CN_SYNCHRO"));
  server->DobSave(rti);
  server->DobIncrementGenerationNumber(rti, u"");
  EXPECT_EQ(server->DobGetGenerationNumber(rti, u""), 3);

  client.open.erase(rti);
  CDmObjectPtr keep = server->GetDmObj(rti);
  server->DobClose(rti);  // an unsaved generation change does not survive the close
  EXPECT_EQ(server->DobGetGenerationNumber(rti, u""), 2);
}

TEST_F(PdmServerTest, LinksAreFoundByServerListedByTypeAndLeadToTheirServer) {
  const int assembly = NewDoc(u"asm", u"Assembly");
  const int part = NewDoc(u"part", u"Modeler");
  const int drawing = NewDoc(u"drw", u"Drafting");
  EXPECT_EQ(server->DobAttach(assembly, part), u"");  // links are named only in open documents

  client.open.insert(assembly);
  const std::u16string toPart = server->DobAttach(assembly, part);
  const std::u16string toDrawing = server->DobAttach(assembly, drawing);
  EXPECT_EQ(toPart, u"1");
  EXPECT_EQ(toDrawing, u"2");
  EXPECT_EQ(server->DobFindLink(assembly, drawing), u"2");
  EXPECT_EQ(server->DobFindLink(part, assembly), u"");
  EXPECT_EQ(server->DobGetRelation(assembly, toPart), part);
  EXPECT_EQ(server->DobGetRelation(assembly, u""), -1);
  EXPECT_EQ(server->DobGetRelation(assembly, u"9"), -1);

  std::vector<std::u16string> links;
  server->DobLinkRetrieve(assembly, {}, true, links);
  EXPECT_EQ(links, (std::vector<std::u16string>{u"1", u"2"}));
  server->DobLinkRetrieve(assembly, {u"Drafting"}, true, links);
  EXPECT_EQ(links, std::vector<std::u16string>{u"2"});

  CDmObject::TLinks::const_iterator begin, end;
  server->GetDmObj(assembly)->EnumServers(begin, end);
  ASSERT_EQ(std::distance(begin, end), 2);
  EXPECT_EQ(begin->second->GetServer()->mRti, part);
  EXPECT_EQ(begin->second->GetFileRef().mPath, Path("docs/part.nbr"));

  // The next persistent id skips names already taken by links.
  EXPECT_EQ(server->GetDmObj(assembly)->NewPersistId(), u"3");
}

// The text a locator call gave (empty for a null text), freed.
std::u16string Take(BSTR text) {
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return result;
}

TEST_F(PdmServerTest, ALocatorAnswersForItsDocumentsLinksPathAndUnits) {
  const int assembly = NewDoc(u"asm", u"Assembly", UNITS_FOOT);
  const int part = NewDoc(u"part", u"Modeler");
  client.open.insert(assembly);
  const std::u16string toPart = server->DobAttach(assembly, part);
  EXPECT_EQ(server->DobGetRelationPath(assembly, toPart), Path("docs/part.nbr"));
  EXPECT_EQ(server->DobGetRelationPath(assembly, u"9"), u"");

  EXPECT_EQ(server->GetServerLocator(-1), nullptr);
  KORDM::IServerLocatorPtr locator;
  locator.Attach(server->GetServerLocator(assembly));
  ASSERT_TRUE(locator);
  BSTR text = nullptr;
  const CComBSTR link(toPart.c_str());
  EXPECT_EQ(locator->LocateServer(link, &text), S_OK);
  EXPECT_EQ(Take(text), Path("docs/part.nbr"));
  EXPECT_EQ(locator->LocateServer(CComBSTR(u"9"), &text), S_OK);
  EXPECT_EQ(text, nullptr) << "no such link";
  EXPECT_EQ(locator->LocateServer(nullptr, &text), E_INVALIDARG);
  EXPECT_EQ(locator->GetClientPath(&text), S_OK);
  EXPECT_EQ(Take(text), server->GetFullPath(assembly));
  EXPECT_EQ(locator->GetClientUnits(&text), S_OK);
  EXPECT_EQ(Take(text), u"inch");
  EXPECT_EQ(locator->GetClientUnits(nullptr), E_INVALIDARG);

  IUnknown* unknown = nullptr;
  ASSERT_EQ(locator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  void* other = nullptr;
  EXPECT_EQ(locator->QueryInterface(KORDM::IID_ICatalogTemplate, &other), E_NOINTERFACE);

  // An index that names nothing still gets a locator, whose answers are empty.
  KORDM::IServerLocatorPtr nobody;
  nobody.Attach(server->GetServerLocator(12345));
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->GetClientPath(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(nobody->GetClientUnits(&text), S_OK);
  EXPECT_EQ(Take(text), u"mm");
}

TEST_F(PdmServerTest, ATemporaryDocumentMovesSilentlyOnlyToAFullFreePath) {
  const int rti = server->DobCreate(u"NC", UNITS_MM, u"carrier", u"", eCreateTemporary, false, u"");
  Touch(server->GetFullPath(rti));
  const std::u16string old = server->GetFullPath(rti);
  EXPECT_FALSE(server->SaveTempDocSilent(rti, u"relative/target.nbr"));
  const int other = NewDoc(u"held");
  EXPECT_FALSE(server->SaveTempDocSilent(rti, server->GetFullPath(other)));

  const std::u16string target = Path("docs/sub/target.nbr");
  EXPECT_TRUE(server->SaveTempDocSilent(rti, target));
  EXPECT_EQ(server->GetFullPath(rti), target);
  EXPECT_TRUE(Exists(target));
  EXPECT_FALSE(Exists(old));
  EXPECT_TRUE(server->IsDocumentAttached(rti));
  // Moving onto its own place keeps the file.
  EXPECT_TRUE(server->SaveTempDocSilent(rti, target));
  EXPECT_TRUE(Exists(target));
}

TEST_F(PdmServerTest, WorkingFilesArePerRootAndGoneWithTheirObject) {
  const int first = NewDoc(u"w1");
  const int second = NewDoc(u"w2");
  const std::u16string file = server->GetWorkingFileName(first);
  EXPECT_NE(file, u"");
  EXPECT_EQ(server->GetWorkingFileName(first), file);
  EXPECT_NE(server->GetWorkingFileName(second), file);
  CDmObjectPtr nested(new CDmObject(server->GetDmObj(first), u"R", u"Root.nbr", u"Modeler", UNITS_MM));
  EXPECT_EQ(server->GetWorkingFileName(nested->mRti), file);
  server->ResetWorkingFileName(second);
  EXPECT_EQ(server->GetDmObj(second)->mWorkingFile, u"");
}

TEST_F(PdmServerTest, RestrictedDocumentsAreNotApprovedForSaving) {
  const int rti = NewDoc(u"locked");
  bool approved = true, granted = false;
  eAccessStatus_ status = eAccessRefused;
  // A new document without a file is approved once write access was asked for.
  EXPECT_TRUE(server->AC_IsSaveApproved(rti, approved, granted));
  EXPECT_FALSE(approved);
  EXPECT_TRUE(server->AC_GetAccess(rti, eAccessWrite, status));
  EXPECT_EQ(status, eAccessGranted);
  server->AC_IsSaveApproved(rti, approved, granted);
  EXPECT_TRUE(approved);

  server->RestrictSave(rti);
  server->AC_IsSaveApproved(rti, approved, granted);
  EXPECT_FALSE(approved);
  int mask = 0;
  EXPECT_TRUE(server->AC_GetAccessMask(rti, mask));
  EXPECT_TRUE(mask & CKorPdmServer::DOC_ACCS_FORCE_NOSAVE);
}

TEST_F(PdmServerTest, ADocumentControlledByAnotherOwnerIsRefusedWriteAccess) {
  const int rti = NewDoc(u"ctl");
  Touch(server->GetFullPath(rti));
  server->CC_SetControlled(rti, 99, u"");
  EXPECT_TRUE(server->CC_IsControlled(rti));
  eAccessStatus_ status = eAccessGranted;
  server->AC_GetAccess(rti, eAccessWrite, status);
  EXPECT_EQ(status, eAccessRefused);
  EXPECT_EQ(server->AC_GetLockResult(rti), eLockNoWriteAccess);
  EXPECT_TRUE(server->AC_UnlockDocument(rti));
  server->CC_SetControlled(rti, 5, server->GetCurrentUser());  // another project: ignored
  EXPECT_EQ(server->CC_GetProjRti(rti), 99);
}

TEST_F(PdmServerTest, NonConflictingNamesCountAfterTheLastHash) {
  for (const char* name : {"a.nbr", "a#1.nbr", "b#x.nbr", "c#.nbr", "d#7.nbr"}) Touch(Path(std::string("docs/") + name));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a.nbr", "a#2.nbr"}, {"b#x.nbr", "b#x#1.nbr"}, {"c#.nbr", "c#1.nbr"},
               {"d#7.nbr", "d#8.nbr"}, {"free.nbr", "free.nbr"}};
  for (const Case& c : cases) {
    std::u16string folder, name;
    EXPECT_EQ(server->ObtainNotConflictingFileName(Path(std::string("docs/") + c.in), folder, name),
              Path(std::string("docs/") + c.out));
    EXPECT_EQ(folder, Path("docs"));
    EXPECT_EQ(name + u".nbr", win::ToUtf16(c.out));
  }
  EXPECT_EQ(CKorPdmServer::GetCheckpointFileName(7), u"Chk00007");
  EXPECT_EQ(CKorPdmServer::GetCheckpointFileName(123456), u"Chk123456");
}

}  // namespace
