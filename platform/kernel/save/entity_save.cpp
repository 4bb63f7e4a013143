#include "platform/kernel/save/entity_save.h"

#include <cmath>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/history/history_internal.h"
#include "platform/kernel/save/record_io.h"
#include "platform/kernel/save/save_state.h"
#include "platform/win/diag.h"
#include "platform/win/text.h"

namespace {
// No record is shorter: a type chain of one short name, the length, the base entity's two
// fields and the end marker.
constexpr int64_t kMinRecordBytes = 16;
// Long loops look for an interruption this often.
constexpr int kInterruptEvery = 256;

FileInfo& CurrentFileInfo() {
  static FileInfo info;
  return info;
}

std::string ChainText(const std::vector<std::string>& chain_from_level_1) {
  std::string text;
  for (size_t i = chain_from_level_1.size(); i-- > 0;) {
    text += chain_from_level_1[i];
    if (i) text += '/';
  }
  return text;
}

// The end of the current record; the base entity's save_common has begun its body.
kernel_save::RecordFrame& OpenFrame(const char* who) {
  auto& frames = kernel_save::record_frames();
  if (frames.empty()) sys_error(SAVRES_BAD_DATA, std::string(who) + " outside an entity record");
  return frames.back();
}

// Frees every entity made since a serial, newest first, without events: they never became part
// of a model.
void FreeMadeSince(uint64_t serial) {
  std::vector<ENTITY*> made = entities_made_since(serial);
  for (auto it = made.rbegin(); it != made.rend(); ++it) destroy_entity(*it);
}
}  // namespace

namespace kernel_save {
std::vector<RecordFrame>& record_frames() {
  static std::vector<RecordFrame> frames;
  return frames;
}

RestoreState*& current_restore() {
  static RestoreState* state = nullptr;
  return state;
}

StreamSave*& current_stream_save() {
  static StreamSave* save = nullptr;
  return save;
}
}  // namespace kernel_save

void save_begin() { kernel_save::record_frames().emplace_back(); }

void save_end() {
  kernel_save::RecordFrame& frame = OpenFrame("save_end");
  if (!frame.body_started) sys_error(SAVRES_BAD_DATA, "entity record without the base entity's part");
  FileInterface* file = current_save_file();
  const FilePosition body_end = file->set_mark();
  file->write_end_of_record();
  const FilePosition after = file->set_mark();
  if (body_end < frame.body_start) sys_error(SAVRES_BAD_DATA, "save file position went back");
  file->goto_mark(frame.length_mark);
  file->write_length(static_cast<uint32_t>(body_end - frame.body_start));
  file->goto_mark(after);
  kernel_save::record_frames().pop_back();
}

void ENTITY::save(ENTITY_LIST& list) const {
  save_begin();
  save_common(list);
  save_end();
}

void ENTITY::save_common(ENTITY_LIST& list) const {
  kernel_save::RecordFrame& frame = OpenFrame("save_common");
  // The chain written must be this entity's own: every class names itself at its level, down
  // to level 1. A class that forgets its write_id_level is caught here, not by a reader.
  const restore_def* own = find_restore_def(identity(0));
  bool fits = own && !frame.body_started && static_cast<int>(frame.chain.size()) == own->level();
  for (size_t i = 0; fits && i < frame.chain.size(); ++i) {
    const restore_def* at = find_restore_def(identity(frame.chain[i].second));
    fits = at && frame.chain[i].first == at->name();
  }
  if (!fits) sys_error(SAVRES_BAD_DATA, std::string(type_name()) + " writes a type chain that is not its own");
  FileInterface* file = current_save_file();
  frame.length_mark = file->set_mark();
  file->write_length(0);
  frame.body_start = file->set_mark();
  frame.body_started = true;
  write_int(tag());
  // The chain of a saved entity holds its savable attributes only.
  const ATTRIB* first = m_attrib;
  while (first && !first->savable()) first = first->next();
  write_ptr(first, list);
}

