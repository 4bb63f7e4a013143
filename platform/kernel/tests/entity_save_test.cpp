// Entity lists in kernel save files: a large list read back by a second process, records of
// classes that share a save name, callbacks and units, and damaged files, which fail with the
// kernel's errors and leave no restored entity behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/kernel/binary_file.h"
#include "platform/kernel/core/attrib_tag.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/generic_attrib.h"
#include "platform/kernel/core/kernel_types.h"
#include "platform/kernel/save/entity_save.h"
#include "platform/kernel/save/record_io.h"
#include "platform/kernel/tests/shared_name_classes.h"
#include "platform/kernel/testing/test_entities.h"
#include "platform/kernel/text_file.h"
#include "platform/win/diag.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

ENTITY_TYPE_DECL(FORGETFUL_ENTITY)

// A class that forgets to name itself in its record.
class FORGETFUL_ENTITY : public TEST_ENTITY {
 public:
  FORGETFUL_ENTITY() = default;
  FORGETFUL_ENTITY(const FORGETFUL_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(FORGETFUL_ENTITY)

 protected:
  ~FORGETFUL_ENTITY() override = default;
};

ENTITY_TYPE_DEF(FORGETFUL_ENTITY, TEST_ENTITY, "forgetful_entity", 2)
void FORGETFUL_ENTITY::save_common(ENTITY_LIST& list) const { TEST_ENTITY::save_common(list); }
void FORGETFUL_ENTITY::restore_common() { TEST_ENTITY::restore_common(); }
void FORGETFUL_ENTITY::copy_common(ENTITY_LIST& list, const FORGETFUL_ENTITY* from, SCAN_TYPE reason) {
  TEST_ENTITY::copy_common(list, from, reason);
}

namespace {

using namespace kernel_test;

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

std::string ReadAll(FILE* f) {
  std::string bytes;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

FILE* FileOf(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

void RegisterAll() {
  ASSERT_TRUE(register_kernel_core_types());
  ASSERT_TRUE(register_test_types());
  ASSERT_TRUE(register_shared_name_classes());
}

// Loses the listed entities (their attributes go with them) and the tags they carried, which
// outlive them.
void LoseAll(const ENTITY_LIST& list) {
  std::vector<ENTITY*> tags;
  for (int i = 0; i < list.count(); ++i)
    if (ENTITY* e = list[i])
      for (ATTRIB* a = e->attrib(); a; a = a->next())
        if (is_ATTRIB_TAG(a)) tags.push_back(a);
  for (int i = 0; i < list.count(); ++i)
    if (ENTITY* e = list[i]; e && is_live_entity(e)) e->lose();
  for (ENTITY* tag : tags) tag->lose();
}

// n entities of the three test classes, with pointers between them (cycles included), generic
// attributes of every kind, recording attributes and a tag.
ENTITY_LIST MakeList(int n) {
  std::vector<TEST_ENTITY*> made;
  made.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (i % 3) {
      case 0: made.push_back(new TEST_ENTITY(i)); break;
      case 1:
        made.push_back(new TEST_ENTITY_GEOM(i, i / 7.0, SPAposition(i, -i, 0.1 * i), SPAvector(1, i, 0),
                                            rotate_transf(i * 0.01, SPAvector(0, 0, 1)) * translate_transf(SPAvector(i, 0, 0))));
        break;
      default: made.push_back(new TEST_ENTITY_TEXT(i, "text " + std::to_string(i) + (i % 2 ? " \n@1 x" : ""), i % 2)); break;
    }
  }
  for (int i = 0; i < n; ++i) {
    TEST_ENTITY* e = made[static_cast<size_t>(i)];
    e->set_link(made[static_cast<size_t>((i * 7 + 3) % n)]);
    if (i % 3 == 2) static_cast<TEST_ENTITY_TEXT*>(e)->set_second(made[static_cast<size_t>((i + 1) % n)]);
    if (i % 4 == 0) new ATTRIB_GEN_INTEGER(e, "number", i, SplitLose, MergeKeepLost, TransLose, CopyCopy);
    if (i % 5 == 0) new ATTRIB_GEN_ENTITY(e, "other", made[static_cast<size_t>(i / 2)]);
    if (i % 6 == 0) new ATTRIB_GEN_REAL(e, "real", 1.0 / (i + 1));
    if (i % 7 == 0) new ATTRIB_GEN_STRING(e, "name with blanks", ("string " + std::to_string(i)).c_str());
    if (i % 8 == 0) new TEST_ATTRIB(e, i, i % 16 == 0);
    if (i % 50 == 0) new ATTRIB_TAG(e, i % 100 == 0);
  }
  ENTITY_LIST list;
  for (TEST_ENTITY* e : made) list.add(e);
  return list;
}

outcome Save(const Form& form, FILE* f, const ENTITY_LIST& list) {
  auto file = form.make(f);
  return api_save_entity_list(file.get(), list);
}

outcome Restore(const Form& form, FILE* f, ENTITY_LIST& out) {
  std::rewind(f);
  auto file = form.make(f);
  return api_restore_entity_list(file.get(), out);
}

class EntitySave : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    RegisterAll();
    live_ = live_entity_count();
  }
  void TearDown() override { EXPECT_EQ(live_entity_count(), live_); }
  size_t live_ = 0;
};

// The child side of the second-process test: restores the file named by the environment and
// writes the dump of what it restored.
TEST(EntitySaveChild, RestoreAndDump) {
  const char* path = std::getenv("KOR_KERNEL_SAVE_PATH");
  const char* form = std::getenv("KOR_KERNEL_SAVE_FORM");
  const char* dump = std::getenv("KOR_KERNEL_DUMP_PATH");
  if (!path || !form || !dump) GTEST_SKIP() << "runs as the second process of a save test";
  RegisterAll();
  const size_t live = live_entity_count();
  const uint64_t serial = next_entity_serial();
  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  ENTITY_LIST restored;
  const outcome result = Restore(FormNamed(form), f, restored);
  std::fclose(f);
  ASSERT_TRUE(result.ok()) << find_err_mess(result.error_number());
  std::ofstream(dump, std::ios::binary) << dump_entities(restored);
  for (ENTITY* e : entities_made_since(serial))
    if (is_live_entity(e) && !e->owner()) e->lose();
  EXPECT_EQ(live_entity_count(), live);
}

TEST_P(EntitySave, LargeListReadsBackInASecondProcess) {
  const std::string dir = std::filesystem::temp_directory_path() / ("kernel_save_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/list." + GetParam().name, dump_path = dir + "/dump.txt";
  std::string before;
  {
    ENTITY_LIST list = MakeList(100000);
    before = dump_entities(list);
    // Saved into memory first: records are finished by going back in the file, which costs a
    // system call each time on a disk file.
    char* bytes = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&bytes, &size);
    ASSERT_NE(memory, nullptr);
    const outcome saved = Save(GetParam(), memory, list);
    std::fclose(memory);
    std::ofstream(path, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
    std::free(bytes);
    ASSERT_TRUE(saved.ok()) << find_err_mess(saved.error_number());
    LoseAll(list);
  }
  setenv("KOR_KERNEL_SAVE_PATH", path.c_str(), 1);
  setenv("KOR_KERNEL_SAVE_FORM", GetParam().name, 1);
  setenv("KOR_KERNEL_DUMP_PATH", dump_path.c_str(), 1);
  win::LaunchOptions options;
  options.timeoutMs = 240000;
  options.killOnTimeout = true;
  const win::LaunchResult run =
      win::LaunchProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=EntitySaveChild.RestoreAndDump"}, options);
  unsetenv("KOR_KERNEL_SAVE_PATH");
  ASSERT_EQ(run.status, win::LaunchStatus::Exited);
  EXPECT_EQ(run.exitCode, 0u);
  std::string after(std::filesystem::file_size(dump_path), '\0');
  std::ifstream(dump_path, std::ios::binary).read(after.data(), static_cast<std::streamsize>(after.size()));
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before) << "the restored list differs from the saved one";
  std::filesystem::remove_all(dir);
}

class RecordingCallback : public svres_callbacks {
 public:
  void Before_Save() override { ++saves; }
  void After_Restore(int restored) override { restores.push_back(restored); }
  int saves = 0;
  std::vector<int> restores;
};

TEST_P(EntitySave, SharedNamesUnitsAndCallbacks) {
  ENTITY_LIST list = MakeList(12);
  auto* five = new SHARED_FIVE(4, 5);
  auto* six = new SHARED_SIX(40, 50, "six");
  five->set_link(six);
  new TEST_ATTRIB(six, 66);
  list.add(five);
  list.add(six);
  // A tag whose origin was lost, named only by an attribute.
  auto* gone = new TEST_ENTITY(99);
  auto* tag = new ATTRIB_TAG(gone);
  gone->lose();
  new ATTRIB_GEN_ENTITY(list[0], "tag", tag);
  const std::string before = dump_entities(list);

  RecordingCallback callback;
  get_svres_callbacks_list().add(&callback);
  FileInfo info;
  info.set_units(25.4);
  ASSERT_TRUE(api_set_file_info(FileUnits, info).ok());
  FILE* f = std::tmpfile();
  ASSERT_TRUE(Save(GetParam(), f, list).ok());
  info.set_units(1.0);
  ASSERT_TRUE(api_set_file_info(FileUnits, info).ok());
  info.set_units(0);
  EXPECT_FALSE(api_set_file_info(FileUnits, info).ok());

  ENTITY_LIST restored;
  const outcome result = Restore(GetParam(), f, restored);
  std::fclose(f);
  get_svres_callbacks_list().remove(&callback);
  ASSERT_TRUE(result.ok()) << find_err_mess(result.error_number());
  EXPECT_EQ(dump_entities(restored), before);
  EXPECT_EQ(callback.saves, 1);
  ASSERT_EQ(callback.restores.size(), 1u);
  EXPECT_GT(callback.restores[0], restored.count());  // attributes and the tag came too
  FileInfo read;
  ASSERT_TRUE(api_get_file_info(read).ok());
  EXPECT_EQ(read.units(), 25.4);
  // The two classes of one save name come back as themselves.
  ENTITY* five_again = restored[12];
  ENTITY* six_again = restored[13];
  EXPECT_TRUE(is_SHARED_FIVE(five_again));
  EXPECT_FALSE(is_SHARED_SIX(five_again));
  EXPECT_TRUE(is_SHARED_SIX(six_again));
  EXPECT_EQ(static_cast<SHARED_SIX*>(six_again)->six(), "six");
  EXPECT_EQ(static_cast<SHARED_FIVE*>(six_again)->five(), 50);
  ENTITY* tag_again = static_cast<ATTRIB_GEN_ENTITY*>(find_named_attrib(restored[0], "tag"))->value();
  ASSERT_TRUE(is_ATTRIB_TAG(tag_again));
  EXPECT_TRUE(static_cast<ATTRIB_TAG*>(tag_again)->origin_lost());

  LoseAll(list);
  LoseAll(restored);
  tag->lose();
  tag_again->lose();
}

TEST_P(EntitySave, CutFilesFailAndLeaveNothing) {
  ENTITY_LIST list = MakeList(9);
  FILE* whole = std::tmpfile();
  ASSERT_TRUE(Save(GetParam(), whole, list).ok());
  const std::string bytes = ReadAll(whole);
  std::fclose(whole);
  LoseAll(list);
  const size_t live = live_entity_count();
  for (size_t cut = 0; cut < bytes.size(); cut += 10) {
    SCOPED_TRACE(cut);
    FILE* f = FileOf(bytes.substr(0, cut));
    ENTITY_LIST restored;
    const outcome result = Restore(GetParam(), f, restored);
    std::fclose(f);
    EXPECT_EQ(result.error_number(), SAVRES_UNEXPECTED_END);
    EXPECT_EQ(restored.count(), 0);
    EXPECT_EQ(live_entity_count(), live);
  }
}

// Every byte of a small saved list damaged in turn: each restore either fails with a kernel error
// and leaves nothing, or gives entities that can be freed again (run under AddressSanitizer).
TEST_P(EntitySave, DamagedBytesNeverBreakTheRestore) {
  ENTITY_LIST list = MakeList(6);
  list.add(new SHARED_SIX(1, 2, "six"));
  FILE* whole = std::tmpfile();
  ASSERT_TRUE(Save(GetParam(), whole, list).ok());
  const std::string bytes = ReadAll(whole);
  std::fclose(whole);
  LoseAll(list);
  const size_t live = live_entity_count();
  // Damaged type names restore as their bases, and say so: not here.
  win::DiagnosticSink previous = win::SetDiagnosticSink([](std::u16string_view) {});
  int failed = 0;
  for (size_t at = 0; at < bytes.size(); ++at)
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      FILE* f = FileOf(damaged);
      const uint64_t serial = next_entity_serial();
      ENTITY_LIST restored;
      const outcome result = Restore(GetParam(), f, restored);
      std::fclose(f);
      if (!result.ok()) {
        ++failed;
        ASSERT_EQ(live_entity_count(), live) << at;
        ASSERT_EQ(restored.count(), 0);
      }
      for (ENTITY* e : entities_made_since(serial)) destroy_entity(e);
    }
  win::SetDiagnosticSink(previous);
  EXPECT_GT(failed, 0);
  EXPECT_EQ(live_entity_count(), live);
}

