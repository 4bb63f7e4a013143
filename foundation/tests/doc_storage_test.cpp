#include "foundation/storage/doc_storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "foundation/storage/zip_archive.h"
#include "foundation/streams/data_istream.h"
#include "foundation/streams/memory_stream.h"
#include "foundation/streams/zipped_page_stream.h"
#include "foundation/tests/config_test_env.h"
#include "foundation/tests/zip_test_support.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/storage.h"
#include "platform/win/dialogs.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/xmldom/xmldom.h"

namespace fs = std::filesystem;

namespace {

using namespace ziptest;

// The legacy block header: 32 bytes 0xFF, "DB_N=" in UTF-16 with its zero, the database number.
std::string LegacyHeader(int32_t dbNumber) {
  std::string header(32, '\xFF');
  for (char c : std::string("DB_N=")) header += {c, '\0'};
  header += {'\0', '\0'};
  for (int i = 0; i < 4; ++i) header += static_cast<char>((static_cast<uint32_t>(dbNumber) >> (8 * i)) & 0xFF);
  return header;
}

// A compound file made by the structured-storage layer, one stream per pair.
void MakeCompound(const fs::path& path, const std::map<std::u16string, std::string>& streams) {
  fs::create_directories(path.parent_path());
  IStorage* storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(W(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
            S_OK);
  for (const auto& [name, bytes] : streams) {
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    stream->Release();
  }
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  storage->Release();
}

// Entry names of an archive, as stored.
std::set<std::string> Entries(const fs::path& archive) {
  std::set<std::string> names;
  HZIP zip = OpenZip(W(archive));
  if (!zip) return names;
  for (const TZipItem& item : ListZipItems(zip, u"")) names.insert(win::ToUtf8(item.name));
  CloseZipU(zip);
  return names;
}

IXMLDOMDocument2Ptr NewXml(const char16_t* text = nullptr) {
  IXMLDOMDocument2Ptr doc(CLSID_DOMDocument60);
  if (text) {
    EXPECT_EQ(doc->loadXML(text), VARIANT_TRUE);
  }
  return doc;
}

std::string RootXml(IXMLDOMDocument2Ptr& doc) {
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  if (!root) return {};
  const _bstr_t xml = root->Getxml();
  const char16_t* text = xml;
  return text ? win::ToUtf8(text) : std::string();
}

class DocStorageTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    SetDataDir(DataDir());
    work = root / "work";
    SetValue(HKEY_LOCAL_MACHINE, u"WrkArea", W(work));
    doc = root / "docs" / "part.nbr";
    fs::create_directories(doc.parent_path());
  }

  std::u16string Doc() const { return W(doc); }
  fs::path TempFolder() const { return doc.string() + "_BinStrms"; }

  std::string ReadStreamText(CKorDocStorage& storage, const std::u16string& name, int* db = nullptr) {
    CDataMemStream out;
    EXPECT_TRUE(storage.ReadStream(&out, name, db));
    return Content(out);
  }

  // Python's zipfile reads the archive and finds exactly these entries.
  void ExpectPythonReads(const fs::path& archive, const std::map<std::string, std::string>& expected) {
    WriteFile(root / "expected.json", ExpectedJson(expected));
    const win::LaunchResult run = win::LaunchProgram(
        {u"/usr/bin/python3", win::ToUtf16(KOR_TEST_SOURCE_DIR "/zip_check.py"), W(archive), W(root / "expected.json")});
    EXPECT_EQ(run.status, win::LaunchStatus::Exited);
    EXPECT_EQ(run.exitCode, 0u);
  }

  fs::path work;
  fs::path doc;
};

// --- Zip form --------------------------------------------------------------------------------------------

