// Brackets, noting, rolling, streams and the editing of a stream's states.

#include "platform/kernel/history/history_api.h"

#include <algorithm>
#include <unordered_set>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/history/history_internal.h"

namespace kernel_history {
namespace {
using A = access;

// Calls every history callback, keeping the first error for the end of the roll.
template <class Call>
void Tell(Call call) {
  get_history_callbacks_list().for_each([&](history_callbacks* callback) {
    try {
      call(callback);
    } catch (...) {
      if (!manager().roll_error) manager().roll_error = std::current_exception();
    }
  });
}

// Rolls the bulletins of a board in the order of their effect (newest first for an applied
// state) with the board calls around them.
void RollBoard(BULLETIN_BOARD* board, bool newest_first, int discard, uint64_t from = 0) {
  std::vector<BULLETIN*> bulletins;
  for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next())
    if (A::sequence(bulletin) >= from) bulletins.push_back(bulletin);
  if (newest_first) std::reverse(bulletins.begin(), bulletins.end());
  Tell([&](history_callbacks* c) { c->Before_Roll_Bulletin_Board(board, discard); });
  for (BULLETIN* bulletin : bulletins) roll_bulletin(bulletin);
  Tell([&](history_callbacks* c) { c->After_Roll_Bulletin_Board(board, discard); });
}

[[noreturn]] void Refuse(const std::string& why) { sys_error(spaacis_api_errmod.message_code(0), why); }

bool IsStream(const HISTORY_STREAM* stream) {
  const auto& streams = manager().streams;
  return stream && std::find(streams.begin(), streams.end(), stream) != streams.end();
}

bool IsState(const DELTA_STATE* state) { return state && manager().states.count(const_cast<DELTA_STATE*>(state)); }

void RequireNoRoll() {
  if (manager().roll_depth > 0) Refuse("the history is being rolled");
}

// A linked state of a stream, other than the root.
void RequireLinked(const DELTA_STATE* state, const char* what) {
  if (!IsState(state) || !in_stream(state)) Refuse(std::string(what) + " is not a state of a stream");
  if (A::root(const_cast<DELTA_STATE*>(state)->history_stream()) == state) Refuse(std::string(what) + " is the root state");
}

// The roll running now, for rolled_history_stream and roll_destination.
class RollScope {
 public:
  RollScope(HISTORY_STREAM* stream, DELTA_STATE* destination)
      : m_stream(manager().rolling), m_destination(manager().destination) {
    manager().rolling = stream;
    manager().destination = destination;
    ++manager().roll_depth;
  }
  ~RollScope() {
    manager().rolling = m_stream;
    manager().destination = m_destination;
    --manager().roll_depth;
  }
  RollScope(const RollScope&) = delete;
  RollScope& operator=(const RollScope&) = delete;

 private:
  HISTORY_STREAM* m_stream;
  DELTA_STATE* m_destination;
};

// Moves the stream to the state: back to the common ancestor, then forward. States already in
// the direction the move needs (rolled alone by their owner) are passed over.
void ChangeState(DELTA_STATE* target) {
  HISTORY_STREAM* stream = target->history_stream();
  std::unordered_set<DELTA_STATE*> up;
  for (DELTA_STATE* state = A::active(stream); state; state = state->next()) up.insert(state);
  std::vector<DELTA_STATE*> down;
  DELTA_STATE* common = target;
  while (!up.count(common)) {
    down.push_back(common);
    common = common->next();
    if (!common || down.size() > manager().states.size()) Refuse("the links of the stream are damaged");
  }
  std::vector<DELTA_STATE*> back;
  for (DELTA_STATE* state = A::active(stream); state != common; state = state->next()) back.push_back(state);

  RollScope scope(stream, target);
  Tell([](history_callbacks* c) { c->Before_Roll_States(); });
  for (DELTA_STATE* state : back)
    if (state->backward()) roll_state(state);
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    DELTA_STATE* state = *it;
    if (state->forward()) roll_state(state);
    A::prev(state->next()) = state;
  }
  A::active(stream) = target;
  Tell([](history_callbacks* c) { c->After_Roll_States(); });
}

// Notes the changes not yet noted before a roll, so that they are not rolled over.
void NotePending() {
  HISTORY_STREAM* stream = get_default_stream(false);
  if (stream && !HISTORY_MANAGER::isStateEmpty(A::current(stream))) note_state(nullptr, true);
}

