#include "foundation/threads/job_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tests/thread_test_env.h"
#include "foundation/threads/kor_thread.h"
#include "foundation/threads/thread_manager.h"

using namespace KORMT;
using korthreadtest::BlockingJob;
using korthreadtest::CountingJob;
using korthreadtest::ThreadEnv;

namespace {

constexpr ULONG_PTR kMagic = 0x5EED;

class JobHandlersTest : public ThreadEnv {
 protected:
  // The jobs, named and numbered, as descriptors: runArg1 is the index.
  static std::vector<JOB_DESCRIPTOR> Describe(std::vector<CountingJob>& jobs) {
    std::vector<JOB_DESCRIPTOR> d;
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].name = u"Project " + win::ToUtf16(std::to_string(i));
      d.push_back(JOB_DESCRIPTOR{&jobs[i], kMagic, i});
    }
    return d;
  }
  static DWORD SystemId(DWORD poolId) {
    return CKorThreadManager::Instance().Pool().ThreadById(poolId)->SystemThreadId();
  }
  // Every job ran once with its own arguments.
  static void ExpectEachRanOnce(const std::vector<CountingJob>& jobs) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      ASSERT_EQ(jobs[i].runs, 1) << i;
      ASSERT_EQ(jobs[i].arg1, i);
      ASSERT_EQ(jobs[i].arg2, kMagic);
    }
  }
  // Pass by pass from the end of the list: the threads in order take one job each, then the
  // caller takes one when callerRuns.
  static void ExpectPasses(const std::vector<CountingJob>& jobs, const std::vector<DWORD>& poolIds, bool callerRuns) {
    size_t next = jobs.size();
    while (next) {
      for (DWORD id : poolIds) {
        if (!next) break;
        --next;
        ASSERT_EQ(jobs[next].thread, SystemId(id)) << "job " << next;
      }
      if (callerRuns && next) {
        --next;
        ASSERT_EQ(jobs[next].thread, GetCurrentThreadId()) << "job " << next;
      }
    }
  }
  static void ExpectAllFree() {
    CKorThreadPool& pool = CKorThreadManager::Instance().Pool();
    for (DWORD id = 0; id < pool.PoolSize(); ++id) EXPECT_EQ(pool.ThreadStateById(id), 0u) << id;
  }
};

TEST_F(JobHandlersTest, MicroHandlerRunsEveryJobOnceInPassesFromTheEnd) {
  std::vector<CountingJob> jobs(10001);
  std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
  {
    CKorMicroThreadsHandler handler(0, 4, eAP_Available);
    EXPECT_EQ(handler.AvailableThreadsNumber(), 4u);
    EXPECT_TRUE(handler.isAllAvailable());
    handler.AppendJob(d[0]);
    handler.AppendJob(d.data() + 1, static_cast<DWORD>(d.size() - 1));
    EXPECT_EQ(handler.Execute(), MT_OK);
    EXPECT_EQ(handler.Execute(), MT_OK);  // nothing pending
  }
  ExpectEachRanOnce(jobs);
  ExpectPasses(jobs, {5, 6, 7}, true);  // the last pass gives job 0 to the first thread
  ExpectAllFree();
}

