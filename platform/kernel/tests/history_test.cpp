// History: logging of changes on bulletin boards, brackets, notes and rolls over branches, the
// history callbacks, editing of states (merge, compress, trim, prune, moving between streams) and
// the lifetime of lost entities and backups.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/generic_attrib.h"
#include "platform/kernel/core/options.h"
#include "platform/kernel/history/history_api.h"
#include "platform/kernel/save/record_io.h"
#include "platform/kernel/tests/history_test_util.h"
#include "platform/kernel/testing/test_entities.h"

ENTITY_TYPE_DECL(NOTIFIED_ENTITY)

// Records what rolls tell it.
class NOTIFIED_ENTITY : public TEST_ENTITY {
 public:
  NOTIFIED_ENTITY() = default;
  explicit NOTIFIED_ENTITY(int number) : TEST_ENTITY(number) {}
  NOTIFIED_ENTITY(const NOTIFIED_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(NOTIFIED_ENTITY)
  void roll_notify(BULLETIN_TYPE type, ENTITY* other) override {
    heard().push_back(std::to_string(static_cast<int>(type)) + ' ' + std::to_string(number()) + ' ' +
                      (other ? std::to_string(static_cast<TEST_ENTITY*>(other)->number()) : "none"));
  }
  static std::vector<std::string>& heard() {
    static std::vector<std::string> lines;
    return lines;
  }

 protected:
  ~NOTIFIED_ENTITY() override = default;
};

ENTITY_TYPE_DEF(NOTIFIED_ENTITY, TEST_ENTITY, "notified_entity", 2)
void NOTIFIED_ENTITY::save_common(ENTITY_LIST& list) const {
  write_id_level("notified_entity", 2);
  TEST_ENTITY::save_common(list);
}
void NOTIFIED_ENTITY::restore_common() { TEST_ENTITY::restore_common(); }
void NOTIFIED_ENTITY::copy_common(ENTITY_LIST& list, const NOTIFIED_ENTITY* from, SCAN_TYPE reason) {
  TEST_ENTITY::copy_common(list, from, reason);
}

namespace {

using history_test::Changer;
using history_test::Snapshot;

const outcome kFailed(spaacis_api_errmod.message_code(0));

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_test::register_test_types();
    ASSERT_TRUE(api_clear_default_stream().ok());
    stream_ = get_default_stream();
    since_ = next_entity_serial();
    live_ = live_entity_count();
  }

  void TearDown() override {
    // Whatever the test left goes, and with it the history that kept lost entities.
    note_state(nullptr, true);
    for (ENTITY* entity : entities_made_since(since_))
      if (is_live_entity(entity) && !entity->owner()) entity->lose();
    EXPECT_TRUE(api_clear_default_stream().ok());
    EXPECT_EQ(live_entity_count(), live_);
  }

  std::string Now() const { return Snapshot(stream_, since_); }

  HISTORY_STREAM* stream_ = nullptr;
  uint64_t since_ = 0;
  size_t live_ = 0;
};

