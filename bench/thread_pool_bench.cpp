// Batches of 16 to 4096 busy jobs of 1, 10 and 100 microseconds through the micro-thread and the
// parallel-thread handlers, against an OpenMP parallel for and a plain std::thread pool with the
// same number of threads on the same jobs. Time per batch is the dispatch latency for the small
// batches; jobs per second the throughput. After the runs a table gives each handler's time over
// each yardstick's, and whether the micro handler stays within 1.5 times OpenMP's time for batches
// of 1024 to 4096 jobs of 1 us and within 1.1 times for jobs of 10 us. The idle runs report the
// process's processor time in the second after a batch.

#include <benchmark/benchmark.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/threads/job_handlers.h"
#include "foundation/threads/thread_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

void Spin(int64_t microseconds) {
  const auto until = Clock::now() + std::chrono::microseconds(microseconds);
  while (Clock::now() < until) {
  }
}

class SpinJob : public KORMT::IKorJob {
 public:
  void Run(ULONG_PTR microseconds, ULONG_PTR) override { Spin(static_cast<int64_t>(microseconds)); }
  std::u16string GetJobName() const override { return u"Spin"; }
};

// The threads every contender uses: the pool's CPU number (the micro handler counts the caller).
int Threads() {
  static const int n = static_cast<int>(CKorThreadManager::Instance().CPUNumber());
  return n > 0 ? n : 1;
}

