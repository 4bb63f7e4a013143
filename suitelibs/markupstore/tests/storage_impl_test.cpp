#include "suitelibs/markupstore/storage_impl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "foundation/storage/doc_storage.h"
#include "foundation/storage/zip_archive.h"
#include "foundation/storage/zipper.h"
#include "foundation/streams/memory_stream.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

std::u16string W(const fs::path& p) { return win::ToUtf16(p.string()); }

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunProgram(const std::vector<std::u16string>& argv) {
  win::LaunchOptions options;
  options.timeoutMs = 60000;
  options.killOnTimeout = true;
  win::LaunchResult r = win::LaunchProgram(argv, options);
  return r.status == win::LaunchStatus::Exited ? static_cast<int>(r.exitCode) : -1;
}

std::string StreamBytes(CKorDocStorage& storage, const std::u16string& name) {
  CDataMemStream stream;
  if (!storage.ReadStream(&stream, name)) return "<unreadable>";
  std::string bytes(stream.GetLength(), '\0');
  stream.Seek(0, eSeekBegin);
  if (!bytes.empty()) stream.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

// Every attribute of a section as (name, value, section name, access).
struct Attr {
  std::u16string name;
  CAnyAttribute value;
  std::u16string section;
  int32_t access;
  bool operator==(const Attr& o) const {
    return name == o.name && value == o.value && section == o.section && access == o.access;
  }
};

}  // namespace

class StorageImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korstgXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    for (const char* sub : {"registry", "data", "config", "work", "temp", "docs"}) fs::create_directories(root / sub);
    setenv("KOR_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("KOR_DATA_DIR", (root / "data").c_str(), 1);
    setenv("KOR_CONFIG_DIR", (root / "config").c_str(), 1);
    setenv("KOR_WORK_DIR", (root / "work").c_str(), 1);
    setenv("KOR_TEMP_DIR", (root / "temp").c_str(), 1);
    win::RegistryResetCache();
    // The log goes to the data folder named under the product key.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vorlanex\\Vorlanex V\\9.0", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string data = W(root / "data");
    ASSERT_EQ(RegSetValueExW(key, u"LocalDataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    impl.reset(CreateStorageImplementation());
    ASSERT_TRUE(impl);
    doc = root / "docs" / "part.nbr";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  CKorStorageContext* Open(int32_t mode, const fs::path& path) {
    return impl->OpenContext(mode, W(path).c_str(), nullptr);
  }

  // A body written the way a binary block writes it: a temporary file of the context's storage.
  void PutStream(CKorStorageContext* c, const std::u16string& name, const std::string& bytes) {
    CDataMemStream stream;
    stream.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    ASSERT_TRUE(impl->GetContextStorage(c)->WriteStream(&stream, name, false, true, true));
  }

  void PutAttrs(CKorStorageImpl::HSECTION s, const std::vector<Attr>& attrs) {
    ASSERT_NE(s, 0u);
    for (const Attr& a : attrs) EXPECT_TRUE(impl->PutAttr(s, a.name, a.value, a.section, a.access));
    impl->CloseSection(s);
  }

  std::vector<Attr> ReadAttrs(CKorStorageImpl::HSECTION s) {
    std::vector<Attr> out;
    if (s == 0) return out;
    for (int32_t i = 0; i < impl->CountAttrs(s); ++i) {
      Attr a;
      EXPECT_TRUE(impl->GetAttr(s, i, a.name, a.value, a.section, a.access));
      out.push_back(a);
    }
    impl->CloseSection(s);
    return out;
  }

  // A document written straight into an archive: its description text and its streams.
  void MakeDocument(const fs::path& path, const std::string& description,
                    const std::vector<std::pair<std::u16string, std::string>>& streams = {}) {
    CKorDocStorage storage(W(path).c_str(), nullptr);
    CDataMemStream exl;
    exl.Write(description.data(), static_cast<UINT>(description.size()));
    ASSERT_TRUE(storage.WriteStream(&exl, u".exl", false, true, false));
    for (const auto& [name, bytes] : streams) {
      CDataMemStream s;
      s.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      ASSERT_TRUE(storage.WriteStream(&s, name, false, true, false));
    }
    storage.ReleaseZip();
  }

  // The document holding one binary block ("Bin": stream ".sab"), written and committed.
  void CommitOneBinaryBlock(const fs::path& path, const std::string& body) {
    CKorStorageContext* c = Open(CKorStorageImpl::eModeWrite, path);
    ASSERT_NE(c, nullptr);
    PutStream(c, u".sab", body);
    EXPECT_TRUE(impl->WriteBlock(c, u"", TDataBlkId(1, u"Bin", u"AcisDataBlock"), u".sab"));
    PutAttrs(impl->OpenHeaderSection(c, u"", u"Bin"), {{u"DATABLOCK_DATA_VERSION", int32_t(1), u"System", 2}});
    EXPECT_TRUE(impl->CommitContext(c, {}, false, false, nullptr));
    impl->ReleaseContext(c);
  }

  fs::path root;
  fs::path doc;
  std::unique_ptr<CKorStorageImpl> impl;
};

// A document with one binary and one text block, header and document attributes, a
// sub-document, a reference row and a server is written, committed, checked by outside readers
// and read back equal.
TEST_F(StorageImplTest, WrittenDocumentReadsBackEqual) {
  const std::string binary("\x00\x01\xFF\r\nbinary body", 17);
  const std::u16string text = u"line one\r\n\r\n  indented\ttab \u00e9\r\n";
  const std::vector<Attr> binHeader = {{u"DATABLOCK_SCHEMA_VERSION", int32_t(651), u"System", 2},
                                       {u"DATABLOCK_DATA_VERSION", int32_t(3), u"System", 2},
                                       {u"Scale", 0.1, u"User", 1}};
  const std::vector<Attr> textHeader = {{u"Note", u"a \"quoted\" <text>\r\n", u"System", 0},
                                        {u"Values", std::vector<int32_t>{1, 2}, u"System", 2}};
  const std::vector<Attr> docAttrs = {{u"CN_NIMBO_PASS", u"9,0306,0651,973", u"System", 2}};
  const TStgFileRef serverRef{u"../lib/bolt.nbr", u"", {4, -1}};

  CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, doc);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(impl->IsDocFileExists(w));
  PutStream(w, u".sab", binary);
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"AcisDataBlock"), u".sab"));
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(0, u"Sets", u"SetDataBlock"), text));
  PutAttrs(impl->OpenHeaderSection(w, u"", u"AcisDataBlock"), binHeader);
  PutAttrs(impl->OpenHeaderSection(w, u"", u"Sets"), textHeader);
  PutAttrs(impl->OpenAttrSection(w, u""), docAttrs);
  EXPECT_TRUE(impl->AddSubDocument(w, u"R1"));
  EXPECT_TRUE(impl->WriteBlock(w, u"R1", TDataBlkId(0, u"Sets", u"SetDataBlock"), u"sub\r\n"));
  EXPECT_TRUE(impl->WriteBlockRef(w, u"", u"shape", 4, u"AcisDataBlock"));
  EXPECT_TRUE(impl->AddServer(w, u"", u"bolt"));
  EXPECT_TRUE(impl->WriteServerEntry(w, u"", u"bolt", serverRef, 0));
  PutAttrs(impl->OpenServerAttrSection(w, u"", u"bolt"), {{u"QUANTITY_ATTR", int32_t(2), u"System", 2}});
  ASSERT_TRUE(impl->CommitContext(w, {}, false, false, nullptr));
  impl->ReleaseContext(w);

  // Outside readers: the archive passes Python's zipfile and unzip -t; the description is
  // well-formed XML.
  const fs::path exl = root / "extracted.exl";
  EXPECT_EQ(RunProgram({u"/usr/bin/python3", u"-c",
                        u"import sys, zipfile\n"
                        u"z = zipfile.ZipFile(sys.argv[1])\n"
                        u"assert z.testzip() is None\n"
                        u"assert sorted(z.namelist()) == ['.exl', '.sab'], z.namelist()\n"
                        u"open(sys.argv[2], 'wb').write(z.read('.exl'))\n",
                        W(doc), W(exl)}),
            0);
  EXPECT_EQ(RunProgram({u"/usr/bin/unzip", u"-t", u"-qq", W(doc)}), 0);
  EXPECT_EQ(RunProgram({u"/usr/bin/xmllint", u"--noout", W(exl)}), 0);

  CKorStorageContext* r = Open(CKorStorageImpl::eModeRead, doc);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(impl->IsDocFileExists(r));
  EXPECT_FALSE(impl->WasConverted(r));
  std::vector<TDataBlkId> ids;
  EXPECT_TRUE(impl->ListBlockIds(r, u"", ids));
  EXPECT_EQ(ids, (std::vector<TDataBlkId>{{1, u"AcisDataBlock"}, {0, u"Sets", u"SetDataBlock"}}));

  std::u16string body;
  ASSERT_TRUE(impl->ReadBlock(r, u"", TDataBlkId(1, u"AcisDataBlock"), body));
  EXPECT_EQ(body, u".sab");
  EXPECT_EQ(StreamBytes(*impl->GetContextStorage(r), body), binary);
  ASSERT_TRUE(impl->ReadBlock(r, u"", TDataBlkId(0, u"Sets"), body));
  EXPECT_EQ(body, text);

  EXPECT_EQ(ReadAttrs(impl->OpenHeaderSection(r, u"", u"AcisDataBlock")), binHeader);
  EXPECT_EQ(ReadAttrs(impl->OpenHeaderSection(r, u"", u"Sets")), textHeader);
  EXPECT_EQ(ReadAttrs(impl->OpenAttrSection(r, u"")), docAttrs);
  CKorStorageImpl::HSECTION s = impl->OpenAttrSection(r, u"");
  EXPECT_TRUE(impl->ReadTextAttr(s, u"CN_NIMBO_PASS", body));
  EXPECT_EQ(body, u"9,0306,0651,973");
  EXPECT_FALSE(impl->ReadTextAttr(s, u"Kor_V_CREATED_IN_PASS", body));
  EXPECT_EQ(body, u"");
  impl->CloseSection(s);

  std::vector<std::u16string> names;
  EXPECT_TRUE(impl->ListSubDocuments(r, names));
  EXPECT_EQ(names, std::vector<std::u16string>{u"R1"});
  ASSERT_TRUE(impl->ReadBlock(r, u"R1", TDataBlkId(0, u"Sets"), body));
  EXPECT_EQ(body, u"sub\r\n");
  std::vector<SDataBlkRef> refs;
  EXPECT_TRUE(impl->ListBlockRefs(r, u"", refs));
  EXPECT_EQ(refs, std::vector<SDataBlkRef>{SDataBlkRef(u"shape", 4, u"AcisDataBlock")});
  names.clear();
  EXPECT_TRUE(impl->ListServers(r, u"", names));
  EXPECT_EQ(names, std::vector<std::u16string>{u"bolt"});
  EXPECT_EQ(ReadAttrs(impl->OpenServerAttrSection(r, u"", u"bolt")),
            (std::vector<Attr>{{u"QUANTITY_ATTR", int32_t(2), u"System", 2}}));
  names.clear();
  EXPECT_TRUE(impl->ListStreams(r, names));
  EXPECT_EQ(names, std::vector<std::u16string>{u".sab"});

  // A read context changes nothing.
  EXPECT_FALSE(impl->WriteBlock(r, u"", TDataBlkId(0, u"X"), u"x"));
  EXPECT_EQ(impl->OpenHeaderSection(r, u"", u"Missing"), 0u);
  s = impl->OpenHeaderSection(r, u"", u"Sets");
  EXPECT_FALSE(impl->PutAttr(s, u"New", int32_t(1), u"System", 2));
  impl->ReleaseContext(r);
  // Sections die with their context.
  EXPECT_EQ(impl->CountAttrs(s), 0);
  EXPECT_FALSE(impl->ReadTextAttr(s, u"Note", body));
}

