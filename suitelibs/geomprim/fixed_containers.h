#pragma once
// Containers that never allocate: a fixed-capacity stack and a fixed-size partial set of keys.
// Both are inline arrays, meant to live on a job's stack or in a per-job object.
//
// CALSimpleStack<T, N>: TryPush drops the value when the stack is full.
// CALPartialSet<K, N>: key k lives in slot k mod N with the generation it was written in; two
// keys of one slot evict each other, so Contains may answer false for a key inserted earlier in
// the generation but never true for one that was not inserted. NewGeneration empties the set in
// constant time. Keys are non-negative.

#include <climits>

template <class T, int N>
class CALSimpleStack {
 public:
  CALSimpleStack() = default;
  CALSimpleStack(const CALSimpleStack&) = default;
  CALSimpleStack& operator=(const CALSimpleStack&) = default;
  virtual ~CALSimpleStack() = default;

  // False, and nothing stored, when the stack already holds N items.
  bool TryPush(const T& value) {
    if (mCount >= N) return false;
    mItems[mCount++] = value;
    return true;
  }
  // Unchecked: the caller knows there is room.
  void Push(const T& value) { mItems[mCount++] = value; }
  // Callers pop only a stack that is not empty.
  T Pop() { return mItems[--mCount]; }
  T& Top() { return mItems[mCount - 1]; }
  const T& Top() const { return mItems[mCount - 1]; }
  const T& operator[](int i) const { return mItems[i]; }

  bool IsEmpty() const { return mCount == 0; }
  bool IsFull() const { return mCount >= N; }
  void Clear() { mCount = 0; }
  int Count() const { return mCount; }
  static constexpr int Capacity() { return N; }

 private:
  T mItems[N]{};
  int mCount = 0;
};

template <class K, int N>
class CALPartialSet {
 public:
  CALPartialSet() = default;
  virtual ~CALPartialSet() = default;

  void Insert(K key) {
    const int slot = static_cast<int>(key % N);
    mStamps[slot] = mGeneration;
    mKeys[slot] = key;
  }
  bool Contains(K key) const {
    const int slot = static_cast<int>(key % N);
    return mStamps[slot] == mGeneration && mKeys[slot] == key;
  }
  // Whether the key was there, then inserts it.
  bool TestAndInsert(K key) {
    const bool seen = Contains(key);
    Insert(key);
    return seen;
  }
  // Empties the set; the generation restarts at 1 when it reaches the limit. The stamps are
  // cleared then, so that a stamp left from an earlier round cannot pass for the new generation.
  int NewGeneration() {
    ++mGeneration;
    if (mGeneration >= mGenerationLimit) {
      mGeneration = 1;
      for (int& stamp : mStamps) stamp = 0;
    }
    return mGeneration;
  }
  // The generation at which NewGeneration wraps to 1 (the largest int unless set).
  void SetGenerationLimit(int limit) { mGenerationLimit = limit; }
  int Generation() const { return mGeneration; }
  static constexpr int Size() { return N; }

 private:
  int mStamps[N]{};
  K mKeys[N]{};
  int mGeneration = 1;
  int mGenerationLimit = INT_MAX;
};