int Problems(const HISTORY_STREAM* stream, int level = 3) {
  std::vector<std::string> problems;
  const int count = check_history_stream(stream, level, &problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  return count;
}

TEST_F(History, BoardsRecordCreationsChangesAndDeletions) {
  api_bb_begin();
  auto* a = new TEST_ENTITY(1);
  auto* b = new TEST_ENTITY(2);
  auto* gone = new TEST_ENTITY(3);
  auto* attribute = new TEST_ATTRIB(b, 7);
  const size_t allocated = allocated_entity_count();
  // Made and lost in one bracket: no trace, freed at once.
  gone->lose();
  EXPECT_EQ(allocated_entity_count(), allocated - 1);
  api_bb_end(outcome());
  DELTA_STATE* made = note_state();
  ASSERT_NE(made, nullptr);
  ENTITY_LIST created;
  made->find_entities(0, created);
  EXPECT_EQ(created.iteration_count(), 3);

  api_bb_begin();
  a->set_number(10);
  a->set_number(11);  // one backup per entity and board
  EXPECT_EQ(static_cast<TEST_ENTITY*>(a->rollback())->number(), 1);
  new ATTRIB_GEN_INTEGER(a, "size", 4);  // changes a's chain only
  b->set_number(b->number());           // changes nothing
  attribute->lose();
  api_bb_end(outcome());
  DELTA_STATE* changed = note_state();
  ASSERT_EQ(changed->bulletin_count(), 4);  // a, b, the new attribute and the lost one
  EXPECT_FALSE(is_live_entity(attribute));
  EXPECT_EQ(static_cast<TEST_ATTRIB*>(attribute)->number(), 7);  // lost, still readable

  std::map<std::string, std::string> seen;
  for (BULLETIN_BOARD* board = changed->bb(); board; board = board->next())
    for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) {
      ENTITY* entity = bulletin->entity();
      const std::string name = entity == a ? "a" : entity == b ? "b" : entity == attribute ? "lost" : "new";
      seen[name] = std::to_string(static_cast<int>(bulletin->type())) + (bulletin->no_change() ? " same" : "") +
                   (bulletin->attrib_only() ? " chain" : "");
    }
  // a's chain changed with its number; b lost its attribute: its chain only.
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"a", "2"}, {"b", "2 chain"}, {"lost", "3"}, {"new", "1"}}));

  ENTITY_LIST kinds[5];
  for (int kind = 0; kind < 5; ++kind) changed->find_entities(kind, kinds[kind]);
  EXPECT_EQ(kinds[0].iteration_count(), 1);
  EXPECT_EQ(kinds[1].iteration_count(), 2);
  EXPECT_EQ(kinds[2][0], attribute);
  EXPECT_EQ(kinds[3].iteration_count(), 3);
  EXPECT_EQ(kinds[4].iteration_count(), 4);

  // Rolled back, the state reports the same effects; a and the attribute are as before.
  ASSERT_TRUE(api_change_state(made).ok());
  EXPECT_EQ(a->number(), 1);
  EXPECT_EQ(a->attrib(), nullptr);
  EXPECT_TRUE(is_live_entity(attribute));
  EXPECT_EQ(b->attrib(), attribute);
  ENTITY_LIST deleted;
  changed->find_entities(2, deleted);
  EXPECT_EQ(deleted[0], attribute);
  EXPECT_EQ(Problems(stream_), 0);

  // With logging off a lost entity is freed at once.
  option_header* logging = find_option("logging");
  logging->push(0);
  auto* quiet = new TEST_ENTITY(9);
  const size_t before = allocated_entity_count();
  quiet->lose();
  EXPECT_EQ(allocated_entity_count(), before - 1);
  logging->pop();
}

TEST_F(History, FailedBracketsRollBackWhatTheyChanged) {
  auto* a = new TEST_ENTITY(1);
  auto* b = new TEST_ENTITY(2);
  note_state();
  const size_t allocated = allocated_entity_count();

  api_bb_begin();
  a->set_number(10);
  api_bb_begin();  // an inner bracket fails: only its changes go
  a->set_number(20);
  b->set_number(30);
  auto* made = new TEST_ENTITY(40, a);
  (void)made;
  b->lose();
  api_bb_end(kFailed);
  EXPECT_EQ(a->number(), 10);
  EXPECT_EQ(b->number(), 2);
  EXPECT_TRUE(is_live_entity(b));
  api_bb_end(outcome());
  EXPECT_EQ(a->number(), 10);
  DELTA_STATE* state = note_state();
  ASSERT_TRUE(api_change_state(state->next()).ok());
  EXPECT_EQ(a->number(), 1);
  ASSERT_TRUE(api_change_state(state).ok());
  EXPECT_EQ(a->number(), 10);

  // A failed outermost bracket leaves nothing, not even the entities it made.
  api_bb_begin();
  a->set_number(50);
  new TEST_ENTITY(60);
  b->lose();
  api_bb_end(kFailed);
  EXPECT_EQ(a->number(), 10);
  EXPECT_TRUE(is_live_entity(b));
  EXPECT_TRUE(HISTORY_MANAGER::isStateEmpty(stream_->get_current_ds()));

  // The API block keeps a successful body and rolls back a failed one; the no-op block always
  // rolls back.
  EXPECT_TRUE(api_block([&] { a->set_number(70); }).ok());
  EXPECT_EQ(a->number(), 70);
  EXPECT_FALSE(api_block([&] {
                 a->set_number(80);
                 sys_error(kFailed.error_number());
               }).ok());
  EXPECT_EQ(a->number(), 70);
  EXPECT_TRUE(api_nop_block([&] { a->set_number(90); }).ok());
  EXPECT_EQ(a->number(), 70);
  // a's backups of the outer bracket and of the API block; nothing of the failed ones.
  EXPECT_EQ(allocated_entity_count(), allocated + 2);
}