TEST_F(JobHandlersTest, MicroHandlerTakesWhatItIsGivenAndCountsTheCaller) {
  struct Case {
    DWORD threads;
    eAcquirePolicy policy;
    DWORD available;
    bool all;
  };
  // CPU number 4: three micro threads at most, the caller making the fourth.
  const Case cases[] = {{1, eAP_Exact, 1, true},     {0, eAP_Exact, 4, true}, {4, eAP_Available, 4, true},
                        {2, eAP_Exact, 2, true},     {8, eAP_Available, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    CKorMicroThreadsHandler handler(0, c.threads, c.policy);
    EXPECT_EQ(handler.AvailableThreadsNumber(), c.available);
    EXPECT_EQ(handler.isAllAvailable(), c.all);
    EXPECT_EQ(handler.CPUNumber(), 4u);
  }
  ExpectAllFree();

  // A second handler while the first holds two of the four micro threads: Exact gets none,
  // Available the other two.
  CKorMicroThreadsHandler first(0, 3, eAP_Exact);
  ASSERT_EQ(first.AvailableThreadsNumber(), 3u);
  CKorMicroThreadsHandler exact(0, 4, eAP_Exact);
  EXPECT_EQ(exact.AvailableThreadsNumber(), 1u);
  EXPECT_FALSE(exact.isAllAvailable());
  CKorMicroThreadsHandler available(0, 4, eAP_Available);
  EXPECT_EQ(available.AvailableThreadsNumber(), 3u);

  // Without threads every job runs on the caller, the last appended first.
  std::vector<CountingJob> jobs(50);
  std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
  exact.AppendJob(d.data(), static_cast<DWORD>(d.size()));
  EXPECT_EQ(exact.Execute(), MT_OK);
  ExpectEachRanOnce(jobs);
  for (size_t i = 0; i + 1 < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].thread, GetCurrentThreadId());
    EXPECT_GT(jobs[i].order, jobs[i + 1].order);
  }
}

TEST_F(JobHandlersTest, MicroHandlerOnOneCpuRunsOnTheCaller) {
  SetOptions(u"-MTMode None");
  CKorMicroThreadsHandler handler(0, 0, eAP_Available);
  EXPECT_EQ(handler.CPUNumber(), 1u);
  EXPECT_EQ(handler.AvailableThreadsNumber(), 1u);
  EXPECT_TRUE(handler.isAllAvailable());
  std::vector<CountingJob> jobs(5);
  std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
  handler.AppendJob(d.data(), 5);
  EXPECT_EQ(handler.Execute(), MT_OK);
  ExpectEachRanOnce(jobs);
  ExpectPasses(jobs, {}, true);
}

TEST_F(JobHandlersTest, MicroHandlerUsesAtMostSixteenThreads) {
  SetOptions(u"-MTLimit 20");
  std::vector<CountingJob> jobs(1000);
  std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
  {
    CKorMicroThreadsHandler handler(0, 0, eAP_Available);
    EXPECT_EQ(handler.AvailableThreadsNumber(), 17u);
    EXPECT_FALSE(handler.isAllAvailable());
    handler.AppendJob(d.data(), static_cast<DWORD>(d.size()));
    EXPECT_EQ(handler.Execute(), MT_OK);
  }
  ExpectEachRanOnce(jobs);
  std::vector<DWORD> ids;
  for (DWORD id = 21; id <= 36; ++id) ids.push_back(id);  // the first sixteen micro threads
  ExpectPasses(jobs, ids, true);
  ExpectAllFree();
}

TEST_F(JobHandlersTest, MicroJobThatThrowsOnAThreadIsReportedAndTheRestRun) {
  korthreadtest::DiagnosticCapture diag;
  std::vector<CountingJob> jobs(9);
  std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
  korthreadtest::ThrowingJob thrower;
  d[8] = JOB_DESCRIPTOR{&thrower};  // first in line: the first micro thread takes it
  {
    CKorMicroThreadsHandler handler(0, 4, eAP_Exact);
    handler.AppendJob(d.data(), 9);
    EXPECT_EQ(handler.Execute(), MT_PARTIAL);
  }
  jobs.pop_back();
  ExpectEachRanOnce(jobs);
  EXPECT_EQ(diag.CountContaining(u"SortCells threw: cell sort failed"), 1u);
  ExpectAllFree();
}

TEST_F(JobHandlersTest, MicroJobThatThrowsOnTheCallerWaitsForItsPassBeforeItLeaves) {
  // Pass 1: jobs 4, 3, 2 to the three micro threads, job 1 (the thrower) on the caller.
  struct SlowJob : IKorJob {
    std::atomic<bool> finished{false};
    void Run(ULONG_PTR, ULONG_PTR) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      finished = true;
    }
  };
  SlowJob slow[3];
  korthreadtest::ThrowingJob thrower;
  CountingJob untouched;
  const JOB_DESCRIPTOR d[5] = {{&untouched}, {&thrower}, {&slow[0]}, {&slow[1]}, {&slow[2]}};
  {
    CKorMicroThreadsHandler handler(0, 4, eAP_Exact);
    handler.AppendJob(d, 5);
    try {
      handler.Execute();
      ADD_FAILURE() << "the caller's job threw";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "cell sort failed");
      for (const SlowJob& s : slow) EXPECT_TRUE(s.finished);
    }
    EXPECT_EQ(untouched.runs, 0);
  }
  ExpectAllFree();
}

