// Kernel save files of the document layer: the binary form in a data stream, the text form in a
// file, and set files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/memory_stream.h"
#include "platform/kernel/kernel_errors.h"
#include "vault/client/documents/kernel_save_file.h"

namespace {

err_mess_type ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const kernel_error& e) {
    return e.error_number();
  }
  return 0;
}

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Values within the machine precision of zero are written as +0.0; others unchanged.
const struct {
  double in;
  double out;
} kDoubles[] = {{1e-300, 0.0}, {-1e-12, 0.0}, {-0.0, 0.0}, {1e-10, 1e-10}, {-0.5, -0.5}, {12345.678, 12345.678}};

class MemStreamWatch : public CDataMemStream {
 public:
  explicit MemStreamWatch(bool* deleted) : mDeleted(deleted) {}
  ~MemStreamWatch() override { *mDeleted = true; }
  bool* mDeleted;
};

class KernelSaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "korksfXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    delete CKorSetFile::GetLastSetFile();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::u16string Path(const char* name) const { return (root / name).u16string(); }
  std::filesystem::path root;
};

TEST_F(KernelSaveFileTest, SabFileKeepsValuesAndMarksInTheStream) {
  CDataMemStream stream;
  {
    CKorSabFile file(&stream, false);
    for (const auto& d : kDoubles) file.write_double(d.in);
    const FilePosition mark = file.set_mark();
    file.write_long(-42);
    file.write_string("history", 7);
    EXPECT_EQ(file.GetMemSize(), stream.GetLength());
    EXPECT_EQ(static_cast<ULONG>(mark) + 5 + 5 + 7, stream.GetLength());

    EXPECT_EQ(file.goto_mark(0), 0);
    for (const auto& d : kDoubles) EXPECT_EQ(Bits(file.read_double()), Bits(d.out)) << d.in;
    EXPECT_EQ(file.set_mark(), mark);
    file.read_long();
    EXPECT_EQ(file.goto_mark(mark), mark);
    EXPECT_EQ(file.read_long(), -42);
    EXPECT_EQ(file.read_string(), "history");
    EXPECT_EQ(ErrorOf([&] { file.read_long(); }), SAVRES_UNEXPECTED_END);
  }
  // Not owned: the stream outlives the file and still holds the bytes.
  stream.Seek(0, eSeekBegin);
  CKorSabFile again(&stream, false);
  EXPECT_EQ(again.read_double(), 0.0);
}

TEST_F(KernelSaveFileTest, SabFileOnATruncatedStreamRaisesTheKernelsError) {
  CDataMemStream whole;
  CKorSabFile writer(&whole, false);
  writer.write_string("abcdef", 6);
  std::vector<char> bytes(whole.GetLength());
  whole.Seek(0, eSeekBegin);
  whole.Read(bytes.data(), static_cast<UINT>(bytes.size()));

  CDataMemStream cut;
  cut.Write(bytes.data(), static_cast<UINT>(bytes.size() - 1));
  cut.Seek(0, eSeekBegin);
  CKorSabFile reader(&cut, false);
  EXPECT_EQ(ErrorOf([&] { reader.read_string(); }), SAVRES_UNEXPECTED_END);
}

TEST_F(KernelSaveFileTest, SabFileDeletesAStreamItOwns) {
  bool deleted = false;
  { CKorSabFile file(new MemStreamWatch(&deleted), true); }
  EXPECT_TRUE(deleted);
}

TEST_F(KernelSaveFileTest, SatFileWritesReadsAndAppends) {
  const std::u16string path = Path("model.sat");
  {
    CKorSatFile file(path.c_str(), 0);
    for (const auto& d : kDoubles) file.write_double(d.in);
    file.write_string("two words", 9);
  }
  {
    CKorSatFile file(path.c_str(), 7);
    file.write_long(9);
  }
  CKorSatFile file(path.c_str(), 1);
  for (const auto& d : kDoubles) EXPECT_EQ(Bits(file.read_double()), Bits(d.out)) << d.in;
  EXPECT_EQ(file.read_string(), "two words");
  EXPECT_EQ(file.read_long(), 9);
  EXPECT_EQ(ErrorOf([&] { file.read_long(); }), SAVRES_UNEXPECTED_END);
}

TEST_F(KernelSaveFileTest, SatFileThatDidNotOpenFailsOnFirstUse) {
  const std::u16string missing = Path("no/such/folder/model.sat");
  for (int mode : {0, 1, 2}) {
    CKorSatFile file(missing.c_str(), mode);
    EXPECT_EQ(ErrorOf([&] { file.write_long(1); }), SAVRES_NO_FILE) << mode;
  }
}

TEST_F(KernelSaveFileTest, SatFileAssignmentTakesTheFileOver) {
  const std::u16string path = Path("a.sat");
  {
    CKorSatFile target(Path("b.sat").c_str(), 0);
    {
      CKorSatFile source(path.c_str(), 0);
      source.write_long(1);
      target = source;
      EXPECT_EQ(ErrorOf([&] { source.write_long(2); }), SAVRES_NO_FILE);
    }
    target.write_long(3);  // still open after the source is gone
    target = target;
    target.write_long(4);
  }
  CKorSatFile file(path.c_str(), 1);
  EXPECT_EQ(file.read_long(), 1);
  EXPECT_EQ(file.read_long(), 3);
  EXPECT_EQ(file.read_long(), 4);
}

TEST_F(KernelSaveFileTest, SetFilesRoundTrip) {
  const std::vector<std::vector<std::u16string>> sets = {
      {u"first", u"", u"  blanks kept  ", u"\u00fcmlaut \u65e5\u672c"},
      {},
      {std::u16string(3000, u'x'), u"*********", u"***********"},
  };
  const std::u16string path = Path("sets.txt");
  auto* writer = new CKorSetFile(path, true);
  EXPECT_EQ(CKorSetFile::GetLastSetFile(), writer);
  for (const auto& set : sets) writer->StoreSet(set);

  // The reader takes the writer's place: the writer is closed and freed.
  auto* reader = new CKorSetFile(path, false);
  EXPECT_EQ(CKorSetFile::GetLastSetFile(), reader);
  for (const auto& set : sets) EXPECT_EQ(reader->GetNextSet(), set);
  EXPECT_TRUE(reader->GetNextSet().empty());

  delete reader;
  EXPECT_EQ(CKorSetFile::GetLastSetFile(), nullptr);
}

TEST_F(KernelSaveFileTest, SetFileWritingTruncates) {
  const std::u16string path = Path("sets.txt");
  (new CKorSetFile(path, true))->StoreSet({u"old", u"longer"});
  (new CKorSetFile(path, true))->StoreSet({u"new"});
  auto* reader = new CKorSetFile(path, false);
  EXPECT_EQ(reader->GetNextSet(), std::vector<std::u16string>{u"new"});
  EXPECT_TRUE(reader->GetNextSet().empty());
}

}  // namespace
