// The server facade's operations on documents, files and folders: trace lines, the client's
// environment around every call, checkpoint records, placements, deletion while another process
// holds a file, folders, name limits, the related open documents, the object-path resolver and
// shell programs.

#include "vault/server/pdm_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "foundation/config/global_flags.h"
#include "foundation/config/trace.h"
#include "platform/win/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/resources.h"
#include "suitelibs/kernelbridge/ds_obj_path_services.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/module_entry.h"
#include "vault/server/tests/explorer_double.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

namespace fs = std::filesystem;

class ObjectOperations : public vaulttest::VaultEnv {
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
  int NewDoc(const std::u16string& name, const std::u16string& type = u"Modeler") {
    return server->DobCreate(type, UNITS_MM, name, Path("docs"), eCreateNotConflicting, false, u"");
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  CKorPdmServer* server = nullptr;
  vaulttest::OpenDocsClient client;
};

TEST_F(ObjectOperations, EveryCallWritesItsTraceLineFirst) {
  CGlobalFlags::StInstance().SetDebugMode();
  CKorTrace::StInstance().SetTraceFileName(win::ToUtf8(Path("trace.log")).c_str());
  const int doc = NewDoc(u"traced");
  std::deque<int> rtis;
  CKorAttrList attributes;
  std::vector<std::u16string> links;
  bool approved = false, granted = false;
  int mask = 0;
  eAccessStatus_ status;
  const std::vector<std::pair<std::function<void()>, std::string>> calls = {
      {[&] { server->DobCreate(u"Modeler", UNITS_MM, u"t2", Path("docs"), eCreateNotConflicting, false, u""); },
       "DobCreate"},
      {[&] { server->LoadObjectByPath(Path("docs/traced.nbr"), false); }, "LoadRtiByPath"},
      {[&] { server->FindObjectByPath(Path("docs/traced")); }, "FindRtiByPath"},
      {[&] { server->DobClose(12345); }, "DobClose FOR RTI = 12345"},
      {[&] { server->DobSave(doc); }, win::ToUtf8(win::Format(u"DobSave FOR RTI = %d", doc))},
      {[&] { server->DobIncrementGenerationNumber(doc, u""); },
       win::ToUtf8(win::Format(u"DobIncrementGenerationNumber FOR RTI = %d", doc))},
      {[&] { server->DobAttach(doc, 99); }, win::ToUtf8(win::Format(u"DobAttach FOR RTI1 = %d & RTI2 = 99", doc))},
      {[&] { server->DobDetach(doc, u"7"); }, win::ToUtf8(win::Format(u"DobDetach FOR RTI1 = %d & PID = 7", doc))},
      {[&] { server->CC_SetControlled(doc, -1, u""); }, "SetConcrncyControlled"},
      {[&] { server->ReconnectServer(SDmObjectRef()); }, "ReconnectServer"},
      {[&] { server->DobIsExist(Path("docs")); }, "DobIsExist"},
      {[&] { server->DobDelete(Path("docs")); }, "DobDelete"},
      {[&] { server->FldrCreate(Path("docs"), u"f"); }, "FldrCreate"},
      {[&] { server->FldrWhereUsed(doc); }, "FldrWhereUsed"},
      {[&] { server->DobGetOpenedClients(doc, rtis); }, "DobGetOpenedClients"},
      {[&] { server->DobGetModifiedClients(doc, rtis); }, "DobGetModifiedClients"},
      {[&] { server->DobGetUnsavedServers(doc, rtis); }, "DobGetUnsavedServers"},
      {[&] { server->DobGetNonUpdatedClients(doc, rtis); }, "DobGetNonUpdatedClients"},
      {[&] { server->DobAttributeRetrieve(doc, attributes, u"System"); }, "DobAttributeRetrieve"},
      {[&] { server->DobAttributeUpdate(doc, {}, u"System", KORDM::ACCESS_MODE_READ); }, "DobAttributeUpdate"},
      {[&] { server->LinkAttributeRetrieve(doc, u"1", attributes, u"System"); }, "LinkAttributeRetrieve"},
      {[&] { server->LinkAttributeUpdate(doc, u"1", {}, u"System", KORDM::ACCESS_MODE_READ); }, "LinkAttributeUpdate"},
      {[&] { server->DobGetRelation(doc, u"1"); }, "DobGetRelation"},
      {[&] { server->DobGetRelationPath(doc, u"1"); }, "DobGetRelationPath"},
      {[&] { server->DobLinkRetrieve(doc, {}, true, links); }, "DobLinkRetrieve"},
      {[&] { server->IsOpened(doc); }, "IsOpened"},
      {[&] { server->IsDocumentAttached(doc); }, "IsDocumentAttached"},
      {[&] { server->AC_IsSaveApproved(doc, approved, granted); }, "AC_IsSaveApproved"},
      {[&] { server->AC_GetAccess(doc, eAccessRead, status); }, "AC_GetAccess"},
      {[&] { server->AC_GetAccessMask(doc, mask); }, "AC_GetAccessMask"},
      {[&] { server->AC_GetLockResult(doc); }, "AC_GetLockResult"},
      {[&] { server->AC_LockDocument(doc); }, "AC_LockDocument"},
      {[&] { server->AC_UnlockDocument(doc); }, "AC_UnlockDocument"},
  };
  const fs::path log = root / "trace.log";
  const std::string prefix = "\t  PDM COM CALL: CKorPdmServer::";
  for (const auto& [call, name] : calls) {
    const size_t before = Read(log).size();
    call();
    const std::string written = Read(log).substr(before);
    const size_t first = written.find(prefix);
    ASSERT_NE(first, std::string::npos) << name;
    const size_t start = first + prefix.size();
    std::string line = written.substr(start, written.find('\n', start) - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the log writes its own line ends
    EXPECT_EQ(line, name);
  }
}

TEST_F(ObjectOperations, FacadeCallsRunInsideTheClientsEnvironment) {
  const int doc = NewDoc(u"env");
  std::deque<int> rtis;
  CKorAttrList attributes;
  std::vector<std::u16string> links;
  bool approved = false, granted = false;
  int mask = 0;
  eAccessStatus_ status;
  const std::vector<std::function<void()>> calls = {
      [&] { server->DobDelete(Path("docs")); },
      [&] { server->DobIsExist(Path("docs")); },
      [&] { server->DobGetRelation(doc, u"1"); },
      [&] { server->DobGetRelationPath(doc, u"1"); },
      [&] { server->DobAttributeUpdate(doc, {}, u"System", KORDM::ACCESS_MODE_READ); },
      [&] { server->DobAttributeRetrieve(doc, attributes, u"System"); },
      [&] { server->LinkAttributeUpdate(doc, u"1", {}, u"System", KORDM::ACCESS_MODE_READ); },
      [&] { server->LinkAttributeRetrieve(doc, u"1", attributes, u"System"); },
      [&] { server->DobSave(doc); },
      [&] { server->DobIncrementGenerationNumber(doc, u""); },
      [&] { server->DobAttach(doc, doc); },
      [&] { server->DobDetach(doc, u"1"); },
      [&] { server->DobLinkRetrieve(doc, {}, true, links); },
      [&] { server->DobGetOpenedClients(doc, rtis); },
      [&] { server->DobGetModifiedClients(doc, rtis); },
      [&] { server->DobGetUnsavedServers(doc, rtis); },
      [&] { server->DobGetNonUpdatedClients(doc, rtis); },
      [&] { server->AC_IsSaveApproved(doc, approved, granted); },
      [&] { server->AC_GetAccess(doc, eAccessRead, status); },
      [&] { server->AC_GetAccessMask(doc, mask); },
      [&] { server->AC_UnlockDocument(doc); },
      [&] { server->AC_LockDocument(doc); },
      [&] { server->AC_GetLockResult(doc); },
      [&] { server->FldrCreate(Path("docs"), u"e"); },
      [&] { server->FldrWhereUsed(doc); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    const int saves = client.environmentSaves;
    calls[i]();
    EXPECT_GT(client.environmentSaves, saves) << "call " << i;
    EXPECT_EQ(client.environmentRestores, client.environmentSaves) << "call " << i;
  }
}

TEST_F(ObjectOperations, OnlyARecordNamingAFullDocumentPathRestores) {
  fs::create_directories(root / "chk");
  const int doc = NewDoc(u"real");
  server->DobCheckpoint(doc, Path("chk"));
  const fs::path record = root / "chk" / win::ToUtf8(CKorPdmServer::GetCheckpointFileName(doc) + u".chk");
  EXPECT_NE(Read(record).find("RealFile=" + win::ToUtf8(Path("docs/real.nbr"))), std::string::npos);
  server->DobCheckpoint(12345, Path("chk"));
  EXPECT_NE(Read(root / "chk" / "Chk12345.chk").find("RealFile=\n"), std::string::npos)
      << "an index that names nothing records an empty path";

  // The object loaded from "copy.nbr" looks for "copy.chk" beside it.
  vaulttest::StoreDocument(Path("chk/copy.nbr"), u"", {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}});
  const int copy = server->LoadObjectByPath(Path("chk/copy.nbr"), false);
  const struct {
    const char* content;  // null: no record
  } bad[] = {{nullptr},
             {"[*****]\nRealFile=\n"},
             {"[*****]\nRealFile=relative/doc.nbr\n"},
             {"[*****]\nRealFile=/abs/doc.txt\n"},
             {"[other]\nRealFile=/abs/doc.nbr\n"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    fs::remove(root / "chk" / "copy.chk");
    if (c.content) std::ofstream(root / "chk" / "copy.chk") << c.content;
    EXPECT_FALSE(server->DobRestore(copy));
    EXPECT_EQ(server->GetFullPath(copy), Path("chk/copy.nbr"));
    EXPECT_FALSE(fs::exists(root / "abs"));
  }
  std::ofstream(root / "chk" / "copy.chk") << "[*****]\r\nRealFile=" << win::ToUtf8(Path("moved/doc.nbr")) << "\r\n";
  EXPECT_TRUE(server->DobRestore(copy));
  EXPECT_EQ(server->GetFullPath(copy), Path("moved/doc.nbr"));
  EXPECT_TRUE(fs::is_directory(root / "moved")) << "the real file's folder is made";
  EXPECT_EQ(server->FindObjectByPath(Path("moved/doc.nbr")), copy);
  EXPECT_EQ(server->FindObjectByPath(Path("chk/copy.nbr")), -1);
}

TEST_F(ObjectOperations, CheckpointsMayGoUntilTheFirstFailedSave) {
  const int a = NewDoc(u"ok"), b = NewDoc(u"failed");
  server->SetLastSaveStatus(a, 6);  // no location chosen: not a failure
  EXPECT_TRUE(server->CanDeleteCheckpoint());
  server->SetLastSaveStatus(b, 10);
  EXPECT_FALSE(server->CanDeleteCheckpoint());
  server->DobClose(b);
  EXPECT_FALSE(server->GetDmObj(b));
  EXPECT_FALSE(server->CanDeleteCheckpoint()) << "once false, false for the process";
}

TEST_F(ObjectOperations, APlacementAnotherOpenDocumentHoldsIsRefusedWithItsMessage) {
  const int held = NewDoc(u"held"), doc = NewDoc(u"mine");
  win::ResetDialogs();
  client.placements = {server->GetFullPath(held), Path("docs/free.nbr")};
  std::u16string name;
  EXPECT_EQ(server->GetCheckedDocPlacement(doc, name, Path("docs")), Path("docs/free.nbr"));
  EXPECT_EQ(name, u"mine") << "an empty name is the document's own";
  EXPECT_EQ(client.placementsAsked, 2);
  const std::vector<win::DialogCall> dialogs = win::DialogCalls();
  ASSERT_EQ(dialogs.size(), 1u);
  HINSTANCE texts = KorVaultServerModule::WidgetResources();
  ASSERT_NE(texts, nullptr) << "widgetres is where the resource manager looks";
  EXPECT_EQ(dialogs[0].text, win::LoadResourceString(texts, 888));
  EXPECT_EQ(dialogs[0].caption, win::LoadResourceString(texts, 57344));
  EXPECT_FALSE(dialogs[0].text.empty());
  {
    CKorResourceSwitch texts;
    EXPECT_EQ(AfxGetResourceHandle(), KorVaultServerModule::WidgetResources());
  }
  EXPECT_NE(AfxGetResourceHandle(), KorVaultServerModule::WidgetResources()) << "the module before is back";

  // Its own place is no conflict; a cancelled placement gives an empty path.
  client.placements = {server->GetFullPath(doc)};
  EXPECT_EQ(server->GetCheckedDocPlacement(doc, name, Path("docs")), server->GetFullPath(doc));
  EXPECT_EQ(server->GetCheckedDocPlacement(doc, name, Path("docs")), u"");
}

TEST_F(ObjectOperations, LoadedDocumentsAreFoundByTheirPathPrefix) {
  const int a = NewDoc(u"a");
  CDmObjectPtr sub(new CDmObject(server->GetDmObj(a), u"S1"));
  const int other = server->DobCreate(u"NC", UNITS_MM, u"n", Path("elsewhere"), eCreateNotConflicting, false, u"");
  std::deque<int> found = {-7};
  server->GetLoadedRti(win::ToUpper(Path("docs")), found);
  EXPECT_EQ(found, (std::deque<int>{-7, a, sub->mRti})) << "a sub-document answers for its container's path";
  found.clear();
  server->GetLoadedRti(u"", found);
  EXPECT_EQ(found, (std::deque<int>{a, sub->mRti, other}));
}

TEST_F(ObjectOperations, FoldersAreMadeOnlyDirectlyUnderTheirParent) {
  EXPECT_EQ(server->FldrCreate(Path("docs"), u"new"), Path("docs/new"));
  EXPECT_TRUE(fs::is_directory(root / "docs" / "new"));
  for (const std::u16string& name : std::vector<std::u16string>{u"new", u"", u".", u"..", u"a/b", u"..\\up",
                                                                std::u16string(300, u'x')}) {
    SCOPED_TRACE(win::ToUtf8(name));
    EXPECT_EQ(server->FldrCreate(Path("docs"), name), u"");
  }
  EXPECT_FALSE(fs::exists(root / "up"));
  EXPECT_FALSE(fs::exists(root / "docs" / "a"));
  EXPECT_EQ(server->FldrWhereUsed(NewDoc(u"w")), Path("docs"));
}

TEST_F(ObjectOperations, NamesThatWouldLeaveTheNameBuffersAreRefused) {
  std::u16string folder, name;
  const std::u16string fits = Path("docs/") + std::u16string(254 - Path("docs/").size(), u'n') + u".nbr";
  Touch(fits);
  EXPECT_EQ(server->ObtainNotConflictingFileName(fits, folder, name), u"") << "the \"#1\" would pass 259";
  EXPECT_EQ(folder, u"");
  EXPECT_EQ(name, u"");
  const std::u16string tooLong = Path("docs/") + std::u16string(300, u'n') + u".nbr";
  EXPECT_EQ(server->ObtainNotConflictingFileName(tooLong, folder, name), u"");

  client.defaultTitle = std::u16string(255, u'T');
  EXPECT_EQ(server->CalcDefaultTitle(u"", u"Modeler"), u"") << "no room for the number";
  EXPECT_EQ(server->DobCreate(u"Modeler", UNITS_MM, u"", Path("docs"), eCreateNotConflicting, false, u""), -1);
  client.defaultTitle = std::u16string(250, u'T');
  EXPECT_EQ(server->CalcDefaultTitle(u"", u"Modeler").size(), 251u);
  EXPECT_EQ(server->CalcDefaultTitle(u"kept", u"Modeler"), u"kept");
}

// The child's half of the deletion test: holds the file open without delete sharing until told.
TEST(DeletionChild, HoldsTheFile) {
  const char* file = std::getenv("KOR_VAULT_HOLD");
  if (!file)
    GTEST_SKIP() << "runs as the second process of ObjectOperations.DeletionTriesAgainWhileAnotherProcessHoldsTheFile";
  const std::string dir = std::getenv("KOR_VAULT_SIGNALS");
  HANDLE held = CreateFileW(win::ToUtf16(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::ofstream(dir + "/held") << "held";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(dir + "/release") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  CloseHandle(held);
  std::ofstream(dir + "/closed") << "closed";
}

TEST_F(ObjectOperations, DeletionTriesAgainWhileAnotherProcessHoldsTheFile) {
  explorertest::ManualWait clock;
  CKorServerWait::Set(&clock);
  const fs::path signals = root / "signals";
  fs::create_directories(signals);
  const std::u16string file = Path("docs/held.nbr");
  Touch(file);
  setenv("KOR_VAULT_HOLD", win::ToUtf8(file).c_str(), 1);
  setenv("KOR_VAULT_SIGNALS", signals.c_str(), 1);
  win::LaunchOptions options;
  options.wait = false;
  const win::LaunchResult child =
      win::LaunchProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=DeletionChild.HoldsTheFile"}, options);
  unsetenv("KOR_VAULT_HOLD");
  unsetenv("KOR_VAULT_SIGNALS");
  ASSERT_EQ(child.status, win::LaunchStatus::Started);
  auto waitFor = [&](const char* name) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(signals / name) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fs::exists(signals / name);
  };
  ASSERT_TRUE(waitFor("held"));
  // After the second pause the other process lets the file go.
  clock.OnSleep([&](size_t calls) {
    if (calls != 2) return;
    std::ofstream(signals / "release") << "go";
    waitFor("closed");
  });
  EXPECT_TRUE(server->DobDelete(file));
  EXPECT_FALSE(Exists(file));
  const std::vector<explorertest::ManualWait::Call> calls = clock.Calls();
  ASSERT_EQ(calls.size(), 2u) << "the third try succeeded";
  for (const auto& call : calls) {
    EXPECT_TRUE(call.sleep);
    EXPECT_EQ(call.ms, 500u);
  }

  // A file that stays away is tried 10 times, 9 pauses between; a folder is never deleted.
  EXPECT_FALSE(server->DobDelete(Path("docs/missing.nbr")));
  EXPECT_EQ(clock.Calls().size(), 2u + 9u);
  EXPECT_FALSE(server->DobDelete(Path("docs")));
  EXPECT_TRUE(fs::is_directory(root / "docs"));
  EXPECT_EQ(clock.Calls().size(), 11u);
  CKorServerWait::Set(nullptr);
}

TEST_F(ObjectOperations, RelatedOpenDocumentsFollowLinksAndGenerationNumbers) {
  const int part = NewDoc(u"part"), asm1 = NewDoc(u"asm1", u"Assembly"), asm2 = NewDoc(u"asm2", u"Assembly");
  client.open = {part, asm1, asm2};
  const std::u16string link1 = server->DobAttach(asm1, part);
  CDmObjectPtr sub(new CDmObject(server->GetDmObj(asm2), u"S1"));
  client.open.insert(sub->mRti);
  sub->Attach(server->GetDmObj(part).get(), u"9");  // asm2 uses the part through its sub-document
  std::deque<int> rtis;
  EXPECT_FALSE(server->DobGetOpenedClients(part, rtis));
  EXPECT_EQ(rtis, (std::deque<int>{asm1, asm2}));

  // The part's generation goes up and asm1 takes it over: asm1's link runs ahead of the part's
  // saved number until the part is saved.
  server->DobIncrementGenerationNumber(part, u"");
  server->DobSave(part);
  server->DobIncrementGenerationNumber(part, u"");
  CDmVersionNum(server->GetDmObj(asm1)->FindLink(link1)->mAttributes, u"") =
      CDmVersionNum(server->GetDmObj(part)->mAttributes, u"");
  rtis.clear();
  server->DobGetModifiedClients(part, rtis);
  EXPECT_EQ(rtis, std::deque<int>{asm1});
  rtis.clear();
  server->DobGetUnsavedServers(asm1, rtis);
  EXPECT_EQ(rtis, std::deque<int>{part});
  server->DobSave(part);
  rtis.clear();
  server->DobGetModifiedClients(part, rtis);
  server->DobGetUnsavedServers(asm1, rtis);
  EXPECT_TRUE(rtis.empty());

  // Documents the client does not have open are not reported.
  client.open.erase(asm1);
  rtis.clear();
  server->DobGetOpenedClients(part, rtis);
  EXPECT_EQ(rtis, std::deque<int>{asm2});
}

int gModelerMark, gDraftingMark;
ENTITY* ModelerLookup(const CKorObjectPath&, CGmTransformation&) { return reinterpret_cast<ENTITY*>(&gModelerMark); }
ENTITY* DraftingLookup(const CKorObjectPath&, CGmTransformation&) { return reinterpret_cast<ENTITY*>(&gDraftingMark); }

TEST_F(ObjectOperations, TheObjectPathResolverChoosesTheLookupByTheDocumentsKind) {
  EXPECT_EQ(DsObjPathServices::GetDsObjPathFunction(), &CKorPdmServer::ResolveObjectPath);
  const int part = NewDoc(u"p"), drawing = NewDoc(u"d", u"Drafting");
  const int sheet = server->DobCreate(u"Sheet", UNITS_MM, u"Sheet 1", u"", eCreateTemporary, false, u"");
  alignas(8) char space[64] = {};
  CGmTransformation& transformation = *reinterpret_cast<CGmTransformation*>(space);
  auto resolve = [&](std::vector<int32_t> ids, int32_t levels, int32_t rti) {
    return DsObjPathServices::GetEntity(CKorObjectPath(std::move(ids), levels, rti), transformation);
  };
  EXPECT_EQ(resolve({1, 2}, 1, part), nullptr) << "no lookup set";
  CKorPdmServer::SetMdEntityFunc(&ModelerLookup);
  CKorPdmServer::SetDrEntityFunc(&DraftingLookup);
  EXPECT_EQ(CKorPdmServer::GetMdEntityFunc(), &ModelerLookup);
  const ENTITY* modeler = reinterpret_cast<ENTITY*>(&gModelerMark);
  const ENTITY* drafting = reinterpret_cast<ENTITY*>(&gDraftingMark);
  EXPECT_EQ(resolve({1, 2}, 1, part), modeler);
  EXPECT_EQ(resolve({}, 0, part), modeler);
  EXPECT_EQ(resolve({1, 2}, 1, drawing), drafting);
  EXPECT_EQ(resolve({1}, 1, sheet), drafting);
  EXPECT_EQ(resolve({1}, 1, -4), drafting);
  EXPECT_EQ(resolve({1}, 1, 12345), modeler) << "an unknown index has no kind";
  EXPECT_EQ(resolve({1, 2}, 1, CKorObjectPath::kNoDocument), nullptr) << "an unset trailing index";
  EXPECT_EQ(resolve({1}, 2, part), nullptr) << "more entity levels than ids";
  CKorPdmServer::SetMdEntityFunc(nullptr);
  CKorPdmServer::SetDrEntityFunc(nullptr);
}

TEST_F(ObjectOperations, ShellProgramsStartFromTheirArgumentVector) {
  // A program whose name holds blanks and a quote, given a parameter with blanks: nothing of
  // either is read by a shell.
  const fs::path program = root / "docs" / "run me \"now\".sh";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$2\"\n";
  fs::permissions(program, fs::perms::owner_all);
  const fs::path marker = root / "docs" / "ran.txt";
  const std::u16string parameters = u"\"one two; rm -rf x\" " + win::ToUtf16(marker.string());
  const std::u16string file = win::ToUtf16(program.string());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  EXPECT_FALSE(server->SkipMouseEvents());
  ASSERT_TRUE(server->KorShellExecuteEx(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_EQ(Read(marker), "one two; rm -rf x");
  EXPECT_FALSE(server->SkipMouseEvents()) << "the count is back after the call";

  // A shell file operation passes the shell's answer on.
  const std::u16string from = win::ToUtf16(marker.string()) + u'\0';
  const std::u16string to = Path("docs/copied.txt") + u'\0';
  SHFILEOPSTRUCTW copy{};
  copy.wFunc = FO_COPY;
  copy.pFrom = from.c_str();
  copy.pTo = to.c_str();
  copy.fFlags = FOF_NOCONFIRMATION;
  EXPECT_EQ(server->KorSHFileOperation(&copy), 0);
  EXPECT_EQ(Read(root / "docs" / "copied.txt"), "one two; rm -rf x");
  EXPECT_FALSE(server->SkipMouseEvents());
}

TEST_F(ObjectOperations, AReservationKeepsTheFileAndAVerifiedPathGetsItsFolder) {
  Touch(Path("docs/reserved.nbr"));
  const int reserved = server->ReserveRti(u"Assembly", Path("docs/reserved"));
  EXPECT_EQ(server->GetFullPath(reserved), Path("docs/reserved.nbr"));
  EXPECT_EQ(server->GetType(reserved), u"Assembly");
  EXPECT_EQ(server->GetUnits(reserved), UNITS_MM);
  EXPECT_TRUE(Exists(Path("docs/reserved.nbr")));

  const int doc = server->DobCreate(u"Modeler", UNITS_MM, u"new", Path("docs/deep/er"), eCreateTemporary, false, u"");
  EXPECT_FALSE(server->IsDocumentAttached(doc)) << "temporary";
  server->VerifyPathOnSave(doc);
  EXPECT_TRUE(fs::is_directory(root / "docs" / "deep" / "er"));
  EXPECT_EQ(server->GetFullPath(doc), Path("docs/deep/er/new.nbr"));
  EXPECT_TRUE(server->IsDocumentAttached(doc));
}

}  // namespace
