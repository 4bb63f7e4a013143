#include "foundation/config/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <set>
#include <thread>

#include "foundation/tests/config_test_env.h"

namespace {

// Replaces the clock fields (dd/dd/dd and dd:dd:dd) so that entries compare as fixed text.
std::string Normalise(const std::string& text) {
  auto field = [&](size_t at, char sep) {
    if (at + 8 > text.size()) return false;
    for (size_t i = 0; i < 8; ++i) {
      char c = text[at + i];
      if (i % 3 == 2 ? c != sep : !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (field(i, '/')) {
      out += "<date>";
      i += 8;
    } else if (field(i, ':')) {
      out += "<time>";
      i += 8;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// n lines of exactly lineBytes bytes each, line end included.
std::string Lines(int n, size_t lineBytes, const char* end = "\r\n") {
  std::string out;
  out.reserve(n * lineBytes);
  const size_t endBytes = std::strlen(end);
  for (int i = 0; i < n; ++i) {
    std::string line = "L" + std::to_string(i) + " ";
    line.resize(lineBytes - endBytes, 'x');
    out += line;
    out += end;
  }
  return out;
}

// Every line end as CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

class LogFileTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    SetDataDir(DataDir());
    logPath = DataDir() / ("Nimbo_Log_" + win::ToUtf8(win::UserName()) + ".Log");
  }
  void Start(const char16_t* program, const char16_t* commandLine) {
    win::SetProgramNameForTest(program);
    win::SetCommandLineForTest(commandLine);
  }
  std::string Log() const { return ReadFile(logPath); }

  std::filesystem::path logPath;
};

struct FormatCase {
  const char* name;
  const char16_t* program;
  const char16_t* commandLine;
  std::string expected;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class LogFileFormatTest : public LogFileTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LogFileFormatTest, WritesEntriesInTheChosenFormat) {
  Start(GetParam().program, GetParam().commandLine);
  CKorLogFile log;
  log.Update(CKorLogFile::eWarning, u"h\u00e9llo", 3, "file.cpp", 42);
  log.Update(CKorLogFile::ePlainText, "plain", 3, "f.cpp", 1);
  log.Update(static_cast<CKorLogFile::eMessageType>(9), "odd", 3, nullptr, 7);
  EXPECT_EQ(Normalise(Log()), GetParam().expected);
}

const char kDetailed[] =
    "[ :-!  ] Warning   <time>\t<date>\tPROG\tfile.cpp\t42\r\n\th\xc3\xa9llo\r\n"
    "plain\r\n"
    "[ /:-? ] Unknown   <time>\t<date>\tPROG\t\t7\r\n\todd\r\n";

std::string Detailed(const std::string& program) {
  std::string out = kDetailed;
  for (size_t at; (at = out.find("PROG")) != std::string::npos;) out.replace(at, 4, program);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LogFileFormatTest,
    ::testing::Values(
        FormatCase{"Detailed", u"kvostudio", u"kvostudio", Detailed("kvostudio")},
        FormatCase{"OtherValueStaysDetailed", u"VorlanexV", u"VorlanexV -LogFileFormat 2", Detailed("VorlanexV")},
        FormatCase{"BracketedWithStartLine", u"VorlanexV", u"VorlanexV -LogFileFormat 1 x y",
                   "[<date>:<time>] [VorlanexV] New Vorlanex V session starting\r\n"
                   "[<date>:<time>] [VorlanexV] h\xc3\xa9llo\r\n"
                   "plain\r\n"
                   "[<date>:<time>] [VorlanexV] odd\r\n"},
        FormatCase{"BracketedInOtherPrograms", u"kvostudio", u"kvostudio -LogFileFormat 1",
                   "[<date>:<time>] [kvostudio] h\xc3\xa9llo\r\n"
                   "plain\r\n"
                   "[<date>:<time>] [kvostudio] odd\r\n"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(LogFileTest, EveryMessageTypeHasItsTag) {
  const std::pair<int, const char*> tags[] = {
      {0, "[ :-0  ] Message   "}, {1, "[ :-)  ] Event     "}, {2, "[ :-!  ] Warning   "},
      {3, "[ >:-< ] Error     "}, {4, "[ >:-C ] Failure   "}, {-1, "[ /:-? ] Unknown   "},
  };
  CKorLogFile log;
  for (const auto& [type, tag] : tags) {
    std::filesystem::remove(logPath);
    log.Update(static_cast<CKorLogFile::eMessageType>(type), "t", 3, "s.cpp", 1);
    EXPECT_EQ(Normalise(Log()), std::string(tag) + "<time>\t<date>\tkortest\ts.cpp\t1\r\n\tt\r\n");
  }
}

TEST_F(LogFileTest, EntriesBelowThePreferredLevelAreDropped) {
  CKorLogFile log;
  log.Update(CKorLogFile::ePlainText, "level0", 0, "a.cpp", 1);
  CKorLogFile::SetPrefLevel(1);
  log.Update(CKorLogFile::ePlainText, "dropped", 0, "a.cpp", 2);
  log.Update(CKorLogFile::ePlainText, "level1", 1, "a.cpp", 3);
  EXPECT_EQ(Log(), "level0\r\nlevel1\r\n");
}

TEST_F(LogFileTest, MainApplicationTrimsTheOldestLinesOfABigLog) {
  struct Case {
    const char16_t* program;
    std::string before;
    std::string after;  // before the new entry
  };
  const std::string big = Lines(50000, 100);  // exactly 5,000,000 bytes
  const std::string bigLf = Lines(60000, 85, "\n");
  const Case cases[] = {
      {u"VorlanexV", big, big.substr(20000 * 100)},
      {u"VORLANEXV", bigLf, Crlf(bigLf.substr(20000 * 85))},  // kept lines come back with CR LF
      {u"kvostudio", big, big},                              // other programs never trim
      {u"VorlanexV", big.substr(1), big.substr(1)},          // one byte short of the limit
      {u"VorlanexV", Lines(1000, 5000), ""},                 // fewer lines than the trim count
  };
  CKorLogFile log;
  for (const Case& c : cases) {
    SCOPED_TRACE(kortest::U8(c.program) + " " + std::to_string(c.before.size()));
    win::SetProgramNameForTest(c.program);
    WriteFile(logPath, c.before);
    log.Update(CKorLogFile::ePlainText, "next", 3, "t.cpp", 1);
    std::string now = Log();
    ASSERT_EQ(now.size(), c.after.size() + 6);
    EXPECT_TRUE(now == c.after + "next\r\n");
    EXPECT_FALSE(std::filesystem::exists(logPath.string() + ".tmp"));
  }
}

TEST_F(LogFileTest, TrimThatCannotWriteItsCopyLeavesTheLogWhole) {
  win::SetProgramNameForTest(u"VorlanexV");
  const std::string big = Lines(50000, 100);
  WriteFile(logPath, big);
  std::filesystem::create_directories(logPath.string() + ".tmp");  // the copy cannot be created
  CKorLogFile log;
  log.Update(CKorLogFile::ePlainText, "next", 3, "t.cpp", 1);
  EXPECT_TRUE(Log() == big + "next\r\n");
}

TEST_F(LogFileTest, DeleteLogFileOptionStartsAFreshLogThatIsNeverTrimmed) {
  Start(u"VorlanexV", u"VorlanexV -dlf");
  WriteFile(logPath, "old entry\r\n");
  CKorLogFile log;
  log.Update(CKorLogFile::ePlainText, "first", 3, "t.cpp", 1);
  EXPECT_EQ(Log(), "first\r\n");
  const std::string big = Lines(50000, 100);
  WriteFile(logPath, big);
  log.Update(CKorLogFile::ePlainText, "second", 3, "t.cpp", 2);
  EXPECT_EQ(Log().size(), big.size() + 8);
}

TEST_F(LogFileTest, DeleteLogFileOptionLeavesOtherProgramsAlone) {
  Start(u"kvostudio", u"kvostudio -DeleteLogFile");
  WriteFile(logPath, "old entry\r\n");
  CKorLogFile log;
  log.Update(CKorLogFile::ePlainText, "first", 3, "t.cpp", 1);
  EXPECT_EQ(Log(), "old entry\r\nfirst\r\n");
}

TEST_F(LogFileTest, FileNamesGoIntoTheDataFolderUnlessAbsolute) {
  ASSERT_EQ(chdir(root.c_str()), 0);
  std::filesystem::create_directories(DataDir() / "server");
  std::filesystem::create_directories(root / "C:" / "logs");
  struct Case {
    std::string name;
    std::filesystem::path lands;
  };
  const Case cases[] = {
      {"named.log", DataDir() / "named.log"},
      {"\\\\server\\share.log", DataDir() / "server" / "share.log"},
      {"C:\\logs\\drive.log", root / "C:" / "logs" / "drive.log"},
      {(root / "abs.log").string(), root / "abs.log"},
  };
  CKorLogFile log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.SetFileName(c.name.c_str());
    log.Update(CKorLogFile::ePlainText, "here", 3, "t.cpp", 1);
    EXPECT_EQ(ReadFile(c.lands), "here\r\n");
  }
  log.SetFileName(u"wide.log");
  log.Update(CKorLogFile::ePlainText, "wide", 3, "t.cpp", 1);
  EXPECT_EQ(ReadFile(DataDir() / "wide.log"), "wide\r\n");
  // The name holds for every writer of the process.
  CKorLogFile other;
  other.Update(CKorLogFile::ePlainText, "other", 3, "t.cpp", 1);
  EXPECT_EQ(ReadFile(DataDir() / "wide.log"), "wide\r\nother\r\n");
  EXPECT_FALSE(std::filesystem::exists(logPath));
}

TEST_F(LogFileTest, WithoutADataFolderTheLogStaysInTheCurrentFolder) {
  ASSERT_EQ(chdir(root.c_str()), 0);
  const std::string name = "Nimbo_Log_" + win::ToUtf8(win::UserName()) + ".Log";
  // "LocalDataDir" set but empty: not the root of the file system.
  SetValue(HKEY_LOCAL_MACHINE, u"LocalDataDir", u"");
  CKorLogFile log;
  log.Update(CKorLogFile::ePlainText, "relative", 3, "t.cpp", 1);
  EXPECT_EQ(ReadFile(root / name), "relative\r\n");
  EXPECT_FALSE(std::filesystem::exists(DataDir() / name));
}

TEST_F(LogFileTest, EntriesFromThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kEntries = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      CKorLogFile log;
      for (int i = 0; i < kEntries; ++i) {
        std::string text = "T" + std::to_string(t) + "E" + std::to_string(i) + " " + std::string(3000, 'a' + t);
        log.Update(CKorLogFile::eEvent, text.c_str(), 3, "thread.cpp", t);
      }
    });
  }
  for (std::thread& th : threads) th.join();

  std::string log = Log();
  std::set<std::string> seen;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t head = log.find("\r\n", pos);
    ASSERT_NE(head, std::string::npos);
    size_t body = log.find("\r\n", head + 2);
    ASSERT_NE(body, std::string::npos);
    std::string first = log.substr(pos, head - pos);
    std::string text = log.substr(head + 2, body - head - 2);
    ASSERT_EQ(first.rfind("[ :-)  ] Event     ", 0), 0u) << first.substr(0, 40);
    ASSERT_EQ(text[0], '\t');
    const char fill = text[text.find(' ') + 1];
    EXPECT_EQ(text.size(), text.find(' ') + 1 + 3000);
    EXPECT_EQ(text.find_first_not_of(fill, text.find(' ') + 1), std::string::npos);
    EXPECT_EQ(first.substr(first.rfind('\t') + 1), std::to_string(fill - 'a'));
    seen.insert(text.substr(1, text.find(' ') - 1));
    pos = body + 2;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEntries));
}

TEST_F(LogFileTest, SimpleLogHandsOverToTheNextFile) {
  const std::string first = (root / "first.txt").string();
  const std::string second = (root / "second.txt").string();
  CKorSimpleLogFile* log = CKorSimpleLogFile::GetInstance();
  ASSERT_EQ(log, CKorSimpleLogFile::GetInstance());
  log->AddStringtoLog(u"nowhere");  // nothing open: nothing happens
  WriteFile(first, "stale\n");
  ASSERT_TRUE(log->Open(win::ToUtf16(first).c_str()));
  log->AddStringtoLog(u"one");
  ASSERT_TRUE(log->Open(win::ToUtf16(second).c_str()));
  log->AddStringtoLog(u"two");
  log->Close();
  log->AddStringtoLog(u"after close");
  EXPECT_EQ(ReadFile(first), "one\r\nFile closed by user request, next file to open is: \r\n" + second + "\r\n");
  EXPECT_EQ(ReadFile(second), "two\r\n");

  EXPECT_FALSE(log->Open(win::ToUtf16((root / "missing" / "x.txt").string()).c_str()));
  log->AddStringtoLog(u"lost");
  delete log;
  CKorSimpleLogFile* fresh = CKorSimpleLogFile::GetInstance();
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(ReadFile(second), "two\r\n");
}

TEST(MessageHandlerTest, TellsItsReferenceWhenItDies) {
  struct Reference : CKorMessageHandlerReference {
    std::vector<CKorMessageHandler*> deleted;
    void HandlerDeleted(CKorMessageHandler* handler) override { deleted.push_back(handler); }
  };
  struct Handler : CKorMessageHandler {
    void HandleMessage() override {}
  };
  Reference reference;
  CKorMessageHandler* address = nullptr;
  {
    Handler unreferenced;
    Handler handler;
    handler.SetMessageHandlerReference(&reference);
    EXPECT_EQ(handler.GetMessageHandlerReference(), &reference);
    EXPECT_EQ(unreferenced.GetMessageHandlerReference(), nullptr);
    address = &handler;
  }
  ASSERT_EQ(reference.deleted.size(), 1u);
  EXPECT_EQ(reference.deleted[0], address);
}
