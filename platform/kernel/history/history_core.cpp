// The entity side of the history: making, backing up, losing and freeing entities, ids and the
// streams' tables, bulletins and boards, and rolling one bulletin.

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/options.h"
#include "platform/kernel/history/history_internal.h"

namespace kernel_history {

Manager& manager() {
  // Never destroyed: entities freed while the process ends still find it.
  static Manager* state = new Manager;
  return *state;
}

bool logging_on() {
  static option_header* const logging = find_option("logging");
  return logging && logging->on();
}

construction_scope::construction_scope(Construction mode) : m_previous(manager().construction) {
  manager().construction = mode;
}

construction_scope::~construction_scope() { manager().construction = m_previous; }

namespace {
using A = access;

// The start of the innermost open bracket: an entity whose bulletin on the open board is older
// needs a new one, so that the bracket can be rolled back alone.
uint64_t SegmentStart() {
  const Manager& m = manager();
  return m.segments.empty() ? 0 : m.segments.back();
}

// Whether the entity's newest bulletin is on the open board and belongs to the innermost bracket.
bool RecordedHere(ENTITY* entity) {
  const Manager& m = manager();
  BULLETIN* bulletin = A::bulletin(entity);
  return bulletin && m.open_board && A::board(bulletin) == m.open_board && A::sequence(bulletin) >= SegmentStart();
}

ENTITY* HistoryCopy(const ENTITY* entity) {
  construction_scope scope(Construction::kHistoryCopy);
  return entity->make_copy();
}

// Takes a bulletin off its board and deletes it.
void DropBulletin(BULLETIN* bulletin) {
  if (BULLETIN_BOARD* board = A::board(bulletin)) board->remove(bulletin);
  delete bulletin;
}

// Every delta state, in or out of a stream.
std::vector<DELTA_STATE*> AllStates() {
  const auto& states = manager().states;
  return std::vector<DELTA_STATE*>(states.begin(), states.end());
}
}  // namespace

tag_id_type new_tag() {
  Manager& m = manager();
  HISTORY_STREAM* stream = m.default_stream;
  tag_id_type tag;
  do {
    tag = m.next_tag;
    m.next_tag = m.next_tag == INT32_MAX ? 1 : m.next_tag + 1;
  } while (stream && A::tags(stream).count(tag));
  return tag;
}

void tag_seen(tag_id_type tag) {
  Manager& m = manager();
  if (tag >= m.next_tag && tag < INT32_MAX) m.next_tag = tag + 1;
}

void table_add(ENTITY* entity) {
  if (HISTORY_STREAM* stream = A::history(entity)) A::tags(stream).emplace(A::tag(entity), entity);
}

void table_remove(ENTITY* entity) {
  HISTORY_STREAM* stream = A::history(entity);
  if (!stream) return;
  auto& tags = A::tags(stream);
  auto it = tags.find(A::tag(entity));
  if (it != tags.end() && it->second == entity) tags.erase(it);
}

void adopt_live(ENTITY* entity, HISTORY_STREAM* stream, bool log) {
  A::state(entity) = kLive;
  change_live_count(1);
  A::history(entity) = stream;
  tag_id_type tag = A::tag(entity);
  if (tag > 0) tag_seen(tag);
  while (tag <= 0 || A::tags(stream).count(tag)) tag = new_tag();
  A::tag(entity) = tag;
  table_add(entity);
  if (log && logging_on()) A::bulletin(entity) = add_bulletin(board_for_change(), nullptr, entity);
}

void entity_made(ENTITY* entity) {
  Manager& m = manager();
  switch (m.construction) {
    case Construction::kHistoryCopy:
      A::state(entity) = kBackup;
      A::tag(entity) = -1;
      return;
    case Construction::kRestore:
      A::state(entity) = kPending;
      A::tag(entity) = -1;
      return;
    case Construction::kNormal:
      break;
  }
  A::state(entity) = kLive;
  change_live_count(1);
  A::history(entity) = get_default_stream(true);
  A::tag(entity) = new_tag();
  table_add(entity);
  if (logging_on()) A::bulletin(entity) = add_bulletin(board_for_change(), nullptr, entity);
}

void entity_going(ENTITY* entity) {
  if (A::state(entity) == kLive) {
    change_live_count(-1);
    table_remove(entity);
  }
  if (A::refs(entity) > 0) forget_entity(entity);
}

void forget_entity(ENTITY* entity) {
  // Detaches the entity from a bulletin and throws the bulletin away: without the entity the
  // bulletin means nothing.
  auto drop = [entity](BULLETIN* bulletin) {
    if (A::old_side(bulletin) == entity) A::old_side(bulletin) = nullptr;
    if (A::new_side(bulletin) == entity) A::new_side(bulletin) = nullptr;
    if (A::bulletin(entity) == bulletin) A::bulletin(entity) = nullptr;
    --A::refs(entity);
    DropBulletin(bulletin);
  };
  // The usual case: a new entity freed by its maker, with its creation on the open board.
  BULLETIN* newest = A::bulletin(entity);
  if (newest && (A::old_side(newest) == entity || A::new_side(newest) == entity)) drop(newest);
  if (A::refs(entity) <= 0) return;
  for (DELTA_STATE* state : AllStates())
    for (BULLETIN_BOARD* board = state->bb(); board && A::refs(entity) > 0; board = board->next())
      for (BULLETIN* bulletin = board->bulletins(); bulletin;) {
        BULLETIN* following = bulletin->next();
        if (A::old_side(bulletin) == entity || A::new_side(bulletin) == entity) drop(bulletin);
        bulletin = following;
      }
  A::refs(entity) = 0;
}

void backup(ENTITY* entity) {
  if (!logging_on() || A::state(entity) != kLive) return;
  if (RecordedHere(entity) && A::new_side(A::bulletin(entity)) == entity) return;
  BULLETIN_BOARD* board = board_for_change();
  ENTITY* copy = HistoryCopy(entity);
  A::tag(copy) = A::tag(entity);
  A::bulletin(entity) = add_bulletin(board, copy, entity);
}

void lose(ENTITY* entity) {
  if (A::state(entity) != kLive) return;
  if (!logging_on()) {
    destroy_entity(entity);
    return;
  }
  BULLETIN_BOARD* board = board_for_change();
  BULLETIN* bulletin = A::bulletin(entity);
  const bool here = RecordedHere(entity) && A::new_side(bulletin) == entity;
  if (here && !A::old_side(bulletin)) {
    // Made in this bracket: it leaves no trace.
    A::new_side(bulletin) = nullptr;
    A::bulletin(entity) = nullptr;
    --A::refs(entity);
    DropBulletin(bulletin);
    destroy_entity(entity);
    return;
  }
  kill(entity);
  if (here) {
    // Changed in this bracket: the change becomes the deletion, and the lost entity takes back
    // the contents it had when the bracket began, which a roll brings back.
    ENTITY* copy = A::old_side(bulletin);
    entity->roll_assign(copy);
    A::old_side(bulletin) = entity;
    A::new_side(bulletin) = nullptr;
    --A::refs(copy);
    release(copy);
    return;
  }
  A::bulletin(entity) = add_bulletin(board, entity, nullptr);
}

void kill(ENTITY* entity) {
  if (A::state(entity) != kLive) return;
  A::state(entity) = kDead;
  change_live_count(-1);
  table_remove(entity);
}

void revive(ENTITY* entity) {
  if (A::state(entity) != kDead) return;
  A::state(entity) = kLive;
  A::losing(entity) = false;
  change_live_count(1);
  table_add(entity);
}

void release(ENTITY* entity) {
  if (A::refs(entity) > 0) return;
  const uint8_t state = A::state(entity);
  if (state != kDead && state != kBackup) return;
  if (FreeBatch* batch = manager().batch) {
    batch->candidates.push_back(entity);
    return;
  }
  destroy_entity(entity);
}

void swap_contents(ENTITY* a, ENTITY* b) {
  ENTITY* scratch = HistoryCopy(a);
  a->roll_assign(b);
  b->roll_assign(scratch);
  destroy_entity(scratch);
}

FreeBatch::FreeBatch(bool scan_pointers) : scan(scan_pointers), outer(manager().batch) { manager().batch = this; }

FreeBatch::~FreeBatch() {
  manager().batch = outer;
  Flush();
}

void FreeBatch::Flush() {
  if (outer) {
    outer->candidates.insert(outer->candidates.end(), candidates.begin(), candidates.end());
    outer->scan = outer->scan || scan;
    candidates.clear();
    return;
  }
  // Only what is still unreferenced goes, each once.
  std::unordered_set<const ENTITY*> going;
  std::vector<ENTITY*> order;
  for (ENTITY* entity : candidates)
    if (A::refs(entity) == 0 && (A::state(entity) == kDead || A::state(entity) == kBackup) && going.insert(entity).second)
      order.push_back(entity);
  candidates.clear();
  std::unordered_set<const ENTITY*> kept;
  bool any_dead = false;
  for (ENTITY* entity : order) any_dead = any_dead || A::state(entity) == kDead;
  if (scan && any_dead) {
    // A lost entity that anything staying points to stays too, and so does what it points to.
    std::vector<const ENTITY*> reached;
    auto visit = [&](const ENTITY* from) {
      ENTITY_LIST list;
      from->copy_scan(list, SCAN_DEEP_COPY, false);
      for (int i = 0; i < list.count(); ++i) {
        const ENTITY* to = list[i];
        if (to && to != from && going.count(to) && A::state(to) == kDead && kept.insert(to).second)
          reached.push_back(to);
      }
    };
    for (const ENTITY* entity : all_entities())
      if (!going.count(entity) && A::state(entity) != kPending) visit(entity);
    while (!reached.empty()) {
      const ENTITY* entity = reached.back();
      reached.pop_back();
      visit(entity);
    }
  }
  for (ENTITY* entity : order) {
    if (kept.count(entity)) {
      HISTORY_STREAM* stream = A::history(entity);
      const auto& streams = manager().streams;
      if (!stream || std::find(streams.begin(), streams.end(), stream) == streams.end())
        stream = get_default_stream(true);
      A::kept(stream).push_back(entity);
      continue;
    }
    destroy_entity(entity);
  }
}

BULLETIN* add_bulletin(BULLETIN_BOARD* board, ENTITY* old_entity, ENTITY* new_entity) {
  BULLETIN* bulletin = A::make_bulletin(old_entity, new_entity, manager().next_sequence++);
  A::board(bulletin) = board;
  A::previous(bulletin) = A::last(board);
  if (A::last(board))
    A::next(A::last(board)) = bulletin;
  else
    A::first(board) = bulletin;
  A::last(board) = bulletin;
  ++A::count(board);
  if (old_entity) ++A::refs(old_entity);
  if (new_entity) ++A::refs(new_entity);
  return bulletin;
}

BULLETIN_BOARD* add_board(DELTA_STATE* state) {
  BULLETIN_BOARD* board = A::make_board(state);
  A::previous(board) = A::last_bb(state);
  if (A::last_bb(state))
    A::next(A::last_bb(state)) = board;
  else
    A::first_bb(state) = board;
  A::last_bb(state) = board;
  return board;
}

void delete_board(BULLETIN_BOARD* board) {
  Manager& m = manager();
  if (m.open_board == board) {
    m.open_board = nullptr;
    m.open_between = false;
  }
  if (DELTA_STATE* state = A::state(board)) {
    if (A::previous(board))
      A::next(A::previous(board)) = A::next(board);
    else
      A::first_bb(state) = A::next(board);
    if (A::next(board))
      A::previous(A::next(board)) = A::previous(board);
    else
      A::last_bb(state) = A::previous(board);
  }
  A::free_board(board);
}

BULLETIN_BOARD* board_for_change() {
  Manager& m = manager();
  if (m.open_board) return m.open_board;
  m.open_board = add_board(A::current(get_default_stream(true)));
  m.open_between = m.nesting == 0;
  return m.open_board;
}

void compute_change_flags(BULLETIN* bulletin) {
  ENTITY* old_entity = A::old_side(bulletin);
  ENTITY* new_entity = A::new_side(bulletin);
  A::no_change(bulletin) = false;
  A::attrib_only(bulletin) = false;
  if (!old_entity || !new_entity) return;
  A::no_change(bulletin) = new_entity->bulletin_no_change_vf(old_entity, false);
  if (A::no_change(bulletin)) return;
  // The same test with the attribute chains made equal.
  ATTRIB* const chain = A::attrib(old_entity);
  A::attrib(old_entity) = A::attrib(new_entity);
  A::attrib_only(bulletin) = chain != A::attrib(new_entity) && new_entity->bulletin_no_change_vf(old_entity, false);
  A::attrib(old_entity) = chain;
}

void close_open_board(bool delete_if_empty) {
  Manager& m = manager();
  BULLETIN_BOARD* board = m.open_board;
  if (!board) return;
  for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) compute_change_flags(bulletin);
  m.open_board = nullptr;
  m.open_between = false;
  if (delete_if_empty && board->bulletin_count() == 0) delete_board(board);
}

