// Histories in kernel save files: a stream of 50 states with branches read back by a second run
// of the test binary (with and without history), histories written by hand with one fault each,
// and every byte of a saved history damaged in turn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/kernel/binary_file.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/options.h"
#include "platform/kernel/history/history_api.h"
#include "platform/kernel/save/entity_save.h"
#include "platform/kernel/save/history_save.h"
#include "platform/kernel/tests/history_test_util.h"
#include "platform/kernel/testing/test_entities.h"
#include "platform/kernel/text_file.h"
#include "platform/win/diag.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

using history_test::Snapshot;
using history_test::Summary;

struct Form {
  const char* name;
  std::function<std::unique_ptr<FileInterface>(FILE*)> make;
};

void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

const Form kForms[] = {
    {"binary", [](FILE* f) { return std::unique_ptr<FileInterface>(new SabFile(f)); }},
    {"text", [](FILE* f) { return std::unique_ptr<FileInterface>(new SatFile(f)); }},
};

const Form& FormNamed(const std::string& name) { return name == "text" ? kForms[1] : kForms[0]; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FILE* FileOf(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

std::string Bytes(FILE* f) {
  std::string bytes;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

// Every state of the stream in list order: its index, what it records and the stream's snapshot
// there; the stream is left at the state it was at.
std::string WalkStates(HISTORY_STREAM* stream, uint64_t since) {
  DELTA_STATE_LIST list;
  stream->list_delta_states(list);
  DELTA_STATE* active = stream->get_active_ds();
  std::string text = "states " + std::to_string(list.count()) + " active " + std::to_string(list.lookup(active)) + '\n';
  for (int i = 0; i < list.count(); ++i) {
    if (!api_change_state(list[i]).ok()) return text + "roll failed";
    text += "state " + std::to_string(i) + ' ' + Summary(list[i]) + '\n' + Snapshot(stream, since);
  }
  if (!api_change_state(active).ok()) text += "roll back failed";
  return text;
}

// The restored entities by id, as Snapshot writes a stream's.
std::string ListSnapshot(const ENTITY_LIST& restored) {
  std::vector<ENTITY*> sorted;
  for (int i = 0; i < restored.count(); ++i) sorted.push_back(restored[i]);
  std::sort(sorted.begin(), sorted.end(), [](ENTITY* a, ENTITY* b) { return a->tag() < b->tag(); });
  ENTITY_LIST list;
  std::string text = "ids";
  for (ENTITY* e : sorted) {
    list.add(e);
    text += ' ' + std::to_string(e->tag());
  }
  return text + '\n' + kernel_test::dump_entities(list);
}

// The child side of the second-run test: restores the files named by the environment and writes
// what it finds.
TEST(HistorySaveChild, RestoreAndWalk) {
  const char* history = std::getenv("KOR_HISTORY_PATH");
  const char* plain = std::getenv("KOR_HISTORY_PLAIN_PATH");
  const char* form = std::getenv("KOR_HISTORY_FORM");
  const char* dump = std::getenv("KOR_HISTORY_DUMP_PATH");
  if (!history || !plain || !form || !dump) GTEST_SKIP() << "runs as the second run of a history save test";
  kernel_test::register_test_types();
  std::string text;
  {
    const uint64_t since = next_entity_serial();
    FILE* f = std::fopen(history, "rb");
    ASSERT_NE(f, nullptr);
    auto file = FormNamed(form).make(f);
    ENTITY_LIST listed;
    HISTORY_STREAM_LIST streams;
    const outcome result = api_restore_history(file.get(), listed, streams);
    std::fclose(f);
    ASSERT_TRUE(result.ok()) << find_err_mess(result.error_number());
    ASSERT_EQ(streams.count(), 1);
    EXPECT_EQ(check_history_stream(streams[0], 3), 0);
    text += WalkStates(streams[0], since);
  }
  {
    FILE* f = std::fopen(plain, "rb");
    ASSERT_NE(f, nullptr);
    auto file = FormNamed(form).make(f);
    ENTITY_LIST restored;
    HISTORY_STREAM_LIST streams;
    const outcome result = api_restore_history(file.get(), restored, streams);
    std::fclose(f);
    ASSERT_TRUE(result.ok()) << find_err_mess(result.error_number());
    EXPECT_EQ(streams.count(), 0);
    text += "without history\n" + ListSnapshot(restored);
  }
  std::ofstream(dump, std::ios::binary) << text;
}

class HistorySave : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    kernel_test::register_test_types();
    ASSERT_TRUE(api_clear_default_stream().ok());
    since_ = next_entity_serial();
  }
  uint64_t since_ = 0;
};

// A stream of 50 states with branches, saved with and without history and read back by a second
// run: every state in list order gives the same snapshot (ids included) and records the same
// bulletins; without history the live entities come back.
TEST_P(HistorySave, StreamReadsBackInASecondRun) {
  HISTORY_STREAM* mine = nullptr;
  ASSERT_TRUE(api_create_history(mine).ok());
  history_test::Changer changer(7, mine, since_);
  for (int i = 0; i < 50; ++i) {
    if (i % 9 == 8) {
      DELTA_STATE_LIST list;
      mine->list_delta_states(list);
      ASSERT_TRUE(api_change_state(list[static_cast<int>(changer.Next(static_cast<uint32_t>(list.count())))]).ok());
    }
    changer.Bracket(1 + static_cast<int>(changer.Next(4)));
    ASSERT_NE(note_state(mine), nullptr);
  }
  DELTA_STATE_LIST list;
  mine->list_delta_states(list);
  ASSERT_EQ(list.count(), 51);
  ASSERT_EQ(check_history_stream(mine, 3), 0);

  const std::string dir = std::filesystem::temp_directory_path() / ("kernel_history_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string history = dir + "/history." + GetParam().name, plain = dir + "/plain." + GetParam().name;
  const std::string dump = dir + "/dump.txt";
  HISTORY_STREAM_LIST streams;
  streams.add(mine);
  for (const auto& [path, with_history] : {std::pair{history, true}, std::pair{plain, false}}) {
    FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    auto file = GetParam().make(f);
    const outcome saved = api_save_history(file.get(), ENTITY_LIST(), streams, with_history);
    std::fclose(f);
    ASSERT_TRUE(saved.ok()) << find_err_mess(saved.error_number());
  }
  const std::string expected =
      WalkStates(mine, since_) + "without history\n" + Snapshot(mine, since_);

  setenv("KOR_HISTORY_PATH", history.c_str(), 1);
  setenv("KOR_HISTORY_PLAIN_PATH", plain.c_str(), 1);
  setenv("KOR_HISTORY_FORM", GetParam().name, 1);
  setenv("KOR_HISTORY_DUMP_PATH", dump.c_str(), 1);
  win::LaunchOptions options;
  options.timeoutMs = 120000;
  options.killOnTimeout = true;
  const win::LaunchResult run =
      win::LaunchProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=HistorySaveChild.RestoreAndWalk"}, options);
  unsetenv("KOR_HISTORY_PATH");
  ASSERT_EQ(run.status, win::LaunchStatus::Exited);
  EXPECT_EQ(run.exitCode, 0u);
  const std::string found = ReadFile(dump);
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_TRUE(found == expected) << "the restored history differs from the saved one";
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(api_delete_history(mine).ok());
}

INSTANTIATE_TEST_SUITE_P(Forms, HistorySave, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) { return info.param.name; });

// A history written by hand: entity records, the entity table and one stream.
struct HandRecord {
  int32_t id;
  int32_t number;
  int32_t state;   // 0 live, 1 lost, 2 backup
  int32_t stream;  // -1 none
};

struct HandBulletin {
  int32_t old_index, new_index;
};

struct HandState {
  int32_t prev, next, partner;
  bool backward;
  std::vector<HandBulletin> bulletins;  // on one board
};

struct HandHistory {
  int32_t listed = 0;
  std::vector<HandRecord> records;
  int32_t active = 1;
  std::vector<HandState> states;
};

// E (id 5, live), its backup, and D (id 6, made by a state that was rolled back): the root, s1
// changing E (applied) and s2 making D (a branch beside s1, rolled back).
HandHistory ValidHistory() {
  HandHistory h;
  h.records = {{5, 1, 0, 0}, {5, 0, 2, -1}, {6, 2, 1, 0}};
  h.states = {{1, -1, 0, true, {}}, {-1, 0, 2, true, {{1, 0}}}, {-1, 0, 1, false, {{2, -1}}}};
  return h;
}

std::string WriteHand(const HandHistory& h) {
  FILE* f = std::tmpfile();
  {
    SabFile file(f);
    file.write_string(kKernelHistoryMagic, std::strlen(kKernelHistoryMagic));
    file.write_long(1);
    file.write_double(1.0);
    file.write_long(h.listed);
    file.write_long(1);
    file.write_length(static_cast<uint32_t>(h.records.size()));
    for (const HandRecord& r : h.records) {
      kernel_test::test_record record;
      record.chain = {{"test_entity", 1}};
      record.fields = kernel_test::base_entity_fields(r.id);
      record.fields.push_back(r.number);
      record.fields.push_back(kernel_test::pointer_field{-1});
      kernel_test::write_record(&file, record);
    }
    for (const HandRecord& r : h.records) {
      file.write_long(r.state);
      file.write_long(r.stream);
      file.write_long(0);
      file.write_pointer(-1);
    }
    file.write_long(static_cast<int32_t>(h.states.size()));
    file.write_long(h.active);
    for (const HandState& s : h.states) {
      file.write_long(s.prev);
      file.write_long(s.next);
      file.write_long(s.partner);
      file.write_logical(s.backward, "F", "T");
      file.write_long(s.bulletins.empty() ? 0 : 1);
      if (s.bulletins.empty()) continue;
      file.write_long(0);
      file.write_long(static_cast<int32_t>(s.bulletins.size()));
      for (const HandBulletin& b : s.bulletins) {
        file.write_pointer(b.old_index);
        file.write_pointer(b.new_index);
        file.write_logical(false, "F", "T");
        file.write_logical(false, "F", "T");
      }
    }
  }
  const std::string bytes = Bytes(f);
  std::fclose(f);
  return bytes;
}

outcome RestoreBytes(const std::string& bytes, ENTITY_LIST& listed, HISTORY_STREAM_LIST& streams) {
  FILE* f = FileOf(bytes);
  SabFile file(f);
  const outcome result = api_restore_history(&file, listed, streams);
  std::fclose(f);
  return result;
}

// What a failed restore must leave as it was.
std::string Untouched() {
  HISTORY_STREAM* defaults = get_default_stream();
  DELTA_STATE_LIST list;
  defaults->list_delta_states(list);
  return std::to_string(allocated_entity_count()) + ' ' + std::to_string(live_entity_count()) + ' ' +
         std::to_string(list.count()) + ' ' + std::to_string(defaults->get_current_ds()->bulletin_count()) + ' ' +
         std::to_string(check_history_stream(defaults, 3));
}

TEST(HistoryRestore, HandWrittenHistoryRestoresAndRolls) {
  kernel_test::register_test_types();
  ASSERT_TRUE(api_clear_default_stream().ok());
  const std::string before = Untouched();
  ENTITY_LIST listed;
  HISTORY_STREAM_LIST streams;
  ASSERT_TRUE(RestoreBytes(WriteHand(ValidHistory()), listed, streams).ok());
  ASSERT_EQ(streams.count(), 1);
  HISTORY_STREAM* stream = streams[0];
  EXPECT_EQ(check_history_stream(stream, 3), 0);
  ENTITY* e = stream->find_entity(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(e)->number(), 1);
  EXPECT_EQ(stream->find_entity(6), nullptr);
  DELTA_STATE_LIST list;
  stream->list_delta_states(list);
  ASSERT_TRUE(api_change_state(list[2]).ok());
  EXPECT_EQ(static_cast<TEST_ENTITY*>(e)->number(), 0);
  ENTITY* d = stream->find_entity(6);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(d)->number(), 2);
  // New entities get ids above the restored ones.
  ENTITY* fresh = new TEST_ENTITY(0);
  EXPECT_GT(fresh->tag(), 6);
  fresh->lose();
  ASSERT_TRUE(api_delete_history(stream).ok());
  ASSERT_TRUE(api_clear_default_stream().ok());
  EXPECT_EQ(Untouched(), before);
}

