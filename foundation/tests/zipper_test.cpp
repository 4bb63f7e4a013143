#include "foundation/storage/zipper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <filesystem>
#include <climits>
#include <functional>
#include <map>
#include <set>

#include "foundation/storage/zip_archive.h"
#include "foundation/streams/memory_stream.h"
#include "foundation/streams/raw_file_stream.h"
#include "foundation/tests/config_test_env.h"
#include "foundation/tests/zip_test_support.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"
#include "platform/win/process.h"

namespace fs = std::filesystem;

namespace {

using namespace ziptest;

// A memory stream whose reads or writes fail after a number of bytes.
class FailingStream : public CDataMemStream {
 public:
  UINT Read(void* buffer, UINT count) override {
    if ((readBudget -= static_cast<long>(count)) < 0) throw eSaveIOError;
    return CDataMemStream::Read(buffer, count);
  }
  void Write(const void* buffer, UINT count) override {
    if ((writeBudget -= static_cast<long>(count)) < 0) throw eSaveOutOfMemory;
    CDataMemStream::Write(buffer, count);
  }
  long readBudget = LONG_MAX, writeBudget = LONG_MAX;
};

struct Entry {
  std::string name;
  int method;
  std::string bytes;
};

// The entries as the archive layer reads them back.
std::vector<Entry> Entries(const fs::path& archive) {
  std::vector<Entry> out;
  HZIP zip = OpenZip(W(archive));
  if (!zip) return out;
  TZipItem item;
  for (int i = 0; GetZipItem(zip, i, item) == eZipOk; ++i) {
    std::string bytes(item.size, '\0');
    uint32_t got = 0;
    if (item.size) UnzipItemPiece(zip, i, bytes.data(), static_cast<uint32_t>(item.size), got);
    out.push_back({win::ToUtf8(item.name), item.method, bytes});
  }
  CloseZipU(zip);
  return out;
}

std::set<std::string> Files(const fs::path& folder) {
  std::set<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.insert(fs::relative(entry.path(), folder).string());
  return out;
}

int RunProgram(const std::vector<std::u16string>& argv) {
  win::LaunchOptions options;
  options.timeoutMs = 60000;
  options.killOnTimeout = true;
  win::LaunchResult r = win::LaunchProgram(argv, options);
  return r.status == win::LaunchStatus::Exited ? static_cast<int>(r.exitCode) : -1;
}

}  // namespace

class ZipperTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    SetDataDir(DataDir());
    work = root / "work";
    SetValue(HKEY_LOCAL_MACHINE, u"WrkArea", W(work));
    archive = root / "docs" / "doc.zip";
  }

  // Python's zipfile and Info-ZIP's unzip both read the archive and find exactly these entries.
  void ExpectReadersAgree(const fs::path& path, const std::map<std::string, std::string>& expected) {
    WriteFile(root / "expected.json", ExpectedJson(expected));
    const std::u16string script = win::ToUtf16(KOR_TEST_SOURCE_DIR "/zip_check.py");
    EXPECT_EQ(RunProgram({u"/usr/bin/python3", script, W(path), W(root / "expected.json")}), 0);
    EXPECT_EQ(RunProgram({u"/usr/bin/unzip", u"-t", u"-qq", W(path)}), 0);
  }

  // Leftover temporary archives in the work folder.
  std::set<std::string> Temporaries() const { return Files(work); }

  fs::path work;
  fs::path archive;
  CKorZiper zipper;
};

// --- Signatures --------------------------------------------------------------------------------------