// A plain pool: workers sleep on a condition variable and take job indexes from a shared counter.
class PlainPool {
 public:
  explicit PlainPool(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~PlainPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  void RunBatch(int64_t count, int64_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    count_ = count;
    microseconds_ = microseconds;
    next_ = 0;
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void Work() {
    uint64_t seen = 0;
    for (;;) {
      int64_t count, microseconds;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        count = count_;
        microseconds = microseconds_;
      }
      while (next_.fetch_add(1) < count) Spin(microseconds);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::atomic<int64_t> next_{0};
  int64_t count_ = 0, microseconds_ = 0;
  int busy_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

PlainPool& ThePlainPool() {
  static PlainPool pool(Threads());
  return pool;
}

std::vector<KORMT::JOB_DESCRIPTOR> Jobs(int64_t count, int64_t microseconds) {
  static SpinJob job;
  return std::vector<KORMT::JOB_DESCRIPTOR>(static_cast<size_t>(count),
                                            KORMT::JOB_DESCRIPTOR{&job, 0, static_cast<ULONG_PTR>(microseconds)});
}

void RunMicro(const std::vector<KORMT::JOB_DESCRIPTOR>& jobs) {
  CKorMicroThreadsHandler handler(0, 0, KORMT::eAP_Available);
  handler.AppendJob(jobs.data(), static_cast<DWORD>(jobs.size()));
  handler.Execute();
}

void RunParallel(const std::vector<KORMT::JOB_DESCRIPTOR>& jobs) {
  CKorParallelThreadsHandler handler(0, 0, KORMT::eAP_Available);
  handler.AppendJob(jobs.data(), static_cast<DWORD>(jobs.size()));
  handler.Execute(nullptr);
}

void RunOpenMp(int64_t count, int64_t microseconds) {
#pragma omp parallel for num_threads(Threads())
  for (int64_t i = 0; i < count; ++i) Spin(microseconds);
}

void BM_MicroHandler(benchmark::State& state) {
  const auto jobs = Jobs(state.range(0), state.range(1));
  for (auto _ : state) RunMicro(jobs);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParallelHandler(benchmark::State& state) {
  const auto jobs = Jobs(state.range(0), state.range(1));
  for (auto _ : state) RunParallel(jobs);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenMpFor(benchmark::State& state) {
  for (auto _ : state) RunOpenMp(state.range(0), state.range(1));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainPool(benchmark::State& state) {
  PlainPool& pool = ThePlainPool();
  for (auto _ : state) pool.RunBatch(state.range(0), state.range(1));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}


double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Processor time of the whole process in the second after one batch of 256 jobs of 10 us.
void BM_IdleSecondAfterBatch(benchmark::State& state) {
  const auto jobs = Jobs(256, 10);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: RunMicro(jobs); break;
      case 1: RunParallel(jobs); break;
      case 2: RunOpenMp(256, 10); break;
      default: ThePlainPool().RunBatch(256, 10); break;
    }
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["idle_cpu_ms"] = (ProcessCpuSeconds() - before) * 1000.0;
  }
  static const char* const names[] = {"micro handler", "parallel handler", "OpenMP", "std::thread pool"};
  state.SetLabel(names[state.range(0)]);
}

// The four contenders run one after the other on each batch size, so that a change in the load
// of the machine during the run falls on all of them alike.
void RegisterBatches() {
  const std::pair<const char*, void (*)(benchmark::State&)> contenders[] = {{"BM_MicroHandler", BM_MicroHandler},
                                                                            {"BM_ParallelHandler", BM_ParallelHandler},
                                                                            {"BM_OpenMpFor", BM_OpenMpFor},
                                                                            {"BM_PlainPool", BM_PlainPool}};
  for (int64_t jobs : {16, 64, 256, 1024, 4096})
    for (int64_t us : {1, 10, 100})
      for (const auto& [name, function] : contenders)
        benchmark::RegisterBenchmark(name, function)
            ->ArgNames({"jobs", "us"})
            ->Args({jobs, us})
            ->UseRealTime()
            ->MinTime(0.2)
            ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_IdleSecondAfterBatch", BM_IdleSecondAfterBatch)
      ->DenseRange(0, 3)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

// Collects the batch times and prints each handler's time over each yardstick's after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      char family[32] = {};
      long jobs = 0, us = 0;
      if (run.iterations == 0 || std::sscanf(name.c_str(), "BM_%31[A-Za-z]/jobs:%ld/us:%ld", family, &jobs, &us) != 3)
        continue;
      times_[{jobs, us}][family] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nMicroseconds per batch, %d threads each, and each handler's time over each yardstick's\n",
                Threads());
    std::printf("%6s %4s %10s %10s %10s %10s | %12s %11s %15s %14s\n", "jobs", "us", "micro", "parallel", "OpenMP",
                "plain", "micro/OpenMP", "micro/plain", "parallel/OpenMP", "parallel/plain");
    for (const auto& [args, t] : times_) {
      auto get = [&](const char* key) {
        auto it = t.find(key);
        return it == t.end() ? 0.0 : it->second;
      };
      const double micro = get("MicroHandler"), parallel = get("ParallelHandler"), omp = get("OpenMpFor"),
                   plain = get("PlainPool");
      if (!micro || !parallel || !omp || !plain) continue;
      std::printf("%6ld %4ld %10.1f %10.1f %10.1f %10.1f | %12.2f %11.2f %15.2f %14.2f\n", args.first, args.second,
                  micro, parallel, omp, plain, micro / omp, micro / plain, parallel / omp, parallel / plain);
    }
    // The goal: batches of 1024 to 4096 jobs take the micro handler at most 1.5 times OpenMP's time
    // for jobs of 1 us and at most 1.1 times for jobs of 10 us.
    for (const auto& [us, limit] : {std::pair<long, double>{1, 1.5}, {10, 1.1}}) {
      double worst = 0;
      for (const auto& [args, t] : times_) {
        if (args.second != us || args.first < 1024 || args.first > 4096) continue;
        auto micro = t.find("MicroHandler"), omp = t.find("OpenMpFor");
        if (micro != t.end() && omp != t.end() && omp->second > 0) worst = std::max(worst, micro->second / omp->second);
      }
      if (worst > 0)
        std::printf("Goal: micro handler within %.1fx OpenMP for 1024 to 4096 jobs of %ld us: %s (at most %.2fx)\n", limit,
                    us, worst <= limit ? "met" : "NOT met", worst);
    }
  }

 private:
  std::map<std::pair<long, long>, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  RegisterBatches();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
