// The main frame and its panes under the offscreen platform: loading, commands and their enable
// rules, the grid and the options, a run with a stand-in run function, closing during a run, and
// a screenshot of the window.

#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QPixmap>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "post/runner/app.h"
#include "post/runner/output_edit.h"
#include "post/runner/post_dialogs.h"
#include "post/runner/qt_text.h"
#include "post/runner/tests/frame_test_env.h"

namespace kvo2test {
namespace {

TEST_F(FrameTest, MainWindowWithPostAndToolpath) {
  EXPECT_FALSE(frame->IsCommandEnabled(ID_RUN_STEP));
  frame->LoadPost(u"MILL3X");
  EXPECT_FALSE(frame->IsCommandEnabled(ID_RUN_STEP));
  frame->LoadToolpath(u"MILL3X_DEMO");
  EXPECT_TRUE(frame->IsCommandEnabled(ID_RUN_STEP));
  EXPECT_FALSE(frame->IsCommandEnabled(ID_STOP));
  EXPECT_FALSE(frame->IsCommandEnabled(ID_STEP_NOTIFY));
  frame->UpdateTitle();
  EXPECT_TRUE(frame->windowTitle().contains("MILL3X_DEMO"));
  EXPECT_EQ(frame->Pane(2)->windowTitle(), kvo2::Text(222) + "MILL3X");
  EXPECT_GT(frame->mBlockCount, 0);
  EXPECT_FALSE(frame->CurrentPostDialog()->Rows().empty());
  ASSERT_EQ(frame->PostsDialog()->List()->topLevelItemCount(), 1);
  EXPECT_EQ(frame->PostsDialog()->List()->topLevelItem(0)->text(0), "MILL3X");
  EXPECT_EQ(frame->OptionsDialog()->Field(1010)->text(), "MILL3X_DEMO");
  EXPECT_EQ(frame->OptionsDialog()->Field(1011)->text(), "MILL3X");
  EXPECT_TRUE(frame->OutputWindow()->toPlainText().contains("MILL3X_DEMO.KVO2"));

  frame->resize(1280, 800);
  frame->show();
  process_until([] { return true; });
  QPixmap picture = frame->grab();
  ASSERT_FALSE(picture.isNull());
  // Kept beside the test program as an artefact to look at.
  std::filesystem::path png = std::filesystem::path(KOR_TEST_BINARY).parent_path() / "kvostudio_main_window.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(png.string())));
}

TEST_F(FrameTest, PostsListShowsOnlyPostsWithBothFiles) {
  write(root / "posts" / "B.dx2", "");
  write(root / "posts" / "C.DF2", "");
  write(root / "posts" / "D.DX2", "");
  write(root / "posts" / "d.df2", "");
  write(root / "posts" / "E.dat", "");
  frame->PostsDialog()->FillPostList();
  QTreeWidget* list = frame->PostsDialog()->List();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0).toUpper(), "D");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "MILL3X");
  EXPECT_FALSE(frame->IsCommandEnabled(ID_LOAD_SELECTED_POST));
  list->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(frame->ExecuteCommand(ID_LOAD_SELECTED_POST));
  EXPECT_EQ(frame->mPostName, u"MILL3X");
}

TEST_F(FrameTest, LoadingASecondPostSavesTheFirstPostsValues) {
  for (const char* ext : {".dx2", ".df2"})
    std::filesystem::copy_file(root / "posts" / (std::string("MILL3X") + ext), root / "posts" / (std::string("OTHER") + ext));
  frame->LoadPost(u"MILL3X");
  CKorCurrentPostDlg* grid = frame->CurrentPostDialog();
  ASSERT_FALSE(grid->Rows().empty());
  size_t row = 0;
  while (row < grid->Rows().size() && grid->Rows()[row].kind != 1) ++row;
  ASSERT_LT(row, grid->Rows().size());
  grid->SetRowValue(row, "4321");
  std::u16string key = kvo2::FromQ(grid->Rows()[row].caption);
  frame->LoadPost(u"OTHER");
  std::u16string value;
  ASSERT_TRUE(info().ReadInteractionValue(u"MILL3X", key, value));
  EXPECT_EQ(value, u"4321.000000");
  // Loading it again shows the saved value.
  frame->LoadPost(u"MILL3X");
  EXPECT_EQ(grid->RowValue(row), "4321");
  EXPECT_EQ(frame->mPostName, u"MILL3X");
  // A post that does not load keeps the frame's post.
  frame->LoadPost(u"MISSING");
  EXPECT_EQ(frame->mPostName, u"MILL3X");
}

