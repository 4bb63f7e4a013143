#include "foundation/storage/file_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "foundation/tests/config_test_env.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"

namespace fs = std::filesystem;

namespace {

std::u16string W(const fs::path& path) { return win::ToUtf16(path.string()); }

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

class FileOperationsTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    SetDataDir(DataDir());
    work = root / "work";
    SetValue(HKEY_LOCAL_MACHINE, u"WrkArea", W(work));
  }
  std::string Log() const {
    return ReadFile(DataDir() / ("Nimbo_Log_" + win::ToUtf8(win::UserName()) + ".Log"));
  }
  fs::path work;
};

TEST_F(FileOperationsTest, VerifyDirMakesTheFoldersOfAPath) {
  struct Case {
    const char* path;  // under root; '|' stands for a backslash
    bool pathIsFolder;
    bool result;
    std::vector<const char*> made;
    std::vector<const char*> notMade;
  };
  const Case cases[] = {
      {"/a/b/c.txt", false, true, {"a", "a/b"}, {"a/b/c.txt"}},
      {"/d/e/f.txt", true, true, {"d/e/f.txt"}, {}},
      {"/g/h/", false, true, {"g/h"}, {}},
      {"|i|j|k.txt", false, true, {"i/j"}, {"i/j/k.txt"}},
      {"/l//m/n", true, true, {"l/m/n"}, {}},
      {"/file/x/y", true, false, {}, {"file/x"}},  // a file stands in the way
  };
  WriteFile(root / "file", "data");
  for (const Case& c : cases) {
    std::string text = root.string() + c.path;
    std::replace(text.begin(), text.end(), '|', '\\');
    EXPECT_EQ(KorFileOperations::VerifyDir(win::ToUtf16(text).c_str(), c.pathIsFolder), c.result) << c.path;
    for (const char* made : c.made) EXPECT_TRUE(fs::is_directory(root / made)) << c.path << ": " << made;
    for (const char* absent : c.notMade) EXPECT_FALSE(fs::exists(root / absent)) << c.path << ": " << absent;
  }
}

TEST_F(FileOperationsTest, VerifyDirRefusesRelativePathsAndAcceptsExistingOnes) {
  EXPECT_FALSE(KorFileOperations::VerifyDir(u"relative/x", true));
  EXPECT_FALSE(KorFileOperations::VerifyDir(u"", true));
  EXPECT_FALSE(KorFileOperations::VerifyDir(nullptr, true));
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_TRUE(KorFileOperations::VerifyDir(W(root).c_str(), true));
}

TEST_F(FileOperationsTest, ReplaceFileMovesTheSourceOntoTheTarget) {
  struct Case {
    const char* name;
    bool targetExists;
    const char* backup;  // null: none named
  };
  const Case cases[] = {{"NewTarget", false, nullptr}, {"NoBackup", true, nullptr}, {"Backup", true, "kept.bak"}};
  for (const Case& c : cases) {
    const fs::path dir = root / c.name;
    fs::create_directories(dir);
    WriteFile(dir / "source", "new");
    if (c.targetExists) WriteFile(dir / "target", "old");
    const std::u16string backup = c.backup ? W(dir / c.backup) : u"";
    EXPECT_TRUE(KorFileOperations::ReplaceFileW(W(dir / "source").c_str(), W(dir / "target").c_str(),
                                                c.backup ? backup.c_str() : nullptr))
        << c.name;
    EXPECT_EQ(ReadFile(dir / "target"), "new") << c.name;
    EXPECT_FALSE(fs::exists(dir / "source")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "target.~tm")) << c.name;
    if (c.backup) {
      EXPECT_EQ(ReadFile(dir / c.backup), "old") << c.name;
    }
  }
}

TEST_F(FileOperationsTest, ReplaceFileWithTheSamePathTouchesNothing) {
  WriteFile(root / "Same.txt", "x");
  EXPECT_TRUE(KorFileOperations::ReplaceFileW(W(root / "Same.txt").c_str(), W(root / "SAME.TXT").c_str(), nullptr));
  EXPECT_EQ(ReadFile(root / "Same.txt"), "x");
  EXPECT_FALSE(KorFileOperations::ReplaceFileW(nullptr, W(root / "Same.txt").c_str(), nullptr));
  EXPECT_FALSE(KorFileOperations::ReplaceFileW(u"", W(root / "Same.txt").c_str(), nullptr));
}

TEST_F(FileOperationsTest, ReplaceFileWithoutSourceLogsAndFails) {
  WriteFile(root / "target", "old");
  EXPECT_FALSE(KorFileOperations::ReplaceFileW(W(root / "missing").c_str(), W(root / "target").c_str(), nullptr));
  EXPECT_EQ(ReadFile(root / "target"), "old");
  const std::string log = Log();
  EXPECT_NE(log.find("KorFileOperations\t133\r\n\tKorReplaceFile:\r\nSource file doesn't exist:\r\n" +
                     (root / "missing").string()),
            std::string::npos)
      << log;
}