// A missing file opens with no description; an unreadable or damaged one opens no context at
// all, and nothing is written to the file.
TEST_F(StorageImplTest, DamagedDescriptionsOpenNoContext) {
  const std::string head = "<?xml version=\"1.0\"?><KorDescription version=\"1\"><Document sub=\"\">";
  const std::string tail = "</Document></KorDescription>";
  struct Case {
    const char* label;
    std::string description;
  };
  const Case cases[] = {
      {"not well-formed", head + "<Block id=\"A\" kind=\"0\" body=\"x\">" + tail},
      {"empty text", ""},
      {"other root", "<Other version=\"1\"/>"},
      {"newer version", "<KorDescription version=\"2\"/>"},
      {"no version", "<KorDescription/>"},
      {"document without sub", "<KorDescription version=\"1\"><Document/></KorDescription>"},
      {"block without id", head + "<Block kind=\"0\" body=\"x\"/>" + tail},
      {"block of unknown kind", head + "<Block id=\"A\" kind=\"7\" body=\"x\"/>" + tail},
      {"kind not a number", head + "<Block id=\"A\" kind=\"1x\" body=\"x\"/>" + tail},
      {"two blocks of one id", head + "<Block id=\"A\" kind=\"0\"/><Block id=\"A\" kind=\"1\"/>" + tail},
      {"two groups of one sub id", head + "</Document><Document sub=\"\">" + tail},
      {"damaged base64 text", head + "<Block id64=\"QQ=A\" kind=\"0\"/>" + tail},
      {"odd-sized base64 text", head + "<Block id64=\"QQ==\" kind=\"0\"/>" + tail},
      {"attribute without type",
       head + "<Block id=\"A\" kind=\"0\"><Header><Attr name=\"n\" data=\"AQAAAA==\"/></Header></Block>" + tail},
      {"attribute of wrong size",
       head + "<Block id=\"A\" kind=\"0\"><Header><Attr name=\"n\" type=\"3\" data=\"AQA=\"/></Header></Block>" + tail},
      {"reference without handle", head + "<Ref name=\"n\" ref=\"A\"/>" + tail},
      {"server entry with bad values",
       head + "<Server name=\"s\" listed=\"true\"><Entry path=\"p\" values=\"1,x\"/></Server>" + tail},
      {"two translation tables of one id", head + "<TrnTable id=\"Root\"/><TrnTable id=\"Root\"/>" + tail},
      {"translation entries of one key",
       head + "<TrnTable id=\"Root\"><Entry key=\"1\" value=\"a\"/><Entry key=\"1\" value=\"b\"/></TrnTable>" + tail},
      {"translation entry with a bad kind",
       head + "<TrnTable id=\"Root\"><Entry key=\"1\" value=\"a\" isId=\"yes\"/></TrnTable>" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = root / "docs" / (std::string("damaged") + std::to_string(&c - cases) + ".nbr");
    MakeDocument(path, c.description, {{u"s", "body"}});
    const std::string before = FileBytes(path);
    EXPECT_EQ(Open(CKorStorageImpl::eModeRead, path), nullptr);
    EXPECT_EQ(Open(CKorStorageImpl::eModeWrite, path), nullptr);
    EXPECT_EQ(impl->OpenDocumentContext(CKorStorageImpl::eModeRead, {}, W(path).c_str(), W(doc).c_str(), nullptr),
              nullptr);
    EXPECT_EQ(FileBytes(path), before);
  }

  // Each refusal is logged as an error of the document it concerns.
  std::string log;
  for (const auto& entry : fs::directory_iterator(root / "data")) log += FileBytes(entry.path());
  EXPECT_NE(log.find("ERROR: damaged document description in " + (root / "docs" / "damaged0.nbr").string()),
            std::string::npos);

  // A file that is no archive is neither read nor overwritten.
  const fs::path junk = root / "docs" / "junk.nbr";
  std::ofstream(junk) << "PK but not an archive";
  EXPECT_EQ(Open(CKorStorageImpl::eModeRead, junk), nullptr);
  EXPECT_EQ(FileBytes(junk), "PK but not an archive");

  // Nor is an archive cut short, whose directory cannot be read.
  const fs::path cut = root / "docs" / "cut.nbr";
  MakeDocument(cut, head + tail, {{u"s", std::string(2000, 'x')}});
  const std::string whole = FileBytes(cut);
  std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  EXPECT_EQ(Open(CKorStorageImpl::eModeRead, cut), nullptr);
  EXPECT_EQ(Open(CKorStorageImpl::eModeWrite, cut), nullptr);

  CKorStorageContext* missing = Open(CKorStorageImpl::eModeRead, root / "docs" / "none.nbr");
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(impl->IsDocFileExists(missing));
  impl->ReleaseContext(missing);
  EXPECT_FALSE(fs::exists(root / "docs" / "none.nbr"));
}

// A description is read into one buffer that stops growing at 64 MiB: a document whose ".exl"
// inflates further opens no context (it took gigabytes and seconds while it was read whole).
TEST_F(StorageImplTest, ADescriptionBeyondItsLimitIsRefused) {
  const std::string head = "<?xml version=\"1.0\"?><KorDescription version=\"1\"><!--";
  const std::string tail = "--></KorDescription>";
  auto write = [&](const fs::path& path, uint64_t padding) {
    const uint64_t length = head.size() + padding + tail.size();
    uint64_t at = 0;
    auto reader = [&](void* buffer, uint32_t count) {
      auto* out = static_cast<char*>(buffer);
      for (uint32_t i = 0; i < count; ++i, ++at)
        out[i] = at < head.size() ? head[at] : at >= length - tail.size() ? tail[at - (length - tail.size())] : ' ';
      return true;
    };
    HZIP zip = CreateZip(W(path));
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(ZipAddReader(zip, u".exl", length, reader, eZipChoose), eZipOk);
    ASSERT_EQ(CloseZipZ(zip), eZipOk);
  };
  const fs::path fits = root / "docs" / "fits.nbr";
  write(fits, uint64_t{1} << 20);
  CKorStorageContext* c = Open(CKorStorageImpl::eModeRead, fits);
  EXPECT_NE(c, nullptr);
  if (c) impl->ReleaseContext(c);

  const fs::path beyond = root / "docs" / "beyond.nbr";
  write(beyond, uint64_t{64} << 20);
  ASSERT_LT(fs::file_size(beyond), 1u << 20);
  EXPECT_EQ(Open(CKorStorageImpl::eModeRead, beyond), nullptr);
}

// A commit removes the description files that commits killed half-way left in the temporary
// folder; one that a commit of another process holds locked stays.
TEST_F(StorageImplTest, ACommitRemovesTheDescriptionFilesOfKilledCommits) {
  for (const char* name : {"exl1F.tmp", "exlA0B1.tmp", "exl9.tmp", "exlnotes.txt", "RaD12.tmp"})
    std::ofstream(root / "temp" / name) << "<KorDescription";
  const int busy = open((root / "temp" / "exl9.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  CommitOneBinaryBlock(doc, "body");
  close(busy);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(root / "temp")) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"exl9.tmp", "exlnotes.txt", "RaD12.tmp"}));
}

