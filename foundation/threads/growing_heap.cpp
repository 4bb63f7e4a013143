#include "foundation/threads/growing_heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "platform/win/threads.h"

UINT CGrowingHeap::sm_PageSize = 0;

namespace {

BYTE* MapPage(UINT size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<BYTE*>(p);
}

}  // namespace

CGrowingHeap::CGrowingHeap(bool allocateFirstPage) {
  if (sm_PageSize == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    sm_PageSize = info.dwAllocationGranularity;
  }
  mPages.reserve(256);
  if (allocateFirstPage) AddPage();
}

CGrowingHeap::CGrowingHeap(const CGrowingHeap& other) {
  mPages.reserve(256);
  CopyFrom(other);
}

CGrowingHeap& CGrowingHeap::operator=(const CGrowingHeap& other) {
  if (this != &other) {
    Release();
    CopyFrom(other);
  }
  return *this;
}

CGrowingHeap::~CGrowingHeap() { Release(); }

void CGrowingHeap::CopyFrom(const CGrowingHeap& other) {
  for (const Page& page : other.mPages) {
    Page* mine = AddPage();
    if (!mine) break;  // a shorter copy: what did not fit is left out
    std::memcpy(mine->first, page.first, page.second);
    mine->second = page.second;
  }
  mCurrentPage = mPages.empty() ? 0 : std::min<UINT>(other.mCurrentPage, static_cast<UINT>(mPages.size() - 1));
}

CGrowingHeap::Page* CGrowingHeap::AddPage() {
  BYTE* address = MapPage(sm_PageSize);
  if (!address) return nullptr;
  mPages.emplace_back(address, 0);
  return &mPages.back();
}

void* CGrowingHeap::Allocate(UINT size) {
  if (size > sm_PageSize) return nullptr;
  if (mPages.empty()) {
    if (!AddPage()) return nullptr;
    mCurrentPage = 0;
  }
  Page& current = mPages[mCurrentPage];
  if (static_cast<uint64_t>(current.second) + size <= sm_PageSize) {
    void* piece = current.first + current.second;
    current.second += size;
    return piece;
  }
  Page* next = nullptr;
  if (mCurrentPage + 1 < mPages.size()) {
    next = &mPages[mCurrentPage + 1];  // left over from before a Clear
  } else if (!(next = AddPage())) {
    return nullptr;  // the current page stays current
  }
  ++mCurrentPage;
  next->second = size;
  return next->first;
}

void CGrowingHeap::Clear() {
  for (Page& page : mPages) page.second = 0;
  mCurrentPage = 0;
}

void CGrowingHeap::Release() {
  for (const Page& page : mPages) munmap(page.first, sm_PageSize);
  mPages.clear();
  mCurrentPage = 0;
}
