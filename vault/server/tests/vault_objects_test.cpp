// Vault objects filled from what the vault's description object reads: the attribute templates of
// a fresh server, documents made from a template, the fixture vault's assembly with its links,
// sub-document and input pins, a checkpoint record taken in one process and restored in another,
// the stored-data edge cases of links, pins, units and generation numbers, link cycles, and a
// document loaded again and again while another process rewrites it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win/process.h"
#include "vault/server/attr_values.h"
#include "vault/server/dm_object.h"
#include "vault/server/dm_serv_link.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_fixture.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

namespace fs = std::filesystem;
using vaulttest::DdlDocument;
using vaulttest::U;

class VaultObjects : public vaulttest::VaultEnv {
 protected:
  void SetUp() override {
    VaultEnv::SetUp();
    SetMachineValue(u"WrkArea", Path("work"));
    vaulttest::WriteTemplates(root / "data");
    vaulttest::WriteVault(root);
    server = CKorPdmServer::StInstance();
    server->SetClientPointer(&client);
  }
  void TearDown() override {
    server->SetClientPointer(nullptr);
    VaultEnv::TearDown();
  }
  std::u16string Text(int rti, const std::u16string& name) {
    CKorAttrList attributes = {{name, {}}};
    if (!server->DobAttributeRetrieve(rti, attributes, u"System")) return u"(none)";
    std::u16string text;
    attributes[0].second.Extract(text);
    return text;
  }

  CKorPdmServer* server = nullptr;
  vaulttest::OpenDocsClient client;
};

TEST_F(VaultObjects, AFreshServerFillsItsTemplateCachesFromTheTemplates) {
  for (const char16_t* kind : {u"Modeler", u"Assembly", u"Drafting", u"NC"}) {
    SCOPED_TRACE(win::ToUtf8(kind));
    const CKorAttrCache& cache = server->GetTemplateCache(kind);
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.at(u"TMPL_KIND").mValue, CAnyAttribute(kind));
    EXPECT_EQ(cache.at(u"TMPL_KIND").mState, CKorCacheAttribute::eLoaded);
    EXPECT_EQ(cache.at(u"TMPL_KIND").mOwner, u"System");
  }
  EXPECT_TRUE(server->GetTemplateCache(u"modeler").empty());
  // A new document takes its kind's template.
  const int part = server->DobCreate(u"Modeler", UNITS_MM, u"t", Path("docs"), eCreateNotConflicting, false, u"");
  EXPECT_EQ(Text(part, u"TMPL_KIND"), u"Modeler");
}

// A fresh server of its own whose Drafting template is damaged.
TEST(VaultTemplatesChild, ADamagedTemplateLeavesOnlyItsCacheEmpty) {
  const char* data = std::getenv("KOR_VAULT_DATA");
  if (!data) GTEST_SKIP() << "runs as the second process of VaultObjects.ADamagedTemplateLeavesOnlyItsCacheEmpty";
  win::testing::Sandbox sandbox;
  ASSERT_TRUE(sandbox.Create("korvault"));
  vaulttest::SetMachineValue(u"LocalDataDir", win::ToUtf16(data));
  CKorPdmServer* server = CKorPdmServer::StInstance();
  EXPECT_TRUE(server->GetTemplateCache(u"Drafting").empty());
  for (const char16_t* kind : {u"Modeler", u"Assembly", u"NC"}) EXPECT_EQ(server->GetTemplateCache(kind).size(), 2u);
  sandbox.Remove();
}

TEST_F(VaultObjects, ADamagedTemplateLeavesOnlyItsCacheEmpty) {
  std::ofstream(root / "data" / "Templates" / "Drafting.exl", std::ios::trunc) << "<KorDescription version=\"1\"><Doc";
  EXPECT_TRUE(vaulttest::RunChildTest("VaultTemplatesChild.ADamagedTemplateLeavesOnlyItsCacheEmpty",
                                      {{"KOR_VAULT_DATA", (root / "data").string()}}));
}

