#include "platform/kernel/save/history_save.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/history/history_internal.h"
#include "platform/kernel/save/entity_save.h"
#include "platform/kernel/save/record_io.h"
#include "platform/kernel/save/save_state.h"

namespace {
using A = kernel_history::access;

// Long loops look for an interruption this often.
constexpr int kInterruptEvery = 256;

// What the entity table says of a saved entity.
enum SavedState : int32_t { kSavedLive = 0, kSavedDead = 1, kSavedBackup = 2 };

bool IsStream(const HISTORY_STREAM* stream) {
  const auto& streams = kernel_history::manager().streams;
  return stream && std::find(streams.begin(), streams.end(), stream) != streams.end();
}

// Writes the records of the list, which grows while it is written (records add what they point
// to); each record's pointers go to entities of its own stream only.
void WriteRecords(ENTITY_LIST& list, const std::unordered_map<const ENTITY*, HISTORY_STREAM*>& homes) {
  kernel_save::StreamSave save;
  kernel_save::StreamSave*& current = kernel_save::current_stream_save();
  auto& frames = kernel_save::record_frames();
  struct Restore {
    ~Restore() {
      current = outer;
      frames.resize(depth);
    }
    kernel_save::StreamSave*& current;
    kernel_save::StreamSave* outer;
    std::vector<kernel_save::RecordFrame>& frames;
    size_t depth;
  } restore{current, current, frames, frames.size()};
  current = &save;
  for (int i = 0; i < list.count(); ++i) {
    if (i % kInterruptEvery == 0) check_interrupt();
    ENTITY* entity = list[i];
    auto it = homes.find(entity);
    save.home = it != homes.end() ? it->second : entity->history();
    entity->save(list);
  }
}

// The header of a list: the count of records is written when they are done.
FilePosition WriteHeader(FileInterface* file, const char* magic, int32_t listed, const int32_t* streams) {
  FileInfo info;
  check_outcome(api_get_file_info(info));
  write_string(magic);
  write_long(kKernelSaveVersion);
  write_real(info.units());
  write_long(listed);
  if (streams) write_long(*streams);
  const FilePosition count_mark = file->set_mark();
  file->write_length(0);
  return count_mark;
}

void PatchCount(FileInterface* file, FilePosition count_mark, int count) {
  const FilePosition end = file->set_mark();
  file->goto_mark(count_mark);
  file->write_length(static_cast<uint32_t>(count));
  file->goto_mark(end);
}

void AddListed(const ENTITY_LIST& entities, ENTITY_LIST& list) {
  for (int i = 0; i < entities.count(); ++i) {
    ENTITY* entity = entities[i];
    if (!entity) continue;
    if (!is_live_entity(entity)) sys_error(SAVRES_BAD_DATA, "the list holds an entity that is not alive");
    if (entity->savable()) list.add(entity);
  }
}

// The bulletins of a stream that are saved: those about savable entities of the stream.
struct SavedStream {
  HISTORY_STREAM* stream;
  DELTA_STATE_LIST states;
  std::vector<std::vector<std::vector<BULLETIN*>>> boards;  // per state, per board
};

bool SavedBulletin(const BULLETIN* bulletin, const HISTORY_STREAM* stream) {
  const ENTITY* entity = bulletin->entity();
  return entity && entity->savable() && entity->history() == stream;
}

// --- Restore ---

struct TableEntry {
  int32_t state = 0;
  int32_t stream = -1;
  int32_t use_count = 0;
  int32_t previous = -1;
};

struct ReadBulletin {
  int32_t old_index;
  int32_t new_index;
  bool no_change;
  bool attrib_only;
};

struct ReadBoard {
  int32_t check_status;
  std::vector<ReadBulletin> bulletins;
};

struct ReadState {
  int32_t prev, next, partner;
  bool backward;
  std::vector<ReadBoard> boards;
};

struct ReadStream {
  int32_t active;
  std::vector<ReadState> states;
};

[[noreturn]] void Damaged(const std::string& what) { sys_error(SAVRES_BAD_DATA, "saved history: " + what); }

int32_t ReadIndex(int32_t low, int32_t high, const char* what) {
  const int32_t value = read_long();
  if (value < low || value >= high) Damaged(std::string(what) + " " + std::to_string(value) + " out of range");
  return value;
}

int32_t ReadEntityIndex() { return pointer_index(read_ptr()); }

// Links forming a tree from state 0 with partner rings, a newer neighbour among a state's newer
// states, and the depth-first order of the states being the order they were saved in.
void CheckLinks(const ReadStream& stream) {
  const int32_t count = static_cast<int32_t>(stream.states.size());
  const auto& s = stream.states;
  if (s[0].next != -1) Damaged("the root state has an older neighbour");
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(count));
  for (int32_t i = 1; i < count; ++i) {
    if (s[static_cast<size_t>(i)].next < 0 || s[static_cast<size_t>(i)].next == i) Damaged("a state without its older neighbour");
    children[static_cast<size_t>(s[static_cast<size_t>(i)].next)].push_back(i);
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t at = i;
    for (int32_t steps = 0; at != 0; ++steps) {
      if (steps > count) Damaged("the older neighbours form a cycle");
      at = s[static_cast<size_t>(at)].next;
    }
  }
  if (s[0].partner != 0) Damaged("the root state has partners");
  std::vector<int32_t> into(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t partner = s[static_cast<size_t>(i)].partner;
    if (s[static_cast<size_t>(partner)].next != s[static_cast<size_t>(i)].next) Damaged("partners of different older neighbours");
    if (++into[static_cast<size_t>(partner)] > 1) Damaged("a state is the partner of two states");
  }
  for (int32_t i = 0; i < count; ++i) {
    const auto& kids = children[static_cast<size_t>(i)];
    const int32_t prev = s[static_cast<size_t>(i)].prev;
    if (kids.empty()) {
      if (prev != -1) Damaged("a newest state has a newer neighbour");
      continue;
    }
    if (prev < 0 || s[static_cast<size_t>(prev)].next != i) Damaged("a newer neighbour that does not lead back");
    size_t ring = 0;
    int32_t at = prev;
    do {
      ++ring;
      at = s[static_cast<size_t>(at)].partner;
    } while (at != prev && ring <= kids.size());
    if (ring != kids.size()) Damaged("the newer states of a state are not one partner ring");
  }
  // The order list_delta_states will give.
  std::vector<int32_t> stack{0};
  int32_t expected = 0;
  while (!stack.empty()) {
    const int32_t at = stack.back();
    stack.pop_back();
    if (at != expected++) Damaged("the states are not in the order of their links");
    std::vector<int32_t> ring;
    if (const int32_t first = s[static_cast<size_t>(at)].prev; first >= 0) {
      int32_t child = first;
      do {
        ring.push_back(child);
        child = s[static_cast<size_t>(child)].partner;
      } while (child != first);
    }
    for (auto it = ring.rbegin(); it != ring.rend(); ++it) stack.push_back(*it);
  }
}

