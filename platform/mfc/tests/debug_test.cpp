#include <gtest/gtest.h>

#include "platform/mfc/debug.h"
#include "platform/win/diag.h"
#include "platform/win/text.h"

TEST(Debug, FailedAssertIsReportedAndExecutionGoesOn) {
  std::vector<std::u16string> reports;
  win::DiagnosticSink old = win::SetDiagnosticSink([&](std::u16string_view t) { reports.emplace_back(t); });
  int evaluated = 0;
  ASSERT(1 + 1 == 3);
  VERIFY(++evaluated == 1);
  win::SetDiagnosticSink(old);
  EXPECT_EQ(evaluated, 1) << "VERIFY always evaluates";
#ifndef NDEBUG
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(u"1 + 1 == 3"), std::u16string::npos);
#else
  EXPECT_TRUE(reports.empty());
#endif
}