TEST_F(ZipperTest, FileIsZipTellsFileKinds) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    size_t size;
    unsigned error;
    int kind;
  };
  const Case cases[] = {
      {"missing", nullptr, 0, ERROR_FILE_NOT_FOUND, 3}, {"two", "PK", 2, 0, 0},
      {"empty", "PK\5\6", 22, 0, 2},                    {"entries", "PK\3\4", 30, 0, 1},
      {"legacy", "PK\1\2", 4, 0, 0},                    {"text", "hello", 5, 0, 0},
  };
  for (const Case& c : cases) {
    const fs::path path = root / c.name;
    if (c.content) {
      std::string bytes(c.content, std::min<size_t>(c.size, 5));
      bytes.resize(c.size, '\0');
      WriteFile(path, bytes);
    }
    int kind = -1;
    EXPECT_EQ(zipper.FileIsZip(kind, W(path)), c.error) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
  int kind = -1;
  EXPECT_EQ(zipper.FileIsZip(kind, W(root / "nofolder" / "x.zip")), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(kind, 3);
}

TEST_F(ZipperTest, IsMemZippedLeavesTheStreamAtZero) {
  const std::pair<std::string, bool> cases[] = {
      {std::string("PK\1\2rest", 8), true}, {std::string("PK\3\4rest", 8), false}, {"PK", false}, {"", false}};
  for (const auto& [bytes, expected] : cases) {
    auto stream = Mem(bytes);
    stream->Seek(static_cast<LONG>(bytes.size() / 2), eSeekBegin);
    EXPECT_EQ(zipper.IsMemZipped(stream.get()), expected) << bytes;
    EXPECT_EQ(stream->GetPosition(), 0u);
  }
  EXPECT_FALSE(zipper.IsMemZipped(nullptr));
}

// --- Memory to memory ----------------------------------------------------------------------------------

TEST_F(ZipperTest, MemoryCompressionRoundTrips) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{0x8000}, size_t{0x8001}, size_t{300000}}) {
    const std::string data = Bytes(size);
    auto source = Mem(data);
    CDataMemStream packed;
    ASSERT_TRUE(zipper.ZipMem2Mem(source.get(), &packed)) << size;
    EXPECT_EQ(packed.GetPosition(), 0u);

    CDataMemStream unpacked, unpacked64;
    EXPECT_TRUE(zipper.UnzipMem2Mem(&unpacked, &packed)) << size;
    EXPECT_EQ(Content(unpacked), data) << size;
    packed.Seek(5, eSeekBegin);
    EXPECT_TRUE(zipper.UnzipMem2Mem64(&unpacked64, &packed, true)) << size;
    EXPECT_EQ(unpacked64.GetPosition(), 0u);
    EXPECT_EQ(Content(unpacked64), data) << size;

    // A packed stream cut short is not a complete deflate stream.
    const std::string whole = Content(packed);
    for (size_t cut : {whole.size() / 2, whole.size() - 1}) {
      auto truncated = Mem(whole.substr(0, cut));
      CDataMemStream out;
      EXPECT_FALSE(zipper.UnzipMem2Mem64(&out, truncated.get(), true)) << size << " cut " << cut;
    }
  }
}

TEST_F(ZipperTest, MemoryCompressionPassesOnStreamStatus) {
  auto source = Mem(Bytes(200000));
  FailingStream destination;
  destination.writeBudget = 1000;
  try {
    zipper.ZipMem2Mem(source.get(), &destination);
    ADD_FAILURE() << "no status thrown";
  } catch (eSaveStatus_ status) {
    EXPECT_EQ(status, eSaveOutOfMemory);
  }

  CDataMemStream packed;
  ASSERT_TRUE(zipper.ZipMem2Mem(source.get(), &packed));
  FailingStream out;
  out.writeBudget = 1000;
  EXPECT_FALSE(zipper.UnzipMem2Mem64(&out, &packed, true));
  EXPECT_FALSE(zipper.UnzipMem2Mem(&out, &packed));
  auto legacy = Mem(std::string("PK\1\2data", 8));
  CDataMemStream plain;
  EXPECT_FALSE(zipper.UnzipMem2Mem(&plain, legacy.get()));
  EXPECT_FALSE(zipper.ZipMem2Mem(nullptr, &plain));
}

// --- Updates --------------------------------------------------------------------------------------------