TEST_F(VaultObjects, ADocumentMadeFromATemplateTakesItsAttributesAndKeepsItsKind) {
  const std::u16string templatePath = Path("p/asm.nbr");
  const int doc =
      server->DobCreate(u"Assembly", UNITS_MM, u"from", Path("docs"), eCreateNotConflicting, false, templatePath);
  ASSERT_TRUE(server->IsValidRti(doc));
  EXPECT_EQ(server->GetDmObj(doc)->mLoadState, CDmObject::eNew);
  EXPECT_EQ(Text(doc, u"Material"), u"Oak") << "the template document's own attributes";
  EXPECT_EQ(Text(doc, u"TMPL_KIND"), u"Assembly") << "the template cache of its kind";
  EXPECT_EQ(Text(doc, u"Kor_V_CREATED_FROM_TMPL"), templatePath);
  EXPECT_EQ(server->GetDmObj(doc)->mAttributes.at(u"Kor_V_CREATED_FROM_TMPL").mAccess, KORDM::ACCESS_MODE_NO);
  // The units it was asked for, not the template's.
  EXPECT_EQ(server->GetUnits(doc), UNITS_MM);
  EXPECT_EQ(Text(doc, u"CN_UNITS_OF_MEASURE"), u"mm");
  std::vector<std::u16string> links;
  server->DobLinkRetrieve(doc, {}, true, links);
  EXPECT_TRUE(links.empty()) << "without the full flag the template's links stay behind";
  const int full =
      server->DobCreate(u"Assembly", UNITS_MM, u"full", Path("docs"), eCreateNotConflicting, true, templatePath);
  server->DobLinkRetrieve(full, {}, true, links);
  EXPECT_EQ(links, (std::vector<std::u16string>{u"1", u"2", u"S1"}));

  // A template of another kind does not change the kind asked for.
  const int part = server->DobCreate(u"Drafting", UNITS_INCH, u"drw", Path("docs"), eCreateNotConflicting, false,
                                     Path("p/parts/a.nbr"));
  EXPECT_EQ(server->GetType(part), u"Drafting");
  EXPECT_EQ(Text(part, u"NIMBO_DOC_TYPE"), u"Drafting");
  EXPECT_EQ(server->GetUnits(part), UNITS_INCH);

  // Sub-documents cannot be made from a template, nor anything from a template that is not there.
  CDmObjectPtr setup(new CDmObject(u"NC-Setup", UNITS_MM, Path("docs/s"), false));
  EXPECT_EQ(setup->CreateFromTemplate(templatePath, false), 3);
  EXPECT_EQ(setup->mLoadState, CDmObject::eLoadFailed);
  CDmObjectPtr missing(new CDmObject(u"Modeler", UNITS_MM, Path("docs/m"), false));
  EXPECT_EQ(missing->CreateFromTemplate(Path("docs/none.nbr"), false), 3);
}