void RemoveState(DELTA_STATE* state) {
  HISTORY_STREAM* stream = state->history_stream();
  DELTA_STATE* parent = state->next();
  const bool current_branch = parent->prev() == state;
  const std::vector<DELTA_STATE*> newer = children(state);
  unlink_child(state);
  // The newer states follow the older neighbour, as a ring of their own joined to its ring.
  if (!newer.empty()) {
    for (DELTA_STATE* child : newer) A::next(child) = parent;
    DELTA_STATE* first = newer.front();
    if (DELTA_STATE* existing = parent->prev()) {
      // Splice the two rings: existing ... -> first ... -> back to existing.
      DELTA_STATE* last = newer.back();
      A::partner(last) = A::partner(existing);
      A::partner(existing) = first;
      if (current_branch) A::prev(parent) = first;
    } else {
      A::prev(parent) = first;
    }
  }
  A::prev(state) = nullptr;
  if (A::active(stream) == state) A::active(stream) = parent;
  A::stream(state) = nullptr;
}

void AddState(DELTA_STATE* state, HISTORY_STREAM* stream) {
  link_child(A::active(stream), state);
  A::stream(state) = stream;
  A::active(stream) = state;
  move_created_entities(state, stream);
}

void Prune(DELTA_STATE* state) {
  HISTORY_STREAM* stream = state->history_stream();
  for (DELTA_STATE* applied = A::active(stream); applied; applied = applied->next())
    if (applied == state) Refuse("the state to prune is applied");
  const std::vector<DELTA_STATE*> doomed = subtree(state);
  for (DELTA_STATE* each : doomed)
    if (each->backward()) Refuse("a state to prune is applied");
  unlink_child(state);
  FreeBatch batch(false);
  for (DELTA_STATE* each : doomed) delete_state(each);
}

// Forgets a stream's states and the changes in them; the model stays.
void Forget(std::vector<DELTA_STATE*> states) {
  FreeBatch batch(true);
  for (DELTA_STATE* state : states) delete_state(state);
}
}  // namespace

void discard_stream(HISTORY_STREAM* stream) {
  Manager& m = manager();
  // Its entities: the live ones and their attributes.
  std::unordered_set<const ENTITY*> going;
  std::vector<ENTITY*> live;
  for (const ENTITY* entity : all_entities())
    if (A::history(entity) == stream && A::state(entity) == kLive) live.push_back(const_cast<ENTITY*>(entity));
  for (size_t i = 0; i < live.size(); ++i) {
    if (!going.insert(live[i]).second) continue;
    for (ATTRIB* attribute = live[i]->attrib(); attribute; attribute = attribute->next())
      if (!going.count(attribute) && A::state(attribute) == kLive) live.push_back(attribute);
  }
  {
    FreeBatch batch(false);
    DELTA_STATE_LIST states;
    stream->list_delta_states(states);
    std::vector<DELTA_STATE*> doomed;
    for (int i = 0; i < states.count(); ++i) doomed.push_back(states[i]);
    if (DELTA_STATE* current = A::current(stream)) doomed.push_back(current);
    for (DELTA_STATE* state : doomed) delete_state(state);
    // Bulletins elsewhere about the stream's entities mean nothing without them.
    for (DELTA_STATE* state : std::vector<DELTA_STATE*>(m.states.begin(), m.states.end()))
      for (BULLETIN_BOARD* board = state->bb(); board; board = board->next())
        for (BULLETIN* bulletin = board->bulletins(); bulletin;) {
          BULLETIN* following = bulletin->next();
          ENTITY* entity = bulletin->entity();
          if (going.count(entity) || A::history(entity) == stream) {
            board->remove(bulletin);
            delete bulletin;
          }
          bulletin = following;
        }
    for (ENTITY* entity : A::kept(stream)) destroy_entity(entity);
    A::kept(stream).clear();
    for (ENTITY* entity : live) destroy_entity(entity);
  }
  m.streams.erase(std::find(m.streams.begin(), m.streams.end(), stream));
  if (m.default_stream == stream) m.default_stream = nullptr;
  A::free_stream(stream);
}