// Random scripts of brackets, failed brackets, notes and changes of state: every noted state's
// snapshot comes back whenever the stream changes to it, across branches; pruning the abandoned
// branches leaves the live entities of the state the stream is at and nothing else of them.
TEST_F(History, RandomScriptsRollToEveryNotedState) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(api_clear_default_stream().ok());
    const uint64_t since = next_entity_serial();
    Changer changer(seed, stream_, since);
    auto now = [&] { return Snapshot(stream_, since); };
    std::map<DELTA_STATE*, std::string> snapshots{{stream_->get_active_ds(), now()}};
    std::vector<DELTA_STATE*> noted{stream_->get_active_ds()};
    auto note = [&] {
      if (DELTA_STATE* state = note_state(nullptr, true)) {
        snapshots[state] = now();
        noted.push_back(state);
      }
    };
    for (int step = 0; step < 300; ++step) {
      const uint32_t op = changer.Next(10);
      if (op < 5) {
        changer.Bracket(1 + static_cast<int>(changer.Next(4)));
      } else if (op == 5) {
        const std::string before = now();
        changer.Bracket(1 + static_cast<int>(changer.Next(4)), false);
        ASSERT_EQ(now(), before) << "step " << step;
      } else if (op < 8) {
        note();
      } else {
        note();
        DELTA_STATE* target = noted[changer.Next(static_cast<uint32_t>(noted.size()))];
        ASSERT_TRUE(api_change_state(target).ok());
        ASSERT_EQ(now(), snapshots[target]) << "step " << step;
      }
    }
    note();
    ASSERT_EQ(Problems(stream_), 0);
    // Forward and back through every noted state in the order noted.
    for (DELTA_STATE* state : noted) {
      ASSERT_TRUE(api_change_state(state).ok());
      ASSERT_EQ(now(), snapshots[state]);
    }
    // Prune every branch off the path to the last state.
    DELTA_STATE* last = noted.back();
    std::vector<DELTA_STATE*> path;
    for (DELTA_STATE* state = last; state; state = state->next()) path.push_back(state);
    const size_t allocated = allocated_entity_count();
    int pruned = 0;
    for (DELTA_STATE* state : path)
      for (DELTA_STATE* child = state->prev(); child && child->partner() != child;) {
        DELTA_STATE* other = child->partner();
        if (std::find(path.begin(), path.end(), other) != path.end()) other = child;
        ASSERT_TRUE(api_prune_history(stream_, other).ok());
        ++pruned;
        child = state->prev();
      }
    EXPECT_GT(pruned, 0);
    EXPECT_LT(allocated_entity_count(), allocated);
    EXPECT_EQ(Problems(stream_), 0);
    DELTA_STATE_LIST left;
    stream_->list_delta_states(left);
    for (int i = 0; i < left.count(); ++i) EXPECT_EQ(left[i]->partner(), left[i]);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      ASSERT_TRUE(api_change_state(*it).ok());
      if (snapshots.count(*it)) {
        ASSERT_EQ(now(), snapshots[*it]);
      }
    }
    // The live entities are those of the last state's snapshot.
    const std::string& final_snapshot = snapshots[last];
    const size_t ids = static_cast<size_t>(std::count(final_snapshot.begin(), final_snapshot.begin() + final_snapshot.find('\n'), ' '));
    ENTITY_LIST live;
    stream_->find_entities(4, live);
    size_t mine = 0;
    for (int i = 0; i < live.count(); ++i) mine += entity_serial(live[i]) >= since;
    EXPECT_EQ(mine, ids);
    for (ENTITY* entity : entities_made_since(since))
      if (is_live_entity(entity) && !entity->owner()) entity->lose();
  }
}

