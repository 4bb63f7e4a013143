#pragma once
// Memory streams kept in fixed-size pages from one private page heap, so a stream grows without
// ever moving the bytes it holds. CDataMemStreamTmpl holds the paging logic over a vector of page
// pointers; CDataMemStream is the plain instance over raw character pages.
//
// Failures throw eSaveStatus_: eSaveOutOfMemory when a page cannot be had, eSaveIOError for a
// negative seek target or a write that would end past the largest stream (0x7FFFFFFF bytes, the
// last position a signed seek reaches). Both are logged first.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/streams/data_stream.h"

class CDataMemStreamValidate : public CDataStream {
 public:
  explicit CDataMemStreamValidate(bool countsPages);
  ~CDataMemStreamValidate() override = 0;

  // Counts the page when this stream counts pages, then records it for "DmMemTrace".
  void TraceAlloc(void* page, int size);
  void TraceDealloc(void* page);
  static void DebugReport() {}

  // Page-size override from the command-line parameter "DefPageSize", 0 when absent. Read once,
  // by the first paged stream built with a page size.
  static int CMD_PAGE_PARAM;
  // Pages currently held by counting streams.
  static std::atomic<int> stPagesAllocated;
  // (page, size) of live page allocations, kept only under the option "DmMemTrace"; changed and
  // read under stMemMapLock.
  static std::list<std::pair<void*, int>> stMemMap;
  static std::mutex stMemMapLock;

  // The largest length a memory stream reaches.
  static constexpr UINT kMaxLength = 0x7FFFFFFFu;

 protected:
  bool m_countsPages;

  // The page size after the "DefPageSize" override: 2 -> 0x40000, 3 -> 512000, 999 -> 1024.
  static UINT EffectivePageSize(UINT pageSize);
  // A zero-filled block from the page heap, null when there is none; and its release. The C heap,
  // thread-safe and growable without limit, serves as the process's page heap.
  static void* PageHeapAlloc(size_t bytes);
  static void PageHeapFree(void* block);
  // Writes the failure entry for status ("eSaveOutOfMemory Exception!!!" or "eSaveIOError
  // Exception!!!") with the given source line, then throws status.
  [[noreturn]] static void Fail(eSaveStatus_ status, int line);

 private:
  static int GetPageParam();
  void DebugAlloc(void* page, int size, int count);
};

template <class V>
class CDataMemStreamTmpl : public CDataMemStreamValidate {
 public:
  using Page = typename V::value_type;

  CDataMemStreamTmpl(UINT pageSize, bool countsPages)
      : CDataMemStreamValidate(countsPages), m_pageSize(EffectivePageSize(pageSize)) {
  }
  // Wraps one existing page of size bytes; the page stays the caller's.
  CDataMemStreamTmpl(Page page, int size)
      : CDataMemStreamValidate(false),
        m_pages{page},
        m_pageSize(static_cast<UINT>(size)),
        m_length(static_cast<UINT>(size)),
        m_ownsPages(false) {}

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override {
    const UINT base = origin == eSeekBegin ? 0 : origin == eSeekCurrent ? m_position : m_length;
    const auto target = static_cast<int32_t>(base + static_cast<UINT>(offset));
    if (target < 0) Fail(eSaveIOError, 199);
    m_position = static_cast<UINT>(target);
    return m_position;
  }
  ULONG GetPosition() const override { return m_position; }
  ULONG GetLength() const override { return m_length; }

  UINT Read(void* buffer, UINT count) override {
    if (count == 0) return 0;
    const auto available = static_cast<int32_t>(m_length - m_position);
    if (available <= 0) return 0;
    const UINT n = std::min(count, static_cast<UINT>(available));
    ReadWrite(buffer, n, true);
    m_position += n;
    return n;
  }

  void Write(const void* buffer, UINT count) override {
    if (count == 0) return;
    // Past the largest length the page index would wrap and the signed length test would drop
    // the bytes; a wrapped empty buffer has no page size to grow by.
    if (static_cast<uint64_t>(m_position) + count > kMaxLength || m_pageSize == 0) Fail(eSaveIOError, __LINE__);
    const UINT lastPage = (m_position + count - 1) / m_pageSize;
    while (m_pages.size() < static_cast<size_t>(lastPage) + 1) AllocPage();
    ReadWrite(const_cast<void*>(buffer), count, false);
    m_position += count;
    if (m_position > m_length) m_length = m_position;
  }

  // A zero-filled block from the page heap, traced; null when the heap cannot supply it.
  char* AllocMem(int bytes) {
    if (bytes <= 0) return nullptr;
    auto* block = static_cast<char*>(PageHeapAlloc(static_cast<size_t>(bytes)));
    if (block) TraceAlloc(block, bytes);
    return block;
  }
  void FreeMem(void* block) {
    if (!block) return;
    TraceDealloc(block);
    PageHeapFree(block);
  }

  // Allocates one page, appends it to the pages and returns it.
  virtual void* AllocPage() = 0;
  // Copies count bytes between buffer and page index at offset: out of the page when isRead.
  virtual void ProcessPage(UINT index, void* buffer, ULONG offset, ULONG count, bool isRead) = 0;

 protected:
  // Splits [position, position + count) into page transfers; moves nothing and allocates nothing.
  bool ReadWrite(void* buffer, ULONG count, bool isRead) {
    auto* bytes = static_cast<BYTE*>(buffer);
    UINT index = m_position / m_pageSize;
    ULONG offset = m_position % m_pageSize;
    while (count > 0) {
      const ULONG run = std::min<ULONG>(count, m_pageSize - offset);
      ProcessPage(index, bytes, offset, run, isRead);
      bytes += run;
      count -= run;
      ++index;
      offset = 0;
    }
    return true;
  }
  // Allocates pages until the stream holds at least bytes / pageSize + 1.
  void ReservePages(ULONG bytes) {
    while (m_pages.size() < static_cast<size_t>(bytes / m_pageSize) + 1) AllocPage();
  }
  LONG TailLength() const { return static_cast<LONG>(m_length - m_position); }

  V m_pages;
  UINT m_pageSize;
  UINT m_length = 0;
  UINT m_position = 0;  // may lie past the length after a seek
  bool m_ownsPages = true;
};

class CDataMemStream : public CDataMemStreamTmpl<std::vector<char*>> {
 public:
  explicit CDataMemStream(UINT pageSize = 0x10000, bool countsPages = false);
  // Reads (and overwrites) the caller's buffer in place; the buffer stays the caller's.
  CDataMemStream(char* buffer, int size);
  ~CDataMemStream() override;

  void Serialize(CDataStream* other, bool store) override;
  void Clone(CDataStream* source) override;
  void* AllocPage() override;
  void ProcessPage(UINT index, void* buffer, ULONG offset, ULONG count, bool isRead) override;
};
