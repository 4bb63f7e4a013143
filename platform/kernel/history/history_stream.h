#pragma once
// HISTORY_STREAM: a tree of delta states from a root state, the state the model is at (the active
// state), and the entities that belong to the stream.
//
// All changes are logged to the current state of the default stream (get_default_stream): a
// delta state that is not yet linked into any stream. Noting it (api_note_state) links it after
// the default stream's active state and starts a new current state; a noted state can then be
// moved to another stream (api_remove_state, api_add_state), which takes the entities it created
// along. A new entity belongs to the default stream until then. The streams keep a table of their
// live entities by id: ids are unique within a stream, and a restored stream keeps the ids it was
// saved with.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/history/delta_state.h"
#include "platform/kernel/history/history_lists.h"

class HISTORY_STREAM {
 public:
  HISTORY_STREAM(const HISTORY_STREAM&) = delete;
  HISTORY_STREAM& operator=(const HISTORY_STREAM&) = delete;

  DELTA_STATE* get_root_ds() const { return m_root; }
  // The state the model is at: the newest applied state on the path from the root.
  DELTA_STATE* get_active_ds() const { return m_active; }
  // The state collecting the changes being made: the default stream's only; null for the others.
  DELTA_STATE* get_current_ds() const { return m_current; }

  // Every state, depth first from the root: each state's current-branch child (prev) first, then
  // the other members of that child's partner ring in ring order. Indices into this order are
  // what saved files and the models that keep delta states by index store.
  void list_delta_states(DELTA_STATE_LIST& list) const;
  // 4: the live entities of the stream (attributes included), by id. Other kinds are the delta
  // state's (DELTA_STATE::find_entities) over all states of the stream.
  void find_entities(int kind, ENTITY_LIST& list) const;
  // The live entities of the stream that pass the filter, by id.
  void find_entities(bool (*filter)(const ENTITY*), ENTITY_LIST& list) const;
  // The live entity of the stream with that id, or null.
  ENTITY* find_entity(tag_id_type id) const;

  // Set while the stream is being deleted (api_delete_history).
  bool is_in_delete() const { return m_in_delete; }

  history_user_data* user_data() const { return m_user_data.get(); }
  void set_user_data(std::unique_ptr<history_user_data> data) { m_user_data = std::move(data); }
  std::unique_ptr<history_user_data> release_user_data() { return std::move(m_user_data); }

  // Sets the active state without rolling, for code that rewrites the links itself.
  friend void set_stream_active_state(HISTORY_STREAM* stream, DELTA_STATE* state);

 private:
  friend struct kernel_history::access;
  HISTORY_STREAM();
  ~HISTORY_STREAM();

  DELTA_STATE* m_root = nullptr;
  DELTA_STATE* m_active = nullptr;
  DELTA_STATE* m_current = nullptr;
  bool m_in_delete = false;
  std::unique_ptr<history_user_data> m_user_data;
  // The live entities by id.
  std::unordered_map<tag_id_type, ENTITY*> m_tags;
  // Lost entities that no bulletin refers to any more but that the history still points to
  // (history_api.h, api_trim_history); freed with the stream.
  std::vector<ENTITY*> m_kept;
};

void set_stream_active_state(HISTORY_STREAM* stream, DELTA_STATE* state);

// The default stream; made when asked for and there is none.
HISTORY_STREAM* get_default_stream(bool create = true);

class HISTORY_MANAGER {
 public:
  // Whether a state records nothing (no bulletin); true for none.
  static bool isStateEmpty(const DELTA_STATE* state);
};
