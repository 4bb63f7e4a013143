#include "foundation/streams/data_istream.h"

#include <gtest/gtest.h>

#include "foundation/streams/memory_stream.h"
#include "foundation/tests/config_test_env.h"
#include "foundation/tests/stream_test_support.h"
#include "platform/com/memory_stream.h"
#include "platform/mfc/exceptions.h"

using streamtest::Contents;
using streamtest::Pattern;

namespace {

// An IStream on the stack with a visible reference count and scripted failures.
class FakeStream : public IStream {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (failRead) return STG_E_READFAULT;
    const ULONG n = std::min<ULONG>(cb, static_cast<ULONG>(data.size() - std::min<size_t>(position, data.size())));
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(position), n, static_cast<BYTE*>(pv));
    position += n;
    if (pcbRead) *pcbRead = n;
    return n < cb ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    writes.push_back(cb);
    const ULONG n = cb > writeLimit ? writeLimit : cb;
    if (data.size() < position + n) data.resize(position + n);
    std::copy_n(static_cast<const BYTE*>(pv), n, data.begin() + static_cast<ptrdiff_t>(position));
    position += n;
    if (pcbWritten) *pcbWritten = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    if (failSeek) return STG_E_INVALIDFUNCTION;
    const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(position) : int64_t(data.size());
    position = static_cast<size_t>(base + move.QuadPart);
    if (newPosition) newPosition->QuadPart = position + positionBias;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
    if (failStat) return E_NOTIMPL;
    EXPECT_EQ(flags, STATFLAG_NONAME);
    *stat = STATSTG{};
    stat->cbSize.QuadPart = data.size() + positionBias;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

  ULONG refs = 1;
  std::vector<BYTE> data;
  size_t position = 0;
  ULONGLONG positionBias = 0;  // added to the positions and sizes it reports
  ULONG writeLimit = ~0u;
  bool failRead = false, failSeek = false, failStat = false;
  std::vector<ULONG> writes;
};

template <class F>
int FileExceptionCause(F f, LONG* osError = nullptr) {
  try {
    f();
  } catch (CFileException* e) {
    const int cause = e->m_cause;
    if (osError) *osError = e->m_lOsError;
    e->Delete();
    return cause;
  } catch (...) {
    return -100;
  }
  return -1;
}

class DataIStream : public kortest::ConfigEnv {};

TEST_F(DataIStream, NewAdapterIsAnEmptyGrowableStream) {
  CDataIStream stream;
  EXPECT_EQ(stream.GetLength(), 0u);
  const auto bytes = Pattern(10);
  stream.Write(bytes.data(), 10);
  EXPECT_EQ(stream.GetPosition(), 10u);
  EXPECT_EQ(stream.Seek(0, eSeekBegin), 0u);
  BYTE buffer[20] = {};
  EXPECT_EQ(stream.Read(buffer, 20), 10u);
  EXPECT_TRUE(std::equal(buffer, buffer + 10, bytes.begin()));
  EXPECT_EQ(stream.Read(buffer, 0), 0u);
  EXPECT_EQ(stream.GetLength(), 10u);
}