TEST_F(DocStorageTest, StreamsInFoldersAreZippedAndReadBackAfterReopening) {
  const std::string plain = Bytes(3000, 1), sub = Bytes(5000, 2), body = Bytes(300000, 3);
  std::string stored;  // the zipped stream's stored form, as the archive must hold it
  {
    std::unique_ptr<CKorDocStorage> storage(CKorDocStorage::Open(Doc().c_str(), nullptr));
    ASSERT_TRUE(storage);
    EXPECT_FALSE(storage->IsLegacy());
    EXPECT_FALSE(fs::exists(doc));  // nothing is made until something is written

    EXPECT_TRUE(storage->WriteStream(Mem(plain).get(), u"A1", false, true, false));
    CDataMemZippedStream zipped;
    Put(zipped, body);
    EXPECT_TRUE(storage->WriteStream(&zipped, u"Z1", true, true, false));
    CDataMemStream storedForm;
    zipped.Serialize(&storedForm, true);
    stored = Content(storedForm);

    std::unique_ptr<CKorDocStorage> subDoc(CKorDocStorage::Open(Doc().c_str(), u"R1"));
    EXPECT_TRUE(subDoc->WriteStream(Mem(sub).get(), u"B7", false, true, true));
    EXPECT_TRUE(fs::exists(TempFolder() / "R1" / "B7"));
    EXPECT_TRUE(storage->ZipTempFolder(nullptr));
    storage->DeleteTempFolder(nullptr);
    storage->ReleaseZip();
  }
  EXPECT_FALSE(fs::exists(TempFolder()));

  std::unique_ptr<CKorDocStorage> storage(CKorDocStorage::Open(Doc().c_str(), nullptr));
  ASSERT_TRUE(storage);
  EXPECT_EQ(ReadStreamText(*storage, u"A1"), plain);
  CDataMemZippedStream zipped;
  EXPECT_TRUE(storage->ReadStream(&zipped, u"Z1"));
  EXPECT_EQ(Content(zipped), body);
  std::unique_ptr<CKorDocStorage> subDoc(CKorDocStorage::Open(Doc().c_str(), u"R1"));
  EXPECT_EQ(ReadStreamText(*subDoc, u"B7"), sub);

  // Files of a zipped folder are entered in lower case.
  ExpectPythonReads(doc, {{"A1", plain}, {"Z1", stored}, {"r1/b7", sub}});
}

TEST_F(DocStorageTest, InternalPathPlacesTempFilesAndEntries) {
  struct Case {
    const char16_t* internalPath;
    std::u16string kept;
    fs::path tempFile;  // under the temporary folder
    std::string entry;
  };
  const Case cases[] = {
      {nullptr, u"", "B7", "B7"},
      {u"R1", u"R1", "R1/B7", "R1/B7"},
      {u"\\\\sub", u"sub", "sub/B7", "sub/B7"},
      {u"//R2\\deep", u"R2\\deep", "R2/deep/B7", "R2/deep/B7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempFile.string());
    fs::remove(doc);
    fs::remove_all(TempFolder());
    CKorDocStorage storage(Doc().c_str(), c.internalPath);
    EXPECT_EQ(storage.GetInternalPath(), c.kept);
    EXPECT_TRUE(storage.WriteStream(Mem("x").get(), u"B7", false, true, true));
    EXPECT_TRUE(fs::is_regular_file(TempFolder() / c.tempFile));
    EXPECT_TRUE(storage.WriteStream(Mem("y").get(), u"B7", false, true, false));
    EXPECT_EQ(Entries(doc), std::set<std::string>{c.entry});
  }
  // Open keeps an internal path, without its leading separators, and looks at no file.
  WriteFile(doc, "not an archive");
  std::unique_ptr<CKorDocStorage> opened(CKorDocStorage::Open(Doc().c_str(), u"\\\\sub"));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->IsLegacy());
  EXPECT_EQ(opened->GetInternalPath(), u"sub");
}

TEST(DocStorageUnitedPath, CarriesBothPaths) {
  struct Case {
    const char16_t* internalPath;
    UINT length;
  };
  for (const Case& c : {Case{u"", 10}, Case{u"R1", 13}}) {
    CKorDocStorage storage(u"D:\\a.nbr", c.internalPath);
    _variant_t ref = storage.GetStgRef();
    ASSERT_EQ(ref.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(ref.bstrVal), c.length);
    CKorDocStorage back(ref.bstrVal);
    EXPECT_EQ(back.GetFilePath(), u"D:\\a.nbr");
    EXPECT_EQ(back.GetInternalPath(), c.internalPath);
  }
}