void ENTITY::restore_common() {
  const tag_id_type saved = read_int();
  if (kernel_save::RestoreState* restore = kernel_save::current_restore()) restore->saved_id = saved;
  // A restored entity keeps its id (history/history_internal.h, adopt_live).
  if (m_state == kernel_history::kPending) m_tag = saved;
  m_attrib = reinterpret_cast<ATTRIB*>(read_ptr());
}

tag_id_type restoring_saved_id() {
  const kernel_save::RestoreState* restore = kernel_save::current_restore();
  return restore ? restore->saved_id : -1;
}

ENTITY* restore_entity_record() {
  FileInterface* file = current_save_file();
  kernel_save::RestoreState* restore = kernel_save::current_restore();
  kernel_save::RestoreState local;
  if (!restore) restore = &local;
  if (restore->depth >= kMaxRestoreDepth) sys_error(SAVRES_BAD_DATA, "records nested too deep");
  struct Depth {
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    int& depth;
  } depth(restore->depth);

  std::string name;
  int level = 0;
  file->read_id_level(name, level);
  if (level > kMaxDerivationLevel) sys_error(SAVRES_BAD_DATA, "type chain deeper than the kernel allows");
  std::vector<std::string> chain(static_cast<size_t>(level));
  chain[static_cast<size_t>(level - 1)] = name;
  for (int expected = level - 1; expected >= 1; --expected) {
    int got = 0;
    file->read_id_level(name, got);
    if (got != expected) sys_error(SAVRES_BAD_DATA, "type chain of " + chain.back() + " out of order");
    chain[static_cast<size_t>(expected - 1)] = name;
  }
  const std::string described = ChainText(chain);
  const int64_t length = file->read_length();
  const FilePosition start = file->set_mark();
  if (start < 0) sys_error(SAVRES_BAD_DATA, "save file without positions");
  const int64_t record_end = start + length;
  if (restore->end >= 0 && record_end > restore->end) sys_error(SAVRES_UNEXPECTED_END, "record of " + described);

  int matched = 0;
  const restore_def* def = find_restore_def(chain, matched);
  if (!def) sys_error(SAVRES_UNKNOWN_TYPE, described);

  ENTITY* entity = nullptr;
  try {
    entity = def->restore()();
  } catch (const kernel_error& error) {
    // Say which record failed, unless a deeper record said already.
    if (error.info() && !error.info()->detail().empty()) throw;
    sys_error(error.error_number(), std::string("record of ") + def->name());
  }
  const FilePosition here = file->set_mark();
  if (matched == level) {
    if (here != record_end || !file->read_end_of_record())
      sys_error(SAVRES_BAD_DATA, std::string(def->name()) + " read " + (here < record_end ? "less" : "more") +
                                     " than its record");
  } else {
    if (here > record_end)
      sys_error(SAVRES_BAD_DATA, std::string(def->name()) + " read more than the record of " + described);
    file->goto_mark(static_cast<FilePosition>(record_end));
    if (!file->read_end_of_record()) sys_error(SAVRES_BAD_DATA, "record of " + described + " without its end");
    win::Diagnostic(win::ToUtf16("kernel restore: " + described + " is not registered; restored as " +
                                 def->name() + ", " + std::to_string(record_end - here) + " bytes skipped"));
  }
  return entity;
}

svres_callbacks::~svres_callbacks() = default;
void svres_callbacks::Before_Save() {}
void svres_callbacks::After_Restore(int) {}

svres_callback_list& get_svres_callbacks_list() {
  static svres_callback_list list;
  return list;
}

outcome api_set_file_info(unsigned long mask, const FileInfo& info) {
  return api_frame([&] {
    if (mask & FileUnits) {
      if (!(info.units() > 0) || !std::isfinite(info.units()))
        sys_error(spaacis_api_errmod.message_code(0), "units must be positive");
      CurrentFileInfo().set_units(info.units());
    }
  });
}

