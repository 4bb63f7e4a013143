#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"
#include "platform/win/windows.h"

namespace {

using Args = std::vector<std::u16string>;

std::string Show(const Args& args) {
  std::string out;
  for (const auto& a : args) out += "[" + win::ToUtf8(a) + "]";
  return out;
}

std::string MakeTempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kor_process_XXXXXX";
  char* dir = mkdtemp(pattern.data());
  EXPECT_NE(dir, nullptr);
  return pattern;
}

// The child side: run by the tests below as their own binary with KOR_PROCESS_CHILD set. It
// writes its arguments after the gtest filter (or its working folder), zero-separated, to
// KOR_PROCESS_OUT.
TEST(ProcessChild, Main) {
  const char* mode = std::getenv("KOR_PROCESS_CHILD");
  if (!mode) GTEST_SKIP() << "only run as a child";
  std::ofstream out(std::getenv("KOR_PROCESS_OUT"), std::ios::binary);
  if (std::string(mode) == "cwd") {
    out << std::filesystem::current_path().string();
    return;
  }
  Args args = win::GetArguments();
  for (size_t i = 2; i < args.size(); ++i) out << win::ToUtf8(args[i]) << '\0';
}

struct ChildRun {
  std::string outFile;
  Args expected;
};

Args ReadChildArgs(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string all = ss.str();
  Args args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    args.push_back(win::ToUtf16(all.substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

win::LaunchOptions Timed(DWORD ms, bool kill = false) {
  win::LaunchOptions options;
  options.timeoutMs = ms;
  options.killOnTimeout = kill;
  return options;
}

win::LaunchOptions InFolder(const std::u16string& dir) {
  win::LaunchOptions options;
  options.workingDirectory = dir;
  return options;
}

}  // namespace

TEST(CommandLine, SplitsWithTheWindowsRules) {
  struct Case {
    const char16_t* line;
    Args args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
      {u"prog\ta\t\t b ", {u"prog", u"a", u"b"}},                      // tabs separate; trailing blank adds nothing
      {u"prog a\\b c\\\\d", {u"prog", u"a\\b", u"c\\\\d"}},            // backslashes not before a quote are literal
      {u"prog a\\\"b", {u"prog", u"a\"b"}},                             // 1 backslash + quote: literal quote
      {u"prog a\\\\\"b c\"", {u"prog", u"a\\b c"}},                     // 2 backslashes + quote: one backslash, quote opens
      {u"prog a\\\\\\\"b", {u"prog", u"a\\\"b"}},                       // 3 backslashes + quote: one backslash, literal quote
      {u"prog \"a\\\\\" b", {u"prog", u"a\\", u"b"}},                   // 2 backslashes + closing quote
      {u"prog a\\", {u"prog", u"a\\"}},                                 // trailing backslash
      {u"prog \"\" x \"\"", {u"prog", u"", u"x", u""}},                 // empty arguments
      {u"prog a\"b\"c", {u"prog", u"abc"}},
      {u"prog \"a\"\"b\"", {u"prog", u"a\"b"}},                         // "" inside quotes: a literal quote
      {u"prog \"a\"\"b c\"", {u"prog", u"a\"b", u"c"}},                 // ... which also ends the quoted part
      {u"prog \"\"\"a\"\"\"", {u"prog", u"\"a\""}},                     // every third quote of a run is literal
      {u"prog \"unterminated arg", {u"prog", u"unterminated arg"}},
      {u"\"C:\\Program Files\\x.exe\" -opt", {u"C:\\Program Files\\x.exe", u"-opt"}},
      {u"\"C:\\dir\\\" next", {u"C:\\dir\\", u"next"}},                // no escapes in the program name
      {u"C:\\a\"b c", {u"C:\\a\"b", u"c"}},                             // unquoted program name ends at the blank
      {u"\"prog\"arg", {u"prog", u"arg"}},
      {u"  a b", {u"", u"a", u"b"}},                                    // leading blank: empty program name
  };
  for (const auto& c : cases) {
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(c.line, &count);
    ASSERT_NE(argv, nullptr);
    Args got(argv, argv + count);
    EXPECT_EQ(argv[count], nullptr);
    EXPECT_EQ(got, c.args) << win::ToUtf8(c.line) << " gave " << Show(got);
    EXPECT_EQ(LocalFree(argv), nullptr);
  }

  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(u"", &count);  // an empty line names the executable
  ASSERT_EQ(count, 1);
  EXPECT_FALSE(std::u16string(argv[0]).empty());
  LocalFree(argv);
  EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged) {
  const Args cases[] = {
      {u"prog", u"plain", u"with blank", u"", u"tab\there"},
      {u"C:\\Program Files\\p.exe", u"a\"b", u"\"", u"\"\"", u"\"\"\""},
      {u"prog", u"trailing\\", u"two\\\\", u"\\\"", u"x\\\\\"y", u"\\\\server\\share\\"},
      {u"prog", u"; rm -rf x", u"$HOME", u"`id`", u"*", u"\u00FCn\u00EF\u20AC"},
      {u"", u"empty program"},
  };
  for (const auto& args : cases) {
    std::u16string line = win::JoinCommandLine(args);
    EXPECT_EQ(win::SplitCommandLine(line), args) << win::ToUtf8(line);
  }

  win::SetCommandLineForTest(u"prog -Lang german");
  EXPECT_EQ(std::u16string(GetCommandLineW()), u"prog -Lang german");
  EXPECT_EQ(std::string(GetCommandLineA()), "prog -Lang german");
  EXPECT_EQ(win::GetArguments(), (Args{u"prog", u"-Lang", u"german"}));
}

TEST(Process, ProgramNameAndOverride) {
  EXPECT_EQ(win::GetProgramName(), u"platform_win_tests");
  win::SetProgramNameForTest(u"kvostudio");
  EXPECT_EQ(win::GetProgramName(), u"kvostudio");
  win::SetProgramNameForTest(u"");
  EXPECT_EQ(win::GetProgramName(), u"platform_win_tests");
}

TEST(Process, UserAndComputerNameBufferRules) {
  std::u16string user = win::UserName();
  ASSERT_FALSE(user.empty());
  DWORD size = 0;
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, user.size() + 1);
  std::vector<char16_t> buf(size);
  EXPECT_TRUE(GetUserNameW(buf.data(), &size));
  EXPECT_EQ(std::u16string(buf.data()), user);
  EXPECT_EQ(size, user.size() + 1);  // with the zero

  char16_t host[256];
  DWORD hostSize = 1;
  EXPECT_FALSE(GetComputerNameW(host, &hostSize));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  DWORD need = hostSize;
  hostSize = 256;
  EXPECT_TRUE(GetComputerNameW(host, &hostSize));
  EXPECT_EQ(hostSize + 1, need);  // without the zero on success
  EXPECT_EQ(std::u16string(host).find(u'.'), std::u16string::npos);
}

TEST(Launch, PassesArgumentsUnchangedAndTheChildSeesThemInItsCommandLine) {
  std::string dir = MakeTempDir();
  std::string out = dir + "/args";
  setenv("KOR_PROCESS_CHILD", "args", 1);
  setenv("KOR_PROCESS_OUT", out.c_str(), 1);
  const Args passed = {u"with blank", u"a\"b", u"\\\"", u"trailing\\", u"", u"; echo injected",
                       u"$HOME",      u"`id`", u"*",    u"tab\there",  u"\u00FCn\u00EF\u20AC"};
  Args argv = {win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=ProcessChild.Main"};
  argv.insert(argv.end(), passed.begin(), passed.end());

  win::LaunchResult r = win::LaunchProgram(argv, Timed(60000));
  ASSERT_EQ(r.status, win::LaunchStatus::Exited);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(ReadChildArgs(out), passed);
  std::filesystem::remove_all(dir);
}

TEST(Launch, ExitCodesDirectoryAndFailures) {
  std::string dir = MakeTempDir();
  EXPECT_EQ(win::LaunchProgram({u"/bin/sh", u"-c", u"exit 7"}).exitCode, 7u);
  EXPECT_EQ(win::LaunchProgram({u"false"}).exitCode, 1u);            // found in PATH
  EXPECT_EQ(win::LaunchProgram({u"true.exe"}).status, win::LaunchStatus::Exited);  // ".exe" dropped when missing

  setenv("KOR_PROCESS_CHILD", "cwd", 1);
  std::string out = dir + "/cwd";
  setenv("KOR_PROCESS_OUT", out.c_str(), 1);
  std::string sub = dir + "/work dir";
  std::filesystem::create_directory(sub);
  win::LaunchResult r = win::LaunchProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=ProcessChild.Main"},
                                           InFolder(win::ToUtf16(sub)));
  ASSERT_EQ(r.status, win::LaunchStatus::Exited);
  std::ifstream in(out);
  std::string cwd;
  std::getline(in, cwd);
  EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(sub));

  struct Failure {
    Args argv;
    std::u16string dir;
    DWORD error;
  } failures[] = {
      {{u"/nonexistent/program"}, u"", ERROR_FILE_NOT_FOUND},
      {{u"no-such-program-in-path"}, u"", ERROR_FILE_NOT_FOUND},
      {{u"/bin/true"}, win::ToUtf16(dir + "/missing"), ERROR_DIRECTORY},
      {{}, u"", ERROR_INVALID_PARAMETER},
  };
  for (const auto& f : failures) {
    win::LaunchResult fr = win::LaunchProgram(f.argv, InFolder(f.dir));
    EXPECT_EQ(fr.status, win::LaunchStatus::FailedToStart) << Show(f.argv);
    EXPECT_EQ(fr.error, f.error) << Show(f.argv);
  }
  std::filesystem::remove_all(dir);
}