// Checks the fixture assembly as a fresh process has it from the files alone.
void CheckFixtureAssembly(CKorPdmServer* server, int rti, const fs::path& p) {
  CDmObjectPtr assembly = server->GetDmObj(rti);
  ASSERT_TRUE(assembly);
  EXPECT_EQ(server->GetType(rti), u"Assembly");
  EXPECT_EQ(server->GetUnits(rti), UNITS_INCH) << "\"MM\" in capitals is not \"mm\"";
  EXPECT_EQ(server->DobGetGenerationNumber(rti, u"ASSOSIAT_TOPOLOGY"), -1) << "a topology number that is no integer";
  EXPECT_TRUE(assembly->mAttributes.count(u"CN_SYNCHROASSOSIAT_TOPOLOGY"));
  EXPECT_EQ(assembly->mAttributes.at(u"ASSOSIAT_TOPOLOGY").mState, CKorCacheAttribute::eRemoved);

  std::vector<std::u16string> links;
  server->DobLinkRetrieve(rti, {}, true, links);
  EXPECT_EQ(links, (std::vector<std::u16string>{u"1", u"2", u"S1"}));
  for (const char16_t* name : {u"1", u"2"}) EXPECT_FALSE(assembly->FindLink(name)->mServer) << "links stay lazy";
  EXPECT_EQ(assembly->FindLink(u"1")->mFileRef.mPath, u"parts\\a.nbr");
  EXPECT_EQ(assembly->GetLinkFileRef(u"1").mPath, U(p / "parts" / "a.nbr"));
  CKorAttrList quantity = {{u"QUANTITY_ATTR", {}}};
  EXPECT_TRUE(server->LinkAttributeRetrieve(rti, u"1", quantity, u"System"));
  EXPECT_EQ(quantity[0].second, CAnyAttribute(2));

  // The sub-document is there and linked by its id.
  CDmObjectPtr sheet = assembly->GetLinkServer(u"S1");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->mKind, CDmObject::eSubDocument);
  EXPECT_EQ(sheet->mName, u"S1");
  EXPECT_EQ(server->GetType(sheet->mRti), u"Sheet");
  EXPECT_EQ(assembly->FindLink(u"S1")->GetFileRef().mPath, u"S1");

  // The pin of table "InputPins.B", element 7.K; the element holding an id is no pin.
  std::vector<SInputPinRecord> pins;
  assembly->GetInputPinsData(pins);
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].mPinId, u"7");
  EXPECT_EQ(pins[0].mSubPin, u"B");
  EXPECT_EQ(pins[0].mInternalName, u"K");
  EXPECT_EQ(pins[0].mPath, U(p / "parts" / "a.nbr"));
  EXPECT_EQ(assembly->mInputPins.count(u"7.B"), 1u);
  EXPECT_EQ(assembly->mInputPins.at(u"7.B").mRti, -1);
  std::vector<SInputPinRecord> none;
  sheet->GetInputPinsData(none);
  EXPECT_TRUE(none.empty());

  // Asked for, each link leads to its part's file.
  for (const auto& [name, part] : {std::pair{u"1", "a.nbr"}, std::pair{u"2", "b.nbr"}}) {
    const int server1 = server->DobGetRelation(rti, name);
    ASSERT_TRUE(server->IsValidRti(server1)) << win::ToUtf8(name);
    EXPECT_EQ(server->GetFullPath(server1), U(p / "parts" / part));
    EXPECT_EQ(server->GetType(server1), u"Modeler");
  }
}

// The checkpointing process: the document of index 7 lives at q/asm.nbr.
TEST(VaultCheckpointChild, Checkpoint) {
  const char* root = std::getenv("KOR_VAULT_ROOT");
  if (!root) GTEST_SKIP() << "runs as a process of VaultObjects.ACheckpointTakenInOneProcessIsRestoredInAnother";
  win::testing::Sandbox sandbox;
  ASSERT_TRUE(sandbox.Create("korvault"));
  CKorPdmServer* server = CKorPdmServer::StInstance();
  const fs::path base(root);
  while (server->GetDmObjects().size() < 7) server->ReserveRti(u"Modeler", U(base / "work" / "r"));
  ASSERT_EQ(server->ReserveRti(u"Assembly", U(base / "q" / "asm.nbr")), 7);
  server->DobCheckpoint(7, U(base / "p"));
  sandbox.Remove();
}

// The restoring process: the checkpoint copy at p/Chk00007.nbr goes back to its real file.
TEST(VaultCheckpointChild, Restore) {
  const char* root = std::getenv("KOR_VAULT_ROOT");
  if (!root) GTEST_SKIP() << "runs as a process of VaultObjects.ACheckpointTakenInOneProcessIsRestoredInAnother";
  win::testing::Sandbox sandbox;
  ASSERT_TRUE(sandbox.Create("korvault"));
  CKorPdmServer* server = CKorPdmServer::StInstance();
  vaulttest::OpenDocsClient client;
  server->SetClientPointer(&client);
  const fs::path base(root), p = base / "p", q = base / "q";
  const int rti = server->LoadObjectByPath(U(p / "Chk00007.nbr"), false);
  ASSERT_TRUE(server->IsValidRti(rti));
  CDmObjectPtr copy = server->GetDmObj(rti);
  EXPECT_FALSE(copy->FindLink(u"1")->mServer);
  ASSERT_TRUE(server->DobRestore(rti));
  EXPECT_EQ(server->GetFullPath(rti), U(q / "asm.nbr"));
  EXPECT_TRUE(fs::is_directory(q));
  // The stored paths are now relative to the new place, and still lead to the parts.
  EXPECT_EQ(copy->FindLink(u"1")->mFileRef.mPath, u"../p/parts/a.nbr");
  EXPECT_EQ(copy->FindLink(u"2")->mFileRef.mPath, u"../p/parts/b.nbr");
  EXPECT_EQ(copy->FindLink(u"S1")->mFileRef.mPath, u"S1");
  for (const auto& [name, part] : {std::pair{u"1", "a.nbr"}, std::pair{u"2", "b.nbr"}}) {
    EXPECT_EQ(copy->FindLink(name)->GetFullPath(), U(p / "parts" / part));
    EXPECT_EQ(server->GetFullPath(server->DobGetRelation(rti, name)), U(p / "parts" / part));
  }
  std::vector<SInputPinRecord> pins;
  copy->GetInputPinsData(pins);
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].mPath, U(p / "parts" / "a.nbr"));
  server->SetClientPointer(nullptr);
  sandbox.Remove();
}