// 71 states merged into one as the update block accumulates them (70 merges, then compress): the
// merged state rolls between the snapshots before the first and after the last state, before and
// after compression, whichever way it was rolled when compressed.
TEST_F(History, MergedAndCompressedStatesRollAsTheRunDid) {
  Changer changer(11, stream_, since_);
  for (int i = 0; i < 10; ++i) changer.Bracket(3);
  note_state();
  const std::string before = Now();
  std::vector<DELTA_STATE*> run;
  for (int i = 0; i < 71; ++i) {
    changer.Bracket(2 + static_cast<int>(changer.Next(3)));
    changer.Bracket(1);
    run.push_back(note_state());
  }
  const std::string after = Now();
  DELTA_STATE* base = run.front()->next();
  DELTA_STATE* merged = run.front();
  for (int i = 1; i < 71; ++i) {
    if (i % 2) {
      ASSERT_TRUE(api_merge_states(merged, run[static_cast<size_t>(i)]).ok());
    } else {
      DELTA_STATE* newer = run[static_cast<size_t>(i)];
      merge_delta_states(newer, merged);  // either order
      EXPECT_EQ(newer, merged);
    }
  }
  EXPECT_EQ(merged->prev(), nullptr);
  EXPECT_EQ(stream_->get_active_ds(), merged);
  ASSERT_TRUE(api_change_state(base).ok());
  EXPECT_EQ(Now(), before);
  ASSERT_TRUE(api_change_state(merged).ok());
  EXPECT_EQ(Now(), after);

  // Compressed while rolled back, then again while applied.
  const size_t merged_size = allocated_entity_count();
  std::vector<BULLETIN*> uncompressed;
  merged->find_bulletins(nullptr, uncompressed);
  EXPECT_GT(std::count_if(uncompressed.begin(), uncompressed.end(), [](BULLETIN* b) { return b->no_change(); }), 0);
  ASSERT_TRUE(api_change_state(base).ok());
  merged->compress();
  ASSERT_TRUE(api_change_state(merged).ok());
  EXPECT_EQ(Now(), after);
  merged->compress();
  std::vector<BULLETIN*> bulletins;
  merged->find_bulletins(nullptr, bulletins);
  std::map<ENTITY*, int> per_entity;
  for (BULLETIN* bulletin : bulletins) {
    EXPECT_FALSE(bulletin->no_change());
    ++per_entity[bulletin->entity()];
  }
  for (const auto& [entity, count] : per_entity) EXPECT_EQ(count, 1) << entity->type_name();
  EXPECT_LT(allocated_entity_count(), merged_size);
  ASSERT_TRUE(api_change_state(base).ok());
  EXPECT_EQ(Now(), before);
  ASSERT_TRUE(api_change_state(merged).ok());
  EXPECT_EQ(Now(), after);
  EXPECT_EQ(Problems(stream_), 0);
}

// Records every call with what the roll lets it read.
class RecordingCallbacks : public history_callbacks {
 public:
  std::map<const void*, std::string> names;
  std::vector<std::string> calls;
  HISTORY_STREAM* expected_stream = nullptr;