TEST_F(ZipperTest, ZipMem2FileReplacesAnEntryAndKeepsTheOthers) {
  auto first = Mem("xxHELLO");
  first->Seek(2, eSeekBegin);
  ASSERT_TRUE(zipper.ZipMem2File(first.get(), u"Data\\A.BIN", W(archive), 9, false));
  auto entries = Entries(archive);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Data/A.BIN");
  EXPECT_EQ(entries[0].method, 0);
  EXPECT_EQ(entries[0].bytes, "HELLO");

  const std::string text = std::string(20000, 'q') + "end";
  WriteFile(root / "b.txt", text);
  ASSERT_TRUE(zipper.ZipFile2File(W(root / "b.txt"), u"b.txt", W(archive), 1, false));
  EXPECT_EQ(Entries(archive)[1].method, 8) << "deflated when added with a level";
  const std::string large = Bytes(1500000, 7);  // more than the archive layer gathers before writing
  auto third = Mem(large);
  ASSERT_TRUE(zipper.ZipMem2File(third.get(), u"c\\Gr\u00f6\u00dfe.bin", W(archive), 0, false));

  auto replacement = Mem("NEW");
  ASSERT_TRUE(zipper.ZipMem2File(replacement.get(), u"data/a.bin", W(archive), 0, false));
  entries = Entries(archive);
  ASSERT_EQ(entries.size(), 3u);
  for (const Entry& e : entries) EXPECT_EQ(e.method, 0) << e.name << " is carried over stored";
  ExpectReadersAgree(archive, {{"b.txt", text}, {"c/Gr\xc3\xb6\xc3\x9f" "e.bin", large}, {"data/a.bin", "NEW"}});
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ZipperTest, ZipFolderAddsEveryFileUnderThePrefix) {
  const fs::path folder = root / "folder";
  fs::create_directories(folder / "X");
  WriteFile(folder / "A.TXT", "alpha");
  WriteFile(folder / "X" / "B.DAT", Bytes(70000));
  ASSERT_TRUE(zipper.ZipFolder(W(folder), u"sub", W(archive), 0, false, false));
  WriteFile(folder / "A.TXT", "alpha 2");
  ASSERT_TRUE(zipper.ZipFolder(W(folder), u"sub", W(archive), 0, false, false));  // replaces, adds no copy
  ExpectReadersAgree(archive, {{"sub/a.txt", "alpha 2"}, {"sub/x/b.dat", Bytes(70000)}});

  ASSERT_TRUE(zipper.ZipFolder(W(folder / "X"), u"", W(archive), 0, false, false));
  ExpectReadersAgree(archive, {{"sub/a.txt", "alpha 2"}, {"sub/x/b.dat", Bytes(70000)}, {"b.dat", Bytes(70000)}});
  EXPECT_FALSE(zipper.ZipFolder(W(root / "nofolder"), u"sub", W(archive), 0, false, false));
}

TEST_F(ZipperTest, ZipDeleteFilesRemovesTheListedEntriesOnly) {
  MakeArchive(archive, {{u"a", "1"}, {u"b/x", Bytes(5000)}, {u"c", "3"}}, eZipChoose);
  const std::string before = ReadFile(archive);
  struct stat was {};
  ASSERT_EQ(stat(archive.c_str(), &was), 0);
  EXPECT_TRUE(zipper.ZipDeleteFiles({u"zz", u"b"}, W(archive)));
  struct stat now {};
  ASSERT_EQ(stat(archive.c_str(), &now), 0);
  EXPECT_EQ(ReadFile(archive), before);
  EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
  EXPECT_EQ(now.st_ino, was.st_ino);

  EXPECT_TRUE(zipper.ZipDeleteFiles({u"A", u"zz", u"C"}, W(archive)));
  ExpectReadersAgree(archive, {{"b/x", Bytes(5000)}});
  EXPECT_FALSE(zipper.ZipDeleteFiles({}, W(archive)));
}

TEST_F(ZipperTest, ZipDeleteFolderRemovesTheEntriesUnderTheFolder) {
  MakeArchive(archive, {{u"x/b.dat", "1"}, {u"X/Y/c", "2"}, {u"XY/d", "3"}, {u"e", "4"}});
  EXPECT_TRUE(zipper.ZipDeleteFolder(u"X", W(archive)));
  ExpectReadersAgree(archive, {{"XY/d", "3"}, {"e", "4"}});
}