outcome api_get_file_info(FileInfo& info) {
  return api_frame([&] { info = CurrentFileInfo(); });
}

outcome api_save_entity_list(FileInterface* file, const ENTITY_LIST& entities) {
  return api_frame([&] {
    if (!file) sys_error(SAVRES_NO_FILE);
    save_file_scope scope(file);
    get_svres_callbacks_list().for_each([](svres_callbacks* callback) { callback->Before_Save(); });
    ENTITY_LIST list;
    for (int i = 0; i < entities.count(); ++i) {
      ENTITY* entity = entities[i];
      if (!entity) continue;
      if (!is_live_entity(entity)) sys_error(SAVRES_BAD_DATA, "the list holds an entity that is not alive");
      if (entity->savable()) list.add(entity);
    }
    write_string(kKernelListMagic);
    write_long(kKernelSaveVersion);
    write_real(CurrentFileInfo().units());
    write_long(list.count());
    const FilePosition count_mark = file->set_mark();
    file->write_length(0);
    // Records a failed save left open are dropped with it.
    auto& frames = kernel_save::record_frames();
    struct Frames {
      ~Frames() { frames.resize(depth); }
      std::vector<kernel_save::RecordFrame>& frames;
      size_t depth;
    } keep{frames, frames.size()};
    // The list grows while it is saved: records add the entities they point to.
    for (int i = 0; i < list.count(); ++i) {
      if (i % kInterruptEvery == 0) check_interrupt();
      list[i]->save(list);
    }
    const FilePosition end = file->set_mark();
    file->goto_mark(count_mark);
    file->write_length(static_cast<uint32_t>(list.count()));
    file->goto_mark(end);
  });
}

outcome api_restore_entity_list(FileInterface* file, ENTITY_LIST& entities) {
  return api_frame([&] {
    if (!file) sys_error(SAVRES_NO_FILE);
    save_file_scope scope(file);
    const uint64_t first_serial = next_entity_serial();
    kernel_save::RestoreState state;
    kernel_save::RestoreState* const outer = kernel_save::current_restore();
    kernel_save::current_restore() = &state;
    try {
      if (read_string() != kKernelListMagic) sys_error(SAVRES_BAD_DATA, "not a kernel entity list");
      const int32_t version = read_long();
      if (version > kKernelSaveVersion) sys_error(SAVRES_BAD_VERSION, "kernel format " + std::to_string(version));
      if (version < 1) sys_error(SAVRES_BAD_DATA, "kernel format " + std::to_string(version));
      const double units = read_real();
      if (!(units > 0) || !std::isfinite(units)) sys_error(SAVRES_BAD_DATA, "units of the saved list");
      const int32_t listed = read_long();
      const int64_t count = file->read_length();
      if (listed < 0 || listed > count || count > INT32_MAX) sys_error(SAVRES_BAD_DATA, "entity count");
      state.end = file->end_mark();
      if (state.end >= 0 && count > (state.end - file->set_mark()) / kMinRecordBytes)
        sys_error(SAVRES_UNEXPECTED_END, "entity count beyond the end of the file");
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
      ATTRIB::link_chains(restored.data(), restored.size());
      // The restored entities join the default stream, logged as created.
      HISTORY_STREAM* stream = get_default_stream(true);
      for (ENTITY* entity : entities_made_since(first_serial))
        if (kernel_history::access::state(entity) == kernel_history::kPending) kernel_history::adopt_live(entity, stream, true);

      FileInfo info = CurrentFileInfo();
      info.set_units(units);
      CurrentFileInfo() = info;
      get_svres_callbacks_list().for_each(
          [&](svres_callbacks* callback) { callback->After_Restore(static_cast<int>(restored.size())); });
      for (int32_t i = 0; i < listed; ++i) entities.add(restored[static_cast<size_t>(i)]);
    } catch (...) {
      kernel_save::current_restore() = outer;
      FreeMadeSince(first_serial);
      throw;
    }
    kernel_save::current_restore() = outer;
  });
}
