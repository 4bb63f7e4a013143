// Runner settings: directories, registry values, the runner ini file, interaction value files, the
// run log and the editor's command.

#include <cstring>

#include "post/engine/run/post_context.h"
#include "post/runner/tests/runner_test_env.h"

namespace kvo2test {
namespace {

interaction_item item(int32_t kind, const char* name, double number = 0, const char* text = "") {
  interaction_item record{};
  record.kind = kind;
  std::snprintf(record.prompt, sizeof record.prompt, "%s", name);
  record.number = number;
  std::snprintf(record.text, sizeof record.text, "%s", text);
  return record;
}

using InfoManagerTest = RunnerTest;

TEST_F(InfoManagerTest, FirstStartTakesProductDefaultsAndStoresThem) {
  set_reg(HKEY_LOCAL_MACHINE, kProductKey, u"RootCad", path16(root / "product"));
  set_reg(HKEY_LOCAL_MACHINE, kProductKey, u"UserDocuments", path16(root / "docs"));
  std::filesystem::create_directories(root / "docs");
  info().InitDirectories();
  EXPECT_EQ(info().GetPostsDir(), path16(root / "product" / "var" / "post"));
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, kRunnerKey, u"PostsDir"), path16(root / "product" / "var" / "post"));
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, kRunnerKey, u"ToolpathDir"), path16(root / "docs"));
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, kRunnerKey, u"OutputDir"), path16(root / "docs"));
  EXPECT_EQ(std::filesystem::current_path(), root / "docs");
  EXPECT_TRUE(win::DialogCalls().empty());
  EXPECT_EQ(std::string(engine().post_dir), (root / "product" / "var" / "post").string() + "/");
}

TEST_F(InfoManagerTest, MissingProductKeyIsReportedForEachLookupAndOnceForTheDefaults) {
  set_reg(HKEY_CURRENT_USER, kRunnerKey, u"OutputDir", path16(root / "output"));
  info().InitDirectories();
  // PostsDir and ToolpathDir needed the product key (217 twice), then the defaults note (218).
  EXPECT_EQ(win::DialogCalls().size(), 3u);
  EXPECT_EQ(info().GetOutputDir(), path16(root / "output"));
  EXPECT_EQ(info().GetPostsDir(), u"");
}

TEST_F(InfoManagerTest, LongRegistryTextsAreReadWhole) {
  std::u16string longDir = path16(root) + u"/" + std::u16string(200, u'p');
  set_reg(HKEY_CURRENT_USER, kRunnerKey, u"PostsDir", longDir);
  std::u16string value;
  ASSERT_TRUE(info().ReadRegString(u"PostsDir", value));
  EXPECT_EQ(value, longDir);
  EXPECT_FALSE(info().ReadRegString(u"Missing", value));
  DWORD number = 0;
  EXPECT_TRUE(info().WriteRegDword(u"DisplayGCode", 1));
  EXPECT_TRUE(info().ReadRegDword(u"DisplayGCode", number));
  EXPECT_EQ(number, 1u);
}

TEST_F(InfoManagerTest, InteractionValuesOfTwoPostsShareOneFileInTwoSections) {
  info().SetPostsDir(path16(root / "posts"));
  info().SetInteractionName(u"shared");
  interaction_item first[] = {item(1, "FEED_RATE", 1.5), item(2, "COMMENT", 0, "roughing pass"),
                              item(3, "COOLANT/flood/mist/air", 3), item(0, "")};
  interaction_item second[] = {item(1, "FEED_RATE", 250), item(0, "")};
  info().SaveInteractionValues(first, u"MILL3X");
  info().SaveInteractionValues(second, u"MILL5X");
  EXPECT_EQ(info().GetInteractionFilePath(u"MILL3X"), path16(root / "posts" / "shared.ini"));

  struct Case {
    const char16_t* post;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"MILL3X", u"FEED_RATE", u"1.500000"},
      {u"MILL3X", u"COMMENT", u"roughing pass"},
      {u"MILL3X", u"COOLANT", u"3"},
      {u"MILL5X", u"FEED_RATE", u"250.000000"},
  };
  for (const Case& c : cases) {
    std::u16string value;
    ASSERT_TRUE(info().ReadInteractionValue(c.post, c.key, value)) << win::ToUtf8(c.key);
    EXPECT_EQ(value, c.value);
  }
  std::u16string value;
  EXPECT_FALSE(info().ReadInteractionValue(u"MILL5X", u"COMMENT", value));

  // Without a name of its own, each post has a file named after it.
  info().SetInteractionName(u"");
  EXPECT_EQ(info().GetInteractionFilePath(u"MILL3X"), path16(root / "posts" / "MILL3X.ini"));
}

