// The worker thread and its message protocol, driven without a window: a stand-in run function
// calls the engine hooks as a run would, and the test's thread plays the frame.

#include "post/runner/run_thread.h"

#include <atomic>
#include <cstring>

#include "platform/win/sync.h"
#include "post/engine/language/errors.h"
#include "platform/win/threads.h"
#include "platform/win/windows.h"
#include "post/runner/runner_ui.h"
#include "post/runner/tests/runner_test_env.h"

namespace kvo2test {
namespace {

using namespace kvo2;

// What the frame saw, in order.
struct RecordingSink : IRunMessageSink {
  std::vector<std::string> events;
  int32_t stepEntries = 0;
  bool finished = false;
  int32_t result = -1;
  bool nameChanged = false;
  std::string outputName;
  int32_t shellAnswer = 1;

  void OnPrintMessage(const std::string& text, bool error) override {
    events.push_back((error ? "error:" : "print:") + text);
  }
  void OnFinishExec(int32_t r, bool changed, const std::string& name) override {
    finished = true;
    result = r;
    nameChanged = changed;
    outputName = name;
  }
  void OnProgressExec(int32_t counter) override { events.push_back("progress:" + std::to_string(counter)); }
  void OnProgressStepExec() override { events.push_back("stepnotice"); }
  void OnSingleStep(bool on) override {
    events.push_back(on ? "stepping:on" : "stepping:off");
    if (on) ++stepEntries;
  }
  int32_t OnShellExecuteMessage(const std::string& command) override {
    events.push_back("shell:" + command);
    return shellAnswer;
  }
  void OnGetRoot(char* buffer) override { std::snprintf(buffer, 500, "/opt/product"); }
  void OnGetString(int32_t number, char* buffer) override {
    std::snprintf(buffer, message_buffer_size, "text %d", number);
  }
};

// The stand-in run: what it asks of the hooks and what they answered.
std::vector<int32_t> g_step_answers;
int32_t g_steps = 0;

int32_t SteppingRun(const interaction_item* items, char* output_name, const char*, const char*, double tolerance,
                    int32_t) {
  HookPrint((std::string("begin ") + items[0].prompt + " " + std::to_string(tolerance)).c_str());
  int32_t result = 1;
  for (int32_t step = 0; step < g_steps; ++step) {
    int32_t answer = HookStepWait(step + 1);
    g_step_answers.push_back(answer);
    if (answer == 0) {
      result = 0;
      break;
    }
    if (answer == 2) break;
  }
  if (!HookProgress(42)) result = 0;
  (void)output_name;
  return result;
}

int32_t ChattyRun(const interaction_item*, char* output_name, const char* setup, const char* tools, double,
                  int32_t report_only) {
  HookPrint("plain");
  HookPrintError("bad thing");
  char text[message_buffer_size] = "???";
  HookMessageText(1133, text);
  HookPrint(text);
  char root[500] = {};
  HookRootDir(root);
  HookPrint(root);
  HookPrint(std::to_string(HookSystemCall("zip part.nc")).c_str());
  HookPrint((std::string(setup ? setup : "(none)") + "|" + (tools ? tools : "(none)") + "|" +
             std::to_string(report_only))
                .c_str());
  std::snprintf(output_name, 260, "/elsewhere/RENAMED");
  return 1;
}

class RunThreadTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_step_answers.clear();
    g_steps = 0;
    ASSERT_NE(InitRunControl(&sink), nullptr);
  }
  void TearDown() override {
    CloseRunControl();
    SetRunFunction(nullptr);
    RunnerTest::TearDown();
  }

  // Gives a command once the worker waits in the step wait: a bit that decides nothing is set
  // first, and its clearing shows that the worker has passed the point where it drops commands
  // given before it waited.
  void CommandWhenWaiting(int32_t bits) {
    SetRunFlags(64);
    while (RunFlags() != 0) {
      if (PumpFrameMessages() == 0) win::WaitForMessage(1);
    }
    SetRunFlags(bits);
  }

  // Runs the stand-in and answers each step wait with the next command.
  void Run(RunFunction function, std::vector<int32_t> commands, RunParameters parameters = {}) {
    SetRunFunction(function);
    ClearRunFlags();
    if (parameters.items.empty()) {
      interaction_item first{};
      first.kind = 1;
      std::snprintf(first.prompt, sizeof first.prompt, "FEED");
      parameters.items = {first};
    }
    HANDLE thread = StartRunThread(parameters);
    ASSERT_NE(thread, nullptr);
    size_t next = 0;
    int32_t answered = 0;
    while (!sink.finished) {
      if (sink.stepEntries > answered && next < commands.size()) {
        ++answered;
        CommandWhenWaiting(commands[next++]);
      }
      if (PumpFrameMessages() == 0) win::WaitForMessage(5);
    }
    JoinRunThread(thread);
    EXPECT_EQ(thread, nullptr);
  }

