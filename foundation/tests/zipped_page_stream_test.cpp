#include "foundation/streams/zipped_page_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config/log_file.h"
#include "foundation/streams/file_stream.h"
#include "foundation/streams/istream_paged.h"
#include "foundation/streams/mem_file_paged.h"
#include "foundation/tests/config_test_env.h"
#include "foundation/tests/mixed_data.h"
#include "foundation/tests/stream_test_support.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"
#include "platform/win/process.h"

namespace fs = std::filesystem;
using streamtest::Contents;
using streamtest::Pattern;

namespace {

using Bytes = std::vector<BYTE>;

UINT GetLE(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<UINT>(bytes[at + 3]) << 24;
}
void PutLE(Bytes& bytes, size_t at, UINT value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// The packed length of every page record of a stored form.
std::vector<UINT> RecordLengths(const Bytes& stored) {
  std::vector<UINT> lengths;
  for (size_t at = 12; at + 4 <= stored.size(); at += 4 + lengths.back()) lengths.push_back(GetLE(stored, at));
  return lengths;
}

Bytes Stored(CDataStream& stream) {
  CDataMemStream out;
  stream.Serialize(&out, true);
  return Contents(out);
}

// The stored form as the serializer delivers it, chunk bytes per Read.
Bytes ThroughSerializer(CDataMemZippedStream& stream, UINT chunk, ULONG* announced = nullptr) {
  CDataStream* serializer = stream.GetSerializer(true);
  if (announced) *announced = serializer->GetLength();
  Bytes out, buffer(chunk);
  while (UINT got = serializer->Read(buffer.data(), chunk)) out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  stream.FreeSerializer(serializer);
  return out;
}

enum class Load { Serialize, OneBlock, ByteAfterHeader };

// Fills stream from stored; the status thrown on the way, eSaveSuccess when none.
eSaveStatus_ LoadInto(CDataMemZippedStream& stream, const Bytes& stored, Load how) {
  try {
    if (how == Load::Serialize) {
      streamtest::VectorStream source(stored);
      stream.Serialize(&source, false);
      return eSaveSuccess;
    }
    CDataStream* serializer = stream.GetSerializer(false);
    try {
      if (how == Load::OneBlock || stored.size() <= 12) {
        serializer->Write(stored.data(), static_cast<UINT>(stored.size()));
      } else {
        serializer->Write(stored.data(), 12);
        for (size_t i = 12; i < stored.size(); ++i) serializer->Write(&stored[i], 1);
      }
    } catch (eSaveStatus_) {
      try {
        stream.FreeSerializer(serializer);
      } catch (eSaveStatus_) {
      }
      throw;
    }
    stream.FreeSerializer(serializer);
  } catch (eSaveStatus_ status) {
    return status;
  }
  return eSaveSuccess;
}

int PlainPages() { return CDataMemStreamValidate::stPagesAllocated.load(); }

int ProcessThreads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

Bytes Mixed(uint64_t offset, size_t n) {
  Bytes bytes(n);
  mixeddata::Fill(offset, bytes.data(), n);
  return bytes;
}

int RunProgram(const std::vector<std::u16string>& argv) {
  win::LaunchOptions options;
  options.timeoutMs = 60000;
  options.killOnTimeout = true;
  const win::LaunchResult r = win::LaunchProgram(argv, options);
  return r.status == win::LaunchStatus::Exited ? static_cast<int>(r.exitCode) : -1;
}

std::u16string W(const fs::path& path) { return win::ToUtf16(path.string()); }

class ZippedStream : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    // Before the log's first use, which builds the command-line parser.
    win::SetCommandLineForTest(CommandLine());
    CKorLogFile().SetFileName(LogPath().c_str());
  }
  virtual const char16_t* CommandLine() const { return u"VorlanexV"; }
  fs::path LogPath() const { return root / "streams.log"; }
  std::string LogText() const { return ReadFile(LogPath()); }