TEST_F(InfoManagerTest, RunnerIniRemembersTheLastPost) {
  std::vector<std::u16string> loaded;
  info().LoadLastPost([&](const std::u16string& name) { loaded.push_back(name); });
  EXPECT_TRUE(loaded.empty());
  info().SaveLastPost(u"FIRST");
  info().SaveLastPost(u"MILL3X");
  EXPECT_EQ(read(root / "install" / "kvostudio.ini").find("FIRST"), std::string::npos);
  info().LoadLastPost([&](const std::u16string& name) { loaded.push_back(name); });
  EXPECT_EQ(loaded, std::vector<std::u16string>{u"MILL3X"});
}

TEST_F(InfoManagerTest, LogLinesAndInteractionValues) {
  std::filesystem::path log = root / "output" / "run.log";
  info().SetLogFileName(path16(log));
  info().WriteLogLine(u"off");
  EXPECT_FALSE(std::filesystem::exists(log));
  write(log, "old\n");
  info().DeleteLogFile();  // logging off: the file stays
  EXPECT_TRUE(std::filesystem::exists(log));

  info().SetLogEnabled(true);
  info().DeleteLogFile();
  interaction_item records[] = {item(1, "DEPTH", -2), item(2, "NAME", 0, "part"), item(3, "MODE/a/b", 2),
                                item(3, "SIDE/left", 5), item(0, "")};
  info().WriteLogLine(u"Header");
  info().LogInteractionValues(records);
  EXPECT_EQ(read(log), "Header\nDEPTH: -2.000000\nNAME: part\nMODE: b\nSIDE\n");
}

TEST_F(InfoManagerTest, ChoiceEntries) {
  struct Case {
    int32_t number;
    const char16_t* entry;
  } cases[] = {{0, u"MODE"}, {1, u"fast"}, {3, u"fine"}, {4, u""}, {-1, u""}};
  for (const Case& c : cases) EXPECT_EQ(ChoiceEntry(u"MODE/fast/normal/fine", c.number), c.entry) << c.number;
  EXPECT_EQ(ChoiceName(u"MODE/fast"), u"MODE");
}

TEST_F(InfoManagerTest, EditorCommandLines) {
  const std::u16string file = u"/nc out/part \"one\".nc";
  EXPECT_EQ(info().EditorCommand(file), (std::vector<std::u16string>{u"Notepad.exe", file}));
  struct Case {
    const char* batch;
    std::vector<std::u16string> argv;
  } cases[] = {
      {"myedit -r %1\r\nsecond line\n", {u"myedit", u"-r", file}},
      {"\"/opt/my editor/ed\" \"%1\"", {u"/opt/my editor/ed", file}},
      {"myedit --file=%1", {u"myedit", u"--file=" + file}},
      {"myedit -new", {u"myedit", u"-new"}},
  };
  for (const Case& c : cases) {
    write(root / "install" / "GcodeEditor.bat", c.batch);
    EXPECT_EQ(info().EditorCommand(file), c.argv) << c.batch;
  }
}

TEST_F(InfoManagerTest, EditorStartsWithThePathAsOneArgument) {
  std::filesystem::path record = root / "editor.txt";
  std::filesystem::path editor = fake_program(root / "install" / "my editor", record);
  write(root / "install" / "GcodeEditor.bat", "\"" + editor.string() + "\" %1\n");
  std::u16string nc = path16(root / "output" / "a b; echo x.nc");
  EXPECT_EQ(info().OpenInEditor(nc).status, win::LaunchStatus::Started);
  ASSERT_TRUE(wait_for(record));
  EXPECT_EQ(lines(read(record)), std::vector<std::string>{win::ToUtf8(nc)});
}

TEST_F(InfoManagerTest, WindowPlacementRoundTrip) {
  KVO2WindowPlacement placement;
  EXPECT_FALSE(info().LoadWindowPlacement(placement));
  KVO2WindowPlacement saved{2, 3, -1, -2, 10, 20, 100, 50, 900, 700};
  info().SaveWindowPlacement(saved);
  win::RegistryResetCache();
  ASSERT_TRUE(info().LoadWindowPlacement(placement));
  EXPECT_EQ(placement.showCmd, 3u);
  EXPECT_EQ(placement.minY, -2);
  EXPECT_EQ(placement.bottom, 700);
}

TEST_F(InfoManagerTest, OutputPath) {
  info().SetOutputDir(path16(root / "output"));
  info().SetOutputName(u"PART");
  info().SetOutputExt(u"nc");
  EXPECT_EQ(info().BuildOutputPath(false), u"PART.nc");
  EXPECT_EQ(info().BuildOutputPath(true), path16(root / "output" / "PART.nc"));
}

}  // namespace
}  // namespace kvo2test