struct FailureCase {
  const char* name;
  std::function<void(FakeStream&)> arrange;
  std::function<void(CDataIStream&)> act;
  int cause;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DataIStreamFailures : public DataIStream, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DataIStreamFailures, BecomeFileExceptions) {
  FakeStream fake;
  fake.data = Pattern(8);
  GetParam().arrange(fake);
  CDataIStream stream(&fake, false);
  LONG osError = 0;
  EXPECT_EQ(FileExceptionCause([&] { GetParam().act(stream); }, &osError), GetParam().cause);
  EXPECT_EQ(osError, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataIStreamFailures,
    ::testing::Values(
        FailureCase{"seek_fails", [](FakeStream& f) { f.failSeek = true; },
                    [](CDataIStream& s) { s.Seek(1, eSeekBegin); }, CFileException::badSeek},
        FailureCase{"position_fails", [](FakeStream& f) { f.failSeek = true; },
                    [](CDataIStream& s) { s.GetPosition(); }, CFileException::badSeek},
        FailureCase{"seek_to_4_GiB", [](FakeStream& f) { f.positionBias = 0x100000000ull; },
                    [](CDataIStream& s) { s.Seek(0, eSeekBegin); }, CFileException::badSeek},
        FailureCase{"read_fails", [](FakeStream& f) { f.failRead = true; },
                    [](CDataIStream& s) {
                      BYTE b[4];
                      s.Read(b, 4);
                    },
                    CFileException::genericException},
        FailureCase{"short_write", [](FakeStream& f) { f.writeLimit = 3; },
                    [](CDataIStream& s) { s.Write("abcd", 4); }, CFileException::genericException}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataIStream, RealStreamRefusesNegativeSeeksWithBadSeek) {
  CDataIStream stream;
  EXPECT_EQ(FileExceptionCause([&] { stream.Seek(-1, eSeekBegin); }), CFileException::badSeek);
}

TEST_F(DataIStream, ReportsLowBitsAndZeroLengthWhenUnknown) {
  FakeStream fake;
  fake.data = Pattern(8);
  fake.positionBias = 0xFFFFFFF0ull;
  CDataIStream stream(&fake, false);
  EXPECT_EQ(stream.Seek(0, eSeekBegin), 0xFFFFFFF0u);  // largest positions still fit
  EXPECT_EQ(stream.GetLength(), 0xFFFFFFF8u);
  fake.failStat = true;
  EXPECT_EQ(stream.GetLength(), 0u);
}

TEST_F(DataIStream, ReferencesFollowTheOwnershipFlag) {
  FakeStream fake;
  { CDataIStream borrowed(&fake, false); }
  EXPECT_EQ(fake.refs, 1u);
  {
    CDataIStream owning(&fake, true);  // takes over the caller's reference
    fake.AddRef();
    CDataIStream copy(owning);
    EXPECT_EQ(fake.refs, 3u);
    CDataIStream assigned(&fake, false);
    assigned = copy;
    EXPECT_EQ(fake.refs, 4u);
    assigned = assigned;
    EXPECT_EQ(fake.refs, 4u);
  }
  EXPECT_EQ(fake.refs, 1u);
  {
    IStreamPtr smart(static_cast<IStream*>(&fake));
    CDataIStream adapter(smart);
    EXPECT_EQ(fake.refs, 3u);
    IStreamPtr handed = adapter.GetIStream();
    EXPECT_EQ(fake.refs, 4u);
  }
  EXPECT_EQ(fake.refs, 1u);
}

TEST_F(DataIStream, HandedOutStreamOutlivesTheAdapter) {
  IStreamPtr kept;
  {
    CDataIStream stream;
    stream.Write("hello", 5);
    kept = stream.GetIStream();
  }
  LARGE_INTEGER zero{};
  ASSERT_EQ(kept->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  char buffer[8] = {};
  ULONG read = 0;
  EXPECT_TRUE(SUCCEEDED(kept->Read(buffer, 8, &read)));
  EXPECT_EQ(read, 5u);
  EXPECT_STREQ(buffer, "hello");
}

TEST_F(DataIStream, CloneRewindsTheSourceAndWritesInTwoChunks) {
  CDataMemStream source;
  const auto bytes = Pattern(0x20001);
  source.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  FakeStream fake;
  CDataIStream stream(&fake, false);
  stream.Clone(&source);
  EXPECT_EQ(fake.writes, (std::vector<ULONG>{0x20000, 1}));
  EXPECT_EQ(fake.data, bytes);

  CDataIStream real;
  real.Clone(&source);
  real.Seek(0, eSeekBegin);
  CDataMemStream stored;
  real.Serialize(&stored, true);
  EXPECT_EQ(real.GetPosition(), 0u);
  EXPECT_EQ(Contents(stored), bytes);
}

}  // namespace