TEST_F(DocStorageTest, TempFilesWinAndMissingNamesReadAsNothing) {
  CKorDocStorage storage(Doc().c_str(), nullptr);
  ASSERT_TRUE(storage.WriteStream(Mem("old").get(), u"S", false, true, false));
  ASSERT_TRUE(storage.WriteStream(Mem("new").get(), u"S", false, true, true));
  EXPECT_EQ(ReadStreamText(storage, u"S"), "new");

  bool exists = true;
  auto kept = Mem("keep");
  int db = 7;
  EXPECT_TRUE(storage.ReadStream(kept.get(), u"Q", &db));
  EXPECT_EQ(Content(*kept), "keep");
  EXPECT_EQ(db, 0);
  storage.StreamExists(exists, u"Q");
  EXPECT_FALSE(exists);
  EXPECT_TRUE(storage.StreamExists(exists, u"S"));
  EXPECT_TRUE(exists);

  // Unzipping into a file: a missing name gives an empty file, a stream that is no zipped stream
  // fails and leaves the file empty, a zipped stream gives its plain bytes.
  const std::string body = Bytes(150000, 4);
  CDataMemZippedStream zipped;
  Put(zipped, body);
  ASSERT_TRUE(storage.WriteStream(&zipped, u"Z", true, true, false));
  struct Case {
    std::u16string name;
    bool result;
    std::string bytes;
  };
  for (const Case& c : {Case{u"Q", true, ""}, Case{u"S", false, ""}, Case{u"Z", true, body}}) {
    SCOPED_TRACE(win::ToUtf8(c.name));
    const fs::path out = root / "out.bin";
    WriteFile(out, "stale");
    EXPECT_EQ(storage.ReadFileUnzip(W(out), c.name), c.result);
    EXPECT_EQ(ReadFile(out), c.bytes);
  }
}

TEST_F(DocStorageTest, EnumerateListsTempFilesAndEntriesDirectlyUnderTheFolder) {
  CKorDocStorage top(Doc().c_str(), nullptr);
  CKorDocStorage sub(Doc().c_str(), u"R1");
  ASSERT_TRUE(top.WriteStream(Mem("top").get(), u"T0", false, true, false));
  ASSERT_TRUE(sub.WriteStream(Mem("12345").get(), u"X", false, true, false));
  ASSERT_TRUE(sub.WriteStream(Mem("yy").get(), u"Y", false, true, false));
  ASSERT_TRUE(sub.WriteStream(Mem("123456789").get(), u"X", false, true, true));
  ASSERT_TRUE(sub.WriteStream(Mem("tttt").get(), u"T", false, true, true));

  std::map<std::u16string, unsigned int> names;
  EXPECT_TRUE(sub.Enumerate(names));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[u"X"], 9u);  // the temporary file's size wins
  EXPECT_EQ(names[u"T"], 4u);
  EXPECT_EQ(names.count(u"Y"), 1u);
}

TEST_F(DocStorageTest, RootsAndFolderErasure) {
  const std::vector<std::pair<std::u16string, std::string>> entries = {
      {u"a.bin", "a"}, {u"R2\\x", "x"}, {u"R1\\y", "y"}, {u"R1\\z", "z"}};
  MakeArchive(doc, entries);
  CKorDocStorage storage(Doc().c_str(), nullptr);
  std::vector<std::u16string> roots = {u"R2"};
  EXPECT_TRUE(storage.EnumerateRoots(roots));
  EXPECT_EQ(roots, (std::vector<std::u16string>{u"R1", u"R2"}));

  EXPECT_TRUE(storage.EraseFolder(u"R1"));
  EXPECT_EQ(Entries(doc), (std::set<std::string>{"a.bin", "R2/x"}));
  MakeArchive(doc, entries);
  EXPECT_TRUE(storage.EraseAllFolders());
  EXPECT_EQ(Entries(doc), std::set<std::string>{"a.bin"});

  // Only a whole document has roots and folders to erase.
  CKorDocStorage sub(Doc().c_str(), u"R1");
  EXPECT_FALSE(sub.EnumerateRoots(roots));
  EXPECT_FALSE(sub.EraseFolder(u"R2"));
  EXPECT_FALSE(sub.EraseAllFolders());
}

