#pragma once
// Bulletins and bulletin boards: the records of changes that delta states hold.
//
// A bulletin records what one board did to one entity. Its new entity is the entity itself while
// it is in the model and its old entity is the backup copy of its former contents, or the entity
// itself while it is out of the model (lost): a bulletin without an old entity records a creation
// (type 1), one with both a change (type 2) and one without a new entity a deletion (type 3).
// Rolling a state swaps the contents of old and new and flips the one-sided bulletins, so the type
// always says what the bulletin would do now: undone, a creation reads as a deletion.
//
// A board holds the bulletins of one bracket (api_bb_begin ... api_bb_end) or of the changes made
// between brackets, in the order they were made; the boards of a delta state follow each other
// in time order (DELTA_STATE::bb, then next).

#include <cstdint>

#include "platform/kernel/core/entity.h"

class BULLETIN_BOARD;
class DELTA_STATE;

class BULLETIN {
 public:
  BULLETIN(const BULLETIN&) = delete;
  BULLETIN& operator=(const BULLETIN&) = delete;
  // A bulletin taken off its board (BULLETIN_BOARD::remove) is deleted by whoever took it; it then
  // leaves history: a backup or a lost entity that no bulletin refers to any more is freed.
  ~BULLETIN();

  BULLETIN_TYPE type() const;
  ENTITY* old_entity_ptr() const { return m_old; }
  ENTITY* new_entity_ptr() const { return m_new; }
  // The entity the bulletin is about: the new entity, else the old one.
  ENTITY* entity() const { return m_new ? m_new : m_old; }
  // The next newer bulletin of the board, and the one before.
  BULLETIN* next() const { return m_next; }
  BULLETIN* previous() const { return m_previous; }
  // Null once the bulletin was taken off its board.
  BULLETIN_BOARD* bulletin_board() const { return m_board; }
  // Computed when the board closes: a change that left the entity as it was
  // (bulletin_no_change_vf), and a change of the attribute chain only.
  bool no_change() const { return m_no_change; }
  bool attrib_only() const { return m_attrib_only; }

 private:
  friend struct kernel_history::access;
  friend class BULLETIN_BOARD;
  BULLETIN(ENTITY* old_entity, ENTITY* new_entity, uint64_t sequence);

  ENTITY* m_old;
  ENTITY* m_new;
  BULLETIN_BOARD* m_board = nullptr;
  BULLETIN* m_next = nullptr;
  BULLETIN* m_previous = nullptr;
  // Order of making, for the nesting of brackets on one board.
  uint64_t m_sequence;
  bool m_no_change = false;
  bool m_attrib_only = false;
};

class BULLETIN_BOARD {
 public:
  BULLETIN_BOARD(const BULLETIN_BOARD&) = delete;
  BULLETIN_BOARD& operator=(const BULLETIN_BOARD&) = delete;

  // The oldest bulletin; BULLETIN::next leads to the newer ones.
  BULLETIN* bulletins() const { return m_first; }
  BULLETIN* last_bulletin() const { return m_last; }
  int bulletin_count() const { return m_count; }
  // The next newer board of the same delta state, and the one before.
  BULLETIN_BOARD* next() const { return m_next; }
  BULLETIN_BOARD* previous() const { return m_previous; }
  DELTA_STATE* delta_state() const { return m_state; }
  // Takes a bulletin off the board; the caller deletes it. Nothing for a bulletin of another
  // board.
  void remove(BULLETIN* bulletin);
  // A mark that whoever checked the board's changes sets; the kernel only keeps it.
  void set_check_status(int status) { m_check_status = status; }
  int check_status() const { return m_check_status; }
  // Set on a board whose bracket failed while it is rolled back and thrown away.
  bool discard() const { return m_discard; }

 private:
  friend struct kernel_history::access;
  explicit BULLETIN_BOARD(DELTA_STATE* state) : m_state(state) {}
  // Deletes the bulletins still on the board.
  ~BULLETIN_BOARD();

  DELTA_STATE* m_state;
  BULLETIN_BOARD* m_next = nullptr;
  BULLETIN_BOARD* m_previous = nullptr;
  BULLETIN* m_first = nullptr;
  BULLETIN* m_last = nullptr;
  int m_count = 0;
  int m_check_status = 0;
  bool m_discard = false;
};