TEST(Launch, TimeOutIsReportedAndKillsOnlyWhenAsked) {
  auto start = std::chrono::steady_clock::now();
  win::LaunchResult killed = win::LaunchProgram({u"/bin/sleep", u"30"}, Timed(200, true));
  EXPECT_EQ(killed.status, win::LaunchStatus::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(kill(static_cast<pid_t>(killed.processId), 0), -1);  // gone and reaped
  EXPECT_EQ(errno, ESRCH);

  win::LaunchResult left = win::LaunchProgram({u"/bin/sleep", u"30"}, Timed(50));
  EXPECT_EQ(left.status, win::LaunchStatus::TimedOut);
  EXPECT_EQ(kill(static_cast<pid_t>(left.processId), 0), 0);  // still running
  kill(static_cast<pid_t>(left.processId), SIGKILL);
}

TEST(Launch, ProcessHandlesAreWaitable) {
  std::u16string line = u"/bin/sh -c \"exit 3\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  std::u16string sleeper = u"sleep 30";
  ASSERT_TRUE(CreateProcessW(nullptr, sleeper.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // already ended
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  std::u16string unsupported = u"/bin/true";
  EXPECT_FALSE(CreateProcessW(nullptr, unsupported.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Launch, ShellOpensDocumentsWithTheOpenerAndStartsPrograms) {
  std::string dir = MakeTempDir();
  std::string out = dir + "/args";
  setenv("KOR_PROCESS_CHILD", "args", 1);
  setenv("KOR_PROCESS_OUT", out.c_str(), 1);
  std::ofstream(dir + "/report.mht") << "x";

  // A document goes to the opener as an absolute path, whatever the folder.
  win::SetDocumentOpener({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=ProcessChild.Main"});
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"report.mht";
  info.lpDirectory = u"/";
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_EQ(ReadChildArgs(out), (Args{win::ToUtf16(std::filesystem::canonical(dir).string() + "/report.mht")}));

  // A program gets its parameters split as a command line's arguments.
  std::u16string file = win::ToUtf16(KOR_TEST_BINARY);
  info.lpFile = file.c_str();
  info.lpParameters = u"--gtest_filter=ProcessChild.Main \"a b\" c\\\"d";
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_EQ(ReadChildArgs(out), (Args{u"a b", u"c\"d"}));

  struct Failure {
    const char16_t* verb;
    const char16_t* file;
    intptr_t code;
  } failures[] = {
      {u"print", u"report.mht", SE_ERR_NOASSOC},
      {nullptr, u"/no/such/file.txt", SE_ERR_FNF},
      {u"open", u"", SE_ERR_FNF},
  };
  for (const auto& f : failures)
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, f.verb, f.file, nullptr, nullptr, SW_SHOWNORMAL)),
              f.code)
        << win::ToUtf8(f.file);
  win::SetDocumentOpener({});
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
}

// The Windows programs the code names start the user's choice: an editor is $VISUAL, else $EDITOR,
// else the document opener, each tried when the one before does not exist; Explorer is the opener.
TEST(Launch, WindowsEditorAndExplorerAreTheUsersChoice) {
  std::string dir = MakeTempDir();
  std::string out = dir + "/called";
  auto script = [&](const std::string& name) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' '" << name << "' \"$@\" > '" << out << "'\n";
    chmod(path.c_str(), 0755);
    return path;
  };
  std::string visual = script("my visual"), editor = script("editor"), opener = script("opener");
  win::SetDocumentOpener({win::ToUtf16(opener), u"--new"});
  auto read_call = [&] {
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    return text.str();
  };
  struct Case {
    const char* visual;  // null: unset
    const char* editor;
    const char16_t* program;
    const char* called;  // null: nothing starts
  } cases[] = {
      {"'my visual' -w", "editor", u"Notepad.exe", "my visual\n-w\n/p/a b.nc\n"},
      {"", "editor -x", u"notepad", "editor\n-x\n/p/a b.nc\n"},
      {nullptr, nullptr, u"C:\\Windows\\System32\\NOTEPAD.EXE", "opener\n--new\n/p/a b.nc\n"},
      {"no-such-editor-anywhere", "editor", u"write.exe", "editor\n/p/a b.nc\n"},
      {"'my visual'", "editor", u"explorer.exe", "opener\n--new\n/p/a b.nc\n"},
  };
  std::string path = std::string(getenv("PATH") ? getenv("PATH") : "");
  setenv("PATH", (dir + ":" + path).c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.program));
    c.visual ? setenv("VISUAL", c.visual, 1) : unsetenv("VISUAL");
    c.editor ? setenv("EDITOR", c.editor, 1) : unsetenv("EDITOR");
    win::LaunchResult r = win::LaunchProgram({c.program, u"/p/a b.nc"}, Timed(60000));
    ASSERT_EQ(r.status, win::LaunchStatus::Exited);
    EXPECT_EQ(read_call(), c.called);
  }
  // Nothing of the user's choice exists: the start fails and names the last program tried.
  setenv("VISUAL", "no-such-editor-anywhere", 1);
  unsetenv("EDITOR");
  win::SetDocumentOpener({u"no-such-opener-anywhere"});
  win::LaunchResult r = win::LaunchProgram({u"Notepad.exe", u"/p/x.nc"}, Timed(60000));
  EXPECT_EQ(r.status, win::LaunchStatus::FailedToStart);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(r.program, u"no-such-opener-anywhere");

  setenv("PATH", path.c_str(), 1);
  unsetenv("VISUAL");
  win::SetDocumentOpener({});
  std::filesystem::remove_all(dir);
}
