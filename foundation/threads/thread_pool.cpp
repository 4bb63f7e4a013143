#include "foundation/threads/thread_pool.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "foundation/config/command_line_parser.h"
#include "foundation/threads/kor_thread.h"
#include "platform/mfc/cstringt.h"
#include "platform/win/text.h"

namespace KORMT {

const char16_t* const ThreadTypeNames[7] = {u"IRRELEVANT",     u"eTT_Working",  u"eTT_Micro", u"eTT_UiHelper",
                                            u"eTT_JobDispatcher", u"eTT_RealTime", u"eTT_Main"};
const char16_t* const AcquirePolicyNames[4] = {u"IRRELEVANT", u"eAP_Wait", u"eAP_Available", u"eAP_Exact"};
const char16_t* const ResultNames[5] = {u"IRRELEVANT", u"MT_FAILED", u"MT_OK", u"MT_PARTIAL", u"MT_TIMEDOUT"};

namespace {
template <size_t N>
const char16_t* NameOf(const char16_t* const (&names)[N], int value) {
  return value > 0 && static_cast<size_t>(value) < N ? names[value] : names[0];
}
}  // namespace

const char16_t* ThreadTypeName(int value) { return NameOf(ThreadTypeNames, value); }
const char16_t* AcquirePolicyName(int value) { return NameOf(AcquirePolicyNames, value); }
const char16_t* ResultName(int value) { return NameOf(ResultNames, value); }

std::u16string IKorJob::GetJobName() const {
  const char* raw = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::u16string name = win::ToUtf16(status == 0 && demangled ? demangled : raw);
  std::free(demangled);
  return name;
}

DWORD CountPoolProcessors(LogicalProcessorQuery query) {
  DWORD count = 0;
  if (!query) return 1;
  DWORD length = 0;
  query(nullptr, &length);
  const DWORD entries = length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(entries ? entries : 1);
  length = entries * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
  if (!query(info.data(), &length)) return 1;
  for (DWORD i = 0; i < length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) && i < info.size(); ++i)
    if (info[i].Relationship == RelationProcessorCore && info[i].ProcessorCore.Flags == 0) ++count;
  if (count == 0) {
    // Every core shares its units between logical processors: count those instead. A 64-bit
    // process is never a 32-bit process on a 64-bit system, so the ordinary information serves.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    count = system.dwNumberOfProcessors;
  }
  return count > 4 ? 4 : count;
}

}  // namespace KORMT

using namespace KORMT;

CKorThreadPool::CKorThreadPool(CKorThreadManager& manager)
    : m_chunks(new std::atomic<THREAD_DESCRIPTOR*>[kMaxChunks]), m_manager(manager) {
  InitializeCriticalSection(&m_lock);
  for (DWORD i = 0; i < kMaxChunks; ++i) m_chunks[i].store(nullptr, std::memory_order_relaxed);
}

CKorThreadPool::~CKorThreadPool() {
  const DWORD size = m_size.load();
  for (DWORD id = 0; id < size; ++id) delete Descriptor(id).thread;
  for (DWORD i = 0; i < kMaxChunks; ++i) delete[] m_chunks[i].load();
  DeleteCriticalSection(&m_lock);
}

void CKorThreadPool::Init() {
  EnterCriticalSection(&m_lock);
  DWORD cpu = CountPoolProcessors(GetLogicalProcessorInformation);
  CKorCommandLineParser& parser = CKorCommandLineParser::GetInstance();
  int limit = 0;
  CStringW mode;
  if (parser.GetParamValueAsInteger(u"MTLimit", limit)) {
    cpu = limit > 0 ? static_cast<DWORD>(limit) : 0;
  } else if (parser.GetParamValue(u"MTMode", mode)) {
    if (mode == u"None")
      cpu = 1;
    else if (mode == u"Limited" && cpu > 1)
      cpu -= 1;
  }
  m_cpuNumber = cpu;

  m_workingList.clear();
  m_microList.clear();
  CreateThreadByType(eTT_Main);  // descriptor 0 stands for the main thread and is never started
  CreateThreadsOfType(eTT_Working, m_cpuNumber, m_workingList);
  CreateThreadsOfType(eTT_Micro, m_cpuNumber, m_microList);
  LeaveCriticalSection(&m_lock);
}

THREAD_DESCRIPTOR* CKorThreadPool::CreateThreadByType(eThreadType type) {
  const DWORD id = m_size.load(std::memory_order_relaxed);
  const DWORD chunk = id >> kChunkBits;
  if (chunk >= kMaxChunks) return nullptr;
  THREAD_DESCRIPTOR* block = m_chunks[chunk].load(std::memory_order_relaxed);
  if (!block) {
    block = new THREAD_DESCRIPTOR[kChunkSize];
    m_chunks[chunk].store(block, std::memory_order_release);
  }
  THREAD_DESCRIPTOR& d = block[id & (kChunkSize - 1)];
  if (type == eTT_Micro)
    d.thread = new CKorMicroThread(this, &m_manager, id, type);
  else
    d.thread = new CKorWorkingThread(this, &m_manager, id, type);
  d.state.store(0);
  d.owner.store(-1);
  d.job = JOB_DESCRIPTOR{};
  m_size.store(id + 1, std::memory_order_release);
  return &d;
}

