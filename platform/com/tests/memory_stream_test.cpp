#include "platform/com/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/com_ptr.h"

namespace {

LARGE_INTEGER Offset(int64_t v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

ULARGE_INTEGER Size(uint64_t v) {
  ULARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

uint64_t Position(IStream* s) {
  ULARGE_INTEGER pos{};
  EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_CUR, &pos), S_OK);
  return pos.QuadPart;
}

uint64_t StreamSize(IStream* s) {
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(st.type, STGTY_STREAM);
  return st.cbSize.QuadPart;
}

std::string ReadAll(IStream* s) {
  EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  std::string out(static_cast<size_t>(StreamSize(s)), '?');
  ULONG got = 0;
  EXPECT_EQ(s->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
  EXPECT_EQ(got, out.size());
  return out;
}

}  // namespace

TEST(MemoryStreamTest, SeekPastTheEndAndSetSize) {
  IStreamPtr s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("abc", 3, &n), S_OK);
  EXPECT_EQ(n, 3u);

  // Seeking past the end does not grow the stream; reading there gives nothing.
  ULARGE_INTEGER pos{};
  ASSERT_EQ(s->Seek(Offset(5), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 8u);
  EXPECT_EQ(StreamSize(s), 3u);
  char buf[4];
  EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  // Writing there fills the gap with zeros.
  ASSERT_EQ(s->Write("Z", 1, &n), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("abc\0\0\0\0\0Z", 9));

  EXPECT_EQ(s->Seek(Offset(-1), STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(Offset(0), 7, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(Position(s), 9u);  // unchanged by the failed seeks

  // Shrinking keeps the position; growing adds zeros.
  ASSERT_EQ(s->SetSize(Size(2)), S_OK);
  EXPECT_EQ(Position(s), 9u);
  EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(s->SetSize(Size(4)), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("ab\0\0", 4));
  EXPECT_EQ(s->SetSize(Size(uint64_t{1} << 33)), STG_E_MEDIUMFULL);
  EXPECT_EQ(s->LockRegion(Size(0), Size(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
}

TEST(MemoryStreamTest, CopyToClonesAndTheBlockBeneath) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(block), "012345", 6);
  GlobalUnlock(block);
  IStreamPtr s;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  EXPECT_EQ(StreamSize(s), 6u);  // starts as the block's size

  // A clone shares the bytes but has its own position.
  IStreamPtr clone;
  ASSERT_EQ(s->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Clone(&clone), S_OK);
  EXPECT_EQ(Position(clone), 2u);

  // Copying more than is left copies what is left, and moves the source position.
  IStreamPtr target;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
  ULARGE_INTEGER read{}, written{};
  ASSERT_EQ(s->CopyTo(target, Size(100), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 4u);
  EXPECT_EQ(written.QuadPart, 4u);
  EXPECT_EQ(Position(s), 6u);
  EXPECT_EQ(ReadAll(target), "2345");

  // Copying onto a clone of itself reads before writing.
  ASSERT_EQ(clone->Seek(Offset(4), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->CopyTo(clone, Size(6), &read, &written), S_OK);
  EXPECT_EQ(ReadAll(s), "0123012345");

  HGLOBAL beneath = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &beneath), S_OK);
  EXPECT_EQ(beneath, block);
  EXPECT_GE(GlobalSize(block), 10u);
  EXPECT_EQ(std::memcmp(GlobalLock(block), "0123012345", 10), 0);
  GlobalUnlock(block);
  s = nullptr;
  clone = nullptr;
  EXPECT_EQ(GlobalFree(block), nullptr);  // still ours: the stream did not free it
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &beneath), E_INVALIDARG);
}

TEST(MemoryStreamTest, GlobalBlocks) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 8);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its memory
  EXPECT_EQ(GlobalReAlloc(fixed, 64, 0), nullptr);  // cannot move without GMEM_MOVEABLE
  HGLOBAL moved = GlobalReAlloc(fixed, 64, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalSize(moved), 64u);
  EXPECT_EQ(static_cast<char*>(moved)[63], 0);

  HGLOBAL movable = GlobalAlloc(GHND, 4);
  void* p = GlobalLock(movable);
  EXPECT_NE(p, movable);
  EXPECT_EQ(GlobalLock(movable), p);
  EXPECT_EQ(GlobalFlags(movable) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(movable));
  EXPECT_FALSE(GlobalUnlock(movable));
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_EQ(GlobalHandle(p), movable);
  EXPECT_EQ(GlobalReAlloc(movable, 1000, 0), movable);  // a movable block keeps its handle

  EXPECT_EQ(GlobalFree(moved), nullptr);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(GlobalFree(movable), movable);  // no longer a block
  EXPECT_EQ(GlobalFlags(movable), GMEM_INVALID_HANDLE);
}
