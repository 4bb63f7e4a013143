#include "foundation/streams/memory_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "foundation/config/log_file.h"
#include "foundation/tests/config_test_env.h"
#include "foundation/tests/stream_test_support.h"

using streamtest::Contents;
using streamtest::Pattern;

namespace {

class ProbeStream : public CDataMemStream {
 public:
  using CDataMemStream::CDataMemStream;
  size_t Pages() const { return m_pages.size(); }
  UINT PageSize() const { return m_pageSize; }
};

class MemoryStream : public kortest::ConfigEnv {};

struct WriteOp {
  LONG seek;
  UINT count;
};
struct WriteCase {
  const char* name;
  std::vector<WriteOp> ops;
  size_t pages;
  UINT length;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class MemoryStreamWrites : public kortest::ConfigEnv, public ::testing::WithParamInterface<WriteCase> {};

// Pages of 16 bytes; every write is checked against a plain byte vector.
TEST_P(MemoryStreamWrites, AllocatesPagesAndKeepsBytes) {
  const WriteCase& c = GetParam();
  ProbeStream stream(16, false);
  std::vector<BYTE> model;
  BYTE seed = 1;
  for (const WriteOp& op : c.ops) {
    ASSERT_EQ(stream.Seek(op.seek, eSeekBegin), static_cast<ULONG>(op.seek));
    const std::vector<BYTE> bytes = Pattern(op.count, seed++);
    stream.Write(bytes.data(), op.count);
    if (op.count == 0) continue;
    if (model.size() < op.seek + op.count) model.resize(op.seek + op.count);
    std::copy(bytes.begin(), bytes.end(), model.begin() + op.seek);
  }
  EXPECT_EQ(stream.Pages(), c.pages);
  EXPECT_EQ(stream.GetLength(), c.length);
  EXPECT_EQ(Contents(stream), model);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryStreamWrites,
    ::testing::Values(WriteCase{"empty", {}, 0, 0}, WriteCase{"zero_length", {{7, 0}}, 0, 0},
                      WriteCase{"one_byte", {{0, 1}}, 1, 1}, WriteCase{"one_page", {{0, 16}}, 1, 16},
                      WriteCase{"page_and_one", {{0, 17}}, 2, 17}, WriteCase{"gap_after_seek", {{5, 1}}, 1, 6},
                      WriteCase{"inside_keeps_length", {{0, 20}, {3, 10}}, 2, 20},
                      WriteCase{"across_border", {{14, 4}}, 2, 18}, WriteCase{"far_seek", {{40, 1}}, 3, 41},
                      WriteCase{"many_pages", {{0, 100}, {50, 60}}, 7, 110}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeekCase {
  const char* name;
  LONG offset;
  int origin;
  int64_t expected;  // -1: throws eSaveIOError
};
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class MemoryStreamSeeks : public kortest::ConfigEnv, public ::testing::WithParamInterface<SeekCase> {};

// A stream of length 10 positioned at 4.
TEST_P(MemoryStreamSeeks, TargetsAreSigned32Bit) {
  const SeekCase& c = GetParam();
  ProbeStream stream(16, false);
  stream.Write(Pattern(10).data(), 10);
  stream.Seek(4, eSeekBegin);
  if (c.expected < 0) {
    EXPECT_THROW(
        {
          try {
            stream.Seek(c.offset, static_cast<tagSEEK_ORIGIN>(c.origin));
          } catch (eSaveStatus_ status) {
            EXPECT_EQ(status, eSaveIOError);
            throw;
          }
        },
        eSaveStatus_);
    EXPECT_EQ(stream.GetPosition(), 4u);
  } else {
    EXPECT_EQ(stream.Seek(c.offset, static_cast<tagSEEK_ORIGIN>(c.origin)), static_cast<ULONG>(c.expected));
    EXPECT_EQ(stream.GetPosition(), static_cast<ULONG>(c.expected));
  }
  EXPECT_EQ(stream.GetLength(), 10u);
  EXPECT_EQ(stream.Pages(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryStreamSeeks,
    ::testing::Values(SeekCase{"begin", 5, 0, 5}, SeekCase{"begin_negative", -1, 0, -1},
                      SeekCase{"end_minus_one", -1, 2, 9}, SeekCase{"current", 3, 1, 7},
                      SeekCase{"current_before_start", -5, 1, -1}, SeekCase{"past_end", 20, 2, 30},
                      SeekCase{"largest", INT32_MAX, 0, INT32_MAX}, SeekCase{"smallest", INT32_MIN, 0, -1},
                      SeekCase{"end_wraps_sign", INT32_MAX - 5, 2, -1}, SeekCase{"other_origin_is_end", 99, 7, 109}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryStream, NegativeSeekIsLoggedBeforeTheThrow) {
  const auto log = root / "streams.log";
  CKorLogFile().SetFileName(log.c_str());
  CDataMemStream stream;
  EXPECT_THROW(stream.Seek(-1, eSeekBegin), eSaveStatus_);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("eSaveIOError Exception!!!"), std::string::npos) << text;
  EXPECT_NE(text.find("MemDataStream"), std::string::npos) << text;
}

TEST_F(MemoryStream, ReadsStopAtTheLengthAndNeverMovePastIt) {
  ProbeStream stream(16, false);
  EXPECT_EQ(stream.GetLength(), 0u);
  BYTE buffer[40] = {};
  EXPECT_EQ(stream.Read(buffer, 40), 0u);
  EXPECT_EQ(stream.Pages(), 0u);

  const auto bytes = Pattern(30);
  stream.Write(bytes.data(), 30);
  stream.Seek(14, eSeekBegin);
  EXPECT_EQ(stream.Read(buffer, 0), 0u);
  EXPECT_EQ(stream.GetPosition(), 14u);
  ASSERT_EQ(stream.Read(buffer, 4), 4u);  // crosses the first page border
  EXPECT_TRUE(std::equal(buffer, buffer + 4, bytes.begin() + 14));
  EXPECT_EQ(stream.Read(buffer, 40), 12u);
  EXPECT_EQ(stream.GetPosition(), 30u);

  stream.Seek(50, eSeekBegin);
  EXPECT_EQ(stream.Read(buffer, 40), 0u);
  EXPECT_EQ(stream.GetPosition(), 50u);
  EXPECT_EQ(stream.GetLength(), 30u);
}

TEST_F(MemoryStream, WritePastTheLargestLengthThrowsAndChangesNothing) {
  ProbeStream stream(16, false);
  const auto bytes = Pattern(0x20);
  for (LONG at : {LONG(0x7FFFFFF0), LONG(INT32_MAX)}) {
    stream.Seek(at, eSeekBegin);
    EXPECT_THROW(stream.Write(bytes.data(), 0x20), eSaveStatus_);
    EXPECT_EQ(stream.GetPosition(), static_cast<ULONG>(at));
  }
  EXPECT_EQ(stream.GetLength(), 0u);
  EXPECT_EQ(stream.Pages(), 0u);
}

TEST_F(MemoryStream, AgreesWithAPlainVectorOverMixedOperations) {
  ProbeStream stream(7, false);  // odd page size: many borders
  std::vector<BYTE> model;
  size_t position = 0;
  uint32_t state = 12345;
  auto next = [&](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  for (int step = 0; step < 400; ++step) {
    switch (next(3)) {
      case 0: {
        position = next(120);
        ASSERT_EQ(stream.Seek(static_cast<LONG>(position), eSeekBegin), position);
        break;
      }
      case 1: {
        const auto bytes = Pattern(next(30), static_cast<BYTE>(step));
        stream.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        if (!bytes.empty() && model.size() < position + bytes.size()) model.resize(position + bytes.size());
        std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<ptrdiff_t>(position));
        position += bytes.size();
        break;
      }
      default: {
        BYTE buffer[40];
        const UINT want = next(40);
        const size_t expect = position >= model.size() ? 0 : std::min<size_t>(want, model.size() - position);
        ASSERT_EQ(stream.Read(buffer, want), expect) << "step " << step;
        ASSERT_TRUE(std::equal(buffer, buffer + expect, model.begin() + static_cast<ptrdiff_t>(position)));
        position += expect;
      }
    }
    ASSERT_EQ(stream.GetPosition(), position);
    ASSERT_EQ(stream.GetLength(), model.size());
  }
  EXPECT_EQ(Contents(stream), model);
}

TEST_F(MemoryStream, CloneAndSerializeCopyEveryByte) {
  CDataMemStream source(0x1000, false);
  const auto bytes = Pattern(0x30001);
  source.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  CDataMemStream copy;
  copy.Clone(&source);
  EXPECT_EQ(Contents(copy), bytes);

  CDataMemStream stored(0x100, false);
  copy.Seek(0, eSeekBegin);
  copy.Serialize(&stored, true);
  EXPECT_EQ(copy.GetPosition(), 0u);
  EXPECT_EQ(Contents(stored), bytes);
}

TEST_F(MemoryStream, WrappedBufferIsReadAndWrittenInPlaceAndStaysTheCallers) {
  char buffer[] = "hello world";
  {
    ProbeStream stream(buffer, 11);
    EXPECT_EQ(stream.PageSize(), 11u);
    EXPECT_EQ(streamtest::Contents(stream), std::vector<BYTE>(buffer, buffer + 11));
    stream.Seek(6, eSeekBegin);
    stream.Write("W", 1);
    stream.Seek(0, eSeekEnd);
    stream.Write("!!", 2);  // grows into a page of the stream's own, freed with it
    EXPECT_EQ(stream.GetLength(), 13u);
    EXPECT_EQ(stream.Pages(), 2u);
    const auto all = Contents(stream);
    EXPECT_EQ(std::string(all.begin(), all.end()), "hello World!!");
  }
  EXPECT_STREQ(buffer, "hello World");

  ProbeStream empty(buffer, 0);
  BYTE b[4];
  EXPECT_EQ(empty.Read(b, 4), 0u);
  EXPECT_THROW(empty.Write("x", 1), eSaveStatus_);
}

TEST_F(MemoryStream, CountingStreamsMoveThePageCount) {
  const int before = CDataMemStreamValidate::stPagesAllocated;
  {
    ProbeStream counting(16, true);
    ProbeStream plain(16, false);
    counting.Write(Pattern(40).data(), 40);
    plain.Write(Pattern(40).data(), 40);
    EXPECT_EQ(CDataMemStreamValidate::stPagesAllocated, before + 3);
  }
  EXPECT_EQ(CDataMemStreamValidate::stPagesAllocated, before);
  std::lock_guard<std::mutex> hold(CDataMemStreamValidate::stMemMapLock);
  EXPECT_TRUE(CDataMemStreamValidate::stMemMap.empty());  // no "DmMemTrace"
}

TEST_F(MemoryStream, PageCountStaysExactUnderThreads) {
  const int before = CDataMemStreamValidate::stPagesAllocated;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int round = 0; round < 50; ++round) {
        CDataMemStream stream(16, true);
        stream.Write(Pattern(160).data(), 160);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(CDataMemStreamValidate::stPagesAllocated, before);
}

TEST_F(MemoryStream, MemTraceOptionRecordsLivePages) {
  win::SetCommandLineForTest(u"VorlanexV -DmMemTrace");
  auto mapSize = [] {
    std::lock_guard<std::mutex> hold(CDataMemStreamValidate::stMemMapLock);
    return CDataMemStreamValidate::stMemMap.size();
  };
  {
    ProbeStream stream(16, false);
    stream.Write(Pattern(40).data(), 40);
    ASSERT_EQ(mapSize(), 3u);
    std::lock_guard<std::mutex> hold(CDataMemStreamValidate::stMemMapLock);
    for (const auto& [page, size] : CDataMemStreamValidate::stMemMap) EXPECT_EQ(size, 16);
  }
  EXPECT_EQ(mapSize(), 0u);
}

struct PageParamCase {
  const char* name;
  const char16_t* commandLine;
  UINT pageSize;
};
void PrintTo(const PageParamCase& c, std::ostream* os) { *os << c.name; }

class MemoryStreamPageParam : public kortest::ConfigEnv, public ::testing::WithParamInterface<PageParamCase> {};

TEST_P(MemoryStreamPageParam, OverridesThePageSizeOfEveryPagedStream) {
  win::SetCommandLineForTest(GetParam().commandLine);
  ProbeStream stream;  // 0x10000
  EXPECT_EQ(stream.PageSize(), GetParam().pageSize);
  stream.Write("x", 1);
  EXPECT_EQ(stream.Pages(), 1u);
  char buffer[3] = {};
  ProbeStream wrapped(buffer, 3);
  EXPECT_EQ(wrapped.PageSize(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryStreamPageParam,
                         ::testing::Values(PageParamCase{"absent", u"VorlanexV", 0x10000},
                                           PageParamCase{"two", u"VorlanexV -DefPageSize 2", 0x40000},
                                           PageParamCase{"three", u"VorlanexV -DefPageSize 3", 512000},
                                           PageParamCase{"small", u"VorlanexV -DefPageSize 999", 1024},
                                           PageParamCase{"other", u"VorlanexV -DefPageSize 5", 0x10000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