  std::string Name(const void* p) const {
    auto it = names.find(p);
    return it == names.end() ? "?" : it->second;
  }
  void Record(const std::string& call) {
    calls.push_back(call);
    if (rolled_history_stream() != expected_stream) calls.push_back("wrong stream");
  }
  void Before_Roll_States() override { Record("states"); }
  void Before_Roll_State(DELTA_STATE* s) override { Record("state " + Name(s)); }
  void Before_Roll_Bulletin_Board(BULLETIN_BOARD* b, int discard) override {
    Record("board " + Name(b) + ' ' + std::to_string(discard));
  }
  void After_Roll_Bulletin_Board(BULLETIN_BOARD* b, int discard) override {
    Record("board done " + Name(b) + ' ' + std::to_string(discard));
  }
  void After_Roll_State(DELTA_STATE* s) override { Record("state done " + Name(s)); }
  void After_Roll_States() override { Record("states done"); }
};

TEST_F(History, CallbacksHearEveryRollInOrder) {
  RecordingCallbacks recording;
  history_callbacks first;
  history_callbacks_list& list = get_history_callbacks_list();
  list.add(&recording);
  list.add_front(&first);
  ASSERT_EQ(list[0], &first);
  list.remove(&first);

  auto* a = new TEST_ENTITY(1);
  DELTA_STATE* s1 = note_state();
  api_bb_begin();
  a->set_number(2);
  api_bb_end(outcome());
  BULLETIN_BOARD* b1 = stream_->get_current_ds()->bb();
  api_bb_begin();
  a->set_number(3);
  api_bb_end(outcome());
  BULLETIN_BOARD* b2 = stream_->get_current_ds()->bb()->next();
  DELTA_STATE* s2 = note_state();
  a->set_number(4);
  DELTA_STATE* s3 = note_state();
  BULLETIN_BOARD* b3 = s3->bb();
  recording.names = {{s1, "s1"}, {s2, "s2"}, {s3, "s3"}, {b1, "b1"}, {b2, "b2"}, {b3, "b3"}};
  recording.expected_stream = stream_;

  // Back from s3 to s1: s3, then s2's boards newest first, with the destination readable.
  struct Destination : history_callbacks {
    DELTA_STATE* seen = nullptr;
    void Before_Roll_States() override { seen = roll_destination(); }
  } destination;
  list.add(&destination);
  ASSERT_TRUE(api_change_state(s1).ok());
  EXPECT_EQ(destination.seen, s1);
  EXPECT_EQ(recording.calls,
            (std::vector<std::string>{"states", "state s3", "board b3 0", "board done b3 0", "state done s3", "state s2",
                                      "board b2 0", "board done b2 0", "board b1 0", "board done b1 0",
                                      "state done s2", "states done"}));
  EXPECT_EQ(a->number(), 1);
  recording.calls.clear();
  ASSERT_TRUE(api_change_state(s3).ok());
  EXPECT_EQ(recording.calls,
            (std::vector<std::string>{"states", "state s2", "board b1 0", "board done b1 0", "board b2 0",
                                      "board done b2 0", "state done s2", "state s3", "board b3 0",
                                      "board done b3 0", "state done s3", "states done"}));
  EXPECT_EQ(a->number(), 4);

  // A failed board: the board calls only, discard 1, no stream.
  recording.calls.clear();
  recording.expected_stream = nullptr;
  api_bb_begin();
  a->set_number(5);
  recording.names[current_bb()] = "failed";
  api_bb_end(kFailed);
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"board failed 1", "board done failed 1"}));

  // A failing callback does not stop the roll; its error is the result.
  struct Failing : history_callbacks {
    void After_Roll_State(DELTA_STATE*) override { sys_error(spaacis_api_errmod.message_code(0)); }
  } failing;
  list.add(&failing);
  EXPECT_FALSE(api_change_state(s1).ok());
  EXPECT_EQ(stream_->get_active_ds(), s1);
  EXPECT_EQ(a->number(), 1);
  list.remove(&failing);
  list.remove(&destination);
  list.remove(&recording);
  EXPECT_EQ(list.count(), 0);
}