TEST_F(DocStorageTest, EraseStreamsRemovesTempFilesEvenWhenTheArchiveCannotBeChanged) {
  WriteFile(doc, "not an archive");
  CKorDocStorage storage(Doc().c_str(), nullptr);
  ASSERT_TRUE(storage.WriteStream(Mem("t").get(), u"S", false, true, true));
  EXPECT_FALSE(storage.EraseStreams({u"S"}));
  EXPECT_FALSE(fs::exists(TempFolder() / "S"));
  EXPECT_EQ(ReadFile(doc), "not an archive");
}

TEST_F(DocStorageTest, FilesInAndOutOfASubDocument) {
  WriteFile(root / "s1", "first");
  WriteFile(root / "s2", Bytes(70000, 5));
  CKorDocStorage storage(Doc().c_str(), u"R1");
  EXPECT_TRUE(storage.WriteMultiple({{W(root / "s1"), u"S1"}, {W(root / "s2"), u"S2"}}, true));
  EXPECT_TRUE(storage.WriteFile(W(root / "s1"), u"S3", false));
  EXPECT_EQ(Entries(doc), (std::set<std::string>{"R1/S1", "R1/S2", "R1/S3"}));

  EXPECT_TRUE(storage.ReadMultiple({{u"S1", W(root / "o1")}, {u"S2", W(root / "o2")}}));
  EXPECT_TRUE(storage.ReadFile(W(root / "o3"), u"S3"));
  EXPECT_EQ(ReadFile(root / "o1"), "first");
  EXPECT_EQ(ReadFile(root / "o2"), Bytes(70000, 5));
  EXPECT_EQ(ReadFile(root / "o3"), "first");
}

TEST_F(DocStorageTest, CopyMovesAFolderOrTheWholeFile) {
  MakeArchive(doc, {{u"top", "t"}, {u"R1\\a", "aa"}, {u"R1\\b", "bbb"}});
  const fs::path other = root / "docs" / "other.nbr";
  CKorDocStorage source(Doc().c_str(), u"R1");
  CKorDocStorage destination(W(other).c_str(), nullptr);
  EXPECT_TRUE(CKorDocStorage::Copy(destination, source, u"R9"));
  EXPECT_EQ(Entries(other), (std::set<std::string>{"R9/a", "R9/b"}));
  CKorDocStorage copied(W(other).c_str(), u"R9");
  EXPECT_EQ(ReadStreamText(copied, u"b"), "bbb");
  // The work folder of the copy is gone.
  for (const auto& item : fs::directory_iterator(work)) EXPECT_EQ(item.path().filename().string().rfind("TEMP$TMP", 0), std::string::npos);

  const fs::path whole = root / "copies" / "whole.nbr";
  CKorDocStorage all(Doc().c_str(), nullptr);
  CKorDocStorage wholeCopy(W(whole).c_str(), nullptr);
  EXPECT_TRUE(CKorDocStorage::Copy(wholeCopy, all, nullptr));
  EXPECT_EQ(ReadFile(whole), ReadFile(doc));
}

// A save that runs out of room (a file size limit stands for a full device) reports failure and
// leaves the previous document file as it was.
TEST_F(DocStorageTest, AFailedSaveLeavesThePreviousDocumentWhole) {
  {
    CKorDocStorage storage(Doc().c_str(), nullptr);
    ASSERT_TRUE(storage.WriteStream(Mem(Bytes(2000, 6)).get(), u"A1", false, true, false));
    ASSERT_TRUE(storage.WriteStream(Mem(Bytes(400000, 7)).get(), u"BIG", false, true, true));
  }
  const std::string before = ReadFile(doc);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    CKorDocStorage storage(Doc().c_str(), nullptr);
    int wrong = 0;
    if (storage.WriteStream(Mem(Bytes(300000, 8)).get(), u"A2", false, true, false)) wrong |= 1;
    if (storage.ZipTempFolder(nullptr)) wrong |= 2;
    if (win::DialogCalls().size() != 1) wrong |= 4;
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(doc), before);
  CKorDocStorage storage(Doc().c_str(), nullptr);
  storage.DeleteTempFolder(nullptr);
  EXPECT_EQ(ReadStreamText(storage, u"A1"), Bytes(2000, 6));
  for (const auto& item : fs::directory_iterator(work)) ADD_FAILURE() << "left behind: " << item.path();
}