TEST_F(JobHandlersTest, MicroPassStartsAfterTheCallersJobOfThePassBeforeAndAThrowKeepsLaterPassesPending) {
  // Twelve jobs on three micro threads and the caller: pass 0 is jobs 11, 10, 9 and 8 (the
  // caller's, slow), pass 1 is 7, 6, 5 and 4 (the caller's, which throws), pass 2 is 3 to 0.
  static std::atomic<int> clock{0};
  struct StampJob : IKorJob {
    std::chrono::milliseconds sleep{0};
    bool fail = false;
    int begin = -1, end = -1, runs = 0;
    void Run(ULONG_PTR, ULONG_PTR) override {
      begin = clock++;
      ++runs;
      std::this_thread::sleep_for(sleep);
      end = clock++;
      if (fail) throw std::runtime_error("cell sort failed");
    }
  };
  StampJob jobs[12];
  jobs[8].sleep = std::chrono::milliseconds(30);
  jobs[4].fail = true;
  JOB_DESCRIPTOR d[12];
  for (int i = 0; i < 12; ++i) d[i] = JOB_DESCRIPTOR{&jobs[i]};
  CKorMicroThreadsHandler handler(0, 4, eAP_Exact);
  ASSERT_EQ(handler.AvailableThreadsNumber(), 4u);
  handler.AppendJob(d, 12);
  EXPECT_THROW(handler.Execute(), std::runtime_error);
  for (int i = 4; i < 12; ++i) {
    EXPECT_EQ(jobs[i].runs, 1) << i;
    EXPECT_GE(jobs[i].end, 0) << i << " finished before Execute left";
  }
  for (int i : {7, 6, 5}) EXPECT_GT(jobs[i].begin, jobs[8].end) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(jobs[i].runs, 0) << i;

  EXPECT_EQ(handler.Execute(), MT_OK);  // the jobs of pass 2 were still pending
  for (const StampJob& j : jobs) EXPECT_EQ(j.runs, 1);
}