TEST_F(FileOperationsTest, FailedReplaceKeepsTheTargetWhole) {
  WriteFile(root / "source", "new");
  WriteFile(root / "target", "old");
  // Held open without delete sharing: the target cannot be replaced.
  HANDLE held = CreateFileW(W(root / "target").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(KorFileOperations::ReplaceFileW(W(root / "source").c_str(), W(root / "target").c_str(), nullptr));
  CloseHandle(held);
  EXPECT_EQ(ReadFile(root / "target"), "old");
  EXPECT_EQ(ReadFile(root / "source"), "new");
  EXPECT_FALSE(fs::exists(root / "target.~tm"));
  EXPECT_NE(Log().find("KorFileOperations\t189\r\n\tKorReplaceFile:\r\nCannot move source file (error "),
            std::string::npos);
}

TEST_F(FileOperationsTest, RemoveFileKinMatchesTheBaseNameLiterally) {
  const fs::path dir = root / "kin";
  fs::create_directories(dir / "a*b.d");
  for (const char* name : {"a*b.nbr", "a*b.bak", "A*B", "a*b.x.y", "axb.nbr", "a*bc.nbr", "xa*b.nbr"})
    WriteFile(dir / name, "x");
  KorFileOperations::RemoveFileKin(W(dir).c_str(), W(root / "elsewhere" / "a*b.nbr").c_str());
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a*b.d", "axb.nbr", "a*bc.nbr", "xa*b.nbr"}));
}

TEST_F(FileOperationsTest, RecursiveRemoveDirRemovesOnlyTheNamedFolder) {
  fs::create_directories(root / "tree" / "sub");
  WriteFile(root / "tree" / "sub" / "f", "x");
  KorFileOperations::RecursiveRemoveDir(W(root / "tre*").c_str());  // no folder of that name
  EXPECT_TRUE(fs::exists(root / "tree" / "sub" / "f"));
  KorFileOperations::RecursiveRemoveDir((W(root / "tree") + u"/").c_str());
  EXPECT_FALSE(fs::exists(root / "tree"));
}

TEST_F(FileOperationsTest, MakeCheckpointNameTakesTheFirstFreeNumber) {
  fs::create_directories(work / "CHK0001");
  WriteFile(work / "CHK0002", "a file takes the name too");
  char16_t out[MAX_PATH] = {};
  EXPECT_EQ(KorFileOperations::MakeCheckpointName(out), 3u);
  EXPECT_EQ(std::u16string(out), W(work / "CHK0003"));
}

TEST_F(FileOperationsTest, CheckpointPathsAreFoldersOfTheWorkArea) {
  struct Case {
    std::string path;
    const char16_t* sub;
    bool expected;
  };
  const std::string w = work.string();
  std::string upper = w + "\\chk0012\\datafiles\\X.NBR";
  const Case cases[] = {
      {w + "/CHK0012/DataFiles/x.nbr", u"DataFiles", true},
      {upper, u"DataFiles", true},
      {w + "/CHK0012/DataFilesX", u"DataFiles", true},  // anything may follow the sub-folder
      {w + "/CHK012/DataFiles/x.nbr", u"DataFiles", false},
      {w + "/CHK00123/DataFiles/x.nbr", u"DataFiles", false},
      {w + "/CHK12a4/DataFiles/x.nbr", u"DataFiles", false},
      {w + "/CHK0012", u"DataFiles", false},
      {w + "/CHK0012/DumpFiles/d", u"DataFiles", false},
      {root.string() + "/other/CHK0012/DataFiles/x", u"DataFiles", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KorFileOperations::IsCheckpointPath(win::ToUtf16(c.path).c_str(), c.sub), c.expected) << c.path;
  EXPECT_TRUE(KorFileOperations::IsCheckpointDumpDir(W(work / "CHK0001" / "DumpFiles" / "a.zip").c_str()));
  EXPECT_FALSE(KorFileOperations::IsCheckpointDataDir(W(work / "CHK0001" / "DumpFiles" / "a.zip").c_str()));
  EXPECT_FALSE(KorFileOperations::IsCheckpointPath(nullptr, u"DataFiles"));
}

TEST_F(FileOperationsTest, CheckpointIsEmptyWithoutDocuments) {
  const fs::path checkpoint = work / "CHK0001";
  fs::create_directories(checkpoint / "DataFiles");
  WriteFile(checkpoint / "DataFiles" / "notes.txt", "x");
  EXPECT_TRUE(KorFileOperations::IsCheckpointEmpty(W(checkpoint).c_str()));
  WriteFile(checkpoint / "DataFiles" / "part.nbr", "x");
  EXPECT_FALSE(KorFileOperations::IsCheckpointEmpty(W(checkpoint).c_str()));
}

TEST_F(FileOperationsTest, MainApplicationIsKnownByItsProgramName) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"VorlanexV.exe", true}, {u"vorlanexv.EXE", true},    {u"VorlanexV", true},
      {u"vorlanexv", true},     {u"VorlanexV2", false},      {u"kvostudio", false},
      {u"VorlanexV.ex", false}, {u"VorlanexV.exe.1", true},
  };
  for (const auto& [name, expected] : cases) {
    win::SetProgramNameForTest(name);
    EXPECT_EQ(KorFileOperations::IsVorlanexProcess(), expected) << win::ToUtf8(name);
  }
}
