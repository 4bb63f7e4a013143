#pragma once
// Shared pieces of the data-block tests: a private folder world per test, a second thread that
// runs calls on demand, a minimal model and a block kind whose model side is a recorded value.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/test_sandbox.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/data_block.h"
#include "vault/client/blocks/document.h"
#include "vault/client/tests/app_model_stub.h"

namespace blocktest {

// Each test gets its own registry, data, work and temporary folders.
class BlockEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.Create("korblk", {"docs"}));
    root = sandbox.root;
    win::SetCommandLineForTest(u"VorlanexV");
    // The log file goes to the product's local data folder.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vorlanex\\Vorlanex V\\9.0", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string data = (root / "data").u16string();
    ASSERT_EQ(RegSetValueExW(key, u"LocalDataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    sandbox.Remove();
  }
  std::u16string DocPath(const char* name) const {
    return std::filesystem::path(root / "docs" / name).u16string();
  }

  win::testing::Sandbox sandbox;
  std::filesystem::path root;
};

// Runs a program from its argument vector; its exit code, -1 when it did not exit in time.
inline int RunProgram(const std::vector<std::u16string>& argv) {
  win::LaunchOptions options;
  options.timeoutMs = 60000;
  options.killOnTimeout = true;
  const win::LaunchResult result = win::LaunchProgram(argv, options);
  return result.status == win::LaunchStatus::Exited ? static_cast<int>(result.exitCode) : -1;
}

// Runs calls one at a time on a thread of its own, waiting for each.
class OtherThread {
 public:
  OtherThread() : m_thread([this] { Loop(); }) {}
  ~OtherThread() {
    Run(nullptr);
    m_thread.join();
  }
  void Run(std::function<void()> call) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_call = call ? std::move(call) : std::function<void()>([this] { m_stop = true; });
    m_pending = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return !m_pending; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      m_cv.wait(lock, [this] { return m_pending; });
      m_call();
      m_pending = false;
      m_cv.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::function<void()> m_call;
  bool m_pending = false;
  bool m_stop = false;
  std::thread m_thread;
};

class TestModel : public CKorStubAppModel {
 public:
  explicit TestModel(int id = -1) : CKorStubAppModel(id, -1) {}
  CKorAppModel* SubAppParent() const override { return const_cast<TestModel*>(this); }
};

// What the model side of a RecordingBlock saw and answers.
struct ModelSide {
  int extracts = 0;
  int inflates = 0;
  int releases = 0;
  bool changed = false;
  bool extractResult = true;
  bool failInflate = false;
  int throwOnExtract = 0;  // nonzero: Extract throws this int
};

// A block without dump whose body is one counter; its model operations are recorded.
class RecordingBlock : public CKorDocDataBlock {
 public:
  RecordingBlock(ModelSide* side, std::u16string ownId = u"Rec")
      : CKorDocDataBlock(u"", std::move(ownId), u"RecordingBlock"), m_side(side) {}

  void Load(CKorStorageContext*) override {}
  void Store(CKorStorageContext*) override {}
  void CleanInternalData() override { body = 0; }
  bool Extract(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override {
    ++m_side->extracts;
    if (m_side->throwOnExtract) throw m_side->throwOnExtract;
    return m_side->extractResult;
  }
  void Inflate(CKorDocument*, CDataBlkAccessor*, _DOCOPER) override {
    ++m_side->inflates;
    if (m_side->failInflate) throw std::runtime_error("inflate");
    body = 42;
  }
  bool ReleaseData(CKorDocument*, CDataBlkAccessor*) override {
    ++m_side->releases;
    return true;
  }
  bool IsDataChanged(CKorDocument*, CDataBlkAccessor*) override { return m_side->changed; }
  void AdjustDbNumber() override {}

  // Test access to the versions a load or fill would set.
  void SetVersion(ULONG version) { SetBlockDataVersion(version); }
  void SetModelVersion(CDataBlkAccessor* accessor, ULONG version) { SetModelDataVersion(accessor, version); }

  int body = 0;

 private:
  ModelSide* m_side;
};

class NullDocument : public CKorDocument {
 public:
  CKorDocument* Create() override { return new NullDocument; }
};

}  // namespace blocktest
