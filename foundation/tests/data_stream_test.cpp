#include "foundation/streams/data_stream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "foundation/tests/stream_test_support.h"
#include "platform/mfc/exceptions.h"

using streamtest::Pattern;
using streamtest::VectorStream;

namespace {

struct ChunkCase {
  size_t size;
  std::vector<UINT> reads;  // what the copy asks of the source
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class CopyChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(CopyChunks, CloneMovesWholeSourceInChunksOfAtMost0x20000) {
  const ChunkCase& c = GetParam();
  VectorStream source(Pattern(c.size));
  source.position = c.size / 2;  // Clone rewinds the source
  VectorStream destination;
  destination.Clone(&source);
  EXPECT_EQ(source.reads, c.reads);
  EXPECT_EQ(destination.writes, c.reads);
  EXPECT_EQ(destination.data, source.data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyChunks,
                         ::testing::Values(ChunkCase{0, {}}, ChunkCase{1, {1}}, ChunkCase{0x20000, {0x20000}},
                                           ChunkCase{0x20001, {0x20000, 1}},
                                           ChunkCase{0x40005, {0x20000, 0x20000, 5}}));

TEST(AppendWholeStream, WritesAtTheDestinationPositionWithoutTruncating) {
  VectorStream destination({'a', 'b', 'c', 'd', 'e', 'f'});
  destination.position = 3;
  VectorStream empty;
  destination.Clone(&empty);
  EXPECT_EQ(destination.position, 3u);
  EXPECT_TRUE(destination.writes.empty());

  VectorStream source({'X', 'Y'});
  destination.Clone(&source);
  EXPECT_EQ(destination.data, (std::vector<BYTE>{'a', 'b', 'c', 'X', 'Y', 'f'}));
  EXPECT_EQ(destination.position, 5u);
}

TEST(AppendWholeStream, StopsAtTheFirstEmptyReadEvenIfMoreWasAnnounced) {
  VectorStream source(Pattern(10));
  source.extraLength = 0x30000;
  VectorStream destination;
  AppendWholeStream(&destination, &source);
  EXPECT_EQ(destination.data, Pattern(10));
  EXPECT_EQ(source.reads, (std::vector<UINT>{0x20000, 0x20000}));
}

TEST(AppendWholeStream, NestedCopyInsideAWriteKeepsTheOuterBytes) {
  // The destination copies another stream while it is being written: the outer copy's buffer
  // must not be the one the inner copy fills.
  VectorStream source(Pattern(0x30000, 7));
  VectorStream destination;
  VectorStream side;
  VectorStream sideSource(std::vector<BYTE>(0x20000, 0xEE));
  destination.onWrite = [&] { side.Clone(&sideSource); };
  AppendWholeStream(&destination, &source);
  EXPECT_EQ(destination.data, source.data);
  EXPECT_EQ(side.data.size(), 2u * 0x20000);
}

TEST(AppendWholeStream, CopiesOnSeveralThreadsAtOnceKeepTheirOwnBytes) {
  VectorStream sources[4], destinations[4];
  for (BYTE seed = 0; seed < 4; ++seed) sources[seed].data = Pattern(0x60000 + seed, static_cast<BYTE>(seed * 50));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        destinations[i].data.clear();
        destinations[i].position = 0;
        AppendWholeStream(&destinations[i], &sources[i]);
      }
    });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(destinations[i].data, sources[i].data) << i;
}

TEST(SerializeThrough, StoreCopiesTheTailAndRestoresThePosition) {
  VectorStream stream(Pattern(100));
  stream.position = 100;
  VectorStream other;
  stream.Serialize(&other, true);
  EXPECT_TRUE(other.data.empty());
  EXPECT_EQ(stream.position, 100u);

  stream.position = 40;
  stream.Serialize(&other, true);
  EXPECT_EQ(other.data, std::vector<BYTE>(stream.data.begin() + 40, stream.data.end()));
  EXPECT_EQ(stream.position, 40u);
}

TEST(SerializeThrough, LoadCopiesTheRestOfOtherAtThisPositionAndRestoresIt) {
  VectorStream stream({1, 2, 3, 4});
  stream.position = 2;
  VectorStream other({9, 8, 7, 6, 5});
  other.position = 2;
  stream.Serialize(&other, false);
  EXPECT_EQ(stream.data, (std::vector<BYTE>{1, 2, 7, 6, 5}));
  EXPECT_EQ(stream.position, 2u);
  EXPECT_EQ(other.position, 5u);
}

TEST(CopyRoutines, ExceptionsPassThroughUnchanged) {
  VectorStream source(Pattern(10));
  source.throwOnRead = [] { throw eSaveIOError; };
  VectorStream destination;
  EXPECT_THROW(AppendWholeStream(&destination, &source), eSaveStatus_);
  source.throwOnRead = nullptr;
  destination.throwOnWrite = [] { throw std::runtime_error("full"); };
  EXPECT_THROW(SerializeThrough(&source, &destination, true), std::runtime_error);
}

TEST(CDataStream, PlainStreamIsItsOwnSerializer) {
  VectorStream stream(Pattern(3));
  CDataStream* serializer = stream.GetSerializer(true);
  EXPECT_EQ(serializer, &stream);
  stream.FreeSerializer(serializer);
  EXPECT_EQ(stream.GetSerializer(false), &stream);
  EXPECT_EQ(stream.data, Pattern(3));
}

struct ThrowCase {
  const char* name;
  std::function<void()> raise;
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class PlainExports : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(PlainExports, TurnEveryExceptionIntoTheFixedResult) {
  VectorStream stream(Pattern(10));
  stream.throwOnSeek = stream.throwOnRead = stream.throwOnWrite = GetParam().raise;
  BYTE buffer[4] = {};
  EXPECT_EQ(data_stream_read(&stream, buffer, 4), 0u);
  EXPECT_EQ(data_stream_seek(&stream, 1, eSeekBegin), 0xFFFFFFFFu);
  EXPECT_NO_THROW(data_stream_write(&stream, buffer, 4));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlainExports,
                         ::testing::Values(ThrowCase{"status", [] { throw eSaveOutOfMemory; }},
                                           ThrowCase{"file", [] { AfxThrowFileException(CFileException::hardIO); }},
                                           ThrowCase{"std", [] { throw std::runtime_error("x"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainExports, PassResultsThrough) {
  VectorStream stream;
  const BYTE bytes[5] = {1, 2, 3, 4, 5};
  data_stream_write(&stream, bytes, 5);
  EXPECT_EQ(data_stream_seek(&stream, -2, eSeekEnd), 3u);
  BYTE buffer[5] = {};
  EXPECT_EQ(data_stream_read(&stream, buffer, 5), 2u);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 5);
}

}  // namespace