// Trim, prune and merge that their conditions refuse change nothing.
TEST_F(History, RefusedEditsChangeNothing) {
  auto* a = new TEST_ENTITY(1);
  DELTA_STATE* s1 = note_state();
  a->set_number(2);
  DELTA_STATE* s2 = note_state();
  a->set_number(3);
  DELTA_STATE* s3 = note_state();
  ASSERT_TRUE(api_change_state(s2).ok());
  a->set_number(4);
  DELTA_STATE* s4 = note_state();  // a branch beside s3
  auto state_of = [&] {
    DELTA_STATE_LIST list;
    stream_->list_delta_states(list);
    std::string text = Now() + " active " + std::to_string(list.lookup(stream_->get_active_ds()));
    for (int i = 0; i < list.count(); ++i) text += ' ' + history_test::Summary(list[i]);
    return text + ' ' + std::to_string(allocated_entity_count());
  };
  const std::string before = state_of();
  EXPECT_FALSE(api_trim_history(s2).ok());         // has newer states
  EXPECT_FALSE(api_trim_history(s1->next()).ok());  // the root
  EXPECT_FALSE(api_prune_history(stream_, s4).ok());  // applied
  EXPECT_FALSE(api_prune_history(stream_, s2).ok());  // an older state is applied
  EXPECT_FALSE(api_merge_states(s1, s3).ok());        // not neighbours
  EXPECT_FALSE(api_merge_states(s2, s4).ok());        // s2 has another newer state
  EXPECT_FALSE(api_merge_states(s2, s3).ok());        // applied and rolled back
  EXPECT_FALSE(api_merge_states(s3, s2).ok());        // the wrong way round
  EXPECT_FALSE(api_merge_states(s2, s4, nullptr, false, true).ok());
  EXPECT_FALSE(api_delete_ds(s3).ok());  // still in its stream
  EXPECT_EQ(state_of(), before);
  EXPECT_EQ(Problems(stream_), 0);

  // Allowed: pruning the abandoned branch, merging the neighbours that are left, trimming the
  // newest state. User data goes with its state.
  struct Data : history_user_data {
    explicit Data(int& gone) : gone(gone) {}
    ~Data() override { ++gone; }
    int& gone;
  };
  int gone = 0;
  s3->set_user_data(std::make_unique<Data>(gone));
  s4->set_user_data(std::make_unique<Data>(gone));
  ASSERT_TRUE(api_prune_history(stream_, s3).ok());
  EXPECT_EQ(gone, 1);
  ASSERT_TRUE(api_merge_states(s2, s4).ok());
  EXPECT_EQ(gone, 2);
  EXPECT_EQ(a->number(), 4);
  ASSERT_TRUE(api_trim_history(s2).ok());
  EXPECT_EQ(stream_->get_active_ds(), s1);
  EXPECT_EQ(a->number(), 4);
  EXPECT_EQ(Problems(stream_), 0);
}

// Trim keeps the model and frees what the state kept, unless the history still points to it.
TEST_F(History, TrimKeepsTheModelAndWhatTheHistoryPointsTo) {
  auto* a = new TEST_ENTITY(1);
  auto* f = new TEST_ENTITY(2);
  auto* g = new TEST_ENTITY(3);
  // No state records their creation: f's deletion is the only bulletin about it.
  ASSERT_TRUE(api_clear_default_stream().ok());
  a->set_link(f);
  DELTA_STATE* older = note_state();  // a's backup points nowhere; a points to f
  a->set_link(nullptr);
  DELTA_STATE* unlinking = note_state();  // this backup of a points to f
  const size_t allocated = allocated_entity_count();
  f->lose();
  g->set_number(30);
  DELTA_STATE* losing = note_state();
  ASSERT_TRUE(api_trim_history(losing).ok());
  EXPECT_EQ(g->number(), 30);
  EXPECT_FALSE(is_live_entity(f));
  // g's backup went; f stays, since the state before points to it through a's backup.
  EXPECT_EQ(allocated_entity_count(), allocated);
  ASSERT_TRUE(api_change_state(older).ok());
  EXPECT_EQ(a->link(), f);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(a->link())->number(), 2);
  ASSERT_TRUE(api_change_state(unlinking).ok());
  // With the states that point to it gone, it goes with the stream's next clearing.
  ASSERT_TRUE(api_clear_default_stream().ok());
  EXPECT_EQ(allocated_entity_count(), allocated - 3);  // a's two backups and f
  EXPECT_EQ(a->link(), nullptr);
}

