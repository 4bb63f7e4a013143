#include "foundation/config/trace.h"

#include <gtest/gtest.h>

#include "foundation/config/global_flags.h"
#include "foundation/tests/config_test_env.h"

class TraceTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    SetDataDir(DataDir());
    logPath = DataDir() / ("Nimbo_Log_" + win::ToUtf8(win::UserName()) + ".Log");
  }
  // The text lines of the log's entries (the second line of each, without its tab).
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    std::string log = ReadFile(logPath);
    for (size_t pos = 0; pos < log.size();) {
      size_t end = log.find("\r\n", pos);
      if (end == std::string::npos) break;
      if (log[pos] == '\t') texts.push_back(log.substr(pos + 1, end - pos - 1));
      else if (log.compare(pos, 19, "[ :-0  ] Message   ") != 0) texts.push_back("bad head: " + log.substr(pos, end - pos));
      pos = end + 2;
    }
    return texts;
  }
  std::filesystem::path logPath;
};

TEST_F(TraceTest, WritesMessageEntriesOnlyInDebugMode) {
  CKorTrace& trace = CKorTrace::StInstance();
  EXPECT_EQ(&trace, &CKorTrace::StInstance());
  trace.Trace("before", eTraceDocManagement);
  EXPECT_FALSE(std::filesystem::exists(logPath));

  CGlobalFlags::StInstance().SetDebugMode();
  trace.Trace("  PDM COM CALL: Open", eTraceDocManagement);
  trace.Trace(u"w\u00e9de", eTraceFirst);
  trace.Trace("off the table", static_cast<ETraceFlag>(13));  // the flag is not consulted
  EXPECT_EQ(Texts(), (std::vector<std::string>{"  PDM COM CALL: Open", "w\xc3\xa9" "de", "off the table"}));
  std::string log = ReadFile(logPath);
  EXPECT_NE(log.find("/trace.cpp\t"), std::string::npos);

  // Trace lines have level 1.
  CKorLogFile::SetPrefLevel(2);
  trace.Trace("hidden", eTraceDocManagement);
  CKorLogFile::SetPrefLevel(1);
  trace.Trace("shown", eTraceDocManagement);
  EXPECT_EQ(Texts().back(), "shown");
  EXPECT_EQ(Texts().size(), 4u);
}

TEST_F(TraceTest, TraceFileNameMovesEveryLogEntry) {
  CGlobalFlags::StInstance().SetDebugMode();
  CKorTrace::StInstance().SetTraceFileName("trace.log");
  CKorTrace::StInstance().Trace("traced", eTraceDocManagement);
  CKorLogFile log;
  log.Update(CKorLogFile::ePlainText, "ordinary", 3, "x.cpp", 1);
  std::string moved = ReadFile(DataDir() / "trace.log");
  EXPECT_NE(moved.find("\ttraced\r\n"), std::string::npos);
  EXPECT_NE(moved.find("ordinary\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logPath));

  CKorTrace::StInstance().SetTraceFileName(u"wide.log");
  log.Update(CKorLogFile::ePlainText, "again", 3, "x.cpp", 1);
  EXPECT_EQ(ReadFile(DataDir() / "wide.log"), "again\r\n");
}

TEST(TraceFilterTest, KeepsThirteenSwitches) {
  for (int flag = 0; flag <= 12; flag += 3) CKorTraceFilter::StSet(static_cast<ETraceFlag>(flag), true);
  CKorTraceFilter::StSet(static_cast<ETraceFlag>(13), true);
  CKorTraceFilter::StSet(static_cast<ETraceFlag>(-1), true);
  CKorTraceFilter::StSet(static_cast<ETraceFlag>(6), false);
  const bool expected[13] = {true, false, false, true, false, false, false, false, false, true, false, false, true};
  for (int flag = 0; flag <= 12; ++flag) EXPECT_EQ(CKorTraceFilter::StGet(static_cast<ETraceFlag>(flag)), expected[flag]) << flag;
  EXPECT_FALSE(CKorTraceFilter::StGet(static_cast<ETraceFlag>(13)));
  EXPECT_FALSE(CKorTraceFilter::StGet(static_cast<ETraceFlag>(-1)));
}
