#pragma once
// Ordered lists of delta states and of history streams, without duplicates. The lists do not own
// what they hold.

#include <unordered_map>
#include <vector>

class DELTA_STATE;
class HISTORY_STREAM;

template <class T>
class history_list {
 public:
  // The item's index: a new one at the end, or the one it has; -1 for null.
  int add(T* item) {
    if (!item) return -1;
    auto [it, added] = m_index.emplace(item, count());
    if (added) m_items.push_back(item);
    return it->second;
  }
  // Takes the item out (the later ones move up); its former index, or -1.
  int remove(const T* item) {
    const int index = lookup(item);
    if (index < 0) return -1;
    m_items.erase(m_items.begin() + index);
    m_index.erase(item);
    for (size_t i = static_cast<size_t>(index); i < m_items.size(); ++i) m_index[m_items[i]] = static_cast<int>(i);
    return index;
  }
  int lookup(const T* item) const {
    auto it = m_index.find(item);
    return it == m_index.end() ? -1 : it->second;
  }
  int count() const { return static_cast<int>(m_items.size()); }
  // Null for an index outside the list.
  T* operator[](int index) const {
    return index < 0 || index >= count() ? nullptr : m_items[static_cast<size_t>(index)];
  }
  // Iteration: next answers null at the end.
  void init() const { m_cursor = 0; }
  T* next() const { return m_cursor < count() ? m_items[static_cast<size_t>(m_cursor++)] : nullptr; }
  void clear() {
    m_items.clear();
    m_index.clear();
    m_cursor = 0;
  }

 private:
  std::vector<T*> m_items;
  std::unordered_map<const T*, int> m_index;
  mutable int m_cursor = 0;
};

using DELTA_STATE_LIST = history_list<DELTA_STATE>;
using HISTORY_STREAM_LIST = history_list<HISTORY_STREAM>;