TEST_F(ZipperTest, FailedUpdateKeepsTheOldArchive) {
  WriteFile(root / "good", "good");
  struct Case {
    const char* name;
    std::function<bool()> update;
  };
  const Case cases[] = {
      {"MissingSource", [&] { return zipper.ZipFile2File(W(root / "missing"), u"a.bin", W(archive), 0, false); }},
      {"FolderAsSource", [&] { return zipper.ZipFile2File(W(root), u"a.bin", W(archive), 1, false); }},
      {"RosterWithOneMissing",
       [&] {
         CKorZiper::TNameRoster roster{{W(root / "good"), u"n1"}, {W(root / "missing"), u"a.bin"}};
         return zipper.ZipFile2File(roster, W(archive), 0, false);
       }},
      {"StreamFailsMidway",
       [&] {
         FailingStream stream;
         const std::string data = Bytes(300000);
         stream.Write(data.data(), static_cast<UINT>(data.size()));
         stream.Seek(0, eSeekBegin);
         stream.readBudget = 100000;
         return zipper.ZipMem2File(&stream, u"a.bin", W(archive), 0, false);
       }},
  };
  for (const Case& c : cases) {
    MakeArchive(archive, {{u"keep", "kept"}, {u"a.bin", Bytes(1000)}}, eZipChoose);
    const std::string before = ReadFile(archive);
    EXPECT_FALSE(c.update()) << c.name;
    EXPECT_EQ(ReadFile(archive), before) << c.name;
    EXPECT_TRUE(Temporaries().empty()) << c.name;
  }
}

TEST_F(ZipperTest, UnzipToMemoryStopsAtTheCallersLimitAndTheDeclaredSize) {
  MakeArchive(archive, {{u"zeros.bin", std::string(3 << 20, '\0')}}, eZipChoose);
  CDataMemStream small;
  EXPECT_FALSE(zipper.UnzipFile2Mem(&small, u"zeros.bin", W(archive), 1 << 20));
  EXPECT_EQ(small.GetLength(), 0u) << "nothing is unpacked beyond the limit";
  CDataMemStream enough;
  EXPECT_TRUE(zipper.UnzipFile2Mem(&enough, u"zeros.bin", W(archive), 4 << 20));
  EXPECT_EQ(enough.GetLength(), 3u << 20);

  // A small entry whose headers claim 2 GiB: refused before anything is unpacked.
  const fs::path forged = fs::path(KOR_TEST_SOURCE_DIR) / "../fuzz/zip_archive/declared_size_2gib.zip";
  ASSERT_LT(fs::file_size(forged), 1024u);
  CDataMemStream claimed;
  EXPECT_FALSE(zipper.UnzipFile2Mem(&claimed, u"claims_2gib.bin", W(forged)));
  EXPECT_EQ(claimed.GetLength(), 0u);
  CDataStream* raw = nullptr;
  EXPECT_FALSE(zipper.UnzipRawStream(&raw, u"claims_2gib.bin", W(forged)));
  EXPECT_EQ(raw, nullptr);
}

