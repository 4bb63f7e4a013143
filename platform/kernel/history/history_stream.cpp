// Streams and the links of their delta states: the tree, its partner rings and its walks.

#include <algorithm>
#include <unordered_set>

#include "platform/kernel/history/history_internal.h"

namespace kernel_history {
namespace {
using A = access;
}  // namespace

DELTA_STATE* new_state(HISTORY_STREAM* stream) {
  DELTA_STATE* state = A::make_state(stream);
  manager().states.insert(state);
  return state;
}

void delete_state(DELTA_STATE* state) {
  manager().states.erase(state);
  A::free_state(state);
}

bool in_stream(const DELTA_STATE* state) {
  if (!state) return false;
  HISTORY_STREAM* stream = const_cast<DELTA_STATE*>(state)->history_stream();
  return stream && (A::root(stream) == state || state->next());
}

std::vector<DELTA_STATE*> children(const DELTA_STATE* state) {
  std::vector<DELTA_STATE*> found;
  DELTA_STATE* first = state->prev();
  if (!first) return found;
  DELTA_STATE* child = first;
  do {
    found.push_back(child);
    child = child->partner();
  } while (child && child != first && found.size() <= manager().states.size());
  return found;
}

void link_child(DELTA_STATE* parent, DELTA_STATE* child) {
  A::next(child) = parent;
  DELTA_STATE* current = A::prev(parent);
  if (current) {
    A::partner(child) = A::partner(current);
    A::partner(current) = child;
  } else {
    A::partner(child) = child;
  }
  A::prev(parent) = child;
}

void unlink_child(DELTA_STATE* child) {
  DELTA_STATE* parent = A::next(child);
  if (parent) {
    if (A::partner(child) == child) {
      if (A::prev(parent) == child) A::prev(parent) = nullptr;
    } else {
      DELTA_STATE* before = A::partner(child);
      while (A::partner(before) != child) before = A::partner(before);
      A::partner(before) = A::partner(child);
      if (A::prev(parent) == child) A::prev(parent) = A::partner(child);
    }
  }
  A::partner(child) = child;
  A::next(child) = nullptr;
}

std::vector<DELTA_STATE*> subtree(DELTA_STATE* state) {
  std::vector<DELTA_STATE*> found{state};
  for (size_t at = 0; at < found.size(); ++at)
    for (DELTA_STATE* child : children(found[at])) found.push_back(child);
  return found;
}

HISTORY_STREAM* new_stream() {
  HISTORY_STREAM* stream = A::make_stream();
  A::root(stream) = new_state(stream);
  A::active(stream) = A::root(stream);
  manager().streams.push_back(stream);
  return stream;
}

void move_created_entities(DELTA_STATE* state, HISTORY_STREAM* stream) {
  ENTITY_LIST created;
  state->find_entities(0, created);
  for (int i = 0; i < created.count(); ++i) {
    ENTITY* entity = created[i];
    if (!entity || A::history(entity) == stream) continue;
    const bool live = A::state(entity) == kLive;
    if (live) table_remove(entity);
    A::history(entity) = stream;
    if (!live) continue;
    // An id the stream has already gives way to a new one.
    if (A::tags(stream).count(A::tag(entity))) {
      tag_id_type tag;
      do tag = new_tag();
      while (A::tags(stream).count(tag));
      A::tag(entity) = tag;
    }
    table_add(entity);
  }
}

}  // namespace kernel_history

using kernel_history::access;

history_user_data::~history_user_data() = default;

HISTORY_STREAM::HISTORY_STREAM() = default;
HISTORY_STREAM::~HISTORY_STREAM() = default;

void HISTORY_STREAM::list_delta_states(DELTA_STATE_LIST& list) const {
  // Depth first without recursion: a stack of states still to visit, the current-branch child
  // on top.
  std::vector<DELTA_STATE*> stack{m_root};
  std::unordered_set<const DELTA_STATE*> seen;
  while (!stack.empty()) {
    DELTA_STATE* state = stack.back();
    stack.pop_back();
    if (!state || !seen.insert(state).second) continue;
    list.add(state);
    const std::vector<DELTA_STATE*> next = kernel_history::children(state);
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
}

void HISTORY_STREAM::find_entities(int kind, ENTITY_LIST& list) const {
  if (kind == 4) {
    std::vector<std::pair<tag_id_type, ENTITY*>> live(m_tags.begin(), m_tags.end());
    std::sort(live.begin(), live.end());
    for (const auto& [tag, entity] : live) list.add(entity);
    return;
  }
  DELTA_STATE_LIST states;
  list_delta_states(states);
  for (int i = 0; i < states.count(); ++i) states[i]->find_entities(kind, list);
}

void HISTORY_STREAM::find_entities(bool (*filter)(const ENTITY*), ENTITY_LIST& list) const {
  ENTITY_LIST live;
  find_entities(4, live);
  for (int i = 0; i < live.count(); ++i)
    if (!filter || filter(live[i])) list.add(live[i]);
}

ENTITY* HISTORY_STREAM::find_entity(tag_id_type id) const {
  auto it = m_tags.find(id);
  return it == m_tags.end() ? nullptr : it->second;
}

void set_stream_active_state(HISTORY_STREAM* stream, DELTA_STATE* state) {
  if (stream) stream->m_active = state;
}

void set_delta_state_prev(DELTA_STATE* state, DELTA_STATE* prev) {
  if (state) state->m_prev = prev;
}

void set_delta_state_next(DELTA_STATE* state, DELTA_STATE* next) {
  if (state) state->m_next = next;
}

void set_delta_state_partner(DELTA_STATE* state, DELTA_STATE* partner) {
  if (state) state->m_partner = partner ? partner : state;
}

HISTORY_STREAM* get_default_stream(bool create) {
  kernel_history::Manager& m = kernel_history::manager();
  if (!m.default_stream && create) {
    HISTORY_STREAM* stream = kernel_history::new_stream();
    access::current(stream) = kernel_history::new_state(stream);
    m.default_stream = stream;
  }
  return m.default_stream;
}

bool HISTORY_MANAGER::isStateEmpty(const DELTA_STATE* state) { return !state || state->bulletin_count() == 0; }