void CKorThreadPool::CreateThreadsOfType(eThreadType type, DWORD count, std::vector<THREAD_DESCRIPTOR*>& list) {
  for (DWORD i = 0; i < count; ++i) {
    THREAD_DESCRIPTOR* d = CreateThreadByType(type);
    if (!d) break;
    list.push_back(d);
  }
}

std::vector<THREAD_DESCRIPTOR*>* CKorThreadPool::ObtainRefThreadCont(eThreadType type) {
  if (type == eTT_Working) return &m_workingList;
  if (type == eTT_Micro) return &m_microList;
  return nullptr;
}

RESULT CKorThreadPool::WaitUntilAvailable(const std::vector<DWORD>&) {
  // Nothing is awaited: the caller keeps what it got and decides.
  return MT_FAILED;
}

RESULT CKorThreadPool::ReserveThread(eThreadType type, DWORD callerId, DWORD& id) {
  EnterCriticalSection(&m_lock);
  THREAD_DESCRIPTOR* d = CreateThreadByType(type);
  RESULT result = MT_FAILED;
  if (d) {
    d->owner.store(static_cast<int32_t>(callerId));
    d->state.store(kThreadReserved);
    id = d->thread->Id();
    result = MT_OK;
  }
  LeaveCriticalSection(&m_lock);
  return result;
}

RESULT CKorThreadPool::AcquireFreeThreads(eThreadType type, DWORD num, eAcquirePolicy policy, DWORD callerId,
                                          DWORD* ids, DWORD& resNum) {
  EnterCriticalSection(&m_lock);
  resNum = 0;
  RESULT result = MT_FAILED;
  std::vector<THREAD_DESCRIPTOR*>* list = nullptr;
  if (num > m_cpuNumber && policy != eAP_Available) {
    result = MT_FAILED;
  } else if (!(list = ObtainRefThreadCont(type))) {
    result = MT_FAILED;
  } else {
    std::vector<DWORD> busy;
    for (THREAD_DESCRIPTOR* d : *list) {
      if (resNum >= num) break;
      uint32_t expected = 0;
      if (d->state.compare_exchange_strong(expected, kThreadAcquired)) {
        d->owner.store(static_cast<int32_t>(callerId));
        ids[resNum++] = d->thread->Id();
      } else {
        busy.push_back(d->thread->Id());
      }
    }
    if (resNum == num) {
      result = MT_OK;
    } else if (policy == eAP_Available) {
      result = MT_PARTIAL;
    } else if (policy == eAP_Wait) {
      result = WaitUntilAvailable(busy);  // what was taken stays with the caller
    } else {
      ReleaseThreadsLocked(ids, resNum);
      resNum = 0;
      result = MT_FAILED;
    }
  }
  LeaveCriticalSection(&m_lock);
  return result;
}

RESULT CKorThreadPool::ReleaseThreads(const DWORD* ids, DWORD count) {
  EnterCriticalSection(&m_lock);
  RESULT result = ReleaseThreadsLocked(ids, count);
  LeaveCriticalSection(&m_lock);
  return result;
}

RESULT CKorThreadPool::ReleaseThreadsLocked(const DWORD* ids, DWORD count) {
  RESULT result = MT_OK;
  const DWORD size = m_size.load(std::memory_order_relaxed);
  for (DWORD i = 0; i < count; ++i) {
    if (ids[i] >= size) {
      result = MT_PARTIAL;
      continue;
    }
    THREAD_DESCRIPTOR& d = Descriptor(ids[i]);
    uint32_t state = d.state.load();
    // A thread in work keeps its state; it is never handed out twice.
    if (!d.thread || (state & kThreadInWork) || !d.state.compare_exchange_strong(state, 0)) {
      result = MT_PARTIAL;
      continue;
    }
    d.owner.store(-1);
  }
  return result;
}

void CKorThreadPool::AssignJobToThread(DWORD id, const JOB_DESCRIPTOR& job) {
  EnterCriticalSection(&m_lock);
  Descriptor(id).job = job;
  LeaveCriticalSection(&m_lock);
}

void CKorThreadPool::SetThreadInWork(DWORD id, bool inWork) {
  if (inWork)
    Descriptor(id).state.fetch_or(kThreadInWork);
  else
    Descriptor(id).state.fetch_and(~kThreadInWork);
}

bool CKorThreadPool::ClaimForJob(DWORD id, DWORD callerId) {
  THREAD_DESCRIPTOR& d = Descriptor(id);
  uint32_t state = d.state.load();
  for (;;) {
    if (state & kThreadInWork) return false;
    if ((state & kThreadAcquired) && static_cast<DWORD>(d.owner.load()) != callerId) return false;
    if (d.state.compare_exchange_weak(state, state | kThreadInWork)) return true;
  }
}