void roll_bulletin(BULLETIN* bulletin) {
  ENTITY* old_entity = A::old_side(bulletin);
  ENTITY* new_entity = A::new_side(bulletin);
  ENTITY* told = nullptr;
  ENTITY* other = nullptr;
  BULLETIN_TYPE type = NO_BULLETIN;
  if (old_entity && new_entity) {
    swap_contents(new_entity, old_entity);
    told = new_entity;
    other = old_entity;
    type = CHANGE_BULLETIN;
  } else if (new_entity) {
    kill(new_entity);
    A::old_side(bulletin) = new_entity;
    A::new_side(bulletin) = nullptr;
    told = new_entity;
    type = DELETE_BULLETIN;
  } else if (old_entity) {
    revive(old_entity);
    A::new_side(bulletin) = old_entity;
    A::old_side(bulletin) = nullptr;
    told = old_entity;
    type = CREATE_BULLETIN;
  }
  if (!told) return;
  try {
    told->roll_notify(type, other);
  } catch (...) {
    if (!manager().roll_error) manager().roll_error = std::current_exception();
  }
}

}  // namespace kernel_history

using kernel_history::access;

BULLETIN::BULLETIN(ENTITY* old_entity, ENTITY* new_entity, uint64_t sequence)
    : m_old(old_entity), m_new(new_entity), m_sequence(sequence) {}

BULLETIN::~BULLETIN() {
  if (m_board) m_board->remove(this);
  for (ENTITY* side : {m_old, m_new}) {
    if (!side) continue;
    if (access::bulletin(side) == this) access::bulletin(side) = nullptr;
    --access::refs(side);
    kernel_history::release(side);
  }
}

BULLETIN_TYPE BULLETIN::type() const {
  if (m_old && m_new) return CHANGE_BULLETIN;
  if (m_new) return CREATE_BULLETIN;
  if (m_old) return DELETE_BULLETIN;
  return NO_BULLETIN;
}

void BULLETIN_BOARD::remove(BULLETIN* bulletin) {
  if (!bulletin || bulletin->m_board != this) return;
  if (bulletin->m_previous)
    bulletin->m_previous->m_next = bulletin->m_next;
  else
    m_first = bulletin->m_next;
  if (bulletin->m_next)
    bulletin->m_next->m_previous = bulletin->m_previous;
  else
    m_last = bulletin->m_previous;
  bulletin->m_next = nullptr;
  bulletin->m_previous = nullptr;
  bulletin->m_board = nullptr;
  --m_count;
}

BULLETIN_BOARD::~BULLETIN_BOARD() {
  while (m_first) delete m_first;
}