// A binary block's body text names its stream. A name read from a document is taken as code
// sets it (separators, drive colons and wildcards become "_"), so it never leaves the document;
// a name that stays missing or cannot name a stream fails the read.
TEST_F(StorageImplTest, StreamNamesReadFromADocumentAreSanitised) {
  struct Case {
    const char* body;
    bool read;
    std::u16string name;
  };
  const Case cases[] = {
      {"plain", true, u"plain"},
      {"../a_b", false, u""},  // looked up as .._a_b, which is not there
      {"sub/a:b", true, u"sub_a_b"},
      {"/etc/passwd", true, u"_etc_passwd"},
      {"C:\\x*y", true, u"C__x_y"},
      {"..", false, u""},
      {".", false, u""},
      {"", false, u""},
      {"gone", false, u""},
      {"Kor_V_DEFAULT_TEMPLATE", true, u"Kor_V_DEFAULT_TEMPLATE"},
  };
  std::string blocks;
  for (const Case& c : cases)
    blocks += "<Block id=\"B" + std::to_string(&c - cases) + "\" kind=\"1\" body=\"" + c.body + "\"/>";
  MakeDocument(doc, "<KorDescription version=\"1\"><Document sub=\"\">" + blocks + "</Document></KorDescription>",
               {{u"plain", "1"}, {u"sub_a_b", "2"}, {u"_etc_passwd", "3"}, {u"C__x_y", "4"}});
  const std::string before = FileBytes(doc);

  CKorStorageContext* r = Open(CKorStorageImpl::eModeRead, doc);
  ASSERT_NE(r, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::u16string body = u"unchanged";
    EXPECT_EQ(impl->ReadBlock(r, u"", TDataBlkId(1, u"B" + win::ToUtf16(std::to_string(&c - cases))), body), c.read);
    EXPECT_EQ(body, c.read ? c.name : u"unchanged");
  }
  impl->ReleaseContext(r);
  EXPECT_EQ(FileBytes(doc), before);

  // Names set by code go through the same rule, and a name that cannot be one is refused.
  CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, doc);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"B0"), u"x/y"));
  EXPECT_FALSE(impl->WriteBlock(w, u"", TDataBlkId(1, u"B1"), u".."));
  EXPECT_TRUE(impl->RemoveStreams(w, {u"..", u"../../outside"}));
  std::vector<std::u16string> names;
  EXPECT_TRUE(impl->ListStreams(w, names));
  EXPECT_EQ(names.size(), 4u);
  impl->ReleaseContext(w);
  EXPECT_EQ(FileBytes(doc), before);
}