TEST_F(FrameTest, GridChoicesDescriptionAndReset) {
  interaction_item records[4] = {};
  records[0].kind = 3;
  std::snprintf(records[0].prompt, sizeof records[0].prompt, "COOLANT/flood/mist/air");
  records[0].number = 1;
  records[1].kind = 1;
  std::snprintf(records[1].prompt, sizeof records[1].prompt, "DEPTH");
  records[1].number = 2.5;
  records[2].kind = 2;
  std::snprintf(records[2].prompt, sizeof records[2].prompt, "NOTE");
  std::snprintf(records[2].text, sizeof records[2].text, "engine");
  info().SetPostsDir(path16(root / "posts"));
  write(root / "posts" / "P.ini", "[P]\nCOOLANT=3\nDEPTH=not a number\nNOTE=\n");
  CKorCurrentPostDlg* dialog = frame->CurrentPostDialog();
  dialog->FillGrid(records, true, u"P");
  EXPECT_EQ(dialog->RowValue(0), "air");
  EXPECT_EQ(dialog->RowValue(1), "2.5");
  EXPECT_EQ(dialog->RowValue(2), "engine");
  std::vector<interaction_item> read = dialog->ReadGrid();
  ASSERT_EQ(read.size(), 4u);
  EXPECT_STREQ(read[0].prompt, "COOLANT/flood/mist/air");
  EXPECT_EQ(read[0].number, 3);
  EXPECT_EQ(read[1].number, 2.5);
  EXPECT_STREQ(read[2].text, "engine");
  EXPECT_EQ(read[3].kind, 0);

  int line = QFontMetrics(dialog->Description()->font()).height();
  dialog->SetDescription("One line");
  EXPECT_EQ(dialog->Description()->height(), 2 * line);
  dialog->SetDescription("First\\JSecond");
  EXPECT_EQ(dialog->Description()->height(), 3 * line);
  EXPECT_EQ(dialog->Description()->text(), "First\nSecond");
}

TEST_F(FrameTest, DefaultOutputNameBox) {
  load_samples();
  CKorOptionsDlg* options = frame->OptionsDialog();
  options->Box(1007)->setChecked(false);
  options->OnDefaultOutputName();
  EXPECT_TRUE(options->Field(1010)->isEnabled());
  options->Field(1010)->setText("TYPED");
  EXPECT_EQ(info().GetOutputName(), u"TYPED");
  options->Box(1007)->setChecked(false);
  options->OnDefaultOutputName();
  EXPECT_EQ(options->Field(1010)->text(), "TYPED");
  options->Box(1007)->setChecked(true);
  options->OnDefaultOutputName();
  EXPECT_EQ(options->Field(1010)->text(), "MILL3X_DEMO");
  EXPECT_FALSE(options->Field(1010)->isEnabled());
  EXPECT_EQ(CKorOptionsDlg::TrimDirectory(u"C:\\posts\\\\"), u"C:\\posts");
  EXPECT_EQ(CKorOptionsDlg::TrimDirectory(u"\\"), u"\\");
}

TEST_F(FrameTest, LogFileNameLosesTrailingBackslashesWhenLeft) {
  CKorOptionsDlg* options = frame->OptionsDialog();
  options->Field(1013)->setText("run.log\\\\");
  emit options->Field(1013)->editingFinished();
  EXPECT_EQ(info().GetLogFileName(), u"run.log");
}

TEST_F(FrameTest, AboutShowsItsDialogWithTheVersion) {
  kvo2::SetInteractive(true);
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    CAboutDlg* dialog = frame->findChild<CAboutDlg*>();
    if (dialog && dialog->isVisible()) {
      shown = dialog->findChild<QLabel*>("1011")->text();
      dialog->accept();
    } else if (QWidget* other = QApplication::activeModalWidget()) {
      other->close();  // some other box: the test fails instead of hanging
    }
  });
  closer.start(10);
  EXPECT_TRUE(frame->ExecuteCommand(ID_APP_ABOUT));
  kvo2::SetInteractive(false);
  EXPECT_EQ(shown, "kvostudio version 5.16");
}

TEST_F(FrameTest, CancelledToolpathDialogStillRestoresTheOutputFolder) {
  std::filesystem::current_path(root / "posts");
  win::PushDialogAnswer(win::DialogAnswer::Cancel());
  EXPECT_TRUE(frame->ExecuteCommand(ID_OPEN_TOOLPATH));
  EXPECT_EQ(std::filesystem::current_path(), root / "output");
  EXPECT_TRUE(frame->mToolpathName.empty());
  win::PushDialogAnswer(win::DialogAnswer::Path(path16(root / "toolpaths" / "MILL3X_DEMO.KVO2")));
  EXPECT_TRUE(frame->ExecuteCommand(ID_OPEN_TOOLPATH));
  EXPECT_EQ(frame->mToolpathName, u"MILL3X_DEMO");
}

