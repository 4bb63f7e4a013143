// kvostudio -auto as a user runs it: a child process under the offscreen platform with an empty
// registry (no product key), a time limit and its standard error kept. Each case must end within
// the limit; message boxes nobody can answer appear on standard error (caption and text one line
// each); the exit code is 0 only when the NC program was written.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/dialogs.h"
#include "platform/win/text.h"
#include "post/runner/message_box.h"
#include "post/runner/tests/runner_test_env.h"

extern char** environ;

namespace kvo2test {
namespace {

struct ChildRun {
  bool ended = false;
  int exitCode = -1;
};

// Runs the program with the arguments; kills it when it outlives the limit.
ChildRun RunWithLimit(const std::vector<std::string>& arguments, const std::filesystem::path& errorFile,
                      std::chrono::seconds limit) {
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (rc != 0) return run;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.ended = true;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

struct AutoCase {
  const char* name;
  std::vector<std::string> extra;  // options after the common ones
  const char* post;
  const char* toolpath;
  int exitCode;
  std::vector<std::string> said;  // lines expected on standard error, each after the caption line
};

void PrintTo(const AutoCase& c, std::ostream* out) { *out << c.name; }

class AutoRunTest : public RunnerTest, public ::testing::WithParamInterface<AutoCase> {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::filesystem::path examples = KVO_EXAMPLES;
    for (const char* file : {"MILL3X.ex2", "MILL3X.df2", "MILL3X_setup.txt"})
      std::filesystem::copy_file(examples / "posts" / file, root / "posts" / file);
    std::string compile =
        std::string("cd '") + (root / "posts").string() + "' && '" + KVOBUILD_PATH + "' MILL3X.ex2 > /dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    std::filesystem::copy_file(examples / "toolpaths" / "MILL3X_DEMO.KVO2", root / "toolpaths" / "MILL3X_DEMO.KVO2");
    write("toolpaths/OLD.KVO2", "27 not a record file\n");
    write("toolpaths/TEXT.KVO2", "027\n/3/0,1,\n/6/0,abc,zz,\n/22/0,3,\n");
    // Toolpaths whose codes or numbers are beyond their tables, kept in the engine's fuzz corpus
    // beside copies of the samples.
    for (const auto& entry : std::filesystem::directory_iterator(KVO_TOOLPATH_CORPUS))
      std::filesystem::copy_file(entry.path(), root / "toolpaths" / entry.path().filename(),
                                 std::filesystem::copy_options::skip_existing);
    write("posts/EMPTY.dx2", "");
    std::filesystem::copy_file(root / "posts" / "MILL3X.df2", root / "posts" / "EMPTY.df2");
    write("output/EXISTS.nc", "kept\n");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
};

TEST_P(AutoRunTest, EndsAndSaysWhy) {
  const AutoCase& c = GetParam();
  std::string output = std::string(c.name) + ".nc";
  std::vector<std::string> arguments = {KVOSTUDIO_PATH, "-auto", "-pdir", (root / "posts").string(), "-pname", c.post,
                                        "-tdir", (root / "toolpaths").string(), "-tname", c.toolpath,
                                        "-odir", (root / "output").string(), "-oname", c.name, "-oext", "nc"};
  arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
  bool kept = std::filesystem::exists(root / "output" / output);
  ChildRun run = RunWithLimit(arguments, root / "stderr.txt", std::chrono::seconds(60));
  std::string errors = read(root / "stderr.txt");
  ASSERT_TRUE(run.ended) << "still running after 60 s; standard error so far:\n" << errors;
  EXPECT_EQ(run.exitCode, c.exitCode) << errors;
  std::vector<std::string> errorLines = lines(errors);
  for (const std::string& said : c.said) {
    bool found = false;
    for (size_t i = 1; i < errorLines.size(); ++i)
      found = found || (errorLines[i - 1] == "KVO2 Post Processor" && errorLines[i].find(said) != std::string::npos);
    EXPECT_TRUE(found) << "not said: " << said << "\nstandard error:\n" << errors;
  }
  // Written exactly when the run succeeded; an output that was there is kept when no run started.
  std::string nc = read(root / "output" / output);
  if (c.exitCode == 0)
    EXPECT_NE(nc.find("M30"), std::string::npos) << nc;
  else
    EXPECT_EQ(nc, kept ? "kept\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRunTest,
    ::testing::Values(
        AutoCase{"FRESH", {"-nomessages", "-override"}, "MILL3X", "MILL3X_DEMO", 0,
                 {"The product's registry key cannot be opened.",
                  "The product's settings lack a default folder; please check the directories in the options."}},
        AutoCase{"MISSING_TOOLPATH", {"-nomessages"}, "MILL3X", "NOPE", 1, {"The toolpath file cannot be opened"}},
        AutoCase{"UNKNOWN_POST", {"-nomessages"}, "NOPE", "MILL3X_DEMO", 1, {"The post cannot be loaded."}},
        AutoCase{"OLD_TOOLPATH", {"-nomessages"}, "MILL3X", "OLD", 1, {"The toolpath file does not begin with \"027\""}},
        AutoCase{"EXISTS", {}, "MILL3X", "MILL3X_DEMO", 1, {"/output/EXISTS.nc already exists. Overwrite it?"}},
        AutoCase{"EMPTY_POST", {"-nomessages"}, "EMPTY", "MILL3X_DEMO", 1,
                 {"EMPTY.dx2\" is empty or damaged; compile the post again", "The post cannot be loaded."}},
        AutoCase{"TEXT_FIELD", {"-nomessages"}, "MILL3X", "TEXT", 1,
                 {"Error in the toolpath data: line 3, field BLOCK_NUM holds \"abc\", not a number"}},
        AutoCase{"CODE_BEYOND_TABLE", {"-nomessages"}, "MILL3X", "BLOCK_CODE_BEYOND_TABLE", 1,
                 {"Error in the toolpath data: line 4, block code 208 is not one of the block table"}},
        AutoCase{"CODE_PAST_SLOTS", {"-nomessages"}, "MILL3X", "BLOCK_CODE_PAST_SLOTS", 1,
                 {"Error in the toolpath data: line 4, block code 74 is not one of the block table"}},
        AutoCase{"QUALIFIER_ROW", {"-nomessages"}, "MILL3X", "QUALIFIER_ROW_AS_CODE", 1,
                 {"Error in the toolpath data: line 3, block code 4 is not one of the block table"}},
        AutoCase{"QUALIFIER_BEYOND", {"-nomessages"}, "MILL3X", "QUALIFIER_BEYOND_BLOCK", 1,
                 {"Error in the toolpath data: line 4, qualifier 10 is not one of the block LINEAR MOTION"}},
        AutoCase{"BLOCK_NUMBER_DIGITS", {"-nomessages"}, "MILL3X", "BLOCK_NUMBER_OF_100_DIGITS", 1,
                 {"Error in the toolpath data: line 3, field BLOCK_NUM holds \"9999999999", "out of range"}},
        AutoCase{"TOOL_NUMBER_EXPONENT", {"-nomessages"}, "MILL3X", "TOOL_NUMBER_WITH_EXPONENT", 1,
                 {"Error in the toolpath data: line 6, field TOOL_NUM holds \"1e300\", not a number"}},
        AutoCase{"TOOL_NUMBER_DIGITS", {"-nomessages"}, "MILL3X", "TOOL_NUMBER_OF_401_DIGITS", 1,
                 {"Error in the toolpath data: line 6, field TOOL_NUM holds \"1000000000", "out of range"}}),
    [](const ::testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

// A file given alone that is no toolpath goes to the user's editor, and kvostudio ends: 0 when the
// editor started, 1 with the reason on standard error when none could.
TEST_F(AutoRunTest, FileForTheEditorGoesToTheUsersChoice) {
  std::filesystem::path record = root / "editor.txt";
  std::filesystem::path editor = fake_program(root / "install" / "my editor", record);
  std::filesystem::path notes = write("output/notes.txt", "text\n");
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct Case {
    std::string visual;
    const char* search_path;
    int exitCode;
  } cases[] = {{"'" + editor.string() + "' --wait", nullptr, 0}, {"/no/such/editor", "/no/such/folder", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visual);
    setenv("VISUAL", c.visual.c_str(), 1);
    if (c.search_path) setenv("PATH", c.search_path, 1);
    ChildRun run = RunWithLimit({KVOSTUDIO_PATH, notes.string()}, root / "stderr.txt", std::chrono::seconds(60));
    setenv("PATH", path.c_str(), 1);
    std::string errors = read(root / "stderr.txt");
    ASSERT_TRUE(run.ended) << errors;
    EXPECT_EQ(run.exitCode, c.exitCode) << errors;
    if (c.exitCode == 0) {
      ASSERT_TRUE(wait_for(record));
      EXPECT_EQ(lines(read(record)), (std::vector<std::string>{"--wait", notes.string()}));
    } else {
      EXPECT_NE(errors.find("The program xdg-open cannot be started for " + notes.string() + " (error 2)."),
                std::string::npos)
          << errors;
    }
  }
  unsetenv("VISUAL");
}

// Only Qt's platforms without a screen count as nobody there to answer.
TEST(UnattendedBoxTest, PlatformsWithoutAScreen) {
  for (const char* name : {"offscreen", "minimal", "minimalegl", ""}) EXPECT_FALSE(kvo2::PlatformHasScreen(name)) << name;
  for (const char* name : {"xcb", "wayland", "eglfs", "vnc"}) EXPECT_TRUE(kvo2::PlatformHasScreen(name)) << name;
}

// An unanswered box: caption and text one line each, the box's default button.
TEST(UnattendedBoxTest, OneLineEachAndTheDefaultButton) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(kvo2::AnswerUnattended(u"KVO2", u"Error in toolpath \"T\":\n    Division by zero\n", MB_OK | MB_ICONERROR, out), IDOK);
  EXPECT_EQ(kvo2::AnswerUnattended(u"KVO2", u"Overwrite it?", MB_YESNO | MB_DEFBUTTON2, out), IDNO);
  EXPECT_EQ(kvo2::AnswerUnattended(u"KVO2", u"Go on?", MB_YESNO, out), IDYES);
  std::rewind(out);
  std::string written;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) written += static_cast<char>(c);
  std::fclose(out);
  EXPECT_EQ(written, "KVO2\nError in toolpath \"T\": Division by zero\nKVO2\nOverwrite it?\nKVO2\nGo on?\n");
}

// With no display at all, an automatic run takes the offscreen platform; anything else is left to Qt.
TEST(UnattendedBoxTest, NoDisplayMeansOffscreenForAutomaticRuns) {
  const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
  char program[] = "kvostudio", automatic[] = "-auto", almost[] = "-autox";
  struct Case {
    const char* display;
    char* argument;
    const char* platform;  // null: unset
  } cases[] = {{nullptr, automatic, "offscreen"}, {nullptr, almost, nullptr}, {":0", automatic, nullptr}};
  for (const Case& c : cases) {
    for (const char* name : names) unsetenv(name);
    if (c.display) setenv("DISPLAY", c.display, 1);
    char* argv[] = {program, c.argument, nullptr};
    kvo2::ChooseHeadlessPlatform(2, argv);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    EXPECT_EQ(platform ? std::string(platform) : std::string("<unset>"), c.platform ? c.platform : "<unset>") << c.argument;
  }
  for (size_t i = 0; i < saved.size(); ++i)
    saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
}  // namespace kvo2test
