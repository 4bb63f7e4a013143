// The check of a stream: its links, its bulletins, and what crosses into other streams.

#include <algorithm>
#include <unordered_set>

#include "platform/kernel/history/history_internal.h"

namespace {
using A = kernel_history::access;

std::string Name(const DELTA_STATE* state, const DELTA_STATE_LIST& list) {
  return "state " + std::to_string(list.lookup(state));
}

std::string Name(const ENTITY* entity) {
  return std::string(entity->type_name()) + " " + std::to_string(entity->tag());
}
}  // namespace

int check_history_stream(const HISTORY_STREAM* stream, int level, std::vector<std::string>* problems) {
  int found = 0;
  auto report = [&](const std::string& problem) {
    ++found;
    if (problems) problems->push_back(problem);
  };
  const auto& streams = kernel_history::manager().streams;
  if (!stream || std::find(streams.begin(), streams.end(), stream) == streams.end()) {
    report("not a history stream");
    return found;
  }
  DELTA_STATE* root = stream->get_root_ds();
  if (!root || root->next() || root->history_stream() != stream) report("the root state is not the stream's first state");
  if (!root) return found;

  // Links.
  DELTA_STATE_LIST list;
  stream->list_delta_states(list);
  const size_t count = static_cast<size_t>(list.count());
  for (int i = 0; i < list.count(); ++i) {
    DELTA_STATE* state = list[i];
    const std::string name = Name(state, list);
    if (state->history_stream() != stream) report(name + " names another stream");
    if (state != root) {
      DELTA_STATE* older = state->next();
      if (!older || list.lookup(older) < 0) {
        report(name + " has no older neighbour in the stream");
      } else {
        const std::vector<DELTA_STATE*> siblings = kernel_history::children(older);
        if (std::find(siblings.begin(), siblings.end(), state) == siblings.end())
          report(name + " is not among the newer states of its older neighbour");
      }
    }
    size_t steps = 0;
    DELTA_STATE* member = state;
    do {
      if (member->next() != state->next()) {
        report(name + " shares its partner ring with a state of another older neighbour");
        break;
      }
      member = member->partner();
    } while (member && member != state && ++steps <= count);
    if (!member || steps > count) report(name + " is not in a partner ring");
    if (state->prev() && state->prev()->next() != state) report(name + "'s newer neighbour does not lead back to it");
  }
  if (list.lookup(stream->get_active_ds()) < 0) report("the active state is not a state of the stream");
  if (level < 2) return found;

  // Boards and bulletins.
  const auto& allocated = kernel_history::all_entities();
  std::vector<const BULLETIN*> bulletins;
  for (int i = 0; i < list.count(); ++i) {
    DELTA_STATE* state = list[i];
    for (BULLETIN_BOARD* board = state->bb(); board; board = board->next()) {
      if (board->delta_state() != state) report(Name(state, list) + " holds a board of another state");
      for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) {
        if (bulletin->bulletin_board() != board) report(Name(state, list) + " holds a bulletin of another board");
        ENTITY* old_entity = bulletin->old_entity_ptr();
        ENTITY* new_entity = bulletin->new_entity_ptr();
        if ((old_entity && !allocated.count(old_entity)) || (new_entity && !allocated.count(new_entity))) {
          report(Name(state, list) + " has a bulletin about a freed entity");
          continue;
        }
        if (!old_entity && !new_entity) report(Name(state, list) + " has a bulletin about nothing");
        if (new_entity && A::state(new_entity) == kernel_history::kBackup)
          report(Name(state, list) + " has a backup as the new side of a bulletin");
        if (old_entity && new_entity) {
          if (A::state(old_entity) != kernel_history::kBackup)
            report(Name(state, list) + " has a change of " + Name(new_entity) + " without a backup");
          else if (old_entity->identity(0) != new_entity->identity(0))
            report(Name(state, list) + " has a backup of another class for " + Name(new_entity));
        } else if (old_entity && A::state(old_entity) == kernel_history::kBackup) {
          report(Name(state, list) + " has a backup without its entity");
        }
        bulletins.push_back(bulletin);
      }
    }
  }
  if (level < 3) return found;

  // What crosses into other streams.
  for (const BULLETIN* bulletin : bulletins) {
    const ENTITY* entity = bulletin->entity();
    if (entity && A::state(entity) != kernel_history::kBackup && entity->history() != stream)
      report("a bulletin of the stream is about " + Name(entity) + " of another stream");
  }
  ENTITY_LIST live;
  stream->find_entities(4, live);
  for (int i = 0; i < live.count(); ++i) {
    const ENTITY* entity = live[i];
    if (entity->history() != stream) continue;
    ENTITY_LIST reached;
    entity->copy_scan(reached, SCAN_DEEP_COPY, false);
    for (int j = 0; j < reached.count(); ++j) {
      const ENTITY* to = reached[j];
      if (to && to != entity && to->history() != stream)
        report(Name(entity) + " points to " + Name(to) + " of another stream");
    }
  }
  return found;
}