// A save that failed is committed with the sentinel name: the file keeps its old content,
// streams the save wrote or removed included. A context released without a commit does the same.
TEST_F(StorageImplTest, FailedSaveLeavesTheOldFile) {
  CommitOneBinaryBlock(doc, "old body");
  const std::string before = FileBytes(doc);

  for (bool commitFailed : {true, false}) {
    SCOPED_TRACE(commitFailed ? "failed save" : "no commit");
    CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, doc);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(impl->RemoveStreams(w, {u".sab"}));
    PutStream(w, u".sab2", "new body");
    EXPECT_TRUE(impl->RemoveBlock(w, u"", TDataBlkId(1, u"Bin")));
    EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"Bin"), u".sab2"));
    EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(0, u"Text"), u"t\r\n"));
    if (commitFailed) {
      EXPECT_FALSE(impl->CommitContext(w, {}, false, false, CKorStorageImpl::FailedSave));
    }
    impl->ReleaseContext(w);
    EXPECT_EQ(FileBytes(doc), before);

    CKorStorageContext* r = Open(CKorStorageImpl::eModeRead, doc);
    ASSERT_NE(r, nullptr);
    std::vector<TDataBlkId> ids;
    impl->ListBlockIds(r, u"", ids);
    EXPECT_EQ(ids, std::vector<TDataBlkId>{TDataBlkId(1, u"Bin", u"AcisDataBlock")});
    std::u16string body;
    ASSERT_TRUE(impl->ReadBlock(r, u"", ids[0], body));
    EXPECT_EQ(StreamBytes(*impl->GetContextStorage(r), body), "old body");
    impl->ReleaseContext(r);
    // The next save's leftovers go with the temporary folder.
    CKorDocStorage(W(doc).c_str(), nullptr).DeleteTempFolder();
  }
}