void roll_state(DELTA_STATE* state) {
  Tell([&](history_callbacks* c) { c->Before_Roll_State(state); });
  const bool backward = state->backward();
  std::vector<BULLETIN_BOARD*> boards;
  for (BULLETIN_BOARD* board = state->bb(); board; board = board->next()) boards.push_back(board);
  if (backward) std::reverse(boards.begin(), boards.end());
  for (BULLETIN_BOARD* board : boards) RollBoard(board, backward, 0);
  A::backward(state) = !backward;
  Tell([&](history_callbacks* c) { c->After_Roll_State(state); });
}

void report_roll_error() {
  std::exception_ptr error = manager().roll_error;
  manager().roll_error = nullptr;
  if (error) std::rethrow_exception(error);
}

}  // namespace kernel_history

using kernel_history::access;
using kernel_history::manager;

history_callbacks::~history_callbacks() = default;
void history_callbacks::Before_Roll_States() {}
void history_callbacks::Before_Roll_State(DELTA_STATE*) {}
void history_callbacks::Before_Roll_Bulletin_Board(BULLETIN_BOARD*, int) {}
void history_callbacks::After_Roll_Bulletin_Board(BULLETIN_BOARD*, int) {}
void history_callbacks::After_Roll_State(DELTA_STATE*) {}
void history_callbacks::After_Roll_States() {}

history_callbacks_list& get_history_callbacks_list() {
  static history_callbacks_list* list = new history_callbacks_list;
  return *list;
}

HISTORY_STREAM* rolled_history_stream() { return manager().rolling; }

DELTA_STATE* roll_destination() { return manager().destination; }

void api_bb_begin(logical) {
  kernel_history::Manager& m = manager();
  if (m.nesting == 0) {
    kernel_history::close_open_board(true);
    m.open_board = kernel_history::add_board(access::current(get_default_stream(true)));
    m.open_between = false;
  }
  ++m.nesting;
  m.segments.push_back(m.next_sequence);
}

void api_bb_end(const outcome& result, logical, logical delete_if_empty) {
  kernel_history::Manager& m = manager();
  if (m.nesting == 0) return;
  const uint64_t start = m.segments.back();
  m.segments.pop_back();
  --m.nesting;
  BULLETIN_BOARD* board = m.open_board;
  if (result.ok() || !board) {
    if (m.nesting == 0) kernel_history::close_open_board(delete_if_empty);
    return;
  }
  // Roll back what the bracket changed. The callbacks hear of it with discard 1 and no stream;
  // errors of theirs and of roll_notify do not stop it and go no further: the bracket failed.
  HISTORY_STREAM* const outer_stream = m.rolling;
  m.rolling = nullptr;
  const bool whole = m.nesting == 0;
  if (whole) {
    m.open_board = nullptr;
    access::discard(board) = true;
  }
  const std::exception_ptr outer_error = m.roll_error;
  m.roll_error = nullptr;
  std::vector<BULLETIN*> rolled;
  for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next())
    if (access::sequence(bulletin) >= start) rolled.push_back(bulletin);
  kernel_history::RollBoard(board, true, 1, whole ? 0 : start);
  if (whole) {
    kernel_history::delete_board(board);
  } else {
    for (BULLETIN* bulletin : rolled) {
      board->remove(bulletin);
      delete bulletin;
    }
  }
  m.roll_error = outer_error;
  m.rolling = outer_stream;
}

BULLETIN_BOARD* current_bb() { return manager().open_board; }

void update_from_bb() {}

outcome api_block(const std::function<void()>& body) {
  api_bb_begin(true);
  outcome result;
  try {
    result = api_frame([&] {
      body();
      update_from_bb();
    });
  } catch (...) {
    // An interruption passes through the frame; the bracket still ends, failed.
    api_bb_end(outcome(interruption_error()), true, true);
    throw;
  }
  api_bb_end(result, true, true);
  return result;
}

outcome api_nop_block(const std::function<void()>& body) {
  api_bb_begin(true);
  outcome result;
  try {
    result = api_frame(body);
  } catch (...) {
    api_bb_end(outcome(interruption_error()), true, true);
    throw;
  }
  api_bb_end(outcome(spaacis_api_errmod.message_code(0)), true, true);
  return result;
}

