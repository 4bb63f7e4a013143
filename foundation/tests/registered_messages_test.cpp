#include "foundation/messages/registered_messages.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/messages/library_globals.h"
#include "foundation/streams/zipped_page_stream.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

#define KOR_NAME_OF(name) #name,
const std::vector<std::string> kNames = {KOR_SHARED_WINDOW_MESSAGES(KOR_NAME_OF)};
#undef KOR_NAME_OF

// The numbers this library got at load, in list order.
std::vector<UINT> LoadedNumbers() {
#define KOR_NUMBER_OF(name) name,
  return {KOR_SHARED_WINDOW_MESSAGES(KOR_NUMBER_OF)};
#undef KOR_NUMBER_OF
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path MakeFolder() {
  std::string pattern = (fs::temp_directory_path() / "kormsgXXXXXX").string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// Run as a child process of the test below: writes the numbers got at load, one a line.
TEST(RegisteredMessagesChild, WritesTheNumbersGotAtLoad) {
  const char* out = getenv("KOR_MESSAGES_TEST_OUT");
  if (!out) GTEST_SKIP() << "runs as a child of RegisteredMessages.NumbersAgreeAcrossProcesses";
  std::ofstream file(out, std::ios::binary);
  for (UINT number : LoadedNumbers()) file << number << "\n";
}

TEST(RegisteredMessages, NumbersAgreeAcrossProcesses) {
  const fs::path folder = MakeFolder();
  const fs::path session = folder / "window_messages";
  setenv("KOR_MESSAGE_FILE", session.c_str(), 1);
  std::string outputs[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path out = folder / ("numbers" + std::to_string(i));
    setenv("KOR_MESSAGES_TEST_OUT", out.c_str(), 1);
    const win::LaunchResult run = win::LaunchProgram(
        {win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=RegisteredMessagesChild.WritesTheNumbersGotAtLoad"});
    ASSERT_EQ(run.status, win::LaunchStatus::Exited);
    EXPECT_EQ(run.exitCode, 0u);
    outputs[i] = ReadText(out);
  }
  unsetenv("KOR_MESSAGES_TEST_OUT");
  EXPECT_EQ(outputs[0], outputs[1]);

  // The first process of the session registered the whole list, in order and with its case.
  std::string expectedNumbers, expectedNames;
  for (size_t i = 0; i < kNames.size(); ++i) {
    expectedNumbers += std::to_string(MIN_REGISTERED_MESSAGE + i) + "\n";
    expectedNames += kNames[i] + "\n";
  }
  EXPECT_EQ(kNames.size(), 114u);
  EXPECT_EQ(outputs[0], expectedNumbers);
  EXPECT_EQ(ReadText(session), expectedNames);

  // Another module of this process asking for a text gets the number this library holds.
  setenv("KOR_MESSAGE_FILE", session.c_str(), 1);
  EXPECT_EQ(RegisterWindowMessageW(u"WM_USER_CREATEMENU"), MIN_REGISTERED_MESSAGE);
  EXPECT_EQ(RegisterWindowMessageW(u"KOR_MSG_NOTIFY_JOB_UPDATE"), MIN_REGISTERED_MESSAGE + 113);
  unsetenv("KOR_MESSAGE_FILE");
  EXPECT_EQ(RegisterWindowMessageW(u"WM_USER_CREATEMENU"), WM_USER_CREATEMENU);
  EXPECT_GE(WM_USER_CREATEMENU, MIN_REGISTERED_MESSAGE);
  fs::remove_all(folder);
}

int CountThreads() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Unloading ends the helper threads that zipped streams left idle in the pool. Run in a child of
// its own, since the pool stays stopped afterwards.
TEST(LibraryGlobals, UnloadEndsThePooledHelperThreads) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int wrong = 0;
    const AFX_EXTENSION_MODULE& module = KorFoundryModule::ExtensionModule();
    if (!module.bInitialized || module.hModule != GetModuleHandleW(u"foundry")) wrong |= 1;
    const int before = CountThreads();
    {
      CDataMemZippedStream stream(0x1000);
      std::string bytes(0x10000, 'z');
      stream.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      stream.WaitDone();
    }
    if (CountThreads() <= before) wrong |= 2;  // the stream's helpers wait in the pool
    KorFoundryModule::ProcessDetach();
    // A thread's entry goes a moment after its end has been awaited.
    for (int i = 0; i < 2000 && CountThreads() != before; ++i) usleep(1000);
    if (CountThreads() != before) wrong |= 4;
    KorFoundryModule::ProcessDetach();  // a second detach (as at exit) does nothing more
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
