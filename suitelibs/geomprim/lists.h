#pragma once
// Lists and a queue over the library's vectors and memory manager.
//
// CALList<T>: a doubly linked list whose nodes live in a CALVector and are linked by index. Nodes
// are never removed one by one; a user skips a node by its flag byte. Indices stay valid across
// insertions, node addresses do not (the node vector may move).
// CALSimpleQueue<T>: a vector of queued elements and a read index; popped elements stay in the
// vector until Clear.
// CALSimpleList<T>: a singly linked list with first, last and count that appends at the tail;
// elements never move, so pointers to them stay valid until they are removed.

#include <utility>

#include "suitelibs/geomprim/memory_mngr.h"
#include "suitelibs/geomprim/small_vector.h"

template <class T>
class CALList {
 public:
  struct SElement {
    T value{};
    int prev = -1;
    int next = -1;
    unsigned char flag = 0;  // the user's
  };

  class CIterator {
   public:
    CIterator() = default;
    CIterator(int index, CALList* list) : mIndex(index), mList(list) {}
    T& operator*() const { return mList->mNodes[mIndex].value; }
    T* operator->() const { return &mList->mNodes[mIndex].value; }
    CIterator& operator++() {
      mIndex = mList->mNodes[mIndex].next;
      return *this;
    }
    CIterator& operator--() {
      mIndex = mIndex == -1 ? mList->mTail : mList->mNodes[mIndex].prev;
      return *this;
    }
    bool operator==(const CIterator& o) const { return mIndex == o.mIndex; }
    bool operator!=(const CIterator& o) const { return mIndex != o.mIndex; }
    int Index() const { return mIndex; }
    SElement& Node() const { return mList->mNodes[mIndex]; }

   private:
    int mIndex = -1;  // -1 is the end
    CALList* mList = nullptr;
  };

  explicit CALList(int capacity = 0) : mNodes(capacity) {}
  CALList(const CALList&) = default;
  CALList& operator=(const CALList&) = default;
  virtual ~CALList() = default;

  // Appends a node and returns its index.
  int PushBack(const T& value) {
    SElement node;
    node.value = value;
    node.prev = mTail;
    const int index = mNodes.Count();
    mNodes.PushBack(node);
    if (mHead == -1) {
      mHead = index;
    } else {
      mNodes[mTail].next = index;
    }
    mTail = index;
    ++mCount;
    return index;
  }
  // Inserts a node before the node of it (at the end for the end iterator).
  CIterator Insert(const CIterator& it, const T& value) {
    if (it.Index() == -1) return CIterator(PushBack(value), this);
    const int at = it.Index();
    SElement node;
    node.value = value;
    node.prev = mNodes[at].prev;
    node.next = at;
    const int index = mNodes.Count();
    mNodes.PushBack(node);
    mNodes[at].prev = index;
    if (mHead == at) {
      mHead = index;
    } else {
      mNodes[mNodes[index].prev].next = index;
    }
    ++mCount;
    return CIterator(index, this);
  }
  // Node count 0, empty list; the node vector keeps its block.
  void Clear() {
    mNodes.Clear();
    mHead = mTail = -1;
    mCount = 0;
  }

  CIterator Begin() { return CIterator(mHead, this); }
  CIterator End() { return CIterator(-1, this); }
  CIterator begin() { return Begin(); }
  CIterator end() { return End(); }

  SElement& Node(int index) { return mNodes[index]; }
  const SElement& Node(int index) const { return mNodes[index]; }
  int Head() const { return mHead; }
  int Tail() const { return mTail; }
  int Count() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }
  const CALVector<SElement>& Nodes() const { return mNodes; }

 private:
  CALVector<SElement> mNodes;
  int mHead = -1;
  int mTail = -1;
  int mCount = 0;
};

template <class T>
class CALSimpleQueue {
 public:
  CALSimpleQueue() = default;
  virtual ~CALSimpleQueue() = default;

  void Push(const T& value) { mItems.PushBack(value); }
  // Callers pop only a queue that is not empty.
  T& Pop() { return mItems[mRead++]; }
  T& Front() { return mItems[mRead]; }
  bool IsEmpty() const { return mRead == mItems.Count(); }
  // Elements queued and not yet popped.
  int Count() const { return mItems.Count() - mRead; }
  void Clear() {
    mItems.Clear();
    mRead = 0;
  }

 private:
  CALVector<T> mItems;
  int mRead = 0;
};

template <class T>
class CALSimpleList {
  struct SNode {
    template <class... Args>
    explicit SNode(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
    SNode* next = nullptr;
  };

 public:
  class CIterator {
   public:
    explicit CIterator(SNode* node = nullptr) : mNode(node) {}
    T& operator*() const { return mNode->value; }
    T* operator->() const { return &mNode->value; }
    CIterator& operator++() {
      mNode = mNode->next;
      return *this;
    }
    bool operator==(const CIterator& o) const { return mNode == o.mNode; }
    bool operator!=(const CIterator& o) const { return mNode != o.mNode; }

   private:
    SNode* mNode;
  };

  CALSimpleList() = default;
  CALSimpleList(const CALSimpleList& other) {
    for (const T& value : other) PushBack(value);
  }
  CALSimpleList& operator=(const CALSimpleList& other) {
    if (this != &other) {
      Clear();
      for (const T& value : other) PushBack(value);
    }
    return *this;
  }
  virtual ~CALSimpleList() { Clear(); }

  // Appends an element at the tail and returns it.
  template <class... Args>
  T& PushBack(Args&&... args) {
    SNode* node = NewNode(std::forward<Args>(args)...);
    if (mLast) {
      mLast->next = node;
    } else {
      mFirst = node;
    }
    mLast = node;
    ++mCount;
    return node->value;
  }
  template <class... Args>
  T& PushFront(Args&&... args) {
    SNode* node = NewNode(std::forward<Args>(args)...);
    node->next = mFirst;
    mFirst = node;
    if (!mLast) mLast = node;
    ++mCount;
    return node->value;
  }
  // Removes the first element; callers pop only a list that is not empty.
  void PopFront() {
    SNode* node = mFirst;
    mFirst = node->next;
    if (!mFirst) mLast = nullptr;
    --mCount;
    DeleteNode(node);
  }
  void Clear() {
    while (mFirst) PopFront();
  }

  T& Front() { return mFirst->value; }
  const T& Front() const { return mFirst->value; }
  T& Back() { return mLast->value; }
  const T& Back() const { return mLast->value; }
  int Count() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }

  CIterator Begin() const { return CIterator(mFirst); }
  CIterator End() const { return CIterator(nullptr); }
  CIterator begin() const { return Begin(); }
  CIterator end() const { return End(); }

 private:
  template <class... Args>
  static SNode* NewNode(Args&&... args) {
    HANDLE heap = nullptr;
    void* block = CALMemoryMngr::Instance().HeapAllocOnCurrent(sizeof(SNode), heap);
    try {
      return new (block) SNode(std::forward<Args>(args)...);
    } catch (...) {
      CALMemoryMngr::Instance().HeapFree(block, heap);
      throw;
    }
  }
  static void DeleteNode(SNode* node) {
    node->~SNode();
    CALMemoryMngr::Instance().HeapFree(node, CALMemoryMngr::BlockHeap(node));
  }

  SNode* mFirst = nullptr;
  SNode* mLast = nullptr;
  int mCount = 0;
};
