#pragma once
// The process's pool of working and micro threads: one of each per processor core, at most four of
// each unless the command line sets the number. Reached through CKorThreadManager.

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/threads/thread_types.h"
#include "platform/win/sync.h"
#include "platform/win/threads.h"

namespace KORMT {
using LogicalProcessorQuery = BOOL (*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length);
// The pool's processor count before the command line is looked at: the cores whose logical
// processors share no functional units, or when there are none the logical processors, at most 4;
// 1 when the query is not offered (null) or fails.
DWORD CountPoolProcessors(LogicalProcessorQuery query);
}  // namespace KORMT

class CKorThreadPool {
 public:
  explicit CKorThreadPool(CKorThreadManager& manager);
  ~CKorThreadPool();
  CKorThreadPool(const CKorThreadPool&) = delete;
  CKorThreadPool& operator=(const CKorThreadPool&) = delete;

  // Works out the CPU number and creates the thread objects (no system thread yet).
  void Init();

  DWORD CPUNumber() const { return m_cpuNumber; }
  // Descriptors, the main thread's included.
  DWORD PoolSize() const { return m_size.load(std::memory_order_acquire); }

  KORMT::RESULT ReserveThread(KORMT::eThreadType type, DWORD callerId, DWORD& id);
  KORMT::RESULT AcquireFreeThreads(KORMT::eThreadType type, DWORD num, KORMT::eAcquirePolicy policy,
                                   DWORD callerId, DWORD* ids, DWORD& resNum);
  KORMT::RESULT ReleaseThreads(const DWORD* ids, DWORD count);

  // None of these checks the id: callers pass only ids this pool gave them.
  KORMT::CKorThread* ThreadById(DWORD id) { return Descriptor(id).thread; }
  const KORMT::CKorThread* ThreadById(DWORD id) const { return Descriptor(id).thread; }
  DWORD ThreadStateById(DWORD id) const { return Descriptor(id).state.load(); }
  DWORD ThreadOwnerById(DWORD id) const { return static_cast<DWORD>(Descriptor(id).owner.load()); }

  void AssignJobToThread(DWORD id, const KORMT::JOB_DESCRIPTOR& job);
  KORMT::JOB_DESCRIPTOR ObtainThreadJob(DWORD id) const { return Descriptor(id).job; }
  void SetThreadInWork(DWORD id, bool inWork);
  // Marks the thread in work unless it is in work already or acquired by another caller.
  bool ClaimForJob(DWORD id, DWORD callerId);

 private:
  static constexpr DWORD kChunkBits = 8;
  static constexpr DWORD kChunkSize = 1u << kChunkBits;
  static constexpr DWORD kMaxChunks = 4096;  // room for about a million descriptors

  KORMT::THREAD_DESCRIPTOR& Descriptor(DWORD id) const {
    return m_chunks[id >> kChunkBits].load(std::memory_order_acquire)[id & (kChunkSize - 1)];
  }
  // Appends a descriptor with its thread object; null when the table is full. Pool lock held.
  KORMT::THREAD_DESCRIPTOR* CreateThreadByType(KORMT::eThreadType type);
  void CreateThreadsOfType(KORMT::eThreadType type, DWORD count, std::vector<KORMT::THREAD_DESCRIPTOR*>& list);
  std::vector<KORMT::THREAD_DESCRIPTOR*>* ObtainRefThreadCont(KORMT::eThreadType type);
  KORMT::RESULT WaitUntilAvailable(const std::vector<DWORD>& busyIds);
  KORMT::RESULT ReleaseThreadsLocked(const DWORD* ids, DWORD count);

  CRITICAL_SECTION m_lock;
  DWORD m_cpuNumber = 0;
  // Descriptors never move once created: the lists and running threads refer to them.
  std::unique_ptr<std::atomic<KORMT::THREAD_DESCRIPTOR*>[]> m_chunks;
  std::atomic<DWORD> m_size{0};
  std::vector<KORMT::THREAD_DESCRIPTOR*> m_microList;
  std::vector<KORMT::THREAD_DESCRIPTOR*> m_workingList;
  CKorThreadManager& m_manager;
};