// Frees streams built by a restore that then failed, with their entities.
void DropStreams(const std::vector<HISTORY_STREAM*>& built) {
  for (HISTORY_STREAM* stream : built) kernel_history::discard_stream(stream);
}
}  // namespace

outcome api_save_history(FileInterface* file, const ENTITY_LIST& entities, const HISTORY_STREAM_LIST& streams,
                         logical with_history) {
  return api_frame([&] {
    if (!file) sys_error(SAVRES_NO_FILE);
    for (int i = 0; i < streams.count(); ++i)
      if (!IsStream(streams[i])) sys_error(SAVRES_BAD_DATA, "the list holds something that is not a history stream");
    save_file_scope scope(file);
    get_svres_callbacks_list().for_each([](svres_callbacks* callback) { callback->Before_Save(); });
    ENTITY_LIST list;
    AddListed(entities, list);
    std::unordered_map<const ENTITY*, HISTORY_STREAM*> homes;
    for (int s = 0; s < streams.count(); ++s) {
      ENTITY_LIST live;
      streams[s]->find_entities(4, live);
      for (int i = 0; i < live.count(); ++i)
        if (live[i]->savable()) list.add(live[i]);
    }

    if (!with_history) {
      const FilePosition count_mark = WriteHeader(file, kKernelListMagic, list.count(), nullptr);
      WriteRecords(list, homes);
      PatchCount(file, count_mark, list.count());
      return;
    }

    const int32_t listed = [&] {
      ENTITY_LIST only;
      AddListed(entities, only);
      return only.count();
    }();
    std::vector<SavedStream> saved(static_cast<size_t>(streams.count()));
    for (int s = 0; s < streams.count(); ++s) {
      SavedStream& each = saved[static_cast<size_t>(s)];
      each.stream = streams[s];
      each.stream->list_delta_states(each.states);
      for (int i = 0; i < each.states.count(); ++i) {
        auto& boards = each.boards.emplace_back();
        for (BULLETIN_BOARD* board = each.states[i]->bb(); board; board = board->next()) {
          auto& bulletins = boards.emplace_back();
          for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next()) {
            if (!SavedBulletin(bulletin, each.stream)) continue;
            bulletins.push_back(bulletin);
            for (ENTITY* side : {bulletin->old_entity_ptr(), bulletin->new_entity_ptr()})
              if (side) {
                list.add(side);
                if (A::state(side) != kernel_history::kLive) homes[side] = each.stream;
              }
          }
        }
      }
    }
    const int32_t stream_count = streams.count();
    const FilePosition count_mark = WriteHeader(file, kKernelHistoryMagic, listed, &stream_count);
    WriteRecords(list, homes);
    PatchCount(file, count_mark, list.count());

    // The entity table.
    for (int i = 0; i < list.count(); ++i) {
      ENTITY* entity = list[i];
      const uint8_t state = A::state(entity);
      write_long(state == kernel_history::kBackup ? kSavedBackup : state == kernel_history::kDead ? kSavedDead : kSavedLive);
      auto home = homes.find(entity);
      write_long(state == kernel_history::kBackup ? -1 : streams.lookup(home != homes.end() ? home->second : entity->history()));
      write_long(A::use_count(entity));
      int32_t previous = -1;
      if (state != kernel_history::kLive && is_ATTRIB(entity)) {
        const ATTRIB* before = static_cast<ATTRIB*>(entity)->previous();
        while (before && !before->savable()) before = before->previous();
        previous = list.lookup(before);
      }
      file->write_pointer(previous);
    }
    // The streams.
    for (const SavedStream& each : saved) {
      const DELTA_STATE_LIST& states = each.states;
      write_long(states.count());
      write_long(states.lookup(each.stream->get_active_ds()));
      for (int i = 0; i < states.count(); ++i) {
        const DELTA_STATE* state = states[i];
        write_long(states.lookup(state->prev()));
        write_long(states.lookup(state->next()));
        write_long(states.lookup(state->partner()));
        write_logical(state->backward());
        const auto& boards = each.boards[static_cast<size_t>(i)];
        write_long(static_cast<int32_t>(boards.size()));
        size_t at = 0;
        for (BULLETIN_BOARD* board = state->bb(); board; board = board->next(), ++at) {
          write_long(board->check_status());
          write_long(static_cast<int32_t>(boards[at].size()));
          for (const BULLETIN* bulletin : boards[at]) {
            file->write_pointer(list.lookup(bulletin->old_entity_ptr()));
            file->write_pointer(list.lookup(bulletin->new_entity_ptr()));
            write_logical(bulletin->no_change());
            write_logical(bulletin->attrib_only());
          }
        }
      }
    }
  });
}