TEST_F(ZipperTest, AnUpdateRemovesTheTemporaryArchivesOfUpdatesThatWereKilled) {
  fs::create_directories(work);
  for (const char* name : {"RaD1A2B.tmp", "RaDF.tmp", "RaDBEEF.tmp", "RaD12345.tmp", "RaDnote.tmp", "exl12.tmp"})
    WriteFile(work / name, "half an archive");
  // An update of another process holds its temporary archive locked.
  const int busy = open((work / "RaDBEEF.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  const auto body = Mem("body");
  ASSERT_TRUE(zipper.ZipMem2File(body.get(), u"a.bin", W(archive), 0, false));
  close(busy);
  EXPECT_EQ(Temporaries(), (std::set<std::string>{"RaD12345.tmp", "RaDBEEF.tmp", "RaDnote.tmp", "exl12.tmp"}));
}

TEST_F(ZipperTest, UpdateOfANewArchiveThatFailsLeavesNoFile) {
  EXPECT_FALSE(zipper.ZipFile2File(W(root / "missing"), u"a.bin", W(archive), 0, false));
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ZipperTest, FilesThatAreNoReadableArchiveAreNeverOverwritten) {
  MakeArchive(archive, {{u"a", Bytes(3000)}, {u"b", "bee"}});
  const std::string whole = ReadFile(archive);
  const fs::path other = root / "other.bin";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"Text", "not an archive"},
      {"CutInTheDirectory", whole.substr(0, whole.size() - 30)},
      {"CutInTheData", whole.substr(0, 1000)},
      {"CutAtFour", whole.substr(0, 4)},
  };
  for (const Case& c : cases) {
    WriteFile(other, c.bytes);
    auto stream = Mem("x");
    EXPECT_FALSE(zipper.ZipMem2File(stream.get(), u"a", W(other), 0, false)) << c.name;
    EXPECT_EQ(ReadFile(other), c.bytes) << c.name;
    bool exists = true;
    EXPECT_FALSE(zipper.UnzipItemExists(exists, u"b", W(other))) << c.name;
    EXPECT_FALSE(exists);
    CDataMemStream out;
    EXPECT_FALSE(zipper.UnzipFile2Mem(&out, u"b", W(other))) << c.name;
    EXPECT_FALSE(zipper.UnzipFolder(W(root / "out"), u"", W(other), true)) << c.name;
    std::map<std::u16string, unsigned> names;
    EXPECT_FALSE(zipper.UnzipEnumerate(names, u"", W(other))) << c.name;
    EXPECT_FALSE(zipper.ZipDeleteFiles({u"b"}, W(other))) << c.name;
    CDataStream* raw = nullptr;
    EXPECT_FALSE(zipper.UnzipRawStream(&raw, u"b", W(other))) << c.name;
    EXPECT_EQ(raw, nullptr);
  }
  EXPECT_FALSE(fs::exists(root / "out"));
}

TEST_F(ZipperTest, DamagedEntryIsReportedAndNotCarriedOver) {
  const std::string data = Bytes(3000);
  for (eZipMethod method : {eZipStore, eZipChoose}) {
    SCOPED_TRACE(method);
    MakeArchive(archive, {{u"a", data}, {u"b", "bee"}}, method);
    std::string bytes = ReadFile(archive);
    // Entry a comes first: its bytes follow its local header, name and extra field.
    const size_t at = 30 + static_cast<unsigned char>(bytes[26]) + static_cast<unsigned char>(bytes[28]);
    bytes[at + 100] ^= 0x55;
    WriteFile(archive, bytes);

    CDataMemStream out;
    EXPECT_FALSE(zipper.UnzipFile2Mem(&out, u"a", W(archive)));
    EXPECT_FALSE(zipper.UnzipFile2File(W(root / "a.out"), u"a", W(archive)));
    EXPECT_FALSE(fs::exists(root / "a.out"));
    auto stream = Mem("new");
    EXPECT_FALSE(zipper.ZipMem2File(stream.get(), u"b", W(archive), 0, false));
    EXPECT_EQ(ReadFile(archive), bytes);
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_TRUE(zipper.UnzipFile2File(W(root / "b.out"), u"b", W(archive)));
    EXPECT_EQ(ReadFile(root / "b.out"), "bee");
  }
}

