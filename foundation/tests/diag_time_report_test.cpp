#include "foundation/config/diag_time_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace {

struct Call {
  std::string what;  // "start" or "end", with the sink's name
  std::u16string label;
  UINT tick;   // start tick or elapsed ms
  int delta;   // usage delta (end only)
  UINT usage;  // start usage or end usage
};

class RecordingSink : public CKorTimeReportDlgInt {
 public:
  RecordingSink(std::string name, std::vector<Call>& calls) : mName(std::move(name)), mCalls(calls) {}
  void ReportStart(const CString& label, UINT startTick, UINT startUsage) override {
    mCalls.push_back({mName + " start", label.Str(), startTick, 0, startUsage});
  }
  void ReportEnd(const CString& label, UINT elapsedMs, int usageDelta, UINT usage) override {
    mCalls.push_back({mName + " end", label.Str(), elapsedMs, usageDelta, usage});
  }

 private:
  std::string mName;
  std::vector<Call>& mCalls;
};

// Drives the tick count and the private usage the reports read.
class DiagTimeReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetTickSource([this] { return mTick; });
    win::SetMemoryCountersOverride([this](win::MemoryCounters& m) { m.privateUsage = mUsage; });
  }
  void TearDown() override {
    CKorTimeReportDlgInt::StSetTimeReportDlgInt(nullptr);
    CKorTimeReportDlgInt::StSetTimeReportHideDlgInt(nullptr);
    win::SetTickSource(nullptr);
    win::SetMemoryCountersOverride(nullptr);
  }
  uint64_t mTick = 1000;
  uint64_t mUsage = 5000;
  std::vector<Call> mCalls;
};

}  // namespace

TEST(DiagTimeSpanTest, Fields) {
  struct Case {
    UINT ms;
    UINT hours, minutes, seconds, hundredths;
    const char16_t* text;
  } cases[] = {
      {123456, 0, 2, 3, 45, u" 0:02:03.45"},
      {3600000, 1, 0, 0, 0, u" 1:00:00.00"},
      {9, 0, 0, 0, 0, u" 0:00:00.00"},
      {45296789, 12, 34, 56, 78, u"12:34:56.78"},
      {360000000, 100, 0, 0, 0, u"100:00:00.00"},
  };
  for (const Case& c : cases) {
    CKorDiagTimeSpan span(c.ms);
    EXPECT_EQ(span.GetHours(), c.hours) << c.ms;
    EXPECT_EQ(span.GetMinutes(), c.minutes) << c.ms;
    EXPECT_EQ(span.GetSeconds(), c.seconds) << c.ms;
    EXPECT_EQ(span.GetHundredthSec(), c.hundredths) << c.ms;
    EXPECT_EQ(span.GetTotalHundredthSec(), c.ms / 10) << c.ms;
    EXPECT_EQ(span.TimeToString().Str(), c.text) << c.ms;
  }
}

TEST_F(DiagTimeReportTest, SinksGetStartAndEndInOrder) {
  RecordingSink visible("visible", mCalls), hidden("hidden", mCalls);
  CKorTimeReportDlgInt::StSetTimeReportDlgInt(&visible);
  CKorTimeReportDlgInt::StSetTimeReportHideDlgInt(&hidden);
  EXPECT_TRUE(CKorTimeReportDlgInt::StIsAlive());
  EXPECT_TRUE(CKorTimeReportDlgInt::StIsHideAlive());
  EXPECT_EQ(CKorTimeReportDlgInt::StInstance(), &visible);
  EXPECT_EQ(CKorTimeReportDlgInt::StHideInstance(), &hidden);

  CKorDiagTimeReport report;
  report.StartTicking(win::Format(u"Close Model: RTI=%d, %s", 4, u"part"));
  mTick += 250;
  mUsage = 3000;  // usage fell: a negative delta
  report.StopTicking();
  EXPECT_EQ(report.GetTime(), 250u);

  ASSERT_EQ(mCalls.size(), 4u);
  const std::u16string label = u"Close Model: RTI=4, part";
  const char* order[] = {"visible start", "hidden start", "visible end", "hidden end"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(mCalls[i].what, order[i]);
    EXPECT_EQ(mCalls[i].label, label);
  }
  EXPECT_EQ(mCalls[0].tick, 1000u);
  EXPECT_EQ(mCalls[0].usage, 5000u);
  EXPECT_EQ(mCalls[2].tick, 250u);
  EXPECT_EQ(mCalls[2].delta, -2000);
  EXPECT_EQ(mCalls[2].usage, 3000u);
}

TEST_F(DiagTimeReportTest, EndsOnceWhetherStoppedOrDestroyed) {
  RecordingSink hidden("hidden", mCalls);
  CKorTimeReportDlgInt::StSetTimeReportHideDlgInt(&hidden);
  EXPECT_FALSE(CKorTimeReportDlgInt::StIsAlive());
  {
    CKorDiagTimeReport report;
    report.StartTicking(u"destroyed while ticking");
    mTick += 5;
  }
  {
    CKorDiagTimeReport report;
    report.StartTicking(u"stopped first");
    report.StopTicking();
  }
  std::vector<std::string> seen;
  for (const Call& c : mCalls) seen.push_back(c.what);
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden start", "hidden end", "hidden start", "hidden end"}));
  EXPECT_EQ(mCalls[1].tick, 5u);
}

TEST_F(DiagTimeReportTest, MeasuresWithoutSinksAndAcrossTickWrap) {
  mTick = 0xFFFFFF00u;
  CKorDiagTimeReport report;
  report.StartTicking(u"no sink");
  mTick = 0x100000100ull;  // the 32-bit count wrapped
  report.StopTicking();
  EXPECT_EQ(report.GetTime(), 0x200u);
  EXPECT_TRUE(mCalls.empty());
}

TEST_F(DiagTimeReportTest, ReportsShareOneReader) {
  EXPECT_EQ(CKorDiagProcessVM::sDiagProcessVM, nullptr);
  auto* first = new CKorDiagTimeReport();
  auto* second = new CKorDiagTimeReport();
  first->StartTicking(u"one");
  CKorDiagProcessVM* reader = CKorDiagProcessVM::sDiagProcessVM;
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetPageFileUsage(), 5000);
  second->StartTicking(u"two");
  EXPECT_EQ(CKorDiagProcessVM::sDiagProcessVM, reader);

  auto* copy = new CKorDiagTimeReport(*first);  // a reference of its own
  delete first;
  delete second;
  EXPECT_EQ(CKorDiagProcessVM::sDiagProcessVM, reader);
  CKorDiagTimeReport assigned;
  assigned = *copy;
  delete copy;  // ends its measurement, as the original would have
  EXPECT_EQ(CKorDiagProcessVM::sDiagProcessVM, reader);
  assigned.StopTicking();
  assigned = CKorDiagTimeReport();
  EXPECT_EQ(CKorDiagProcessVM::sDiagProcessVM, nullptr);
}