std::atomic<int32_t> g_result{1};
int32_t FinishingRun(const interaction_item*, char* output_name, const char*, const char*, double, int32_t) {
  kvo2::HookPrint("running");
  std::snprintf(output_name, 260, "%s", "/renamed/OUT.nc");
  return g_result.load();
}

TEST_F(FrameTest, RunEndKeepsOrDeletesTheInputAndOpensTheEditor) {
  std::filesystem::path record = root / "editor.txt";
  std::filesystem::path editor = fake_program(root / "install" / "editor", record);
  write(root / "install" / "GcodeEditor.bat", editor.string() + " %1\n");
  struct Case {
    int32_t result;
    bool deleteInput;
    bool inputKept;
    bool editorStarted;
  } cases[] = {{1, true, false, true}, {0, true, true, false}, {1, false, true, true}, {0, false, true, false}};
  kvo2::SetRunFunction(FinishingRun);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << " " << c.deleteInput);
    std::filesystem::copy_file(KVO_EXAMPLES "/toolpaths/MILL3X_DEMO.KVO2", root / "toolpaths" / "MILL3X_DEMO.KVO2",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(record);
    load_samples();
    frame->OptionsDialog()->Box(1014)->setChecked(c.deleteInput);
    frame->OptionsDialog()->Box(1006)->setChecked(true);
    g_result = c.result;
    ASSERT_TRUE(frame->ExecuteCommand(ID_RUN_STEP));
    EXPECT_TRUE(frame->mRunning);
    EXPECT_FALSE(frame->IsCommandEnabled(ID_RUN_STEP));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_OPEN_TOOLPATH));
    EXPECT_FALSE(frame->OptionsDialog()->Field(1003)->isEnabled());
    ASSERT_TRUE(process_until([&] { return !frame->mRunning; }));
    EXPECT_TRUE(frame->OptionsDialog()->Field(1003)->isEnabled());
    EXPECT_EQ(std::filesystem::exists(root / "toolpaths" / "MILL3X_DEMO.KVO2"), c.inputKept);
    EXPECT_TRUE(frame->OutputWindow()->toPlainText().contains("running"));
    if (c.editorStarted) {
      ASSERT_TRUE(wait_for(record));
      EXPECT_EQ(read(record), "/renamed/OUT.nc\n");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(std::filesystem::exists(record));
    }
  }
}

