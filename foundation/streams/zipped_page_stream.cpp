#include "foundation/streams/zipped_page_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/log_file.h"
#include "foundation/storage/zipper.h"
#include "foundation/streams/helper_thread.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/files.h"
#include "platform/win/threads.h"

std::list<CDataMemZippedStream::TPoolEntry>& CDataMemZippedStream::sm_ThreadPool =
    *new std::list<CDataMemZippedStream::TPoolEntry>;
std::mutex& CDataMemZippedStream::sm_PoolLock = *new std::mutex;
std::atomic<bool> CDataMemZippedStream::sm_PoolStopped{false};

namespace {

constexpr ULONG64 kJobOdd = 1, kJobPack = 2, kJobCompatible64 = 4;

// The "ConcurrentZip" switch: -1 until read, then 1 (background work on) or 0.
std::atomic<int> gConcurrentZip{-1};

bool IsConcurrentZip() {
  int cached = gConcurrentZip.load(std::memory_order_relaxed);
  if (cached < 0) {
    int value = 0;
    const bool given = CKorCommandLineParser::GetInstance().GetParamValueAsInteger(u"ConcurrentZip", value);
    cached = given && value == 0 ? 0 : 1;
    gConcurrentZip.store(cached, std::memory_order_relaxed);
  }
  return cached == 1;
}

[[noreturn]] void FailWith(eSaveStatus_ status, const char* text, int line) {
  CKorLogFile log;
  log.Update(CKorLogFile::eFailure, text, 3, "MemDataStream", line);
  throw status;
}

[[noreturn]] void FailShort(int line) { FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream ends early.", line); }

void PutLE(BYTE* at, UINT value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

UINT GetLE(const BYTE* at) {
  return static_cast<UINT>(at[0]) | static_cast<UINT>(at[1]) << 8 | static_cast<UINT>(at[2]) << 16 |
         static_cast<UINT>(at[3]) << 24;
}

// Reads until count bytes are in or the source gives nothing more; the number read.
UINT ReadFull(CDataStream* source, BYTE* buffer, UINT count) {
  UINT done = 0;
  while (done < count) {
    const UINT got = source->Read(buffer + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void WriteNumber(CDataStream* other, UINT value) {
  BYTE bytes[4];
  PutLE(bytes, value);
  other->Write(bytes, 4);
}

// Packed pages start with a quarter of the page size per page (never 0).
UINT PackedPageSize(UINT pageSize) { return std::max<UINT>(pageSize >> 2, 1); }

class PageLock {
 public:
  explicit PageLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~PageLock() { LeaveCriticalSection(&m_lock); }
  PageLock(const PageLock&) = delete;
  PageLock& operator=(const PageLock&) = delete;

 private:
  CRITICAL_SECTION& m_lock;
};

}  // namespace

// --- CDataMemPage -------------------------------------------------------------------------------

CDataMemPage::CDataMemPage(UINT size, CHelperThread* pageHelper) : helper(pageHelper), pageSize(size) {
  InitializeCriticalSection(&lock);
}

CDataMemPage::~CDataMemPage() {
  delete plain;
  delete packed;
  DeleteCriticalSection(&lock);
}

void CDataMemPage::DeletePlain() {
  delete plain;
  plain = nullptr;
}

void CDataMemPage::DeletePacked() {
  delete packed;
  packed = nullptr;
}

void CDataMemPage::Pack(bool takeLock) {
  if (takeLock) Enter();
  bool packFailed = false;
  try {
    if (plain && !packed && !dirty && plain->GetLength() == 0) {
      // A page never written that a reader unpacked to nothing goes back to never written:
      // packed, it would be stored as a deflate stream of no bytes, which loads as damaged.
      DeletePlain();
    } else if (plain && (!packed || dirty)) {
      DeletePacked();
      packed = new CDataMemStream(PackedPageSize(pageSize), false);
      CKorZiper zipper;
      if (zipper.ZipMem2Mem(plain, packed) && packed->GetLength() != 0) {
        DeletePlain();
        dirty = false;
      } else {
        packFailed = true;
      }
    }
  } catch (...) {
    Settle();
    if (takeLock) Leave();
    throw;
  }
  if (packFailed) failed = true;
  Settle();
  if (takeLock) Leave();
}

void CDataMemPage::Unpack(bool compatible64) {
  if (plain) return;
  plain = new CDataMemStream(pageSize, true);
  if (packed) {
    CKorZiper zipper;
    // Inflating stops at the page size: a deflate stream that yields more, stops short or fails
    // is a damaged page.
    const bool ended = compatible64 ? zipper.UnzipMem2Mem64(plain, packed, true, pageSize)
                                    : zipper.UnzipMem2Mem(plain, packed, pageSize);
    if (!ended || plain->GetLength() == 0) {
      failed = true;
      damaged = true;
    }
  }
  Settle();
}

bool CDataMemPage::HelperUsable() const { return helper && !CDataMemZippedStream::sm_PoolStopped.load(); }

void CDataMemPage::QueuePack(int index) {
  // Nothing to compress, or a queued job will compress what the page holds when it runs.
  if (!packable.load(std::memory_order_relaxed)) return;
  if (index > 0 && HelperUsable() && IsConcurrentZip()) {
    if (packQueued.exchange(true)) return;
    if (helper->QueueCallWithData(RunJob, this, kJobPack | (index & 1 ? kJobOdd : 0))) return;
    packQueued = false;  // refused: the page keeps its form
    return;
  }
  Pack(true);
}

void CDataMemPage::QueueUnpack(int index, bool compatible64) {
  if (index > 0 && HelperUsable() && IsConcurrentZip()) {
    // A refused call leaves the page packed; reading it then unpacks it on the reader's thread.
    helper->QueueCallWithData(RunJob, this, (compatible64 ? kJobCompatible64 : 0) | (index & 1 ? kJobOdd : 0));
    return;
  }
  PageLock hold(lock);
  Unpack(compatible64);
}

void CDataMemPage::RunJob(void* data, ULONG64 flags) {
  auto* page = static_cast<CDataMemPage*>(data);
  try {
    if (flags & kJobPack) {
      page->packQueued = false;
      page->Pack(true);
    } else {
      PageLock hold(page->lock);
      if (!page->released) page->Unpack((flags & kJobCompatible64) != 0);
    }
  } catch (...) {
    PageLock hold(page->lock);
    page->failed = true;
  }
}

void CDataMemPage::ReadAt(void* buffer, ULONG offset, ULONG count, bool compatible64) {
  Unpack(compatible64);
  if (damaged) FailWith(eSaveIOError, "eSaveIOError Exception!!! Damaged page of a zipped stream.", __LINE__);
  plain->Seek(static_cast<LONG>(offset), eSeekBegin);
  const UINT got = plain->Read(buffer, count);
  // Bytes the page never received read as zero.
  if (got < count) std::memset(static_cast<BYTE*>(buffer) + got, 0, count - got);
}

void CDataMemPage::WriteAt(const void* buffer, ULONG offset, ULONG count, bool compatible64) {
  if (count == 0) return;
  Unpack(compatible64);
  plain->Seek(static_cast<LONG>(offset), eSeekBegin);
  plain->Write(buffer, count);
  dirty = true;
  Settle();
}

void CDataMemPage::Drop() {
  PageLock hold(lock);
  Pack(false);
  // Only an up-to-date packed form replaces the plain one.
  if (packed && !dirty) DeletePlain();
  released = true;
  Settle();
}

void CDataMemPage::Serialize(CDataStream* other, bool store) {
  if (failed) FailWith(eSaveOutOfMemory, "eSaveOutOfMemory Exception!!!", 580);
  if (!store) {
    if (plain || packed) return;
    BYTE raw[4];
    if (ReadFull(other, raw, 4) != 4) FailShort(__LINE__);
    const UINT size = GetLE(raw);
    if (size == 0) return;
    // The packed stream grows with the bytes that arrive, not with the length the record claims.
    packed = new CDataMemStream(std::min(size, PackedPageSize(pageSize)), false);
    std::vector<BYTE> buffer(std::min<UINT>(size, kDataStreamCopyChunk));
    UINT left = size;
    while (left > 0) {
      const UINT got = other->Read(buffer.data(), std::min<UINT>(left, static_cast<UINT>(buffer.size())));
      if (got == 0) break;
      packed->Write(buffer.data(), got);
      left -= got;
    }
    if (left > 0) {
      DeletePacked();
      FailShort(__LINE__);
    }
    Settle();
    return;
  }
  {
    PageLock hold(lock);
    Pack(false);
    if (!failed && (packed || !plain)) {
      const UINT size = packed ? packed->GetLength() : 0;
      WriteNumber(other, size);
      if (size > 0) AppendWholeStream(other, packed);
      return;
    }
  }
  if (failed) FailWith(eSaveOutOfMemory, "eSaveOutOfMemory Exception!!!", 580);
  FailWith(eSaveIOError, "eSaveIOError Exception!!! CDataMemPage serialization.", 603);
}

// --- CDataMemZippedStream -----------------------------------------------------------------------

CDataMemZippedStream::CDataMemZippedStream(unsigned int pageSize) : CDataMemZippedStream(pageSize, false) {}

CDataMemZippedStream::CDataMemZippedStream(unsigned int pageSize, bool compatible64)
    : CDataMemStreamTmpl(pageSize, false), m_compatible64(compatible64) {
  m_oddHelper = AllocHelperThread();
  m_evenHelper = AllocHelperThread();
}

CDataMemZippedStream::~CDataMemZippedStream() {
  WaitDone();
  ReleaseHelperThread(m_oddHelper);
  ReleaseHelperThread(m_evenHelper);
  for (CDataMemPage* page : m_pages) delete page;
  m_pages.clear();
}

void CDataMemZippedStream::LeaveLockedPage() {
  if (m_lockedPage >= 0 && static_cast<size_t>(m_lockedPage) < m_pages.size()) m_pages[m_lockedPage]->Leave();
  m_lockedPage = -1;
}

void CDataMemZippedStream::WaitDone() {
  LeaveLockedPage();
  if (sm_PoolStopped.load()) return;  // the helpers are gone and have run or dropped every job
  if (m_oddHelper) m_oddHelper->WaitIdle();
  if (m_evenHelper) m_evenHelper->WaitIdle();
}

CDataMemPage* CDataMemZippedStream::AppendPage() {
  auto* page = new CDataMemPage(m_pageSize, GetHelperThread(m_pages.size() % 2 == 1));
  try {
    m_pages.push_back(page);
  } catch (const std::bad_alloc&) {
    delete page;
    FailWith(eSaveOutOfMemory, "eSaveOutOfMemory Exception!!!", __LINE__);
  }
  return page;
}

void* CDataMemZippedStream::AllocPage() {
  if (stPagesAllocated.load() > 15) {
    // Too many plain pages in the process: pack every page but the first, the newest and the
    // current one.
    const UINT current = m_pageSize ? m_position / m_pageSize : 0;
    for (int i = static_cast<int>(m_pages.size()) - 2; i >= 1; --i)
      if (static_cast<UINT>(i) != current) m_pages[i]->QueuePack(i);
  }
  return AppendPage();
}

void CDataMemZippedStream::ProcessPage(UINT index, void* buffer, ULONG offset, ULONG count, bool isRead) {
  const size_t pages = m_pages.size();
  // Only a damaged stored form announces more bytes than its pages hold.
  if (index >= pages) FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream page missing.", __LINE__);
  CDataMemPage* page = m_pages[index];
  if (static_cast<int32_t>(index) != m_lockedPage) {
    LeaveLockedPage();
    page->Enter();
    m_lockedPage = static_cast<int32_t>(index);
  }
  const bool endsPage = offset + count == m_pageSize;
  if (!isRead) {
    page->WriteAt(buffer, offset, count, m_compatible64);
    if (index > 1 && endsPage) m_pages[index - 1]->QueuePack(static_cast<int>(index - 1));
    return;
  }
  if (pages > 2 && index < pages - 2 && offset == 0)
    m_pages[index + 2]->QueueUnpack(static_cast<int>(index + 2), m_compatible64);
  page->ReadAt(buffer, offset, count, m_compatible64);
  if (index > 1 && endsPage) m_pages[index - 1]->Drop();
}

ULONG CDataMemZippedStream::Seek(LONG offset, tagSEEK_ORIGIN origin) {
  LeaveLockedPage();
  return CDataMemStreamTmpl::Seek(offset, origin);
}

void CDataMemZippedStream::CheckCoverage() const {
  if (m_length == 0) return;
  if (m_pageSize == 0 || static_cast<uint64_t>(m_pages.size()) * m_pageSize < m_length)
    FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream pages do not cover its length.", __LINE__);
}

void CDataMemZippedStream::Serialize(CDataStream* other, bool store) {
  if (store) {
    WriteNumber(other, m_pageSize);
    WriteNumber(other, m_length);
    WriteNumber(other, static_cast<UINT>(m_pages.size()));
    for (CDataMemPage* page : m_pages) page->Serialize(other, true);
    return;
  }
  BYTE header[12];
  const UINT got = ReadFull(other, header, 12);
  if (got == 0) return;  // nothing stored
  if (got < 12) FailShort(__LINE__);
  m_pageSize = GetLE(header);
  m_length = GetLE(header + 4);
  const UINT count = GetLE(header + 8);
  if (m_pageSize == 0 && (count != 0 || m_length != 0))
    FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream without a page size.", __LINE__);
  if (m_pageSize > kMaxZippedPageSize)
    FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream page size out of range.", __LINE__);
  for (UINT k = 0; k < count; ++k) {
    const size_t index = m_pages.size();
    CDataMemPage* page = AppendPage();
    page->Serialize(other, false);
    // Page 0 is unpacked at once, page 1 on its helper.
    if (k < 2) page->QueueUnpack(static_cast<int>(index), m_compatible64);
  }
  CheckCoverage();
}

void CDataMemZippedStream::Clone(CDataStream* source) {
  auto* zipped = dynamic_cast<CDataMemZippedStream*>(source);
  if (!zipped) {
    AppendWholeStream(this, source);
    return;
  }
  m_position = zipped->m_position;
  m_length = zipped->m_length;
  m_pageSize = zipped->m_pageSize;
  const size_t count = zipped->m_pages.size();
  for (size_t i = 0; i < count; ++i) {
    CDataMemPage* from = zipped->m_pages[i];
    PageLock hold(from->lock);
    CDataMemPage* page = AppendPage();
    page->dirty = from->dirty;
    page->failed = from->failed;
    page->damaged = from->damaged;
    if (from->plain) {
      page->plain = new CDataMemStream(m_pageSize, true);
      AppendWholeStream(page->plain, from->plain);
    }
    if (from->packed) {
      page->packed = new CDataMemStream(PackedPageSize(m_pageSize), false);
      AppendWholeStream(page->packed, from->packed);
    }
    page->Settle();
  }
}

CDataStream* CDataMemZippedStream::GetSerializer(bool store) {
  if (store) {
    // From the back, so this thread and the helpers (working from the front) share the work.
    for (size_t i = m_pages.size(); i-- > 0;) m_pages[i]->Pack(true);
    WaitDone();
    // The serializer copies packed bytes only: a page that could not be packed must not be
    // stored as whatever its packed form holds.
    for (CDataMemPage* page : m_pages)
      if (page->failed) FailWith(eSaveOutOfMemory, "eSaveOutOfMemory Exception!!!", 580);
  }
  return new CZippedStmSerializer(this, store);
}

void CDataMemZippedStream::FreeSerializer(CDataStream* serializer) {
  auto* zipped = dynamic_cast<CZippedStmSerializer*>(serializer);
  const bool loaded = zipped && zipped->m_owner == this && zipped->m_loading && zipped->m_headerDone > 0;
  const bool endedEarly = loaded && zipped->EndedEarly();
  delete serializer;
  if (endedEarly) FailShort(__LINE__);
  if (loaded) CheckCoverage();
}

CHelperThread* CDataMemZippedStream::AllocHelperThread() {
  std::lock_guard<std::mutex> hold(sm_PoolLock);
  if (sm_PoolStopped) return nullptr;  // after unload streams work on their own thread
  for (TPoolEntry& entry : sm_ThreadPool) {
    if (FreeEntry(entry)) {
      entry.free = false;
      return entry.helper;
    }
  }
  auto* helper = new CHelperThread(false, 0);
  helper->SetPriority(THREAD_PRIORITY_HIGHEST);
  sm_ThreadPool.push_back({helper, false});
  return helper;
}

void CDataMemZippedStream::ReleaseHelperThread(CHelperThread* helper) {
  if (!helper) return;
  std::lock_guard<std::mutex> hold(sm_PoolLock);
  for (TPoolEntry& entry : sm_ThreadPool) {
    if (entry.helper == helper) {
      entry.free = true;
      return;
    }
  }
}

void CDataMemZippedStream::StopThreadPool() {
  std::list<TPoolEntry> entries;
  {
    std::lock_guard<std::mutex> hold(sm_PoolLock);
    sm_PoolStopped = true;
    entries.swap(sm_ThreadPool);
  }
  for (TPoolEntry& entry : entries) {
    const auto start = std::chrono::steady_clock::now();
    delete entry.helper;  // waits up to 500 ms for the thread to end, then leaves it
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500)) {
      CKorLogFile log;
      log.Update(CKorLogFile::eWarning,
                 "A helper thread of the zipped streams did not end within 500 ms; it was left to end on its own.",
                 3, "MemDataStream", __LINE__);
    }
  }
}

// --- CZippedStmSerializer -----------------------------------------------------------------------

CZippedStmSerializer::CZippedStmSerializer(CDataMemZippedStream* owner, bool forSaving)
    : m_owner(owner), m_loading(!forSaving) {
  if (!forSaving) return;
  m_length = 12;
  for (UINT i = 0; i < m_owner->m_pages.size(); ++i) m_length += 4 + PackedLength(i);
}

CZippedStmSerializer::CZippedStmSerializer(const CZippedStmSerializer& other) : CDataStream() { *this = other; }

CZippedStmSerializer& CZippedStmSerializer::operator=(const CZippedStmSerializer& other) {
  m_owner = other.m_owner;
  m_pageIndex = other.m_pageIndex;
  m_length = other.m_length;
  m_progress = other.m_progress;
  m_headerDone = other.m_headerDone;
  std::memcpy(m_header, other.m_header, sizeof(m_header));
  m_loading = other.m_loading;
  m_received = other.m_received;
  return *this;
}

bool CZippedStmSerializer::EndedEarly() const {
  if (!m_loading || m_headerDone == 0) return false;  // nothing was stored
  return m_headerDone < 12 || m_progress != 0 || m_received < m_pageIndex;
}

ULONG CZippedStmSerializer::Seek(LONG offset, tagSEEK_ORIGIN origin) { return m_owner->Seek(offset, origin); }

UINT CZippedStmSerializer::PackedLength(UINT index) const {
  const CDataMemStream* packed = m_owner->m_pages[index]->packed;
  return packed ? packed->GetLength() : 0;
}

CDataMemStream* CZippedStmSerializer::GetPageStream() const { return m_owner->m_pages[m_pageIndex]->packed; }

void CZippedStmSerializer::PutNumber(UINT value, BYTE*& cursor, UINT& room) {
  PutLE(cursor, value);
  cursor += 4;
  room -= 4;
}

void CZippedStmSerializer::PutPageLen(UINT value, BYTE*& cursor, UINT& room) {
  BYTE bytes[4];
  PutLE(bytes, value);
  const UINT n = std::min(4 - m_progress, room);
  std::memcpy(cursor, bytes + m_progress, n);
  cursor += n;
  room -= n;
  m_progress += n;
}

UINT CZippedStmSerializer::GetNumber(const BYTE*& cursor, UINT& room) {
  const UINT value = GetLE(cursor);
  cursor += 4;
  room -= 4;
  return value;
}

void CZippedStmSerializer::AssembleLength(const BYTE*& cursor, UINT& room) {
  if (m_progress == 0 && room >= 4) {
    m_length = GetNumber(cursor, room);
    m_progress = 4;
    return;
  }
  const UINT b = *cursor++;
  --room;
  m_length = m_progress == 0 ? b : (b << (8 * m_progress)) | m_length;
  ++m_progress;
}

UINT CZippedStmSerializer::Read(void* buffer, UINT count) {
  if (!buffer || count == 0) return 0;
  auto* cursor = static_cast<BYTE*>(buffer);
  UINT room = count;
  UINT total = 0;
  const UINT pages = static_cast<UINT>(m_owner->m_pages.size());
  if (m_headerDone < 12) {
    if (m_headerDone == 0) {
      BYTE* at = m_header;
      UINT space = 12;
      PutNumber(m_owner->m_pageSize, at, space);
      PutNumber(m_owner->m_length, at, space);
      PutNumber(pages, at, space);
    }
    const UINT n = std::min(12 - m_headerDone, room);
    std::memcpy(cursor, m_header + m_headerDone, n);
    m_headerDone += n;
    cursor += n;
    room -= n;
    total += n;
    if (m_headerDone < 12) return total;
  }
  if (m_pageIndex >= pages) return total;
  UINT c = PackedLength(m_pageIndex);
  while (room > 0) {
    if (m_progress < 4) {
      const UINT before = room;
      PutPageLen(c, cursor, room);
      total += before - room;
    } else {
      CDataMemStream* packed = GetPageStream();
      packed->Seek(static_cast<LONG>(m_progress - 4), eSeekBegin);
      const UINT got = packed->Read(cursor, std::min(c - (m_progress - 4), room));
      if (got == 0) break;
      cursor += got;
      room -= got;
      total += got;
      m_progress += got;
    }
    if (m_progress == c + 4) {
      ++m_pageIndex;
      m_progress = 0;
      if (m_pageIndex == pages || room == 0) break;
      c = PackedLength(m_pageIndex);
    }
  }
  return total;
}

void CZippedStmSerializer::Write(const void* buffer, UINT count) {
  if (!buffer || count == 0) return;
  auto cursor = static_cast<const BYTE*>(buffer);
  UINT room = count;
  if (m_headerDone < 12) {
    const UINT n = std::min(12 - m_headerDone, room);
    std::memcpy(m_header + m_headerDone, cursor, n);
    m_headerDone += n;
    cursor += n;
    room -= n;
    if (m_headerDone < 12) return;
    const BYTE* at = m_header;
    UINT space = 12;
    const UINT pageSize = GetNumber(at, space);
    const UINT length = GetNumber(at, space);
    m_pageIndex = GetNumber(at, space);
    if (pageSize == 0 && (length != 0 || m_pageIndex != 0))
      FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream without a page size.", __LINE__);
    if (pageSize > kMaxZippedPageSize)
      FailWith(eSaveIOError, "eSaveIOError Exception!!! Zipped stream page size out of range.", __LINE__);
    m_owner->m_pageSize = pageSize;
    m_owner->m_length = length;
    if (m_pageIndex == 0) return;
  }
  while (room > 0) {
    if (m_progress < 4) {
      AssembleLength(cursor, room);
      if (m_progress < 4) continue;
      // The length is complete: the record's page starts now, also when no byte follows.
      CDataMemPage* page = m_owner->AppendPage();
      ++m_received;
      if (m_length > 0) page->packed = new CDataMemStream(std::min(m_length, PackedPageSize(m_owner->m_pageSize)), false);
      m_length += 4;
      if (m_progress == m_length) {
        m_progress = 0;
        continue;
      }
    }
    const UINT n = std::min(room, m_length - m_progress);
    CDataMemPage* page = m_owner->m_pages.back();
    page->packed->Write(cursor, n);
    page->Settle();
    cursor += n;
    room -= n;
    m_progress += n;
    if (m_progress == m_length) m_progress = 0;
  }
}

// --- CRawFileZippedStream -----------------------------------------------------------------------

CRawFileZippedStream::CRawFileZippedStream(const char16_t* path, ULONG access, ULONG creation, ULONG share)
    : m_file(path, access, creation, share, FILE_ATTRIBUTE_NORMAL), m_body(0x10000, false) {
  if (access == GENERIC_READ && m_file.Good()) m_body.Serialize(&m_file, false);
}

CRawFileZippedStream::CRawFileZippedStream(HANDLE handle) : m_file(handle, 0, 0, true), m_body(0x10000, false) {
  if (handle && m_file.Good() && m_file.GetLength() != 0) {
    m_file.Seek(0, eSeekBegin);
    m_body.Serialize(&m_file, false);
  }
}

CRawFileZippedStream::~CRawFileZippedStream() {
  if (!m_file.Good() || m_file.GetLength() != 0 || m_body.GetLength() == 0) return;
  bool stored = false;
  try {
    m_body.Serialize(&m_file, true);
    stored = true;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  if (stored) return;
  // The file was empty: leave it so rather than holding a stored form cut short.
  try {
    m_file.Seek(0, eSeekBegin);
    SetEndOfFile(m_file.GetFile());
  } catch (...) {
  }
  CKorLogFile log;
  log.Update(CKorLogFile::eFailure, "eSaveIOError Exception!!! Zipped stream not written to its file.", 3,
             "MemDataStream", __LINE__);
}
