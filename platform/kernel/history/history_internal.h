#pragma once
// Inside the kernel: the history's view of entities, the shared state of the history code and the
// operations its files share. Nothing outside platform/kernel includes this header.

#include <cstdint>
#include <exception>
#include <unordered_set>
#include <vector>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/history/history_api.h"

namespace kernel_history {

// What an entity is to the history (ENTITY::m_state).
enum EntityState : uint8_t {
  kLive = 0,     // part of the model
  kDead = 1,     // lost, kept for the bulletins that refer to it
  kBackup = 2,   // a bulletin's copy of former contents
  kPending = 3,  // made by a restore that has not finished
};

// How the entities made now come into the world.
enum class Construction {
  kNormal,       // a new live entity of the default stream, logged as created
  kHistoryCopy,  // a backup or a roll's scratch copy: no id of its own, not logged
  kRestore,      // restored: pending until the restore adopts it
};

// Sets the way entities are made for its life.
class construction_scope {
 public:
  explicit construction_scope(Construction mode);
  ~construction_scope();
  construction_scope(const construction_scope&) = delete;
  construction_scope& operator=(const construction_scope&) = delete;

 private:
  Construction m_previous;
};

// The shared state of the history code. Kernel work runs on one thread at a time.
struct Manager {
  HISTORY_STREAM* default_stream = nullptr;
  // Every stream, in the order made, and every delta state.
  std::vector<HISTORY_STREAM*> streams;
  std::unordered_set<DELTA_STATE*> states;
  // Brackets: the nesting, the sequence number at which each open bracket began, the board
  // changes go to (null until something is logged between brackets) and whether that board is
  // the one between brackets.
  int nesting = 0;
  std::vector<uint64_t> segments;
  BULLETIN_BOARD* open_board = nullptr;
  bool open_between = false;
  uint64_t next_sequence = 1;
  // The roll running now.
  HISTORY_STREAM* rolling = nullptr;
  DELTA_STATE* destination = nullptr;
  int roll_depth = 0;
  // The first error a callback or roll_notify raised during the roll running now.
  std::exception_ptr roll_error;
  // Ids: the next one to give.
  tag_id_type next_tag = 1;
  Construction construction = Construction::kNormal;
  struct FreeBatch* batch = nullptr;
};

Manager& manager();
bool logging_on();

// Entities freed together once the bulletins that kept them are gone; with a scan, lost entities
// that something still points to are kept instead (history_api.h).
struct FreeBatch {
  explicit FreeBatch(bool scan);
  ~FreeBatch();
  FreeBatch(const FreeBatch&) = delete;
  FreeBatch& operator=(const FreeBatch&) = delete;
  void Flush();

  bool scan;
  FreeBatch* outer;
  std::vector<ENTITY*> candidates;
};

// The registry of allocated entities (core/entity.cpp).
const std::unordered_set<const ENTITY*>& all_entities();
void change_live_count(int delta);

// The entity side (history_core.cpp).
void entity_made(ENTITY* entity);
void entity_going(ENTITY* entity);
void backup(ENTITY* entity);
void lose(ENTITY* entity);
// Takes the bulletins that refer to an entity about to be freed out of history.
void forget_entity(ENTITY* entity);
// Out of and back into the model, with the stream's table and the registry's count.
void kill(ENTITY* entity);
void revive(ENTITY* entity);
// A bulletin let go of an entity: a backup or lost entity that nothing refers to any more is
// freed (or handed to the batch running).
void release(ENTITY* entity);
// Exchanges the contents of two entities of one class.
void swap_contents(ENTITY* a, ENTITY* b);
// The stream's table of live entities.
void table_add(ENTITY* entity);
void table_remove(ENTITY* entity);
// A restored entity joins the model as a live entity of the stream, keeping the id it was saved
// with unless the stream has that id already; logged as created when asked.
void adopt_live(ENTITY* entity, HISTORY_STREAM* stream, bool log);
// A new id from the process-wide counter, and moving the counter above a restored id.
tag_id_type new_tag();
void tag_seen(tag_id_type tag);

// Boards and bulletins (history_core.cpp).
BULLETIN* add_bulletin(BULLETIN_BOARD* board, ENTITY* old_entity, ENTITY* new_entity);
BULLETIN_BOARD* add_board(DELTA_STATE* state);
void delete_board(BULLETIN_BOARD* board);
// The board changes go to now, made when there is none.
BULLETIN_BOARD* board_for_change();
// Closes the open board: no-change tests of its bulletins; an empty one goes when asked.
void close_open_board(bool delete_if_empty);
void compute_change_flags(BULLETIN* bulletin);
// Rolls one bulletin (swap, kill or revive, roll_notify).
void roll_bulletin(BULLETIN* bulletin);

// States (history_stream.cpp).
DELTA_STATE* new_state(HISTORY_STREAM* stream);
void delete_state(DELTA_STATE* state);
// Whether the state is linked into its stream (the root, or a state with an older neighbour).
bool in_stream(const DELTA_STATE* state);
// The newer states of a state: its prev and the rest of prev's partner ring.
std::vector<DELTA_STATE*> children(const DELTA_STATE* state);
// Links a state as the newest child of parent, making it the current branch.
void link_child(DELTA_STATE* parent, DELTA_STATE* child);
// Takes a state out of its parent's children.
void unlink_child(DELTA_STATE* child);
// The state and everything newer on its branch.
std::vector<DELTA_STATE*> subtree(DELTA_STATE* state);
HISTORY_STREAM* new_stream();
// Frees a stream without rolling it: its states, its entities, and bulletins of other streams
// about them.
void discard_stream(HISTORY_STREAM* stream);
void move_created_entities(DELTA_STATE* state, HISTORY_STREAM* stream);

// Rolls (history_api.cpp): the state and board callbacks around a state's roll; errors of
// callbacks and roll_notify are kept in the roll's first error.
void roll_state(DELTA_STATE* state);
void report_roll_error();

struct access {
  static uint8_t& state(ENTITY* e) { return e->m_state; }
  static uint8_t state(const ENTITY* e) { return e->m_state; }
  static tag_id_type& tag(ENTITY* e) { return e->m_tag; }
  static int32_t& refs(ENTITY* e) { return e->m_bulletin_refs; }
  static HISTORY_STREAM*& history(ENTITY* e) { return e->m_history; }
  static HISTORY_STREAM* history(const ENTITY* e) { return e->m_history; }
  static BULLETIN*& bulletin(ENTITY* e) { return e->m_bulletin; }
  static bool& losing(ENTITY* e) { return e->m_losing; }
  static ATTRIB*& attrib(ENTITY* e) { return e->m_attrib; }
  static int& use_count(ENTITY* e) { return e->m_use_count; }
  static ATTRIB*& previous_attrib(ATTRIB* a) { return a->m_previous; }