// Each history has one fault; the restore fails with SAVRES_BAD_DATA and leaves nothing.
TEST(HistoryRestore, DamagedStreamsFailBeforeAnythingIsLinked) {
  kernel_test::register_test_types();
  ASSERT_TRUE(api_clear_default_stream().ok());
  struct Case {
    const char* name;
    std::function<void(HandHistory&)> damage;
  };
  const Case cases[] = {
      {"active state out of range", [](HandHistory& h) { h.active = 3; }},
      {"state index out of range", [](HandHistory& h) { h.states[1].next = 7; }},
      {"older neighbours in a cycle",
       [](HandHistory& h) {
         h.states[0].prev = -1;
         h.states[1] = {2, 2, 1, true, {{1, 0}}};
         h.states[2] = {1, 1, 2, false, {{2, -1}}};
       }},
      {"partner of two states", [](HandHistory& h) { h.states[1].partner = 1; }},
      {"root without its newer neighbour", [](HandHistory& h) { h.states[0].prev = -1; }},
      {"states out of link order", [](HandHistory& h) { h.states[0].prev = 2; }},
      {"root with an older neighbour", [](HandHistory& h) { h.states[0].next = 1; }},
      {"bulletin naming an entity not saved", [](HandHistory& h) { h.states[1].bulletins[0].old_index = 9; }},
      {"bulletin about nothing", [](HandHistory& h) { h.states[2].bulletins[0] = {-1, -1}; }},
      {"change without a backup", [](HandHistory& h) { h.states[1].bulletins[0].old_index = 2; }},
      {"backup of another entity", [](HandHistory& h) { h.records[1].id = 7; }},
      {"backup of two bulletins", [](HandHistory& h) { h.states[2].bulletins.push_back({1, 0}); }},
      {"backup of no bulletin", [](HandHistory& h) { h.states[1].bulletins[0].old_index = -1; }},
      {"backup as the live side", [](HandHistory& h) { h.states[2].bulletins[0] = {-1, 1}; }},
      {"listed entity that is a backup", [](HandHistory& h) { h.listed = 2; }},
      {"two live entities with one id",
       [](HandHistory& h) {
         h.records[2].id = 5;
         h.records[2].state = 0;
       }},
      {"entity state out of range", [](HandHistory& h) { h.records[0].state = 3; }},
      {"stream index out of range", [](HandHistory& h) { h.records[0].stream = 4; }},
  };
  const std::string before = Untouched();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandHistory h = ValidHistory();
    c.damage(h);
    ENTITY_LIST listed;
    HISTORY_STREAM_LIST streams;
    const outcome result = RestoreBytes(WriteHand(h), listed, streams);
    EXPECT_EQ(result.error_number(), SAVRES_BAD_DATA);
    EXPECT_EQ(streams.count(), 0);
    EXPECT_EQ(listed.count(), 0);
    EXPECT_EQ(Untouched(), before);
  }
}

