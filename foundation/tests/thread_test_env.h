#pragma once
// A private world for one test of the thread services: its own registry, data and temporary
// folders, its own command line and a fixed processor count, set before the thread manager is
// first used (each test runs in a process of its own).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config/registry.h"
#include "foundation/threads/thread_types.h"
#include "platform/win/diag.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

namespace korthreadtest {

class ThreadEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.Create("korthr"));
    root = sandbox.root;
    win::SetProcessorCountOverride(8);  // eight cores: the pool's default of four
    SetOptions(u"");
  }
  void TearDown() override {
    sandbox.Remove();
  }

  static void SetOptions(const std::u16string& options) {
    win::SetCommandLineForTest(u"foundry_tests " + options);
  }
  // Names the data folder the multithreading log goes to.
  void UseDataDir() {
    CKorRegistry reg;
    ASSERT_TRUE(reg.Write(u"LocalDataDir", win::ToUtf16((root / "data").string()).c_str()));
  }
  std::filesystem::path LogPath() const { return root / "data" / "MultiThreading.log"; }

  win::testing::Sandbox sandbox;
  std::filesystem::path root;
};

// Collects what is reported through win::Diagnostic.
class DiagnosticCapture {
 public:
  DiagnosticCapture() {
    previous_ = win::SetDiagnosticSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~DiagnosticCapture() { win::SetDiagnosticSink(previous_); }
  size_t CountContaining(std::u16string_view part) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(part) != std::u16string::npos;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::u16string> lines_;
  win::DiagnosticSink previous_;
};

// A job that counts its runs and remembers where and with what it ran.
class CountingJob : public KORMT::IKorJob {
 public:
  void Run(ULONG_PTR runArg1, ULONG_PTR runArg2) override {
    runs.fetch_add(1);
    arg1 = runArg1;
    arg2 = runArg2;
    thread = GetCurrentThreadId();
    order = NextOrder().fetch_add(1);
  }
  std::u16string GetJobName() const override { return name; }

  static std::atomic<uint32_t>& NextOrder() {
    static std::atomic<uint32_t> next{0};
    return next;
  }

  std::u16string name = u"CountingJob";
  std::atomic<int> runs{0};
  ULONG_PTR arg1 = 0;
  ULONG_PTR arg2 = 0;
  DWORD thread = 0;
  uint32_t order = 0;
};

// A job that runs until released.
class BlockingJob : public KORMT::IKorJob {
 public:
  void Run(ULONG_PTR, ULONG_PTR) override {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
};

class ThrowingJob : public KORMT::IKorJob {
 public:
  void Run(ULONG_PTR, ULONG_PTR) override { throw std::runtime_error("cell sort failed"); }
  std::u16string GetJobName() const override { return u"SortCells"; }
};

inline double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace korthreadtest
