#pragma once
// An ordered list of callback objects that the kernel calls in list order. The list does not own
// them: whoever adds a callback removes it before destroying it.

#include <algorithm>
#include <vector>

template <class Callback>
class toolkit_callback_list {
 public:
  // At the back; a callback already in the list stays where it is.
  void add(Callback* callback) {
    if (callback && !contains(callback)) m_callbacks.push_back(callback);
  }
  void add_front(Callback* callback) {
    if (callback && !contains(callback)) m_callbacks.insert(m_callbacks.begin(), callback);
  }
  void remove(Callback* callback) { m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end()); }
  void clear() { m_callbacks.clear(); }
  bool contains(const Callback* callback) const {
    return std::find(m_callbacks.begin(), m_callbacks.end(), callback) != m_callbacks.end();
  }
  int count() const { return static_cast<int>(m_callbacks.size()); }
  Callback* operator[](int index) const { return m_callbacks[static_cast<size_t>(index)]; }

  // Calls call(callback) for each callback in order; a callback may add or remove callbacks
  // meanwhile: removed ones are not called, added ones are not called this time.
  template <class Call>
  void for_each(Call call) const {
    const std::vector<Callback*> snapshot = m_callbacks;
    for (Callback* callback : snapshot)
      if (contains(callback)) call(callback);
  }

 private:
  std::vector<Callback*> m_callbacks;
};