TEST_F(JobHandlersTest, ParallelHandlerRunsEveryJobOnceInPassesFromTheEnd) {
  struct Case {
    size_t jobs;
    DWORD threads;
    std::vector<DWORD> ids;
  };
  const Case cases[] = {{10000, 0, {1, 2, 3, 4}}, {5, 2, {1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    std::vector<CountingJob> jobs(c.jobs);
    std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
    {
      CKorParallelThreadsHandler handler(0, c.threads, eAP_Available);
      EXPECT_EQ(handler.AvailableThreadsNumber(), c.ids.size());
      EXPECT_TRUE(handler.isAllAvailable());
      handler.AppendJob(d[0]);
      handler.AppendJob(d.data() + 1, static_cast<DWORD>(d.size() - 1));
      EXPECT_EQ(handler.Execute(nullptr), MT_OK);
    }
    ExpectEachRanOnce(jobs);
    ExpectPasses(jobs, c.ids, false);
    ExpectAllFree();
  }
}

TEST_F(JobHandlersTest, ParallelHandlerWithoutThreadsFailsAndRunsNothing) {
  CKorParallelThreadsHandler all(0, 0, eAP_Exact);
  ASSERT_EQ(all.AvailableThreadsNumber(), 4u);
  CKorParallelThreadsHandler none(0, 2, eAP_Exact);
  EXPECT_EQ(none.AvailableThreadsNumber(), 0u);
  EXPECT_FALSE(none.isAllAvailable());
  CountingJob job;
  none.AppendJob(JOB_DESCRIPTOR{&job});
  EXPECT_EQ(none.Execute(nullptr), MT_FAILED);
  EXPECT_EQ(job.runs, 0);
}

class Progress : public IKorJobProgress {
 public:
  Progress(std::vector<bool> answers, int interval) : answers_(std::move(answers)), interval_(interval) {}
  bool Continue() const override { return calls_ < answers_.size() && answers_[calls_++]; }
  int GetWaitInterval() const override { return interval_; }
  size_t Calls() const { return calls_; }

 private:
  std::vector<bool> answers_;
  int interval_;
  mutable size_t calls_ = 0;
};

TEST_F(JobHandlersTest, ParallelHandlerGivesUpWhenItsProgressSaysSo) {
  for (const std::vector<bool>& answers : {std::vector<bool>{false}, std::vector<bool>{true, true, false}}) {
    SCOPED_TRACE(answers.size());
    BlockingJob blocker;
    std::vector<CountingJob> jobs(3);
    std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
    d.insert(d.begin() + 2, JOB_DESCRIPTOR{&blocker});  // pass 1: job 2 and the blocker
    CKorParallelThreadsHandler handler(0, 2, eAP_Exact);
    handler.AppendJob(d.data(), static_cast<DWORD>(d.size()));
    Progress progress(answers, 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handler.Execute(&progress), MT_PARTIAL);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(18 * answers.size()));
    EXPECT_EQ(progress.Calls(), answers.size());
    EXPECT_EQ(jobs[2].runs, 1);
    EXPECT_EQ(jobs[0].runs + jobs[1].runs, 0);  // still pending

    // Again, while the blocker runs on: the free thread takes the rest; nothing is lost.
    EXPECT_EQ(handler.Execute(nullptr), MT_OK);
    EXPECT_FALSE(blocker.finished);
    ExpectEachRanOnce(jobs);
    blocker.release = true;
    const DWORD blocked = 2;  // the second thread took the blocker
    while (CKorThreadManager::Instance().Pool().ThreadStateById(blocked) & kThreadInWork) std::this_thread::yield();
  }
  ExpectAllFree();
}

TEST_F(JobHandlersTest, ParallelJobThatThrowsIsReportedAndTheRestRun) {
  korthreadtest::DiagnosticCapture diag;
  std::vector<CountingJob> jobs(20);
  std::vector<JOB_DESCRIPTOR> d = Describe(jobs);
  korthreadtest::ThrowingJob thrower;
  d.insert(d.begin() + 7, JOB_DESCRIPTOR{&thrower});
  {
    CKorParallelThreadsHandler handler(0, 0, eAP_Available);
    handler.AppendJob(d.data(), static_cast<DWORD>(d.size()));
    EXPECT_EQ(handler.Execute(nullptr), MT_PARTIAL);
  }
  ExpectEachRanOnce(jobs);
  EXPECT_EQ(diag.CountContaining(u"SortCells threw"), 1u);
  ExpectAllFree();
}

TEST_F(JobHandlersTest, IdlePoolUsesNoProcessorTimeAfterABatch) {
  struct BusyJob : IKorJob {
    void Run(ULONG_PTR, ULONG_PTR) override {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
  };
  std::vector<BusyJob> jobs(2000);
  std::vector<JOB_DESCRIPTOR> d;
  for (BusyJob& j : jobs) d.push_back(JOB_DESCRIPTOR{&j});
  {
    CKorMicroThreadsHandler micro(0, 0, eAP_Available);
    micro.AppendJob(d.data(), static_cast<DWORD>(d.size()));
    EXPECT_EQ(micro.Execute(), MT_OK);
  }
  {
    CKorParallelThreadsHandler parallel(0, 0, eAP_Available);
    parallel.AppendJob(d.data(), static_cast<DWORD>(d.size()));
    EXPECT_EQ(parallel.Execute(nullptr), MT_OK);
  }
  const double before = korthreadtest::ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double used = korthreadtest::ProcessCpuSeconds() - before;
  EXPECT_LT(used, 0.05) << "seconds of processor time while idle";
}

}  // namespace