  RecordingSink sink;
};

TEST_F(RunThreadTest, StepProtocol) {
  struct Case {
    const char* name;
    int32_t steps;
    std::vector<int32_t> commands;
    std::vector<int32_t> answers;
    int32_t result;
    std::vector<std::string> events;  // after "print:begin ..."
  } cases[] = {
      {"step, step, continue", 5, {kRunStep, kRunStep, kRunContinue}, {1, 1, 2}, 1,
       {"stepping:on", "stepping:on", "stepping:on", "stepping:off", "progress:42"}},
      {"stop while stepping", 5, {kRunStep, kRunStop}, {1, 0}, 0, {"stepping:on", "stepping:on", "stepping:off"}},
      {"a wake alone waits again", 1, {kRunWake | 0, kRunStep}, {1}, 1, {"stepping:on", "progress:42"}},
      {"step with notice", 2, {kRunStepNotify | kRunWake, kRunContinue}, {1, 2}, 1,
       {"stepping:on", "stepnotice", "stepping:on", "stepping:off", "progress:42"}},
      {"no stepping", 0, {}, {}, 1, {"progress:42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink = RecordingSink{};
    g_step_answers.clear();
    g_steps = c.steps;
    // A wake alone is answered by the next command of the list, given once the worker waits again.
    std::vector<int32_t> commands = c.commands;
    if (std::string(c.name) == "a wake alone waits again") {
      SetRunFunction(SteppingRun);
      ClearRunFlags();
      interaction_item first{};
      first.kind = 1;
      std::snprintf(first.prompt, sizeof first.prompt, "FEED");
      HANDLE thread = StartRunThread(RunParameters{{first}, "OUT", "", "", "", false});
      while (sink.stepEntries == 0) PumpFrameMessages();
      CommandWhenWaiting(kRunWake);
      CommandWhenWaiting(kRunStep);
      while (!sink.finished)
        if (PumpFrameMessages() == 0) win::WaitForMessage(5);
      JoinRunThread(thread);
    } else {
      Run(SteppingRun, commands);
    }
    EXPECT_EQ(g_step_answers, c.answers);
    EXPECT_EQ(sink.result, c.result);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.front(), "print:begin FEED 0.010000");
    EXPECT_EQ(std::vector<std::string>(sink.events.begin() + 1, sink.events.end()), c.events);
  }
}

TEST_F(RunThreadTest, StopWithoutSteppingEndsAtTheNextProgressCall) {
  g_steps = 0;
  SetRunFunction(SteppingRun);
  SetRunFlags(kRunStop);  // before the run: as if pressed while the post ran unstepped
  interaction_item first{};
  first.kind = 1;
  HANDLE thread = StartRunThread(RunParameters{{first}, "OUT", "", "", "0.5", false});
  while (!sink.finished)
    if (PumpFrameMessages() == 0) win::WaitForMessage(5);
  JoinRunThread(thread);
  EXPECT_EQ(sink.result, 0);
  EXPECT_EQ(sink.events, std::vector<std::string>{"print:begin  0.500000"});
  // The stop stays set until the next run clears the flags.
  EXPECT_EQ(RunFlags(), kRunStop);
}

TEST_F(RunThreadTest, HooksReachTheFrameAndTheOutputNameComesBack) {
  Run(ChattyRun, {}, RunParameters{{}, "PART", "setup.mht", "", "", true});
  EXPECT_EQ(sink.events, (std::vector<std::string>{"print:plain", "error:bad thing\n", "print:text 1133",
                                                   "print:/opt/product", "shell:zip part.nc", "print:1",
                                                   "print:setup.mht|(none)|1"}));
  EXPECT_EQ(sink.result, 1);
  EXPECT_TRUE(sink.nameChanged);
  EXPECT_EQ(sink.outputName, "/elsewhere/RENAMED");
}

TEST_F(RunThreadTest, UnchangedOutputNameAndRefusedSystemCall) {
  sink.shellAnswer = 0;
  Run(
      [](const interaction_item*, char*, const char*, const char*, double, int32_t) {
        HookPrint(std::to_string(HookSystemCall("rm -rf x")).c_str());
        return 0;
      },
      {}, RunParameters{{}, "PART", "", "", "", false});
  EXPECT_EQ(sink.events, (std::vector<std::string>{"shell:rm -rf x", "print:0"}));
  EXPECT_EQ(sink.result, 0);
  EXPECT_FALSE(sink.nameChanged);
  EXPECT_EQ(sink.outputName, "PART");
}

TEST_F(RunThreadTest, TolerancesOfTheRun) {
  struct Case {
    const char* text;
    double tolerance;
  } cases[] = {{"", 0.01}, {"0.05", 0.05}, {"0", 0.01}, {"-1", 0.01}, {"abc", 0.01}, {"0.5", 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RunTolerance(c.text), c.tolerance) << c.text;
}

TEST(Base64Test, LinesOf76CharactersWithTheLastBreakTakenBack) {
  auto encode = [](const std::string& bytes) {
    std::vector<char> out(static_cast<size_t>(Base64EncodedLength(static_cast<int64_t>(bytes.size()))) + 1);
    int32_t n = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                             out.data(), static_cast<int32_t>(out.size()));
    EXPECT_GE(n, 0);
    return std::string(out.data(), static_cast<size_t>(std::max(n, 0)));
  };
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.bytes), c.text) << c.bytes;

  std::string line(76, 'A');
  std::string zeros57(57, '\0');
  EXPECT_EQ(encode(zeros57), line + "\r\n");
  EXPECT_EQ(encode(zeros57 + std::string(1, '\0')), line + "\r\nAA==");
  EXPECT_EQ(encode(zeros57 + zeros57.substr(0, 3)), line + "\r\nAAAA");
  EXPECT_EQ(encode(zeros57 + zeros57), line + "\r\n" + line + "\r\n");

  // The hook refuses a buffer that would be too small, and fits what it accepts.
  std::vector<char> buffer(4 * 1000 / 3 + 20 + 2 * ((4 * 1000 / 3 + 20) / 76) + 2);
  std::string data(1000, 'x');
  int32_t n = HookBase64(reinterpret_cast<const unsigned char*>(data.data()), 1000, buffer.data());
  EXPECT_GT(n, 0);
  EXPECT_LE(static_cast<size_t>(n), buffer.size());
  EXPECT_EQ(Base64EncodedLength(-1), -1);
}

class SystemCallTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    info().SetOutputDir(path16(root / "output"));
  }
  std::vector<std::u16string> log;
  std::function<void(const std::u16string&)> logger = [this](const std::u16string& line) { log.push_back(line); };
};

TEST_F(SystemCallTest, RunsOnlyWhenAllowed) {
  int32_t counter = 1;
  std::u16string command = u"echo ran > marker.txt";
  EXPECT_EQ(RunSystemCommand(info(), counter, command, logger), 0);
  EXPECT_FALSE(std::filesystem::exists(root / "output" / "marker.txt"));
  EXPECT_EQ(counter, 1);
  ASSERT_EQ(log.size(), 1u);

  info().WriteRegDword(u"AllowSystemCalls", 1);
  EXPECT_EQ(RunSystemCommand(info(), counter, command, logger), 1);
  EXPECT_EQ(read(root / "output" / "marker.txt"), "ran\n");
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(counter, 2);
  // No batch file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(root / "output"))
    EXPECT_NE(entry.path().extension(), ".bat") << entry.path();
}

TEST_F(SystemCallTest, BatchFilesAreNumberedAndWrap) {
  info().WriteRegDword(u"AllowSystemCalls", 1);
  struct Case {
    int32_t before;
    int32_t after;
  } cases[] = {{1, 2}, {2, 3}, {9998, 9999}, {9999, 0}, {0, 1}};
  for (const Case& c : cases) {
    int32_t counter = c.before;
    ASSERT_EQ(RunSystemCommand(info(), counter, u"basename \"$0\" >> names.txt", logger), 1);
    EXPECT_EQ(counter, c.after);
  }
  EXPECT_EQ(read(root / "output" / "names.txt"),
            "kvostudio_1.bat\nkvostudio_2.bat\nkvostudio_9998.bat\nkvostudio_9999.bat\nkvostudio_0.bat\n");
}

TEST_F(SystemCallTest, CommandThatOutlivesItsTimeLimitIsStopped) {
  info().WriteRegDword(u"AllowSystemCalls", 1);
  int32_t counter = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunSystemCommand(info(), counter, u"sleep 20", logger, 200), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(root / "output" / "kvostudio_1.bat"));
}

}  // namespace
}  // namespace kvo2test