DELTA_STATE* note_state(HISTORY_STREAM* stream, logical delete_if_empty) {
  kernel_history::Manager& m = manager();
  kernel_history::RequireNoRoll();
  if (stream && !kernel_history::IsStream(stream)) kernel_history::Refuse("not a history stream");
  HISTORY_STREAM* defaults = get_default_stream(true);
  const bool bracket_open = m.nesting > 0;
  kernel_history::close_open_board(true);
  DELTA_STATE* current = access::current(defaults);
  DELTA_STATE* noted = nullptr;
  if (delete_if_empty && HISTORY_MANAGER::isStateEmpty(current)) {
    while (current->bb()) kernel_history::delete_board(current->bb());
  } else {
    kernel_history::link_child(access::active(defaults), current);
    access::backward(current) = true;
    access::active(defaults) = current;
    access::current(defaults) = kernel_history::new_state(defaults);
    noted = current;
  }
  // An open bracket goes on on a board of the new current state.
  if (bracket_open) {
    m.open_board = kernel_history::add_board(access::current(defaults));
    m.open_between = false;
  }
  if (noted && stream && stream != defaults) {
    kernel_history::RemoveState(noted);
    kernel_history::AddState(noted, stream);
  }
  return noted;
}

outcome api_note_state(DELTA_STATE*& state, HISTORY_STREAM* stream, logical delete_if_empty) {
  return api_frame([&] {
    state = nullptr;
    state = note_state(stream, delete_if_empty);
  });
}

outcome api_change_state(DELTA_STATE* state) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    if (!kernel_history::IsState(state) || !kernel_history::in_stream(state))
      kernel_history::Refuse("not a state of a stream");
    kernel_history::NotePending();
    kernel_history::ChangeState(state);
    kernel_history::report_roll_error();
  });
}

outcome api_get_active_state(DELTA_STATE*& state, HISTORY_STREAM* stream) {
  return api_frame([&] {
    state = nullptr;
    if (stream && !kernel_history::IsStream(stream)) kernel_history::Refuse("not a history stream");
    state = (stream ? stream : get_default_stream(true))->get_active_ds();
  });
}

outcome api_get_default_history(HISTORY_STREAM*& stream) {
  return api_frame([&] { stream = get_default_stream(true); });
}

outcome api_create_history(HISTORY_STREAM*& stream) {
  return api_frame([&] { stream = kernel_history::new_stream(); });
}

outcome api_delete_history(HISTORY_STREAM* stream) {
  return api_frame([&] {
    kernel_history::Manager& m = manager();
    kernel_history::RequireNoRoll();
    if (!kernel_history::IsStream(stream)) kernel_history::Refuse("not a history stream");
    if (stream == m.default_stream && m.nesting > 0) kernel_history::Refuse("a bracket is open on the default stream");
    access::in_delete(stream) = true;
    // Back to the root, so that the callbacks see the stream's entities go. Their errors wait for
    // the end: the stream goes in any case.
    if (stream->get_active_ds() != stream->get_root_ds()) kernel_history::ChangeState(stream->get_root_ds());
    std::exception_ptr error = m.roll_error;
    m.roll_error = nullptr;

    kernel_history::discard_stream(stream);
    if (error) std::rethrow_exception(error);
  });
}

outcome api_clear_default_stream() {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    HISTORY_STREAM* stream = get_default_stream(false);
    if (!stream) return;
    kernel_history::Manager& m = manager();
    DELTA_STATE* root = stream->get_root_ds();
    DELTA_STATE_LIST states;
    stream->list_delta_states(states);
    std::vector<DELTA_STATE*> doomed;
    for (int i = 1; i < states.count(); ++i) doomed.push_back(states[i]);
    access::prev(root) = nullptr;
    access::partner(root) = root;
    access::active(stream) = root;
    kernel_history::FreeBatch batch(true);
    kernel_history::Forget(doomed);
    // The root's and the current state's boards go; an open bracket keeps its board, emptied.
    for (DELTA_STATE* state : {root, access::current(stream)})
      for (BULLETIN_BOARD* board = state->bb(); board;) {
        BULLETIN_BOARD* following = board->next();
        if (board == m.open_board && !m.open_between) {
          while (BULLETIN* bulletin = board->bulletins()) delete bulletin;
        } else {
          kernel_history::delete_board(board);
        }
        board = following;
      }
    // Kept lost entities are looked at again.
    for (ENTITY* entity : access::kept(stream)) batch.candidates.push_back(entity);
    access::kept(stream).clear();
  });
}

