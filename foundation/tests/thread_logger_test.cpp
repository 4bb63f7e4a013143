#include "foundation/threads/thread_logger.h"

#include <gtest/gtest.h>

// libstdc++'s std::regex trips a false -Wmaybe-uninitialized in g++ 12 at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>
#include <vector>

#include "foundation/tests/thread_test_env.h"
#include "foundation/threads/job_handlers.h"
#include "foundation/threads/thread_manager.h"

using namespace KORMT;
using korthreadtest::CountingJob;
using korthreadtest::ThreadEnv;

namespace {

// The numbered lines of a log, split into their head fields and their text.
struct LogLine {
  int number;
  std::string time;
  std::string exe;
  std::string text;
};

// Splits what follows the session line into numbered lines; fails the test on a malformed one.
std::vector<LogLine> ParseLines(const std::string& body) {
  static const std::regex head(R"(^([ \d]{4}\d)\|  (\d\d:\d\d:\d\d)\|([^|]{12,})\|(.*)$)");
  std::vector<LogLine> lines;
  size_t at = 0;
  while (at < body.size()) {
    const size_t end = body.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    const std::string line = body.substr(at, end - at);
    at = end + 2;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, head)) << line;
    if (m.empty()) continue;
    lines.push_back({std::stoi(m[1]), m[2], m[3], m[4]});
  }
  return lines;
}

const char kSession[] = "\r\n-------New Session-------\r\n";

struct LevelCase {
  const char* label;
  const char16_t* options;
  bool dataDir;
  bool file;
  bool calls;
  bool jobs;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.label; }

class ThreadLogLevelTest : public ThreadEnv, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ThreadLogLevelTest, LevelDecidesWhichLinesReachTheFile) {
  const LevelCase& c = GetParam();
  SetOptions(c.options);
  if (c.dataDir) {
    UseDataDir();
    std::ofstream(LogPath(), std::ios::binary) << "earlier\r\n";
  }
  CKorThreadManager& manager = CKorThreadManager::Instance();
  std::vector<CountingJob> jobs(4);
  for (CountingJob& j : jobs) j.name = u"Improve";
  {
    CKorParallelThreadsHandler parallel(0, 2, eAP_Available);
    parallel.AppendJob(JOB_DESCRIPTOR{&jobs[0]});
    parallel.AppendJob(JOB_DESCRIPTOR{&jobs[1]});
    EXPECT_EQ(parallel.Execute(nullptr), MT_OK);
    CKorMicroThreadsHandler micro(0, 2, eAP_Available);
    micro.AppendJob(JOB_DESCRIPTOR{&jobs[2]});
    micro.AppendJob(JOB_DESCRIPTOR{&jobs[3]});
    EXPECT_EQ(micro.Execute(), MT_OK);
  }
  manager.ThreadLogger().Flush();
  EXPECT_EQ(manager.ThreadLogger().IsLevelAccepted(1), c.calls);
  EXPECT_EQ(manager.ThreadLogger().IsLevelAccepted(2), c.jobs);

