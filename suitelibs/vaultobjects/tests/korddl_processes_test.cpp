// The description object across processes: what one saves another reads back, the storage
// implementation keeps it, Python's own readers read it; two savers of one file never leave a mix
// of their states; a save that fails or is killed leaves the old file.
//
// The tests named KorDdlChild run only as the second process of another test (this binary started
// again with the environment naming what to do).

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "suitelibs/markupreader/description_reading.h"
#include "suitelibs/vaultobjects/tests/korddl_test_env.h"

using namespace korddl_test;

namespace {

const char* Env(const char* name) { return std::getenv(name); }

std::string Tables(const fs::path& archive) { return Python({"tables", archive.string()}).out; }

// The translation tables of the document through its description object, one line per entry.
std::string TablesOf(IKorDdl* ddl) {
  std::string lines;
  CComPtr<ITrnTableSection> tables;
  EXPECT_EQ(ddl->ObtainTrnTableSection(&tables), S_OK);
  LONG count = 0;
  EXPECT_EQ(tables->GetNumber(&count), S_OK);
  for (LONG t = 0; t < count; ++t) {
    CComPtr<ITrnTable> table;
    EXPECT_EQ(tables->GetElemByIndx(t, &table), S_OK);
    CComQIPtr<ITrnTable1> typed(table);
    CComBSTR id;
    EXPECT_EQ(table->GetId(&id), S_OK);
    LONG entries = 0;
    EXPECT_EQ(table->GetNumber(&entries), S_OK);
    for (LONG e = 0; e < entries; ++e) {
      CComBSTR key, value;
      char isId = 0;
      EXPECT_EQ(typed->GetElemByIndxWithType(e, &key, &value, &isId), S_OK);
      lines += U(id.m_str) + "|" + U(key.m_str) + "|" + U(value.m_str) + "|" + (isId ? "true" : "false") + "\n";
    }
  }
  return lines;
}

const char* const kTables =
    "Root|1|..\\parts\\a.nbr|false\n"
    "Root|2|{6B29FC40-CA47-1067-B31D-00DD010662DA}|true\n"
    "InputPins.B|pin1|..\\pins\\b.nbr|false\n";

std::string ChildFilter(const char* test) { return std::string("--gtest_filter=KorDdlChild.") + test; }

}  // namespace

