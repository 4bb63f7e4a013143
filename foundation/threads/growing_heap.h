#pragma once
// An arena: pieces are cut one after another from large pages of virtual memory and are never
// freed one by one; Clear empties all pages for reuse and Release gives them back.

#include <utility>
#include <vector>

#include "platform/win/types.h"

class CGrowingHeap {
 public:
  explicit CGrowingHeap(bool allocateFirstPage = true);
  // A copy owns pages of its own holding the same bytes, with the same fill and current page;
  // pieces of the original stay with the original.
  CGrowingHeap(const CGrowingHeap& other);
  CGrowingHeap& operator=(const CGrowingHeap& other);
  ~CGrowingHeap();

  // Null when size exceeds the page size or the system refuses a new page.
  void* Allocate(UINT size);
  void Clear();
  void Release();

  // The page size: the system's allocation granularity, set by the first heap constructed.
  static UINT sm_PageSize;

 private:
  using Page = std::pair<BYTE*, UINT>;  // address, used bytes

  // Null address when the system refuses the page; nothing is appended then.
  Page* AddPage();
  void CopyFrom(const CGrowingHeap& other);

  std::vector<Page> mPages;
  UINT mCurrentPage = 0;
};