TEST_F(VaultObjects, TheFixtureAssemblyComesBackFromItsFilesAlone) {
  const int rti = server->LoadObjectByPath(Path("p/asm"), false);
  ASSERT_TRUE(server->IsValidRti(rti));
  CheckFixtureAssembly(server, rti, root / "p");
}

TEST_F(VaultObjects, ACheckpointTakenInOneProcessIsRestoredInAnother) {
  const std::vector<std::pair<std::string, std::string>> environment = {{"KOR_VAULT_ROOT", root.string()}};
  ASSERT_TRUE(vaulttest::RunChildTest("VaultCheckpointChild.Checkpoint", environment));
  const fs::path record = root / "p" / "Chk00007.chk";
  ASSERT_TRUE(fs::exists(record));
  // Python reads the record as an INI file.
  const fs::path read = root / "realfile.txt";
  win::LaunchOptions options;
  options.timeoutMs = 60000;
  options.killOnTimeout = true;
  const win::LaunchResult python = win::LaunchProgram(
      {u"/usr/bin/python3", u"-c",
       u"import configparser,sys\n"
       u"c=configparser.ConfigParser(interpolation=None)\n"
       u"c.read(sys.argv[1],encoding='utf-8')\n"
       u"open(sys.argv[2],'w',encoding='utf-8').write(c['*****']['RealFile'])\n",
       U(record), U(read)},
      options);
  ASSERT_EQ(python.status, win::LaunchStatus::Exited);
  EXPECT_EQ(python.exitCode, 0u);
  std::ifstream in(read);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), (root / "q" / "asm.nbr").string());

  // The client layer's checkpoint copy of the document, beside the record.
  fs::copy_file(root / "p" / "asm.nbr", root / "p" / "Chk00007.nbr");
  EXPECT_TRUE(vaulttest::RunChildTest("VaultCheckpointChild.Restore", environment));
}

TEST_F(VaultObjects, StoredPathsThatCannotBeResolvedStayAsTheyWere) {
  const std::u16string longName = u"parts\\" + std::u16string(300, u'n') + u".nbr";
  DdlDocument(Path("p/odd.nbr"))
      .Attributes({{u"NIMBO_DOC_TYPE", u"Assembly"}})
      .Server(u"1", {})
      .Server(u"2", {})
      .Server(u"3", {})
      .Server(u"4", {})
      .Table(u"Root", u"1", u"...\\a.nbr")
      .Table(u"Root", u"2", u"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\a.nbr")
      .Table(u"Root", u"3", longName)
      .Table(u"Root", u"4", u".")
      .Table(u"InputPins", u"5", u"...\\pin.nbr")
      .Save();
  const int rti = server->LoadObjectByPath(Path("p/odd.nbr"), false);
  CDmObjectPtr odd = server->GetDmObj(rti);
  ASSERT_TRUE(odd);
  for (const auto& [name, stored] : {std::pair{u"1", std::u16string(u"...\\a.nbr")},
                                     std::pair{u"2", std::u16string(u"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\a.nbr")},
                                     std::pair{u"3", longName}}) {
    SCOPED_TRACE(win::ToUtf8(name));
    EXPECT_EQ(odd->GetLinkFileRef(name).mPath, stored);
    CDmObjectPtr target = odd->GetLinkServer(name);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->mLoadState, CDmObject::eNoFile);
  }
  // "." is the client itself.
  EXPECT_EQ(odd->GetLinkServer(u"4").get(), odd.get());
  EXPECT_EQ(odd->mInputPins.at(u"5").mPath, u"...\\pin.nbr");
}