TEST_F(ZipperTest, UpdateCarriesEntriesOfOtherWritersOverWithTheirNamesTimesAndBytes) {
  // Python's zipfile writes through a stream it cannot seek, so every entry's sizes follow its
  // bytes (a data descriptor): stored, deflated, with an extra field, and a non-ASCII name.
  const fs::path made = root / "made.zip", listing = root / "listing.txt";
  const char16_t* const write = uR"(
import io, sys, zipfile
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(sys.argv[1], "wb") as raw, zipfile.ZipFile(Pipe(raw), "w") as z:
    def add(name, when, data, method, extra=b""):
        info = zipfile.ZipInfo(name, when)
        info.compress_type = method
        info.extra = extra
        z.writestr(info, data)
    add("a.txt", (2001, 2, 3, 4, 5, 6), b"alpha" * 1000, zipfile.ZIP_STORED)
    add("b/B.bin", (1999, 12, 31, 23, 59, 58), bytes(range(256)) * 300, zipfile.ZIP_DEFLATED)
    add("c.dat", (2010, 6, 7, 8, 9, 10), b"gamma", zipfile.ZIP_STORED, b"\x55\x54\x05\x00\x01\x00\x00\x00\x00")
    add("d/Gr\u00f6\u00dfe.txt", (2020, 1, 1, 0, 0, 0), b"", zipfile.ZIP_STORED)
)";
  const char16_t* const list = uR"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[2], "w", encoding="utf-8") as out:
    for i in z.infolist():
        out.write("%s|%04d-%02d-%02d %02d:%02d:%02d|%d\n" % ((i.filename,) + i.date_time + (i.compress_type,)))
)";
  ASSERT_EQ(RunProgram({u"/usr/bin/python3", u"-c", write, W(made)}), 0);
  fs::create_directories(archive.parent_path());
  fs::copy_file(made, archive);
  auto replacement = Mem("NEW");
  ASSERT_TRUE(zipper.ZipMem2File(replacement.get(), u"c.dat", W(archive), 0, false));

  std::string alpha;
  for (int i = 0; i < 1000; ++i) alpha += "alpha";
  std::string bytes;
  for (int i = 0; i < 300; ++i)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  ExpectReadersAgree(archive, {{"a.txt", alpha}, {"b/B.bin", bytes}, {"d/Gr\xc3\xb6\xc3\x9f" "e.txt", ""}, {"c.dat", "NEW"}});
  ASSERT_EQ(RunProgram({u"/usr/bin/python3", u"-c", list, W(archive), W(listing)}), 0);
  const std::string lines = ReadFile(listing);
  EXPECT_EQ(lines.substr(0, lines.rfind("c.dat|")),
            "a.txt|2001-02-03 04:05:06|0\n"
            "b/B.bin|1999-12-31 23:59:58|0\n"
            "d/Gr\xc3\xb6\xc3\x9f" "e.txt|2020-01-01 00:00:00|0\n");
  EXPECT_TRUE(Temporaries().empty());
}

// --- Reading --------------------------------------------------------------------------------------------

TEST_F(ZipperTest, UnzipFolderRefusesNamesThatLeaveTheDestination) {
  const std::u16string bad[] = {u"a/../../x", u"../x", u"a\\..\\..\\x", u"/abs/x", u"\\abs\\x", u"c:/x", u"a/.."};
  for (const std::u16string& name : bad) {
    for (const std::u16string& prefix : {std::u16string(), std::u16string(u"p")}) {
      const std::u16string entry = prefix.empty() ? name : prefix + u"/" + name;
      MakeArchive(archive, {{u"ok.txt", "ok"}, {prefix.empty() ? u"ok2.txt" : u"p/ok.txt", "ok"}, {entry, "evil"}});
      const fs::path dest = root / "dest" / "inner";
      fs::create_directories(dest);
      const std::set<std::string> before = Files(root);
      EXPECT_FALSE(zipper.UnzipFolder(W(dest), prefix, W(archive), true)) << win::ToUtf8(entry);
      EXPECT_EQ(Files(root), before) << win::ToUtf8(entry);
      fs::remove_all(root / "dest");
    }
  }
}

TEST_F(ZipperTest, UnzipFolderWritesTheEntriesUnderThePrefix) {
  MakeArchive(archive, {{u"sub/a.txt", "a"}, {u"SUB/d/e.txt", Bytes(40000)}, {u"sub/f/", ""}, {u"other.txt", "o"},
                        {u"subway", "s"}});
  const fs::path dest = root / "dest";
  EXPECT_TRUE(zipper.UnzipFolder(W(dest), u"sub", W(archive), false));
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(zipper.UnzipFolder(W(dest), u"sub", W(archive), true));
  EXPECT_EQ(Files(dest), (std::set<std::string>{"a.txt", "d", "d/e.txt", "f"}));
  EXPECT_EQ(ReadFile(dest / "d" / "e.txt"), Bytes(40000));
  EXPECT_TRUE(zipper.UnzipFolder(W(dest), u"sub", W(root / "missing.zip"), true));
}