// Every byte of a small saved history damaged in turn: each restore fails with a kernel error and
// leaves nothing, or gives streams that can be rolled and deleted again (under AddressSanitizer).
TEST(HistoryRestore, DamagedBytesNeverBreakTheRestore) {
  kernel_test::register_test_types();
  ASSERT_TRUE(api_clear_default_stream().ok());
  const uint64_t since = next_entity_serial();
  HISTORY_STREAM* mine = nullptr;
  ASSERT_TRUE(api_create_history(mine).ok());
  history_test::Changer changer(3, mine, since);
  for (int i = 0; i < 6; ++i) {
    if (i == 4) {
      DELTA_STATE_LIST list;
      mine->list_delta_states(list);
      ASSERT_TRUE(api_change_state(list[2]).ok());
    }
    changer.Bracket(3);
    note_state(mine);
  }
  HISTORY_STREAM_LIST saved;
  saved.add(mine);
  FILE* whole = std::tmpfile();
  {
    SabFile file(whole);
    ASSERT_TRUE(api_save_history(&file, ENTITY_LIST(), saved).ok());
  }
  const std::string bytes = Bytes(whole);
  std::fclose(whole);
  ASSERT_TRUE(api_delete_history(mine).ok());
  ASSERT_TRUE(api_clear_default_stream().ok());

  option_header* logging = find_option("logging");
  logging->push(0);
  win::DiagnosticSink previous = win::SetDiagnosticSink([](std::u16string_view) {});
  const std::string before = Untouched();
  int failed = 0, restored = 0;
  for (size_t at = 0; at < bytes.size(); ++at)
    for (unsigned char flip : {0x01, 0x80}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      const uint64_t serial = next_entity_serial();
      ENTITY_LIST listed;
      HISTORY_STREAM_LIST streams;
      const outcome result = RestoreBytes(damaged, listed, streams);
      if (!result.ok()) {
        ++failed;
        ASSERT_EQ(streams.count(), 0);
        ASSERT_EQ(Untouched(), before) << at;
        continue;
      }
      ++restored;
      for (int i = 0; i < streams.count(); ++i) {
        DELTA_STATE_LIST list;
        streams[i]->list_delta_states(list);
        for (int k = 0; k < list.count(); ++k) api_change_state(list[k]);
        ASSERT_TRUE(api_delete_history(streams[i]).ok());
      }
      for (ENTITY* e : entities_made_since(serial)) destroy_entity(e);
      ASSERT_EQ(Untouched(), before) << at;
    }
  win::SetDiagnosticSink(previous);
  logging->pop();
  EXPECT_GT(failed, 0);
  EXPECT_GT(restored, 0);
}

}  // namespace