// States move between streams and take the entities they made along; ids are per stream; a
// deleted stream frees all of it; clearing the default stream keeps the model.
TEST_F(History, StatesMoveBetweenStreams) {
  HISTORY_STREAM* shape = nullptr;
  ASSERT_TRUE(api_create_history(shape).ok());
  auto* a = new TEST_ENTITY(1);
  auto* attribute = new TEST_ATTRIB(a, 5);
  EXPECT_EQ(a->history(), stream_);
  DELTA_STATE* made = note_state(shape);
  EXPECT_EQ(made->history_stream(), shape);
  EXPECT_EQ(shape->get_active_ds(), made);
  EXPECT_EQ(made->next(), shape->get_root_ds());
  EXPECT_EQ(a->history(), shape);
  EXPECT_EQ(attribute->history(), shape);
  ENTITY* found = nullptr;
  ASSERT_TRUE(api_get_entity_from_id(a->tag(), found, shape).ok());
  EXPECT_EQ(found, a);
  EXPECT_FALSE(api_get_entity_from_id(a->tag(), found, stream_).ok());

  // An attribute made later belongs to the default stream until its state moves, but its
  // history is its owner's.
  auto* later = new TEST_ATTRIB(a, 6);
  EXPECT_EQ(later->history(), shape);
  DELTA_STATE* noted = nullptr;
  ASSERT_TRUE(api_note_state(noted).ok());
  ASSERT_TRUE(api_remove_state(noted).ok());
  EXPECT_EQ(noted->history_stream(), nullptr);
  EXPECT_EQ(stream_->get_active_ds(), stream_->get_root_ds());
  ASSERT_TRUE(api_add_state(noted, shape).ok());
  EXPECT_EQ(shape->get_active_ds(), noted);
  EXPECT_EQ(Problems(shape), 0);
  ASSERT_TRUE(api_change_state(made).ok());
  EXPECT_FALSE(is_live_entity(later));
  ASSERT_TRUE(api_change_state(noted).ok());
  EXPECT_TRUE(is_live_entity(later));

  // A state taken out of a stream and deleted takes its bulletins along.
  a->set_number(2);
  DELTA_STATE* loose = note_state();
  ASSERT_TRUE(api_remove_state(loose).ok());
  ASSERT_TRUE(api_delete_ds(loose).ok());
  EXPECT_EQ(a->number(), 2);

  // The history check names pointers and bulletins that cross streams.
  auto* outside = new TEST_ENTITY(9);
  note_state();
  a->set_link(outside);
  outside->set_number(8);
  note_state(shape);
  std::vector<std::string> problems;
  EXPECT_EQ(check_history_stream(shape, 3, &problems), 2) << ::testing::PrintToString(problems);
  EXPECT_EQ(check_history_stream(shape, 2), 0);
  a->set_link(nullptr);
  note_state(shape);

  // Deleting the stream rolls it to its root, in delete, and frees all of it.
  struct InDelete : history_callbacks {
    bool seen = false;
    void Before_Roll_States() override { seen = rolled_history_stream() && rolled_history_stream()->is_in_delete(); }
  } in_delete;
  get_history_callbacks_list().add(&in_delete);
  const size_t allocated = allocated_entity_count();
  ASSERT_TRUE(api_delete_history(shape).ok());
  get_history_callbacks_list().remove(&in_delete);
  EXPECT_TRUE(in_delete.seen);
  EXPECT_LT(allocated_entity_count(), allocated - 2);
  EXPECT_FALSE(is_live_entity(a));
  EXPECT_TRUE(is_live_entity(outside));
  EXPECT_EQ(Problems(stream_), 0);

  // Clearing the default stream forgets its states; the model stays.
  outside->set_number(10);
  note_state();
  ASSERT_TRUE(api_clear_default_stream().ok());
  EXPECT_EQ(outside->number(), 10);
  EXPECT_EQ(stream_->get_active_ds(), stream_->get_root_ds());
  EXPECT_EQ(stream_->get_root_ds()->prev(), nullptr);
}