// A successful save replaces the file as a whole: the new stream and description are in, the
// removed stream is out, and a save-as copy leaves out the blocks it is told to.
TEST_F(StorageImplTest, SaveReplacesStreamsAndSaveAsLeavesOutNamedBlocks) {
  CommitOneBinaryBlock(doc, "old body");

  CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, doc);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(impl->IsDocFileExists(w));
  EXPECT_TRUE(impl->RemoveStreams(w, {u".sab"}));
  PutStream(w, u".sab2", "new body");
  EXPECT_TRUE(impl->RemoveBlock(w, u"", TDataBlkId(1, u"Bin")));
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"Bin", u"AcisDataBlock"), u".sab2"));
  PutStream(w, u".mesh", "mesh body");
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"MeshDataBlock"), u".mesh"));
  const fs::path copy = root / "docs" / "sent" / "copy.nbr";
  ASSERT_TRUE(impl->CommitContext(w, {u"MeshDataBlock"}, true, false, W(copy).c_str()));
  impl->ReleaseContext(w);

  struct Expect {
    fs::path path;
    std::vector<TDataBlkId> ids;
    std::vector<std::u16string> streams;
  };
  const Expect expects[] = {
      {doc, {{1, u"Bin", u"AcisDataBlock"}, {1, u"MeshDataBlock"}}, {u".mesh", u".sab2"}},
      {copy, {{1, u"Bin", u"AcisDataBlock"}}, {u".sab2"}},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.path.string());
    CKorStorageContext* r = Open(CKorStorageImpl::eModeRead, e.path);
    ASSERT_NE(r, nullptr);
    std::vector<TDataBlkId> ids;
    impl->ListBlockIds(r, u"", ids);
    EXPECT_EQ(ids, e.ids);
    std::vector<std::u16string> streams;
    impl->ListStreams(r, streams);
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, e.streams);
    std::u16string body;
    ASSERT_TRUE(impl->ReadBlock(r, u"", ids[0], body));
    EXPECT_EQ(StreamBytes(*impl->GetContextStorage(r), body), "new body");
    impl->ReleaseContext(r);
  }
  EXPECT_EQ(RunProgram({u"/usr/bin/unzip", u"-t", u"-qq", W(copy)}), 0);
  // No partial copies are left beside the copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path()), fs::directory_iterator()), 1);
}

// Within one save, a block removed and not written again loses its header at EndBlockRemoval,
// one written again keeps it, and the reference rows are those written after it.
TEST_F(StorageImplTest, EndBlockRemovalDropsRemovedBlocksAndOldReferences) {
  CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, doc);
  ASSERT_NE(w, nullptr);
  for (const char16_t* id : {u"Kept", u"Gone"}) {
    EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(0, id), u"x\r\n"));
    PutAttrs(impl->OpenHeaderSection(w, u"", id), {{u"DATABLOCK_DATA_VERSION", int32_t(1), u"System", 2}});
  }
  PutAttrs(impl->OpenHeaderSection(w, u"", u"KorAttrDataBlock"), {{u"DATABLOCK_DATA_VERSION", int32_t(1), u"System", 2}});
  EXPECT_TRUE(impl->WriteBlockRef(w, u"", u"old", 1, u"Gone"));
  ASSERT_TRUE(impl->CommitContext(w, {}, false, false, nullptr));
  impl->ReleaseContext(w);

  w = Open(CKorStorageImpl::eModeWrite, doc);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(impl->RemoveBlock(w, u"", TDataBlkId(0, u"Kept")));
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(0, u"Kept"), u"y\r\n"));
  EXPECT_TRUE(impl->RemoveBlock(w, u"", TDataBlkId(1, u"Gone")));
  EXPECT_TRUE(impl->EndBlockRemoval(w, u""));
  EXPECT_TRUE(impl->WriteBlockRef(w, u"", u"new", 2, u"Kept"));
  EXPECT_TRUE(impl->WriteBlockRef(w, u"", u"new", 3, u"Kept"));
  ASSERT_TRUE(impl->CommitContext(w, {}, false, false, nullptr));
  impl->ReleaseContext(w);

  CKorStorageContext* r = Open(CKorStorageImpl::eModeRead, doc);
  ASSERT_NE(r, nullptr);
  std::vector<TDataBlkId> ids;
  impl->ListBlockIds(r, u"", ids);
  EXPECT_EQ(ids, std::vector<TDataBlkId>{TDataBlkId(0, u"Kept")});
  EXPECT_EQ(ReadAttrs(impl->OpenHeaderSection(r, u"", u"Kept")).size(), 1u);
  EXPECT_EQ(impl->OpenHeaderSection(r, u"", u"Gone"), 0u);
  // A header of a block kept without body (a non-stored kind) stays.
  EXPECT_EQ(ReadAttrs(impl->OpenHeaderSection(r, u"", u"KorAttrDataBlock")).size(), 1u);
  std::vector<SDataBlkRef> refs;
  impl->ListBlockRefs(r, u"", refs);
  EXPECT_EQ(refs, std::vector<SDataBlkRef>{SDataBlkRef(u"new", 3, u"Kept")});
  impl->ReleaseContext(r);
}