TEST_F(VaultObjects, DocumentsThatUseEachOtherLoadWithoutFollowingTheirLinks) {
  DdlDocument(Path("docs/a.nbr"))
      .Attributes({{u"NIMBO_DOC_TYPE", u"Assembly"}})
      .Server(u"1", {})
      .Table(u"Root", u"1", u"b.nbr")
      .Save();
  DdlDocument(Path("docs/b.nbr"))
      .Attributes({{u"NIMBO_DOC_TYPE", u"Assembly"}})
      .Server(u"1", {})
      .Table(u"Root", u"1", u"a.nbr")
      .Save();
  const int a = server->LoadObjectByPath(Path("docs/a.nbr"), false);
  ASSERT_TRUE(server->IsValidRti(a));
  EXPECT_EQ(server->GetDmObjects().size(), 1u) << "nothing else was loaded";
  const int b = server->DobGetRelation(a, u"1");
  ASSERT_TRUE(server->IsValidRti(b));
  EXPECT_EQ(server->DobGetRelation(b, u"1"), a) << "the cycle closes on the known object";
  EXPECT_EQ(server->GetDmObjects().size(), 2u);
}

TEST(LinkPaths, AreWrittenRelativeToTheClientWhereTheyShareARoot) {
  const std::u16string base = u"C:\\p\\asm.nbr";
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"C:\\p\\parts\\a.nbr", u"parts\\a.nbr"},
      {u"c:/P/parts/a.nbr", u"parts/a.nbr"},  // case and separators do not matter
      {u"C:\\p\\asm.nbr", u"."},
      {u"C:\\q\\b.nbr", u"..\\q\\b.nbr"},
      {u"D:\\x\\a.nbr", u"D:\\x\\a.nbr"},  // another drive
      {u"parts\\a.nbr", u"parts\\a.nbr"},  // relative already
      {u"\\\\server\\share\\a.nbr", u"\\\\server\\share\\a.nbr"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(MakeRelative(path, base), expected) << win::ToUtf8(path);
  EXPECT_EQ(MakeRelative(u"/tmp/x/old/a.nbr", u"/tmp/x/new/deep/asm.nbr"), u"../../old/a.nbr");
  EXPECT_EQ(MakeRelative(u"/a/x.nbr", u"/b/asm.nbr"), u"/a/x.nbr") << "only the root in common";
}

TEST_F(VaultObjects, ALinkIsRebasedWhenItsClientMoves) {
  CDmObjectPtr assembly(new CDmObject(u"Assembly", UNITS_MM, u"C:\\p\\asm.nbr", false));
  CDmServLink inside(assembly.get(), nullptr, u"1", SDmObjectRef{u"parts\\a.nbr", u"extra", {4, -1}});
  CDmServLink elsewhere(assembly.get(), nullptr, u"2", SDmObjectRef{u"D:\\x\\b.nbr", {}, {}});
  EXPECT_EQ(inside.GetFullPath(), u"C:\\p\\parts\\a.nbr");
  EXPECT_TRUE(inside.Rebase(u"C:\\q\\asm.nbr"));
  EXPECT_EQ(inside.mFileRef.mPath, u"..\\p\\parts\\a.nbr");
  EXPECT_EQ(inside.mFileRef.mText, u"extra");
  EXPECT_TRUE(elsewhere.Rebase(u"C:\\q\\asm.nbr"));
  EXPECT_EQ(elsewhere.mFileRef.mPath, u"D:\\x\\b.nbr");
  // Moved, the client finds the same file again.
  assembly->SetPath(u"C:\\q\\asm.nbr");
  EXPECT_EQ(inside.GetFullPath(), u"C:\\p\\parts\\a.nbr");
}