// Attributes added and removed and translation tables saved through the object are read back by a
// fresh process; the storage implementation then opens and commits the document and the tables are
// still there; xmllint accepts the description and Python reads its tables.
TEST_F(KorDdlTest, SavedChangesReachAFreshProcessAndSurviveTheStorageImplementation) {
  {
    CComPtr<IKorDdl> ddl = NewDdl();
    ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
    CComPtr<IAttributeSection> attrs = Attributes(ddl);
    AddAttr(attrs, u"PART_NO", u"A-17", ATTR_TYPE_STRING);
    ASSERT_EQ(attrs->RemoveElemById(CComBSTR(u"CN_NIMBO_PASS")), S_OK);
    CComPtr<ITrnTableSection> tables;
    ASSERT_EQ(ddl->ObtainTrnTableSection(&tables), S_OK);
    CComPtr<ITrnTable> rootTable, pins;
    ASSERT_EQ(tables->AddElem(CComBSTR(u"Root"), &rootTable), S_OK);
    ASSERT_EQ(tables->AddElem(CComBSTR(u"InputPins.B"), &pins), S_OK);
    CComQIPtr<ITrnTable1> root1(rootTable), pins1(pins);
    ASSERT_EQ(root1->AddElemWithType(CComBSTR(u"1"), CComBSTR(u"..\\parts\\old.nbr"), 0), S_OK);
    ASSERT_EQ(root1->AddElemWithType(CComBSTR(u"1"), CComBSTR(u"..\\parts\\a.nbr"), 0), S_OK) << "replaced by key";
    ASSERT_EQ(rootTable->AddElem(CComBSTR(u"2"), CComBSTR(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}")), S_OK);
    ASSERT_EQ(pins1->AddElemWithType(CComBSTR(u"pin1"), CComBSTR(u"..\\pins\\b.nbr"), 0), S_OK);
    ASSERT_EQ(pins1->AddElemWithType(CComBSTR(u"gone"), CComBSTR(u"x"), 1), S_OK);
    ASSERT_EQ(pins->RemoveElem(CComBSTR(u"gone")), S_OK);
    ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
    ASSERT_EQ(Close(ddl), RESULT_SUCCEEDED);
  }

  const fs::path verified = root / "verified";
  const TRun child = RunProgram({KOR_TEST_BINARY, ChildFilter("ReadBack")},
                         {"KOR_KORDDL_CHILD=1", "KOR_KORDDL_DOC=" + doc.string(), "KOR_KORDDL_MARK=" + verified.string()});
  EXPECT_EQ(child.status, 0) << child.out;
  EXPECT_TRUE(fs::exists(verified)) << "the fresh process read the document back";

  // The storage implementation commits the document and keeps the tables.
  {
    std::unique_ptr<CKorStorageImpl> impl(CreateStorageImplementation());
    CKorStorageContext* c = impl->OpenContext(CKorStorageImpl::eModeWrite, W(doc).c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(impl->WriteBlockRef(c, u"", u"shape", 4, u"AcisDataBlock"));
    ASSERT_TRUE(impl->CommitContext(c, {}, false, false, nullptr));
    impl->ReleaseContext(c);
  }
  CComPtr<IKorDdl> again = NewDdl();
  ASSERT_EQ(Load(again, doc), RESULT_SUCCEEDED);
  EXPECT_EQ(TablesOf(again), kTables);
  EXPECT_EQ(DataOf(Attributes(again), u"PART_NO").value, u"A-17");

  EXPECT_EQ(Python({"check", doc.string()}).out, "ok\n");
  const fs::path exl = root / "extracted.exl";
  ASSERT_EQ(Python({"exl", doc.string(), exl.string()}).status, 0);
  const TRun lint = RunProgram({"/usr/bin/xmllint", "--noout", exl.string()});
  EXPECT_EQ(lint.status, 0) << lint.out;
  EXPECT_EQ(Tables(doc), kTables);
}

TEST(KorDdlChild, ReadBack) {
  const char* path = Env("KOR_KORDDL_DOC");
  const char* mark = Env("KOR_KORDDL_MARK");
  if (!path || !mark) GTEST_SKIP() << "runs as the second process of a description test";
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, path), RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  ASSERT_EQ(DataOf(attrs, u"PART_NO").value, u"A-17");
  ASSERT_EQ(DataOf(attrs, u"CN_NIMBO_PASS").result, RESULT_NOT_FOUND);
  ASSERT_EQ(DataOf(attrs, u"MASS").value, u"1.5");
  ASSERT_EQ(TablesOf(ddl), kTables);
  WriteBytes(mark, "read");
}

// Two processes save the same document at once, round after round, each its own attribute;
// meanwhile Python reads the archive again and again: every read is a whole archive holding one
// writer's complete state.
TEST_F(KorDdlTest, TwoSaversNeverLeaveAMix) {
  {
    CComPtr<IKorDdl> ddl = NewDdl();
    ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
    CComPtr<IAttributeSection> attrs = Attributes(ddl);
    AddAttr(attrs, u"WRITER_A", u"0", ATTR_TYPE_LONG);
    AddAttr(attrs, u"WRITER_B", u"0", ATTR_TYPE_LONG);
    ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  }
  const fs::path stop = root / "stop";
  const std::string rounds = "KOR_KORDDL_ROUNDS=200";
  int watchOut[2];
  ASSERT_EQ(pipe(watchOut), 0);
  const pid_t watcher =
      Start({"/usr/bin/python3", std::string(KOR_TEST_SOURCE_DIR) + "/read_description.py", "watch", doc.string(),
             stop.string()},
            {}, watchOut[1]);
  close(watchOut[1]);
  const pid_t a = Start({KOR_TEST_BINARY, ChildFilter("SaveRounds")}, {"KOR_KORDDL_CHILD=1", "KOR_KORDDL_DOC=" + doc.string(), "KOR_KORDDL_WRITER=A", rounds});
  const pid_t b = Start({KOR_TEST_BINARY, ChildFilter("SaveRounds")}, {"KOR_KORDDL_CHILD=1", "KOR_KORDDL_DOC=" + doc.string(), "KOR_KORDDL_WRITER=B", rounds});
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  WriteBytes(stop, "");
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = read(watchOut[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  close(watchOut[0]);
  EXPECT_EQ(Wait(watcher), 0) << seen;
  EXPECT_EQ(seen.rfind("reads=", 0), 0u) << seen;
  EXPECT_NE(seen, "reads=0\n");
  std::printf("Python read the archive while it was saved: %s", seen.c_str());

  // The last save won whole.
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  const std::u16string last = DataOf(attrs, u"LAST_WRITER").value;
  ASSERT_TRUE(last == u"A" || last == u"B") << U(last);
  EXPECT_EQ(DataOf(attrs, u"WRITER_" + last).value, u"200");
  EXPECT_EQ(DataOf(attrs, u"LAST_ROUND").value, u"200");
  EXPECT_EQ(Python({"check", doc.string()}).out, "ok\n");
}

TEST(KorDdlChild, SaveRounds) {
  const char* path = Env("KOR_KORDDL_DOC");
  const char* writer = Env("KOR_KORDDL_WRITER");
  const char* rounds = Env("KOR_KORDDL_ROUNDS");
  if (!path || !writer || !rounds) GTEST_SKIP() << "runs as a second process of a description test";
  const std::u16string name = win::ToUtf16(writer);
  for (int round = 1, last = std::atoi(rounds); round <= last; ++round) {
    CComPtr<IKorDdl> ddl = NewDdl();
    ASSERT_EQ(Load(ddl, path), RESULT_SUCCEEDED) << "round " << round;
    CComPtr<IAttributeSection> attrs = Attributes(ddl);
    const std::u16string number = win::ToUtf16(std::to_string(round));
    AddAttr(attrs, u"WRITER_" + name, number, ATTR_TYPE_LONG);
    AddAttr(attrs, u"LAST_WRITER", name, ATTR_TYPE_STRING);
    AddAttr(attrs, u"LAST_ROUND", number, ATTR_TYPE_LONG);
    ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED) << "round " << round;
  }
}

// A save whose write fails half way (the file system refuses to grow the new archive beyond a
// limit) answers RESULT_FAILED and leaves the previous file byte for byte.
TEST_F(KorDdlTest, AFailedWriteLeavesThePreviousFile) {
  const std::string before = ReadBytes(doc);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    CComPtr<IKorDdl> ddl = NewDdl();
    int wrong = 0;
    if (Load(ddl, doc) != RESULT_SUCCEEDED) wrong |= 1;
    CComPtr<IAttributeSection> attrs = Attributes(ddl);
    for (int i = 0; i < 2000; ++i) AddAttr(attrs, u"BULK_" + win::ToUtf16(std::to_string(i)), u"some text", ATTR_TYPE_STRING);
    if (Save(ddl) != RESULT_FAILED) wrong |= 2;
    if (Close(ddl) != RESULT_SUCCEEDED) wrong |= 4;
    _exit(wrong);
  }
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(ReadBytes(doc), before);
  CComPtr<IKorDdl> ddl = NewDdl();
  EXPECT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
  for (const auto& item : fs::directory_iterator(root))
    EXPECT_TRUE(item.path() == doc) << "left behind: " << item.path();
}

// A save process killed with SIGKILL while it writes leaves the previous file, or (when the
// kill came after the rename) the new one whole; the next process's Load reads it.
TEST_F(KorDdlTest, ASaveKilledMidWriteLeavesAWholeFile) {
  for (int delayMs : {0, 2, 10, 40}) {
    SCOPED_TRACE(delayMs);
    const std::string before = ReadBytes(doc);
    const fs::path saving = root / "saving", saved = root / "saved";
    fs::remove(saving);
    fs::remove(saved);
    const pid_t child = Start({KOR_TEST_BINARY, ChildFilter("SaveBig")},
                              {"KOR_KORDDL_CHILD=1", "KOR_KORDDL_DOC=" + doc.string(), "KOR_KORDDL_SAVING=" + saving.string(),
                               "KOR_KORDDL_SAVED=" + saved.string()});
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(saving) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(fs::exists(saving));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    Wait(child);

    CComPtr<IKorDdl> ddl = NewDdl();
    ASSERT_EQ(Load(ddl, doc), RESULT_SUCCEEDED);
    LONG count = 0;
    ASSERT_EQ(Attributes(ddl)->GetNumber(&count), S_OK);
    const bool changed = ReadBytes(doc) != before;
    std::printf("killed after %d ms: %s\n", delayMs, changed ? "the new file" : "the previous file");
    if (changed) {
      EXPECT_EQ(count, 3 + 5000) << "a changed file holds the whole new description";
    } else {
      EXPECT_FALSE(fs::exists(saved));
    }
    ASSERT_EQ(Close(ddl), RESULT_SUCCEEDED);
    ASSERT_TRUE(kor::fixture::WriteFixtureDocument(W(doc)));
  }
}

TEST(KorDdlChild, SaveBig) {
  const char* path = Env("KOR_KORDDL_DOC");
  const char* saving = Env("KOR_KORDDL_SAVING");
  const char* saved = Env("KOR_KORDDL_SAVED");
  if (!path || !saving || !saved) GTEST_SKIP() << "runs as the second process of a description test";
  CComPtr<IKorDdl> ddl = NewDdl();
  ASSERT_EQ(Load(ddl, path), RESULT_SUCCEEDED);
  CComPtr<IAttributeSection> attrs = Attributes(ddl);
  for (int i = 0; i < 5000; ++i)
    AddAttr(attrs, u"BULK_" + win::ToUtf16(std::to_string(i)), u"a text long enough to make the write take a while",
            ATTR_TYPE_STRING);
  WriteBytes(saving, "");
  ASSERT_EQ(Save(ddl), RESULT_SUCCEEDED);
  WriteBytes(saved, "");
}