// A document created from a template: the context reads the template without the excluded
// blocks, and OnCreateLoad makes the working document a copy of it, which the context then reads.
TEST_F(StorageImplTest, CreateLoadCopiesTheTemplateWithoutExcludedBlocks) {
  const fs::path tmpl = root / "docs" / "template.nbr";
  CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, tmpl);
  ASSERT_NE(w, nullptr);
  PutStream(w, u".sab", "shape");
  PutStream(w, u".jpg", "picture");
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"AcisDataBlock"), u".sab"));
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"JpgDataBlock"), u".jpg"));
  PutAttrs(impl->OpenAttrSection(w, u""), {{u"NIMBO_DOC_TYPE", u"Drafting", u"System", 2}});
  ASSERT_TRUE(impl->CommitContext(w, {}, false, false, nullptr));
  impl->ReleaseContext(w);
  const std::string templateBytes = FileBytes(tmpl);

  CKorStorageContext* r =
      impl->OpenDocumentContext(CKorStorageImpl::eModeRead, {u"AcisDataBlock"}, W(tmpl).c_str(), W(doc).c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(impl->IsDocFileExists(r));
  std::vector<TDataBlkId> ids;
  impl->ListBlockIds(r, u"", ids);
  EXPECT_EQ(ids, std::vector<TDataBlkId>{TDataBlkId(1, u"JpgDataBlock")});
  ASSERT_TRUE(impl->OnCreateLoad(r));
  std::u16string path;
  impl->GetDocFilePath(r, path);
  EXPECT_EQ(path, W(doc));
  std::u16string body;
  ASSERT_TRUE(impl->ReadBlock(r, u"", TDataBlkId(1, u"JpgDataBlock"), body));
  EXPECT_EQ(StreamBytes(*impl->GetContextStorage(r), body), "picture");
  impl->ReleaseContext(r);
  EXPECT_EQ(FileBytes(tmpl), templateBytes);

  r = Open(CKorStorageImpl::eModeRead, doc);
  ASSERT_NE(r, nullptr);
  ids.clear();
  impl->ListBlockIds(r, u"", ids);
  EXPECT_EQ(ids, std::vector<TDataBlkId>{TDataBlkId(1, u"JpgDataBlock")});
  std::vector<std::u16string> streams;
  impl->ListStreams(r, streams);
  EXPECT_EQ(streams, std::vector<std::u16string>{u".jpg"});
  CKorStorageImpl::HSECTION s = impl->OpenAttrSection(r, u"");
  EXPECT_TRUE(impl->ReadTextAttr(s, u"NIMBO_DOC_TYPE", body));
  EXPECT_EQ(body, u"Drafting");
  impl->CloseSection(s);
  impl->ReleaseContext(r);

  // An internal document made from the template lands in its folder of the container.
  r = impl->OpenDocumentContext(CKorStorageImpl::eModeRead, {u"AcisDataBlock"}, W(tmpl).c_str(), W(doc).c_str(),
                                u"R9");
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(impl->OnCreateLoad(r));
  impl->ReleaseContext(r);
  r = impl->OpenContext(CKorStorageImpl::eModeRead, W(doc).c_str(), u"R9");
  ASSERT_NE(r, nullptr);
  ids.clear();
  impl->ListBlockIds(r, u"", ids);
  EXPECT_EQ(ids, std::vector<TDataBlkId>{TDataBlkId(1, u"JpgDataBlock")});
  ASSERT_TRUE(impl->ReadBlock(r, u"", ids[0], body));
  EXPECT_EQ(StreamBytes(*impl->GetContextStorage(r), body), "picture");
  impl->ReleaseContext(r);
  EXPECT_EQ(FileBytes(tmpl), templateBytes);
}

