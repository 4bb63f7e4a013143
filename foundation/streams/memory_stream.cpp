#include "foundation/streams/memory_stream.h"

#include <cstdlib>
#include <new>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/log_file.h"

int CDataMemStreamValidate::CMD_PAGE_PARAM = 0;
std::atomic<int> CDataMemStreamValidate::stPagesAllocated{0};
std::list<std::pair<void*, int>> CDataMemStreamValidate::stMemMap;
std::mutex CDataMemStreamValidate::stMemMapLock;

namespace {
std::once_flag gPageParamOnce;
}  // namespace

CDataMemStreamValidate::CDataMemStreamValidate(bool countsPages) : m_countsPages(countsPages) {}

CDataMemStreamValidate::~CDataMemStreamValidate() = default;

int CDataMemStreamValidate::GetPageParam() {
  int value = 0;
  CKorCommandLineParser::GetInstance().GetParamValueAsInteger(u"DefPageSize", value);
  return value;
}

UINT CDataMemStreamValidate::EffectivePageSize(UINT pageSize) {
  // Read on first use rather than at load, so the parser is built from the settled command line.
  std::call_once(gPageParamOnce, [] { CMD_PAGE_PARAM = GetPageParam(); });
  switch (CMD_PAGE_PARAM) {
    case 2:
      return 0x40000;
    case 3:
      return 512000;
    case 999:
      return 1024;
    default:
      return pageSize;
  }
}

void* CDataMemStreamValidate::PageHeapAlloc(size_t bytes) { return std::calloc(bytes, 1); }

void CDataMemStreamValidate::PageHeapFree(void* block) { std::free(block); }

void CDataMemStreamValidate::Fail(eSaveStatus_ status, int line) {
  CKorLogFile log;
  log.Update(CKorLogFile::eFailure,
             status == eSaveOutOfMemory ? "eSaveOutOfMemory Exception!!!" : "eSaveIOError Exception!!!", 3,
             "MemDataStream", line);
  throw status;
}

void CDataMemStreamValidate::TraceAlloc(void* page, int size) {
  const int count = m_countsPages ? ++stPagesAllocated : stPagesAllocated.load();
  DebugAlloc(page, size, count);
}

void CDataMemStreamValidate::TraceDealloc(void* page) {
  const int count = m_countsPages ? --stPagesAllocated : stPagesAllocated.load();
  DebugAlloc(page, -1, count);
}

void CDataMemStreamValidate::DebugAlloc(void* page, int size, int) {
  static const bool trace = CKorCommandLineParser::GetInstance().GetParamExists(u"DmMemTrace");
  if (!trace) return;
  std::lock_guard<std::mutex> hold(stMemMapLock);
  if (size == -1)
    stMemMap.remove_if([page](const std::pair<void*, int>& entry) { return entry.first == page; });
  else
    stMemMap.emplace_back(page, size);
}

CDataMemStream::CDataMemStream(UINT pageSize, bool countsPages) : CDataMemStreamTmpl(pageSize, countsPages) {}

CDataMemStream::CDataMemStream(char* buffer, int size) : CDataMemStreamTmpl(buffer, size) {}

CDataMemStream::~CDataMemStream() {
  // A wrapped buffer stays the caller's; pages added behind it by writes are the stream's own.
  for (size_t i = m_ownsPages ? 0 : 1; i < m_pages.size(); ++i) FreeMem(m_pages[i]);
  m_pages.clear();
}

void CDataMemStream::Serialize(CDataStream* other, bool store) { SerializeThrough(this, other, store); }

void CDataMemStream::Clone(CDataStream* source) { AppendWholeStream(this, source); }

void* CDataMemStream::AllocPage() {
  char* page = m_pageSize <= 0x7FFFFFFFu ? AllocMem(static_cast<int>(m_pageSize)) : nullptr;
  if (page) {
    try {
      m_pages.push_back(page);
    } catch (const std::bad_alloc&) {
      FreeMem(page);
      page = nullptr;
    }
  }
  if (!page) Fail(eSaveOutOfMemory, 349);
  return page;
}

void CDataMemStream::ProcessPage(UINT index, void* buffer, ULONG offset, ULONG count, bool isRead) {
  char* at = m_pages[index] + offset;
  if (isRead)
    std::memcpy(buffer, at, count);
  else
    std::memcpy(at, buffer, count);
}