// --- Legacy form --------------------------------------------------------------------------------------------

TEST_F(DocStorageTest, DocumentKinds) {
  MakeCompound(root / "legacy.nbr", {{u"B1", "x"}});
  MakeCompound(root / "desc.exl", {{u"B1", "x"}});
  MakeArchive(root / "zip.nbr", {{u"A", "a"}});
  WriteFile(root / "text.nbr", "plain text");
  struct Case {
    const char* file;
    bool legacy;
  };
  for (const Case& c : {Case{"legacy.nbr", true}, Case{"text.nbr", true}, Case{"desc.exl", false},
                        Case{"zip.nbr", false}, Case{"missing.nbr", false}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(CKorDocStorage::IsLegacyDoc(W(root / c.file).c_str()), c.legacy);
  }
  std::unique_ptr<CKorDocStorage> zip(CKorDocStorage::Open(W(root / "zip.nbr").c_str(), CKorDocStorage::WriteLegacy));
  ASSERT_TRUE(zip);
  EXPECT_FALSE(zip->IsLegacy());
  EXPECT_TRUE(zip->GetInternalPath().empty());
  std::unique_ptr<CKorDocStorage> missing(CKorDocStorage::Open(W(root / "missing.nbr").c_str(), nullptr));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->IsLegacy());
  EXPECT_FALSE(fs::exists(root / "missing.nbr"));
}

TEST_F(DocStorageTest, LegacyDocumentIsReadWithoutBlockHeaders) {
  MakeCompound(doc, {{u"B1", LegacyHeader(42) + "body-one"}, {u"B2", "plain bytes"}});
  std::unique_ptr<CKorDocStorage> storage(CKorDocStorage::Open(Doc().c_str(), nullptr));
  ASSERT_TRUE(storage);
  ASSERT_TRUE(storage->IsLegacy());
  EXPECT_TRUE(win::PathsEqual(storage->GetFilePath(), Doc()));

  struct Case {
    std::u16string name;
    bool found;
    std::string bytes;
    int db;
  };
  for (const Case& c : {Case{u"B1", true, "body-one", 42}, Case{u"B2", true, "plain bytes", 0},
                        Case{u"B3", false, "", 0}}) {
    SCOPED_TRACE(win::ToUtf8(c.name));
    CDataMemStream out;
    int db = -1;
    EXPECT_EQ(storage->ReadStream(&out, c.name, &db), c.found);
    if (!c.found) continue;
    EXPECT_EQ(Content(out), c.bytes);
    EXPECT_EQ(db, c.db);
    EXPECT_TRUE(storage->ReadFile(W(root / "out.bin"), c.name));
    EXPECT_EQ(ReadFile(root / "out.bin"), c.bytes);
  }

  bool exists = false;
  EXPECT_TRUE(storage->StreamExists(exists, u"B2"));
  EXPECT_TRUE(exists);
  EXPECT_TRUE(storage->StreamExists(exists, u"b2"));  // names compare exactly
  EXPECT_FALSE(exists);
  std::map<std::u16string, unsigned int> names;
  EXPECT_TRUE(storage->Enumerate(names));
  EXPECT_EQ(names, (std::map<std::u16string, unsigned int>{{u"B1", 56}, {u"B2", 11}}));
  std::unique_ptr<CDataStream> obtained(storage->ObtainStream(u"B2"));
  ASSERT_TRUE(obtained);
  EXPECT_EQ(Content(*obtained), "plain bytes");
  obtained.reset();  // an open stream keeps the file open
  EXPECT_EQ(storage->ObtainStream(u"B3"), nullptr);
  EXPECT_EQ(storage->GetStgRef().vt, VT_UNKNOWN);

  // Read-only: other readers may open it, a writer may not, and nothing is written through it.
  WriteFile(root / "new.bin", "replaced");
  EXPECT_FALSE(storage->WriteFile(W(root / "new.bin"), u"B2", false));
  std::unique_ptr<CKorDocStorage> reader(CKorDocStorage::Open(Doc().c_str(), nullptr));
  EXPECT_TRUE(reader && reader->IsLegacy());
  EXPECT_EQ(CKorDocStorage::Open(Doc().c_str(), CKorDocStorage::WriteLegacy), nullptr);
  EXPECT_NE(ReadFile(DataDir() / ("Nimbo_Log_" + win::ToUtf8(win::UserName()) + ".Log")).find("!!!CANNOT OPEN COMPOUND"),
            std::string::npos);
  reader.reset();
  storage.reset();

  std::unique_ptr<CKorDocStorage> writer(CKorDocStorage::Open(Doc().c_str(), CKorDocStorage::WriteLegacy));
  ASSERT_TRUE(writer && writer->IsLegacy());
  EXPECT_TRUE(writer->WriteFile(W(root / "new.bin"), u"B2", false));
  EXPECT_FALSE(writer->WriteFile(W(root / "new.bin"), u"B9", false));  // streams are never created
  writer.reset();
  storage.reset(CKorDocStorage::Open(Doc().c_str(), nullptr));
  EXPECT_EQ(ReadStreamText(*storage, u"B2"), "replaced");
}