TEST_F(VaultObjects, LinkFlagsAndTypeFollowTheirAttributes) {
  CDmObjectPtr assembly(new CDmObject(u"Assembly", UNITS_MM, Path("docs/asm.nbr"), false));
  CDmServLink link(assembly.get(), nullptr, u"1",
                   CKorAttrList{{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}, {u"NoUpdate", CAnyAttribute(u"true")}});
  EXPECT_EQ(link.GetDocType(), u"Modeler");
  EXPECT_FALSE(link.IsDisAssociated());
  EXPECT_TRUE(link.IsNoUpdate());
  EXPECT_EQ(link.GetOwner().get(), assembly.get());
  CDmObjectPtr part(new CDmObject(u"Modeler", UNITS_MM, Path("docs/part.nbr"), false));
  link.SetServer(part);
  EXPECT_EQ(link.GetServer().get(), part.get());
  EXPECT_EQ(link.GetFileRef().mPath, Path("docs/part.nbr"));
}

TEST_F(VaultObjects, ACopyTakesTheOthersDataAndLinksRebasedToItsOwnPlace) {
  const int rti = server->LoadObjectByPath(Path("p/asm.nbr"), false);
  CDmObjectPtr source = server->GetDmObj(rti);
  CDmObjectPtr copy(new CDmObject(u"Assembly", UNITS_MM, Path("q/copy.nbr"), false));
  copy->CopyFrom(*copy);  // onto itself: nothing
  EXPECT_TRUE(copy->mLinks.empty());
  copy->CopyFrom(*source);
  EXPECT_EQ(copy->mLoadState, CDmObject::eLoaded);
  EXPECT_EQ(copy->mUnits, UNITS_INCH);
  EXPECT_EQ(copy->mInputPins.size(), 1u);
  EXPECT_EQ(copy->mAttributes.at(u"Material").mValue, CAnyAttribute(u"Oak"));
  ASSERT_EQ(copy->mLinks.size(), 3u);
  EXPECT_EQ(copy->FindLink(u"1")->mFileRef.mPath, u"../p/parts/a.nbr");
  EXPECT_EQ(copy->FindLink(u"1")->GetFullPath(), Path("p/parts/a.nbr"));
  EXPECT_EQ(copy->FindLink(u"1")->mOwner, copy.get());
  // The sub-document link leads to a new sub-document of the copy.
  CDmObjectPtr sheet = copy->GetLinkServer(u"S1");
  ASSERT_TRUE(sheet);
  EXPECT_NE(sheet.get(), source->GetLinkServer(u"S1").get());
  EXPECT_EQ(sheet->mParent, copy.get());
  EXPECT_EQ(sheet->mKind, CDmObject::eSubDocument);
  EXPECT_EQ(source->FindLink(u"1")->mFileRef.mPath, u"parts\\a.nbr") << "the source keeps its own";
}

TEST_F(VaultObjects, ACatalogTemplateIsKeptWithAReferenceAndHandedOutWithAnother) {
  const int rti = server->DobCreate(u"Catalog Template", UNITS_MM, u"cat", Path("docs"), eCreateNotConflicting, false, u"");
  CComPtr<KORDM::ICatTmplBuilder> builder = CKorObjectStore::Create<KORDM::ICatTmplBuilder>(KORDM::CLSID_CatTmplBuilder);
  CComPtr<KORDM::ICatalogTemplate> made;
  ASSERT_EQ(builder->CreateNewTmpl(nullptr, &made), S_OK);
  server->KeepCatalogTemplate(rti, made);
  KORDM::ICatalogTemplate* handed = server->GetCatalogTemplate(rti);
  EXPECT_EQ(handed, made.p);
  handed->Release();
  server->KeepCatalogTemplate(rti, nullptr);
  EXPECT_EQ(server->GetCatalogTemplate(rti), nullptr);
  EXPECT_EQ(made.p->AddRef(), 2u) << "the document let its reference go";
  made.p->Release();
}