// Each rolled entity hears of its roll: a changed one with its backup, which then holds the
// contents it had before the roll; one taken out or brought back without another entity.
TEST_F(History, RollNotifyTellsTheRolledEntity) {
  auto* e = new NOTIFIED_ENTITY(1);
  DELTA_STATE* made = note_state();
  e->set_number(2);
  DELTA_STATE* changed = note_state();
  e->lose();
  DELTA_STATE* lost = note_state();
  NOTIFIED_ENTITY::heard().clear();
  ASSERT_TRUE(api_change_state(made->next()).ok());
  EXPECT_EQ(NOTIFIED_ENTITY::heard(), (std::vector<std::string>{"1 2 none", "2 1 2", "3 1 none"}));
  NOTIFIED_ENTITY::heard().clear();
  ASSERT_TRUE(api_change_state(lost).ok());
  EXPECT_EQ(NOTIFIED_ENTITY::heard(), (std::vector<std::string>{"1 1 none", "2 2 1", "3 2 none"}));
  EXPECT_FALSE(is_live_entity(e));
  (void)changed;
}

// What a caller that moves states itself uses: one state rolled alone (state and board calls
// only, the active state left), the links written directly, the active state set.
TEST_F(History, SingleStatesRollAndLinksAreWritable) {
  auto* a = new TEST_ENTITY(1);
  DELTA_STATE* s1 = note_state();
  a->set_number(2);
  DELTA_STATE* s2 = note_state();
  a->set_number(3);
  DELTA_STATE* s3 = note_state();
  EXPECT_GT(s3->size(), static_cast<int64_t>(sizeof(DELTA_STATE) + a->size()));
  struct Count : history_callbacks {
    int states = 0, state = 0;
    void Before_Roll_States() override { ++states; }
    void Before_Roll_State(DELTA_STATE*) override { ++state; }
  } count;
  get_history_callbacks_list().add(&count);
  s3->roll();
  get_history_callbacks_list().remove(&count);
  EXPECT_EQ(count.states, 0);
  EXPECT_EQ(count.state, 1);
  EXPECT_TRUE(s3->forward());
  EXPECT_EQ(a->number(), 2);
  EXPECT_EQ(stream_->get_active_ds(), s3);
  set_stream_active_state(stream_, s2);

  // Move s3 between s1 and s2, as a caller moving a feature's changes would.
  set_delta_state_prev(s1, s3);
  set_delta_state_next(s3, s1);
  set_delta_state_prev(s3, s2);
  set_delta_state_next(s2, s3);
  set_delta_state_prev(s2, nullptr);
  EXPECT_EQ(check_history_stream(stream_, 1), 0);
  DELTA_STATE_LIST list;
  stream_->list_delta_states(list);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list[2], s3);
  DELTA_STATE* active = nullptr;
  ASSERT_TRUE(api_get_active_state(active).ok());
  EXPECT_EQ(active, s2);
  ENTITY_LIST found;
  stream_->find_entities([](const ENTITY* e) { return is_TEST_ENTITY(e); }, found);
  EXPECT_EQ(found.lookup(a), 0);
}

}  // namespace