TEST_F(DocStorageTest, ALegacyDocumentWhoseSizesWrapDoesNotOpen) {
  // A version 4 compound file whose root size is 2^64 - 4095 ended the process once.
  fs::copy_file(fs::path(KOR_TEST_SOURCE_DIR) / "../fuzz/doc_storage/legacy_root_size_wraps.nbr", doc);
  ASSERT_TRUE(CKorDocStorage::IsLegacyDoc(Doc().c_str()));
  EXPECT_EQ(CKorDocStorage::Open(Doc().c_str(), nullptr), nullptr);
  EXPECT_NE(ReadFile(DataDir() / ("Nimbo_Log_" + win::ToUtf8(win::UserName()) + ".Log")).find("!!!CANNOT OPEN COMPOUND"),
            std::string::npos);
}

// --- XML description ------------------------------------------------------------------------------------------

TEST_F(DocStorageTest, XmlDescriptionRoundTripsInEveryForm) {
  const char16_t* text = u"<doc a=\"1\"><b>t</b></doc>";
  MakeCompound(root / "legacy.nbr", {{u".exl", "<?xml version=\"1.0\"?><doc a=\"1\"><b>t</b></doc>"}});
  struct Case {
    fs::path file;
    const char16_t* internalPath;
    bool toTempFile;
    VARTYPE where;  // what GetXmlFile gives after the save
  };
  const Case cases[] = {
      {doc, nullptr, false, VT_UNKNOWN},
      {doc, u"R1", true, VT_BSTR},
      {root / "desc.exl", nullptr, false, VT_BSTR},
      {root / "legacy.nbr", nullptr, false, VT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::unique_ptr<CKorDocStorage> storage(CKorDocStorage::Open(W(c.file).c_str(), c.internalPath));
    ASSERT_TRUE(storage);
    if (!storage->IsLegacy()) {
      IXMLDOMDocument2Ptr saved = NewXml(text);
      EXPECT_TRUE(storage->SaveXML(saved, c.toTempFile));
    }
    EXPECT_EQ(storage->GetXmlFile().vt, c.where);  // a legacy stream is open only once at a time
    IXMLDOMDocument2Ptr loaded = NewXml();
    EXPECT_TRUE(storage->LoadXML(loaded));
    EXPECT_EQ(RootXml(loaded), "<doc a=\"1\"><b>t</b></doc>");
  }
  // With toTempFile the description is the temporary file of ".exl".
  CKorDocStorage sub(Doc().c_str(), u"R1");
  EXPECT_TRUE(win::PathsEqual(sub.GetXmlFile().bstrVal, W(TempFolder() / "R1" / ".exl")));
  EXPECT_TRUE(CKorDocStorage(W(root / "desc.exl").c_str(), nullptr).IsXMLTextFile());

  // Something that is no XML document is refused as a null document.
  CDataIStream notXml;
  IStreamPtr stream = notXml.GetIStream();
  try {
    sub.SaveXML(stream, false);
    ADD_FAILURE() << "no error raised";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
}

}  // namespace