TEST(GenerationNumbers, CompareAndCopyAsTheirForceFlagsSay) {
  CKorAttrCache a, b;
  CDmVersionNum na(a, u""), nb(b, u"ASSOSIAT_GEOM");
  EXPECT_EQ(na.Key(), nb.Key()) << "ASSOSIAT_GEOM is the plain number";
  EXPECT_TRUE(na == nb);
  EXPECT_EQ(na.Increment(), 1);
  EXPECT_TRUE(na == nb) << "a missing number counts as equal";
  EXPECT_FALSE(CDmVersionNum(a, u"", true) == nb) << "unless forced";
  EXPECT_FALSE(na < nb);
  EXPECT_FALSE(na > nb);
  nb = na;  // copied: both 1
  EXPECT_EQ(nb.Get(), 1);
  na.Set(-5);
  EXPECT_EQ(na.Get(), 0);
  EXPECT_TRUE(na < nb);
  EXPECT_TRUE(nb > na);
  CKorAttrCache empty;
  nb = CDmVersionNum(empty, u"");
  EXPECT_EQ(nb.Get(), 1) << "a missing number is not copied over one that is there";
  CDmVersionNum forced(b, u"", true);
  forced = CDmVersionNum(empty, u"");
  EXPECT_EQ(nb.Get(), 0) << "forced, it is: stored as 0";

  CKorAttrCache to;
  a[u"CN_SYNCHROASSOSIAT_TOPOLOGY"] = CKorCacheAttribute(CAnyAttribute(4), u"System", 2, CKorCacheAttribute::eLoaded, false);
  a[u"Other"] = CKorCacheAttribute(CAnyAttribute(9), u"System", 2, CKorCacheAttribute::eLoaded, false);
  CopySyncAttributes(a, to, true);
  EXPECT_EQ(to.size(), 1u);
  EXPECT_EQ(to.at(u"CN_SYNCHRO").mState, CKorCacheAttribute::eSet);
  CopySyncAttributes(a, to, false);
  EXPECT_EQ(to.size(), 2u);
  EXPECT_TRUE(to.at(u"CN_SYNCHROASSOSIAT_TOPOLOGY").mInternal);
}

TEST(AttributeDefinitions, BuildTheirValuesByType) {
  using KorAttrValues::FromDefinition;
  EXPECT_EQ(FromDefinition(KORDM::ATTR_TYPE_STRING, u"text", u"Name"), CAnyAttribute(u"text"));
  EXPECT_EQ(FromDefinition(KORDM::ATTR_TYPE_LONG, u" 42abc", u"N"), CAnyAttribute(42));
  EXPECT_EQ(FromDefinition(KORDM::ATTR_TYPE_LONG, u"none", u"N"), CAnyAttribute(0));
  EXPECT_EQ(FromDefinition(KORDM::ATTR_TYPE_DOUBLE, u"2.5", u"D"), CAnyAttribute(2.5));
  EXPECT_EQ(FromDefinition(KORDM::ATTR_TYPE_DOUBLE, u"x", u"D"), CAnyAttribute(0.0));
  EXPECT_EQ(FromDefinition(KORDM::ATTR_TYPE_UNTS_UNDEP_DOUBLE, u"1.5", u"F"), CAnyAttribute(1.5f));
  EXPECT_TRUE(FromDefinition(KORDM::ATTR_TYPE_NOT_CORRECT, u"1", u"X").isEmpty());
  const CAnyAttribute date = FromDefinition(KORDM::ATTR_TYPE_STRING, u"2001-02-03 04:05:06", u"Kor_V_CREATION_DATE");
  EXPECT_EQ(date.Type(), CAnyAttribute::eDate);
  EXPECT_EQ(date.ByteSize(), 8u);
  double day = 0;
  ASSERT_TRUE(date.Extract(day));
  EXPECT_NEAR(day, 36925.170208, 1e-5);
  const CAnyAttribute bad = FromDefinition(KORDM::ATTR_TYPE_STRING, u"no date", u"Kor_V_MODIFICATION_DATE");
  EXPECT_EQ(bad.Type(), CAnyAttribute::eDate);
  ASSERT_TRUE(bad.Extract(day));
  EXPECT_EQ(day, 0.0);
}

