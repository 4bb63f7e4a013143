#pragma once
// DELTA_STATE: the changes between two states of the model, as bulletin boards in time order.
//
// The states of a history stream form a tree. next is the older neighbour, towards the root;
// prev the newer neighbour on the current branch (the branch last noted or rolled to), null at
// its newest state, so that following prev from the root goes forward in time. (A description
// that has the root's prev lead to the newest state, and the walks that call the root's prev
// "the newest state", have the direction the wrong way round: walks from the root along prev go
// from the oldest state to the newest.) partner is the ring of states that share the same next;
// a state alone is its own partner.
//
// A noted state is backward: its changes are in the model and rolling it undoes them. Rolling
// makes it forward; rolling again makes it backward.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/history/bulletin.h"

class HISTORY_STREAM;

// Data a user of the kernel keeps with a stream or a delta state; owned by it.
class history_user_data {
 public:
  virtual ~history_user_data();
};

class DELTA_STATE {
 public:
  DELTA_STATE(const DELTA_STATE&) = delete;
  DELTA_STATE& operator=(const DELTA_STATE&) = delete;

  DELTA_STATE* prev() const { return m_prev; }
  DELTA_STATE* next() const { return m_next; }
  DELTA_STATE* partner() const { return m_partner; }
  // The oldest board; BULLETIN_BOARD::next leads to the newer ones.
  BULLETIN_BOARD* bb() const { return m_first_bb; }
  bool backward() const { return m_backward; }
  bool forward() const { return !m_backward; }
  // The stream the state belongs to; null for a state taken out of its stream.
  HISTORY_STREAM* history_stream() const { return m_stream; }

  // Entities of the state's bulletins, each once, in bulletin order, by what the state does when
  // it is applied (whichever way it was rolled): 0 created, 1 changed, 2 deleted, 3 changed or
  // deleted, 4 every entity it records.
  void find_entities(int kind, ENTITY_LIST& list) const;
  // The bulletins whose entity (the new one, else the old one) passes the filter (every bulletin
  // for none), in time order.
  void find_bulletins(bool (*filter)(const ENTITY*), std::vector<BULLETIN*>& found) const;
  int bulletin_count() const;
  // Bytes the state keeps: its boards and bulletins, and the backups and lost entities that only
  // history keeps.
  int64_t size() const;

  // Folds the bulletins of each entity into one (the oldest backup, the newest live entity),
  // drops entities created and deleted within the state (freeing them) and changes that left an
  // entity as it was. The board that is open for changes is left alone. Empty boards go.
  void compress();
  // Rolls this state alone (boards and bulletins in reverse order of their effect, with the
  // history callbacks of states and boards) and flips its direction; the stream's active state
  // stays where it is.
  void roll();

  history_user_data* user_data() const { return m_user_data.get(); }
  void set_user_data(std::unique_ptr<history_user_data> data) { m_user_data = std::move(data); }
  std::unique_ptr<history_user_data> release_user_data() { return std::move(m_user_data); }

  // Rewrite the links directly, for code that moves states within a stream itself; they keep
  // nothing else consistent (the stream's active state, the partner rings, the new neighbours'
  // links): that is the caller's part.
  friend void set_delta_state_prev(DELTA_STATE* state, DELTA_STATE* prev);
  friend void set_delta_state_next(DELTA_STATE* state, DELTA_STATE* next);
  friend void set_delta_state_partner(DELTA_STATE* state, DELTA_STATE* partner);

 private:
  friend struct kernel_history::access;
  explicit DELTA_STATE(HISTORY_STREAM* stream) : m_stream(stream) {}
  // Deletes the boards (their bulletins leave history) and the user data.
  ~DELTA_STATE();

  HISTORY_STREAM* m_stream;
  DELTA_STATE* m_prev = nullptr;
  DELTA_STATE* m_next = nullptr;
  DELTA_STATE* m_partner = this;
  BULLETIN_BOARD* m_first_bb = nullptr;
  BULLETIN_BOARD* m_last_bb = nullptr;
  bool m_backward = true;
  std::unique_ptr<history_user_data> m_user_data;
};

void set_delta_state_prev(DELTA_STATE* state, DELTA_STATE* prev);
void set_delta_state_next(DELTA_STATE* state, DELTA_STATE* next);
void set_delta_state_partner(DELTA_STATE* state, DELTA_STATE* partner);