// A program that cannot start is said in the output pane and the run log: the G-code editor of
// GcodeEditor.bat, the Windows editor the code names when no choice of the user exists, and the
// opener of the post's report.
TEST_F(FrameTest, ProgramsThatCannotStartAreSaidInTheOutputAndTheLog) {
  std::filesystem::path log = root / "output" / "run.log";
  kvo2::SetRunFunction(FinishingRun);
  g_result = 1;
  load_samples();
  frame->OptionsDialog()->SetCustomLogFile(path16(log));
  frame->OptionsDialog()->Box(1006)->setChecked(true);
  setenv("VISUAL", "no-such-editor-anywhere", 1);
  unsetenv("EDITOR");
  win::SetDocumentOpener({u"no-such-opener-anywhere"});
  struct Case {
    const char* batch;  // null: none, the code's own editor
    const char* said;
  } cases[] = {
      {"/no/such/editor %1", "The program /no/such/editor cannot be started for /renamed/OUT.nc (error 2)."},
      {nullptr, "The program no-such-opener-anywhere cannot be started for /renamed/OUT.nc (error 2)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::filesystem::remove(root / "install" / "GcodeEditor.bat");
    if (c.batch) write(root / "install" / "GcodeEditor.bat", c.batch);
    ASSERT_TRUE(frame->ExecuteCommand(ID_RUN_STEP));
    ASSERT_TRUE(process_until([&] { return !frame->mRunning; }));
    EXPECT_TRUE(frame->OutputWindow()->toPlainText().contains(c.said)) << frame->OutputWindow()->toPlainText().toStdString();
    EXPECT_NE(read(log).find(c.said), std::string::npos) << read(log);
  }
  write(root / "posts" / "MILL3X.mht", "report");
  EXPECT_TRUE(frame->ExecuteCommand(ID_OPEN_REPORT));
  std::string said = (root / "posts" / "MILL3X.mht").string() + " cannot be opened (shell error 2).";
  EXPECT_TRUE(frame->OutputWindow()->toPlainText().contains(QString::fromStdString(said)));
  unsetenv("VISUAL");
  win::SetDocumentOpener({});
}

std::atomic<bool> g_stopped{false};
int32_t EndlessRun(const interaction_item*, char*, const char*, const char*, double, int32_t) {
  for (int32_t block = 1;; ++block) {
    if (!kvo2::HookProgress(block)) {
      g_stopped = true;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(FrameTest, ClosingDuringARunStopsAndJoinsTheWorker) {
  load_samples();
  kvo2::SetRunFunction(EndlessRun);
  ASSERT_TRUE(frame->ExecuteCommand(ID_RUN_STEP));
  ASSERT_TRUE(process_until([&] { return frame->Progress()->value() > 3; }));
  frame->close();
  EXPECT_TRUE(g_stopped);
  EXPECT_EQ(frame->mRunThread, nullptr);
  EXPECT_FALSE(frame->mRunning);
  // The values of the post were kept for the next start.
  EXPECT_TRUE(std::filesystem::exists(root / "posts" / "MILL3X.ini"));
  EXPECT_TRUE(std::filesystem::exists(root / "install" / "kvostudio.ini"));
}

TEST_F(FrameTest, StopCommandEndsAnUnsteppedRun) {
  load_samples();
  g_stopped = false;
  kvo2::SetRunFunction(EndlessRun);
  ASSERT_TRUE(frame->ExecuteCommand(ID_RUN_STEP));
  ASSERT_TRUE(process_until([&] { return frame->Progress()->value() > 3; }));
  EXPECT_TRUE(frame->ExecuteCommand(ID_STOP));
  ASSERT_TRUE(process_until([&] { return !frame->mRunning; }));
  EXPECT_TRUE(g_stopped);
  EXPECT_TRUE(frame->OutputWindow()->toPlainText().isEmpty() ||
              !frame->OutputWindow()->toPlainText().contains("running"));
}

TEST(OutputEditTest, LimitGrowsThenOldLinesGo) {
  TestApplication();
  CKorOutputEdit edit;
  EXPECT_EQ(edit.TextLimit(), CKorOutputEdit::kInitialLimit);
  QString line = QString(99, 'x') + "\n";
  for (int i = 0; i < 700; ++i) edit.AppendText(line);
  EXPECT_EQ(edit.TextLimit(), CKorOutputEdit::kInitialLimit + CKorOutputEdit::kLimitStep);
  while (edit.TextLimit() < CKorOutputEdit::kDropAbove) edit.AppendText(QString(16000, 'y') + "\n");
  int before = edit.TextLength();
  int limit = edit.TextLimit();
  while (edit.TextLimit() - edit.TextLength() >= 2048) edit.AppendText(QString(1000, 'z') + "\n");
  edit.AppendText("last\n");
  EXPECT_EQ(edit.TextLimit(), limit);
  EXPECT_LT(edit.TextLength(), limit);
  EXPECT_GT(before, 0);
  EXPECT_TRUE(edit.toPlainText().endsWith("last\n"));
}

}  // namespace
}  // namespace kvo2test

namespace kvo2test {
namespace {

// kvostudio -auto over the sample post and toolpath writes the NC program the engine's own run
// writes, byte for byte, and ends with 0.
TEST_F(RunnerTest, AutomaticRunWritesTheEnginesNcProgram) {
  std::filesystem::path examples = KVO_EXAMPLES;
  for (const char* file : {"MILL3X.ex2", "MILL3X.df2", "MILL3X_setup.txt"})
    std::filesystem::copy_file(examples / "posts" / file, root / "posts" / file);
  std::filesystem::copy_file(examples / "toolpaths" / "MILL3X_DEMO.KVO2", root / "toolpaths" / "MILL3X_DEMO.KVO2");
  std::string compile =
      std::string("cd '") + (root / "posts").string() + "' && '" + KVOBUILD_PATH + "' MILL3X.ex2 > /dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  set_reg(HKEY_LOCAL_MACHINE, kProductKey, u"RootCad", path16(root));
  set_reg(HKEY_LOCAL_MACHINE, kProductKey, u"UserDocuments", path16(root));
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  win::LaunchOptions options;
  options.timeoutMs = 60000;
  options.killOnTimeout = true;
  win::LaunchResult result = win::LaunchProgram(
      {u"" KVOSTUDIO_PATH, u"-auto", u"-nomessages", u"-pdir", path16(root / "posts"), u"-pname", u"MILL3X", u"-tdir",
       path16(root / "toolpaths"), u"-tname", u"MILL3X_DEMO", u"-odir", path16(root / "output"), u"-oname",
       u"MILL3X_DEMO", u"-oext", u"nc"},
      options);
  ASSERT_EQ(result.status, win::LaunchStatus::Exited);
  EXPECT_EQ(result.exitCode, 0u);
  std::filesystem::path golden =
      std::filesystem::path(KOR_TEST_SOURCE_DIR) / ".." / ".." / "engine" / "tests" / "data" / "runs" / "MILL3X_MILL3X_DEMO";
  EXPECT_EQ(read(root / "output" / "MILL3X_DEMO.nc"), read(golden / "MILL3X_DEMO"));
  EXPECT_FALSE(read(root / "output" / "MILL3X_DEMO.nc").empty());
}

}  // namespace
}  // namespace kvo2test