TEST_F(VaultObjects, AnOpenDocumentsPinsAreAddedOnceAndFoundAgain) {
  CDmObjectPtr assembly(new CDmObject(u"Assembly", UNITS_MM, Path("docs/asm.nbr"), false));
  client.open.insert(assembly->mRti);
  CDmObjectPtr part(new CDmObject(u"Modeler", UNITS_MM, Path("docs/part.nbr"), false));
  CDmObjectPtr nested(new CDmObject(part, u"R", u"Root.nbr", u"Modeler", UNITS_MM));
  const std::u16string pin = assembly->AddInputPin(part, u"B");
  EXPECT_EQ(pin, u"1");
  EXPECT_EQ(assembly->AddInputPin(part, u"B"), pin);
  EXPECT_EQ(assembly->mInputPins.size(), 1u);
  const std::u16string inner = assembly->AddInputPin(nested, u"");
  EXPECT_EQ(assembly->GetInputPinRef(inner, u""), (std::pair<std::u16string, std::u16string>{Path("docs/part.nbr"), u"R"}));
  EXPECT_EQ(assembly->GetInputPinRef(u"99", u"B"), (std::pair<std::u16string, std::u16string>{}));
  assembly->UpdateInputPin(u"InputPinsX.B", pin + u".K", Path("docs/moved.nbr"));
  EXPECT_EQ(assembly->mInputPins.at(pin + u".B").mPath, Path("docs/moved.nbr"));
}

// The rewriting process: commits the document with the attributes "A" and "B" equal, round after
// round, until told to stop or 400 rounds are done.
TEST(VaultRewriterChild, Rewrite) {
  const char* document = std::getenv("KOR_VAULT_REWRITE");
  if (!document)
    GTEST_SKIP() << "runs as the second process of VaultObjects.LoadingWhileAnotherProcessRewritesSeesWholeVersions";
  const fs::path stop = fs::path(document).replace_extension(".stop");
  for (int round = 1; round <= 400 && !fs::exists(stop); ++round) {
    vaulttest::StoreDocument(win::ToUtf16(document), u"",
                             {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")}, {u"A", CAnyAttribute(round)},
                              {u"B", CAnyAttribute(round)}});
    if (round == 1) std::ofstream(fs::path(document).replace_extension(".started")) << "started";
  }
  std::ofstream(fs::path(document).replace_extension(".done")) << "done";
}

TEST_F(VaultObjects, LoadingWhileAnotherProcessRewritesSeesWholeVersions) {
  const std::u16string document = Path("docs/busy.nbr");
  vaulttest::StoreDocument(document, u"",
                           {{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler")},
                            {u"A", CAnyAttribute(0)},
                            {u"B", CAnyAttribute(0)}});
  setenv("KOR_VAULT_REWRITE", win::ToUtf8(document).c_str(), 1);
  win::LaunchOptions options;
  options.wait = false;
  const win::LaunchResult writer =
      win::LaunchProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=VaultRewriterChild.Rewrite"}, options);
  unsetenv("KOR_VAULT_REWRITE");
  ASSERT_EQ(writer.status, win::LaunchStatus::Started);
  const fs::path docs = root / "docs";
  auto waitFor = [&](const char* name, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fs::exists(docs / name) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fs::exists(docs / name);
  };
  const bool started = waitFor("busy.started", 60);
  // Read again and again while the other process writes, until it wrote ten versions more (or
  // stopped, or a minute went by).
  int last = 0, versions = 0, rounds = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (started && versions < 10 && !fs::exists(docs / "busy.done") && std::chrono::steady_clock::now() < end) {
    // Every other round a fresh object (loaded), else the known one read again.
    const int rti = server->LoadObjectByPath(document, false);
    CDmObjectPtr object = server->GetDmObj(rti);
    ASSERT_EQ(object->mLoadState, CDmObject::eLoaded) << "round " << rounds;
    int a = -1, b = -2;
    KorAttrValues::ToInt(object->mAttributes.at(u"A").mValue, a);
    KorAttrValues::ToInt(object->mAttributes.at(u"B").mValue, b);
    ASSERT_EQ(a, b) << "round " << rounds;
    if (a != last) ++versions;
    last = a;
    if (rounds++ % 2) server->DobClose(rti);
  }
  std::ofstream(docs / "busy.stop") << "stop";
  EXPECT_TRUE(waitFor("busy.done", 60));
  EXPECT_TRUE(started);
  EXPECT_GT(versions, 1) << "the other process wrote while this one read, " << rounds << " rounds";
}

}  // namespace