  // The Python reader's plain bytes of a stored form; empty and a failure when it refuses it.
  Bytes PythonUnpack(const Bytes& stored) {
    WriteFile(root / "py.stored", std::string(stored.begin(), stored.end()));
    EXPECT_EQ(RunProgram({u"/usr/bin/python3", Tool(), u"unpack", W(root / "py.stored"), W(root / "py.plain")}), 0);
    const std::string plain = ReadFile(root / "py.plain");
    return Bytes(plain.begin(), plain.end());
  }
  static std::u16string Tool() { return win::ToUtf16(KOR_TEST_SOURCE_DIR "/zipped_stream_tool.py"); }
};

struct WriteOp {
  LONG seek;
  UINT count;
};
struct RoundTripCase {
  const char* name;
  UINT pageSize;
  std::vector<WriteOp> ops;
  UINT pages;
  size_t emptyRecords;  // pages never written
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ZippedStreamRoundTrip : public ZippedStream, public ::testing::WithParamInterface<RoundTripCase> {};

// Every way of storing gives the same bytes, every way of loading gives back the same stream.
TEST_P(ZippedStreamRoundTrip, StoredFormIsTheSameEveryWayAndLoadsBack) {
  const RoundTripCase& c = GetParam();
  CDataMemZippedStream stream(c.pageSize);
  Bytes model;
  uint64_t offset = 0;
  for (const WriteOp& op : c.ops) {
    const Bytes bytes = Mixed(offset += 7777, op.count);
    stream.Seek(op.seek, eSeekBegin);
    stream.Write(bytes.data(), op.count);
    if (model.size() < op.seek + op.count) model.resize(op.seek + op.count);
    std::copy(bytes.begin(), bytes.end(), model.begin() + op.seek);
  }

  const Bytes stored = Stored(stream);
  ASSERT_GE(stored.size(), 12u);
  EXPECT_EQ(GetLE(stored, 0), c.pageSize);
  EXPECT_EQ(GetLE(stored, 4), model.size());
  EXPECT_EQ(GetLE(stored, 8), c.pages);
  const std::vector<UINT> records = RecordLengths(stored);
  EXPECT_EQ(records.size(), c.pages);
  EXPECT_EQ(static_cast<size_t>(std::count(records.begin(), records.end(), 0u)), c.emptyRecords);
  for (UINT chunk : {1u, 5u, 12u, 4096u}) {
    ULONG announced = 0;
    EXPECT_EQ(ThroughSerializer(stream, chunk, &announced), stored) << "chunk " << chunk;
    EXPECT_EQ(announced, stored.size());
  }
  EXPECT_EQ(Contents(stream), model);

  for (Load how : {Load::Serialize, Load::OneBlock, Load::ByteAfterHeader}) {
    SCOPED_TRACE(static_cast<int>(how));
    CDataMemZippedStream loaded;
    ASSERT_EQ(LoadInto(loaded, stored, how), eSaveSuccess);
    EXPECT_EQ(loaded.GetLength(), model.size());
    EXPECT_EQ(loaded.GetPageSize(), c.pageSize);
    // Loaded pages are stored again as they came, without being packed anew.
    if (c.emptyRecords == 0) {
      EXPECT_EQ(Stored(loaded), stored);
    }
    EXPECT_EQ(Contents(loaded), model);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZippedStreamRoundTrip,
    ::testing::Values(RoundTripCase{"empty", 0x10000, {}, 0, 0}, RoundTripCase{"one_byte", 1024, {{0, 1}}, 1, 0},
                      RoundTripCase{"two_pages_70000", 0x10000, {{0, 70000}}, 2, 0},
                      RoundTripCase{"whole_pages", 1024, {{0, 6 * 1024}}, 6, 0},
                      RoundTripCase{"pages_never_written", 1024, {{3 * 1024 + 5, 10}}, 4, 3},
                      RoundTripCase{"rewritten_after_packing", 1024, {{0, 9000}, {1000, 2500}, {8990, 20}}, 9, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZippedStream, PythonRebuildsWhatTheStreamStoresAndTheStreamReadsWhatPythonWrites) {
  // Runs of zeros make whole zero pages, which Python writes as empty records.
  Bytes plain = Mixed(0, 9 * 0x10000 + 1234);
  std::fill(plain.begin() + 2 * 0x10000, plain.begin() + 4 * 0x10000, 0);
  const fs::path file = root / "body.zs";
  {
    CRawFileZippedStream stream(W(file).c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0);
    stream.Write(plain.data(), static_cast<UINT>(plain.size()));
  }
  const std::string written = ReadFile(file);
  EXPECT_EQ(PythonUnpack(Bytes(written.begin(), written.end())), plain);

  WriteFile(root / "plain", std::string(plain.begin(), plain.end()));
  ASSERT_EQ(RunProgram({u"/usr/bin/python3", Tool(), u"pack", W(root / "plain"), W(root / "py.zs"), u"65536"}), 0);
  const std::string fromPython = ReadFile(root / "py.zs");
  EXPECT_EQ(RecordLengths(Bytes(fromPython.begin(), fromPython.end()))[2], 0u);
  CRawFileZippedStream stream(W(root / "py.zs").c_str(), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_EQ(Contents(stream), plain);
  CDataMemZippedStream loaded;
  ASSERT_EQ(LoadInto(loaded, Bytes(fromPython.begin(), fromPython.end()), Load::OneBlock), eSaveSuccess);
  EXPECT_EQ(Contents(loaded), plain);
}

struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  bool loadFails;  // else loading passes and reading the damaged page fails
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ZippedStreamDamage : public ZippedStream, public ::testing::WithParamInterface<DamageCase> {};

// A stored form of three pages of 1024 bytes (2500 bytes) is damaged: both ways of loading report
// it, and no damaged page is ever read back as zeros.
TEST_P(ZippedStreamDamage, IsReportedNeverReadAsZeros) {
  const DamageCase& c = GetParam();
  const Bytes plain = Pattern(2500);
  Bytes stored;
  {
    CDataMemZippedStream source(1024);
    source.Write(plain.data(), 2500);
    stored = Stored(source);
  }
  c.damage(stored);
  for (Load how : {Load::Serialize, Load::OneBlock}) {
    SCOPED_TRACE(how == Load::Serialize ? "Serialize" : "serializer");
    CDataMemZippedStream loaded;
    const eSaveStatus_ status = LoadInto(loaded, stored, how);
    if (c.loadFails) {
      EXPECT_EQ(status, eSaveIOError);
      continue;
    }
    ASSERT_EQ(status, eSaveSuccess);
    Bytes first(1024);
    EXPECT_EQ(loaded.Read(first.data(), 1024), 1024u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), plain.begin()));
    Bytes rest(1476);
    EXPECT_THROW(loaded.Read(rest.data(), 1476), eSaveStatus_);
    try {
      loaded.Seek(1024, eSeekBegin);
      loaded.Read(rest.data(), 10);
      ADD_FAILURE() << "damaged page read";
    } catch (eSaveStatus_ s) {
      EXPECT_EQ(s, eSaveIOError);
    }
    // Storing it again is refused too.
    EXPECT_THROW(Stored(loaded), eSaveStatus_);
  }
  EXPECT_NE(LogText().find("eSaveIOError Exception!!!"), std::string::npos);
}

// Offset of the packed bytes of page i of the three-page form.
size_t PageData(const Bytes& stored, int page) {
  size_t at = 12;
  for (int i = 0; i < page; ++i) at += 4 + GetLE(stored, at);
  return at + 4;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZippedStreamDamage,
    ::testing::Values(
        DamageCase{"header_cut", [](Bytes& s) { s.resize(7); }, true},
        DamageCase{"length_field_cut", [](Bytes& s) { s.resize(14); }, true},
        DamageCase{"page_record_cut", [](Bytes& s) { s.resize(PageData(s, 1) + 2); }, true},
        DamageCase{"page_record_missing", [](Bytes& s) { s.resize(PageData(s, 2) - 4); }, true},
        DamageCase{"length_beyond_pages", [](Bytes& s) { PutLE(s, 4, 4000); }, true},
        DamageCase{"no_page_size", [](Bytes& s) { PutLE(s, 0, 0); }, true},
        DamageCase{"page_size_beyond_the_bound", [](Bytes& s) { PutLE(s, 0, kMaxZippedPageSize + 1); }, true},
        // The record is whole but its deflate stream stops early.
        DamageCase{"deflate_stream_cut",
                   [](Bytes& s) {
                     const size_t at = PageData(s, 1);
                     const UINT size = GetLE(s, at - 4);
                     PutLE(s, at - 4, size - 3);
                     s.erase(s.begin() + static_cast<ptrdiff_t>(at + size - 3), s.begin() + static_cast<ptrdiff_t>(at + size));
                   },
                   false},
        DamageCase{"deflate_block_invalid",
                   [](Bytes& s) {
                     const size_t at = PageData(s, 1);
                     std::fill_n(s.begin() + static_cast<ptrdiff_t>(at), GetLE(s, at - 4), 0xFF);
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored forms kept in the fuzz target's seed corpus.
Bytes CorpusFile(const char* name) {
  std::ifstream in(fs::path(KOR_TEST_SOURCE_DIR) / "../fuzz/zipped_page_stream" / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ZippedStream, APageInflatesNoFurtherThanItsPageSize) {
  // 4 MiB of zeros packed as one page of 64 KiB.
  const Bytes stored = CorpusFile("page_inflates_beyond_page_size.bin");
  ASSERT_EQ(GetLE(stored, 0), 0x10000u);
  const int before = PlainPages();
  CDataMemZippedStream loaded;
  ASSERT_EQ(LoadInto(loaded, stored, Load::Serialize), eSaveSuccess);
  Bytes page(0x10000);
  EXPECT_THROW(loaded.Read(page.data(), 0x10000), eSaveStatus_);
  // The plain form never grew past the one page it may hold.
  EXPECT_LE(PlainPages() - before, 1);
}

TEST_F(ZippedStream, APageSizeBeyondTheBoundIsADamagedForm) {
  const Bytes stored = CorpusFile("huge_page_size.bin");
  ASSERT_GT(GetLE(stored, 0), kMaxZippedPageSize);
  for (Load how : {Load::Serialize, Load::OneBlock}) {
    CDataMemZippedStream loaded;
    EXPECT_EQ(LoadInto(loaded, stored, how), eSaveIOError);
  }
  EXPECT_NE(LogText().find("Zipped stream page size out of range."), std::string::npos);
}

TEST_F(ZippedStream, APageNeverWrittenStaysSoWhenReadAndStoredAgain) {
  // Once stored as a deflate stream of no bytes, which loads as a damaged page.
  CDataMemZippedStream loaded;
  ASSERT_EQ(LoadInto(loaded, CorpusFile("unwritten_page_read_and_stored.bin"), Load::Serialize), eSaveSuccess);
  EXPECT_EQ(Contents(loaded), Bytes(0x10000, 0));
  const Bytes again = Stored(loaded);
  EXPECT_EQ(RecordLengths(again), std::vector<UINT>{0});
  CDataMemZippedStream back;
  ASSERT_EQ(LoadInto(back, again, Load::OneBlock), eSaveSuccess);
  EXPECT_EQ(Contents(back), Bytes(0x10000, 0));
}

class ZippedStreamPaging : public ZippedStream, public ::testing::WithParamInterface<const char16_t*> {
 protected:
  const char16_t* CommandLine() const override { return GetParam(); }
};

// Pages of 4096 bytes, far below the 16 plain pages that make every allocation pack: writers have
// the page before the one they finish packed, readers unpack two pages ahead and drop the page
// before the one they finish. The same with "ConcurrentZip" 0, where all of it happens at once.
TEST_P(ZippedStreamPaging, WritersPackAndReadersDropThePagesBehindThem) {
  const bool atOnce = std::u16string(GetParam()).find(u"ConcurrentZip 0") != std::u16string::npos;
  const Bytes plain = Mixed(0, 6 * 4096);
  CDataMemZippedStream stream(4096);
  stream.Write(plain.data(), static_cast<UINT>(plain.size()));
  if (atOnce) {
    EXPECT_EQ(PlainPages(), 2);
  }
  stream.WaitDone();
  EXPECT_EQ(PlainPages(), 2);  // pages 0 and 5

  stream.Seek(0, eSeekBegin);
  Bytes read(4 * 4096);
  ASSERT_EQ(stream.Read(read.data(), 4 * 4096), 4u * 4096);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), plain.begin()));
  stream.WaitDone();
  EXPECT_EQ(PlainPages(), 4);  // 0, 3, 4 read ahead and 5; 1 and 2 dropped

  stream.Seek(2 * 4096 + 100, eSeekBegin);
  Bytes again(10);
  ASSERT_EQ(stream.Read(again.data(), 10), 10u);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), plain.begin() + 2 * 4096 + 100));
  EXPECT_EQ(PlainPages(), 5);
  EXPECT_EQ(Contents(stream), plain);
}

INSTANTIATE_TEST_SUITE_P(Switch, ZippedStreamPaging,
                         ::testing::Values(u"VorlanexV", u"VorlanexV -ConcurrentZip 0", u"VorlanexV -ConcurrentZip 3"),
                         [](const auto& info) { return std::to_string(info.index); });

struct SeekLockCase {
  const char* name;
  LONG offset;
  bool throws;
};
void PrintTo(const SeekLockCase& c, std::ostream* os) { *os << c.name; }

class ZippedStreamSeekLock : public ZippedStream, public ::testing::WithParamInterface<SeekLockCase> {};

// The stream holds the lock of the page it last wrote; a seek gives it up, also when it throws.
// A clone on another thread needs that lock.
TEST_P(ZippedStreamSeekLock, GivesUpThePageLock) {
  const SeekLockCase& c = GetParam();
  const Bytes plain = Pattern(3000);
  CDataMemZippedStream stream(1024);
  stream.Write(plain.data(), 3000);
  if (c.throws) {
    EXPECT_THROW(stream.Seek(c.offset, eSeekBegin), eSaveStatus_);
    EXPECT_EQ(stream.GetPosition(), 3000u);
    EXPECT_NE(LogText().find("eSaveIOError Exception!!!"), std::string::npos);
  } else {
    EXPECT_EQ(stream.Seek(c.offset, eSeekBegin), static_cast<ULONG>(c.offset));
  }
  std::atomic<bool> done{false};
  CDataMemZippedStream copy(1024);
  std::thread cloner([&] {
    copy.Clone(&stream);
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done) << "the page lock is still held";
  stream.Seek(0, eSeekBegin);  // lets a blocked clone finish
  cloner.join();
  EXPECT_EQ(Contents(copy), plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZippedStreamSeekLock,
                         ::testing::Values(SeekLockCase{"valid", 10, false}, SeekLockCase{"negative", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Helpers are taken two per stream, handed back when a stream dies (after its jobs ran) and reused;
// stopping the pool ends them, and streams made afterwards work on their own thread.
TEST_F(ZippedStream, HelperThreadsArePooledReusedAndStopped) {
  const Bytes plain = Mixed(0, 40 * 1024);
  std::thread([] {}).join();  // a sanitizer may start a thread of its own with the first thread
  const int base = ProcessThreads();
  {
    CDataMemZippedStream stream(1024);
    stream.Write(plain.data(), static_cast<UINT>(plain.size()));
  }  // destroyed with jobs queued
  EXPECT_EQ(ProcessThreads(), base + 2);
  {
    CDataMemZippedStream first(1024), second(1024);
    first.Write(plain.data(), static_cast<UINT>(plain.size()));
    second.Clone(&first);
    EXPECT_EQ(Contents(second), plain);
  }
  EXPECT_EQ(ProcessThreads(), base + 4);

  CDataMemZippedStream::StopThreadPool();
  for (int i = 0; i < 200 && ProcessThreads() != base; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ProcessThreads(), base);
  CDataMemZippedStream after(1024);
  after.Write(plain.data(), static_cast<UINT>(plain.size()));
  EXPECT_EQ(Contents(after), plain);
  CDataMemZippedStream loaded;
  ASSERT_EQ(LoadInto(loaded, Stored(after), Load::Serialize), eSaveSuccess);
  EXPECT_EQ(Contents(loaded), plain);
  EXPECT_EQ(ProcessThreads(), base);
}

TEST_F(ZippedStream, CloneCopiesBothPageFormsOrAppendsAPlainStream) {
  const Bytes plain = Mixed(0, 5000);
  CDataMemZippedStream source(1024);
  source.Write(plain.data(), 5000);
  source.WaitDone();
  const int before = PlainPages();
  CDataMemZippedStream copy(1024);
  copy.Clone(&source);
  EXPECT_EQ(PlainPages(), 2 * before);  // plain forms copied as they are, packed ones stay packed
  EXPECT_EQ(copy.GetPosition(), 5000u);
  EXPECT_EQ(Stored(copy), Stored(source));
  EXPECT_EQ(Contents(copy), plain);

  CDataMemStream memory(0x100, false);
  memory.Write(plain.data(), 5000);
  CDataMemZippedStream fromPlain(1024);
  fromPlain.Clone(&memory);
  EXPECT_EQ(Contents(fromPlain), plain);
}

TEST_F(ZippedStream, FileStreamLoadsOnReadAndWritesOnlyIntoAnEmptyFile) {
  const Bytes plain = Pattern(70000);
  const fs::path file = root / "one.zs";
  {
    CRawFileZippedStream stream(W(file).c_str(), GENERIC_WRITE, CREATE_ALWAYS, 0);
    stream.Write(plain.data(), 70000);
  }
  const std::string stored = ReadFile(file);
  ASSERT_GE(stored.size(), 12u);
  {
    CRawFileZippedStream stream(W(file).c_str(), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    EXPECT_EQ(Contents(stream), plain);
  }
  {
    // Read-write access loads nothing, and a file that is not empty is never written.
    CRawFileZippedStream stream(W(file).c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
    EXPECT_EQ(stream.GetLength(), 0u);
    stream.Write(plain.data(), 100);
  }
  EXPECT_EQ(ReadFile(file), stored);
  {
    HANDLE handle = CreateFileW(W(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CRawFileZippedStream stream(handle);
    EXPECT_EQ(Contents(stream), plain);
  }
  {
    const fs::path missing = root / "no" / "such.zs";
    CRawFileZippedStream stream(W(missing).c_str(), GENERIC_READ, OPEN_EXISTING, 0);
    stream.Write(plain.data(), 10);
    EXPECT_EQ(stream.GetLength(), 10u);
    EXPECT_FALSE(fs::exists(missing));
  }
}

// The memory-file stream, the paged file and the paged COM stream hold zipped page streams unless
// given another stream.
TEST_F(ZippedStream, PagedFilesAndComStreamsHoldZippedStreams) {
  const Bytes plain = Pattern(70000);
  CDataMemFileStream fileStream;
  fileStream.Write(plain.data(), 70000);
  const Bytes stored = Stored(fileStream);
  ASSERT_GE(stored.size(), 12u);
  EXPECT_EQ(GetLE(stored, 0), 0x10000u);
  EXPECT_EQ(GetLE(stored, 8), 2u);
  CDataMemZippedStream loaded;
  ASSERT_EQ(LoadInto(loaded, stored, Load::Serialize), eSaveSuccess);
  EXPECT_EQ(Contents(loaded), plain);

  CKorMemFilePaged file(true);
  EXPECT_NE(dynamic_cast<CDataMemZippedStream*>(file.AccessMemStream()), nullptr);
  auto* com = new CKorIStreamPaged();
  com->AddRef();
  EXPECT_NE(dynamic_cast<CDataMemZippedStream*>(com->AccessMemStream()), nullptr);
  ULONG written = 0;
  EXPECT_EQ(com->Write(plain.data(), 70000, &written), S_OK);
  EXPECT_EQ(Contents(*com->AccessMemStream()), plain);
  com->Release();
}

// Size in MiB of the volume test: KOR_ZIPSTREAM_TEST_MIB, 64 unless set (1024 for the full run).
uint64_t VolumeBytes() {
  const char* text = std::getenv("KOR_ZIPSTREAM_TEST_MIB");
  const long mib = text ? std::atol(text) : 0;
  return static_cast<uint64_t>(mib > 0 && mib < 4096 ? mib : 64) << 20;
}

// Reads stream from 0 in odd-sized chunks and compares with the mixed data.
void ExpectMixed(CDataStream& stream, uint64_t total) {
  stream.Seek(0, eSeekBegin);
  constexpr UINT kChunk = 0x10000 + 3;
  Bytes got(kChunk), want(kChunk);
  for (uint64_t at = 0; at < total; at += kChunk) {
    const UINT n = static_cast<UINT>(std::min<uint64_t>(kChunk, total - at));
    ASSERT_EQ(stream.Read(got.data(), n), n) << at;
    mixeddata::Fill(at, want.data(), n);
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, want.begin())) << "bytes differ in [" << at << ", +" << n << ")";
  }
  EXPECT_EQ(stream.Read(got.data(), 1), 0u);
}

class ZippedStreamVolume : public ZippedStream {};

// Mixed data written in 64 KiB pages, stored through the serializer, loaded into a new stream and
// read back from both, with packing and unpacking on the helpers all along.
TEST_F(ZippedStreamVolume, MixedDataWrittenStoredLoadedAndRead) {
  const uint64_t total = VolumeBytes();
  CDataMemStream stored(0x100000);
  {
    CDataMemZippedStream stream(0x10000);
    constexpr UINT kChunk = (1 << 20) + 7;
    Bytes chunk(kChunk);
    for (uint64_t at = 0; at < total; at += kChunk) {
      const UINT n = static_cast<UINT>(std::min<uint64_t>(kChunk, total - at));
      mixeddata::Fill(at, chunk.data(), n);
      stream.Write(chunk.data(), n);
    }
    ASSERT_EQ(stream.GetLength(), total);
    CDataStream* serializer = stream.GetSerializer(true);
    const ULONG announced = serializer->GetLength();
    Bytes buffer(0x20000);
    while (UINT got = serializer->Read(buffer.data(), 0x20000)) stored.Write(buffer.data(), got);
    stream.FreeSerializer(serializer);
    EXPECT_EQ(stored.GetLength(), announced);
    EXPECT_LT(stored.GetLength(), total);
    ExpectMixed(stream, total);
  }
  CDataMemZippedStream loaded;
  stored.Seek(0, eSeekBegin);
  loaded.Serialize(&stored, false);
  ASSERT_EQ(loaded.GetLength(), total);
  ExpectMixed(loaded, total);
}

// Streams made, filled, stored, loaded and destroyed on several threads at once share the pool.
TEST_F(ZippedStreamVolume, StreamsOnSeveralThreadsShareThePool) {
  const Bytes plain = Mixed(0, (1 << 20) + 99);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        CDataMemZippedStream stream(0x4000);
        stream.Write(plain.data(), static_cast<UINT>(plain.size()));
        CDataMemZippedStream loaded;
        if (LoadInto(loaded, Stored(stream), Load::OneBlock) == eSaveSuccess && Contents(loaded) == plain) ++good;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, 12);
}

}  // namespace
