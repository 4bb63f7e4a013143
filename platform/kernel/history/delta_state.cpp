// Delta states: what they record, compression, and rolling one state.

#include <unordered_map>

#include "platform/kernel/history/history_internal.h"

namespace {
using kernel_history::access;
using A = kernel_history::access;

// What a bulletin did when its state was applied, whichever way the state was rolled since.
enum class Effect { kCreated, kChanged, kDeleted, kNone };

Effect EffectOf(const BULLETIN* bulletin, bool backward) {
  switch (bulletin->type()) {
    case CHANGE_BULLETIN: return Effect::kChanged;
    case CREATE_BULLETIN: return backward ? Effect::kCreated : Effect::kDeleted;
    case DELETE_BULLETIN: return backward ? Effect::kDeleted : Effect::kCreated;
    default: return Effect::kNone;
  }
}

bool SideOnlyHistoryKeeps(ENTITY* entity) {
  return entity && A::state(entity) != kernel_history::kLive && A::state(entity) != kernel_history::kPending;
}
}  // namespace

DELTA_STATE::~DELTA_STATE() {
  while (m_first_bb) kernel_history::delete_board(m_first_bb);
}

void DELTA_STATE::find_entities(int kind, ENTITY_LIST& list) const {
  for (BULLETIN_BOARD* board = m_first_bb; board; board = board->next())
    for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) {
      const Effect effect = EffectOf(bulletin, m_backward);
      bool take = false;
      switch (kind) {
        case 0: take = effect == Effect::kCreated; break;
        case 1: take = effect == Effect::kChanged; break;
        case 2: take = effect == Effect::kDeleted; break;
        case 3: take = effect == Effect::kChanged || effect == Effect::kDeleted; break;
        case 4: take = effect != Effect::kNone; break;
        default: break;
      }
      if (take) list.add(bulletin->entity());
    }
}

void DELTA_STATE::find_bulletins(bool (*filter)(const ENTITY*), std::vector<BULLETIN*>& found) const {
  for (BULLETIN_BOARD* board = m_first_bb; board; board = board->next())
    for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next())
      if (!filter || filter(bulletin->entity())) found.push_back(bulletin);
}

int DELTA_STATE::bulletin_count() const {
  int count = 0;
  for (BULLETIN_BOARD* board = m_first_bb; board; board = board->next()) count += board->bulletin_count();
  return count;
}

int64_t DELTA_STATE::size() const {
  int64_t bytes = sizeof(DELTA_STATE);
  for (BULLETIN_BOARD* board = m_first_bb; board; board = board->next()) {
    bytes += sizeof(BULLETIN_BOARD);
    for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) {
      bytes += sizeof(BULLETIN);
      for (ENTITY* side : {bulletin->old_entity_ptr(), bulletin->new_entity_ptr()})
        if (SideOnlyHistoryKeeps(side)) bytes += side->size();
    }
  }
  return bytes;
}

void DELTA_STATE::compress() {
  kernel_history::Manager& m = kernel_history::manager();
  // The bulletins of each entity in time order, on the closed boards.
  std::unordered_map<ENTITY*, std::vector<BULLETIN*>> by_entity;
  std::vector<ENTITY*> order;
  for (BULLETIN_BOARD* board = m_first_bb; board; board = board->next()) {
    if (board == m.open_board) continue;
    for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) {
      ENTITY* entity = bulletin->entity();
      if (!entity) continue;
      auto& group = by_entity[entity];
      if (group.empty()) order.push_back(entity);
      group.push_back(bulletin);
    }
  }
  auto drop = [](BULLETIN* bulletin) {
    if (BULLETIN_BOARD* board = bulletin->bulletin_board()) board->remove(bulletin);
    delete bulletin;
  };
  kernel_history::FreeBatch batch(false);
  for (ENTITY* entity : order) {
    std::vector<BULLETIN*>& group = by_entity[entity];
    BULLETIN* first = group.front();
    BULLETIN* last = group.back();
    // Applied, the state takes the entity from its first bulletin's "before" to its last
    // bulletin's "after"; rolled back, the bulletins are flipped.
    const bool created = m_backward ? !first->old_entity_ptr() : !first->new_entity_ptr();
    const bool deleted = m_backward ? !last->new_entity_ptr() : !last->old_entity_ptr();
    BULLETIN* kept = nullptr;
    if (created && deleted) {
      // Made and lost within the state: nothing of it stays.
    } else if (created) {
      kept = first;
      // Rolled back, the lost entity must come back with the contents the state leaves.
      if (!m_backward && last != first && last->old_entity_ptr()) entity->roll_assign(last->old_entity_ptr());
    } else if (deleted) {
      kept = last;
      // Applied, the lost entity keeps the contents the state found, which a roll brings back.
      if (m_backward && last != first && first->old_entity_ptr()) entity->roll_assign(first->old_entity_ptr());
    } else {
      // Applied, the first backup holds the contents before the state; rolled back, the last one
      // holds those after it.
      kept = m_backward ? first : last;
    }
    for (BULLETIN* bulletin : group)
      if (bulletin != kept) drop(bulletin);
    if (!kept) continue;
    kernel_history::compute_change_flags(kept);
    if (kept->no_change()) {
      drop(kept);
      continue;
    }
    if (!A::bulletin(entity)) A::bulletin(entity) = kept;
  }
  for (BULLETIN_BOARD* board = m_first_bb; board;) {
    BULLETIN_BOARD* following = board->next();
    if (board != m.open_board && board->bulletin_count() == 0) kernel_history::delete_board(board);
    board = following;
  }
}

void DELTA_STATE::roll() {
  kernel_history::Manager& m = kernel_history::manager();
  HISTORY_STREAM* const outer_stream = m.rolling;
  m.rolling = m_stream;
  ++m.roll_depth;
  kernel_history::roll_state(this);
  --m.roll_depth;
  m.rolling = outer_stream;
  kernel_history::report_roll_error();
}