// Files written record by record, each with one fault.
TEST_P(EntitySave, DamagedRecordsGiveTheKernelsErrors) {
  const std::vector<std::pair<std::string, int>> kTestEntity = {{"test_entity", 1}};
  auto fields = [](std::vector<record_field> more) {
    std::vector<record_field> all = base_entity_fields();
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const test_record good{kTestEntity, fields({int32_t{1}, pointer_field{1}})};
  struct Case {
    const char* name;
    std::vector<test_record> records;
    err_mess_type error;
    const char* detail;  // a part of the error's text
    uint32_t count = 0;  // when not the number of records
    int32_t version = kKernelSaveVersion;
  };
  const std::vector<Case> cases = {
      {"field too many", {good, {kTestEntity, fields({int32_t{1}, pointer_field{0}, int32_t{5}})}}, SAVRES_BAD_DATA, "test_entity read less"},
      {"field too few", {good, {kTestEntity, fields({int32_t{1}})}}, SAVRES_BAD_DATA, "test_entity"},
      {"field of another type", {good, {kTestEntity, fields({2.5, pointer_field{0}})}}, SAVRES_BAD_DATA, "test_entity"},
      {"pointer out of range", {good, {kTestEntity, fields({int32_t{1}, pointer_field{2}})}}, SAVRES_BAD_DATA, "pointer index 2"},
      {"negative pointer", {good, {kTestEntity, fields({int32_t{1}, pointer_field{-7}})}}, SAVRES_BAD_DATA, "pointer index -7"},
      {"unknown chain", {good, {{{"mystery", 1}}, fields({})}}, SAVRES_UNKNOWN_TYPE, "mystery"},
      {"chain out of order", {good, {{{"test_entity_geom", 2}, {"test_entity", 2}}, fields({})}}, SAVRES_BAD_DATA, "out of order"},
      {"length too long", {{kTestEntity, fields({int32_t{1}, pointer_field{0}}), 3}, good}, SAVRES_BAD_DATA, "test_entity read less"},
      {"length beyond the file", {good, {kTestEntity, fields({int32_t{1}, pointer_field{0}}), 1000}}, SAVRES_UNEXPECTED_END, "test_entity"},
      {"no end marker", {good, {kTestEntity, fields({int32_t{1}, pointer_field{0}}), 0, false}}, SAVRES_UNEXPECTED_END, ""},
      {"attribute pointer to a non-attribute",
       {{kTestEntity, {int32_t{0}, pointer_field{1}, int32_t{1}, pointer_field{-1}}}, good},
       SAVRES_BAD_DATA, "attribute pointer to a test_entity"},
      {"attribute of another owner",
       {{kTestEntity, {int32_t{0}, pointer_field{2}, int32_t{1}, pointer_field{-1}}},
        good,
        {{{"test_attrib", 2}, {"attrib", 1}}, {int32_t{0}, pointer_field{-1}, pointer_field{-1}, pointer_field{1}, int32_t{3}, true}}},
       SAVRES_BAD_DATA, "attribute chain of test_entity is damaged"},
      {"attribute missing from its owner's chain",
       {good, good, {{{"test_attrib", 2}, {"attrib", 1}}, {int32_t{0}, pointer_field{-1}, pointer_field{-1}, pointer_field{1}, int32_t{3}, true}}},
       SAVRES_BAD_DATA, "not in its owner's chain"},
      {"generic action out of its table",
       {{{{"integer_attrib", 4}, {"name_attrib", 3}, {"generic_attrib", 2}, {"attrib", 1}},
         {int32_t{0}, pointer_field{-1}, pointer_field{-1}, pointer_field{-1}, std::string("n"), int32_t{0}, int32_t{9}, int32_t{0}, int32_t{0}, int32_t{1}}}},
       SAVRES_BAD_DATA, "generic attribute action 9"},
      {"count beyond the file", {good}, SAVRES_UNEXPECTED_END, "entity count", 1u << 30},
      {"newer kernel format", {good}, SAVRES_BAD_VERSION, "kernel format 2", 0, kKernelSaveVersion + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* f = std::tmpfile();
    {
      auto file = GetParam().make(f);
      const uint32_t count = c.count ? c.count : static_cast<uint32_t>(c.records.size());
      write_list_header(file.get(), static_cast<int32_t>(c.records.size()), count, 1.0, c.version);
      for (const test_record& record : c.records) write_record(file.get(), record);
    }
    const size_t live = live_entity_count();
    ENTITY_LIST restored;
    const outcome result = Restore(GetParam(), f, restored);
    std::fclose(f);
    EXPECT_EQ(result.error_number(), c.error) << find_err_mess(result.error_number());
    const std::string detail = result.get_error_info() ? result.get_error_info()->detail() : "";
    EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
    EXPECT_EQ(restored.count(), 0);
    EXPECT_EQ(live_entity_count(), live);
  }
}

// A record of a class this process does not know restores as its nearest registered base; the
// rest of the record is skipped and reported.
TEST_P(EntitySave, UnknownClassRestoresAsNearestBase) {
  std::vector<std::u16string> reports;
  win::DiagnosticSink previous = win::SetDiagnosticSink([&](std::u16string_view text) { reports.emplace_back(text); });
  FILE* f = std::tmpfile();
  {
    auto file = GetParam().make(f);
    write_list_header(file.get(), 2, 2);
    std::vector<record_field> future = base_entity_fields(0, -1);
    future.insert(future.end(), {int32_t{7}, pointer_field{1}, std::string("newer field"), 1.5, SPAvector(1, 2, 3)});
    write_record(file.get(), {{{"future_entity", 3}, {"test_entity_geom_v2", 2}, {"test_entity", 1}}, future});
    write_record(file.get(), {{{"test_entity", 1}}, {int32_t{0}, pointer_field{-1}, int32_t{8}, pointer_field{0}}});
  }
  ENTITY_LIST restored;
  const outcome result = Restore(GetParam(), f, restored);
  std::fclose(f);
  win::SetDiagnosticSink(previous);
  ASSERT_TRUE(result.ok()) << find_err_mess(result.error_number());
  ASSERT_EQ(restored.count(), 2);
  ASSERT_TRUE(is_TEST_ENTITY(restored[0]));
  EXPECT_FALSE(is_TEST_ENTITY_GEOM(restored[0]));
  EXPECT_EQ(static_cast<TEST_ENTITY*>(restored[0])->number(), 7);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(restored[0])->link(), restored[1]);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(restored[1])->number(), 8);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(win::ToUtf8(reports[0]).find("future_entity/test_entity_geom_v2/test_entity is not registered; restored as test_entity"),
            std::string::npos)
      << win::ToUtf8(reports[0]);
  LoseAll(restored);
}

INSTANTIATE_TEST_SUITE_P(Forms, EntitySave, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntitySaveWriter, RecordWithAnotherClassesChainIsRefused) {
  auto* forgetful = new FORGETFUL_ENTITY;
  ENTITY_LIST list;
  list.add(forgetful);
  FILE* f = std::tmpfile();
  SabFile file(f);
  const outcome result = api_save_entity_list(&file, list);
  EXPECT_EQ(result.error_number(), SAVRES_BAD_DATA);
  ASSERT_NE(result.get_error_info(), nullptr);
  EXPECT_EQ(result.get_error_info()->detail(), "forgetful_entity writes a type chain that is not its own");
  // The next save starts clean.
  auto* good = new TEST_ENTITY(1);
  ENTITY_LIST other;
  other.add(good);
  EXPECT_TRUE(api_save_entity_list(&file, other).ok());
  std::fclose(f);
  forgetful->lose();
  good->lose();
}

}  // namespace