outcome api_merge_states(DELTA_STATE* a, DELTA_STATE* b, HISTORY_STREAM* stream, logical prune_partners,
                         logical keep_both) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    if (keep_both) kernel_history::Refuse("keeping both merged states is not supported");
    kernel_history::RequireLinked(b, "the newer state");
    if (!kernel_history::IsState(a) || !kernel_history::in_stream(a)) kernel_history::Refuse("the older state is not a state of a stream");
    if (b->next() != a) kernel_history::Refuse("the states to merge are not neighbours");
    if (stream && stream != a->history_stream()) kernel_history::Refuse("the states belong to another stream");
    if (a->backward() != b->backward()) kernel_history::Refuse("the states to merge roll in different directions");
    if (b->partner() != b) {
      if (!prune_partners) kernel_history::Refuse("the older state has other newer states");
      // Check every branch before pruning any.
      for (DELTA_STATE* other : kernel_history::children(a))
        if (other != b)
          for (DELTA_STATE* each : kernel_history::subtree(other))
            if (each->backward() || each == a->history_stream()->get_active_ds())
              kernel_history::Refuse("a state to prune is applied");
      for (DELTA_STATE* other : kernel_history::children(a))
        if (other != b) kernel_history::Prune(other);
    }
    HISTORY_STREAM* owner = a->history_stream();
    // b's boards follow a's.
    while (BULLETIN_BOARD* board = b->bb()) {
      access::first_bb(b) = board->next();
      if (board->next()) access::previous(board->next()) = nullptr;
      access::next(board) = nullptr;
      access::previous(board) = access::last_bb(a);
      if (access::last_bb(a))
        access::next(access::last_bb(a)) = board;
      else
        access::first_bb(a) = board;
      access::last_bb(a) = board;
      access::state(board) = a;
    }
    access::last_bb(b) = nullptr;
    const std::vector<DELTA_STATE*> newer = kernel_history::children(b);
    kernel_history::unlink_child(b);
    for (DELTA_STATE* child : newer) access::next(child) = a;
    access::prev(a) = newer.empty() ? nullptr : b->prev();
    if (access::active(owner) == b) access::active(owner) = a;
    kernel_history::delete_state(b);
  });
}

void merge_delta_states(DELTA_STATE*& first, DELTA_STATE*& second) {
  DELTA_STATE* older = first;
  DELTA_STATE* newer = second;
  if (newer && newer->next() != older) std::swap(older, newer);
  check_outcome(api_merge_states(older, newer));
  first = older;
  second = older;
}

outcome api_prune_history(HISTORY_STREAM* stream, DELTA_STATE* state) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    kernel_history::RequireLinked(state, "the state to prune");
    if (stream && stream != state->history_stream()) kernel_history::Refuse("the state belongs to another stream");
    kernel_history::Prune(state);
  });
}

outcome api_trim_history(DELTA_STATE* state) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    kernel_history::RequireLinked(state, "the state to trim");
    if (state->prev()) kernel_history::Refuse("the state to trim has a newer state");
    HISTORY_STREAM* stream = state->history_stream();
    DELTA_STATE* older = state->next();
    kernel_history::unlink_child(state);
    if (access::active(stream) == state) access::active(stream) = older;
    kernel_history::Forget({state});
  });
}

outcome api_delete_ds(DELTA_STATE* state) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    if (!kernel_history::IsState(state)) kernel_history::Refuse("not a delta state");
    if (state->history_stream()) kernel_history::Refuse("the state still belongs to a stream");
    kernel_history::Forget({state});
  });
}

outcome api_remove_state(DELTA_STATE* state) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    kernel_history::RequireLinked(state, "the state to remove");
    kernel_history::RemoveState(state);
  });
}

outcome api_add_state(DELTA_STATE* state, HISTORY_STREAM* stream) {
  return api_frame([&] {
    kernel_history::RequireNoRoll();
    if (!kernel_history::IsState(state)) kernel_history::Refuse("not a delta state");
    if (state->history_stream()) kernel_history::Refuse("the state already belongs to a stream");
    if (!kernel_history::IsStream(stream)) kernel_history::Refuse("not a history stream");
    kernel_history::AddState(state, stream);
  });
}