// A document kept in a folder of its container's archive has a description of its own there.
TEST_F(StorageImplTest, InternalDocumentsLiveInFoldersOfTheContainer) {
  CommitOneBinaryBlock(doc, "container body");
  CKorStorageContext* w = impl->OpenContext(CKorStorageImpl::eModeWrite, W(doc).c_str(), u"R7");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(impl->IsDocFileExists(w));
  PutStream(w, u".sab", "internal body");
  EXPECT_TRUE(impl->WriteBlock(w, u"", TDataBlkId(1, u"Bin"), u".sab"));
  ASSERT_TRUE(impl->CommitContext(w, {}, false, false, nullptr));
  impl->ReleaseContext(w);

  for (const char16_t* internal : {static_cast<const char16_t*>(nullptr), u"R7"}) {
    CKorStorageContext* r = impl->OpenContext(CKorStorageImpl::eModeRead, W(doc).c_str(), internal);
    ASSERT_NE(r, nullptr);
    std::u16string body;
    ASSERT_TRUE(impl->ReadBlock(r, u"", TDataBlkId(1, u"Bin"), body));
    EXPECT_EQ(StreamBytes(*impl->GetContextStorage(r), body), internal ? "internal body" : "container body");
    impl->ReleaseContext(r);
  }
}

// Server entries come back from the committed document as they were written, whatever their
// texts and numbers hold; a server without an entry, a removed entry and an unknown name give none.
TEST_F(StorageImplTest, ServerEntriesReadBackAsWritten) {
  struct Case {
    std::u16string subId;
    std::u16string server;
    TStgFileRef ref;
    int32_t flags;
  };
  const std::vector<Case> cases = {
      {u"", u"bolt", {u"../lib/bolt.nbr", u"", {4, -1}}, 0},
      {u"", u"S1", {u"S1", u"", {}}, 0},
      {u"", u"empty", {u"", u"", {}}, 3},
      {u"", u"odd", {u"tab\there\x01.nbr", std::u16string(1, char16_t(0xD800)), {INT32_MIN, 0, INT32_MAX}}, -7},
      {u"R1", u"2", {u"C:\\parts\\nut.nbr", u"rev <B> & \"C\"", {}}, 0},
  };
  CKorStorageContext* w = Open(CKorStorageImpl::eModeWrite, doc);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(impl->AddSubDocument(w, u"R1"));
  for (const Case& c : cases) {
    EXPECT_TRUE(impl->AddServer(w, c.subId, c.server));
    EXPECT_TRUE(impl->WriteServerEntry(w, c.subId, c.server, {u"old.nbr", u"x", {9}}, 1));
    EXPECT_TRUE(impl->WriteServerEntry(w, c.subId, c.server, c.ref, c.flags));
  }
  EXPECT_TRUE(impl->AddServer(w, u"", u"listed-only"));
  EXPECT_TRUE(impl->WriteServerEntry(w, u"", u"gone", {u"gone.nbr", u"", {}}, 0));
  PutAttrs(impl->OpenServerAttrSection(w, u"", u"gone"), {{u"QUANTITY_ATTR", int32_t(1), u"System", 2}});
  EXPECT_TRUE(impl->RemoveServerEntry(w, u"", u"gone"));
  ASSERT_TRUE(impl->CommitContext(w, {}, false, false, nullptr));
  impl->ReleaseContext(w);

  CKorStorageContext* r = Open(CKorStorageImpl::eModeRead, doc);
  ASSERT_NE(r, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.subId + u"/" + c.server));
    TStgFileRef ref;
    int32_t flags = 99;
    ASSERT_TRUE(impl->ReadServerEntry(r, c.subId, c.server, ref, flags));
    EXPECT_EQ(ref, c.ref);
    EXPECT_EQ(flags, c.flags);
  }
  for (const auto& [subId, server] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"", u"listed-only"}, {u"", u"gone"}, {u"", u"nobody"}, {u"R1", u"bolt"}, {u"R9", u"2"}}) {
    TStgFileRef ref{u"kept", u"", {}};
    int32_t flags = 5;
    EXPECT_FALSE(impl->ReadServerEntry(r, subId, server, ref, flags)) << win::ToUtf8(subId + u"/" + server);
    EXPECT_EQ(ref.m_path, u"kept");
    EXPECT_EQ(flags, 5);
  }
  impl->ReleaseContext(r);
}
