#include "foundation/streams/file_stream.h"

#include <gtest/gtest.h>

#include "foundation/streams/istream_paged.h"
#include "foundation/streams/mem_file_paged.h"
#include "foundation/streams/memory_stream.h"
#include "foundation/streams/raw_file_stream.h"
#include "foundation/streams/stream_helpers.h"
#include "foundation/tests/config_test_env.h"
#include "platform/com/com_ptr.h"
#include "foundation/tests/stream_test_support.h"
#include "platform/win/errors.h"
#include "platform/win/handle.h"

using streamtest::Contents;
using streamtest::Pattern;

namespace {

class FileStreams : public kortest::ConfigEnv {
 protected:
  std::u16string Path(const char* name) const { return win::ToUtf16((root / name).string()); }
  std::vector<BYTE> FileBytes(const char* name) const {
    const std::string text = ReadFile(root / name);
    return std::vector<BYTE>(text.begin(), text.end());
  }
  void MakeFile(const char* name, const std::vector<BYTE>& bytes) const {
    WriteFile(root / name, std::string(bytes.begin(), bytes.end()));
  }
};

// Runs f, which must throw CFileException*; returns its cause.
template <class F>
int FileExceptionCause(F f) {
  try {
    f();
  } catch (CFileException* e) {
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  } catch (...) {
    return -100;
  }
  return -1;
}

TEST_F(FileStreams, FileStreamWorksOnADuplicateSharingThePosition) {
  CFile file(Path("a.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite);
  const auto bytes = Pattern(100);
  {
    CDataFileStream stream(file);
    ASSERT_NE(stream.GetFile(), &file);
    stream.Write(bytes.data(), 100);
    EXPECT_EQ(file.GetPosition(), 100u);
    EXPECT_EQ(stream.Seek(-10, eSeekEnd), 90u);
    BYTE buffer[20] = {};
    EXPECT_EQ(stream.Read(buffer, 20), 10u);
    EXPECT_TRUE(std::equal(buffer, buffer + 10, bytes.begin() + 90));
    EXPECT_EQ(FileExceptionCause([&] { stream.Seek(-1, eSeekBegin); }), CFileException::badSeek);
  }
  // The caller's file outlives the stream's duplicate.
  file.Write("xy", 2);
  EXPECT_EQ(file.GetLength(), 102u);
}

TEST_F(FileStreams, FileStreamCutsPositionsAndLengthsTo32Bits) {
  CFile file(Path("big.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite);
  file.SetLength(0x140000003ull);  // sparse
  CDataFileStream stream(file);
  EXPECT_EQ(stream.GetLength(), 0x40000003u);
  EXPECT_EQ(stream.Seek(0, eSeekEnd), 0x40000003u);
  EXPECT_EQ(stream.GetPosition(), 0x40000003u);
}

TEST_F(FileStreams, FileStreamStoresExactBytesOnDisk) {
  CDataMemStream source(0x1000, false);
  const auto bytes = Pattern(0x20011);
  source.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  source.Seek(0, eSeekBegin);
  {
    CFile file(Path("stored.bin").c_str(), CFile::modeCreate | CFile::modeWrite);
    CDataFileStream stream(file);
    source.Serialize(&stream, true);
  }
  EXPECT_EQ(FileBytes("stored.bin"), bytes);

  CFile file(Path("stored.bin").c_str(), CFile::modeRead);
  CDataFileStream stream(file);
  CDataMemStream loaded;
  loaded.Clone(&stream);
  EXPECT_EQ(Contents(loaded), bytes);
}

TEST_F(FileStreams, MemFileStreamPersistsInItsMemoryStreamsForm) {
  CDataMemFileStream stream(false, false);
  const auto bytes = Pattern(0x20001);
  stream.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  EXPECT_EQ(stream.GetLength(), bytes.size());
  EXPECT_EQ(stream.GetSerializer(true), stream.GetMemFile()->AccessMemStream());

  CDataMemStream stored;
  stream.Seek(0, eSeekBegin);
  stream.Serialize(&stored, true);
  EXPECT_EQ(Contents(stored), bytes);

  CDataMemFileStream copy(false, false);
  copy.Clone(&stored);
  EXPECT_EQ(Contents(copy), bytes);
}

// A memory stream that tells when it dies.
class WatchedStream : public CDataMemStream {
 public:
  explicit WatchedStream(bool* destroyed) : CDataMemStream(0x100, false), mDestroyed(destroyed) {}
  ~WatchedStream() override { *mDestroyed = true; }

 private:
  bool* mDestroyed;
};

TEST_F(FileStreams, MemFilePagedIsACFileOverItsStream) {
  bool destroyed = false;
  CDataStream* kept = nullptr;
  {
    CKorMemFilePaged file(new WatchedStream(&destroyed));
    CFile& asFile = file;
    asFile.Write("abcdef", 6);
    EXPECT_EQ(asFile.GetLength(), 6u);
    EXPECT_EQ(asFile.Seek(0x100000002ll, CFile::begin), 2u);  // offset cut to 32 bits
    char buffer[8] = {};
    EXPECT_EQ(asFile.Read(buffer, 8), 4u);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(asFile.GetPosition(), 6u);
    EXPECT_FALSE(asFile.Open(Path("x").c_str(), CFile::modeRead));
    EXPECT_EQ(asFile.Duplicate(), nullptr);
    EXPECT_TRUE(asFile.GetFilePath().IsEmpty());
    asFile.Close();
    asFile.SetLength(0);
    EXPECT_EQ(asFile.GetLength(), 6u);

    kept = file.GetMemStream();
    EXPECT_EQ(file.AccessMemStream(), nullptr);
    EXPECT_EQ(FileExceptionCause([&] { asFile.Write("x", 1); }), CFileException::invalidFile);
  }
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(Contents(*kept).size(), 6u);
  delete kept;
  EXPECT_TRUE(destroyed);

  destroyed = false;
  { CKorMemFilePaged owner(new WatchedStream(&destroyed)); }
  EXPECT_TRUE(destroyed);
}

struct WindowCase {
  const char* name;
  ULONG start, size;
  size_t fileSize;
  ULONG length;       // GetLength
  LONG seek;          // then Seek(seek, origin)
  int origin;
  ULONG position;     // its result
  ULONG at;           // GetPosition then
  UINT readCount;     // then Read(readCount)
  UINT read;          // bytes read, from file offset start + position
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class RawFileWindows : public FileStreams, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(RawFileWindows, MapPositionsAndClipReads) {
  const WindowCase& c = GetParam();
  const auto bytes = Pattern(c.fileSize);
  MakeFile("w.bin", bytes);
  HANDLE h = CreateFileW(Path("w.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CRawFileStream stream(h, c.start, c.size, true);
  EXPECT_EQ(stream.GetLength(), c.length);
  EXPECT_EQ(stream.Seek(c.seek, static_cast<tagSEEK_ORIGIN>(c.origin)), c.position);
  EXPECT_EQ(stream.GetPosition(), c.at);
  std::vector<BYTE> buffer(c.readCount);
  ASSERT_EQ(stream.Read(buffer.data(), c.readCount), c.read);
  if (c.read) {
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.read, bytes.begin() + c.start + c.at));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawFileWindows,
    ::testing::Values(WindowCase{"window_end", 100, 50, 200, 50, 0, 2, 50, 50, 10, 0},
                      WindowCase{"window_read_clipped", 100, 50, 200, 50, 30, 0, 30, 30, 80, 20},
                      WindowCase{"window_from_end", 100, 50, 200, 50, -5, 2, 45, 45, 80, 5},
                      WindowCase{"before_window", 100, 50, 200, 50, -1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 10, 0},
                      WindowCase{"open_window", 100, 0, 200, 100, -10, 2, 90, 90, 80, 10},
                      WindowCase{"open_window_past_file", 100, 0, 40, 0xFFFFFFFF, 0, 0, 0, 0, 10, 0},
                      WindowCase{"whole_file", 0, 0, 200, 200, 150, 0, 150, 150, 80, 50},
                      // A failed seek leaves the file pointer where it was.
                      WindowCase{"negative_target", 0, 0, 200, 200, -1, 0, 0xFFFFFFFF, 0, 10, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStreams, RawFileByNameWritesExactBytesAndReportsFailedWrites) {
  const auto bytes = Pattern(0x20005);
  {
    CRawFileStream stream(Path("raw.bin").c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(stream.Good());
    CDataMemStream source;
    source.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    stream.Clone(&source);
    EXPECT_EQ(stream.GetLength(), bytes.size());
  }
  EXPECT_EQ(FileBytes("raw.bin"), bytes);

  CRawFileStream readOnly(Path("raw.bin").c_str(), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, 0);
  EXPECT_EQ(FileExceptionCause([&] { readOnly.Write("x", 1); }), CFileException::accessDenied);
  EXPECT_EQ(FileBytes("raw.bin"), bytes);

  CRawFileStream full(u"/dev/full", GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_WRITE, 0);
  if (std::filesystem::exists("/dev/full")) {
    ASSERT_TRUE(full.Good());
    EXPECT_EQ(FileExceptionCause([&] { full.Write(bytes.data(), 100); }), CFileException::diskFull);
  }

  CRawFileStream missing(Path("missing.bin").c_str(), GENERIC_READ, OPEN_EXISTING, 0, 0);
  EXPECT_TRUE(missing.Bad());
  EXPECT_EQ(missing.GetFile(), INVALID_HANDLE_VALUE);
}

TEST_F(FileStreams, RawFileLeavesAHandleOpenUnlessItCloses) {
  MakeFile("h.bin", Pattern(10));
  HANDLE h = CreateFileW(Path("h.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  { CRawFileStream stream(h, 0, 0, false); }
  BYTE b[10];
  DWORD read = 0;
  EXPECT_TRUE(::ReadFile(h, b, 10, &read, nullptr));
  EXPECT_EQ(read, 10u);
  { CRawFileStream stream(h, 0, 0, true); }
  EXPECT_FALSE(CloseHandle(h));
}

struct InterfaceCase {
  const char* name;
  IID iid;
  HRESULT result;
};
void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.name; }

class IStreamPagedInterfaces : public FileStreams, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(IStreamPagedInterfaces, QueryInterfaceAnswers) {
  auto* stream = new CKorIStreamPaged(new CDataMemStream());
  stream->AddRef();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(stream->QueryInterface(GetParam().iid, &out), GetParam().result);
  if (GetParam().result == S_OK) {
    EXPECT_EQ(out, static_cast<IStream*>(stream));
    EXPECT_EQ(stream->Release(), 1u);
  } else {
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(stream->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IStreamPagedInterfaces,
                         ::testing::Values(InterfaceCase{"unknown", IID_IUnknown, S_OK},
                                           InterfaceCase{"stream", IID_IStream, S_OK},
                                           InterfaceCase{"sequential", IID_ISequentialStream, E_NOTIMPL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStreams, IStreamPagedReadsWritesAndSeeksItsMemoryStream) {
  bool destroyed = false;
  IStreamPtr stream(new CKorIStreamPaged(new WatchedStream(&destroyed)));
  const auto bytes = Pattern(300);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(bytes.data(), 300, &written), S_OK);
  EXPECT_EQ(written, 300u);
  LARGE_INTEGER move{};
  move.QuadPart = 0x100000003ll;  // low 32 bits only
  ULARGE_INTEGER position{};
  position.QuadPart = ~0ull;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 3u);
  BYTE buffer[400];
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, 400, &read), S_OK);
  EXPECT_EQ(read, 297u);
  EXPECT_TRUE(std::equal(buffer, buffer + 297, bytes.begin() + 3));
  move.QuadPart = -1;
  EXPECT_THROW(stream->Seek(move, STREAM_SEEK_SET, &position), eSaveStatus_);
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), E_NOTIMPL);
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  stream = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST_F(FileStreams, IStreamPagedHandsItsMemoryStreamOver) {
  bool destroyed = false;
  auto* paged = new CKorIStreamPaged(new WatchedStream(&destroyed));
  paged->AddRef();
  paged->Write("abc", 3, nullptr);
  CDataStream* kept = paged->GetMemStream();
  paged->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(kept->GetLength(), 3u);
  delete kept;
}

struct HeaderCase {
  const char* name;
  std::vector<BYTE> bytes;
  bool preamble;
  ULONG afterPreamble;
  bool dbNumber;
  ULONG afterDbNumber;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

std::vector<BYTE> Header(size_t ffCount, std::vector<BYTE> tail) {
  std::vector<BYTE> bytes(ffCount, 0xFF);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}
const std::vector<BYTE> kTag = {'D', 0, 'B', 0, '_', 0, 'N', 0, '=', 0, 0, 0};
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LegacyHeader : public FileStreams, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(LegacyHeader, IsRecognisedOnlyWhenWhole) {
  const HeaderCase& c = GetParam();
  streamtest::VectorStream stream(c.bytes);
  EXPECT_EQ(StreamHelpers::ValidatePreamble(&stream), c.preamble);
  EXPECT_EQ(stream.GetPosition(), c.afterPreamble);
  int number = -7;
  EXPECT_EQ(StreamHelpers::ReadDbNumber(&stream, number), c.dbNumber);
  EXPECT_EQ(stream.GetPosition(), c.afterDbNumber);
  EXPECT_EQ(number, c.dbNumber ? 0x01020304 : -7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyHeader,
    ::testing::Values(HeaderCase{"whole", Header(32, kTag + std::vector<BYTE>{4, 3, 2, 1, 'b'}), true, 32, true, 48},
                      HeaderCase{"short_preamble", Header(20, {}), false, 20, false, 20},
                      HeaderCase{"one_byte_off", Header(31, std::vector<BYTE>{0xFE} + kTag), false, 32, false, 32},
                      HeaderCase{"other_tag", Header(32, {'D', 0, 'B', 0, '_', 0, 'X', 0, '=', 0, 0, 0, 4, 3, 2, 1}),
                                 true, 32, false, 32},
                      HeaderCase{"tag_without_zero", Header(32, {'D', 0, 'B', 0, '_', 0, 'N', 0, '=', 0, 1, 0, 4, 3, 2, 1}),
                                 true, 32, false, 32},
                      HeaderCase{"number_cut_short", Header(32, kTag + std::vector<BYTE>{4, 3}), true, 32, false, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyHeaderConstant, PreambleIs32BytesOfFF) {
  static_assert(sizeof(g_Preamble) == 32);
  const auto* bytes = reinterpret_cast<const BYTE*>(g_Preamble);
  EXPECT_TRUE(std::all_of(bytes, bytes + 32, [](BYTE b) { return b == 0xFF; }));
}

}  // namespace