  static BULLETIN* make_bulletin(ENTITY* o, ENTITY* n, uint64_t sequence) { return new BULLETIN(o, n, sequence); }
  static ENTITY*& old_side(BULLETIN* b) { return b->m_old; }
  static ENTITY*& new_side(BULLETIN* b) { return b->m_new; }
  static BULLETIN_BOARD*& board(BULLETIN* b) { return b->m_board; }
  static BULLETIN*& next(BULLETIN* b) { return b->m_next; }
  static BULLETIN*& previous(BULLETIN* b) { return b->m_previous; }
  static uint64_t sequence(const BULLETIN* b) { return b->m_sequence; }
  static bool& no_change(BULLETIN* b) { return b->m_no_change; }
  static bool& attrib_only(BULLETIN* b) { return b->m_attrib_only; }

  static BULLETIN_BOARD* make_board(DELTA_STATE* state) { return new BULLETIN_BOARD(state); }
  static void free_board(BULLETIN_BOARD* board) { delete board; }
  static DELTA_STATE*& state(BULLETIN_BOARD* b) { return b->m_state; }
  static BULLETIN_BOARD*& next(BULLETIN_BOARD* b) { return b->m_next; }
  static BULLETIN_BOARD*& previous(BULLETIN_BOARD* b) { return b->m_previous; }
  static BULLETIN*& first(BULLETIN_BOARD* b) { return b->m_first; }
  static BULLETIN*& last(BULLETIN_BOARD* b) { return b->m_last; }
  static int& count(BULLETIN_BOARD* b) { return b->m_count; }
  static bool& discard(BULLETIN_BOARD* b) { return b->m_discard; }

  static DELTA_STATE* make_state(HISTORY_STREAM* stream) { return new DELTA_STATE(stream); }
  static void free_state(DELTA_STATE* state) { delete state; }
  static HISTORY_STREAM*& stream(DELTA_STATE* d) { return d->m_stream; }
  static DELTA_STATE*& prev(DELTA_STATE* d) { return d->m_prev; }
  static DELTA_STATE*& next(DELTA_STATE* d) { return d->m_next; }
  static DELTA_STATE*& partner(DELTA_STATE* d) { return d->m_partner; }
  static BULLETIN_BOARD*& first_bb(DELTA_STATE* d) { return d->m_first_bb; }
  static BULLETIN_BOARD*& last_bb(DELTA_STATE* d) { return d->m_last_bb; }
  static bool& backward(DELTA_STATE* d) { return d->m_backward; }

  static HISTORY_STREAM* make_stream() { return new HISTORY_STREAM; }
  static void free_stream(HISTORY_STREAM* stream) { delete stream; }
  static DELTA_STATE*& root(HISTORY_STREAM* s) { return s->m_root; }
  static DELTA_STATE*& active(HISTORY_STREAM* s) { return s->m_active; }
  static DELTA_STATE*& current(HISTORY_STREAM* s) { return s->m_current; }
  static bool& in_delete(HISTORY_STREAM* s) { return s->m_in_delete; }
  static std::unordered_map<tag_id_type, ENTITY*>& tags(HISTORY_STREAM* s) { return s->m_tags; }
  static std::vector<ENTITY*>& kept(HISTORY_STREAM* s) { return s->m_kept; }
};

}  // namespace kernel_history
