// Binary and text blocks in memory: file references, run-time streams and text lines.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/streams/memory_stream.h"
#include "platform/win/text.h"
#include "vault/client/documents/typed_data_blocks.h"

namespace {

TEST(BinaryDataBlock, FileReferences) {
  const std::u16string longSub(20, u'x');
  const struct {
    const char16_t* subId;
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {
      {u"", u".jpg", u".jpg"},
      {u"42", u".jpg", u".jpg.42"},
      {u"", u"a:b*c?d\"e<f>g|h\\i/j", u"a_b_c_d_e_f_g_h_i_j"},
      {u"", u"..", u"__"},  // never a folder name
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CKorDocDataBlock> made(CKorDocDataBlock::BuildTyped<CGenPictureDataBlock>(c.subId, u"Pic"));
    auto& block = static_cast<CGenPictureDataBlock&>(*made);
    block.PutFileRef(u"seed");
    block.PutFileRef(c.name);
    std::u16string ref;
    block.GetFileRef(ref);
    // An empty reference falls back to the dump name, the own id (with the sub id) for this kind.
    const std::u16string dumpName = *c.subId ? u"Pic." + std::u16string(c.subId) : u"Pic";
    EXPECT_EQ(ref, *c.expected ? std::u16string(c.expected) : dumpName) << win::ToUtf8(c.name);
  }

  // Sub ids of 16 characters or more number the references from -1 down, once per block.
  CJpgDataBlock first(longSub, u"JpgDataBlock"), second(longSub, u"JpgDataBlock");
  first.PutFileRef(u".jpg");
  second.PutFileRef(u".jpg");
  first.PutFileRef(u".other");
  std::u16string a, b;
  first.GetFileRef(a);
  second.GetFileRef(b);
  EXPECT_EQ(a, u".jpg.-1");
  EXPECT_EQ(b, u".jpg.-2");
}

TEST(BinaryDataBlock, RunTimeStreams) {
  EXPECT_EQ(CKorBinaryDataBlock::StCreateDataStream(5, false), nullptr);
  EXPECT_EQ(CKorBinaryDataBlock::StCreateDataStream(-1, false), nullptr);
  for (int type = 0; type <= 4; ++type) {
    std::unique_ptr<CDataStream> stream(CKorBinaryDataBlock::StCreateDataStream(type, false));
    ASSERT_NE(stream, nullptr) << type;
    stream->Write("abc", 3);
    EXPECT_EQ(stream->GetLength(), 3u) << type;
  }

  CAcisDataBlock block(u"", u"AcisDataBlock");
  EXPECT_EQ(block.AccessDataStream(), nullptr);  // nothing in memory, nothing to restore
  auto* stream = new CDataMemStream;
  stream->Write("body", 4);
  block.AttachDataStream(stream);
  EXPECT_EQ(block.AccessDataStream(), stream);
  EXPECT_EQ(stream->GetPosition(), 0u);
  std::unique_ptr<CDataStream> detached(block.DetachDataStream());
  EXPECT_EQ(detached.get(), stream);
  EXPECT_EQ(block.AccessDataStream(), nullptr);

  // The default template's reference has no body to hand out.
  CPrfDataBlock prf(u"", u"PrfDataBlock");
  prf.AttachDataStream(new CDataMemStream);
  prf.PutFileRef(u"Kor_V_DEFAULT_TEMPLATE");
  EXPECT_EQ(prf.AccessDataStream(), nullptr);
}

TEST(BinaryDataBlock, CopyDataStreamCopiesFromThePosition) {
  std::vector<char> bytes(0x20000 * 2 + 17);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const struct {
    ULONG start, count, copied;
  } cases[] = {{0, 0, static_cast<ULONG>(bytes.size())}, {5, 0, static_cast<ULONG>(bytes.size() - 5)},
               {3, 0x20001, 0x20001}, {10, static_cast<ULONG>(bytes.size()), static_cast<ULONG>(bytes.size() - 10)}};
  for (const auto& c : cases) {
    CDataMemStream source, target;
    source.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    source.Seek(static_cast<LONG>(c.start), eSeekBegin);
    CKorBinaryDataBlock::CopyDataStream(&target, &source, c.count);
    ASSERT_EQ(target.GetLength(), c.copied);
    std::vector<char> out(c.copied);
    target.Seek(0, eSeekBegin);
    target.Read(out.data(), c.copied);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + c.start));
  }
}

TEST(TextDataBlock, GetStringWalksTheLines) {
  CSetDataBlock block(u"", u"SetDataBlock");
  EXPECT_TRUE(block.IsEmpty());
  block.PutString(u"a");
  block.PutString(u"b");
  std::u16string line = u"x";
  int index = 0;
  std::vector<std::u16string> lines;
  while (block.GetString(index, line) != -1) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(line, u"");
  for (int bad : {-1, 2, 100}) {
    int i = bad;
    line = u"x";
    EXPECT_EQ(block.GetString(i, line), -1);
    EXPECT_EQ(line, u"");
  }
}

}  // namespace