outcome api_restore_history(FileInterface* file, ENTITY_LIST& entities, HISTORY_STREAM_LIST& streams) {
  if (!file) return outcome(SAVRES_NO_FILE);
  const FilePosition start = file->set_mark();
  std::string magic;
  const outcome peek = api_frame([&] {
    save_file_scope scope(file);
    magic = read_string();
  });
  if (!peek.ok()) return peek;
  if (magic == kKernelListMagic) {
    file->goto_mark(start);
    return api_restore_entity_list(file, entities);
  }
  return api_frame([&] {
    if (magic != kKernelHistoryMagic) sys_error(SAVRES_BAD_DATA, "not a kernel entity list or history");
    save_file_scope scope(file);
    const uint64_t first_serial = next_entity_serial();
    kernel_save::RestoreState state;
    kernel_save::RestoreState* const outer = kernel_save::current_restore();
    kernel_save::current_restore() = &state;
    std::vector<HISTORY_STREAM*> built;
    try {
      const int32_t version = read_long();
      if (version > kKernelSaveVersion) sys_error(SAVRES_BAD_VERSION, "kernel format " + std::to_string(version));
      if (version < 1) sys_error(SAVRES_BAD_DATA, "kernel format " + std::to_string(version));
      const double units = read_real();
      if (!(units > 0) || !std::isfinite(units)) sys_error(SAVRES_BAD_DATA, "units of the saved history");
      const int32_t listed = read_long();
      const int32_t stream_count = read_long();
      const int64_t count = file->read_length();
      if (listed < 0 || listed > count || count > INT32_MAX || stream_count < 0) sys_error(SAVRES_BAD_DATA, "counts of the saved history");
      state.end = file->end_mark();
      state.entity_count = static_cast<int32_t>(count);

      std::vector<ENTITY*> restored;
      {
        kernel_history::construction_scope restoring(kernel_history::Construction::kRestore);
        for (int64_t i = 0; i < count; ++i) {
          if (i % kInterruptEvery == 0) check_interrupt();
          restored.push_back(restore_entity_record());
        }
      }
      for (ENTITY* entity : restored) entity->fix_pointers(restored.data(), SCAN_UNKNOWN);

      // The entity table.
      std::vector<TableEntry> table(restored.size());
      for (TableEntry& entry : table) {
        entry.state = ReadIndex(kSavedLive, kSavedBackup + 1, "entity state");
        entry.stream = ReadIndex(-1, stream_count, "stream index");
        entry.use_count = read_long();
        entry.previous = ReadEntityIndex();
        if (entry.use_count < 0) Damaged("a negative use count");
      }
      for (int32_t i = 0; i < listed; ++i)
        if (table[static_cast<size_t>(i)].state != kSavedLive) Damaged("a listed entity that is not live");

      // The streams, read whole before anything is linked.
      std::vector<ReadStream> read;
      for (int32_t s = 0; s < stream_count; ++s) {
        ReadStream& each = read.emplace_back();
        const int32_t states = read_long();
        if (states < 1) Damaged("a stream without states");
        each.active = ReadIndex(0, states, "active state");
        for (int32_t i = 0; i < states; ++i) {
          if (i % kInterruptEvery == 0) check_interrupt();
          ReadState& ds = each.states.emplace_back();
          ds.prev = ReadIndex(-1, states, "state index");
          ds.next = ReadIndex(-1, states, "state index");
          ds.partner = ReadIndex(0, states, "state index");
          ds.backward = read_logical();
          const int32_t boards = read_long();
          if (boards < 0) Damaged("a negative number of boards");
          for (int32_t b = 0; b < boards; ++b) {
            ReadBoard& board = ds.boards.emplace_back();
            board.check_status = read_long();
            const int32_t bulletins = read_long();
            if (bulletins < 0) Damaged("a negative number of bulletins");
            for (int32_t k = 0; k < bulletins; ++k) {
              ReadBulletin bulletin;
              bulletin.old_index = ReadEntityIndex();
              bulletin.new_index = ReadEntityIndex();
              bulletin.no_change = read_logical();
              bulletin.attrib_only = read_logical();
              board.bulletins.push_back(bulletin);
            }
          }
        }
        CheckLinks(each);
      }

      // Bulletins naming saved entities: a change pairs a backup with an entity of its class and
      // id; every backup belongs to exactly one bulletin.
      std::vector<int32_t> uses(restored.size(), 0);
      for (const ReadStream& each : read)
        for (const ReadState& ds : each.states)
          for (const ReadBoard& board : ds.boards)
            for (const ReadBulletin& bulletin : board.bulletins) {
              const int32_t o = bulletin.old_index, n = bulletin.new_index;
              if (o < 0 && n < 0) Damaged("a bulletin about nothing");
              if (o >= 0 && n >= 0) {
                const TableEntry& backup = table[static_cast<size_t>(o)];
                const TableEntry& entity = table[static_cast<size_t>(n)];
                if (backup.state != kSavedBackup || entity.state == kSavedBackup) Damaged("a change without its backup");
                ENTITY* b = restored[static_cast<size_t>(o)];
                ENTITY* e = restored[static_cast<size_t>(n)];
                if (b->identity(0) != e->identity(0) || b->tag() != e->tag()) Damaged("a backup of another entity");
                ++uses[static_cast<size_t>(o)];
              } else if (table[static_cast<size_t>(o >= 0 ? o : n)].state == kSavedBackup) {
                Damaged("a backup without its entity");
              }
            }
      for (size_t i = 0; i < restored.size(); ++i)
        if (table[i].state == kSavedBackup && uses[i] != 1) Damaged("a backup that is not one bulletin's");
      for (size_t i = 0; i < restored.size(); ++i) {
        const int32_t previous = table[i].previous;
        if (previous < 0) continue;
        if (table[i].state == kSavedLive || !is_ATTRIB(restored[i]) || !is_ATTRIB(restored[static_cast<size_t>(previous)]))
          Damaged("a previous attribute where there is none");
      }
      // Ids are unique among the live entities of a stream.
      std::vector<std::unordered_set<tag_id_type>> ids(static_cast<size_t>(stream_count));
      for (size_t i = 0; i < restored.size(); ++i)
        if (table[i].state == kSavedLive && table[i].stream >= 0) {
          const tag_id_type tag = restored[i]->tag();
          if (tag <= 0 || !ids[static_cast<size_t>(table[i].stream)].insert(tag).second) Damaged("two live entities with one id");
        }
      std::vector<ENTITY*> live;
      for (size_t i = 0; i < restored.size(); ++i)
        if (table[i].state == kSavedLive) live.push_back(restored[i]);
      ATTRIB::link_chains(live.data(), live.size());
      // Nothing points to a backup, and the attributes of a live entity (its chain is whole now)
      // are live.
      std::unordered_map<const ENTITY*, int32_t> saved_state;
      for (size_t i = 0; i < restored.size(); ++i) saved_state.emplace(restored[i], table[i].state);
      auto state_of = [&](const ENTITY* entity) {
        auto it = saved_state.find(entity);
        return it == saved_state.end() ? -1 : it->second;
      };
      for (size_t i = 0; i < restored.size(); ++i) {
        ENTITY_LIST reached;
        restored[i]->copy_scan(reached, SCAN_DEEP_COPY, false);
        for (int k = 0; k < reached.count(); ++k)
          if (reached[k] && reached[k] != restored[i] && state_of(reached[k]) == kSavedBackup) Damaged("a pointer to a backup");
        if (table[i].state == kSavedLive)
          for (const ATTRIB* attribute = restored[i]->attrib(); attribute; attribute = attribute->next())
            if (state_of(attribute) != kSavedLive) Damaged("a live entity with an attribute that is not live");
      }

      // Everything holds: the entities join the model and the history, the streams are linked.
      for (int32_t s = 0; s < stream_count; ++s) built.push_back(kernel_history::new_stream());
      HISTORY_STREAM* defaults = get_default_stream(true);
      for (size_t i = 0; i < restored.size(); ++i) {
        ENTITY* entity = restored[i];
        const TableEntry& entry = table[i];
        HISTORY_STREAM* home = entry.stream >= 0 ? built[static_cast<size_t>(entry.stream)] : defaults;
        A::use_count(entity) = entry.use_count;
        kernel_history::tag_seen(entity->tag());
        if (entry.previous >= 0)
          A::previous_attrib(static_cast<ATTRIB*>(entity)) = static_cast<ATTRIB*>(restored[static_cast<size_t>(entry.previous)]);
        switch (entry.state) {
          case kSavedLive:
            if (entry.stream < 0) {
              kernel_history::adopt_live(entity, defaults, true);
            } else {
              A::state(entity) = kernel_history::kLive;
              kernel_history::change_live_count(1);
              A::history(entity) = home;
              kernel_history::table_add(entity);
            }
            break;
          case kSavedDead:
            A::state(entity) = kernel_history::kDead;
            A::losing(entity) = true;
            A::history(entity) = home;
            break;
          default:
            A::state(entity) = kernel_history::kBackup;
            break;
        }
      }
      // Entities that records made of their own join the default stream.
      for (ENTITY* entity : entities_made_since(first_serial))
        if (A::state(entity) == kernel_history::kPending) kernel_history::adopt_live(entity, defaults, true);
      for (int32_t s = 0; s < stream_count; ++s) {
        HISTORY_STREAM* stream = built[static_cast<size_t>(s)];
        const ReadStream& each = read[static_cast<size_t>(s)];
        std::vector<DELTA_STATE*> states{stream->get_root_ds()};
        for (size_t i = 1; i < each.states.size(); ++i) states.push_back(kernel_history::new_state(stream));
        auto at = [&](int32_t index) { return index < 0 ? nullptr : states[static_cast<size_t>(index)]; };
        for (size_t i = 0; i < each.states.size(); ++i) {
          const ReadState& ds = each.states[i];
          DELTA_STATE* made = states[i];
          A::prev(made) = at(ds.prev);
          A::next(made) = at(ds.next);
          A::partner(made) = at(ds.partner);
          A::backward(made) = ds.backward;
          for (const ReadBoard& saved_board : ds.boards) {
            BULLETIN_BOARD* board = kernel_history::add_board(made);
            board->set_check_status(saved_board.check_status);
            for (const ReadBulletin& saved : saved_board.bulletins) {
              ENTITY* old_entity = saved.old_index < 0 ? nullptr : restored[static_cast<size_t>(saved.old_index)];
              ENTITY* new_entity = saved.new_index < 0 ? nullptr : restored[static_cast<size_t>(saved.new_index)];
              BULLETIN* bulletin = kernel_history::add_bulletin(board, old_entity, new_entity);
              A::no_change(bulletin) = saved.no_change;
              A::attrib_only(bulletin) = saved.attrib_only;
              ENTITY* entity = bulletin->entity();
              if (A::state(entity) != kernel_history::kBackup) A::bulletin(entity) = bulletin;
            }
          }
        }
        A::active(stream) = states[static_cast<size_t>(each.active)];
      }
      // Lost entities that no bulletin holds are kept while the history may point to them.
      for (size_t i = 0; i < restored.size(); ++i)
        if (table[i].state == kSavedDead && A::refs(restored[i]) == 0)
          A::kept(A::history(restored[i])).push_back(restored[i]);

      FileInfo info;
      check_outcome(api_get_file_info(info));
      info.set_units(units);
      check_outcome(api_set_file_info(FileUnits, info));
      get_svres_callbacks_list().for_each(
          [&](svres_callbacks* callback) { callback->After_Restore(static_cast<int>(restored.size())); });
      for (int32_t i = 0; i < listed; ++i) entities.add(restored[static_cast<size_t>(i)]);
      for (HISTORY_STREAM* stream : built) streams.add(stream);
    } catch (...) {
      kernel_save::current_restore() = outer;
      DropStreams(built);
      std::vector<ENTITY*> made = entities_made_since(first_serial);
      for (auto it = made.rbegin(); it != made.rend(); ++it) destroy_entity(*it);
      throw;
    }
    kernel_save::current_restore() = outer;
  });
}
