#include "foundation/threads/thread_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/tests/thread_test_env.h"
#include "foundation/threads/kor_thread.h"
#include "foundation/threads/thread_manager.h"

using namespace KORMT;
using korthreadtest::BlockingJob;
using korthreadtest::CountingJob;
using korthreadtest::ThreadEnv;

namespace korthreadtest {
class PlainJob : public IKorJob {
 public:
  void Run(ULONG_PTR, ULONG_PTR) override {}
};
}  // namespace korthreadtest

namespace {

struct CpuCase {
  const char* label;
  DWORD processors;
  const char16_t* options;
  DWORD cpu;
};

void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.label; }

class CpuNumberTest : public ThreadEnv, public ::testing::WithParamInterface<CpuCase> {};

TEST_P(CpuNumberTest, PoolMakesOneWorkingAndOneMicroThreadPerCpuWithoutStartingThem) {
  const CpuCase& c = GetParam();
  win::SetProcessorCountOverride(c.processors);
  SetOptions(c.options);
  CKorThreadManager& manager = CKorThreadManager::Instance();
  ASSERT_EQ(manager.CPUNumber(), c.cpu);
  CKorThreadPool& pool = manager.Pool();
  ASSERT_EQ(pool.PoolSize(), 2 * c.cpu + 1);
  EXPECT_EQ(pool.ThreadById(0)->Type(), eTT_Main);
  for (DWORD id = 0; id < pool.PoolSize(); ++id) {
    SCOPED_TRACE(id);
    const CKorThread* t = pool.ThreadById(id);
    EXPECT_EQ(t->Id(), id);
    if (id > 0) {
      EXPECT_EQ(t->Type(), id <= c.cpu ? eTT_Working : eTT_Micro);
    }
    EXPECT_EQ(t->Handle(), nullptr);
    EXPECT_EQ(pool.ThreadStateById(id), 0u);
    EXPECT_EQ(pool.ThreadOwnerById(id), 0xFFFFFFFFu);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PoolOptions, CpuNumberTest,
    ::testing::Values(CpuCase{"EightProcessorsCapAtFour", 8, u"", 4}, CpuCase{"TwoProcessors", 2, u"", 2},
                      CpuCase{"LimitSixteenIsNotCapped", 8, u"-MTLimit 16", 16},
                      CpuCase{"LimitZeroMakesNoThreads", 8, u"-MTLimit 0", 0},
                      CpuCase{"LimitedOnFour", 4, u"-MTMode Limited", 3},
                      CpuCase{"LimitedOnOne", 1, u"-MTMode Limited", 1}, CpuCase{"NoneOnEight", 8, u"-MTMode None", 1},
                      CpuCase{"LowerCaseModeIsIgnored", 4, u"-MTMode none", 4},
                      CpuCase{"LimitBeatsMode", 8, u"-MTLimit 6 -MTMode None", 6},
                      CpuCase{"LimitWithoutNumberLeavesMode", 8, u"-MTLimit many -MTMode Limited", 3}),
    [](const ::testing::TestParamInfo<CpuCase>& info) { return std::string(info.param.label); });

// A logical-processor query with entries of a test's choosing.
struct FakeEntry {
  LOGICAL_PROCESSOR_RELATIONSHIP relationship;
  BYTE flags;
};
std::vector<FakeEntry> g_entries;
bool g_failSecondQuery = false;

BOOL FakeQuery(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length) {
  const DWORD needed = static_cast<DWORD>(g_entries.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  if (!buffer || *length < needed) {
    *length = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (g_failSecondQuery) return FALSE;
  for (size_t i = 0; i < g_entries.size(); ++i) {
    buffer[i] = SYSTEM_LOGICAL_PROCESSOR_INFORMATION{};
    buffer[i].Relationship = g_entries[i].relationship;
    buffer[i].ProcessorCore.Flags = g_entries[i].flags;
  }
  *length = needed;
  return TRUE;
}

TEST(ThreadPoolProcessorsTest, CountsUnsharedCoresElseLogicalProcessorsAtMostFour) {
  const FakeEntry core{RelationProcessorCore, 0}, smt{RelationProcessorCore, LTP_PC_SMT}, cache{RelationCache, 0};
  struct Case {
    const char* label;
    std::vector<FakeEntry> entries;
    bool failSecond;
    DWORD logical;  // what the system information reports
    DWORD expected;
  };
  const Case cases[] = {
      {"six plain cores", {core, core, core, core, core, core}, false, 12, 4},
      {"plain cores only are counted", {core, smt, core, cache, smt, core, cache}, false, 16, 3},
      {"all cores shared: logical processors", {smt, smt, smt}, false, 2, 2},
      {"all cores shared: capped", {smt, smt, smt, smt}, false, 8, 4},
      {"no entries at all", {}, false, 3, 3},
      {"second query fails", {core, core}, true, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_entries = c.entries;
    g_failSecondQuery = c.failSecond;
    win::SetProcessorCountOverride(c.logical);
    EXPECT_EQ(CountPoolProcessors(FakeQuery), c.expected);
  }
  EXPECT_EQ(CountPoolProcessors(nullptr), 1u);  // query not offered
  win::SetProcessorCountOverride(0);
}

class ThreadPoolTest : public ThreadEnv {
 protected:
  void SetUp() override {
    ThreadEnv::SetUp();
    manager = &CKorThreadManager::Instance();  // CPU number 4: working 1-4, micro 5-8
    ASSERT_EQ(manager->CPUNumber(), 4u);
  }
  void ExpectAllFree() {
    for (DWORD id = 0; id < manager->Pool().PoolSize(); ++id) EXPECT_EQ(manager->Pool().ThreadStateById(id), 0u) << id;
  }
  CKorThreadManager* manager = nullptr;
};

TEST_F(ThreadPoolTest, AcquisitionFollowsItsPolicy) {
  struct Case {
    eThreadType type;
    DWORD num;
    eAcquirePolicy policy;
    RESULT result;
    std::vector<DWORD> ids;
  };
  const Case cases[] = {
      {eTT_Working, 5, eAP_Exact, MT_FAILED, {}},        {eTT_Working, 5, eAP_Wait, MT_FAILED, {}},
      {eTT_Working, 5, eAP_Available, MT_PARTIAL, {1, 2, 3, 4}}, {eTT_Micro, 4, eAP_Exact, MT_OK, {5, 6, 7, 8}},
      {eTT_Working, 2, eAP_Wait, MT_OK, {1, 2}},         {eTT_Working, 0, eAP_Exact, MT_OK, {}},
      {eTT_UiHelper, 1, eAP_Available, MT_FAILED, {}},   {eTT_Main, 1, eAP_Exact, MT_FAILED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << win::ToUtf8(ThreadTypeName(c.type)) << " num " << c.num << " policy " << c.policy);
    DWORD ids[8] = {};
    DWORD resNum = 99;
    EXPECT_EQ(manager->AcquireFreeThreads(c.type, c.num, c.policy, 3, ids, resNum), c.result);
    ASSERT_EQ(resNum, c.ids.size());
    EXPECT_EQ(std::vector<DWORD>(ids, ids + resNum), c.ids);
    for (DWORD i = 0; i < resNum; ++i) {
      EXPECT_EQ(manager->Pool().ThreadStateById(ids[i]), kThreadAcquired);
      EXPECT_EQ(manager->Pool().ThreadOwnerById(ids[i]), 3u);
    }
    EXPECT_EQ(manager->ReleaseThreads(ids, resNum), MT_OK);
    ExpectAllFree();
  }
}

TEST_F(ThreadPoolTest, SecondCallerGetsWhatIsLeftOnlyAsItsPolicySays) {
  DWORD first[4], second[4];
  DWORD n1 = 0, n2 = 99;
  ASSERT_EQ(manager->AcquireFreeThreads(eTT_Working, 2, eAP_Exact, 1, first, n1), MT_OK);

  EXPECT_EQ(manager->AcquireFreeThreads(eTT_Working, 4, eAP_Exact, 2, second, n2), MT_FAILED);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(manager->Pool().ThreadStateById(3), 0u);
  EXPECT_EQ(manager->Pool().ThreadStateById(4), 0u);

  EXPECT_EQ(manager->AcquireFreeThreads(eTT_Working, 4, eAP_Wait, 2, second, n2), MT_FAILED);
  ASSERT_EQ(n2, 2u);  // kept by the caller, who must give them back
  EXPECT_EQ(second[0], 3u);
  EXPECT_EQ(second[1], 4u);
  EXPECT_EQ(manager->Pool().ThreadOwnerById(4), 2u);
  EXPECT_EQ(manager->ReleaseThreads(second, n2), MT_OK);

  const DWORD withBadId[] = {first[0], manager->Pool().PoolSize(), first[1]};
  EXPECT_EQ(manager->ReleaseThreads(withBadId, 3), MT_PARTIAL);
  ExpectAllFree();
}

TEST_F(ThreadPoolTest, JobsRunOnlyForTheOwnerOrOnThreadsReservedByAnyone) {
  CountingJob job;
  DWORD id = 0, n = 0;
  ASSERT_EQ(manager->AcquireFreeThreads(eTT_Working, 1, eAP_Exact, 7, &id, n), MT_OK);
  const JOB_DESCRIPTOR d{&job, 22, 11};
  EXPECT_EQ(manager->ExecuteJob(id, 8, d), MT_FAILED);
  EXPECT_EQ(manager->Pool().ThreadById(id)->Handle(), nullptr);  // refused before any thread exists
  EXPECT_EQ(manager->ExecuteJob(id, 7, d), MT_OK);
  EXPECT_EQ(manager->WaitUntilDone(&id, 1, -1), MT_OK);
  EXPECT_EQ(job.runs, 1);
  EXPECT_EQ(job.arg1, 11u);
  EXPECT_EQ(job.arg2, 22u);
  EXPECT_NE(job.thread, GetCurrentThreadId());
  EXPECT_EQ(manager->Pool().ThreadStateById(id), kThreadAcquired);

  DWORD reserved = 0;
  const DWORD size = manager->Pool().PoolSize();
  ASSERT_EQ(manager->ReserveThread(eTT_Working, 3, reserved), MT_OK);
  EXPECT_EQ(reserved, size);
  EXPECT_EQ(manager->Pool().PoolSize(), size + 1);
  EXPECT_EQ(manager->Pool().ThreadStateById(reserved), kThreadReserved);
  EXPECT_EQ(manager->Pool().ThreadOwnerById(reserved), 3u);
  DWORD others[4], got = 0;
  EXPECT_EQ(manager->AcquireFreeThreads(eTT_Working, 4, eAP_Available, 5, others, got), MT_PARTIAL);
  EXPECT_EQ(std::vector<DWORD>(others, others + got), (std::vector<DWORD>{2, 3, 4}));  // never the reserved one
  EXPECT_EQ(manager->ExecuteJob(reserved, 99, d), MT_OK);
  EXPECT_EQ(manager->WaitUntilDone(&reserved, 1, -1), MT_OK);
  EXPECT_EQ(job.runs, 2);
  EXPECT_EQ(manager->ReleaseThreads(&reserved, 1), MT_OK);
  EXPECT_EQ(manager->ReleaseThreads(others, got), MT_OK);
  EXPECT_EQ(manager->ReleaseThreads(&id, 1), MT_OK);
  ExpectAllFree();
}

TEST_F(ThreadPoolTest, ThreadInWorkTakesNoSecondJobAndTimesOut) {
  BlockingJob blocker;
  CountingJob second;
  DWORD id = 0, n = 0;
  ASSERT_EQ(manager->AcquireFreeThreads(eTT_Working, 1, eAP_Exact, 1, &id, n), MT_OK);
  ASSERT_EQ(manager->ExecuteJob(id, 1, JOB_DESCRIPTOR{&blocker}), MT_OK);
  // In work from the moment it is given the job, before its thread has even woken.
  EXPECT_EQ(manager->ExecuteJob(id, 1, JOB_DESCRIPTOR{&second}), MT_FAILED);
  EXPECT_EQ(manager->WaitUntilDone(&id, 1, 0), MT_TIMEDOUT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(manager->WaitUntilDone(&id, 1, 40), MT_TIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
  EXPECT_EQ(manager->ReleaseThreads(&id, 1), MT_PARTIAL);
  EXPECT_EQ(manager->Pool().ThreadStateById(id), kThreadAcquired | kThreadInWork);
  blocker.release = true;
  EXPECT_EQ(manager->WaitUntilDone(&id, 1, -1), MT_OK);
  EXPECT_TRUE(blocker.finished);
  EXPECT_EQ(second.runs, 0);
  EXPECT_EQ(manager->ReleaseThreads(&id, 1), MT_OK);
}

TEST_F(ThreadPoolTest, JobThatThrowsIsReportedAndItsThreadGoesOn) {
  korthreadtest::DiagnosticCapture diag;
  korthreadtest::ThrowingJob thrower;
  CountingJob after;
  for (eThreadType type : {eTT_Working, eTT_Micro}) {
    SCOPED_TRACE(win::ToUtf8(ThreadTypeName(type)));
    DWORD id = 0, n = 0;
    ASSERT_EQ(manager->AcquireFreeThreads(type, 1, eAP_Exact, 1, &id, n), MT_OK);
    auto wait = [&] {
      return type == eTT_Micro ? manager->WaitUntilDoneMicro(&id, 1, -1, 100) : manager->WaitUntilDone(&id, 1, -1);
    };
    ASSERT_EQ(manager->ExecuteJob(id, 1, JOB_DESCRIPTOR{&thrower}), MT_OK);
    EXPECT_EQ(wait(), MT_OK);
    EXPECT_TRUE(manager->TakeJobFailure(id));
    EXPECT_FALSE(manager->TakeJobFailure(id));
    ASSERT_EQ(manager->ExecuteJob(id, 1, JOB_DESCRIPTOR{&after}), MT_OK);
    EXPECT_EQ(wait(), MT_OK);
    EXPECT_FALSE(manager->TakeJobFailure(id));
    EXPECT_EQ(manager->ReleaseThreads(&id, 1), MT_OK);
  }
  EXPECT_EQ(after.runs, 2);
  EXPECT_EQ(diag.CountContaining(u"SortCells threw: cell sort failed"), 2u);
}

TEST_F(ThreadPoolTest, MicroThreadsRunJobsForAnyControllingThreadInTurn) {
  std::vector<CountingJob> jobs(200);
  DWORD micro = 0;
  for (int round = 0; round < 4; ++round) {
    // Each round on a new thread: the gate is handed from one controller to the next.
    std::thread([&] {
      DWORD ids[3], n = 0;
      ASSERT_EQ(manager->AcquireFreeThreads(eTT_Micro, 3, eAP_Exact, 1, ids, n), MT_OK);
      micro = ids[0];
      for (size_t j = round * 50; j < (round + 1) * 50u; j += 3) {
        DWORD handed = 0;
        for (DWORD t = 0; t < 3 && j + t < (round + 1) * 50u; ++t, ++handed)
          ASSERT_EQ(manager->ExecuteJob(ids[t], 1, JOB_DESCRIPTOR{&jobs[j + t]}), MT_OK);
        ASSERT_EQ(manager->WaitUntilDoneMicro(ids, handed, -1, 1000), MT_OK);
      }
      EXPECT_EQ(manager->WaitUntilDoneMicro(ids, 0, -1, 1000), MT_OK);
      EXPECT_EQ(manager->ReleaseThreads(ids, n), MT_OK);
    }).join();
  }
  for (const CountingJob& j : jobs) EXPECT_EQ(j.runs, 1);
  EXPECT_EQ(jobs[0].thread, manager->Pool().ThreadById(micro)->SystemThreadId());
  ExpectAllFree();
}

TEST_F(ThreadPoolTest, DefaultJobNameIsTheClassName) {
  korthreadtest::PlainJob job;
  EXPECT_EQ(job.GetJobName(), u"korthreadtest::PlainJob");
}

TEST_F(ThreadPoolTest, NamesPrintIrrelevantOutsideTheirEnumeration) {
  EXPECT_EQ(std::u16string(ThreadTypeName(eTT_Micro)), u"eTT_Micro");
  EXPECT_EQ(std::u16string(AcquirePolicyName(eAP_Available)), u"eAP_Available");
  EXPECT_EQ(std::u16string(ResultName(MT_TIMEDOUT)), u"MT_TIMEDOUT");
  for (int v : {0, -1, 7, 100}) {
    EXPECT_EQ(std::u16string(ThreadTypeName(v)), u"IRRELEVANT");
    EXPECT_EQ(std::u16string(ResultName(v)), u"IRRELEVANT");
  }
}

class WideThreadPoolTest : public ThreadEnv {};

TEST_F(WideThreadPoolTest, WaitCoversMoreThreadsThanOneSystemWaitTakes) {
  SetOptions(u"-MTLimit 70");
  CKorThreadManager& manager = CKorThreadManager::Instance();
  std::vector<DWORD> ids(70);
  DWORD n = 0;
  ASSERT_EQ(manager.AcquireFreeThreads(eTT_Working, 70, eAP_Exact, 1, ids.data(), n), MT_OK);
  std::vector<CountingJob> jobs(69);
  BlockingJob last;
  for (DWORD i = 0; i < 69; ++i) ASSERT_EQ(manager.ExecuteJob(ids[i], 1, JOB_DESCRIPTOR{&jobs[i]}), MT_OK);
  ASSERT_EQ(manager.ExecuteJob(ids[69], 1, JOB_DESCRIPTOR{&last}), MT_OK);
  EXPECT_EQ(manager.WaitUntilDone(ids.data(), 70, 50), MT_TIMEDOUT);
  last.release = true;
  EXPECT_EQ(manager.WaitUntilDone(ids.data(), 70, -1), MT_OK);
  for (const CountingJob& j : jobs) EXPECT_EQ(j.runs, 1);
  EXPECT_TRUE(last.finished);
  EXPECT_EQ(manager.ReleaseThreads(ids.data(), 70), MT_OK);
}

}  // namespace