  if (!c.file) {
    if (c.dataDir) {
      EXPECT_EQ(korthreadtest::ReadAll(LogPath()), "earlier\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(root / "MultiThreading.log"));
    return;
  }
  const std::string all = korthreadtest::ReadAll(LogPath());
  const std::string start = std::string("earlier\r\n") + kSession;
  ASSERT_EQ(all.substr(0, start.size()), start);
  const std::vector<LogLine> lines = ParseLines(all.substr(start.size()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text, "==> Initializing Threading System: CPU Number = 4");
  size_t calls = 0, jobLines = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(lines[i].exe, "foundry_tests");
    calls += lines[i].text.rfind("==> ThreadManager CALL LOG: ", 0) == 0;
    jobLines += lines[i].text.rfind("Job ", 0) == 0;
  }
  // Parallel: acquire, two executes, two wait lines, release. Micro: acquire, one execute (the
  // caller runs the other job, unlogged), two wait lines, release.
  EXPECT_EQ(calls, c.calls ? 11u : 0u);
  EXPECT_EQ(jobLines, c.jobs ? 6u : 0u);
  EXPECT_EQ(lines.size(), 1 + calls + jobLines);
}

INSTANTIATE_TEST_SUITE_P(LogLevels, ThreadLogLevelTest,
                         ::testing::Values(LevelCase{"NoOptionNoFile", u"", true, false, false, false},
                                           LevelCase{"NoValue", u"-MTLog", true, true, false, false},
                                           LevelCase{"Calls", u"-MTLog 1", true, true, true, false},
                                           LevelCase{"CallsAndJobs", u"-MTLog 2", true, true, true, true},
                                           LevelCase{"Fifty", u"-MTLog 50", true, true, false, false},
                                           LevelCase{"NoDataDirNoFile", u"-MTLog 2", false, false, false, false}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.label); });

class ThreadLogFormatTest : public ThreadEnv {};

TEST_F(ThreadLogFormatTest, CallAndJobLinesHaveTheirExactForm) {
  SetOptions(u"-MTLog 2");
  UseDataDir();
  CKorThreadManager& manager = CKorThreadManager::Instance();
  struct SlowJob : IKorJob {
    void Run(ULONG_PTR, ULONG_PTR) override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
    std::u16string GetJobName() const override { return u"Tilt"; }
  } tilt;
  DWORD ids[2], n = 0, micro = 0, reserved = 0;
  manager.AcquireFreeThreads(eTT_Working, 2, eAP_Exact, 7, ids, n);
  manager.ExecuteJob(ids[0], 8, JOB_DESCRIPTOR{&tilt});
  manager.ExecuteJob(ids[0], 7, JOB_DESCRIPTOR{&tilt});
  manager.WaitUntilDone(ids, 1, -1);
  manager.WaitUntilDoneMicro(ids, 0, -1, 10);  // nothing to wait for: no line
  manager.ReserveThread(eTT_Micro, 3, reserved);
  manager.AcquireFreeThreads(eTT_Micro, 1, eAP_Available, 12, &micro, n);
  manager.ExecuteJob(micro, 12, JOB_DESCRIPTOR{&tilt});
  manager.WaitUntilDoneMicro(&micro, 1, -1, 10);
  const DWORD release[] = {ids[0], ids[1], micro, 99};
  manager.ReleaseThreads(release, 4);
  manager.AcquireFreeThreads(eTT_UiHelper, 1, eAP_Wait, 0, ids, n);
  manager.ThreadLogger().Flush();

  const std::string all = korthreadtest::ReadAll(LogPath());
  ASSERT_EQ(all.substr(0, sizeof kSession - 1), kSession);
  std::vector<std::string> calls, jobs;
  for (const LogLine& line : ParseLines(all.substr(sizeof kSession - 1))) {
    if (line.text.rfind("==> ThreadManager CALL LOG: ", 0) == 0)
      calls.push_back(line.text.substr(28));
    else if (line.text.rfind("Job ", 0) == 0)
      jobs.push_back(line.text);
  }
  const std::vector<std::string> expected = {
      "AcquireFreeThreads; Caller ID =   7; Num =   2; Type =  eTT_Working; Policy =    eAP_Exact; ResNum =   2; PoolSize =   9; RETCODE =      MT_OK",
      "     ExecuteJob; Caller ID =   8; Num =   1; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =   9; RETCODE =  MT_FAILED",
      "     ExecuteJob; Caller ID =   7; Num =   1; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =   9; RETCODE =      MT_OK",
      "WaitUntilDone-Start; Caller ID =   0; Num =   1; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =   9; RETCODE =      MT_OK",
      "WaitUntilDone-End; Caller ID =   0; Num =   1; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =   9; RETCODE =      MT_OK",
      "  ReserveThread; Caller ID =   3; Num =   0; Type =    eTT_Micro; Policy =   IRRELEVANT; ResNum =   0; PoolSize =  10; RETCODE =      MT_OK",
      "AcquireFreeThreads; Caller ID =  12; Num =   1; Type =    eTT_Micro; Policy = eAP_Available; ResNum =   1; PoolSize =  10; RETCODE =      MT_OK",
      "     ExecuteJob; Caller ID =  12; Num =   5; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =  10; RETCODE =      MT_OK",
      "WaitUntilDoneMicro-Start; Caller ID =   0; Num =   1; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =  10; RETCODE =      MT_OK",
      "WaitUntilDoneMicro-End; Caller ID =   0; Num =   1; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =  10; RETCODE =      MT_OK",
      " ReleaseThreads; Caller ID =   0; Num =   4; Type =   IRRELEVANT; Policy =   IRRELEVANT; ResNum =   0; PoolSize =  10; RETCODE = MT_PARTIAL",
      "AcquireFreeThreads; Caller ID =   0; Num =   1; Type = eTT_UiHelper; Policy =     eAP_Wait; ResNum =   0; PoolSize =  10; RETCODE =  MT_FAILED",
  };
  EXPECT_EQ(calls, expected);

  static const std::regex start(R"(^Job Start   \| ThreadID =   ([15])\| Job Name =            Tilt$)");
  static const std::regex end(
      R"(^Job End     \| ThreadID =   ([15])\| Job Name =            Tilt \|Duration = +\d+\.\d\d\d \| CPU Ticks = +\d+$)");
  ASSERT_EQ(jobs.size(), 4u);
  std::smatch m;
  EXPECT_TRUE(std::regex_match(jobs[0], m, start)) << jobs[0];
  EXPECT_TRUE(std::regex_match(jobs[1], m, end)) << jobs[1];
  EXPECT_TRUE(std::regex_match(jobs[2], m, start)) << jobs[2];
  EXPECT_TRUE(std::regex_match(jobs[3], m, end)) << jobs[3];
}

}  // namespace