TEST_F(ZipperTest, LookupsIgnoreCaseAndSeparators) {
  MakeArchive(archive, {{u"Data/A.bin", "A"}, {u"sub/a", "1"}, {u"sub/b/c", "2"}, {u"d", "3"}, {u"sub/e", "55555"}});
  bool exists = false;
  EXPECT_TRUE(zipper.UnzipItemExists(exists, u"DATA\\a.BIN", W(archive)));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(zipper.UnzipItemExists(exists, u"nope", W(archive)));
  EXPECT_FALSE(exists);

  std::map<std::u16string, unsigned> names{{u"e", 99}};
  EXPECT_TRUE(zipper.UnzipEnumerate(names, u"SUB", W(archive)));
  EXPECT_EQ(names, (std::map<std::u16string, unsigned>{{u"a", 1}, {u"e", 99}}));

  auto stream = Mem("0123");
  stream->Seek(2, eSeekBegin);
  EXPECT_TRUE(zipper.UnzipFile2Mem(stream.get(), u"missing", W(archive)));
  EXPECT_EQ(stream->GetPosition(), 2u);
  EXPECT_EQ(Content(*stream), "0123");
  stream->Seek(2, eSeekBegin);
  EXPECT_TRUE(zipper.UnzipFile2Mem(stream.get(), u"sub\\E", W(archive)));
  EXPECT_EQ(stream->GetPosition(), 0u);
  EXPECT_EQ(Content(*stream), "0155555");

  CKorZiper::TNameRoster roster{{u"missing", W(root / "m.out")}, {u"d", W(root / "d.out")}};
  EXPECT_FALSE(zipper.UnzipFile2File(roster, W(archive)));
  EXPECT_EQ(ReadFile(root / "d.out"), "3");
  EXPECT_FALSE(fs::exists(root / "m.out"));
}

TEST_F(ZipperTest, UnzipRawStreamGivesAWindowForStoredEntries) {
  const std::string stored = Bytes(5000, 3), packed = std::string(9000, 'z');
  MakeArchive(archive, {{u"stored", stored}, {u"empty", ""}});
  WriteFile(root / "packed.txt", packed);
  ASSERT_TRUE(zipper.ZipFile2File(W(root / "packed.txt"), u"packed.txt", W(archive), 1, false));

  CDataStream* raw = nullptr;
  ASSERT_TRUE(zipper.UnzipRawStream(&raw, u"STORED", W(archive)));
  std::unique_ptr<CDataStream> window(raw);
  ASSERT_NE(dynamic_cast<CRawFileStream*>(raw), nullptr);
  EXPECT_EQ(raw->GetLength(), stored.size());
  EXPECT_EQ(raw->GetPosition(), 0u);
  char first = 0;
  EXPECT_EQ(raw->Read(&first, 1), 1u);
  EXPECT_EQ(first, stored[0]);
  EXPECT_EQ(Content(*raw), stored);

  ASSERT_TRUE(zipper.UnzipRawStream(&raw, u"packed.txt", W(archive)));
  std::unique_ptr<CDataStream> copy(raw);
  ASSERT_NE(dynamic_cast<CDataMemStream*>(raw), nullptr);
  EXPECT_EQ(raw->GetPosition(), 0u);
  EXPECT_EQ(Content(*raw), packed);

  ASSERT_TRUE(zipper.UnzipRawStream(&raw, u"empty", W(archive)));
  std::unique_ptr<CDataStream> empty(raw);
  EXPECT_EQ(raw->GetLength(), 0u);

  raw = reinterpret_cast<CDataStream*>(1);
  EXPECT_FALSE(zipper.UnzipRawStream(&raw, u"missing", W(archive)));
  EXPECT_EQ(raw, nullptr);
}

