#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/mfc/file.h"
#include "platform/win/dirs.h"
#include "platform/win/errors.h"
#include "platform/win/text.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = win::ToUtf8(win::TempDir()) + "/mfc_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string Path(const char* name) const { return win::ToUtf16(dir_ + "/" + name); }
  std::string Native(const char* name) const { return dir_ + "/" + name; }
  std::string Contents(const char* name) const {
    std::ifstream in(Native(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Put(const char* name, const std::string& bytes) const {
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }

  std::string dir_;
};

// Runs code that must throw a CFileException and returns it (the caller deletes it).
CFileException* FileError(const std::function<void()>& run) {
  try {
    run();
  } catch (CFileException* e) {
    return e;
  }
  return nullptr;
}

}  // namespace

TEST_F(FileTest, OpenFailuresGiveTheirCauses) {
  ASSERT_EQ(::mkdir(Native("folder").c_str(), 0777), 0);
  struct Case {
    const char* what;
    std::u16string name;
    UINT flags;
    int cause;
    LONG osError;
  } cases[] = {
      {"missing file", Path("missing.txt"), CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
      {"missing folder", Path("nowhere/x.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
       ERROR_PATH_NOT_FOUND},
      {"a folder", Path("folder"), CFile::modeRead, CFileException::accessDenied, ERROR_ACCESS_DENIED},
      {"empty name", u"", CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(c.name.c_str(), c.flags, &error)) << c.what;
    EXPECT_EQ(error.m_cause, c.cause) << c.what;
    EXPECT_EQ(error.m_lOsError, c.osError) << c.what;
    EXPECT_TRUE(error.m_strFileName == c.name.c_str()) << c.what;
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  }
  CFileException* e = FileError([&] { CFile file(Path("missing.txt").c_str(), CFile::modeRead); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
  char16_t message[200];
  EXPECT_TRUE(e->GetErrorMessage(message, 200));
  EXPECT_NE(std::u16string(message).find(u"missing.txt"), std::u16string::npos);
  e->Delete();
}

TEST_F(FileTest, ShareModesExcludeEachOther) {
  Put("shared.bin", "keep me");
  const std::u16string path = Path("shared.bin");
  struct Case {
    const char* what;
    UINT first;
    UINT second;
    bool secondOpens;
  } cases[] = {
      {"exclusive, then exclusive", CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareExclusive, false},
      {"compatibility mode is exclusive", CFile::modeRead, CFile::modeRead | CFile::shareDenyNone, false},
      {"deny-write readers together", CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
      {"deny-none writers together", CFile::modeReadWrite | CFile::shareDenyNone, CFile::modeWrite | CFile::shareDenyNone, true},
      {"exclusive after a reader", CFile::modeRead | CFile::shareDenyNone, CFile::modeReadWrite | CFile::shareExclusive, false},
      {"truncating creator against a holder", CFile::modeRead | CFile::shareExclusive,
       CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone, false},
  };
  for (const auto& c : cases) {
    CFile first(path.c_str(), c.first);
    CFile second;
    CFileException error;
    EXPECT_EQ(static_cast<bool>(second.Open(path.c_str(), c.second, &error)), c.secondOpens) << c.what;
    if (!c.secondOpens) {
      EXPECT_EQ(error.m_cause, CFileException::sharingViolation) << c.what;
    }
  }
  EXPECT_EQ(Contents("shared.bin"), "keep me") << "a refused creator must not truncate";
  CFile again(path.c_str(), CFile::modeRead);  // all closed: opens again
}

TEST_F(FileTest, ReadWriteSeekAndLength) {
  const std::u16string path = Path("data.bin");
  CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
  EXPECT_TRUE(file.GetFilePath() == path.c_str());
  EXPECT_TRUE(file.GetFileName() == u"data.bin");
  EXPECT_TRUE(file.GetFileTitle() == u"data");
  file.Write("0123456789", 10);
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.Seek(-3, CFile::end), 7u);
  char buf[8] = {};
  EXPECT_EQ(file.Read(buf, 8), 3u);
  EXPECT_STREQ(buf, "789");
  file.SetLength(4);
  EXPECT_EQ(file.GetLength(), 4u);

  std::unique_ptr<CFile> copy(file.Duplicate());
  copy->Seek(1, CFile::begin);
  EXPECT_EQ(file.GetPosition(), 1u) << "duplicates share the position";

  CFileException* e = FileError([&] { file.Seek(-20, CFile::current); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_cause, CFileException::badSeek);
  e->Delete();

  CFileStatus status;
  ASSERT_TRUE(file.GetStatus(status));
  EXPECT_EQ(status.m_size, 4u);
  EXPECT_EQ(std::u16string(status.m_szFullName), path);
  file.Close();
  EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  e = FileError([&] { file.Write("x", 1); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_cause, CFileException::invalidFile);
  e->Delete();
}

TEST_F(FileTest, ShortWritesThrowDiskFull) {
  // /dev/full refuses every write with ENOSPC.
  CFile file;
  if (!file.Open(u"/dev/full", CFile::modeWrite | CFile::shareDenyNone)) GTEST_SKIP() << "no /dev/full";
  CFileException* e = FileError([&] { file.Write("abc", 3); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_cause, CFileException::diskFull);
  EXPECT_EQ(e->m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
  e->Delete();

  // A text file buffers: the failure comes with the flush at Close, and is not lost.
  CStdioFile text(u"/dev/full", CFile::modeWrite | CFile::shareDenyNone);
  text.WriteString(u"line\n");
  e = FileError([&] { text.Close(); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_cause, CFileException::diskFull);
  e->Delete();
}

TEST_F(FileTest, StaticRenameRemoveAndStatus) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  CFileException* e = FileError([&] { CFile::Rename(Path("a.txt").c_str(), Path("b.txt").c_str()); });
  ASSERT_NE(e, nullptr) << "renaming onto an existing file fails";
  EXPECT_EQ(e->m_cause, CFileException::accessDenied);
  e->Delete();
  EXPECT_EQ(Contents("b.txt"), "b");

  CFile::Rename(Path("a.txt").c_str(), Path("c.txt").c_str());
  EXPECT_EQ(Contents("c.txt"), "a");
  CFile::Remove(Path("c.txt").c_str());
  CFileStatus status;
  EXPECT_FALSE(CFile::GetStatus(Path("c.txt").c_str(), status));
  e = FileError([&] { CFile::Remove(Path("c.txt").c_str()); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
  e->Delete();

  ASSERT_TRUE(CFile::GetStatus(Path("b.txt").c_str(), status));
  EXPECT_EQ(status.m_size, 1u);
  EXPECT_EQ(status.m_attribute & CFile::directory, 0);
  ASSERT_TRUE(CFile::GetStatus(win::ToUtf16(dir_).c_str(), status));
  EXPECT_NE(status.m_attribute & CFile::directory, 0);
}

TEST_F(FileTest, StdioTextModeWritesCrLfAndReadsBothLineEnds) {
  {
    CStdioFile out(Path("text.txt").c_str(), CFile::modeCreate | CFile::modeWrite);
    out.WriteString(u"first\nsecond \u00E9\n");
    out.Close();
  }
  EXPECT_EQ(Contents("text.txt"), "first\r\nsecond \xC3\xA9\r\n");
  {
    CStdioFile out(Path("bin.txt").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    out.WriteString(u"a\nb");
  }
  EXPECT_EQ(Contents("bin.txt"), "a\nb");
  {
    // Creating without truncating appends.
    CStdioFile more(Path("text.txt").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    more.WriteString(u"third");
  }
  EXPECT_EQ(Contents("text.txt"), "first\r\nsecond \xC3\xA9\r\nthird");

  Put("mixed.txt", "dos\r\nunix\n\r\nlone\rcr\nlast");
  CStdioFile in(Path("mixed.txt").c_str(), CFile::modeRead | CFile::typeText);
  std::vector<std::u16string> lines;
  CStringW line;
  while (in.ReadString(line)) lines.push_back(line.Str());
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"dos", u"unix", u"", u"lone\rcr", u"last"}));

  in.SeekToBegin();
  char bytes[16] = {};
  EXPECT_EQ(in.Read(bytes, 9), 9u);
  EXPECT_STREQ(bytes, "dos\nunix\n") << "text-mode reads turn CR LF into LF";
}

namespace {
class CMemFileProbe : public CMemFile {
 public:
  using CMemFile::CMemFile;
  SIZE_T BufferSize() const { return m_nBufferSize; }
};
}  // namespace

TEST(CMemFile, GrowsInSteps) {
  struct Case {
    UINT growBytes;
    UINT written;
    SIZE_T buffer;
  } cases[] = {{1024, 1, 1024}, {1024, 1024, 1024}, {1024, 1025, 2048}, {100, 250, 300}};
  for (const auto& c : cases) {
    CMemFileProbe file(c.growBytes);
    std::vector<BYTE> data(c.written, 0xAB);
    file.Write(data.data(), c.written);
    EXPECT_EQ(file.BufferSize(), c.buffer) << c.growBytes << "/" << c.written;
    EXPECT_EQ(file.GetLength(), c.written);
  }

  CMemFile file;
  file.Seek(10, CFile::begin);
  file.Write("x", 1);
  BYTE back[11];
  file.SeekToBegin();
  EXPECT_EQ(file.Read(back, 20), 11u);
  EXPECT_EQ(back[0], 0) << "a gap reads as zeros";
  EXPECT_EQ(back[10], 'x');
}

TEST(CMemFile, AttachedBuffersStayTheCallers) {
  BYTE fixed[4] = {1, 2, 3, 4};
  {
    CMemFile file(fixed, 4);
    EXPECT_EQ(file.GetLength(), 4u) << "a fixed buffer is the whole file";
    file.Seek(2, CFile::begin);
    file.Write("\x09", 1);
    try {
      file.Write("12345", 5);
      ADD_FAILURE() << "a fixed buffer grew";
    } catch (CMemoryException* e) {
      e->Delete();
    }
  }
  EXPECT_EQ(fixed[2], 9);

  BYTE small[2] = {0, 0};
  CMemFile growing;
  growing.Attach(small, 2, 16);
  EXPECT_EQ(growing.GetLength(), 0u);
  growing.Write("abcde", 5);
  EXPECT_EQ(small[0], 0) << "outgrowing the caller's buffer moves to an own block";
  BYTE* block = growing.Detach();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5), "abcde");
  std::free(block);
  EXPECT_EQ(growing.GetLength(), 0u);
}