TEST_F(ZipperTest, DumpArchivesStayOpenInTheMainApplication) {
  const fs::path dump = work / "CHK0001" / "DumpFiles" / "d.zip";
  struct Case {
    const char16_t* program;
    bool kept;
  };
  for (const Case& c : {Case{u"kvostudio", false}, Case{u"VorlanexV", true}}) {
    win::SetProgramNameForTest(c.program);
    auto stream = Mem("one");
    ASSERT_TRUE(zipper.ZipMem2File(stream.get(), u"one", W(dump), 0, false));
    auto second = Mem("two");
    ASSERT_TRUE(zipper.ZipMem2File(second.get(), u"two", W(dump), 0, false));  // an update of a kept archive
    bool exists = false;
    EXPECT_TRUE(zipper.UnzipItemExists(exists, u"two", W(dump)));
    EXPECT_EQ(DeleteFileW(W(dump).c_str()) == FALSE, c.kept) << win::ToUtf8(c.program);
    if (c.kept) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      zipper.ReleaseZip(W(dump));
      EXPECT_TRUE(DeleteFileW(W(dump).c_str()));
    }
  }
}

TEST_F(ZipperTest, ArchiveWriteFailuresAreReported) {
  HANDLE full = CreateFileW(u"/dev/full", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(full, INVALID_HANDLE_VALUE);
  HZIP zip = CreateZip(full);
  ASSERT_NE(zip, nullptr);
  const std::string data = Bytes(300000);
  size_t at = 0;
  auto read = [&](void* buffer, uint32_t count) {
    std::memcpy(buffer, data.data() + at, count);
    at += count;
    return true;
  };
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();  // minizip keeps an entry header when writing the entry's first bytes fails
#endif
  EXPECT_NE(ZipAddReader(zip, u"big", data.size(), read, eZipStore), eZipOk);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  EXPECT_NE(CloseZipZ(zip), eZipOk);
  CloseHandle(full);
}

// --- Filters and name helpers ---------------------------------------------------------------------------

TEST_F(ZipperTest, FiltersAndNameHelpers) {
  EXPECT_FALSE(CKorZiper::path_less_W()(u"Data/A.BIN", u"data\\a.bin"));
  EXPECT_FALSE(CKorZiper::path_less_W()(u"data\\a.bin", u"Data/A.BIN"));
  EXPECT_TRUE(CKorZiper::path_less_W()(u"a", u"B"));

  std::vector<std::u16string> roots, wholes;
  CKorZiper::RootsFilter top(roots, false), whole(wholes, true);
  for (const char16_t* name : {u"plain", u"a/b/c", u"x\\y", u"a/d"}) {
    top(name);
    whole(name);
  }
  EXPECT_EQ(roots, (std::vector<std::u16string>{u"a", u"x", u"a"}));
  EXPECT_EQ(wholes, (std::vector<std::u16string>{u"a/b/c", u"x\\y", u"a/d"}));
  std::map<std::u16string, unsigned> contents{{u"a", 7}};
  CKorZiper::ContentsFilter collect(contents);
  collect(u"a");
  collect(u"b");
  EXPECT_EQ(contents, (std::map<std::u16string, unsigned>{{u"a", 7}, {u"b", 0}}));

  EXPECT_EQ(CKorZiper::CalcBufLen({u"ab", u"c"}), 1 + 5 + 4);
  char buffer[16];
  EXPECT_STREQ(CKorZiper::FormatBuffer(buffer, {u"ab", u"c", u"toolong"}, 11), "\"ab\" \"c\"");
  EXPECT_STREQ(CKorZiper::FormatName(buffer, u"n\u00e4me", 16), "\"n\xc3\xa4me\"");
  EXPECT_EQ(CKorZiper::CopyName(buffer, u"abc", 4), 4);
  EXPECT_EQ(CKorZiper::CopyName(buffer, u"abcd", 4), 0);
}
